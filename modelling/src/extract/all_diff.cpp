// Type identities of the all-different and minimum-distance constraints.
#include "kiv/all_diff.h"

KIV_RTTI_DEFINE(KivAllDiffI, KivConstraintI)
KIV_RTTI_DEFINE(KivAllMinDistanceI, KivConstraintI)
