// The inner extractors of numeric (float) expressions: linear and quadratic terms, products and
// quotients, the numeric functions, minimum and maximum over arrays, elements of expression arrays
// and conditionals. Integer operands keep integer nodes where the result stays integer.
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterFloatExtractors(KivModelEvaluatorExtractor* extractor);
