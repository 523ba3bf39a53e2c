// The inner extractors of piecewise-linear functions: given directly (by breakpoints and slopes or
// by points) or over generators.
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterPwlExtractors(KivModelEvaluatorExtractor* extractor);
