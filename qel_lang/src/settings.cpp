/*
 * Defines the run-time type information of KivQelSettingsI and stores its error handler.
 */
#include "kivqel/settings.h"

KIV_RTTI_DEFINE(KivQelSettingsI, KivRttiEnvObjectI)

KivQelSettingsI::KivQelSettingsI(KivEnvI* env, KivQelErrorHandlerI* errorHandler)
    : KivRttiEnvObjectI(env), errorHandler_(errorHandler) {}

KivQelSettingsI::~KivQelSettingsI() = default;
