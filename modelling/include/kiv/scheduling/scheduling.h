// The scheduling objects of the modelling layer, all at once.
#pragma once

#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/parameter.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/ptr_stack.h"
#include "kiv/scheduling/sched_change.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/skip_list.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scheduling/transition_distance.h"
