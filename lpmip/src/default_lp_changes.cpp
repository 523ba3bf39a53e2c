// Change callbacks of the default LP extractor: the extracted problem follows later changes of
// models, names, ranges and objectives without a new extraction.
#include <cmath>

#include "kiv/change.h"
#include "kiv/comparison.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/expr_parser.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/model.h"
#include "kiv/model_changes.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// Thrown together with SVOERR_NAN by numVarColumnChange when a coefficient it is about to add is
// NaN.
const char* const changesNanMessage = "Numeric entry is not a double precison number (NAN)";

// Callbacks get their extractor as an untyped pointer. registerChangeCallbacks registers them with
// its own this, which is what makes the unchecked static_cast right; a callback registered with
// another kind of object would misread it.
KivDefaultLPExtractor* changesSelf(void* extractor) { return static_cast<KivDefaultLPExtractor*>(extractor); }

// One more column use of a variable, or its existing column.
int* columnOf(KivDefaultLPExtractor* extractor, KivNumVarI* var) {
  // The lookup comes first so that a variable which already has a column gets its slot without
  // taking a further use; getColumn runs only when there is no slot.
  if (int* slot = extractor->getManager()->getColumnSlot(var)) return slot;
  return extractor->getParser()->getColumn(var);
}

// Answers 1 without a call to the solver, for change types that need no work from this extractor.
// The types that use it are listed in registerChangeCallbacks.
KivBool changesAccept(void*, KivChange*, KivGeneratedRecord*) { return 1; }

// Tries the model, then the objective, then whatever sits at the record's position. The result is
// 0 only when there is a position but neither the rows, the quadratic constraints nor the SOSs
// register it to the renamed object.
KivBool changesRename(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  KivSorvoI* solver = e->getSolver();
  KivExtractableI* x = static_cast<KivSetNameChange*>(change)->getExtractable();
  if (x == solver->getModel()) {
    // The model is handled before the record is looked at, so it can be renamed with a null
    // record. A null name leaves the problem name as it was and still counts as success.
    if (x->getName() != nullptr)
      solver->check(SVOLchgprobname(solver->getSorvoEnv(), solver->getSorvoProblem(), x->getName()));
    return 1;
  }
  if (record == nullptr) return 1;
  // The objective has no slot of its own.
  if (x == solver->getExtractedObjective()) {
    solver->setObjName(x->getName());
    return 1;
  }
  if (record->slot == nullptr) return 1;
  int p = *record->slot;
  // Rows, quadratic constraints and SOSs each have their own numbering, so position 3 may exist in
  // all three sets. Testing that p is held by x in a set, and not just that p exists there, keeps
  // the name from going to an unrelated object.
  if (solver->getRowSet()->holds(p, x)) {
    solver->setRowName(p, x->getName());
  } else if (solver->getQCSet()->holds(p, x)) {
    solver->setQCName(p, x->getName());
  } else if (solver->getSOSSet()->holds(p, x)) {
    solver->setSOSName(p, x->getName());
  } else {
    return 0;
  }
  return 1;
}

// Drops objects altogether, whatever their remaining uses, when they are variables or hold a
// linear row; other objects lose one use. Rows of ranges and binary constraints are only noted in
// the loop and deleted together after it.
KivBool changesRemoveFromAll(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  KivLPExtractorManager* manager = e->getManager();
  KivSorvoI* solver = e->getSolver();
  KivExtractableArray array = change->getChangedExtractableArray();
  KivSorvoBuffer<int> rows;
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    KivExtractableI* object = array.getPointer(i);
    if (object == nullptr) continue;
    KivInt id = object->getId();
    KivLPExtractorManager::Entry* entry = manager->getRowEntry(id);
    // An object without an entry, or whose entry belongs to another extractor, is left alone.
    if (entry == nullptr || manager->getRowExtractor(*entry) != e) continue;
    // A variable has no row to delete here: its extraction count goes down and its entry is
    // forgotten, and the loop moves on.
    if (object->isType(KivNumVarI::GetTypeInfo())) {
      solver->decrExtractionCount(object);
      manager->forgetRow(id);
      continue;
    }
    // An entry may have no record, or a record without a slot. Both give a null slot here and lead
    // to the plain count decrement at the end of the loop.
    int* slot = entry->record() != nullptr ? entry->record()->slot : nullptr;
    if (slot != nullptr && solver->getRowSet()->holds(*slot, object)) {
      if (object->isType(KivRangeI::GetTypeInfo())) {
        // The expression is released while the range is still registered; the entry is forgotten
        // last, after the row position has been copied, because the slot is reached through that
        // entry's record.
        e->getParser()->releaseExprs(static_cast<KivRangeI*>(object)->getExpr(), nullptr);
        rows.append(*slot);
        solver->decrExtractionCount(object);
        manager->forgetRow(id);
      } else if (object->isType(KivBinaryNumConstraintI::GetTypeInfo())) {
        e->releaseOperands(static_cast<KivBinaryNumConstraintI*>(object));
        rows.append(*slot);
        solver->decrExtractionCount(object);
        manager->forgetRow(id);
      } else {
        // Any other object that holds a row goes through the manager. The count is set to 0 first,
        // so an object with three uses is removed as one with a single use would be.
        entry->count() = 0;
        manager->remove(object);
      }
      continue;
    }
    // One use is given back: a count of 2 becomes 1 and the object stays, a count of 1 becomes 0
    // and it is removed.
    if (--entry->count() <= 0) manager->remove(object);
  }
  solver->deleteRows(rows);
  return 1;
}

// The elements of a model change or of a conjunction's change.
const KivExtractableArray& membersOf(KivChange* change) {
  // The two conjunction changes keep their elements in a different base class from the model
  // changes. Everything else is cast to KivModelArrayChange unchecked, so a callback that calls
  // this may only be registered for changes of these two families.
  if (change->isType(KivAddToAnd::GetTypeInfo()) || change->isType(KivRemoveFromAnd::GetTypeInfo()))
    return static_cast<KivLogicalListChange*>(change)->getConstraints();
  return static_cast<KivModelArrayChange*>(change)->getMembers();
}

// Acquires every element of a model's or a conjunction's addition.
KivBool addToModelChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  // Without a record nothing is acquired and the change is accepted.
  if (record == nullptr) return 1;
  const KivExtractableArray& members = membersOf(change);
  KivBool result = 1;
  for (KivInt i = 0; !members.isEmpty() && i < members.getSize(); ++i) {
    KivExtractableI* member = members.getPointer(i);
    // A failed acquisition does not end the loop: if the second of three members fails, the first
    // and third are still acquired and the result is 0.
    if (member != nullptr && e->getManager()->acquire(member) == 0) result = 0;
  }
  return result;
}

// Single-member form of addToModelChange: the result is that of the one acquisition, and a null
// member is accepted with nothing done.
KivBool addOneToModelChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  if (record == nullptr) return 1;
  KivExtractableI* member = static_cast<KivAddOneToModel*>(change)->getMember();
  return member != nullptr ? e->getManager()->acquire(member) : 1;
}

// Releases every element of a model's or a conjunction's removal.
KivBool removeFromModelChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  if (record == nullptr) return 1;
  const KivExtractableArray& members = membersOf(change);
  // Remembers a failed removal so that the members after it are still released; the exception is
  // raised once the loop is over.
  bool failed = false;
  for (KivInt i = 0; !members.isEmpty() && i < members.getSize(); ++i) {
    KivExtractableI* member = members.getPointer(i);
    if (member == nullptr) continue;
    try {
      KivLPExtractorManager::Entry* entry = e->getManager()->getRowEntry(member->getId());
      // A member counted twice goes from 2 to 1 and stays extracted; only the release that brings
      // the count to 0 removes it. Members without an entry are passed over.
      if (entry != nullptr && --entry->count() <= 0) e->getManager()->remove(member);
    } catch (const KivAlgorithm::RemoveFailure&) {
      failed = true;
    }
  }
  // A single new RemoveFailure stands for however many were caught. Exceptions of other types are
  // not caught in the loop and leave at once.
  if (failed) throw KivAlgorithm::RemoveFailure();
  return 1;
}

// The row of a range when the record's slot designates a row registered to it, else -1.
int rowOf(KivSorvoI* solver, KivGeneratedRecord* record, KivExtractableI* object) {
  if (record == nullptr || record->slot == nullptr) return -1;
  int p = *record->slot;
  // Also gives -1 when the range is held as a quadratic constraint, since its position then counts
  // in another set. Callers treat a negative row as a change they cannot carry out and return 0.
  return solver->getRowSet()->holds(p, object) ? p : -1;
}

KivBool setRangeBoundsChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetRangeBounds*>(change);
  KivRangeI* range = c->getRange();
  int row = rowOf(e->getSolver(), record, range);
  if (row < 0) return 0;
  // A row has no place for the constant of its expression, so the constant moves to the bounds: 2x
  // + 3 between 5 and 10 becomes the row 2x between 2 and 7.
  KivNum k = range->getExpr()->getConstant();
  return e->getSolver()->setRowBounds(row, c->getLB() - k, c->getUB() - k) ? 1 : 0;
}

// Coefficient change rule: new coefficients on existing columns, a column taken for a variable
// that enters and given back by one that leaves.
KivBool setRangeCoefChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetRangeCoef*>(change);
  KivSorvoI* solver = e->getSolver();
  int row = rowOf(solver, record, c->getRange());
  if (row < 0) return 0;
  KivNum previous = c->getPreviousCoef();
  KivNum coef = c->getCoef();
  // Zero to zero must stop here: going on would take a column use for a variable that is not in
  // the row, and no later change to zero would give it back.
  if (previous == 0.0 && coef == 0.0) return 1;
  if (previous == 0.0) {
    // The variable enters the row, for example from 0 to 5, so getColumn takes a use for it. A
    // change from 5 to 2 goes through columnOf instead and keeps the use already held.
    int* column = e->getParser()->getColumn(c->getVar());
    solver->setCoef(coef, row, *column);
    return 1;
  }
  int* column = columnOf(e, c->getVar());
  solver->setCoef(coef, row, *column);
  // The zero is written before the column is given back, because the column position must still be
  // valid when setCoef uses it.
  if (coef == 0.0) return e->getManager()->releaseColumn(c->getVar());
  return 1;
}

// Works in one of two ways. If the old or new expression is more than a plain list of terms, the
// constraint is deleted and extracted again; otherwise the row stays in place and only its bounds
// and coefficients are rewritten.
KivBool setRangeExprChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetRangeExpr*>(change);
  KivSorvoI* solver = e->getSolver();
  KivRangeI* range = c->getRange();
  KivNumExprI* oldExpr = c->getPreviousExpr();
  KivNumExprI* newExpr = c->getExpr();
  KivExprParser* parser = e->getParser();
  // True for expressions that cannot be updated cell by cell: those that are not linear terms, and
  // linear terms that still carry parts.
  auto hasParts = [](KivNumExprI* expr) {
    if (expr == nullptr) return false;
    if (expr->getTypeInfo() == KivNumLinTermI::GetTypeInfo()) return static_cast<KivNumLinTermI*>(expr)->hasParts();
    if (expr->getTypeInfo() == KivIntLinTermI::GetTypeInfo()) return static_cast<KivIntLinTermI*>(expr)->hasParts();
    return true;
  };
  if (hasParts(oldExpr) || hasParts(newExpr)) {
    // A failed release returns before anything is deleted, so the old constraint is still in the
    // problem.
    if (parser->releaseExpr(oldExpr) == 0) return 0;
    if (record != nullptr && record->slot != nullptr) {
      int p = *record->slot;
      // The range may have been extracted as a quadratic constraint or as a linear row, and the
      // position alone does not tell which.
      if (solver->getQCSet()->holds(p, range)) {
        solver->deleteQC(p);
      } else {
        solver->deleteRow(p);
      }
    }
    int* slot = nullptr;
    KivBool result = e->extractRange(range, &slot);
    // The old slot belonged to the deleted constraint, so the record must take the new one; later
    // changes find the row through it. If extractRange sets no slot, the record holds null and
    // rowOf then answers -1.
    if (record != nullptr) record->slot = slot;
    return result;
  }
  int row = rowOf(solver, record, range);
  if (row < 0) return 0;
  auto* newTerm = static_cast<KivNumLinTermI*>(newExpr);
  // The constant and the cells below are read from the term as normalize leaves it, so this has to
  // come first.
  newTerm->normalize();
  KivNum k = newTerm->getConstant();
  // The bounds stay those of the range, shifted by the new constant: 0 to 10 with a constant of 4
  // gives -4 to 6.
  if (!solver->setRowBounds(row, range->getLB() - k, range->getUB() - k)) return 0;
  KivSorvoBuffer<KivNum> zeros;
  KivSorvoBuffer<int> oldColumns;
  auto* oldTerm = static_cast<KivNumLinTermI*>(oldExpr);
  for (KivTermCell* cell = oldTerm->getFirstTerm(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0.0) continue;
    // Zeroing looks the column up without taking a use. A variable that has no column has nothing
    // to zero.
    if (int* column = e->getManager()->getColumnSlot(cell->variable)) {
      oldColumns.append(*column);
      zeros.append(0.0);
    }
  }
  // Old coefficients are cleared before new ones are written. Going from x + 2y to 3y + z, this
  // sets x and y to 0 and the second call sets y to 3 and z to 1; in the reverse order y would end
  // at 0.
  solver->setRowCoefs(row, zeros, oldColumns);
  KivSorvoBuffer<KivNum> values;
  KivSorvoBuffer<int> columns;
  for (KivTermCell* cell = newTerm->getFirstTerm(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0.0) continue;
    values.append(cell->coefficient);
    // Each nonzero term of the new expression takes one column use.
    columns.append(*parser->getColumn(cell->variable));
  }
  solver->setRowCoefs(row, values, columns);
  // The old expression is released last, so a variable in both expressions holds a use throughout
  // and its column is not given up in between.
  parser->releaseExpr(oldExpr);
  return 1;
}

// New bounds of several ranges at once, passed as they are (the constants of the expressions are
// not subtracted, unlike the single-range change).
KivBool setRangeArrayBounds(KivDefaultLPExtractor* e, KivArrayI* ranges, const KivNumArray* lbs,
                            const KivNumArray* ubs) {
  e->getManager()->refreshForAllCallback();
  KivSorvoI* solver = e->getSolver();
  KivExtractableArray array(ranges);
  KivSorvoBuffer<int> rows;
  KivSorvoBuffer<KivNum> lower;
  KivSorvoBuffer<KivNum> upper;
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    auto* range = static_cast<KivRangeI*>(array.getPointer(i));
    if (range == nullptr) continue;
    KivLPExtractorManager::Entry* entry = e->getManager()->getRowEntry(range->getId());
    // Ranges that this extractor does not hold as a live row are skipped and do not make the
    // change fail.
    if (entry == nullptr || entry->count() <= 0 || e->getManager()->getRowExtractor(*entry) != e) continue;
    int row = rowOf(solver, entry->record(), range);
    if (row < 0) continue;
    rows.append(row);
    // The bound arrays are indexed by i, the position in the range array, while the buffers hold
    // only accepted rows. If the second of three ranges is skipped, the second buffer entry takes
    // bound number 2, not 1. A null array means that side comes from the range itself.
    lower.append(lbs != nullptr ? (*lbs)[i] : range->getLB());
    upper.append(ubs != nullptr ? (*ubs)[i] : range->getUB());
  }
  if (rows.getCount() == 0) return 1;
  return solver->setRowBoundsList(rows, lower, upper) ? 1 : 0;
}

KivBool setRangeArrayBoundsChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  auto* c = static_cast<KivSetRangeArrayBounds*>(change);
  return setRangeArrayBounds(changesSelf(extractor), c->getRangeArray(), &c->getLBs(), &c->getUBs());
}

// Only lower bounds are given; the null makes each row get its range's own upper bound again.
KivBool setRangeArrayLbsChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  auto* c = static_cast<KivSetRangeArrayLbs*>(change);
  return setRangeArrayBounds(changesSelf(extractor), c->getRangeArray(), &c->getLBs(), nullptr);
}

// Mirror case: the lower side comes from the ranges themselves.
KivBool setRangeArrayUbsChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  auto* c = static_cast<KivSetRangeArrayUbs*>(change);
  return setRangeArrayBounds(changesSelf(extractor), c->getRangeArray(), nullptr, &c->getUBs());
}

// Same coefficient rule as setRangeCoefChange, with the target found by comparing objectives
// instead of through the record. A change to an objective other than the extracted one returns 0.
KivBool setObjCoefChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetObjCoef*>(change);
  KivSorvoI* solver = e->getSolver();
  if (c->getObjective() != solver->getExtractedObjective()) return 0;
  KivNum previous = c->getPreviousCoef();
  KivNum coef = c->getCoef();
  if (previous == 0.0 && coef == 0.0) return 1;
  if (previous == 0.0) {
    solver->setObjCoefChecked(coef, e->getParser()->getColumn(c->getVar()));
    return 1;
  }
  solver->setObjCoefChecked(coef, columnOf(e, c->getVar()));
  // Comes after the zero has been set, as the column must exist until then.
  if (coef == 0.0) return e->getManager()->releaseColumn(c->getVar());
  return 1;
}

KivBool setObjExprChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetObjExpr*>(change);
  KivObjectiveI* objective = c->getObjective();
  if (objective != e->getSolver()->getExtractedObjective()) return 0;
  // Clearing needs the previous expression, passed from the change, and comes before the new
  // objective is set. The solver's extracted objective and its name are set again only when both
  // steps have succeeded.
  if (e->clearObjective(objective, c->getPreviousExpr()) == 0) return 0;
  if (e->setObjective(objective) == 0) return 0;
  e->getSolver()->setExtractedObjective(objective);
  e->getSolver()->setObjName(objective->getName());
  return 1;
}

// Renaming of several extractables: each renaming goes to the solver on its own; a failed one
// makes the result 0 once all were tried.
KivBool setNamesChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivSorvoI* solver = changesSelf(extractor)->getSolver();
  KivExtractableArray array = change->getChangedExtractableArray();
  KivBool result = 1;
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    KivExtractableI* x = array.getPointer(i);
    if (x == nullptr) continue;
    // The single change lives on the stack for one iteration, so it is only good for the duration
    // of applyChangeTo.
    KivSetNameChange one(x);
    try {
      solver->applyChangeTo(&one, x);
    } catch (const KivException&) {
      result = 0;
    }
  }
  return result;
}

// One value of the coefficient change rule: the column of a variable that enters is acquired;
// the column of a variable that leaves is listed for release once the values are set.
struct CoefUpdate {
  // Values and columns run in parallel: entry k of one belongs to entry k of the other.
  KivSorvoBuffer<KivNum> values;
  KivSorvoBuffer<int> columns;
  KivSorvoBuffer<KivNumVarI*> leaving;

  // By previous and new coefficient: 0 to 0 adds nothing, 0 to 5 takes a column use, 5 to 2 reuses
  // the column, and 5 to 0 writes a zero and lists the variable in leaving.
  void add(KivDefaultLPExtractor* e, KivNumVarI* var, KivNum coef, KivNum previous) {
    if (previous == 0.0 && coef == 0.0) return;
    int* column = previous == 0.0 ? e->getParser()->getColumn(var) : columnOf(e, var);
    values.append(coef);
    columns.append(*column);
    if (coef == 0.0) leaving.append(var);
  }
  // To be called once the gathered values have been set, since the column positions stored in the
  // struct must stay valid until then. A failed release is reported as 0 but the rest are still
  // tried.
  KivBool release(KivDefaultLPExtractor* e) const {
    KivBool result = 1;
    for (KivInt i = 0; i < leaving.getCount(); ++i)
      if (e->getManager()->releaseColumn(leaving[i]) == 0) result = 0;
    return result;
  }
};

// Changes several coefficients of one row in a single solver call. Variables, new coefficients and
// previous coefficients are matched by index, so the three arrays must be of equal length.
KivBool setRangeCoefsChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetRangeCoefs*>(change);
  int row = rowOf(e->getSolver(), record, c->getRange());
  if (row < 0) return 0;
  CoefUpdate update;
  const KivExtractableArray& vars = c->getVars();
  for (KivInt i = 0; !vars.isEmpty() && i < vars.getSize(); ++i)
    update.add(e, static_cast<KivNumVarI*>(vars.getPointer(i)), c->getCoefs()[i], c->getPreviousCoefs()[i]);
  // Nothing is sent when each pair was zero to zero.
  if (update.values.getCount() > 0) e->getSolver()->setRowCoefs(row, update.values, update.columns);
  return update.release(e);
}

// Objective counterpart of setRangeCoefsChange: the same gathering, one setObjCoefs call, then the
// releases.
KivBool setObjCoefsChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetObjCoefsChange*>(change);
  if (c->getObjective() != e->getSolver()->getExtractedObjective()) return 0;
  CoefUpdate update;
  const KivExtractableArray& vars = c->getVars();
  for (KivInt i = 0; !vars.isEmpty() && i < vars.getSize(); ++i)
    update.add(e, static_cast<KivNumVarI*>(vars.getPointer(i)), c->getCoefs()[i], c->getPreviousCoefs()[i]);
  if (update.values.getCount() > 0) e->getSolver()->setObjCoefs(update.values, update.columns);
  return update.release(e);
}

KivBool setObjQuadCoefChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivSetObjQuadCoefChange*>(change);
  if (c->getObjective() != e->getSolver()->getExtractedObjective()) return 0;
  KivNum previous = c->getPreviousCoef();
  KivNum coef = c->getCoef();
  if (previous == 0.0 && coef == 0.0) return 1;
  // Both variables of the product follow the coefficient rule, each with its own use. For a square
  // the same variable takes two uses when the term appears and gives two back when it goes to
  // zero.
  auto columnFor = [&](KivNumVarI* var) { return previous == 0.0 ? e->getParser()->getColumn(var) : columnOf(e, var); };
  int* first = columnFor(c->getFirst());
  int* second = columnFor(c->getSecond());
  e->getSolver()->setQuadObjCoef(coef, *first, *second);
  if (coef != 0.0) return 1;
  KivBool result = e->getManager()->releaseColumn(c->getFirst());
  // The second release runs even if the first has failed, so one failure does not keep the other
  // use alive.
  if (e->getManager()->releaseColumn(c->getSecond()) == 0) result = 0;
  return result;
}

KivBool setObjConstantChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  e->getSolver()->setObjOffset(static_cast<KivSetObjConstantChange*>(change)->getValue());
  return 1;
}

KivBool setObjSenseChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  // Sense 1 is passed on as 1 and every other value as -1.
  e->getSolver()->setObjSense(static_cast<KivSetObjSenseChange*>(change)->getSense() == 1 ? 1 : -1);
  return 1;
}

KivBool addToObjectiveChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivAddToObjectiveChange*>(change);
  // The variable is taken as new to the objective, so a nonzero coefficient takes a column use; a
  // zero takes none.
  if (c->getCoef() != 0.0) e->getSolver()->setObjCoefChecked(c->getCoef(), e->getParser()->getColumn(c->getVar()));
  return 1;
}

KivBool addToRangeChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivAddToRangeChange*>(change);
  // Beyond finding the row, this check proves that record and its slot are not null, which the
  // addCoefficient call relies on.
  if (rowOf(e->getSolver(), record, c->getRange()) < 0) return 0;
  if (c->getCoef() != 0.0)
    e->getSolver()->addCoefficient(record->slot, *e->getParser()->getColumn(c->getVar()), c->getCoef());
  return 1;
}

// The SOS at the record's position leaves the problem and is extracted again with its members.
template <char Type>
KivBool addToSOSChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  if (record == nullptr || record->slot == nullptr) return 0;
  KivExtractableI* sos = e->getSolver()->getSOSSet()->getExtractable(*record->slot);
  // The position must still belong to the changed set; otherwise the removal below would hit a
  // different SOS.
  if (sos == nullptr || sos != change->getChangedExtractable()) return 0;
  auto* set = static_cast<KivSOSI*>(static_cast<KivConstraintI*>(sos));
  // The old SOS has to be gone before the set is extracted again, or the problem would contain it
  // twice. If removal fails, the record keeps its slot.
  if (e->removeSOS(set, record->slot) == 0) return 0;
  int* slot = nullptr;
  KivBool result = e->extractSOS(set, Type, &slot);
  record->slot = slot;
  return result;
}

// A new variable with its column: its changes re-applied, then its coefficients in the ranges this
// extractor extracted, one column use per row it enters.
KivBool numVarColumnChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivDefaultLPExtractor* e = changesSelf(extractor);
  e->getManager()->refreshForAllCallback();
  auto* c = static_cast<KivNumVarColumnChange*>(change);
  KivSorvoI* solver = e->getSolver();
  // These changes are applied before any coefficient is added. One with a target is applied to
  // that object alone, one without goes through applyChange.
  for (const KivNumVarColumnChange::SubChange& sub : c->getSubChanges()) {
    if (sub.target != nullptr)
      solver->applyChangeTo(sub.change, sub.target);
    else
      solver->applyChange(sub.change);
  }
  KivLPExtractorManager* manager = e->getManager();
  KivNumVarI* var = c->getVar();
  // Stays null until the first entry that is accepted, so a variable that enters no row of this
  // extractor takes no column here.
  int* column = nullptr;
  for (const KivNumVarColumnChange::Entry& entry : c->getEntries()) {
    if (entry.coef == 0.0 || entry.range == nullptr) continue;
    KivLPExtractorManager::Entry* rowEntry = manager->getRowEntry(entry.range->getId());
    if (rowEntry == nullptr || rowEntry->count() <= 0 || manager->getRowExtractor(*rowEntry) != e) continue;
    if (rowOf(solver, rowEntry->record(), entry.range) < 0) continue;
    // NaN compares unequal to 0.0 and so gets past the zero test above; it has to be caught before
    // it reaches the solver.
    if (std::isnan(entry.coef)) throw KivSorvo::Exception(changesNanMessage, SVOERR_NAN);
    // The first accepted entry obtains the column, and later ones only add a use and an extraction
    // count. With coefficients 2, 0 and 5 in three extracted rows, the first takes the column, the
    // second is skipped and the third adds one of each.
    if (column == nullptr) {
      column = e->getParser()->getColumn(var);
    } else {
      (void)e->getParser()->getColumn(var);
      solver->incrExtractionCount(var);
    }
    solver->addCoefficient(rowEntry->record()->slot, *column, entry.coef);
  }
  return 1;
}

}  // namespace

// Ties each change type to its callback by type index. All of them are registered with this
// extractor as their first argument, which changesSelf turns back into its type.
void KivDefaultLPExtractor::registerChangeCallbacks() {
  setChangeCallback(KivSetNameChange::GetTypeIndex(), this, &changesRename);
  setChangeCallback(KivSetNameArrayChange::GetTypeIndex(), this, &setNamesChange);
  setChangeCallback(KivDestroyExtractable::GetTypeIndex(), this, &changesAccept);
  setChangeCallback(KivDestroyExtractableArray::GetTypeIndex(), this, &changesAccept);
  setChangeCallback(KivRemoveFromAllChange::GetTypeIndex(), this, &changesRemoveFromAll);
  setChangeCallback(KivAddToModel::GetTypeIndex(), this, &addToModelChange);
  setChangeCallback(KivAddOneToModel::GetTypeIndex(), this, &addOneToModelChange);
  setChangeCallback(KivRemoveFromModel::GetTypeIndex(), this, &removeFromModelChange);
  // Conjunctions share the callbacks of the model changes; membersOf picks the right element list
  // from the type of the change.
  setChangeCallback(KivAddToAnd::GetTypeIndex(), this, &addToModelChange);
  setChangeCallback(KivRemoveFromAnd::GetTypeIndex(), this, &removeFromModelChange);
  setChangeCallback(KivAddToObjectiveChange::GetTypeIndex(), this, &addToObjectiveChange);
  setChangeCallback(KivAddToRangeChange::GetTypeIndex(), this, &addToRangeChange);
  setChangeCallback(KivNumVarColumnChange::GetTypeIndex(), this, &numVarColumnChange);
  setChangeCallback(KivSetRangeBounds::GetTypeIndex(), this, &setRangeBoundsChange);
  setChangeCallback(KivSetRangeCoef::GetTypeIndex(), this, &setRangeCoefChange);
  setChangeCallback(KivSetRangeCoefs::GetTypeIndex(), this, &setRangeCoefsChange);
  setChangeCallback(KivSetRangeExpr::GetTypeIndex(), this, &setRangeExprChange);
  setChangeCallback(KivSetRangeArrayBounds::GetTypeIndex(), this, &setRangeArrayBoundsChange);
  setChangeCallback(KivSetRangeArrayLbs::GetTypeIndex(), this, &setRangeArrayLbsChange);
  setChangeCallback(KivSetRangeArrayUbs::GetTypeIndex(), this, &setRangeArrayUbsChange);
  setChangeCallback(KivSetObjCoef::GetTypeIndex(), this, &setObjCoefChange);
  setChangeCallback(KivSetObjConstantChange::GetTypeIndex(), this, &setObjConstantChange);
  setChangeCallback(KivSetObjCoefsChange::GetTypeIndex(), this, &setObjCoefsChange);
  setChangeCallback(KivSetObjExpr::GetTypeIndex(), this, &setObjExprChange);
  setChangeCallback(KivSetObjQuadCoefChange::GetTypeIndex(), this, &setObjQuadCoefChange);
  setChangeCallback(KivSetObjSenseChange::GetTypeIndex(), this, &setObjSenseChange);
  // One template serves both SOS change types; its character is handed to extractSOS when the set
  // is extracted again.
  setChangeCallback(KivAddToSOS1Change::GetTypeIndex(), this, &addToSOSChange<'1'>);
  setChangeCallback(KivAddToSOS2Change::GetTypeIndex(), this, &addToSOSChange<'2'>);
  // These variable changes are accepted with no solver call from this extractor.
  for (KivInt type :
       {KivSetNumVarBounds::GetTypeIndex(), KivNumVarChangeB::GetTypeIndex(), KivNumVarChangeA::GetTypeIndex()})
    setChangeCallback(type, this, &changesAccept);
}
