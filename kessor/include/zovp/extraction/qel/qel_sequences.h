// The extractors of the language's sequence variables, no-overlap constraints and sequence orders.
#pragma once

class KivLaQelExtractorSet;

void KivLaQelRegisterSequenceExtractors(KivLaQelExtractorSet& set);
