// Element pairs: a model element holding solver objects (a constraint, a variable, or a map of
// them) paired with numbers of the same shape (a number, or a map of numbers or integers). Scripts
// give conflict and relaxation preferences, basis statuses and starting values this way; the owner
// keeps the pairs in a list and later walks it with a visitor that knows what one pair kind means.
// The LP/MIP basis and start-vector objects read and apply their data over such pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kiv/map_handles.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivConstraintI;
class KivNumVarI;
class KivSorvoI;
class KivQelElementPairVisitor;

class KivQelElementPairI : public KivEnvObjectI {
public:
  explicit KivQelElementPairI(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelElementPairI() override;
  // Hands the pair to the visitor operation of its kind; false stops a walk.
  virtual bool accept(KivQelElementPairVisitor& visitor) = 0;
};

// The pair kinds, in the order of the visitor's operations.
enum class KivQelElementPairKind : std::int8_t {
  ConstraintMapNumMap,
  ConstraintMapIntMap,
  NumVarMapNumMap,
  IntVarMapIntMap,
  NumVarMapIntMap,
  IntVarMapNumMap,
  ConstraintNum,
  NumVarNum,
};

// One pair kind: the element (first) and its values (second).
template <class First, class Second, KivQelElementPairKind Kind>
class KivQelElementPairT : public KivQelElementPairI {
public:
  // Map pairs: both maps present ("ASSERT FAILED: Empty Handle in KivMap::getNbDim" /
  // "...getTotalSize") with the same dimension count and total size, else
  // KivMapsDimensionException with the two sizes and names. Single pairs store as given.
  KivQelElementPairT(KivEnvI* env, First first, Second second);
  ~KivQelElementPairT() override = default;
  bool accept(KivQelElementPairVisitor& visitor) override;
  const First& getFirst() const { return first_; }
  const Second& getSecond() const { return second_; }

private:
  First first_;
  Second second_;
};

using KivQelElementPairConstraintMapNumMapI =
    KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::ConstraintMapNumMap>;
using KivQelElementPairConstraintMapIntMapI =
    KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::ConstraintMapIntMap>;
using KivQelElementPairNumVarMapNumMapI =
    KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::NumVarMapNumMap>;
using KivQelElementPairIntVarMapIntMapI =
    KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::IntVarMapIntMap>;
using KivQelElementPairNumVarMapIntMapI =
    KivQelElementPairT<KivExtractableMap, KivIntMap, KivQelElementPairKind::NumVarMapIntMap>;
using KivQelElementPairIntVarMapNumMapI =
    KivQelElementPairT<KivExtractableMap, KivNumMap, KivQelElementPairKind::IntVarMapNumMap>;
using KivQelElementPairConstraintNumI =
    KivQelElementPairT<KivConstraintI*, KivNum, KivQelElementPairKind::ConstraintNum>;
using KivQelElementPairNumVarNumI = KivQelElementPairT<KivNumVarI*, KivNum, KivQelElementPairKind::NumVarNum>;

// The visit operations, one per pair kind; each answers false to stop the walk.
class KivQelElementPairVisitor {
public:
  virtual ~KivQelElementPairVisitor();
  virtual bool visitConstraintMapNumMap(KivQelElementPairConstraintMapNumMapI& pair) = 0;
  virtual bool visitConstraintMapIntMap(KivQelElementPairConstraintMapIntMapI& pair) = 0;
  virtual bool visitNumVarMapNumMap(KivQelElementPairNumVarMapNumMapI& pair) = 0;
  virtual bool visitIntVarMapIntMap(KivQelElementPairIntVarMapIntMapI& pair) = 0;
  virtual bool visitNumVarMapIntMap(KivQelElementPairNumVarMapIntMapI& pair) = 0;
  virtual bool visitIntVarMapNumMap(KivQelElementPairIntVarMapNumMapI& pair) = 0;
  virtual bool visitConstraintNum(KivQelElementPairConstraintNumI& pair) = 0;
  virtual bool visitNumVarNum(KivQelElementPairNumVarNumI& pair) = 0;
};

// A visitor that refuses (answers false for) every pair kind it does not override.
class KivQelElementPairRefusingVisitor : public KivQelElementPairVisitor {
public:
  bool visitConstraintMapNumMap(KivQelElementPairConstraintMapNumMapI&) override { return false; }
  bool visitConstraintMapIntMap(KivQelElementPairConstraintMapIntMapI&) override { return false; }
  bool visitNumVarMapNumMap(KivQelElementPairNumVarMapNumMapI&) override { return false; }
  bool visitIntVarMapIntMap(KivQelElementPairIntVarMapIntMapI&) override { return false; }
  bool visitNumVarMapIntMap(KivQelElementPairNumVarMapIntMapI&) override { return false; }
  bool visitIntVarMapNumMap(KivQelElementPairIntVarMapNumMapI&) override { return false; }
  bool visitConstraintNum(KivQelElementPairConstraintNumI&) override { return false; }
  bool visitNumVarNum(KivQelElementPairNumVarNumI&) override { return false; }
};

// The pairs given to one owner, in the order they were added; owns them.
class KivQelElementPairListI : public KivEnvObjectI {
public:
  explicit KivQelElementPairListI(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelElementPairListI() override;
  // Takes the pair.
  void add(KivQelElementPairI* pair);
  KivInt getSize() const { return static_cast<KivInt>(pairs_.size()); }
  // Each pair in order; false at the first pair that answers false.
  bool accept(KivQelElementPairVisitor& visitor);

private:
  std::vector<std::unique_ptr<KivQelElementPairI>> pairs_;
};

// Owners of pair lists keep them here: made on the first pair, deleted with the owner.
class KivQelElementPairOwner {
public:
  KivQelElementPairListI* getPairList() const { return pairs_.get(); }
  bool hasPairs() const { return pairs_ != nullptr; }
  // Drops every pair.
  void clearPairs() { pairs_.reset(); }

protected:
  void addPair(KivEnvI* env, KivQelElementPairI* pair);

private:
  std::unique_ptr<KivQelElementPairListI> pairs_;
};

// A basis of the LP/MIP solver object: the statuses of the whole problem's rows and columns, or of
// the variables of the pairs given to it (a map of numeric variables with a map of integers).
class KivQelSorvoBasisI : public KivEnvObjectI, public KivQelElementPairOwner {
public:
  explicit KivQelSorvoBasisI(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelSorvoBasisI() override;
  KivQelSorvoBasisI(const KivQelSorvoBasisI&) = delete;
  KivQelSorvoBasisI& operator=(const KivQelSorvoBasisI&) = delete;

  void addPair(const KivExtractableMap& variables, const KivIntMap& statuses);

  // Reads the basis: with pairs, the variables' statuses into the pairs' integer maps; otherwise
  // the whole problem's into the arrays (status -2 for a problem with neither rows nor columns).
  bool getBasis(KivSorvoI* solver);
  // Gives the basis to the solver: the pairs' statuses, else the stored arrays (status -2 with
  // nothing stored, -3 when the problem's sizes changed).
  bool apply(KivSorvoI* solver);
  // Frees the arrays: status -1, no rows, no columns.
  void clear();

  // -1 not applied/read, -2 nothing to apply/read, -3 size mismatch, else the library's code.
  std::int32_t getStatus() const { return status_; }
  std::int32_t getNumRows() const { return numRows_; }
  std::int32_t getNumCols() const { return numCols_; }
  const std::int32_t* getRowStatuses() const { return rowStatus_; }
  const std::int32_t* getColStatuses() const { return colStatus_; }

private:
  bool applyPairs(KivSorvoI* solver);
  bool applyArrays(KivSorvoI* solver);

  std::int32_t status_ = -1;
  std::int32_t numRows_ = 0;
  std::int32_t numCols_ = 0;
  std::int32_t* rowStatus_ = nullptr;
  std::int32_t* colStatus_ = nullptr;
};

// Start vectors of the LP/MIP solver object: the first MIP start of the problem (column indexes
// and values), or the values of the variables of the pairs given to it.
class KivQelSorvoVectorsI : public KivEnvObjectI, public KivQelElementPairOwner {
public:
  explicit KivQelSorvoVectorsI(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelSorvoVectorsI() override;
  KivQelSorvoVectorsI(const KivQelSorvoVectorsI&) = delete;
  KivQelSorvoVectorsI& operator=(const KivQelSorvoVectorsI&) = delete;

  // Numeric variables with numbers; integer variables with integers.
  void addNumPair(const KivExtractableMap& variables, const KivNumMap& values);
  void addIntPair(const KivExtractableMap& variables, const KivIntMap& values);

  // Reads: with pairs, the solver's values of the variables into the value maps; otherwise the
  // problem's first MIP start (status -2 when there is none).
  bool getVectors(KivSorvoI* solver);
  // Gives the values to the solver: the pairs' as the LP starting point, or as the one MIP start
  // of a MIP (earlier starts deleted); else the stored MIP start.
  bool apply(KivSorvoI* solver);
  void clear();

  std::int32_t getStatus() const { return status_; }
  std::int32_t getNumRows() const { return numRows_; }
  std::int32_t getNumCols() const { return numCols_; }
  std::int32_t getCount() const { return count_; }
  const std::int32_t* getIndices() const { return indices_; }
  const KivNum* getValues() const { return values_; }

private:
  bool applyPairs(KivSorvoI* solver);
  bool applyArrays(KivSorvoI* solver);

  std::int32_t status_ = -1;
  std::int32_t numRows_ = 0;
  std::int32_t numCols_ = 0;
  std::int32_t count_ = 0;
  std::int32_t* indices_ = nullptr;
  KivNum* values_ = nullptr;
};
