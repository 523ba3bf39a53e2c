/*
 * Defines the context plug-in's type information and ignores change notifications.
 */
#include "kivxml/xml_context_plugin.h"

KIV_RTTI_DEFINE(KivXmlContextPlugIn, KivNotifiedPlugIn)

KivXmlContextPlugIn::~KivXmlContextPlugIn() = default;

void KivXmlContextPlugIn::notify(KivChange*, KivExtractableI*) {}
