// The default LP extractor: models, ranges, comparisons, objectives and variables.
#include "kiv/default_lp_extractor.h"

#include <cmath>
#include <limits>

#include "kiv/comparison.h"
#include "kiv/conversion.h"
#include "kiv/expr_parser.h"
#include "kiv/label_callback.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

// Turns model objects into rows, quadratic constraints and an objective of the library's problem,
// and takes them out again. Callbacks registered at construction cast each object and forward it
// to an extractor method. Extraction acquires columns through the manager and removal releases
// them, so the two sides must stay balanced. Expressions pass through the solver's one parser,
// whose lists must be sent or copied before it is used again. A filled slot points to the index
// that removal later checks. Failed elements gather in the manager's failure list, which the
// outermost extractModel turns into one exception.
KIV_RTTI_DEFINE(KivDefaultLPExtractor, KivLPExtractor)

namespace {

constexpr double lpBig = KivSorvoI::Infinity;
// Distinct from lpBig: a bound counts as absent on a plain row when it equals IEEE infinity, while
// the choice of a quadratic sense already treats values from lpBig on as absent.
constexpr double lpInf = std::numeric_limits<double>::infinity();

// Terms from which the parser's lists are given back once an objective is written.
constexpr KivInt LongObjective = KivInt(1) << 16;

KivDefaultLPExtractor* lpSelf(void* extractor) { return static_cast<KivDefaultLPExtractor*>(extractor); }

KivBool extractModelCallback(void* extractor, KivExtractableI* e, int**) {
  return lpSelf(extractor)->extractModel(static_cast<KivModelI*>(e));
}
KivBool removeModelCallback(void* extractor, KivExtractableI* e, int*) {
  return lpSelf(extractor)->removeModel(static_cast<KivModelI*>(e));
}
KivBool extractRangeCallback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractRange(static_cast<KivRangeI*>(e), slot);
}
KivBool removeRangeCallback(void* extractor, KivExtractableI* e, int* slot) {
  return lpSelf(extractor)->removeRange(static_cast<KivRangeI*>(e), slot);
}
KivBool extractEqCallback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractComparison(static_cast<KivBinaryNumConstraintI*>(e), 'E', slot);
}
KivBool extractLeCallback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractComparison(static_cast<KivBinaryNumConstraintI*>(e), 'L', slot);
}
KivBool extractGeCallback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractComparison(static_cast<KivBinaryNumConstraintI*>(e), 'G', slot);
}
KivBool removeComparisonCallback(void* extractor, KivExtractableI* e, int* slot) {
  return lpSelf(extractor)->removeComparison(static_cast<KivBinaryNumConstraintI*>(e), slot);
}
KivBool extractObjectiveCallback(void* extractor, KivExtractableI* e, int**) {
  return lpSelf(extractor)->extractObjective(static_cast<KivObjectiveI*>(e));
}
// The objective's current expression goes along because clearObjective needs it to give back the
// columns it holds.
KivBool removeObjectiveCallback(void* extractor, KivExtractableI* e, int*) {
  auto* objective = static_cast<KivObjectiveI*>(e);
  return lpSelf(extractor)->clearObjective(objective, objective->getExpr());
}
KivBool extractAndCallback(void* extractor, KivExtractableI* e, int**) {
  return lpSelf(extractor)->extractConjunction(static_cast<KivAndI*>(e));
}
KivBool removeAndCallback(void* extractor, KivExtractableI* e, int*) {
  return lpSelf(extractor)->removeConjunction(static_cast<KivAndI*>(e));
}
KivBool extractSOS1Callback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractSOS(static_cast<KivSOSI*>(static_cast<KivSOS1I*>(e)), '1', slot);
}
KivBool extractSOS2Callback(void* extractor, KivExtractableI* e, int** slot) {
  return lpSelf(extractor)->extractSOS(static_cast<KivSOSI*>(static_cast<KivSOS2I*>(e)), '2', slot);
}
KivBool removeSOSCallback(void* extractor, KivExtractableI* e, int* slot) {
  return lpSelf(extractor)->removeSOS(static_cast<KivSOSI*>(static_cast<KivConstraintI*>(e)), slot);
}
KivBool extractConversionCallback(void* extractor, KivExtractableI* e, int**) {
  return lpSelf(extractor)->extractConversion(static_cast<KivConversionI*>(e));
}
KivBool removeConversionCallback(void* extractor, KivExtractableI* e, int*) {
  return lpSelf(extractor)->removeConversion(static_cast<KivConversionI*>(e));
}
// A variable has no row of its own, so no slot is filled: extracting it means holding one more use
// of its column, and removing it gives that use back.
KivBool extractVariableCallback(void* extractor, KivExtractableI* e, int**) {
  lpSelf(extractor)->getManager()->acquireColumn(static_cast<KivNumExprI*>(e));
  return 1;
}
KivBool removeVariableCallback(void* extractor, KivExtractableI* e, int*) {
  return lpSelf(extractor)->getManager()->releaseColumn(static_cast<KivNumExprI*>(e));
}

// The linear term of a comparison operand converted to a linear form (none for an operand kept as
// it is), with one reference taken while the comparison is parsed; given back however the parse
// ends.
class TakenTerm {
public:
  // With converted false the term stays null. The parser is then given null for that side, and the
  // caller has to add the operand's own column itself.
  TakenTerm(KivNumExprI* operand, bool converted)
      : operand_(operand), term_(converted ? operand->makeLinTerm() : nullptr) {
    if (term_ != nullptr) term_->incrementReferenceCount();
  }
  // makeLinTerm may return the operand itself, which belongs to the constraint: then just the
  // reference taken above is dropped. A different object was made for this parse and is ended
  // here.
  ~TakenTerm() {
    if (term_ == nullptr) return;
    if (term_ == operand_)
      term_->decrementReferenceCount();
    else
      term_->end();
  }
  // Copying is ruled out because two holders of one term would each give back the single
  // reference.
  TakenTerm(const TakenTerm&) = delete;
  TakenTerm& operator=(const TakenTerm&) = delete;

  KivNumLinTermI* get() const { return term_; }

private:
  KivNumExprI* operand_;
  KivNumLinTermI* term_;
};

// The parsed linear and quadratic terms, copied into the buffers a quadratic constraint is added from.
struct ParsedQuadraticTerms {
  // Copies are needed because the parser's lists belong to the solver and change with the next
  // parse, while addQuadraticConstraint takes whole buffers.
  explicit ParsedQuadraticTerms(KivExprParser* parser) {
    for (KivInt i = 0; i < parser->getLinearCount(); ++i) {
      linearValues.append(parser->getLinearCoef(i));
      linearColumns.append(parser->getLinearColumn(i));
    }
    for (KivInt i = 0; i < parser->getQuadraticCount(); ++i) {
      quadValues.append(parser->getQuadraticCoef(i));
      quad1.append(parser->getQuadraticColumn1(i));
      quad2.append(parser->getQuadraticColumn2(i));
    }
  }

  // The linear pair and the quadratic triple are parallel: entry i of each buffer describes the
  // same term, so they must grow together.
  KivSorvoBuffer<KivNum> linearValues;
  KivSorvoBuffer<int*> linearColumns;
  KivSorvoBuffer<KivNum> quadValues;
  KivSorvoBuffer<int*> quad1;
  KivSorvoBuffer<int*> quad2;
};

}  // namespace

KivDefaultLPExtractor::KivDefaultLPExtractor(KivEnvI* env, KivExtensionArrays* extensions)
    : env_(env), extensions_(extensions) {
  // Registration comes before the extensions are constructed, so they are handed an extractor
  // whose own handlers are already in place.
  registerCallbacks();
  registerChangeCallbacks();
  extensions_.construct(env, this);
}

KivDefaultLPExtractor::~KivDefaultLPExtractor() { extensions_.destroy(); }

// The three comparison types differ in extraction by the sense letter alone and share one remover,
// which finds out from the slot whether a row or a quadratic constraint was made. Plain and
// semi-continuous variables share both handlers.
void KivDefaultLPExtractor::registerCallbacks() {
  setExtractCallbacks(KivModelI::GetTypeIndex(), this, &extractModelCallback, &removeModelCallback);
  setExtractCallbacks(KivAndI::GetTypeIndex(), this, &extractAndCallback, &removeAndCallback);
  setExtractCallbacks(KivRangeI::GetTypeIndex(), this, &extractRangeCallback, &removeRangeCallback);
  setExtractCallbacks(KivNumEqI::GetTypeIndex(), this, &extractEqCallback, &removeComparisonCallback);
  setExtractCallbacks(KivNumLeI::GetTypeIndex(), this, &extractLeCallback, &removeComparisonCallback);
  setExtractCallbacks(KivNumGeI::GetTypeIndex(), this, &extractGeCallback, &removeComparisonCallback);
  setExtractCallbacks(KivObjectiveI::GetTypeIndex(), this, &extractObjectiveCallback, &removeObjectiveCallback);
  setExtractCallbacks(KivSOS1I::GetTypeIndex(), this, &extractSOS1Callback, &removeSOSCallback);
  setExtractCallbacks(KivSOS2I::GetTypeIndex(), this, &extractSOS2Callback, &removeSOSCallback);
  setExtractCallbacks(KivConversionI::GetTypeIndex(), this, &extractConversionCallback, &removeConversionCallback);
  setExtractCallbacks(KivNumVarI::GetTypeIndex(), this, &extractVariableCallback, &removeVariableCallback);
  setExtractCallbacks(KivSemiContVarI::GetTypeIndex(), this, &extractVariableCallback, &removeVariableCallback);
}

void KivDefaultLPExtractor::addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  extensions_.add(env, this, factory, destroyer);
}

// Each call returns the solver's parser, not a new one, so nested use overwrites what an outer
// caller has not yet sent.
KivExprParser* KivDefaultLPExtractor::getParser() const { return solver_->getExprParser(); }

// Drops the objective's name and the record of which objective is extracted; coefficients are not
// touched here. Without clearing the record, the next extractObjective would throw
// MultipleObjException.
void KivDefaultLPExtractor::resetObjective() {
  solver_->check(SVOLcopyobjname(solver_->getSorvoEnv(), solver_->getSorvoProblem(), nullptr));
  solver_->setExtractedObjective(nullptr);
}

// ---- models -------------------------------------------------------------------------------------------

KivBool KivDefaultLPExtractor::extractModel(KivModelI* model) {
  manager_->refreshForAllCallback();
  KivSorvoBuffer<KivExtractableI*>& failures = manager_->getFailureList();
  const KivExtractableList& members = model->getMembers();
  // The failure list doubles as the mark of a running extraction: the loop below appends each
  // element before acquiring it, so a nested model finds the list non-empty. It then just acquires
  // its members and leaves reporting to the outer call.
  if (failures.getCount() > 0) {
    // A model met inside an extraction in progress.
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
      if (node->member != nullptr) manager_->acquire(node->member);
    return 1;
  }
  KivSorvoProfilerCallbackI* profiler = nullptr;
  if (solver_->hasProperty("__Alg_Profiler_CB"))
    profiler = static_cast<KivSorvoProfilerCallbackI*>(solver_->getAnyProperty("__Alg_Profiler_CB"));
  KivLabelCallbackI* forAll = manager_->getForAllCallback();
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next) {
    KivExtractableI* element = node->member;
    if (element == nullptr) continue;
    // The count before this element decides its outcome. With mark 2, appending makes 3; if
    // acquiring adds nothing, the list is cut back to 2. If makeRow reports an object, the count
    // is 4 and both entries stay.
    KivInt mark = failures.getCount();
    failures.append(element);
    if (profiler != nullptr) profiler->beginExtract(element);
    if (forAll != nullptr) forAll->setPending(0);
    manager_->acquire(element);
    if (profiler != nullptr) profiler->endExtract(element);
    if (failures.getCount() == mark + 1) failures.truncate(mark);
  }
  if (failures.getCount() > 0) {
    KivAlgorithm::CannotExtractException failure(solver_);
    manager_->endPending();
    // Clearing the extraction destroys the objects the extraction made and takes them out of the
    // failure list: the exception names only objects that outlive it.
    {
      // If clearing throws, the list must still be emptied, or the next extraction would take
      // itself for a nested one and report nothing.
      KivOnUnwind forget([&] { failures.clear(); });
      solver_->clearExtracted();
    }
    for (KivInt i = 0; i < failures.getCount(); ++i)
      if (failures[i] != nullptr) failure.addExtractable(failures[i]);
    // Emptied before the throw for the same reason: a leftover entry would send the next model
    // down the nested branch. The exception already carries its own entries.
    failures.clear();
    throw failure;
  }
  if (model == solver_->getModel()) {
    // The parser's lists have grown to the model's longest expression: they are given back before
    // the library takes in the problem (the next parse grows them again).
    KivExprParser* parser = solver_->getExprParser();
    if (parser != nullptr && !parser->isParsing()) parser->releaseBuffers();
  }
  // The problem takes the name of the extracted model (once, after its elements).
  if (model == solver_->getModel() && model->getName() != nullptr && model->getName()[0] != '\0')
    solver_->check(SVOLchgprobname(solver_->getSorvoEnv(), solver_->getSorvoProblem(), model->getName()));
  return 1;
}

KivBool KivDefaultLPExtractor::removeModel(KivModelI* model) {
  // A member that cannot be removed does not stop the others: the failure is remembered and thrown
  // once at the end, after the solver has forgotten the model.
  bool failed = false;
  for (const KivExtractableList::Node* node = model->getMembers().getFirst(); node != nullptr; node = node->next) {
    KivExtractableI* element = node->member;
    if (element == nullptr) continue;
    try {
      KivLPExtractorManager::Entry* entry = manager_->getRowEntry(element->getId());
      // Members can be shared, so each has a use count. One held twice drops from 2 to 1 and
      // stays; at zero it is removed. A member without an entry is skipped.
      if (entry != nullptr && --entry->count() <= 0) manager_->remove(element);
    } catch (const KivAlgorithm::RemoveFailure&) {
      failed = true;
    }
  }
  if (model == solver_->getModel()) solver_->forgetModel();
  if (failed) throw KivAlgorithm::RemoveFailure();
  return 1;
}

// ---- rows ------------------------------------------------------------------------------------------

int* KivDefaultLPExtractor::makeRow(KivExtractableI* object, KivNum lb, KivNum ub, const char* name) {
  // A null row means the bounds were not accepted. The object is then put on the failure list,
  // which makes the surrounding extractModel fail, and a placeholder row from 0 to 0 lets the
  // caller carry on writing terms.
  int* row = solver_->addRangeRow(object, lb, ub, name);
  if (row != nullptr) return row;
  manager_->getFailureList().append(object);
  return solver_->addRangeRow(object, 0.0, 0.0, "failed_dummy");
}

// Sends the parser's linear lists as they stand at this moment. Repeated columns must have been
// added up beforehand, as the library keeps one entry per row and column.
void KivDefaultLPExtractor::sendRowTerms(int* row, KivNum factor) {
  KivExprParser* parser = getParser();
  solver_->addRowTerms(row, parser->getLinearCoefs().getData(), parser->getLinearColumns().getData(),
                       parser->getLinearCount(), factor);
}

// Walks the expression's term list directly instead of parsing it, and makes the row before
// reading the terms. Every way out but full success undoes both the acquired columns and the row,
// and leaves the slot unwritten.
KivBool KivDefaultLPExtractor::extractRangeAsIs(KivRangeI* range, int** slot) {
  KivNumLinTermI* expr = range->getExpr();
  KivExprParser* parser = getParser();
  // The constant moves into the bounds: 2 <= x + 5 <= 9 becomes a row from -3 to 4.
  KivNum k = expr->getConstant();
  int* row = makeRow(range, range->getLB() - k, range->getUB() - k, range->getName());
  parser->reset();
  // Declared outside the try so that the undo loop knows how far the walk got. It marks the first
  // term without an acquired column, where the undo stops. If adding up or sending throws, it is
  // null and all nonzero terms are undone.
  KivTermCell* next = expr->getFirstTerm();
  try {
    for (; next != nullptr; next = next->next) {
      // A zero coefficient acquires no column, and the undo loop has to skip it by the same test,
      // or it would release a use that was never taken.
      if (next->coefficient == 0.0) continue;
      int* column = parser->getColumn(next->variable);
      if (column == nullptr) break;
      parser->appendLinear(next->coefficient, column);
    }
    if (next == nullptr) {
      // The library keeps one entry per row and column: a repeated variable's coefficients are
      // added up into its first term.
      parser->addUpRepeatedColumns();
      sendRowTerms(row, 1.0);
      if (slot != nullptr) *slot = row;
      return 1;
    }
  } catch (const KivException&) {
  }
  // The columns of the terms handled so far go back and the row goes.
  for (KivTermCell* cell = expr->getFirstTerm(); cell != next; cell = cell->next)
    if (cell->coefficient != 0.0) manager_->releaseColumn(cell->variable);
  parser->reset();
  // The index is checked against its owner before deletion, so that a row belonging to another
  // object is not deleted.
  if (solver_->getRowSet()->holds(*row, range)) solver_->deleteRow(*row);
  return 0;
}

KivBool KivDefaultLPExtractor::extractRange(KivRangeI* range, int** slot) {
  KivExprParser* parser = getParser();
  KivNumLinTermI* expr = range->getExpr();
  KivNum lb = range->getLB();
  KivNum ub = range->getUB();
  // Plain means purely linear: no nested parts and no quadratic part. Just such an expression can
  // have its term list walked directly.
  bool plain = !expr->hasParts() && expr->getQuadPart() == nullptr;
  bool asIs = env_->isNormalizationOff();
  // The direct route needs normalization off and the data check off as well; otherwise the terms
  // go through the parser, even when they are plain.
  if (plain && asIs && solver_->getDataCheck() == 0) return extractRangeAsIs(range, slot);
  parser->parse(expr, nullptr);
  if (plain && asIs && parser->hasRepeatedColumns()) {
    // Under the NaN check, terms that repeat a column cannot be passed on as they are.
    parser->releaseExpr(expr);
    parser->reset();
    return 0;
  }
  parser->mergeRepeatedColumns();
  KivNum k = parser->getConstant();
  bool free = lb == -lpInf && ub == lpInf;
  // An infinite side is passed through untouched and a finite one is shifted by the constant: with
  // k = 3, bounds 2 and 8 become -1 and 5.
  KivNum lower = lb == -lpInf ? lb : lb - k;
  KivNum upper = ub == lpInf ? ub : ub - k;
  int* entity = nullptr;
  if (parser->getQuadraticCount() == 0) {
    // A free range keeps its terms in a row that binds nothing (sense 'L' at the library's infinity),
    // so that later bounds, coefficients and expressions change it like any other row.
    entity = makeRow(range, lower, upper, range->getName());
    sendRowTerms(entity, 1.0);
  } else {
    // Without bounds there is nothing to enforce, yet a quadratic constraint needs a side. All
    // coefficients become zero and, as the upper bound is infinite, the sense is 'G' with
    // right-hand side 0: the constraint reads 0 >= 0. Its columns stay acquired, which removal
    // relies on.
    if (free) {
      parser->scaleLinear(0.0, 0, parser->getLinearCount());
      parser->scaleQuadratic(0.0, 0, parser->getQuadraticCount());
      lower = 0.0;
    }
    char sense;
    KivNum rhs;
    // One side must be absent: x*x + 3 <= 10 without a lower bound gives sense 'L' and right-hand
    // side 7. The upper bound is tested first, so a range open on both sides becomes 'G'.
    if (ub >= lpBig) {
      sense = 'G';
      rhs = lower;
    } else if (lb <= -lpBig) {
      sense = 'L';
      rhs = upper;
    } else {
      // A two-sided quadratic range is not a quadratic constraint.
      parser->releaseExpr(expr);
      return 0;
    }
    ParsedQuadraticTerms terms(parser);
    entity = solver_->addQuadraticConstraint(range, terms.linearValues, terms.linearColumns, terms.quadValues,
                                             terms.quad1, terms.quad2, sense, rhs, range->getName());
  }
  if (slot != nullptr) *slot = entity;
  return 1;
}

KivBool KivDefaultLPExtractor::removeRange(KivRangeI* range, int* slot) {
  if (slot != nullptr) {
    // The slot alone does not tell which kind of entity was made. Each set is asked whether it
    // holds this index for this very range, and if neither does, nothing is deleted and just the
    // columns go back.
    if (solver_->getRowSet()->holds(*slot, range)) {
      solver_->deleteRow(*slot);
    } else if (solver_->getQCSet()->holds(*slot, range)) {
      solver_->deleteQC(*slot);
    }
  }
  return getParser()->releaseExprs(range->getExpr(), nullptr);
}

KivBool KivDefaultLPExtractor::extractComparison(KivBinaryNumConstraintI* constraint, char sense, int** slot) {
  KivExprParser* parser = getParser();
  // The constraint is stated as left minus right between a and b: 'L' gives -lpBig to 0, 'G' gives
  // 0 to lpBig and 'E' gives 0 to 0.
  KivNum a = sense == 'L' ? -lpBig : 0.0;
  KivNum b = sense == 'G' ? lpBig : 0.0;
  // Bit 1 stands for the left operand and bit 2 for the right: set, the operand is converted to a
  // linear form and parsed; clear, it is used as a single column. releaseOperands has to read the
  // bits the same way.
  KivInt flags = constraint->getConversionFlags();
  KivNumExprI* left = constraint->getLeft();
  KivNumExprI* right = constraint->getRight();
  TakenTerm leftTerm(left, (flags & 1) != 0);
  TakenTerm rightTerm(right, (flags & 2) != 0);
  int* entity = nullptr;
  parser->parse(leftTerm.get(), rightTerm.get());
  // The parser got null for an unconverted operand, so its column is added here, with 1 on the
  // left and -1 on the right.
  if ((flags & 1) == 0) parser->appendLinear(1.0, parser->getColumn(left));
  if ((flags & 2) == 0) parser->appendLinear(-1.0, parser->getColumn(right));
  KivNum k = parser->getConstant();
  if (parser->getQuadraticCount() > 0) {
    ParsedQuadraticTerms terms(parser);
    try {
      // The constant moves to the right-hand side: a parsed constant of 2 under 'L' leaves the
      // terms at most -2.
      entity = solver_->addQuadraticConstraint(constraint, terms.linearValues, terms.linearColumns, terms.quadValues,
                                               terms.quad1, terms.quad2, sense, -k, constraint->getName());
    } catch (...) {
      // Declined: the operands' columns go back.
      releaseOperands(constraint);
      return 0;
    }
  } else {
    // Just a real bound is shifted by the constant. Shifting lpBig too could turn "no bound" into
    // a large but finite bound.
    entity = makeRow(constraint, a <= -lpBig ? a : a - k, b >= lpBig ? b : b - k, constraint->getName());
    // A variable on both sides appears twice, for instance with 3 on the left and -1 on the right,
    // and has to reach the row as one coefficient of 2.
    parser->mergeRepeatedColumns();
    sendRowTerms(entity, 1.0);
  }
  if (slot != nullptr) *slot = entity;
  return 1;
}

KivBool KivDefaultLPExtractor::releaseOperands(KivBinaryNumConstraintI* constraint) {
  KivBool result = 1;
  KivInt flags = constraint->getConversionFlags();
  KivNumExprI* operands[2] = {constraint->getLeft(), constraint->getRight()};
  for (int side = 0; side < 2; ++side) {
    KivNumExprI* operand = operands[side];
    // side + 1 gives 1 for the left and 2 for the right, matching the flag bits. The linear form
    // is made anew because extraction did not keep its own. A failure on one side still lets the
    // other be released.
    if ((flags & (side + 1)) != 0) {
      TakenTerm term(operand, true);
      if (getParser()->releaseExprs(term.get(), nullptr) == 0) result = 0;
    } else if (manager_->releaseColumn(operand) == 0) {
      result = 0;
    }
  }
  return result;
}

KivBool KivDefaultLPExtractor::removeComparison(KivBinaryNumConstraintI* constraint, int* slot) {
  if (slot != nullptr) {
    if (solver_->getRowSet()->holds(*slot, constraint)) {
      solver_->deleteRow(*slot);
    } else if (solver_->getQCSet()->holds(*slot, constraint)) {
      solver_->deleteQC(*slot);
    }
  }
  return releaseOperands(constraint);
}

// ---- objective ----------------------------------------------------------------------------------------

KivBool KivDefaultLPExtractor::extractObjective(KivObjectiveI* objective) {
  // Several criteria cannot be stated to the library: the objective is declined.
  if (objective->isMultiCriterion()) return 0;
  // Checked before anything is written, so a second objective leaves the extracted one as it was.
  // The exception names the objective already in place.
  if (KivObjectiveI* extracted = solver_->getExtractedObjective()) throw KivSorvo::MultipleObjException(extracted);
  if (setObjective(objective) == 0) return 0;
  // Recorded only after setObjective succeeded; a declined objective therefore does not block the
  // next one.
  solver_->setExtractedObjective(objective);
  solver_->setObjName(objective->getName());
  return 1;
}

KivBool KivDefaultLPExtractor::setObjective(KivObjectiveI* objective) {
  KivExprParser* parser = getParser();
  // A long objective would leave the parser's lists as long as it was while the rows, which need
  // far shorter ones, are extracted: they are given back once the objective is written.
  auto written = [parser] {
    // The lists are kept while a parse is running, since it still needs them, and also below a
    // capacity of 65536 terms.
    if (!parser->isParsing() && parser->getLinearCoefs().getCapacity() >= LongObjective) parser->releaseBuffers();
    return KivBool(1);
  };
  KivNumLinTermI* expr = objective->getExpr();
  expr->normalize();
  parser->parse(expr, nullptr);
  parser->mergeRepeatedColumns();
  solver_->replaceObjective(objective->getSense() == 1 ? 1 : -1, parser->getLinearCoefs(), parser->getLinearColumns(),
                            parser->getConstant());
  // Runs after the linear part is sent and returns how many quadratic entries remain. With none
  // left, a quadratic part from an earlier objective has to be removed, or it would stay beside
  // the new linear one.
  KivInt nonzeros = parser->normalizeQuadratic();
  if (nonzeros <= 0) {
    solver_->removeQuadraticObjective();
    return written();
  }
  // Read after the parse, because looking up columns can add new ones and the matrix needs a begin
  // and a count for each column of the problem.
  KivInt n = solver_->getNcols();
  KivSorvoBuffer<long long> begins;
  KivSorvoBuffer<int> counts;
  KivSorvoBuffer<int> indices;
  KivSorvoBuffer<double> values;
  begins.lengthen(n);
  counts.lengthen(n);
  indices.lengthen(nonzeros);
  values.lengthen(nonzeros);
  parser->fillQuadraticMatrix(n, begins.getData(), counts.getData(), indices.getData(), values.getData());
  try {
    solver_->setQuadraticObjective(begins.getData(), counts.getData(), indices.getData(), values.getData());
  } catch (const KivSorvo::Exception&) {
    // This handler must stand before the wider one, as handlers are tried in order: library errors
    // travel on to the caller, while other KivException errors mean the objective is declined with
    // 0.
    throw;
  } catch (const KivException&) {
    return 0;
  }
  return written();
}

KivBool KivDefaultLPExtractor::clearObjective(KivObjectiveI*, KivNumExprI* expression) {
  KivSorvoBuffer<KivNum> noValues;
  KivSorvoBuffer<int*> noColumns;
  // Empty lists with constant 0 blank the linear part. The quadratic part is separate and goes
  // with its own call, and the cleared record lets another objective be extracted.
  solver_->replaceObjective(1, noValues, noColumns, 0.0);
  solver_->setObjName(nullptr);
  solver_->setExtractedObjective(nullptr);
  solver_->removeQuadraticObjective();
  return getParser()->releaseExprs(expression, nullptr);
}
