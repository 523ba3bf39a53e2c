// Request caches: per request, the rows that earlier executions found for the current condition
// values. An n-ary cache holds row arrays, a unary cache single rows. The hash tables behind them
// belong to the tuple set and are shared by the requests of one signature on it. Integer, float
// and object caches look their tables up through an array of pointers to the conditions' value
// words (nothing copied per lookup); cell caches copy the conditions' cells into an array of their
// own. Up to 32 conditions the tables use functions fixed for their arity; beyond, the key carries
// its own length in front.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/env_hash_table.h"
#include "kiv/memory.h"
#include "kiv/tuple_cell.h"

class KivArrayI;
class KivTupleRequestI;

// The key store of the request caches of one tuple set: blocks taken from the environment and
// given back all at once by reset (or when the pool ends).
class KivRequestKeyPool : public KivEnvObjectI {
public:
  explicit KivRequestKeyPool(KivEnvI* env) : KivEnvObjectI(env) {}
  KivRequestKeyPool(const KivRequestKeyPool&) = delete;
  KivRequestKeyPool& operator=(const KivRequestKeyPool&) = delete;
  ~KivRequestKeyPool() override;

  // size bytes, 8-byte aligned, valid until reset.
  void* alloc(std::size_t size);
  // Gives back the most recent allocation of that size (anything else waits for reset).
  void release(void* block, std::size_t size);
  void reset();
  KivInt getBlockCount() const { return blockCount_; }

private:
  struct Chunk {
    Chunk* previous;
    std::size_t capacity;
    std::size_t used;
  };
  Chunk* top_ = nullptr;
  KivInt blockCount_ = 0;
};

// The families of value words: how a word is hashed and compared.
struct KivRequestIntWords {
  static KivInt hash(KivInt* const* key, KivInt n, KivInt b);
  static bool equal(KivInt* const* a, KivInt* const* b, KivInt n);
};
struct KivRequestNumWords {
  static KivInt hash(KivInt* const* key, KivInt n, KivInt b);
  static bool equal(KivInt* const* a, KivInt* const* b, KivInt n);
};
struct KivRequestAnyWords {
  static KivInt hash(KivInt* const* key, KivInt n, KivInt b);
  static bool equal(KivInt* const* a, KivInt* const* b, KivInt n);
};

// The shared table of one signature: keys are pointer arrays to stored words; values row arrays
// (n-ary, owned: deleted with the table) or rows (unary).
template <class Words, class V>
class KivRequestWordTable : public KivEnvHashTable<KivInt**, V> {
public:
  using Base = KivEnvHashTable<KivInt**, V>;
  // With the functions fixed for n conditions (2 to 32), or the general ones (n above 32).
  KivRequestWordTable(KivTableMemory memory, KivInt n, typename Base::HashFunction hash,
                      typename Base::EqualFunction equal)
      : Base(memory, 31, hash, equal), arity_(n) {}
  ~KivRequestWordTable() override;
  KivInt getArity() const { return arity_; }

private:
  KivInt arity_;
};

using KivMultipleIntHashTable = KivRequestWordTable<KivRequestIntWords, KivArrayI*>;
using KivMultipleNumHashTable = KivRequestWordTable<KivRequestNumWords, KivArrayI*>;
using KivMultipleAnyHashTable = KivRequestWordTable<KivRequestAnyWords, KivArrayI*>;
using KivMultipleUnaryIntHashTable = KivRequestWordTable<KivRequestIntWords, KivInt>;
using KivMultipleUnaryNumHashTable = KivRequestWordTable<KivRequestNumWords, KivInt>;
using KivMultipleUnaryAnyHashTable = KivRequestWordTable<KivRequestAnyWords, KivInt>;

// The tables of requests that mix float conditions with others: keys are cell arrays (owned).
class KivQueryDataTableHash : public KivEnvHashTable<KivTupleCellArrayI*, KivArrayI*> {
public:
  KivQueryDataTableHash(KivTableMemory memory, KivInt n);
  // Deletes every key and every row array.
  ~KivQueryDataTableHash() override;
};
class KivQueryUnaryDataTableHash : public KivEnvHashTable<KivTupleCellArrayI*, KivInt> {
public:
  KivQueryUnaryDataTableHash(KivTableMemory memory, KivInt n);
  // Deletes every key.
  ~KivQueryUnaryDataTableHash() override;
};

// The tables fixed for n conditions (2 to 32); KivWrongUsage "KivTupleRequestI::create...
// CacheHashTable : bad size" otherwise.
KivMultipleIntHashTable* createIntCacheHashTable(KivEnvI* env, KivInt n);
KivMultipleUnaryIntHashTable* createIntUnaryCacheHashTable(KivEnvI* env, KivInt n);
KivMultipleNumHashTable* createNumCacheHashTable(KivEnvI* env, KivInt n);
KivMultipleUnaryNumHashTable* createNumUnaryCacheHashTable(KivEnvI* env, KivInt n);
KivMultipleAnyHashTable* createAnyCacheHashTable(KivEnvI* env, KivInt n);
KivMultipleUnaryAnyHashTable* createAnyUnaryCacheHashTable(KivEnvI* env, KivInt n);
// The general tables (key word 0 holds the arity).
template <class Words, class V>
KivRequestWordTable<Words, V>* createGeneralCacheHashTable(KivEnvI* env, KivInt n);

// ---- caches ----------------------------------------------------------------------------------------

class KivTupleRequestCacheI : public KivEnvObjectI {
public:
  KivTupleRequestCacheI(KivEnvI* env, KivRequestKeyPool* pool);
  KivTupleRequestCacheI(const KivTupleRequestCacheI&) = delete;
  KivTupleRequestCacheI& operator=(const KivTupleRequestCacheI&) = delete;
  // Deletes emptyResult.
  ~KivTupleRequestCacheI() override;
  // The rows stored for the current values (owned by the table): null when none, emptyResult for
  // an entry without array.
  virtual KivArrayI* lookup() = 0;
  // Stores the rows under a copy of the current values: 1 added (the table owns the rows), 0 an
  // equal key was present (nothing changed, the caller keeps the rows).
  virtual KivBool insert(KivArrayI* rows) = 0;
  KivArrayI* getEmptyResult() const { return emptyResult_; }

protected:
  KivArrayI* emptyResult_;
  KivRequestKeyPool* pool_;
};

class KivTupleRequestUnaryCacheI : public KivEnvObjectI {
public:
  KivTupleRequestUnaryCacheI(KivEnvI* env, KivRequestKeyPool* pool) : KivEnvObjectI(env), pool_(pool) {}
  KivTupleRequestUnaryCacheI(const KivTupleRequestUnaryCacheI&) = delete;
  KivTupleRequestUnaryCacheI& operator=(const KivTupleRequestUnaryCacheI&) = delete;
  ~KivTupleRequestUnaryCacheI() override;
  // The row stored for the current values, -1 when none.
  virtual KivInt lookup() = 0;
  virtual KivBool insert(KivInt row) = 0;

protected:
  KivRequestKeyPool* pool_;
};

// The integer, float and object caches over a key of pointers to the value words. General: the key
// holds the arity pointer first.
template <class Words, bool General>
class KivWordNaryCacheI : public KivTupleRequestCacheI {
public:
  using Table = KivRequestWordTable<Words, KivArrayI*>;
  KivWordNaryCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivInt n, KivInt** key, Table* table)
      : KivTupleRequestCacheI(env, pool), arity_(n), key_(key), table_(table) {}
  // Removes the entry of the current values (its rows deleted).
  ~KivWordNaryCacheI() override;
  KivArrayI* lookup() override;
  KivBool insert(KivArrayI* rows) override;
  KivInt getArity() const { return arity_; }
  Table* getTable() const { return table_; }

private:
  KivInt arity_;
  KivInt** key_;
  Table* table_;
};

template <class Words, bool General>
class KivWordUnaryCacheI : public KivTupleRequestUnaryCacheI {
public:
  using Table = KivRequestWordTable<Words, KivInt>;
  KivWordUnaryCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivInt n, KivInt** key, Table* table)
      : KivTupleRequestUnaryCacheI(env, pool), arity_(n), key_(key), table_(table) {}
  ~KivWordUnaryCacheI() override;
  KivInt lookup() override;
  KivBool insert(KivInt row) override;
  Table* getTable() const { return table_; }

private:
  KivInt arity_;
  KivInt** key_;
  Table* table_;
};

using KivSimplifiedNaryIntCacheI = KivWordNaryCacheI<KivRequestIntWords, false>;
using KivSimplifiedNaryNumCacheI = KivWordNaryCacheI<KivRequestNumWords, false>;
using KivSimplifiedNaryAnyCacheI = KivWordNaryCacheI<KivRequestAnyWords, false>;
using KivNaryIntCacheI = KivWordNaryCacheI<KivRequestIntWords, true>;
using KivNaryNumCacheI = KivWordNaryCacheI<KivRequestNumWords, true>;
using KivNaryAnyCacheI = KivWordNaryCacheI<KivRequestAnyWords, true>;
using KivSimplifiedNaryIntUnaryCacheI = KivWordUnaryCacheI<KivRequestIntWords, false>;
using KivSimplifiedNaryNumUnaryCacheI = KivWordUnaryCacheI<KivRequestNumWords, false>;
using KivSimplifiedNaryAnyUnaryCacheI = KivWordUnaryCacheI<KivRequestAnyWords, false>;
using KivNaryIntUnaryCacheI = KivWordUnaryCacheI<KivRequestIntWords, true>;
using KivNaryNumUnaryCacheI = KivWordUnaryCacheI<KivRequestNumWords, true>;
using KivNaryAnyUnaryCacheI = KivWordUnaryCacheI<KivRequestAnyWords, true>;

// The cell caches: the conditions' cells copied into `cells` before each lookup.
class KivNaryCellCacheI : public KivTupleRequestCacheI {
public:
  KivNaryCellCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivTupleRequestI* request, KivQueryDataTableHash* table);
  ~KivNaryCellCacheI() override;
  KivArrayI* lookup() override;
  KivBool insert(KivArrayI* rows) override;

private:
  KivTupleRequestI* request_;
  KivTupleCellArrayI* cells_;
  KivQueryDataTableHash* table_;
};

class KivNaryCellUnaryCacheI : public KivTupleRequestUnaryCacheI {
public:
  KivNaryCellUnaryCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivTupleRequestI* request,
                         KivQueryUnaryDataTableHash* table);
  ~KivNaryCellUnaryCacheI() override;
  KivInt lookup() override;
  KivBool insert(KivInt row) override;

private:
  KivTupleRequestI* request_;
  KivTupleCellArrayI* cells_;
  KivQueryUnaryDataTableHash* table_;
};
