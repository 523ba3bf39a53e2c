// Umbrella header of the LP/MIP solver binding: includes its whole public API.
#pragma once

#include "kiv/sorvo.h"
