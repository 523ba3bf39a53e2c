// The language's interval-map constraints: isomorphism and multiple span.
#pragma once

class KivLaQelExtractorSet;

void KivLaQelRegisterIntervalMaps(KivLaQelExtractorSet& set);
