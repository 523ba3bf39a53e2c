// The expression roots are kernel declarations (zovp/kernel/int_expr.h); this header keeps the
// vars path.
#pragma once

#include "zovp/kernel/int_expr.h"
