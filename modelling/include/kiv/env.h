// The environment: root object of the modelling layer. It owns memory, identities, the attached
// algorithms, streams, the symbol table and the per-environment services of other subsystems.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <thread>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivAny2BoolHashTable;
class KivAttachedAlgorithmI;
class KivBaseDeleterI;
class KivBaseEnvMutex;
class KivChange;
class KivClassIndex;
class KivDestroyableI;
class KivDestroyableRegistry;
class KivEndCollectionCallbackI;
class KivEndWatchTable;
class KivEnvCopyTable;
class KivEnvIdTable;
class KivEnvLargeBlockList;
class KivEnvSizePool;
class KivExtractableArray;
class KivExtractableI;
class KivIntRangeI;
class KivIntSharedDomainHash;
class KivIntVarDomainI;
class KivLocalEnvI;
class KivMapExtractIndexI;
class KivNamedPropertyI;
class KivNumRangeI;
class KivNumSharedDomainHash;
class KivNumVarDomainI;
class KivNumVarI;
class KivObjectBase;
class KivPlugInRegistry;
class KivPropertyHolder;
class KivQelDisplayI;
class KivRandom;
class KivRecycleBinI;
class KivSymbol;
class KivSymbolI;
class KivSymbolTable;
class KivTimer;
class KivUniqueRandomI;
class KivVarDomainI;

// Cell of a linear term (24 bytes): variable, next cell, coefficient.
struct KivTermCell {
  KivNumVarI* variable;
  KivTermCell* next;
  KivNum coefficient;
};

// Cell of a quadratic term (32 bytes): the variable with the larger identity, the one with the
// smaller identity, next cell, coefficient.
struct KivQuadTermCell {
  KivNumVarI* first;
  KivNumVarI* second;
  KivQuadTermCell* next;
  KivNum coefficient;
};

// Function of the language runtime that adds its extractors to a model evaluator or an expander.
using KivExtractorHook = void (*)(KivAlgorithmI* algorithm);
// Makes a model evaluator for an algorithm.
using KivEvaluatorFactory = KivAlgorithmI* (*)(KivEnvI* env, KivAlgorithmI* algorithm);
// Makes the default expander of an environment.
using KivExpanderFactory = KivAlgorithmI* (*)(KivEnvI* env);

// Words that other subsystems fill on first use.
enum KivEnvSlot : int {
  KivEnvSlotRefCountManager = 0,
  KivEnvSlotSchedGlobalExtractable = 1,
  KivEnvSlotEndCollectionCallback = 2,
  KivEnvSlotQelLocationFactory = 3,
  KivEnvSlotCount = 16,
};

// Handle of an environment: one pointer to a KivEnvI.
class KivEnv {
public:
  // "KivEnv has been requested to abort."
  class AbortException : public KivException {
  public:
    AbortException();
    AbortException(const AbortException&) = default;
    AbortException& operator=(const AbortException&) = default;
    ~AbortException() override;
  };
  // "Incompatible memory manager"
  class IncompatibleMemoryManagerException : public KivException {
  public:
    IncompatibleMemoryManagerException();
    IncompatibleMemoryManagerException(const IncompatibleMemoryManagerException&) = default;
    IncompatibleMemoryManagerException& operator=(const IncompatibleMemoryManagerException&) = default;
    ~IncompatibleMemoryManagerException() override;
  };

  // Makes a new environment (heap); KivMemoryException when that fails.
  KivEnv();
  KivEnv(KivEnvI* impl) : impl_(impl) {}
  // The environment behind a memory manager.
  explicit KivEnv(const KivMemoryManager& memoryManager);

  KivEnvI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // Ends the environment and deletes its implementation; the handle becomes empty.
  void end();

  // A memory manager over the environment's allocator object.
  KivMemoryManager getMemoryManager() const;
  // The shared random generator (made on first use); KivEmptyHandleException on an empty handle.
  KivRandom getRandom() const;
  // The symbol of a text; KivEmptyHandleException on an empty handle.
  KivSymbol makeSymbol(const char* text) const;

  bool operator==(const KivEnv& other) const { return impl_ == other.impl_; }

private:
  KivEnvI* impl_;
};

// The implementation of an environment. Its fields are public: the services of the environment are
// built by several parts of the modelling layer which keep their state here.
class KivEnvI {
public:
  static constexpr KivInt MaxPools = 60;
  static constexpr KivInt DefaultLimit = 4001;

  // Creation: allocation part, streams, timer, allocator object, symbol table, identity table,
  // plug-in registry, term-cell pools and recycle bin.
  KivEnvI();
  ~KivEnvI();
  KivEnvI(const KivEnvI&) = delete;
  KivEnvI& operator=(const KivEnvI&) = delete;

  // Ends the environment: deletes its objects and frees all its memory. Nothing made on it may be
  // used afterwards; the owner deletes the implementation afterwards.
  void end();

  // ---- memory --------------------------------------------------------------------------------
  void* alloc(std::size_t size);
  // `size` zero bytes, given back with free: a large block is asked zeroed from the system, a
  // pool's cell is filled.
  void* allocZeroed(std::size_t size);
  void free(void* p, std::size_t size);
  // Allocation and release straight from the pools, bypassing an installed local environment and
  // the thread and disabled tests (for the environment's own tables).
  void* poolAlloc(std::size_t size);
  void poolFree(void* p, std::size_t size);
  KivTermCell* newTermCell(KivNumVarI* variable, KivNum coefficient);
  KivQuadTermCell* newQuadTermCell(KivNumVarI* a, KivNumVarI* b, KivNum coefficient);
  void freeTermCell(KivTermCell* cell);
  void freeQuadTermCell(KivQuadTermCell* cell);
  // Bytes in use.
  KivInt getMemoryUsage() const;
  // Copy of a text (length + 1 bytes) from the environment; null stays null.
  char* copyString(const char* text);
  // Releases a copy made by copyString; null does nothing.
  void freeString(const char* text);
  KivMadrigoAlloc* getAllocator() const { return allocator; }
  KivMemoryManager getMemoryManager() const { return KivMemoryManager(allocator); }
  bool isPooling() const { return pooling != 0; }
  // Binds the allocator to the calling thread; later use from another thread raises
  // KivEnvAllocatorThreadMismatch. unbindOwnerThread drops the binding.
  void bindOwnerThread();
  void unbindOwnerThread();
  bool isAllocatorThread() const;
  void setAllocationDisabled(bool disabled) { allocationDisabled = disabled ? 1 : 0; }
  // Installs a local environment (the previous one is kept in it) / removes it again.
  void installLocalEnv(KivLocalEnvI* local);
  void removeLocalEnv(KivLocalEnvI* local);
  KivLocalEnvI* getLocalEnv() const { return localEnv; }

  // ---- identities, algorithms, change broadcast, mark arrays ---------------------------------
  // Gives the extractable its identity (stored in it and returned).
  KivInt registerId(KivExtractableI* extractable);
  // Gives the extractable's identity back; its identity becomes -1.
  void releaseId(KivExtractableI* extractable);
  KivEnvIdTable* getIdTable() const { return ids; }
  void attachAlgorithm(KivAttachedAlgorithmI* algorithm);
  void detachAlgorithm(KivAttachedAlgorithmI* algorithm);
  // Detaches the algorithm and tells every notified plug-in (KivAlgorithmI derives from
  // KivAttachedAlgorithmI; the conversion happens where the algorithm class is complete).
  template <class Algorithm>
  void removeAlgorithm(Algorithm* algorithm) {
    detachAlgorithm(algorithm);
    notifyAlgorithmRemoved(algorithm);
  }
  // Tells every notified plug-in that the algorithm is removed.
  void notifyAlgorithmRemoved(KivAlgorithmI* algorithm);
  KivAttachedAlgorithmI* getAlgorithms() const { return algorithms; }
  // The change of one extractable: notified plug-ins, then every attached algorithm that has
  // it extracted; refusals are merged into one KivAlgorithm::CannotChangeException.
  void notifyChange(KivExtractableI* extractable, KivChange* change);
  // A change that concerns no single extractable.
  void broadcastChange(KivChange* change);
  // A cleared (or reused) array with a word per identity; KivNotSupportedOperation when mark
  // arrays are not enabled.
  KivInt* takeMarkArray();
  void returnMarkArray(KivInt* words);
  void setMarkArraysEnabled(bool enabled) { markArraysEnabled = enabled ? 1 : 0; }

  // ---- symbols (defined with the symbol table) ------------------------------------------------
  const char* intern(const char* text);
  KivSymbolI* makeSymbol(const char* text);
  KivSymbolI* findSymbol(const char* text);
  bool symbolTableHas(const char* key);
  KivSymbolTable* getSymbolTable() const { return symbols; }

  // ---- streams and display ---------------------------------------------------------------------
  std::ostream& getOutputStream() const { return *out; }
  std::ostream& getWarningStream() const { return *warning; }
  std::ostream& getErrorStream() const { return *error; }
  std::ostream& getNullStream() const;
  void setOutputStream(std::ostream& os) { out = &os; }
  void setWarningStream(std::ostream& os) { warning = &os; }
  void setErrorStream(std::ostream& os) { error = &os; }
  // Bit 0x20 of flags: modelling-layer display form.
  bool isVerboseDisplay() const { return (flags & 0x20) != 0; }
  // While normalisation is off, linear terms keep repeated variables and zero coefficients
  // (KivNumLinTermI::normalize does nothing) and the LP/MIP binding passes plain linear ranges on
  // as they are. Off at creation.
  bool isNormalizationOff() const { return noNormalization != 0; }
  void setNormalizationOff(bool off) { noNormalization = off ? 1 : 0; }
  // Registers the language runtime's display object; a different second one raises KivWrongUsage.
  void registerDisplayCallback(KivQelDisplayI* display);
  KivQelDisplayI* getDisplayCallback() const { return displayCallback; }
  bool hasDisplayCallback() const { return displayCallback != nullptr; }

  // ---- hooks and factories ---------------------------------------------------------------------
  // Installing another factory drops the base expander made by the default factories (with its
  // model evaluator), so that the next use makes the new factory's.
  void setEvaluatorFactory(KivEvaluatorFactory factory);
  KivEvaluatorFactory getEvaluatorFactory() const { return evaluatorFactory; }
  void setExpanderFactory(KivExpanderFactory factory);
  KivExpanderFactory getExpanderFactory() const { return expanderFactory; }
  void setEvaluatorExtractorHook(KivExtractorHook hook) { evaluatorExtractorHook = hook; }
  KivExtractorHook getEvaluatorExtractorHook() const { return evaluatorExtractorHook; }
  void setExpanderExtractorHook(KivExtractorHook hook) { expanderExtractorHook = hook; }
  KivExtractorHook getExpanderExtractorHook() const { return expanderExtractorHook; }
  // The default expander, made on first use by the expander factory (null without factory).
  KivAlgorithmI* getExpander();
  // The model evaluator of the default expander (defined with the algorithm base).
  KivAlgorithmI* getDefaultEvaluator();
  bool getExpandProducts() const { return expandProducts != 0; }
  void* getSlot(KivEnvSlot slot) const { return slots[slot]; }
  // The end-collection callback registered in the environment (KivEndCollectionCallbackI::Register),
  // or null; whether one is registered.
  KivEndCollectionCallbackI* getEndCollectionCallback() const {
    return static_cast<KivEndCollectionCallbackI*>(slots[KivEnvSlotEndCollectionCallback]);
  }
  bool hasEndCollectionCallback() const { return slots[KivEnvSlotEndCollectionCallback] != nullptr; }
  void setSlot(KivEnvSlot slot, void* value) { slots[slot] = value; }

  // ---- state -----------------------------------------------------------------------------------
  bool isEnding() const { return ending != 0; }
  // True from the start of end() on: what an algorithm still holds of the environment then is
  // freed with it, and no extractable may be destroyed one by one any more.
  bool hasEndBegun() const { return ended_; }
  KivTimer* getTimer() const { return timer; }
  KivBaseEnvMutex* getMutex() const { return mutex; }
  void setMutex(KivBaseEnvMutex* m) { mutex = m; }

  // ---- services of other parts (defined with them) ----------------------------------------------
  // Random generator, made on first use under the mutex.
  KivUniqueRandomI* getRandom();
  // Object-to-boolean table, made on first use with 31 buckets.
  KivAny2BoolHashTable* getAny2BoolTable();
  // Plug-in registry and destroyable objects.
  KivPlugInRegistry* getPlugInRegistry() const { return plugIns; }
  void addDestroyable(KivDestroyableI* object);
  void removeDestroyable(KivDestroyableI* object);
  void removeDeleter();
  KivBaseDeleterI* getDeleter() const { return deleter; }
  void setDeleter(KivBaseDeleterI* d) { deleter = d; }
  // Destruction of extractables and the recycle bin.
  void destroyExtractable(KivExtractableI* extractable, KivBool flag);
  void destroyExtractables(const KivExtractableArray& array, KivBool flag, KivBool notify);
  void endExtractableNow(KivExtractableI* extractable, KivBool keepMemory, KivBool sendChange);
  void removeFromAll(const KivExtractableArray& array);
  void releaseExpr(KivExtractableI* expression);
  void releaseObject(KivExtractableI* object);
  void deleteUnlessRecycled(KivExtractableI* extractable);
  // The map index object for a map key, made in this environment (kiv/map_index.h): constant
  // keys give constant indexes, expression keys indexes over their expression.
  KivMapExtractIndexI* makeMapIndex(const KivObjectBase& key);
  // Copy table and shared domains.
  KivExtractableI* getCopy(KivExtractableI* extractable);
  KivExtractableI* getCopyWithExpander(KivExtractableI* extractable);
  void setCopy(KivExtractableI* extractable, KivExtractableI* copy);
  KivInt getCopyCount() const;
  void truncateCopies(KivInt count);
  // Shared (or, under a local environment, private) domain records; for [0, 1] a Boolean record.
  KivVarDomainI* getIntDomain(KivInt lower, KivInt upper);
  KivVarDomainI* getIntDomain(KivIntRangeI* range);
  // Null for the default bounds [0, +infinity].
  KivVarDomainI* getNumDomain(KivNum lower, KivNum upper);
  KivVarDomainI* getNumDomain(KivNumRangeI* range);
  // Named properties of the environment.
  void setAnyProperty(const char* name, void* value);
  void* getAnyProperty(const char* name) const;
  KivNamedPropertyI* getProperty(const char* name) const;
  bool hasProperty(const char* name) const;
  void removeProperty(const char* name);
  void addProperty(KivNamedPropertyI* property);

  // ---- fields, in order ------------------------------------------------------------------------
  KivInt flags = 0;
  KivInt memoryManagerOn = 0;
  KivBool noNormalization = 0;
  // allocation part
  KivEnvSizePool* pools[MaxPools] = {};
  KivEnvLargeBlockList* largeBlocks = nullptr;
  KivInt limit = DefaultLimit;
  KivInt poolCount = 0;
  KivInt pooling = 0;
  KivLocalEnvI* localEnv = nullptr;
  KivInt lockChanges = 0;
  KivInt allocationDisabled = 0;
  KivInt ownerThreadSet = 0;
  std::thread::id* ownerThread = nullptr;
  // identities and algorithms
  KivInt markArraysEnabled = 0;
  KivInt* markArrays = nullptr;
  KivSymbolTable* symbols = nullptr;
  KivEnvIdTable* ids = nullptr;
  KivClassIndex* classIndex = nullptr;
  KivAttachedAlgorithmI* algorithms = nullptr;
  KivInt termCellSize = 24;
  KivInt quadCellSize = 32;
  KivEnvSizePool* termCells = nullptr;
  KivEnvSizePool* quadCells = nullptr;
  KivPlugInRegistry* plugIns = nullptr;
  // streams
  std::ostream* out = nullptr;
  std::ostream* warning = nullptr;
  std::ostream* error = nullptr;
  std::ostream* nullStream = nullptr;
  KivTimer* timer = nullptr;
  // services made on first use
  KivEnvCopyTable* copies = nullptr;
  KivDestroyableRegistry* destroyables = nullptr;
  KivBaseDeleterI* deleter = nullptr;
  KivInt ending = 0;
  KivUniqueRandomI* random = nullptr;
  KivMadrigoAlloc* allocator = nullptr;
  KivAlgorithmI* expander = nullptr;
  KivAny2BoolHashTable* any2Bool = nullptr;
  // Watches on the end of extractables (kiv/end_watch.h), made on the first watch.
  KivEndWatchTable* endWatches = nullptr;
  KivBaseEnvMutex* mutex = nullptr;
  KivPropertyHolder* properties = nullptr;
  KivRecycleBinI* activeRecycleBin = nullptr;
  KivRecycleBinI* recycleBin = nullptr;
  KivIntRangeI* intRangeKey = nullptr;
  KivNumRangeI* numRangeKey = nullptr;
  KivIntSharedDomainHash* intDomains = nullptr;
  KivNumSharedDomainHash* numDomains = nullptr;
  void* slots[KivEnvSlotCount] = {};
  KivQelDisplayI* displayCallback = nullptr;
  KivExtractorHook evaluatorExtractorHook = nullptr;
  KivExtractorHook expanderExtractorHook = nullptr;
  KivEvaluatorFactory evaluatorFactory = nullptr;
  KivExpanderFactory expanderFactory = nullptr;
  KivInt expandProducts = 1;

private:
  void checkAllocation() const;
  void releaseTermCell(KivEnvSizePool* pool, void* cell);
  void* popQuadCell();
  KivInt* newMarkArray();
  void freeMarkArrays();
  // Frees the term-cell pools, allocator object, mutex, mark arrays, null stream and all pools.
  void releaseMemory();
  // Notified plug-ins of the registry hear a change (extractable null for a broadcast).
  void notifyPlugIns(KivChange* change, KivExtractableI* extractable);
  void notifyAlgorithmRemovedToPlugIns(KivAlgorithmI* algorithm);
  // Steps of creation and end that belong to the services of other parts.
  void makeSymbolTable();
  void makePlugInRegistry();
  void makeRecycleBin();
  // Tells every watcher that the environment ends and deletes the watch table.
  void endEndWatches();
  void dropDefaultExpander();
  void endDestroyables();
  void endDeleter();
  void endLiveExtractables();
  void endPlugInRegistry();
  void endCopyTable();
  void endMutex();

  bool ended_ = false;
};
