// The exceptions of the CP solver API live with the solver handle.
#pragma once

#include "zovp/solver/cp.h"
