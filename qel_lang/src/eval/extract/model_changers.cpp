/*
 * Brings the nodes of an evaluator in line with changes made to the model after extraction. The
 * table maps the type index of a change to a function, and registration wraps that function in a
 * handler for the changer. The reaction is either an edit in place, a touch of the affected
 * variable nodes, or a mark that the model has changed together with a cleared slot. Objects
 * without a node need no update, and each function reports true.
 */
#include "model_changers.h"

#include "../nodes/constraint_nodes.h"
#include "kiv/change.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

using Apply = bool (*)(KivQelModelEvaluatorI*, KivChange*, void*&);

// The node the evaluator holds for the extractable, without extracting it.
KivEvalExprI* heldNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // A null extractable gives null as well, so callers need one test for an absent object and for
  // one that has no node.
  return extractable == nullptr ? nullptr : static_cast<KivEvalExprI*>(evaluator->getExtracted(extractable));
}

// ---- conjunctions and disjunctions ----------------------------------------------------------------

template <class List>
bool addChildren(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  auto* record = static_cast<KivLogicalListChange*>(change);
  auto* node = static_cast<List*>(evaluator->getEvalExpr(record->getChangedExtractable()));
  // Without a node for the conjunction or disjunction there is no child list to extend, and the
  // added constraints are not extracted here.
  if (node == nullptr) return true;
  const KivConstraintArray& added = record->getConstraints();
  // Room is made once for the old and new children together: 3 held and 2 added reserve 5 before
  // the first is appended.
  node->reserve(node->getCount() + added.getSize());
  for (KivInt i = 0; i < added.getSize(); ++i) {
    KivExtractableI* constraint = added[i].getImpl();
    // An added constraint may not have been extracted yet, so this must run before its node is
    // read and handed to the list.
    evaluator->extractOne(constraint);
    node->add(static_cast<KivEvalConstraintI*>(evaluator->getEvalExpr(constraint)));
  }
  return true;
}

// List has to be the node class that belongs to the changed object, because the cast below is
// unchecked; the pairing is fixed by the rows of Changers.
template <class List>
bool removeChildren(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  auto* record = static_cast<KivLogicalListChange*>(change);
  auto* node = static_cast<List*>(evaluator->getEvalExpr(record->getChangedExtractable()));
  if (node == nullptr) return true;
  const KivConstraintArray& removed = record->getConstraints();
  // A removed constraint without a node is skipped, and unlike in addChildren nothing is extracted
  // for it.
  for (KivInt i = 0; i < removed.getSize(); ++i)
    if (KivEvalExprI* child = evaluator->getEvalExpr(removed[i].getImpl()))
      node->remove(static_cast<KivEvalConstraintI*>(child));
  return true;
}

// ---- the model ------------------------------------------------------------------------------------

// The added members get their nodes; the solve posts every member of the model.
bool addToModel(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  // A model that has no node of its own is left alone, and its new members are not extracted at
  // this point.
  if (evaluator->getEvalExpr(change->getChangedExtractable()) == nullptr) return true;
  // Two change classes share this function. Whatever is not the single-member change is cast to
  // the array form below, so a further class registered here would have to derive from
  // KivModelArrayChange.
  if (change->isType(KivAddOneToModel::GetTypeInfo())) {
    evaluator->extractOne(static_cast<KivAddOneToModel*>(change)->getMember());
    return true;
  }
  const KivExtractableArray& members = static_cast<KivModelArrayChange*>(change)->getMembers();
  for (KivInt i = 0; i < members.getSize(); ++i) evaluator->extractOne(members[i].getImpl());
  return true;
}

// A removed member is no longer among the model's members, which the solve walks.
bool removeFromModel(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  evaluator->getEvalExpr(change->getChangedExtractable());
  return true;
}

// ---- changes that need the model extracted again --------------------------------------------------

bool modelChanged(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot) {
  if (heldNode(evaluator, change->getChangedExtractable()) == nullptr) return true;
  // The mark and the cleared slot go together and are set only for an object with a node; a change
  // to anything else leaves both as they were.
  evaluator->markModelChanged();
  slot = nullptr;
  return true;
}

// Goes through the whole array and marks once for each element that has a node: 3 such elements
// out of 5 give 3 marks.
bool eachModelChanged(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot) {
  KivExtractableArray array = change->getChangedExtractableArray();
  for (KivInt i = 0; i < array.getSize(); ++i) {
    if (heldNode(evaluator, array[i].getImpl()) == nullptr) continue;
    evaluator->markModelChanged();
    slot = nullptr;
  }
  return true;
}

// One element with a node is enough: the walk stops there, so a change marks the evaluator at most
// once however long the array is.
bool anyModelChanged(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot) {
  KivExtractableArray array = change->getChangedExtractableArray();
  for (KivInt i = 0; i < array.getSize(); ++i) {
    if (heldNode(evaluator, array[i].getImpl()) == nullptr) continue;
    evaluator->markModelChanged();
    slot = nullptr;
    break;
  }
  return true;
}

// ---- variables ------------------------------------------------------------------------------------

// The variable's node and its dependents recompute at their next request.
bool refreshVariable(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  // A bounds change names its variable through getVar(); the other changes registered for this
  // function give it as the changed extractable.
  KivExtractableI* variable = change->isType(KivSetNumVarBounds::GetTypeInfo())
                                  ? static_cast<KivSetNumVarBounds*>(change)->getVar()
                                  : change->getChangedExtractable();
  if (KivEvalExprI* node = heldNode(evaluator, variable)) node->touch();
  return true;
}

// Array form of refreshVariable: each element that has a node is touched, and elements without one
// are passed over.
bool refreshVariables(KivQelModelEvaluatorI* evaluator, KivChange* change, void*&) {
  KivExtractableArray array = change->getChangedExtractableArray();
  for (KivInt i = 0; i < array.getSize(); ++i)
    if (KivEvalExprI* node = heldNode(evaluator, array[i].getImpl())) node->touch();
  return true;
}

// Registered for the name changes, which leave nodes, marks and slot as they are.
bool accepted(KivQelModelEvaluatorI*, KivChange*, void*&) { return true; }

struct ChangerEntry {
  // Stored as a function and called at registration, so the index need not be known when the table
  // is set up.
  KivInt (*typeIndex)();
  Apply apply;
};

// Each row must match the casts in its function: addChildren and removeChildren need a
// KivLogicalListChange and the node class of the changed object, so swapping KivEvalAndI and
// KivEvalOrI would compile and cast to the wrong type.
const ChangerEntry Changers[] = {
    {&KivAddToAnd::GetTypeIndex, &addChildren<KivEvalAndI>},
    {&KivAddToOr::GetTypeIndex, &addChildren<KivEvalOrI>},
    {&KivRemoveFromAnd::GetTypeIndex, &removeChildren<KivEvalAndI>},
    {&KivRemoveFromOr::GetTypeIndex, &removeChildren<KivEvalOrI>},
    {&KivRemoveFromAllChange::GetTypeIndex, &anyModelChanged},
    {&KivDestroyExtractable::GetTypeIndex, &modelChanged},
    {&KivDestroyExtractableArray::GetTypeIndex, &eachModelChanged},
    {&KivSetNumVarPossibleValues::GetTypeIndex, &refreshVariable},
    {&KivSetNumVarBounds::GetTypeIndex, &refreshVariable},
    {&KivSetNumVarArrayBounds::GetTypeIndex, &refreshVariables},
    {&KivSetSemiContBound::GetTypeIndex, &refreshVariable},
    {&KivNumLinTermRemoveVar::GetTypeIndex, &modelChanged},
    {&KivNumLinTermAddVar::GetTypeIndex, &modelChanged},
    {&KivIntLinTermRemoveVar::GetTypeIndex, &modelChanged},
    {&KivAddToModel::GetTypeIndex, &addToModel},
    {&KivAddOneToModel::GetTypeIndex, &addToModel},
    {&KivRemoveFromModel::GetTypeIndex, &removeFromModel},
    {&KivSetRangeExpr::GetTypeIndex, &modelChanged},
    {&KivSetRangeCoef::GetTypeIndex, &modelChanged},
    {&KivSetRangeCoefs::GetTypeIndex, &modelChanged},
    {&KivSetRangeBounds::GetTypeIndex, &modelChanged},
    {&KivSetRangeArrayBounds::GetTypeIndex, &anyModelChanged},
    {&KivSetNameChange::GetTypeIndex, &accepted},
    {&KivSetNameArrayChange::GetTypeIndex, &accepted},
};

// An inner changer from a function.
class FunctionChanger : public KivModelEvaluatorInnerChanger {
public:
  explicit FunctionChanger(Apply apply) : apply_(apply) {}
  // The slot is passed on by reference, so a function that sets it to null clears the caller's own
  // pointer.
  bool apply(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot) override {
    return apply_(evaluator, change, slot);
  }

private:
  Apply apply_;
};

}  // namespace

// Every row gets its own handler object, even where rows share a function. No pointer to it is
// kept here once it has been registered.
void KivRegisterModelChangers(KivModelEvaluatorChanger* changer) {
  for (const ChangerEntry& entry : Changers)
    changer->registerHandler(entry.typeIndex(), new FunctionChanger(entry.apply));
}
