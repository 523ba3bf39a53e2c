// The changers of the model evaluator: a table indexed by the change records' run-time type
// indexes (64 entries at first, doubled on demand) whose entries bring the extracted nodes up to
// date with a change of the model: children added to or removed from a conjunction or disjunction,
// constraints added to the model, variables whose bounds changed. Changes that would need nodes
// rebuilt, and changes of a kind the table does not hold, mark the model as changed: node requests
// then raise "Model has been changed" until the next solve extracts the model again.
#pragma once

class KivChange;
class KivQelModelEvaluatorI;

// Applies the change; `slot` is the caller's copy of the changed extractable's extracted entry,
// cleared when the evaluator is to forget that node. False when applying it failed (the failure
// is swallowed).
bool KivApplyModelChange(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot);
