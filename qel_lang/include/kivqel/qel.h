// Umbrella header of the QEL language runtime: includes its whole public API.
#pragma once

#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"
