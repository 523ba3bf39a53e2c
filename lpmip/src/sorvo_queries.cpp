// Solution queries: values, duals, reduced costs, slacks, activities, objective values and bounds,
// counts, infeasibilities and questions about the extracted problem. Result vectors are fetched
// whole and cached until the next change or solve.
#include <cmath>
#include <limits>
#include <vector>

#include "kiv/forall.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// Returned for a bound or gap that does not exist. It is the IEEE infinity and not some large
// finite number, so callers can test it with std::isinf.
constexpr double queriesInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- lookups ---------------------------------------------------------------------------------------

int* KivSorvoI::columnSlotOf(const KivExtractableI* extractable) {
  // Returning a pointer instead of a number keeps "no column" apart from column 0, which is a
  // valid slot. A null object, no manager, no entry and an entry without a record all give null,
  // and callers turn that into throwNotExtracted with the object in hand.
  if (extractable == nullptr || manager_ == nullptr) return nullptr;
  KivLPExtractorManager::Entry* entry = manager_->getColumnEntry(extractable->getId());
  if (entry == nullptr || entry->record() == nullptr) return nullptr;
  return entry->record()->slot;
}

// The slot found here counts either among the linear rows or among the quadratic constraints, and
// the number alone does not tell which. Callers that treat the two differently must also ask
// isQuadraticPosition.
int* KivSorvoI::rowSlotOf(const KivExtractableI* extractable) {
  if (extractable == nullptr || manager_ == nullptr) return nullptr;
  KivLPExtractorManager::Entry* entry = manager_->getRowEntry(extractable->getId());
  if (entry == nullptr || entry->record() == nullptr) return nullptr;
  return entry->record()->slot;
}

// Both numberings start at 0, so slot 2 may be linear row 2 or quadratic constraint 2. The range
// test comes first and keeps holds from being asked about a position past the last quadratic
// constraint; holds then settles whether this very object sits there.
bool KivSorvoI::isQuadraticPosition(int position, const KivExtractableI* extractable) const {
  return position < nQCs_ && qcs_->holds(position, extractable);
}

// Every cached vector has a valid flag: a query fetches the vector when the flag is 0, raises it,
// and later queries just read the array. Lowering the flags is therefore enough to force new
// fetches, and the buffers themselves stay for reuse. A new cached vector must be added here, or
// it would outlive a change of the problem.
void KivSorvoI::dropResults() {
  resultsHeld_ = false;
  values_.valid = 0;
  slacks_.valid = 0;
  duals_.valid = 0;
  reducedCosts_.valid = 0;
  qcSlacks_.valid = 0;
  columnBasis_.valid = 0;
  rowBasis_.valid = 0;
  poolValues_.valid = 0;
  poolSlacks_.valid = 0;
  poolQCSlacks_.valid = 0;
  poolValues_.pool = -1;
  poolSlacks_.pool = -1;
  poolQCSlacks_.pool = -1;
  // The bound sensitivity property needs removing only if getBoundSA ran since the last drop, so
  // the common case ends here.
  if (!boundSAComputed_) return;
  boundSAComputed_ = false;
  if (hasProperty(BoundSAProperty)) removeProperty(BoundSAProperty);
}

// The three buffers grow together, so one position can be used in all of them after a single call.
void KivSorvoI::growScratch(KivInt n) {
  indexBuffer_.lengthen(n);
  byteBuffer_.lengthen(n);
  numBuffer_.lengthen(n);
}

// ---- values ----------------------------------------------------------------------------------------

void KivSorvoI::fillValues() {
  // The extra element keeps the buffer non-empty when there are no columns. In that case the
  // library call is skipped, because its last index would be -1. The flag goes up only after the
  // call has been checked.
  if (values_.valid != 0) return;
  values_.data.lengthen(nCols_ + 1);
  if (nCols_ > 0) check(SVOLgetx(svoEnv_, svoLp_, values_.data.getData(), 0, nCols_ - 1));
  values_.valid = 1;
  resultsHeld_ = true;
}

// The expression must itself have been given a column. One without a column is not evaluated from
// its parts but reported as not extracted.
KivNum KivSorvoI::getValue(KivNumExprI* expression) {
  fillValues();
  int* column = columnSlotOf(expression);
  if (column == nullptr) throwNotExtracted(expression);
  return values_.data[*column];
}

// A constraint is looked up here by its column, not by its row, so the result is the value of that
// column. For the value of the row's left-hand side use getRowActivity.
KivNum KivSorvoI::getValue(KivConstraintI* constraint) { return getValue(static_cast<KivNumExprI*>(constraint)); }

KivNum KivSorvoI::getValue(KivNumVarI* var) { return getValue(static_cast<KivNumExprI*>(var)); }

// Only the objective currently held has a value; null or another objective is reported as not
// extracted, even if it could be evaluated by hand.
KivNum KivSorvoI::getValue(KivObjectiveI* objective) {
  if (objective == nullptr || objective != objective_) throwNotExtracted(objective);
  return getObjValue();
}

// The objective value is not cached: each call asks the library again, unlike the vectors.
KivNum KivSorvoI::getObjValue() {
  refreshStatus(true);
  double value = 0.0;
  check(SVOLgetobjval(svoEnv_, svoLp_, &value));
  return value;
}

// The output is replaced, not extended, and keeps the order of vars. If the third object has no
// column, the exception leaves the first two values in the output.
void KivSorvoI::getValues(const KivExtractableArray& vars, KivNumArray& values) {
  fillValues();
  values.clear();
  for (KivInt i = 0; i < vars.getSize(); ++i) {
    KivExtractableI* var = vars.getPointer(i);
    int* column = columnSlotOf(var);
    if (column == nullptr) throwNotExtracted(var);
    values.add(values_.data[*column]);
  }
}

// Only one pool solution is held at a time. Reading many variables of one solution costs one
// fetch, while switching between solutions 0 and 1 on every call fetches the whole vector each
// time.
KivNum KivSorvoI::getPoolValue(KivExtractableI* var, KivInt pool) {
  int index = KivSorvoI::ClampIndex(pool);
  if (poolValues_.valid == 0 || poolValues_.pool != index) {
    // The buffer is about to be overwritten, so the flag goes down first. Otherwise a failed fetch
    // would leave new data marked as valid under the previous pool number.
    poolValues_.valid = 0;
    poolValues_.data.lengthen(nCols_ + 1);
    if (nCols_ > 0) check(SVOLgetsolnpoolx(svoEnv_, svoLp_, index, poolValues_.data.getData(), 0, nCols_ - 1));
    poolValues_.valid = 1;
    resultsHeld_ = true;
    poolValues_.pool = index;
  }
  int* column = columnSlotOf(var);
  if (column == nullptr) throwNotExtracted(var);
  return poolValues_.data[*column];
}

// The first call fetches the reduced costs of all columns, so asking for them one by one costs a
// single library call until the results are dropped.
KivNum KivSorvoI::getReducedCost(KivExtractableI* var) {
  int* column = columnSlotOf(var);
  if (column == nullptr) throwNotExtracted(var);
  refreshStatus(true);
  if (reducedCosts_.valid == 0) {
    reducedCosts_.data.lengthen(nCols_ + 1);
    if (nCols_ > 0) check(SVOLgetdj(svoEnv_, svoLp_, reducedCosts_.data.getData(), 0, nCols_ - 1));
    reducedCosts_.valid = 1;
    resultsHeld_ = true;
  }
  return reducedCosts_.data[*column];
}

KivNum KivSorvoI::getDual(KivExtractableI* constraint) {
  int* row = rowSlotOf(constraint);
  if (row == nullptr) throwNotExtracted(constraint);
  // The dual vector covers linear rows only. Without this test a quadratic constraint in slot 2
  // would be answered with the dual of linear row 2.
  if (isQuadraticPosition(*row, constraint)) raiseError(SVOERR_NOT_FOR_QCP);
  refreshStatus(true);
  if (duals_.valid == 0) {
    duals_.data.lengthen(nRows_ + 1);
    if (nRows_ > 0) check(SVOLgetpi(svoEnv_, svoLp_, duals_.data.getData(), 0, nRows_ - 1));
    duals_.valid = 1;
    resultsHeld_ = true;
  }
  return duals_.data[*row];
}

// There are four caches behind this method: linear or quadratic, each for the current solution or
// for one pool solution. The flag current picks the solution, and pool is read only when current
// is false.
KivNum KivSorvoI::slackOf(KivExtractableI* constraint, KivInt pool, bool current) {
  int* slot = rowSlotOf(constraint);
  if (slot == nullptr) throwNotExtracted(constraint);
  refreshStatus(true);
  int p = *slot;
  bool quadratic = isQuadraticPosition(p, constraint);
  // Quadratic slacks are asked for only when there are quadratic constraints and the problem type
  // is one of these two. For any other type the library is not called.
  bool qcFillable = nQCs_ > 0 && (getProblemType() == 10 || getProblemType() == 11);
  if (current) {
    if (quadratic) {
      if (qcSlacks_.valid == 0) {
        // Zeroed, because the buffer is read below even when it could not be filled: the answer is
        // then 0. The flag stays down in that case, so a later call tries again.
        qcSlacks_.data.lengthenZeroed(nQCs_ + 1);
        if (qcFillable) {
          check(SVOLgetqconstrslack(svoEnv_, svoLp_, qcSlacks_.data.getData(), 0, nQCs_ - 1));
          qcSlacks_.valid = 1;
          resultsHeld_ = true;
        }
      }
      return qcSlacks_.data[p];
    }
    if (slacks_.valid == 0) {
      slacks_.data.lengthen(nRows_ + 1);
      if (nRows_ > 0) check(SVOLgetslack(svoEnv_, svoLp_, slacks_.data.getData(), 0, nRows_ - 1));
      slacks_.valid = 1;
      resultsHeld_ = true;
    }
    return slacks_.data[p];
  }
  int index = KivSorvoI::ClampIndex(pool);
  if (quadratic) {
    if (poolQCSlacks_.valid == 0 || poolQCSlacks_.pool != index) {
      poolQCSlacks_.data.lengthenZeroed(nQCs_ + 1);
      if (qcFillable) {
        check(SVOLgetsolnpoolqconstrslack(svoEnv_, svoLp_, index, poolQCSlacks_.data.getData(), 0, nQCs_ - 1));
        poolQCSlacks_.valid = 1;
        resultsHeld_ = true;
        poolQCSlacks_.pool = index;
      }
    }
    return poolQCSlacks_.data[p];
  }
  if (poolSlacks_.valid == 0 || poolSlacks_.pool != index) {
    // As in getPoolValue, the old contents are disowned before the buffer is reused for another
    // pool solution.
    poolSlacks_.valid = 0;
    poolSlacks_.data.lengthen(nRows_ + 1);
    if (nRows_ > 0) check(SVOLgetsolnpoolslack(svoEnv_, svoLp_, index, poolSlacks_.data.getData(), 0, nRows_ - 1));
    poolSlacks_.valid = 1;
    resultsHeld_ = true;
    poolSlacks_.pool = index;
  }
  return poolSlacks_.data[p];
}

// A negative pool number selects the current solution; 0 and above selects a pool solution.
KivNum KivSorvoI::getSlack(KivConstraintI* constraint, KivInt pool) { return slackOf(constraint, pool, pool < 0); }

KivNum KivSorvoI::getSlack(KivRangeI* range, KivInt pool) { return slackOf(range, pool, pool == -1); }

// The activity is computed by the library on each call for the one position p, with separate calls
// for linear and quadratic constraints because p counts in separate lists.
KivNum KivSorvoI::getRowActivity(KivExtractableI* constraint) {
  int* slot = rowSlotOf(constraint);
  if (slot == nullptr) throwNotExtracted(constraint);
  refreshStatus(true);
  int p = *slot;
  double value = 0.0;
  if (isQuadraticPosition(p, constraint)) {
    check(SVOLgetxqxax(svoEnv_, svoLp_, &value, p, p));
  } else {
    check(SVOLgetax(svoEnv_, svoLp_, &value, p, p));
  }
  return value;
}

// The statuses of all columns are fetched once and the requested ones picked out. The null
// argument leaves out the row statuses, which this method has no use for.
void KivSorvoI::getBasisStatuses(KivIntArray& statuses, const KivExtractableArray& vars) {
  if (columnBasis_.valid == 0) {
    columnBasis_.data.lengthen(nCols_ + 1);
    check(SVOLgetbase(svoEnv_, svoLp_, columnBasis_.data.getData(), nullptr));
    columnBasis_.valid = 1;
    resultsHeld_ = true;
  }
  statuses.clear();
  for (KivInt i = 0; i < vars.getSize(); ++i) {
    KivExtractableI* var = vars.getPointer(i);
    int* column = columnSlotOf(var);
    if (column == nullptr) throwNotExtracted(var);
    statuses.add(columnBasis_.data[*column]);
  }
}

// ---- objective values and bounds ---------------------------------------------------------------

KivNum KivSorvoI::getPoolObjValue(KivInt pool) {
  refreshStatus(true);
  double value = 0.0;
  check(SVOLgetsolnpoolobjval(svoEnv_, svoLp_, KivSorvoI::ClampIndex(pool), &value));
  return value;
}

KivNum KivSorvoI::getBestObjValue() {
  refreshStatus(true);
  if (!isMixedIntegerType(getProblemType())) return SVOLgetobjsen(svoEnv_, svoLp_) == 1 ? queriesInf : -queriesInf;
  double value = 0.0;
  check(SVOLgetbestobjval(svoEnv_, svoLp_, &value));
  return value;
}

KivNum KivSorvoI::getCutoff() {
  refreshStatus(true);
  if (!isMixedIntegerType(getProblemType())) return SVOLgetobjsen(svoEnv_, svoLp_) == 1 ? -queriesInf : queriesInf;
  double value = 0.0;
  check(SVOLgetcutoff(svoEnv_, svoLp_, &value));
  return value;
}

KivNum KivSorvoI::getMIPRelativeGap() {
  refreshStatus(true);
  // Without integrality there is no gap to ask for, so the answer is infinity and not an error.
  if (!isMixedIntegerType(getProblemType())) return queriesInf;
  double value = 0.0;
  check(SVOLgetmiprelgap(svoEnv_, svoLp_, &value));
  return value;
}

KivNum KivSorvoI::getObjCoef(int column) {
  double value = 0.0;
  check(SVOLgetobj(svoEnv_, svoLp_, &value, column, column));
  return value;
}

// ---- counts, times and flags ---------------------------------------------------------------------

#define KIV_SORVO_COUNT(Method, Call) \
  KivInt KivSorvoI::Method() {        \
    refreshStatus(true);              \
    return Call(svoEnv_, svoLp_);     \
  }

// Each line below expands to a method that refreshes the status and returns the library's result
// as it is. The result is the count itself and not a status code, which is why it does not go
// through check.
KIV_SORVO_COUNT(getNNZs, SVOLgetnumnz)
KIV_SORVO_COUNT(getNbarrierIterations, SVOLgetbaritcnt)
KIV_SORVO_COUNT(getNbinVars, SVOLgetnumbin)
KIV_SORVO_COUNT(getNcrossDExch, SVOLgetcrossdexchcnt)
KIV_SORVO_COUNT(getNcrossDPush, SVOLgetcrossdpushcnt)
KIV_SORVO_COUNT(getNcrossPExch, SVOLgetcrosspexchcnt)
KIV_SORVO_COUNT(getNcrossPPush, SVOLgetcrossppushcnt)
KIV_SORVO_COUNT(getNdualSuperbasics, SVOLgetdsbcnt)
KIV_SORVO_COUNT(getNintVars, SVOLgetnumint)
KIV_SORVO_COUNT(getNphaseOneIterations, SVOLgetphase1cnt)
KIV_SORVO_COUNT(getNprimalSuperbasics, SVOLgetpsbcnt)
KIV_SORVO_COUNT(getNsemiContVars, SVOLgetnumsemicont)
KIV_SORVO_COUNT(getNsemiIntVars, SVOLgetnumsemiint)
KIV_SORVO_COUNT(getNsiftingIterations, SVOLgetsiftitcnt)
KIV_SORVO_COUNT(getNsiftingPhaseOneIterations, SVOLgetsiftphase1cnt)

#undef KIV_SORVO_COUNT

KivInt KivSorvoI::getNiterations() {
  refreshStatus(true);
  if (isMixedInteger()) return SVOLgetmipitcnt(svoEnv_, svoLp_);
  // For a continuous problem the first positive counter wins, in the order sifting, barrier,
  // simplex. With 0 sifting, 12 barrier and 30 simplex iterations the answer is 12, not the sum
  // 42.
  KivInt n = SVOLgetsiftitcnt(svoEnv_, svoLp_);
  if (n < 1) n = SVOLgetbaritcnt(svoEnv_, svoLp_);
  if (n < 1) n = SVOLgetitcnt(svoEnv_, svoLp_);
  return n;
}

// Node queries answer 0 for problems that are not mixed integer, so callers need not test the type
// first.
KivInt KivSorvoI::getNnodes() {
  refreshStatus(true);
  return isMixedIntegerType(getProblemType()) ? SVOLgetnodecnt(svoEnv_, svoLp_) : 0;
}

KivInt KivSorvoI::getNnodesLeft() {
  refreshStatus(true);
  return isMixedIntegerType(getProblemType()) ? SVOLgetnodeleftcnt(svoEnv_, svoLp_) : 0;
}

KivInt KivSorvoI::getIncumbentNode() {
  refreshStatus(true);
  return isMixedIntegerType(getProblemType()) ? SVOLgetnodeint(svoEnv_, svoLp_) : 0;
}

KivInt KivSorvoI::getNumCores() {
  int cores = 0;
  check(SVOLgetnumcores(svoEnv_, &cores));
  return cores;
}

KivNum KivSorvoI::getDetTime() {
  double ticks = 0.0;
  check(SVOLgetdettime(svoEnv_, &ticks));
  return ticks;
}

// The library reports several facts in one call; null is passed for those not wanted.
bool KivSorvoI::isPrimalFeasible() {
  refreshStatus(true);
  int primal = 0;
  check(SVOLsolninfo(svoEnv_, svoLp_, nullptr, nullptr, &primal, nullptr));
  return primal != 0;
}

bool KivSorvoI::isDualFeasible() {
  refreshStatus(true);
  int dual = 0;
  check(SVOLsolninfo(svoEnv_, svoLp_, nullptr, nullptr, nullptr, &dual));
  return dual != 0;
}

// ---- the extracted problem ---------------------------------------------------------------------------

int KivSorvoI::getRowIndex(KivExtractableI* constraint) {
  // For a quadratic constraint this is its position among the quadratic ones. KivEFeasOpt::start
  // pairs this number with isQuadraticPosition before using it as a row index.
  int* row = rowSlotOf(constraint);
  if (row == nullptr) throwNotExtracted(constraint);
  return *row;
}

void KivSorvoI::getRowBounds(KivExtractableI* constraint, KivNum& lb, KivNum& ub) {
  refreshStatus(true);
  int* slot = rowSlotOf(constraint);
  if (slot == nullptr) throwNotExtracted(constraint);
  int p = *slot;
  char sense = 'E';
  double rhs = 0.0;
  check(SVOLgetsense(svoEnv_, svoLp_, &sense, p, p));
  check(SVOLgetrhs(svoEnv_, svoLp_, &rhs, p, p));
  switch (sense) {
    case 'L':
      lb = -queriesInf;
      ub = rhs;
      break;
    case 'G':
      lb = rhs;
      ub = queriesInf;
      break;
    case 'R': {
      double range = 0.0;
      // Asked for column -2, the coefficient query yields the row's range value. With a right-hand
      // side of 10, a range of 4 gives bounds 10 and 14, while a range of -4 gives 6 and 10.
      check(SVOLgetcoef(svoEnv_, svoLp_, p, -2, &range));
      // A negative range value stands for rhs + range <= row <= rhs.
      if (range >= 0.0) {
        lb = rhs;
        ub = rhs + range;
      } else {
        lb = rhs + range;
        ub = rhs;
      }
      break;
    }
    // An equality row has its right-hand side as both bounds.
    default:
      lb = rhs;
      ub = rhs;
      break;
  }
}

KivNum KivSorvoI::getRowLowerBound(KivExtractableI* constraint) {
  KivNum lb = 0.0;
  KivNum ub = 0.0;
  getRowBounds(constraint, lb, ub);
  return lb;
}

KivNum KivSorvoI::getRowUpperBound(KivExtractableI* constraint) {
  KivNum lb = 0.0;
  KivNum ub = 0.0;
  getRowBounds(constraint, lb, ub);
  return ub;
}

KivNum KivSorvoI::getCoef(int row, int column) {
  refreshStatus(true);
  double value = 0.0;
  check(SVOLgetcoef(svoEnv_, svoLp_, row, column, &value));
  return value;
}

void KivSorvoI::getGeneratedConstraints(KivExtractableArray& out, KivExtractableI* forall) {
  // The null test must come first, since the others use the pointer. Any object other than an
  // extracted for-all constraint is refused.
  if (forall == nullptr || !forall->isType(KivForAllI::GetTypeInfo()) || !manager_->isExtracted(forall))
    throwNotExtracted(forall);
  KivInt id = forall->getId();
  KivInt n = manager_->getGeneratedCount(id);
  // The generated constraints are appended; what out already holds stays in place.
  for (KivInt i = 0; i < n; ++i) out.addPointer(manager_->getGeneratedAt(id, i));
}

KivNum KivSorvoI::dualFarkas(KivExtractableArray& constraints, KivNumArray& values) {
  // The multipliers, one for each row, land in the shared scratch buffer, so they last only until
  // its next use.
  numBuffer_.lengthen(nRows_ + 1);
  double proof = 0.0;
  check(SVOLdualfarkas(svoEnv_, svoLp_, numBuffer_.getData(), &proof));
  if (constraints.isEmpty() && values.isEmpty()) return proof;
  if (!constraints.isEmpty()) constraints.clear();
  if (!values.isEmpty()) values.clear();
  for (int i = 0; i < nRows_; ++i) {
    if (!constraints.isEmpty()) constraints.addPointer(rows_->getExtractable(i));
    if (!values.isEmpty()) values.add(numBuffer_[i]);
  }
  return proof;
}

// One constraint may have become several solver entities. With a single counted entity the
// library's signed value is returned; with more, the largest magnitude. So one value of -2 gives
// -2, but -2 and 0.5 give 2.
KivNum KivSorvoI::getInfeasibility(KivExtractableI* constraint, const KivNumArray* rowInfeasibilities) {
  KivSorvoBuffer<int> indices;
  KivSorvoBuffer<char> kinds;
  listEntities(constraint, indices, kinds, false);
  growScratch(nRows_);
  KivSorvoBuffer<double> rowValues;
  // A caller that asks about many constraints can fetch the row infeasibilities once and pass them
  // in, indexed by row. If they are null or empty, the whole vector is fetched here on each call.
  if (rowInfeasibilities == nullptr || rowInfeasibilities->isEmpty()) {
    refreshStatus(true);
    rowValues.lengthen(nRows_ + 1);
    if (nRows_ > 0) check(SVOLgetrowinfeas(svoEnv_, svoLp_, nullptr, rowValues.getData(), 0, nRows_ - 1));
  }
  KivInt counted = 0;
  KivNum single = 0.0;
  KivNum largest = 0.0;
  for (KivInt k = 0; k < indices.getCount(); ++k) {
    int at = indices[k];
    double v = 0.0;
    // The kind tells which list the index counts in: 1 and 2 are both columns, 3 a linear row, 4 a
    // quadratic constraint, 5 a special ordered set and 6 an indicator constraint.
    switch (kinds[k]) {
      case 1:
      case 2:
        refreshStatus(true);
        check(SVOLgetcolinfeas(svoEnv_, svoLp_, nullptr, &v, at, at));
        break;
      case 3:
        if (rowInfeasibilities != nullptr && !rowInfeasibilities->isEmpty()) {
          v = (*rowInfeasibilities)[at];
        } else {
          v = rowValues[at];
        }
        break;
      case 4:
        refreshStatus(true);
        check(SVOLgetqconstrinfeas(svoEnv_, svoLp_, nullptr, &v, at, at));
        break;
      case 5:
        refreshStatus(true);
        check(SVOLgetsosinfeas(svoEnv_, svoLp_, nullptr, &v, at, at));
        break;
      case 6:
        refreshStatus(true);
        check(SVOLgetindconstrinfeas(svoEnv_, svoLp_, nullptr, &v, at, at));
        break;
      default:
        // An unknown kind is passed over without being counted, so it does not switch the result
        // from the signed value to the magnitude.
        continue;
    }
    ++counted;
    single = v;
    if (std::fabs(v) > largest) largest = std::fabs(v);
  }
  if (counted == 0) return 0.0;
  return counted == 1 ? single : largest;
}

// A variable has one column, so its value is returned with its sign as the library gives it.
KivNum KivSorvoI::getInfeasibility(KivNumVarI* var) {
  int* column = columnSlotOf(var);
  if (column == nullptr) throwNotExtracted(var);
  refreshStatus(true);
  double v = 0.0;
  check(SVOLgetcolinfeas(svoEnv_, svoLp_, nullptr, &v, *column, *column));
  return v;
}

void KivSorvoI::getBoundSA(KivInt n, KivNum* lbLower, KivNum* lbUpper, KivNum* ubLower, KivNum* ubUpper) {
  refreshStatus(true);
  // Both flags go up before the library call, so the next drop of results also cleans up after a
  // call that failed. The query covers the first n columns: n = 3 asks for columns 0 to 2.
  boundSAComputed_ = true;
  resultsHeld_ = true;
  check(SVOLboundsa(svoEnv_, svoLp_, 0, static_cast<int>(n) - 1, lbLower, lbUpper, ubLower, ubUpper));
}

KivInt KivSorvoI::getColumnIndex(const KivExtractableI* var) {
  int* slot = columnSlotOf(var);
  // The cast is there only because throwNotExtracted takes a non-const pointer.
  if (slot == nullptr) throwNotExtracted(const_cast<KivExtractableI*>(var));
  return *slot;
}
