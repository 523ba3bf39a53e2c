// The hook through which the evaluator's normaliser tells the node base whether it has a generator
// in scope. Outside every generator (an expression normalised on its own, which may hold indexes it
// is evaluated under later through substitutions) the base does not normalise a node's operands.
#pragma once

class KivEvalNormalizer;

using KivEvalScopeTest = bool (*)(KivEvalNormalizer* normalizer);
// Installed by the normaliser; while unset, operands are always normalised.
extern KivEvalScopeTest KivEvalOperandScope;
