// The evaluator's common table: the inner extractors of indices, comprehensions, numeric
// aggregates and foralls, and the comprehension node an iteration runs on.
#pragma once

#include "kivqel/eval/model_evaluator.h"

// The node of a comprehension, extracted when it is not yet; an extraction failure when the
// comprehension's node is not a comprehension node.
KivEvalExtendedComprehensionI* KivComprehensionNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* comprehension);
