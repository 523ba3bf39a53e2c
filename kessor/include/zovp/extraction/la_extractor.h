// The declarations are those of zovp/la/la_extractor.h; this header keeps the extraction path.
#pragma once

#include "zovp/la/la_extractor.h"
