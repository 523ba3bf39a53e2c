// The language's constraints that tie a master interval to a collected map of intervals:
// alternatives, spans and synchronizations.
#pragma once

class KivLaQelExtractorSet;

void KivLaQelRegisterAlternatives(KivLaQelExtractorSet& set);
