// Element pairs and their lists, and the LP/MIP basis and start vectors that read and apply their
// data over pairs or over the whole problem.
#include "kivqel/element_pairs.h"

#include <cmath>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

// ---- pairs and lists ----------------------------------------------------------------------------------

namespace {

// Returns the implementation behind a map handle. An empty handle throws with the caller's
// message, so the result can be dereferenced without a further test.
template <class Map>
KivMapI* presentMap(const Map& map, const char* message) {
  if (map.isEmpty()) throw KivWrongUsage(message);
  return map.getMapImpl();
}

// The element map and the value map have the same dimension count and total size.
template <class First, class Second>
void checkShapes(const First& first, const Second& second) {
  KivMapI* a = presentMap(first, "ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  KivMapI* b = presentMap(second, "ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  presentMap(first, "ASSERT FAILED: Empty Handle in KivMap::getTotalSize");
  const KivInt firstSize = a->getTotalSize();
  const KivInt secondSize = b->getTotalSize();
  // Both tests are needed: a 2 by 3 map and a flat map of 6 both hold 6 elements but differ in
  // dimension count, so they are rejected, while two flat maps of 5 and 6 fail on size. The
  // exception carries both sizes and both names.
  if (a->getNbDim() != b->getNbDim() || firstSize != secondSize) {
    throw KivMapsDimensionException(firstSize, secondSize, a->getName(), b->getName());
  }
}

// True for handle types that offer getMapImpl. The pointers and numbers of the scalar pairs do
// not, which lets the pair constructor skip the shape check for them.
template <class T>
constexpr bool IsMap = requires(const T& map) {
  map.getMapImpl();
};

// The arrays of a leaf: made on the environment, ended when the walk leaves the leaf.
template <class Array>
struct ArrayScope {
  // Filled by brace initialisation from a temporary, so one scope holds the array. Its end() also
  // runs when an exception leaves the leaf.
  Array array;
  ~ArrayScope() { array.end(); }
};

// The variables of a one-dimensional map, in map order.
KivExtractableArray leafVariables(KivEnvI* env, const KivExtractableMap& map, KivInt size) {
  // The caller has to end the returned array; the visitors do so by putting it straight into an
  // ArrayScope.
  KivExtractableArray variables(KivEnv(env), size);
  for (KivInt i = 0; i < size; ++i) variables[i] = map.eltAtAbsoluteIndex(i);
  return variables;
}

// Integers stored from solver values: the nearest integer.
KivInt toInt(KivNum value) { return static_cast<KivInt>(std::llround(value)); }

// Walks a variable map and a value map in step: a one-dimensional pair at once through the leaf
// action, a deeper one sub-map by sub-map; false at the first false.
template <class Values, class Leaf>
bool walkMaps(const KivExtractableMap& variables, const Values& values, Leaf leaf) {
  if (variables.isEmpty()) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  KivMapI* map = variables.getMapImpl();
  if (map->getIndexer(0) == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getIndexer");
  if (values.isEmpty()) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getEnv");
  // The size given to the leaf action comes from the variable map, and the value map is indexed by
  // the same positions. That relies on the shape check made when the pair was built.
  if (map->getNbDim() == 1) {
    leaf(variables, values, map->getSize());
    return true;
  }
  // Each recursion removes one dimension. A 2 by 3 pair gives two leaf calls of size 3, and an
  // outer dimension of size 0 gives none and still returns true.
  for (KivInt i = 0; i < map->getSize(); ++i) {
    if (!walkMaps(variables.getAtAbsoluteIndex(i), values.getAtAbsoluteIndex(i), leaf)) return false;
  }
  return true;
}

}  // namespace

KivQelElementPairI::~KivQelElementPairI() = default;
KivQelElementPairVisitor::~KivQelElementPairVisitor() = default;

// For map pairs a shape mismatch throws from here, so a pair that exists has passed the check and
// the visitors do not repeat it.
template <class First, class Second, KivQelElementPairKind Kind>
KivQelElementPairT<First, Second, Kind>::KivQelElementPairT(KivEnvI* env, First first, Second second)
    : KivQelElementPairI(env), first_(first), second_(second) {
  if constexpr (IsMap<First>) checkShapes(first_, second_);
}

// The kind picks the visitor method at compile time. The branches have to be if constexpr: a
// discarded call is not instantiated, whereas passing this pair to the method of another kind
// would not compile. A new kind needs its own branch, or control would run off the end without a
// return value.
template <class First, class Second, KivQelElementPairKind Kind>
bool KivQelElementPairT<First, Second, Kind>::accept(KivQelElementPairVisitor& visitor) {
  using K = KivQelElementPairKind;
  if constexpr (Kind == K::ConstraintMapNumMap) return visitor.visitConstraintMapNumMap(*this);
  if constexpr (Kind == K::ConstraintMapIntMap) return visitor.visitConstraintMapIntMap(*this);
  if constexpr (Kind == K::NumVarMapNumMap) return visitor.visitNumVarMapNumMap(*this);
  if constexpr (Kind == K::IntVarMapIntMap) return visitor.visitIntVarMapIntMap(*this);
  if constexpr (Kind == K::NumVarMapIntMap) return visitor.visitNumVarMapIntMap(*this);
  if constexpr (Kind == K::IntVarMapNumMap) return visitor.visitIntVarMapNumMap(*this);
  if constexpr (Kind == K::ConstraintNum) return visitor.visitConstraintNum(*this);
  if constexpr (Kind == K::NumVarNum) return visitor.visitNumVarNum(*this);
}

// The member templates are defined in this source file, so each combination used elsewhere has to
// be instantiated here or it will not link. The kind is part of the type because several kinds
// share the same map types, for example constraints and numeric variables, both paired with a
// KivNumMap.
template class KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::ConstraintMapNumMap>;
template class KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::ConstraintMapIntMap>;
template class KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::NumVarMapNumMap>;
template class KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::IntVarMapIntMap>;
template class KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::NumVarMapIntMap>;
template class KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::IntVarMapNumMap>;
template class KivQelElementPairT<KivConstraintI*, KivNum, KivQelElementPairKind::ConstraintNum>;
template class KivQelElementPairT<KivNumVarI*, KivNum, KivQelElementPairKind::NumVarNum>;

KivQelElementPairListI::~KivQelElementPairListI() = default;

// A list made without an environment takes over that of the first pair added, so the pair must not
// be null in that case.
void KivQelElementPairListI::add(KivQelElementPairI* pair) {
  if (env_ == nullptr) env_ = pair->getEnv();
  pairs_.emplace_back(pair);
}

// Visits the pairs in the order they were added and stops at the first refusal; pairs visited
// before it keep their effect. An empty list returns true.
bool KivQelElementPairListI::accept(KivQelElementPairVisitor& visitor) {
  for (const auto& pair : pairs_)
    if (!pair->accept(visitor)) return false;
  return true;
}

void KivQelElementPairOwner::addPair(KivEnvI* env, KivQelElementPairI* pair) {
  // Holds the pair while the list is created: if that allocation throws, the pair is deleted and
  // not leaked. Ownership passes on at release().
  std::unique_ptr<KivQelElementPairI> owned(pair);
  if (pairs_ == nullptr) pairs_.reset(new (env) KivQelElementPairListI(env));
  pairs_->add(owned.release());
}

// ---- the visitors of the basis and the vectors ----------------------------------------------------------

namespace {

// Reads the solver's values of the variables into the value maps (integers rounded).
class GetVectorsVisitor : public KivQelElementPairRefusingVisitor {
public:
  explicit GetVectorsVisitor(KivSorvoI* solver) : solver_(solver) {}
  // The two kinds overridden here are the ones KivQelSorvoVectorsI creates through addNumPair and
  // addIntPair. Other kinds are left to the base class.
  bool visitNumVarMapNumMap(KivQelElementPairNumVarMapNumMapI& pair) override {
    return visitNumMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitIntVarMapIntMap(KivQelElementPairIntVarMapIntMapI& pair) override {
    return visitIntMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitNumMaps(const KivExtractableMap& variables, const KivNumMap& values) {
    return walkMaps(variables, values, [this](const KivExtractableMap& leaf, const KivNumMap& into, KivInt size) {
      // The solver is asked once per leaf, not once per element. The map reference is const, but
      // its elements are written through it, so the results land in the map stored in the pair.
      ArrayScope<KivNumArray> read{readValues(leaf, size)};
      for (KivInt i = 0; i < size; ++i) into.eltAtAbsoluteIndex(i) = read.array[i];
    });
  }
  bool visitIntMaps(const KivExtractableMap& variables, const KivIntMap& values) {
    return walkMaps(variables, values, [this](const KivExtractableMap& leaf, const KivIntMap& into, KivInt size) {
      ArrayScope<KivNumArray> read{readValues(leaf, size)};
      // Solver values may miss an integer by a small tolerance. Rounding turns 2.9999999 into 3,
      // where a plain cast would store 2.
      for (KivInt i = 0; i < size; ++i) into.eltAtAbsoluteIndex(i) = toInt(read.array[i]);
    });
  }

private:
  // Returns an array the caller must end. The variable array is needed for the query alone and is
  // ended on return.
  KivNumArray readValues(const KivExtractableMap& leaf, KivInt size) {
    KivEnvI* env = solver_->getEnv();
    ArrayScope<KivExtractableArray> variables{leafVariables(env, leaf, size)};
    KivNumArray values(KivEnv(env), size);
    // Ends the result if getValues throws; on a normal return the array has to stay alive for the
    // caller.
    KivOnUnwind drop([&] { values.end(); });
    solver_->getValues(variables.array, values);
    return values;
  }

  KivSorvoI* solver_;
};

// Gives the values to the solver: an LP starting point, or the MIP start being built, whose
// earlier content follows the new entries.
class SetVectorsVisitor : public KivQelElementPairRefusingVisitor {
public:
  // For an LP startIndex is -1 and is not read; for a MIP it names the start that every leaf
  // extends.
  SetVectorsVisitor(KivSorvoI* solver, bool mip, KivInt startIndex)
      : solver_(solver), mip_(mip), startIndex_(startIndex) {}
  // The accumulated arrays outlive the single leaves, so they are ended with the visitor and not
  // by a leaf scope.
  ~SetVectorsVisitor() override {
    startVariables_.end();
    startValues_.end();
  }
  // A copy would share the accumulated arrays and end them a second time.
  SetVectorsVisitor(const SetVectorsVisitor&) = delete;
  SetVectorsVisitor& operator=(const SetVectorsVisitor&) = delete;

  bool visitNumVarMapNumMap(KivQelElementPairNumVarMapNumMapI& pair) override {
    return visitNumMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitIntVarMapIntMap(KivQelElementPairIntVarMapIntMapI& pair) override {
    return visitIntMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitNumMaps(const KivExtractableMap& variables, const KivNumMap& values) {
    return walkMaps(variables, values, [this](const KivExtractableMap& leaf, const KivNumMap& from, KivInt size) {
      set(leaf, size, [&](KivInt i) { return from.eltAtAbsoluteIndex(i); });
    });
  }
  bool visitIntMaps(const KivExtractableMap& variables, const KivIntMap& values) {
    return walkMaps(variables, values, [this](const KivExtractableMap& leaf, const KivIntMap& from, KivInt size) {
      set(leaf, size, [&](KivInt i) { return static_cast<KivNum>(from.eltAtAbsoluteIndex(i)); });
    });
  }

private:
  // Handles one leaf. The value callback hides whether the numbers come from a KivNumMap or a
  // KivIntMap, whose integers are widened to KivNum.
  template <class Value>
  void set(const KivExtractableMap& leaf, KivInt size, Value value) {
    KivEnvI* env = solver_->getEnv();
    ArrayScope<KivExtractableArray> variables{leafVariables(env, leaf, size)};
    ArrayScope<KivNumArray> values{KivNumArray(KivEnv(env), size)};
    for (KivInt i = 0; i < size; ++i) values.array[i] = value(i);
    // For an LP the leaf is handed over directly: its values and variables are given, the other
    // arguments stay empty handles, and nothing is accumulated.
    if (!mip_) {
      solver_->setStart(values.array, KivNumArray(), variables.array, KivNumArray(), KivNumArray(),
                        KivExtractableArray());
      return;
    }
    // The new entries first, then what the start held before.
    if (startVariables_.isEmpty()) {
      startVariables_ = KivExtractableArray(KivEnv(env), 0);
      startValues_ = KivNumArray(KivEnv(env), 0);
    }
    // The start is passed whole on each call. If the first leaf holds a and b and the second holds
    // c, the first call passes a, b and the second passes c, a, b. Variables and values are joined
    // in the same order so that equal positions keep belonging together.
    ArrayScope<KivExtractableArray> allVariables{KivExtractableArray(KivEnv(env), 0)};
    ArrayScope<KivNumArray> allValues{KivNumArray(KivEnv(env), 0)};
    allVariables.array.add(variables.array);
    allVariables.array.add(startVariables_);
    allValues.array.add(values.array);
    allValues.array.add(startValues_);
    solver_->changeMIPStart(startIndex_, allVariables.array, allValues.array);
    // After the swap the members own the joined arrays, and the two scopes end the previous ones.
    // Because this follows changeMIPStart, an exception there leaves the members with the earlier
    // content and the scopes end the joined arrays.
    std::swap(startVariables_, allVariables.array);
    std::swap(startValues_, allValues.array);
  }

  KivSorvoI* solver_;
  bool mip_;
  KivInt startIndex_;
  // Parallel arrays: entry i of startValues_ is the value for entry i of startVariables_.
  KivExtractableArray startVariables_;
  KivNumArray startValues_;
};

// Reads the basis statuses of the variables into the integer maps.
class GetBasisVisitor : public KivQelElementPairRefusingVisitor {
public:
  explicit GetBasisVisitor(KivSorvoI* solver) : solver_(solver) {}
  bool visitNumVarMapIntMap(KivQelElementPairNumVarMapIntMapI& pair) override {
    return visitStatusMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitStatusMaps(const KivExtractableMap& variables, const KivIntMap& statuses) {
    return walkMaps(variables, statuses, [this](const KivExtractableMap& leaf, const KivIntMap& into, KivInt size) {
      KivEnvI* env = solver_->getEnv();
      ArrayScope<KivExtractableArray> leafVars{leafVariables(env, leaf, size)};
      ArrayScope<KivIntArray> read{KivIntArray(KivEnv(env), size)};
      // The statuses are fetched into a temporary array and then copied unchanged, as plain
      // integers, into the map.
      solver_->getBasisStatuses(read.array, leafVars.array);
      for (KivInt i = 0; i < size; ++i) into.eltAtAbsoluteIndex(i) = read.array[i];
    });
  }

private:
  KivSorvoI* solver_;
};

// Gives the statuses of the integer maps (their low 32 bits) to the variables.
class SetBasisVisitor : public KivQelElementPairRefusingVisitor {
public:
  explicit SetBasisVisitor(KivSorvoI* solver) : solver_(solver) {}
  bool visitNumVarMapIntMap(KivQelElementPairNumVarMapIntMapI& pair) override {
    return visitStatusMaps(pair.getFirst(), pair.getSecond());
  }
  bool visitStatusMaps(const KivExtractableMap& variables, const KivIntMap& statuses) {
    return walkMaps(variables, statuses, [this](const KivExtractableMap& leaf, const KivIntMap& from, KivInt size) {
      KivEnvI* env = solver_->getEnv();
      ArrayScope<KivExtractableArray> leafVars{leafVariables(env, leaf, size)};
      ArrayScope<KivIntArray> given{KivIntArray(KivEnv(env), size)};
      // The narrowing keeps the low bits, so 4294967297 would be passed on as 1.
      for (KivInt i = 0; i < size; ++i) given.array[i] = static_cast<std::int32_t>(from.eltAtAbsoluteIndex(i));
      // The last two arguments are empty, so this call gives statuses for variables and none for
      // constraints.
      solver_->setBasis(given.array, leafVars.array, KivIntArray(), KivExtractableArray());
    });
  }

private:
  KivSorvoI* solver_;
};

// A count of 0 or less gives null, not an empty block. The caller must keep the count, since
// freeWords needs it to work out the size.
template <class T>
T* allocWords(KivEnvI* env, std::int32_t count) {
  return count > 0 ? static_cast<T*>(env->alloc(sizeof(T) * static_cast<std::size_t>(count))) : nullptr;
}

// The count must be the one used for the allocation. The pointer is taken by reference and set to
// null, which makes a second call do nothing.
template <class T>
void freeWords(KivEnvI* env, T*& words, std::int32_t count) {
  if (words != nullptr) env->free(words, sizeof(T) * static_cast<std::size_t>(count));
  words = nullptr;
}

}  // namespace

// ---- basis -----------------------------------------------------------------------------------------------

KivQelSorvoBasisI::~KivQelSorvoBasisI() { clear(); }

// The pair is built first, so a shape mismatch throws before the list is touched.
void KivQelSorvoBasisI::addPair(const KivExtractableMap& variables, const KivIntMap& statuses) {
  KivQelElementPairOwner::addPair(env_, new (env_) KivQelElementPairNumVarMapIntMapI(env_, variables, statuses));
}

// The arrays are freed before the counts are reset because the counts give the block sizes. The
// pairs stay in place. A status of -1 means that no array operation has set a result since.
void KivQelSorvoBasisI::clear() {
  freeWords(env_, rowStatus_, numRows_);
  freeWords(env_, colStatus_, numCols_);
  numRows_ = numCols_ = 0;
  status_ = -1;
}

bool KivQelSorvoBasisI::getBasis(KivSorvoI* solver) {
  clear();
  // With pairs the result goes into their maps; the arrays stay empty and status_ remains -1, so
  // the return value is what tells the outcome.
  if (hasPairs()) {
    GetBasisVisitor visitor(solver);
    return getPairList()->accept(visitor);
  }
  solver->refreshStatus(true);
  numRows_ = SVOgetnumrows(solver->getSorvoEnv(), solver->getSorvoProblem());
  numCols_ = SVOgetnumcols(solver->getSorvoEnv(), solver->getSorvoProblem());
  // A problem with neither rows nor columns has no basis to read and gives -2. If just one count
  // is 0, reading goes on with a null array for that side.
  if (numRows_ == 0 && numCols_ == 0) {
    status_ = -2;
    return false;
  }
  rowStatus_ = allocWords<std::int32_t>(env_, numRows_);
  colStatus_ = allocWords<std::int32_t>(env_, numCols_);
  // The library takes the column statuses before the row statuses. Its return code is kept in
  // status_, and 0 means success.
  status_ = SVOgetbase(solver->getSorvoEnv(), solver->getSorvoProblem(), colStatus_, rowStatus_);
  return status_ == 0;
}

bool KivQelSorvoBasisI::apply(KivSorvoI* solver) { return hasPairs() ? applyPairs(solver) : applyArrays(solver); }

bool KivQelSorvoBasisI::applyPairs(KivSorvoI* solver) {
  // Drops arrays from an earlier read, so the object does not hold a stored basis beside the one
  // its pairs describe.
  clear();
  SetBasisVisitor visitor(solver);
  return getPairList()->accept(visitor);
}

bool KivQelSorvoBasisI::applyArrays(KivSorvoI* solver) {
  // Nothing has been read into the arrays, so there is nothing to apply: -2.
  if (numRows_ == 0 && numCols_ == 0 && rowStatus_ == nullptr && colStatus_ == nullptr) {
    status_ = -2;
    return false;
  }
  solver->refreshStatus(false);
  SVOENV svoEnv = solver->getSorvoEnv();
  SVOPROB problem = solver->getSorvoProblem();
  // The arrays hold one status per row and per column of the problem they were read from. With 10
  // stored columns and a problem of 12, the library would read past the end of colStatus_, so any
  // difference stops here with -3.
  if (SVOgetnumrows(svoEnv, problem) != numRows_ || SVOgetnumcols(svoEnv, problem) != numCols_) {
    status_ = -3;
    return false;
  }
  status_ = SVOLcopybase(svoEnv, problem, colStatus_, rowStatus_);
  return status_ == 0;
}

// ---- start vectors -------------------------------------------------------------------------------------

KivQelSorvoVectorsI::~KivQelSorvoVectorsI() { clear(); }

// Numeric and integer pairs share one list and are therefore visited in the order they were added,
// whatever their type.
void KivQelSorvoVectorsI::addNumPair(const KivExtractableMap& variables, const KivNumMap& values) {
  KivQelElementPairOwner::addPair(env_, new (env_) KivQelElementPairNumVarMapNumMapI(env_, variables, values));
}

void KivQelSorvoVectorsI::addIntPair(const KivExtractableMap& variables, const KivIntMap& values) {
  KivQelElementPairOwner::addPair(env_, new (env_) KivQelElementPairIntVarMapIntMapI(env_, variables, values));
}

// Both arrays have count_ entries, so count_ may be reset only after both are freed.
void KivQelSorvoVectorsI::clear() {
  freeWords(env_, indices_, count_);
  freeWords(env_, values_, count_);
  numRows_ = numCols_ = count_ = 0;
  status_ = -1;
}

bool KivQelSorvoVectorsI::getVectors(KivSorvoI* solver) {
  clear();
  // The two modes read different things: pairs receive the solver's current variable values, while
  // the arrays below receive the stored MIP start at index 0.
  if (hasPairs()) {
    GetVectorsVisitor visitor(solver);
    return getPairList()->accept(visitor);
  }
  solver->refreshStatus(true);
  SVOENV svoEnv = solver->getSorvoEnv();
  SVOPROB problem = solver->getSorvoProblem();
  numRows_ = SVOgetnumrows(svoEnv, problem);
  numCols_ = SVOgetnumcols(svoEnv, problem);
  // The room the first start needs comes back as a negative surplus; a problem without any start
  // leaves it at 0.
  SVOSIZE count = 0;
  SVOSIZE begin = 0;
  SVOSIZE surplus = 0;
  int effort = 0;
  // First of two calls: with null arrays and room for 0 entries it just measures. Its return code
  // is not looked at; the surplus decides.
  SVOLgetmipstarts(svoEnv, problem, &count, &begin, nullptr, nullptr, &effort, 0, &surplus, 0, 0);
  if (surplus >= 0) {
    status_ = -2;
    return false;
  }
  // A surplus of -5 means 5 entries, so both arrays get 5 elements and the second call is told it
  // has room for 5.
  count_ = static_cast<std::int32_t>(-surplus);
  indices_ = allocWords<std::int32_t>(env_, count_);
  values_ = allocWords<KivNum>(env_, count_);
  status_ = SVOLgetmipstarts(svoEnv, problem, &count, &begin, indices_, values_, &effort, count_, &surplus, 0, 0);
  return status_ == 0;
}

bool KivQelSorvoVectorsI::apply(KivSorvoI* solver) { return hasPairs() ? applyPairs(solver) : applyArrays(solver); }

bool KivQelSorvoVectorsI::applyPairs(KivSorvoI* solver) {
  clear();
  const bool mip = solver->isMixedInteger();
  KivInt startIndex = -1;
  if (mip) {
    // Existing starts are removed first, so the one built from the pairs is the only one left.
    const KivInt starts = solver->getNMIPStarts();
    if (starts > 0) solver->deleteMIPStarts(0, starts);
    KivEnv env(solver->getEnv());
    ArrayScope<KivExtractableArray> none{KivExtractableArray(env, 0)};
    ArrayScope<KivNumArray> noValues{KivNumArray(env, 0)};
    // Adds an empty start to obtain an index; the visitor then fills that start leaf by leaf
    // through changeMIPStart.
    startIndex = solver->addMIPStart(none.array, noValues.array);
  }
  SetVectorsVisitor visitor(solver, mip, startIndex);
  return getPairList()->accept(visitor);
}

bool KivQelSorvoVectorsI::applyArrays(KivSorvoI* solver) {
  if (count_ == 0 && indices_ == nullptr && values_ == nullptr) {
    status_ = -2;
    return false;
  }
  solver->refreshStatus(false);
  SVOENV svoEnv = solver->getSorvoEnv();
  SVOPROB problem = solver->getSorvoProblem();
  // Entries refer to columns by index, so the column count has to match the problem they were read
  // from. The row count plays no part in a start and is not compared.
  if (SVOgetnumcols(svoEnv, problem) != numCols_) {
    status_ = -3;
    return false;
  }
  // One start is added, whose count_ entries begin at position 0 of the arrays. Unlike applyPairs,
  // this path leaves the solver's existing starts in place.
  const SVOSIZE begin = 0;
  status_ = SVOLaddmipstarts(svoEnv, problem, 1, count_, &begin, indices_, values_, nullptr, nullptr);
  return status_ == 0;
}
