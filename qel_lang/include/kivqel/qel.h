// Umbrella header of the QEL language runtime: includes its whole public API.
#pragma once

#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/printer.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "kivqel/stream_locale.h"
#include "kivqel/value.h"
