/*
 * Defines the runtime types and destructors of the handler interfaces; the parser's isType() check
 * uses them.
 */
#include "kivqel/data_handler.h"

KIV_RTTI_DEFINE(KivQelDataHandlerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDataConnectionHandlerI, KivQelDataHandlerI)

KivQelDataHandlerI::~KivQelDataHandlerI() = default;
KivQelDataConnectionHandlerI::~KivQelDataConnectionHandlerI() = default;
