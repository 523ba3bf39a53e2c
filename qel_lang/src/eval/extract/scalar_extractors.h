// The inner extractors of the model, of minima, maxima and the integer absolute value, of random
// integers, of map items standing for their expression, and of solution values; and the entries
// of the classes that exist only as a type index (no object of them is ever made).
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterScalarExtractors(KivModelEvaluatorExtractor* extractor);
