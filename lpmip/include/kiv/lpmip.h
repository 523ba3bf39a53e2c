// Umbrella header of the LP/MIP solver binding: includes its whole public API.
#pragma once

#include "kiv/column_extractor.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/expr_parser.h"
#include "kiv/language_extractors.h"
#include "kiv/logical_extractor.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_bound.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/sorvo_cache.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/sorvo_deleter.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sorvo_run.h"
