// Tuple-set requests: conjunctive queries over one tuple set. Each condition compares the value at
// one column path of a tuple with the value held in the condition (integer and float conditions:
// equal, at least, at most; object conditions: equal). The conditions are kept in flat column
// order; whoever added a condition may rewrite its value word between executions (the adders hand
// the condition objects out for that). A request is analysed once, which picks the way the set
// answers it, makes its sub-requests on demand, and owns its per-request caches.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/env_hash_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_change_listener.h"

class KivTupleSchemaI;
class KivTupleSetI;
class KivTuplePathListI;
class KivTupleRequestI;
class KivTupleRequestCacheI;
class KivTupleRequestUnaryCacheI;
class KivRequestKeyPool;

// Comparison codes of conditions.
enum KivRequestComparison : std::int32_t {
  KivRequestEqual = 0,
  KivRequestAtLeast = 32,
  KivRequestAtMost = 64,
};

// What the conditions of a request hold.
enum KivRequestKind : std::int32_t {
  KivRequestInts = 0,
  KivRequestNums = 1,
  KivRequestObjects = 2,
  KivRequestMixed = 3,
  KivRequestMixedWithNums = 4,
  KivRequestUnknown = 5,
};

// The tri-state flags of the analysis.
constexpr std::int32_t KivRequestFlagUnset = -1;
constexpr std::int32_t KivRequestFlagTrue = 0;
constexpr std::int32_t KivRequestFlagFalse = 2;

// The shape of a request: the flat column and the comparison of each condition, in order. Requests
// of equal shape on one set share their cache tables.
class KivRequestSignatureI : public KivEnvObjectI {
public:
  KivRequestSignatureI(KivEnvI* env, const KivTupleRequestI& request);
  KivRequestSignatureI(const KivRequestSignatureI&) = delete;
  KivRequestSignatureI& operator=(const KivRequestSignatureI&) = delete;
  ~KivRequestSignatureI() override;

  KivInt getSize() const { return flatColumnIndexes_.getSize(); }
  KivInt getColumn(KivInt i) const { return flatColumnIndexes_[i]; }
  std::int32_t getComparison(KivInt i) const { return static_cast<std::int32_t>(comparisonKinds_[i]); }
  // The same columns with the same comparisons, element by element.
  bool isEqual(const KivRequestSignatureI& other) const;

private:
  KivIntArray flatColumnIndexes_;
  KivIntArray comparisonKinds_;
};

// The registry of request tables on a tuple set: signature to table (owned by whoever registers).
class KivVBHash : public KivEnvHashTable<KivRequestSignatureI*, KivMemoryManagerObjectI*> {
public:
  KivVBHash(KivTableMemory memory, KivInt n);
  // h = h * 4299165699 + column, over the columns; |h| AND (n - 1).
  static KivInt hashSignature(KivRequestSignatureI* signature, KivInt n);
  // Null-safe signature equality.
  static KivBool equalSignatures(KivRequestSignatureI* a, KivRequestSignatureI* b);
};

// Drops the caches of its request on every change of the set, and unbinds it when the set ends.
class KivTupleRequestChangeListenerI : public KivAbstractTupleChangeListenerI {
  KIV_RTTI_DECLARE(KivTupleRequestChangeListenerI)
public:
  // Registers itself with the change notifier of the request's set.
  KivTupleRequestChangeListenerI(KivEnvI* env, KivTupleRequestI* request);
  // Unregisters itself from the set it is registered with (when that set still lives).
  ~KivTupleRequestChangeListenerI() override;

  void change() override;
  void lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells) override;
  void tupleAdded(KivInt row) override;
  // One change for the rows appended together.
  void tuplesAdded(KivInt first, KivInt count) override;
  void tupleRemoved(KivInt row) override;
  void collectionEnded(KivTupleCollectionI* collection) override;

  // Moves the registration to another set (null: none).
  void moveTo(KivTupleSetI* set);
  KivTupleRequestI* getRequest() const { return request_; }

private:
  KivTupleRequestI* request_;
  KivTupleSetI* registeredWith_ = nullptr;
};

class KivTupleRequestI : public KivEnvObjectI {
public:
  // An unbound request over the schema.
  KivTupleRequestI(KivEnvI* env, KivTupleSchemaI* schema);
  // A request bound to the set, over its schema.
  KivTupleRequestI(KivEnvI* env, KivTupleSetI* set);
  KivTupleRequestI(const KivTupleRequestI&) = delete;
  KivTupleRequestI& operator=(const KivTupleRequestI&) = delete;
  // Deletes the caches, the sub-requests, the owned conditions and the listener.
  ~KivTupleRequestI() override;

  // "Select * from " name (or "table") " where " conditions joined by " And ", then a line break.
  virtual void display(std::ostream& os) const;

  // ---- conditions (each adder answers the condition, whose value word may be rewritten) ---------
  // An integer condition; on a float column it becomes a float condition. KivWrongUsage
  // "KivTupleRequestI::addWithoutCopy : KivInt request on non Int column" on another column.
  KivTuplePath* addWithoutCopy(const KivIntArray& path, KivInt value, std::int32_t comparison);
  // KivWrongUsage "KivTupleRequestI::addGeWithoutCopy : KivNum request on non KivNum column".
  KivTuplePath* addGeWithoutCopy(const KivIntArray& path, KivNum value, std::int32_t comparison);
  // An object equality; KivWrongUsage "KivTupleRequestI::addWithoutCopy : KivAny request on non
  // KivAny column".
  KivTuplePath* addWithoutCopy(const KivIntArray& path, void* value);
  KivTuplePath* addInt(KivInt n, const KivInt* positions, KivInt value, std::int32_t comparison);
  KivTuplePath* addNum(KivInt n, const KivInt* positions, KivNum value, std::int32_t comparison);
  // An object condition; a tuple object is expanded into one condition per flat column of its
  // sub-tuple (answers null then).
  KivTuplePath* addAny(KivInt n, const KivInt* positions, void* value);
  // A new array of the conditions on the flat columns of the schema below the positions (existing
  // conditions reused, missing ones added with a zero value), in flat order.
  KivArray expandSubTuple(KivTupleSchemaI* schema, KivInt n, const KivInt* positions);
  bool hasIntCondition(KivInt n, const KivInt* positions, KivInt value) const;
  bool hasNumCondition(KivInt n, const KivInt* positions, KivNum value) const;
  bool hasAnyCondition(KivInt n, const KivInt* positions, void* value) const;

  // ---- analysis, sub-requests and caches ------------------------------------------------------
  // Computes the kind and the flags once.
  void analyze();
  // All conditions but the first (made on first call, with its own tail chain).
  KivTupleRequestI* getTail();
  // The conditions on key columns (with the rest part, made on first call).
  KivTupleRequestI* splitByKey();
  KivTupleRequestI* getRestPart() const { return restPart_; }
  // Builds both caches over the set's shared tables (only while the default evaluator's
  // slicing-cache flag is on, with two or more conditions and an analysed request).
  void buildCaches(KivRequestKeyPool* pool);
  // A one-row result into the unary cache, any other into the n-ary cache; 1 when stored.
  KivBool storeInCache(KivArrayI* result);
  // Deletes the caches of this request and of its sub-requests, whatever the slicing-cache flag.
  void dropCaches();
  // Rebinds the request and its sub-requests (dropping their caches when the set changes).
  void setTupleSet(KivTupleSetI* set);

  KivInt getSize() const;
  KivTuplePathListI* getConditions() const { return conditions_; }
  KivTuplePath* getCondition(KivInt i) const;
  // Flat column of condition i.
  KivInt getFlatColumn(KivInt i) const;
  KivTupleSchemaI* getSchema() const { return schema_; }
  KivTupleSetI* getTupleSet() const { return tupleSet_; }
  std::int32_t getKind() const { return kind_; }
  std::int32_t getExactMatch() const { return exactMatch_; }
  std::int32_t getSubTupleMatch() const { return subTupleMatch_; }
  std::int32_t getKeyCovered() const { return keyCovered_; }
  KivInt getSingleCondition() const { return singleCondition_; }
  KivTupleRequestCacheI* getNaryCache() const { return naryCache_; }
  KivTupleRequestUnaryCacheI* getUnaryCache() const { return unaryCache_; }
  KivTupleRequestChangeListenerI* getChangeListener() const { return changeListener_; }
  void forgetTupleSet() { tupleSet_ = nullptr; }

private:
  // A sub-request sharing some of this request's conditions.
  KivTupleRequestI* makePart() const;
  KivTuplePath* addCondition(const KivIntArray& path, const KivTupleCell& cell, std::int32_t comparison);
  void restoreOrder();
  void computeFlags();
  void clear();
  template <class Table, class NaryCache, class UnaryCache, class General, class GeneralUnary>
  void buildWordCaches(KivRequestKeyPool* pool, const char* noSetMessage);
  void buildCommonCaches(KivRequestKeyPool* pool);
  bool hasCondition(std::int32_t kind, KivInt n, const KivInt* positions, KivInt word) const;

  std::int32_t kind_ = KivRequestUnknown;
  std::int32_t exactMatch_ = KivRequestFlagUnset;
  std::int32_t subTupleMatch_ = KivRequestFlagUnset;
  std::int32_t keyCovered_ = KivRequestFlagUnset;
  KivInt singleCondition_ = 0;
  KivInt ownsConditions_ = 1;
  KivTupleSchemaI* schema_;
  KivTupleSetI* tupleSet_ = nullptr;
  KivTupleRequestCacheI* naryCache_ = nullptr;
  KivTupleRequestUnaryCacheI* unaryCache_ = nullptr;
  KivTupleRequestI* tail_ = nullptr;
  KivTupleRequestI* keyPart_ = nullptr;
  KivTupleRequestI* restPart_ = nullptr;
  KivTupleRequestChangeListenerI* changeListener_ = nullptr;
  KivTuplePathListI* conditions_;
  // The arity word of the general cache keys (more than 32 conditions).
  KivInt arityWord_ = 0;
};

std::ostream& operator<<(std::ostream& os, const KivTupleRequestI& request);
