// Containers and walks of La models: object sets and maps keyed by object index with their
// snapshot iterators, the depth-first traverser and its clone and variable-seeking forms, the
// upward closure of the strong transformer, and the formatters that print La objects in reports.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>

#include "zovp/diagnostics/messages.h"
#include "zovp/kernel/allocators.h"
#include "zovp/la/la_array.h"
#include "zovp/la/la_model.h"

// A set of La objects: a table by object index (a member's slot holds it), on its own allocator.
class ZovLaObjectSet : public ZovFastAllocator {
public:
  ZovLaObjectSet() : members_(this) {}
  ~ZovLaObjectSet() override;
  ZovLaObjectSet(const ZovLaObjectSet&) = delete;
  ZovLaObjectSet& operator=(const ZovLaObjectSet&) = delete;

  bool contains(const ZovLaObject* object) const {
    std::int64_t i = object->getIndex();
    return i < members_.size && members_[i] != nullptr;
  }
  std::int64_t getCount() const { return count_; }
  void add(ZovLaObject* object);
  // Every argument of an array object.
  void addArray(const ZovLaObject* array);
  void addSet(const ZovLaObjectSet& other);
  void removeSet(const ZovLaObjectSet& other);
  void remove(const ZovLaObject* object);

  // Members in index order, filtered by op code (0 for all), from a snapshot.
  class Iterator : public ZovLaObjectIterator {
  public:
    explicit Iterator(const ZovLaObjectSet& set, int opCode = 0);
  };

private:
  ZovLaPtrArray members_;
  std::int64_t count_ = 0;
};

// A map from La objects to signed 64-bit values: (object, value) pairs by object index.
class ZovLaObjectIntMap : public ZovFastAllocator {
public:
  static constexpr std::int64_t Unset = std::numeric_limits<std::int64_t>::max();

  ZovLaObjectIntMap() : pairs_(this) {}
  ~ZovLaObjectIntMap() override;
  ZovLaObjectIntMap(const ZovLaObjectIntMap&) = delete;
  ZovLaObjectIntMap& operator=(const ZovLaObjectIntMap&) = delete;

  // The value, or Unset when the object has none.
  std::int64_t get(const ZovLaObject* object) const {
    std::int64_t i = object->getIndex();
    return i < pairs_.size && pairs_[i].object == object ? pairs_[i].value : Unset;
  }
  void set(ZovLaObject* object, std::int64_t value);
  std::int64_t getCount() const { return count_; }

  // The objects that have a value, in index order, from a snapshot.
  class Iterator : public ZovLaObjectIterator {
  public:
    explicit Iterator(const ZovLaObjectIntMap& map);
  };

private:
  ZovLaPairArray pairs_;
  std::int64_t count_ = 0;
};

// Iterative depth-first walk over argument trees: `visit` decides whether an offered object is
// entered, `process` runs when it is done (post-order) or first entered (pre-order). With the
// unique flag an object is entered once over all walks of the traverser.
class ZovLaTraverser {
public:
  explicit ZovLaTraverser(ZovLaModel* model) : visited_(model), stack_(model) {}
  virtual ~ZovLaTraverser();
  ZovLaTraverser(const ZovLaTraverser&) = delete;
  ZovLaTraverser& operator=(const ZovLaTraverser&) = delete;

  virtual bool visit(ZovLaObject* object, ZovLaObject* parent) = 0;
  virtual void process(ZovLaObject* object) = 0;

  void traverse(ZovLaObject* root, bool preOrder, bool unique);
  // Forgets which objects were entered.
  void resetVisited() { visited_.release(); }

private:
  void offer(ZovLaObject* object, ZovLaObject* parent, bool unique);

  ZovLaArray<std::int64_t> visited_;
  ZovLaPairArray stack_;
};

// Copies what it walks into a target model, each object once, arguments first. Its work arrays
// are the target's: the source is only read, so that several threads can copy one model at once.
class ZovLaCloneTraverser : public ZovLaTraverser {
public:
  ZovLaCloneTraverser(const ZovLaModel* source, ZovLaModel* target)
      : ZovLaTraverser(target), source_(source), target_(target) {}
  bool visit(ZovLaObject* object, ZovLaObject*) override { return target_->getObject(object->getIndex()) == nullptr; }
  void process(ZovLaObject* object) override { source_->cloneObject(object, target_); }

private:
  const ZovLaModel* source_;
  ZovLaModel* target_;
};

// The integer variables an object reaches.
class ZovLaAllVarSeeker : public ZovLaObjectSet {
public:
  explicit ZovLaAllVarSeeker(ZovLaModel* model) : traverser_(model, *this) {}
  void seek(ZovLaObject* root) { traverser_.traverse(root, false, false); }

  class Traverser : public ZovLaTraverser {
  public:
    Traverser(ZovLaModel* model, ZovLaAllVarSeeker& seeker) : ZovLaTraverser(model), seeker_(seeker) {}
    bool visit(ZovLaObject*, ZovLaObject*) override { return true; }
    void process(ZovLaObject* object) override;

  private:
    ZovLaAllVarSeeker& seeker_;
  };

private:
  Traverser traverser_;
};

// The user-less objects above a group of seeds: `reached` collects every object met on the way
// up, `tops` those without users.
class ZovLaReachUp {
public:
  ZovLaReachUp(ZovLaModel* model, ZovLaObjectSet& reached, ZovLaObjectSet& tops)
      : reached_(reached), tops_(tops), work_(model) {}
  void seed(ZovLaObject* object);
  void process();

private:
  ZovLaObjectSet& reached_;
  ZovLaObjectSet& tops_;
  ZovLaPtrArray work_;
};

// Prints a La object in a report in the CP model text format: its name and " = " when it has a
// name or is a variable, then its expression.
class ZovLaObjectFormatter : public ZovFormatter {
public:
  explicit ZovLaObjectFormatter(const ZovLaObject& object) : object_(object) {}
  void print(std::ostream& os) const override;

private:
  const ZovLaObject& object_;
};

// The object's name, or its op code's name, "_" and its index ("IntVar_12").
class ZovLaObjectNameFormatter : public ZovFormatter {
public:
  explicit ZovLaObjectNameFormatter(const ZovLaObject& object) : object_(object) {}
  void print(std::ostream& os) const override;

private:
  const ZovLaObject& object_;
};
