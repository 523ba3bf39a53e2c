// Request caches, their shared tables and the key pool of a tuple set.
#include "kiv/tuple_request_cache.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "kiv/array.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/number.h"
#include "kiv/owned.h"
#include "kiv/tuple_cell_hash.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request.h"

// ---- the key pool ------------------------------------------------------------------------------------

namespace {
constexpr std::size_t ChunkBytes = 4096;
// Rounds up to the next multiple of 8, so 13 becomes 20 and then 16, while 16 stays 16.
std::size_t roundUp(std::size_t size) { return (size + 7) & ~std::size_t(7); }
}  // namespace

KivRequestKeyPool::~KivRequestKeyPool() { reset(); }

// Hands out blocks by advancing used within the top chunk. When the request doesn't fit, a new
// chunk goes on top, and the space left in the older one stays idle until reset().
void* KivRequestKeyPool::alloc(std::size_t size) {
  // An empty request still takes 8 bytes, so two such blocks never share an address. release()
  // must repeat this rounding to find the same block.
  size = roundUp(size == 0 ? 8 : size);
  if (!top_ || top_->capacity - top_->used < size) {
    // A request above 4096 bytes gets a chunk of exactly its rounded size: 5000 bytes gives
    // capacity 5000, which this block fills at once.
    std::size_t capacity = size > ChunkBytes ? size : ChunkBytes;
    auto* chunk = static_cast<Chunk*>(KivEnvAllocBlock(env_, sizeof(Chunk) + capacity));
    chunk->previous = top_;
    chunk->capacity = capacity;
    chunk->used = 0;
    top_ = chunk;
  }
  // The data area starts right behind the Chunk header, which is what top_ + 1 points to.
  void* block = reinterpret_cast<char*>(top_ + 1) + top_->used;
  top_->used += size;
  ++blockCount_;
  return block;
}

// Takes back only the newest block of the top chunk, and size must be the one given to alloc().
// Any other block is silently left in place until reset().
void KivRequestKeyPool::release(void* block, std::size_t size) {
  size = roundUp(size == 0 ? 8 : size);
  if (!top_ || top_->used < size) return;
  // With used at 48 and a size of 16, the newest block starts at offset 32; a block at another
  // offset is not the last one and must not move used.
  if (reinterpret_cast<char*>(top_ + 1) + top_->used - size != block) return;
  top_->used -= size;
  --blockCount_;
}

// Frees the chunks from newest to oldest. Every block handed out before becomes invalid, including
// keys that a table still points to.
void KivRequestKeyPool::reset() {
  while (top_) {
    // The link lives inside the chunk, so it is read before the chunk is freed.
    Chunk* previous = top_->previous;
    KivEnvFreeBlock(env_, top_, sizeof(Chunk) + top_->capacity);
    top_ = previous;
  }
  blockCount_ = 0;
}

// ---- word families ------------------------------------------------------------------------------------

namespace {

// The PJW step on 64-bit words (only bits 28 to 31 folded back).
KivInt pjw(KivInt* const* key, KivInt n, KivInt b, KivInt (*word)(KivInt)) {
  std::uint64_t h = 0;
  for (KivInt i = 0; i < n; ++i) {
    // Unsigned arithmetic lets large sums wrap without undefined behaviour. Words 1 and 2 give 1,
    // then 16 + 2 = 18, which is bucket 8 of 10.
    h = 16 * h + static_cast<std::uint64_t>(word(*key[i]));
    std::uint64_t g = h & 0xF0000000ULL;
    // For h = 0x10000005, g is 0x10000000; clearing it leaves 5, and g >> 24 adds 0x10, giving
    // 0x15.
    if (g != 0) h = h ^ g ^ (g >> 24);
  }
  // The remainder lies in 0 to b - 1, so b must be positive.
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(b));
}

// Negates in unsigned arithmetic because the most negative value has no positive counterpart. 5
// and -5 hash alike, and only the equality function tells them apart.
KivInt absoluteWord(KivInt v) {
  auto u = static_cast<std::uint64_t>(v);
  return static_cast<KivInt>(v < 0 ? 0 - u : u);
}
// Hashes the number's integer value instead of its bits, since 0.0 and -0.0 are equal numbers with
// different bits and must land in the same bucket.
KivInt clampedWord(KivInt v) { return absoluteWord(KivClampToInt(std::bit_cast<KivNum>(v))); }

}  // namespace

KivInt KivRequestIntWords::hash(KivInt* const* key, KivInt n, KivInt b) { return pjw(key, n, b, absoluteWord); }
bool KivRequestIntWords::equal(KivInt* const* a, KivInt* const* b, KivInt n) {
  for (KivInt i = 0; i < n; ++i)
    if (*a[i] != *b[i]) return false;
  return true;
}

KivInt KivRequestNumWords::hash(KivInt* const* key, KivInt n, KivInt b) { return pjw(key, n, b, clampedWord); }
// Compares as numbers, not as words, so two different bit patterns can still be the same key. The
// hash has to agree with this.
bool KivRequestNumWords::equal(KivInt* const* a, KivInt* const* b, KivInt n) {
  for (KivInt i = 0; i < n; ++i)
    if (!(std::bit_cast<KivNum>(*a[i]) == std::bit_cast<KivNum>(*b[i]))) return false;
  return true;
}

KivInt KivRequestAnyWords::hash(KivInt* const* key, KivInt n, KivInt b) {
  std::uint64_t h = 0;
  // The shift shrinks from n to 1, which makes the result depend on word order: for n = 2 and word
  // hashes 3 and 5, h is 3 << 2 = 12, then 17 << 1 = 34. The remainder by 64 keeps the shift below
  // the word width for long keys.
  for (KivInt i = 0; i < n; ++i) h = (h + static_cast<std::uint64_t>(KivHashInteger(*key[i], b))) << ((n - i) % 64);
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(b));
}
bool KivRequestAnyWords::equal(KivInt* const* a, KivInt* const* b, KivInt n) {
  return KivRequestIntWords::equal(a, b, n);
}

// ---- the functions of the tables ----------------------------------------------------------------------

namespace {

// Turns a word family into the plain function pointers a table takes. Those have no arity
// parameter, so the arity is either fixed at compile time or read from the key itself.
template <class Words>
struct WordFunctions {
  using Hash = KivInt (*)(KivInt**, KivInt);
  using Equal = KivBool (*)(KivInt**, KivInt**);

  template <KivInt N>
  static KivInt hashFixed(KivInt** key, KivInt b) {
    return Words::hash(key, N, b);
  }
  template <KivInt N>
  static KivBool equalFixed(KivInt** a, KivInt** b) {
    return Words::equal(a, b, N) ? 1 : 0;
  }
  // Word 0 holds the arity.
  static KivInt hashGeneral(KivInt** key, KivInt b) { return Words::hash(key + 1, *key[0], b); }
  static KivBool equalGeneral(KivInt** a, KivInt** b) {
    // Keys of different length can share a bucket, so the arity is compared first; without this
    // the loop could read past the end of the shorter key.
    if (*a[0] != *b[0]) return 0;
    return Words::equal(a + 1, b + 1, *a[0]) ? 1 : 0;
  }

  struct Pair {
    Hash hash;
    Equal equal;
  };
  template <std::size_t... I>
  static constexpr std::array<Pair, sizeof...(I)> makeTable(std::index_sequence<I...>) {
    // Expands to one pair per index, so the position in the array is also the arity compiled into
    // both functions.
    return {Pair{&hashFixed<KivInt(I)>, &equalFixed<KivInt(I)>}...};
  }
  // Entry n serves n conditions (entries 0 and 1 are never used).
  static constexpr std::array<Pair, 33> fixed = makeTable(std::make_index_sequence<33>());
};

template <class Words, class V>
KivRequestWordTable<Words, V>* createFixed(KivEnvI* env, KivInt n, const char* message) {
  // Must come before the array access, because fixed has entries 0 to 32 only.
  if (n < 2 || n > 32) throw KivWrongUsage(message);
  const auto& pair = WordFunctions<Words>::fixed[static_cast<std::size_t>(n)];
  return new (env->getAllocator()) KivRequestWordTable<Words, V>(env->getAllocator(), n, pair.hash, pair.equal);
}

}  // namespace

// The key carries its own arity, so the functions work for any length. Here n is only passed on to
// the table's constructor and does not limit the keys.
template <class Words, class V>
KivRequestWordTable<Words, V>* createGeneralCacheHashTable(KivEnvI* env, KivInt n) {
  return new (env->getAllocator()) KivRequestWordTable<Words, V>(
      env->getAllocator(), n, &WordFunctions<Words>::hashGeneral, &WordFunctions<Words>::equalGeneral);
}

template <class Words, class V>
KivRequestWordTable<Words, V>::~KivRequestWordTable() {
  // Tables of row arrays own their values and delete them; tables of KivInt have nothing to free.
  // Keys are not deleted in either case, as the word caches take them from the pool.
  if constexpr (std::is_pointer_v<V>) {
    for (auto it = this->iterator(); it.ok(); ++it) delete it.getValue();
  }
  this->clear();
}

// The template bodies are defined in this source file, so each combination used elsewhere needs
// its instantiation here, or linking fails.
template class KivRequestWordTable<KivRequestIntWords, KivArrayI*>;
template class KivRequestWordTable<KivRequestNumWords, KivArrayI*>;
template class KivRequestWordTable<KivRequestAnyWords, KivArrayI*>;
template class KivRequestWordTable<KivRequestIntWords, KivInt>;
template class KivRequestWordTable<KivRequestNumWords, KivInt>;
template class KivRequestWordTable<KivRequestAnyWords, KivInt>;
template KivMultipleIntHashTable* createGeneralCacheHashTable<KivRequestIntWords, KivArrayI*>(KivEnvI*, KivInt);
template KivMultipleNumHashTable* createGeneralCacheHashTable<KivRequestNumWords, KivArrayI*>(KivEnvI*, KivInt);
template KivMultipleAnyHashTable* createGeneralCacheHashTable<KivRequestAnyWords, KivArrayI*>(KivEnvI*, KivInt);
template KivMultipleUnaryIntHashTable* createGeneralCacheHashTable<KivRequestIntWords, KivInt>(KivEnvI*, KivInt);
template KivMultipleUnaryNumHashTable* createGeneralCacheHashTable<KivRequestNumWords, KivInt>(KivEnvI*, KivInt);
template KivMultipleUnaryAnyHashTable* createGeneralCacheHashTable<KivRequestAnyWords, KivInt>(KivEnvI*, KivInt);

KivMultipleIntHashTable* createIntCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestIntWords, KivArrayI*>(env, n, "KivTupleRequestI::createIntCacheHashTable : bad size");
}
// Stores a single row number per key instead of an array. A bad size gives the same message as the
// array version.
KivMultipleUnaryIntHashTable* createIntUnaryCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestIntWords, KivInt>(env, n, "KivTupleRequestI::createIntCacheHashTable : bad size");
}
KivMultipleNumHashTable* createNumCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestNumWords, KivArrayI*>(env, n, "KivTupleRequestI::createNumCacheHashTable : bad size");
}
KivMultipleUnaryNumHashTable* createNumUnaryCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestNumWords, KivInt>(env, n, "KivTupleRequestI::createNumCacheHashTable : bad size");
}
KivMultipleAnyHashTable* createAnyCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestAnyWords, KivArrayI*>(env, n, "KivTupleRequestI::createAnyCacheHashTable : bad size");
}
KivMultipleUnaryAnyHashTable* createAnyUnaryCacheHashTable(KivEnvI* env, KivInt n) {
  return createFixed<KivRequestAnyWords, KivInt>(env, n, "KivTupleRequestI::createAnyCacheHashTable : bad size");
}

// ---- cell tables -----------------------------------------------------------------------------------------

KivQueryDataTableHash::KivQueryDataTableHash(KivTableMemory memory, KivInt n)
    : KivEnvHashTable(memory, n, &KivHashPlainCellsSum, &KivEqualPlainCells) {}

// Unlike the word tables, this one owns its keys as well as its row arrays, because the cell
// caches allocate each stored key separately.
KivQueryDataTableHash::~KivQueryDataTableHash() {
  for (auto it = iterator(); it.ok(); ++it) {
    delete it.getKey();
    delete it.getValue();
  }
  clear();
}

KivQueryUnaryDataTableHash::KivQueryUnaryDataTableHash(KivTableMemory memory, KivInt n)
    : KivEnvHashTable(memory, n, &KivHashPlainCellsSum, &KivEqualPlainCells) {}

KivQueryUnaryDataTableHash::~KivQueryUnaryDataTableHash() {
  // Values are plain row numbers, so only the keys need deleting.
  for (auto it = iterator(); it.ok(); ++it) delete it.getKey();
  clear();
}

// ---- caches ------------------------------------------------------------------------------------------------

KivTupleRequestCacheI::KivTupleRequestCacheI(KivEnvI* env, KivRequestKeyPool* pool)
    : KivEnvObjectI(env), emptyResult_(new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8)), pool_(pool) {}

// lookup() in the derived caches can return emptyResult_, so callers must not delete that array or
// use it after the cache is gone.
KivTupleRequestCacheI::~KivTupleRequestCacheI() { delete emptyResult_; }
KivTupleRequestUnaryCacheI::~KivTupleRequestUnaryCacheI() = default;

namespace {

// A copy of the current values with the shape of a live key: a value block and a pointer block.
KivInt** copyWordKey(KivRequestKeyPool* pool, KivInt* const* key, KivInt m) {
  // A live key points at variables that change later, so the stored key needs its own values. Live
  // words 4 and 9 become values {4, 9} with pointers to those two slots. m must be at least 1,
  // since releaseWordKey() finds the values through the first pointer.
  auto* values = static_cast<KivInt*>(pool->alloc(sizeof(KivInt) * static_cast<std::size_t>(m)));
  auto* pointers = static_cast<KivInt**>(pool->alloc(sizeof(KivInt*) * static_cast<std::size_t>(m)));
  for (KivInt i = 0; i < m; ++i) {
    values[i] = *key[i];
    pointers[i] = &values[i];
  }
  return pointers;
}

void releaseWordKey(KivRequestKeyPool* pool, KivInt** stored, KivInt m) {
  KivInt* values = stored[0];
  // The pointer block was allocated last, so it goes back first. In the reverse order the pool
  // would ignore the values block and keep its space until reset().
  pool->release(stored, sizeof(KivInt*) * static_cast<std::size_t>(m));
  pool->release(values, sizeof(KivInt) * static_cast<std::size_t>(m));
}

// Gives access to the node itself, and so to the stored key and value, using the table's own hash
// and equality functions. Returns null when nothing matches.
template <class Table, class Key>
typename Table::Node* findNode(const Table* table, Key key) {
  // Without buckets the count given to the hash function could be zero, and the remainder would
  // divide by it.
  if (!table->hasBuckets()) return nullptr;
  KivInt i = table->getHashFunction()(key, table->getBucketCount());
  if (i < 0 || i >= table->getBucketCount()) kiv_detail::hashTableBadIndex();
  for (auto* node = table->getBucket(i); node; node = node->next)
    if (table->getEqualFunction()(node->key, key)) return node;
  return nullptr;
}

// Copies the current cells of the conditions into the array, which must have room for
// request->getSize() entries.
void fillCells(const KivTupleRequestI* request, KivTupleCellArrayI* cells) {
  KivInt n = request->getSize();
  for (KivInt i = 0; i < n; ++i) (*cells)[i] = request->getCondition(i)->getCell();
}

}  // namespace

// Drops the one entry that matches the values key_ points to now; entries for other values stay in
// the table. The variables behind key_ must therefore still be alive.
template <class Words, bool General>
KivWordNaryCacheI<Words, General>::~KivWordNaryCacheI() {
  if (auto* node = findNode(table_, key_)) {
    // The rows are deleted while the node still exists, because remove() ends its use.
    delete node->value;
    table_->remove(key_);
  }
}

// Null means the key is not cached, while an entry stored with null rows yields emptyResult_, so
// callers can tell "unknown" from "known to be empty".
template <class Words, bool General>
KivArrayI* KivWordNaryCacheI<Words, General>::lookup() {
  KivArrayI* rows = nullptr;
  if (table_->lookup(key_, rows) != 0) return nullptr;
  return rows ? rows : emptyResult_;
}

// On success the rows belong to the table, which deletes them later. On 0 they stay with the
// caller.
template <class Words, bool General>
KivBool KivWordNaryCacheI<Words, General>::insert(KivArrayI* rows) {
  // A general key has the arity in front, so arity 3 means copying 4 words.
  KivInt m = General ? arity_ + 1 : arity_;
  KivInt** stored = copyWordKey(pool_, key_, m);
  if (table_->addUnique(stored, rows) != 0) {
    // The copy was not taken up by the table, and its blocks are the newest in the pool, so their
    // space can be reused at once.
    releaseWordKey(pool_, stored, m);
    return 0;
  }
  return 1;
}

template <class Words, bool General>
KivWordUnaryCacheI<Words, General>::~KivWordUnaryCacheI() {
  if (findNode(table_, key_)) table_->remove(key_);
}

template <class Words, bool General>
KivInt KivWordUnaryCacheI<Words, General>::lookup() {
  // A miss gives -1, so a stored row of -1 could not be told from a missing entry.
  KivInt row = -1;
  if (table_->lookup(key_, row) != 0) return -1;
  return row;
}

template <class Words, bool General>
KivBool KivWordUnaryCacheI<Words, General>::insert(KivInt row) {
  KivInt m = General ? arity_ + 1 : arity_;
  KivInt** stored = copyWordKey(pool_, key_, m);
  if (table_->addUnique(stored, row) != 0) {
    releaseWordKey(pool_, stored, m);
    return 0;
  }
  return 1;
}

template class KivWordNaryCacheI<KivRequestIntWords, false>;
template class KivWordNaryCacheI<KivRequestNumWords, false>;
template class KivWordNaryCacheI<KivRequestAnyWords, false>;
template class KivWordNaryCacheI<KivRequestIntWords, true>;
template class KivWordNaryCacheI<KivRequestNumWords, true>;
template class KivWordNaryCacheI<KivRequestAnyWords, true>;
template class KivWordUnaryCacheI<KivRequestIntWords, false>;
template class KivWordUnaryCacheI<KivRequestNumWords, false>;
template class KivWordUnaryCacheI<KivRequestAnyWords, false>;
template class KivWordUnaryCacheI<KivRequestIntWords, true>;
template class KivWordUnaryCacheI<KivRequestNumWords, true>;
template class KivWordUnaryCacheI<KivRequestAnyWords, true>;

// cells_ is a working array owned by the cache and refilled for each operation. The table is only
// referenced, never deleted here.
KivNaryCellCacheI::KivNaryCellCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivTupleRequestI* request,
                                     KivQueryDataTableHash* table)
    : KivTupleRequestCacheI(env, pool),
      request_(request),
      cells_(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), request->getSize())),
      table_(table) {}

KivNaryCellCacheI::~KivNaryCellCacheI() {
  // The request must outlive this cache, because its current cells are read once more to find the
  // entry.
  fillCells(request_, cells_);
  if (auto* node = findNode(table_, cells_)) {
    // The stored key is kept aside because the node is gone after remove(). It is deleted only
    // afterwards, since remove() still has to compare it with cells_.
    KivTupleCellArrayI* key = node->key;
    delete node->value;
    table_->remove(cells_);
    delete key;
  }
  delete cells_;
}

KivArrayI* KivNaryCellCacheI::lookup() {
  fillCells(request_, cells_);
  KivArrayI* rows = nullptr;
  if (table_->lookup(cells_, rows) != 0) return nullptr;
  return rows ? rows : emptyResult_;
}

KivBool KivNaryCellCacheI::insert(KivArrayI* rows) {
  fillCells(request_, cells_);
  // The table needs its own copy, as cells_ is overwritten by the next call.
  auto* stored = new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), *cells_);
  if (table_->addUnique(stored, rows) != 0) {
    // A refused key has no other owner, so it is freed here; the rows remain the caller's.
    delete stored;
    return 0;
  }
  return 1;
}

KivNaryCellUnaryCacheI::KivNaryCellUnaryCacheI(KivEnvI* env, KivRequestKeyPool* pool, KivTupleRequestI* request,
                                               KivQueryUnaryDataTableHash* table)
    : KivTupleRequestUnaryCacheI(env, pool),
      request_(request),
      cells_(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), request->getSize())),
      table_(table) {}

// Works like the array version, except that the value is a plain number and only the stored key
// has to be freed.
KivNaryCellUnaryCacheI::~KivNaryCellUnaryCacheI() {
  fillCells(request_, cells_);
  if (auto* node = findNode(table_, cells_)) {
    KivTupleCellArrayI* key = node->key;
    table_->remove(cells_);
    delete key;
  }
  delete cells_;
}

KivInt KivNaryCellUnaryCacheI::lookup() {
  // Refilled on each call, so the search uses the conditions' present cells and not those of an
  // earlier call.
  fillCells(request_, cells_);
  KivInt row = -1;
  if (table_->lookup(cells_, row) != 0) return -1;
  return row;
}

KivBool KivNaryCellUnaryCacheI::insert(KivInt row) {
  fillCells(request_, cells_);
  auto* stored = new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), *cells_);
  // A nonzero result means the entry was not added, so the copied key is deleted and the table
  // keeps what it had.
  if (table_->addUnique(stored, row) != 0) {
    delete stored;
    return 0;
  }
  return 1;
}
