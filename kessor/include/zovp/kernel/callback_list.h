// Callback lists of engine subjects (function and two data words fired when something happens to
// the subject), with reversible additions and removals, and the engine's random generator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kiv/random.h"

class ZovManagerI;

struct ZovCallbackEntry;
using ZovCallbackFunction = void (*)(void* data1, void* data2, ZovCallbackEntry* entry);
struct ZovCallbackEntry {
  ZovCallbackFunction function;
  void* data1;
  void* data2;
  bool operator==(const ZovCallbackEntry& o) const {
    return function == o.function && data1 == o.data1 && data2 == o.data2;
  }
};

// A list is one pointer word owned by its subject: null, or a block {count, capacity, entries} on
// the manager's general allocator.
class ZovCallbackList {
public:
  static void add(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry);
  static void addReversibly(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry);
  // The entry must be present; it is replaced by the list's last entry.
  static void remove(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry);
  static void removeIfPresent(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry);
  static void removeReversibly(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry);
  static bool contains(void* list, const ZovCallbackEntry& entry);
  static void fire(ZovManagerI* manager, void*& list);
  static void release(ZovManagerI* manager, void*& list);
  static std::int64_t getCount(void* list);
  static std::int64_t getCapacity(void* list);
};

// Firing state and revert log of one manager.
class ZovCallbackManager {
public:
  struct Record {
    void** list;
    ZovCallbackEntry entry;
  };
  explicit ZovCallbackManager(ZovManagerI* manager)
      : manager_(manager), current_(nullptr), position_(0), stamp_(~0ull) {}
  ZovManagerI* getManager() const { return manager_; }

private:
  friend class ZovCallbackList;
  friend class ZovCallbackListRevertI;
  void log(std::vector<Record>& records, void*& list, const ZovCallbackEntry& entry);
  void takeOutOfFiring(void** list, const ZovCallbackEntry& entry);
  ZovManagerI* manager_;
  void** current_;
  std::vector<ZovCallbackEntry> copy_;
  std::int64_t position_;
  std::uint64_t stamp_;
  std::vector<Record> removed_;
  std::vector<Record> added_;
};

// State of the engine's random generator: 532 words on the manager's general allocator.
class ZovKSRSolverRandomStateI : public KivRandomStateI {
public:
  explicit ZovKSRSolverRandomStateI(ZovManagerI* manager);
  ZovManagerI* getManager() const { return manager_; }

private:
  ZovManagerI* manager_;
};

// The engine's random generator: the modelling layer's additive generator with its state on the
// manager; the state survives a reset of the manager's heap through a copy made outside it.
class ZovKSRRandomI : public KivRandomBaseI {
public:
  ZovKSRRandomI(ZovManagerI* manager, std::int64_t seed);
  // Unseeded: a saved state is copied in at once.
  explicit ZovKSRRandomI(ZovManagerI* manager);
  KivNum nextDouble() override;
  double getFloat() { return nextDouble(); }
  // A copy of the state in memory of its own (deleted by the caller).
  std::unique_ptr<KivRandomStateI> saveState() const;
  void restoreState(const KivRandomStateI& saved) { state_->copy(saved); }

private:
  ZovKSRSolverRandomStateI stateObject_;
};
// A generator on the manager's heap.
ZovKSRRandomI* ZovMakeRandom(ZovManagerI* manager, std::int64_t seed);
