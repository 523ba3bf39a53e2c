#include "kivqel/element.h"

KIV_RTTI_DEFINE(KivQelElementI, KivRttiEnvObjectI)

KivQelElementI::~KivQelElementI() = default;
