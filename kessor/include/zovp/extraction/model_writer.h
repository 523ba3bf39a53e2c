// The declarations are those of zovp/la/model_writer.h; this header keeps the extraction path.
#pragma once

#include "zovp/la/model_writer.h"
