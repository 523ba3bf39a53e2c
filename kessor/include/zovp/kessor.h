// The CP engine kernel: manager, trail and heaps, allocators, error reporter, demons and
// constraints, search control, float expressions, objectives and basic search goals; integer
// variables, their domain stores and views.
#pragma once

#include "zovp/allocators.h"
#include "zovp/binary_var.h"
#include "zovp/callback_list.h"
#include "zovp/constraint.h"
#include "zovp/cp_exceptions.h"
#include "zovp/domain_int_var.h"
#include "zovp/domain_store.h"
#include "zovp/eq_expr.h"
#include "zovp/error_reporter.h"
#include "zovp/float_expr.h"
#include "zovp/int_expr.h"
#include "zovp/int_handles.h"
#include "zovp/int_set.h"
#include "zovp/int_var.h"
#include "zovp/int_views.h"
#include "zovp/kernel_records.h"
#include "zovp/kernel_tables.h"
#include "zovp/manager.h"
#include "zovp/objective.h"
#include "zovp/propagation_queue.h"
#include "zovp/queue_monitor.h"
#include "zovp/search.h"
#include "zovp/search_goals.h"
#include "zovp/word_stack.h"
