// Umbrella header of the modelling layer: includes its whole public API.
#pragma once

#include "kiv/types.h"
#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kiv/memory.h"
#include "kiv/local_env.h"
#include "kiv/attached_algorithm.h"
#include "kiv/env_id_table.h"
#include "kiv/env.h"
#include "kiv/number.h"
#include "kiv/timer.h"
#include "kiv/env_hash_table.h"
#include "kiv/shared_domain_hash.h"
#include "kiv/symbol_table.h"
#include "kiv/array.h"
#include "kiv/array_handles.h"
