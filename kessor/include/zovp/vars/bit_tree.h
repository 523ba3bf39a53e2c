// The bit trees are kernel declarations (zovp/kernel/bit_tree.h; the manager holds a store); this
// header keeps the vars path.
#pragma once

#include "zovp/kernel/bit_tree.h"
