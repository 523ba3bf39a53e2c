#include "kiv/set_var_types.h"

KIV_RTTI_DEFINE(KivIntSetVarI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntSetVarI)
KIV_RTTI_DEFINE(KivIntSetCardVarI, KivNumVarI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntSetCardVarI)

KivIntSetVarI::~KivIntSetVarI() = default;
KivIntSetCardVarI::~KivIntSetCardVarI() = default;
