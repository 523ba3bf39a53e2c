/*
 * Supplies the KivQelBaseObjectI type registration and a default isSymbol() that answers false.
 */
#include "kiv/qel_base_object.h"

KIV_RTTI_DEFINE(KivQelBaseObjectI, KivRttiEnvObjectI)

KivQelBaseObjectI::~KivQelBaseObjectI() = default;

bool KivQelBaseObjectI::isSymbol() const { return false; }
