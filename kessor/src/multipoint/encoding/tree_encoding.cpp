// The tree encoding: the model-side encoding with its parameter and saved tree, and its engine twin.
#include "zovp/multipoint/encoding/tree_encoding.h"

KIV_RTTI_DEFINE(KivEAGenomeParamI, KivEAStoredParamI)
KIV_RTTI_DEFINE(KivEAGenomeSizeParamI, KivEAGenomeParamI)
KIV_RTTI_DEFINE(KivEATreeEncodingI, KivEAEvolvableEncodingI)

KivEAGenomeParamI::~KivEAGenomeParamI() = default;
KivEAGenomeSizeParamI::~KivEAGenomeSizeParamI() = default;
KivEASavedTreeI::~KivEASavedTreeI() = default;
