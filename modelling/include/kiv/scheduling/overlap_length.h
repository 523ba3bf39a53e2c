// The builders behind the language's "overlapLength": the overlap length of two interval variables,
// or of an interval variable with the window from start to end, with the value given for an absent
// interval (the language passes the constant 0 when the call gives none). The expressions are
// unnamed.
#pragma once

#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/scheduling/interval_var.h"

// KivWrongUsage "ASSERT FAILED: KivEnv: empty handle." for an empty environment.
KivIntExprArg KivOverlapLength(const KivEnv& env, const KivIntervalVar& a, const KivIntervalVar& b,
                               const KivIntExprArg& defaultValue);
// Also KivWrongUsage "ASSERT FAILED: KivIntExprArg: empty handle." for an empty start or end (the
// environment is tested first). start and end are counted by the expression.
KivIntExprArg KivOverlapLength(const KivEnv& env, const KivIntervalVar& a, const KivIntExprArg& start,
                               const KivIntExprArg& end, const KivIntExprArg& defaultValue);
