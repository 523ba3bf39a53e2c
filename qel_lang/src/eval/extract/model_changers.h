// The changers of the model evaluator: a table indexed by the change records' run-time type
// indexes (64 entries at first, doubled on demand) whose entries bring the extracted nodes up to
// date with a change of the model: children added to or removed from a conjunction or disjunction,
// constraints added to the model, variables whose bounds changed. Changes that would need nodes
// rebuilt, and changes of a kind the table does not hold, mark the model as changed: node requests
// then raise "Model has been changed" until the next solve extracts the model again.
#pragma once

class KivModelEvaluatorChanger;

// Registers the evaluator's changers in the table.
void KivRegisterModelChangers(KivModelEvaluatorChanger* changer);
