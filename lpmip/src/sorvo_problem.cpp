// The solver problem: special entities (general constraints, quadratic constraints, special
// ordered sets, quadratic objective, coefficients), the problem type and its synchronisation, the
// listing of the entities behind a constraint and the presolve queries.
#include <cmath>
#include <cstring>
#include <limits>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_bound.h"
#include "kiv/sorvo_cache.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// Adds special constraints to the library's problem and keeps the object's own books in step with
// it. An add method checks its numbers, turns column slots into positions, calls the library and,
// on success, records the kind under the extractable's id and gets a slot from the matching index
// set. The counters and sets filled this way decide whether the problem is mixed-integer and which
// type number it needs. That type, the column types and the branching order are synchronised
// later, guarded by flags. Plain row coefficients go through a pending list in the cache instead
// of straight to the library.
const char* const problemNanMessage = "Numeric entry is not a double precison number (NAN)";

// Counts are kept as KivInt while the library takes int, so values outside the int range stop at
// its limits.
int problemToInt(KivInt n) {
  if (n > 2147483647LL) return 2147483647;
  if (n < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(n);
}

}  // namespace

// Gives the kind stored under the id, or -1 when none was recorded or forgetKind cleared it. The
// extractable must not be null here, whereas forgetKind accepts null.
int KivSorvoI::getKind(const KivExtractableI* extractable) const {
  KivInt id = extractable->getId();
  if (id < 0 || id >= kinds_.getCount()) return -1;
  return kinds_[id];
}

void KivSorvoI::forgetKind(const KivExtractableI* extractable) {
  KivInt id = extractable != nullptr ? extractable->getId() : -1;
  if (id >= 0 && id < kinds_.getCount()) kinds_[id] = -1;
}

// Records the kind and returns the new slot from the set for that kind: 4 goes to the quadratic
// constraints, 5 to the special ordered sets, the others to their general set. The id must not be
// negative, since it indexes kinds_ directly.
int* KivSorvoI::addGeneralConstraint(KivExtractableI* extractable, int kind) {
  KivInt id = extractable->getId();
  while (id >= kinds_.getCount()) {
    KivInt old = kinds_.getCount();
    // The table grows from 0 to 2, 8, 26 and so on, so id 5 needs two rounds. New places get -1,
    // which getKind reports as no kind.
    KivInt wanted = 3 * old + 2;
    if (kinds_.getCapacity() < wanted)
      kinds_.reserve(wanted > 2 * kinds_.getCapacity() ? wanted : 2 * kinds_.getCapacity());
    kinds_.appendCopies(wanted - old, -1);
  }
  kinds_[id] = kind;
  KivSorvoIndexSet* set = kind == 4 ? qcs_ : kind == 5 ? sos_ : getGeneralSet(kind);
  return set->add(extractable);
}

int* KivSorvoI::addGeneralEntity(KivExtractableI* extractable, int kind, int status) {
  // The status is checked before anything is recorded, so a refused entity leaves neither a kind
  // nor a slot behind.
  check(status);
  return addGeneralConstraint(extractable, kind);
}

void KivSorvoI::raiseCoefficientError() {
  throw KivSorvo::Exception("Coefficient is infinite or not a number", SVOERR_NAN);
}

KivNum KivSorvoI::finiteRhs(KivNum value) {
  if (!std::isfinite(value)) throw KivSorvo::Exception("Right-hand side is infinite or not a number", SVOERR_NAN);
  return value;
}

void KivSorvoI::checkRowBounds(KivNum lb, KivNum ub) {
  // A row with a lower bound of Infinity or an upper bound of -Infinity can hold no finite value.
  // Passing an infinite number to finiteRhs raises the same error as a bad right-hand side; a
  // lower bound of -Infinity or an upper bound of Infinity passes.
  if (lb >= Infinity || ub <= -Infinity) finiteRhs(std::numeric_limits<KivNum>::infinity());
}

void KivSorvoI::addCoefficient(int* row, int column, KivNum value) {
  finiteCoefficient(value);
  // The pending list is tried first; when it does not take the term, the cache's hook adds it
  // directly.
  if (KivSorvoCache::appendCoefficient(cache_, *row, column, value)) return;
  check(KivSorvoCache::hookOf(cache_)->addCoefficient(svoEnv_, svoLp_, *row, column, value));
}

// Appends the terms of one row, each value times the factor, to the cache's pending list. It works
// on a local copy of the list's position and pointers and falls back to addCoefficient for a term
// that needs a check or finds no room. Zero values are skipped and take no room.
void KivSorvoI::addRowTerms(int* row, const KivNum* values, int* const* columns, KivInt count, KivNum factor) {
  const bool nanCheck = dataCheck_ != 0;
  SVOcache* cache = cache_;
  const int rowIndex = *row;
  // The pending list is read once and written back after the terms, or before anything that leaves
  // the loop or looks at the cache (an error, a full list handed to the hook).
  struct List {
    SVOSIZE at;
    SVOSIZE space;
    int* rows;
    int* columns;
    double* values;
  };
  auto read = [cache] { return List{cache->nzcnt, cache->nzspace, cache->nzrow, cache->nzcol, cache->nzval}; };
  List list = read();
  SVOSIZE start = list.at;
  auto settle = [&] {
    // Nothing was added since the last write-back, so the cache's state stays untouched.
    if (list.at == start) return;
    cache->nzcnt = list.at;
    cache->nzstate = 3;
    cache->clean = 0;
    start = list.at;
  };
  for (KivInt k = 0; k < count;) {
    // The terms the room left surely holds go in without a check of room each; the loop stops at
    // a term it cannot append plainly (a value to check or an infinite product).
    const KivInt room = static_cast<KivInt>(list.space - list.at);
    // The batch ends at the last term or where the room surely suffices: 10 terms and room for 4
    // give an end of 4.
    const KivInt end = count - k < room ? count : k + room;
    for (; k < end; ++k) {
      const KivNum c = values[k];
      if (c == 0.0) continue;
      const KivNum value = c * factor;
      // The product is tested as well as the value, because two finite numbers can overflow: 1e200
      // times 1e200 is infinite.
      if ((nanCheck && std::isnan(c)) || !std::isfinite(value)) [[unlikely]]
        break;
      list.rows[list.at] = rowIndex;
      list.columns[list.at] = *columns[k];
      list.values[list.at] = value;
      ++list.at;
    }
    if (k == count) break;
    const KivNum c = values[k];
    // Reached with a non-zero term either because the batch broke off at it, or because the batch
    // ended before it. In the second case the slow path is needed only if the list is full or the
    // term is special.
    if (c != 0.0 && (k < end || list.at >= list.space || (nanCheck && std::isnan(c)) || !std::isfinite(c * factor))) {
      // The local count must be in the cache before addCoefficient looks at it, and before the
      // exception, so that the terms already taken are not lost.
      settle();
      if (nanCheck && std::isnan(c)) throw KivSorvo::Exception(problemNanMessage, SVOERR_NAN);
      addCoefficient(row, *columns[k], c * factor);
      // The call may have changed the list or emptied it, so position, room and pointers are read
      // afresh.
      list = read();
      start = list.at;
    } else if (c != 0.0) {
      // Skipped zeros left room over, so a new batch starts at the same term. With values {0, 2,
      // 3} and room for 2, the first batch ends at index 2 with one place still free, and the 3
      // goes into the next batch.
      continue;
    }
    ++k;
  }
  settle();
}

int* KivSorvoI::addAbs(KivExtractableI* extractable, int* result, int* argument, const char* name) {
  // The refresh comes before the slots are read, so the library gets the positions valid after it.
  if (eagerFlush_) refreshStatus(true);
  return addGeneralEntity(extractable, 9, SVOEaddabs(svoEnv_, svoLp_, *result, *argument, name));
}

int* KivSorvoI::addIndicator(KivExtractableI* extractable, int* indicator, KivNum rhs, char sense,
                             const KivSorvoBuffer<int*>& columns, const KivSorvoBuffer<KivNum>& values,
                             const char* name, bool complemented) {
  // Right-hand side and coefficients are checked before the refresh and the library call, so bad
  // input changes nothing.
  finiteRhs(rhs);
  checkCoefficients(values);
  if (eagerFlush_) refreshStatus(true);
  // indexBuffer_ is scratch space shared with other methods, syncOrder among them, so it is filled
  // after the refresh. Columns and values must have the same length, as the column count serves
  // for both.
  indexBuffer_.clear();
  for (KivInt i = 0; i < columns.getCount(); ++i) indexBuffer_.append(*columns[i]);
  int status = SVOEaddindconstr(svoEnv_, svoLp_, *indicator, complemented ? 1 : 0, problemToInt(columns.getCount()),
                                rhs, sense, indexBuffer_.getData(), values.getData(), 3, name);
  return addGeneralEntity(extractable, 6, status);
}

namespace {

// (n, list 0..n-1, argument columns, n coefficients 1.0) for the minimum and maximum calls.
struct ExpressionList {
  KivSorvoBuffer<int> begins;
  KivSorvoBuffer<int> columns;
  KivSorvoBuffer<double> values;
  explicit ExpressionList(const KivSorvoBuffer<int*>& arguments) {
    // Each argument is an expression of its own with a single term, so the number of expressions
    // equals the number of terms and expression i begins at i. Columns 4, 7 and 2 give begins {0,
    // 1, 2} and values {1, 1, 1}.
    for (KivInt i = 0; i < arguments.getCount(); ++i) {
      begins.append(static_cast<int>(i));
      columns.append(*arguments[i]);
      values.append(1.0);
    }
  }
};

}  // namespace

int* KivSorvoI::addMax(KivExtractableI* extractable, int* result, const KivSorvoBuffer<int*>& arguments,
                       KivNum constant, const char* name) {
  if (eagerFlush_) refreshStatus(true);
  // A constant below -Infinity, such as a true negative infinity, is raised to that limit; addMin
  // does the same at the upper end.
  if (constant < -Infinity) constant = -Infinity;
  ExpressionList list(arguments);
  int n = problemToInt(arguments.getCount());
  int status = SVOEaddmaxexpr(svoEnv_, svoLp_, *result, constant, n, n, list.begins.getData(), list.columns.getData(),
                              list.values.getData(), name);
  return addGeneralEntity(extractable, 8, status);
}

int* KivSorvoI::addMin(KivExtractableI* extractable, int* result, const KivSorvoBuffer<int*>& arguments,
                       KivNum constant, const char* name) {
  if (eagerFlush_) refreshStatus(true);
  if (constant > Infinity) constant = Infinity;
  ExpressionList list(arguments);
  int n = problemToInt(arguments.getCount());
  int status = SVOEaddminexpr(svoEnv_, svoLp_, *result, constant, n, n, list.begins.getData(), list.columns.getData(),
                              list.values.getData(), name);
  return addGeneralEntity(extractable, 7, status);
}

int* KivSorvoI::addPiecewiseLinear(KivExtractableI* extractable, int* result, const KivNumArray& breakpoints,
                                   const KivNumArray& slopes, KivNum anchorX, KivNum anchorY, int* argument,
                                   const char* name) {
  if (eagerFlush_) refreshStatus(true);
  // Breakpoints and slopes are copied into contiguous buffers for the call, and their lengths are
  // passed separately without being compared here.
  KivSorvoBuffer<double> x;
  KivSorvoBuffer<double> s;
  for (KivInt i = 0; i < breakpoints.getSize(); ++i) x.append(breakpoints[i]);
  for (KivInt i = 0; i < slopes.getSize(); ++i) s.append(slopes[i]);
  int status = SVOEaddpwl(svoEnv_, svoLp_, *result, problemToInt(x.getCount()), x.getData(), problemToInt(s.getCount()),
                          s.getData(), anchorX, anchorY, *argument, name);
  return addGeneralEntity(extractable, 9, status);
}

int* KivSorvoI::addQuadraticConstraint(KivExtractableI* extractable, const KivSorvoBuffer<KivNum>& linearValues,
                                       const KivSorvoBuffer<int*>& linearColumns,
                                       const KivSorvoBuffer<KivNum>& quadValues,
                                       const KivSorvoBuffer<int*>& quadColumns1,
                                       const KivSorvoBuffer<int*>& quadColumns2, char sense, KivNum rhs,
                                       const char* name) {
  // These checks precede invalidateResults, so a rejected constraint leaves existing results in
  // place.
  finiteRhs(rhs);
  checkCoefficients(linearValues);
  checkCoefficients(quadValues);
  invalidateResults();
  if (eagerFlush_) refreshStatus(true);
  KivSorvoBuffer<int> linear;
  KivSorvoBuffer<int> first;
  KivSorvoBuffer<int> second;
  for (KivInt i = 0; i < linearColumns.getCount(); ++i) linear.append(*linearColumns[i]);
  // The two column lists and the values describe the same quadratic terms position by position, so
  // they must be equally long.
  for (KivInt i = 0; i < quadColumns1.getCount(); ++i) {
    first.append(*quadColumns1[i]);
    second.append(*quadColumns2[i]);
  }
  int status = SVOLaddqconstr(svoEnv_, svoLp_, problemToInt(linear.getCount()), problemToInt(first.getCount()), rhs,
                              sense, linear.getData(), linearValues.getData(), first.getData(), second.getData(),
                              quadValues.getData(), name);
  int* slot = addGeneralEntity(extractable, 4, status);
  // Counted only after the library and the set have accepted it, since the count selects the
  // problem type and bounds the loop in linearizeQuadraticConstraints.
  ++nQCs_;
  return slot;
}

int* KivSorvoI::addSOS(KivExtractableI* extractable, char type, const KivSorvoBuffer<int*>& columns,
                       const KivSorvoBuffer<KivNum>& weights, const char* name) {
  if (eagerFlush_) refreshStatus(true);
  KivSorvoBuffer<int> members;
  for (KivInt i = 0; i < columns.getCount(); ++i) members.append(*columns[i]);
  SVOSIZE begin = 0;
  // A single set is passed, so the addresses of the type, the begin and the name serve as arrays
  // of length one.
  int status =
      SVOLaddsos(svoEnv_, svoLp_, 1, members.getCount(), &type, &begin, members.getData(), weights.getData(), &name);
  int* slot = addGeneralEntity(extractable, 5, status);
  // One set is enough to make isMixedInteger answer true.
  ++nSOS_;
  return slot;
}

void KivSorvoI::setQuadraticObjective(const long long* begins, const int* counts, const int* indices,
                                      const double* values) {
  invalidateResults();
  setProblemType();
  check(SVOLcopyquad(svoEnv_, svoLp_, begins, counts, indices, values));
  quadObjective_ = 1;
}

void KivSorvoI::removeQuadraticObjective() {
  if (quadObjective_ == 0) return;
  invalidateResults();
  // With quadratic constraints left, the type has to stay quadratic; otherwise it falls back to 1
  // for a mixed-integer problem or 0 for a continuous one.
  if (nQCs_ == 0) {
    check(SVOLchgprobtype(svoEnv_, svoLp_, isMixedInteger() ? 1 : 0));
  }
  // The quadratic matrix itself is emptied in both cases, so that no later type brings it back.
  KivSorvoBuffer<long long> begins;
  KivSorvoBuffer<int> counts;
  begins.appendCopies(nCols_, 0);
  counts.appendCopies(nCols_, 0);
  check(SVOLcopyquad(svoEnv_, svoLp_, begins.getData(), counts.getData(), nullptr, nullptr));
  quadObjective_ = 0;
}

// Turns quadratic constraints without quadratic terms into ordinary rows. Each is read from the
// library, deleted there and in qcs_, and added again as a row with the same sense, right-hand
// side and linear terms, while its owner is moved to the new row slot.
void KivSorvoI::linearizeQuadraticConstraints() {
  int before = nQCs_;
  // Runs from the last to the first, because deleting constraint i shifts the ones after it.
  for (int i = nQCs_ - 1; i >= 0; --i) {
    int linearCount = 0;
    int quadCount = 0;
    double rhs = 0.0;
    char sense = 'L';
    int linearSurplus = 0;
    int quadSurplus = 0;
    int status = SVOLgetqconstr(svoEnv_, svoLp_, &linearCount, &quadCount, &rhs, &sense, nullptr, nullptr, 0,
                                &linearSurplus, nullptr, nullptr, nullptr, 0, &quadSurplus, i);
    if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) raiseError(status);
    // With no room offered, a negative surplus means that quadratic terms exist, and such a
    // constraint stays as it is. The linear surplus gives the size for the second call: -4 means
    // four terms.
    if (-quadSurplus > 0) continue;
    int n = -linearSurplus;
    indexBuffer_.clear();
    numBuffer_.clear();
    indexBuffer_.lengthen(n);
    numBuffer_.lengthen(n);
    check(SVOLgetqconstr(svoEnv_, svoLp_, &linearCount, &quadCount, &rhs, &sense, indexBuffer_.getData(),
                         numBuffer_.getData(), n, &linearSurplus, nullptr, nullptr, nullptr, 0, &quadSurplus, i));
    // The owner has to be fetched before removeAt, which takes the entry out of the set.
    KivExtractableI* owner = qcs_->getExtractable(i);
    check(SVOLdelqconstrs(svoEnv_, svoLp_, i, i));
    qcs_->removeAt(i);
    --nQCs_;
    check(KivSorvoCache::addRow(cache_, svoEnv_, svoLp_, sense, rhs, 0.0, nullptr));
    // The new row takes the position after the existing ones, which is nRows_ as long as the count
    // has not been raised.
    int row = nRows_;
    for (int k = 0; k < linearCount; ++k) {
      if (!KivSorvoCache::appendCoefficient(cache_, row, indexBuffer_[k], numBuffer_[k]))
        check(KivSorvoCache::hookOf(cache_)->addCoefficient(svoEnv_, svoLp_, row, indexBuffer_[k], numBuffer_[k]));
    }
    ++nRows_;
    // Without a recorded kind, listEntity reports the constraint as an ordinary row.
    forgetKind(owner);
    int* slot = rows_->add(owner);
    if (owner != nullptr) {
      // The manager's record still refers to the slot in qcs_, so it is pointed at the new slot in
      // rows_.
      if (KivLPExtractorManager::Entry* entry = manager_->getRowEntry(owner->getId())) {
        if (entry->record() != nullptr) entry->record()->slot = slot;
      }
    }
  }
  // The type is worked out again only if there were quadratic constraints and the last one has
  // gone.
  if (before > 0 && nQCs_ == 0) setProblemType();
}

// ---- problem type ----------------------------------------------------------------------------------

bool KivSorvoI::isMixedInteger() {
  // The object's own counters and sets are asked first, and the library only if they settle
  // nothing. User cuts or lazy constraints make the problem mixed-integer even without integer
  // columns.
  if (nInt_ >= 1 || nSOS_ >= 1) return true;
  for (int kind = FirstGeneralKind; kind < GeneralKindCount; ++kind)
    if (general_[kind] != nullptr && general_[kind]->getCount() > 0) return true;
  return SVOLgetnumusercuts(svoEnv_, svoLp_) >= 1 || SVOLgetnumlazyconstraints(svoEnv_, svoLp_) >= 1;
}

void KivSorvoI::setProblemType() {
  int type;
  if (isMixedInteger()) {
    // Quadratic constraints outrank a quadratic objective: a mixed-integer problem with both gets
    // 11, with the objective alone 7.
    type = nQCs_ > 0 ? 11 : quadObjective_ != 0 ? 7 : 1;
  } else if (nQCs_ > 0) {
    type = 10;
  } else if (quadObjective_ != 0) {
    // A continuous problem with a quadratic objective gets 7 instead of 5 when parameter 1148 is
    // 3.
    type = getIntParam(1148) == 3 ? 7 : 5;
  } else {
    type = 0;
  }
  check(SVOLchgprobtype(svoEnv_, svoLp_, type));
}

int KivSorvoI::getProblemType() { return SVOLgetprobtype(svoEnv_, svoLp_); }

void KivSorvoI::syncProblemType() {
  // Does the work once and then waits until markColumnTypesStale clears the flag.
  if (typeSynced_) return;
  if (isMixedInteger()) {
    int type = getProblemType();
    // Starts from the library's current type and moves a continuous one to its mixed-integer
    // counterpart, for example 10 to 11. A type not listed is kept.
    int wanted = type;
    if (type == 0 || type == 3)
      wanted = 1;
    else if (type == 5 || type == 8)
      wanted = 7;
    else if (type == 10)
      wanted = 11;
    if (wanted != type) check(SVOLchgprobtype(svoEnv_, svoLp_, wanted));
    spellColumnTypes(nCols_);
    check(SVOLcopyctype(svoEnv_, svoLp_, colTypes_.getData()));
  } else {
    int type = getProblemType();
    // Without integrality the type follows from the object's own counters, whatever the library
    // held before.
    int wanted = nQCs_ > 0 ? 10 : quadObjective_ != 0 ? 5 : 0;
    if (wanted != type) check(SVOLchgprobtype(svoEnv_, svoLp_, wanted));
  }
  colTypesStale_ = false;
  typeSynced_ = true;
}

void KivSorvoI::syncOrder() {
  // In a problem that is not mixed-integer the order stays pending, so it is still sent if
  // integrality comes later.
  if (!orderPending_ || !isMixedInteger()) return;
  indexBuffer_.clear();
  KivSorvoBuffer<int> priorities;
  KivSorvoBuffer<int> directions;
  for (KivInt j = 0; j < directions_.getCount(); ++j) {
    int priority = j < priorities_.getCount() ? priorities_[j] : 0;
    // Only columns with a non-zero value are sent: priorities {0, 5, 0} and directions {0, 0, 1}
    // give columns {1, 2}, priorities {5, 0} and directions {0, 1}.
    if (priority != 0 || directions_[j] != 0) {
      indexBuffer_.append(static_cast<int>(j));
      priorities.append(priority);
      directions.append(directions_[j]);
    }
  }
  check(SVOLcopyorder(svoEnv_, svoLp_, problemToInt(indexBuffer_.getCount()), indexBuffer_.getData(),
                      priorities.getData(), directions.getData()));
  orderPending_ = false;
}

void KivSorvoI::markColumnTypesStale() {
  colTypesStale_ = true;
  typeSynced_ = false;
}

// ---- slots and listings ----------------------------------------------------------------------------

int* KivSorvoI::getSlot(KivExtractableI* extractable) {
  int* slot = rowSlotOf(extractable);
  if (slot == nullptr) throwNotExtracted(extractable);
  return slot;
}

bool KivSorvoI::listEntity(KivExtractableI* extractable, KivSorvoBuffer<int>& indices, KivSorvoBuffer<char>& kinds) {
  // A bound has no row of its own, so it is listed by its variable's column, with 2 for the upper
  // side and 1 for any other.
  if (extractable->isType(KivBoundI::GetTypeInfo())) {
    auto* bound = static_cast<KivBoundI*>(extractable);
    int* column = columnSlotOf(bound->getVar());
    if (column == nullptr) return false;
    indices.append(*column);
    kinds.append(bound->getSide() == KivBoundI::Upper ? 2 : 1);
    return true;
  }
  int* slot = rowSlotOf(extractable);
  if (slot == nullptr) return false;
  int kind = getKind(extractable);
  indices.append(*slot);
  // A constraint without a recorded kind is an ordinary row and is listed as 3.
  kinds.append(static_cast<char>(kind < 0 ? 3 : kind));
  return true;
}

void KivSorvoI::listEntities(KivExtractableI* extractable, KivSorvoBuffer<int>& indices, KivSorvoBuffer<char>& kinds,
                             bool all) {
  bool listed = listEntity(extractable, indices, kinds);
  // An entity with its own position stands for itself; the generated ones are visited when it has
  // none or when everything is asked for.
  if (listed && !all) return;
  KivInt id = extractable->getId();
  KivInt n = manager_->getGeneratedCount(id);
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* generated = manager_->getGeneratedAt(id, i);
    // Leaving out the extractable itself keeps the recursion from calling itself on the same
    // object.
    if (generated != nullptr && generated != extractable) listEntities(generated, indices, kinds, all);
  }
}

KivInt KivSorvoI::getNumIndConstrs() { return SVOLgetnumindconstrs(svoEnv_, svoLp_); }

void KivSorvoI::basicPresolve(const KivExtractableArray& vars, KivNumArray* lbs, KivNumArray* ubs,
                              const KivExtractableArray* constraints, KivIntArray* flags) {
  // The refresh runs before the buffers are sized by nCols_ and nRows_ and before the shared ones
  // are filled.
  refreshStatus(true);
  numBuffer_.lengthen(nCols_);
  KivSorvoBuffer<double> upper;
  upper.lengthen(nCols_);
  indexBuffer_.clear();
  indexBuffer_.appendCopies(nRows_, 0);
  check(SVOLbasicpresolve(svoEnv_, svoLp_, numBuffer_.getData(), upper.getData(), indexBuffer_.getData()));
  const double inf = std::numeric_limits<double>::infinity();
  // An empty array counts as not wanted, like null, so a caller must pass one with at least one
  // element; its content is replaced by one value per variable.
  if (lbs != nullptr && !lbs->isEmpty()) {
    lbs->clear();
    for (KivInt i = 0; i < vars.getSize(); ++i) {
      int* column = columnSlotOf(vars.getPointer(i));
      // A variable without a column is unrestricted here: -inf as its lower bound and inf as its
      // upper bound.
      lbs->add(column != nullptr ? numBuffer_[*column] : -inf);
    }
  }
  if (ubs != nullptr && !ubs->isEmpty()) {
    ubs->clear();
    for (KivInt i = 0; i < vars.getSize(); ++i) {
      int* column = columnSlotOf(vars.getPointer(i));
      ubs->add(column != nullptr ? upper[*column] : inf);
    }
  }
  if (constraints != nullptr && !constraints->isEmpty() && flags != nullptr && !flags->isEmpty()) {
    flags->clear();
    for (KivInt i = 0; i < constraints->getSize(); ++i) {
      KivExtractableI* c = constraints->getPointer(i);
      int* row = c != nullptr ? rowSlotOf(c) : nullptr;
      // The order of the tests matters: a quadratic constraint's slot counts within its own set,
      // so it must be ruled out before the position indexes the row flags. Constraints without a
      // row and quadratic ones are reported as 1.
      bool redundant = row == nullptr || isQuadraticPosition(*row, c) || indexBuffer_[*row] != 0;
      flags->add(redundant ? 1 : 0);
    }
  }
}

void KivSorvoI::freePresolve() { check(SVOLfreepresolve(svoEnv_, svoLp_)); }
