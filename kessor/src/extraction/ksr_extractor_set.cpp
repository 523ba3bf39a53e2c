/*
 * Hands the same extractor set by reference to seven registration functions in turn, one per
 * constraint family.
 */
#include "extraction/ksr_extractors.h"

void KivLaKSRExtractorSet::registerAll() {
  KivRegisterExpressionExtractors(*this);
  KivRegisterArrayExtractors(*this);
  KivRegisterSchedulingExtractors(*this);
  KivRegisterCumulExtractors(*this);
  KivRegisterOverlapExtractors(*this);
  KivRegisterAlternativeExtractors(*this);
  KivRegisterSequenceExtractors(*this);
}
