/*
 * Holds the index-based object containers, the graph walks and the model cloning. Sets and maps
 * use an object's index as the slot number, so membership takes one lookup and gaps hold null. The
 * traverser walks down through arguments with an explicit stack, while ZovLaReachUp climbs through
 * users. Cloning combines these parts: a post-order walk reaches arguments before their users, and
 * cloneObject places each copy in the target under its source index, where later copies find it.
 * Guards undo the partial work when an exception passes through.
 */
#include "zovp/la/la_containers.h"

#include <cstring>
#include <ostream>

#include "zovp/la/la_classes.h"

// ---------------------------------------------------------------------------------------------
// Object sets and maps

ZovLaObjectSet::~ZovLaObjectSet() { members_.release(); }

// Adding an object again leaves the count alone, since it rises only when the slot was empty. An
// object with index 5 makes an empty set grow to six slots.
void ZovLaObjectSet::add(ZovLaObject* object) {
  std::int64_t index = object->getIndex();
  members_.growTo(index + 1, nullptr);
  if (!members_[index]) ++count_;
  members_[index] = object;
}

void ZovLaObjectSet::remove(const ZovLaObject* object) {
  // The lookup goes by index, not by address, so the object should come from the same model as the
  // members.
  std::int64_t index = object->getIndex();
  if (index >= members_.size || !members_[index]) return;
  members_[index] = nullptr;
  --count_;
}

void ZovLaObjectSet::addArray(const ZovLaObject* array) {
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) add(array->getArgument(i));
}

void ZovLaObjectSet::addSet(const ZovLaObjectSet& other) {
  for (Iterator it(other); it.ok(); ++it) add(*it);
}

void ZovLaObjectSet::removeSet(const ZovLaObjectSet& other) {
  for (Iterator it(other); it.ok(); ++it) remove(*it);
}

ZovLaObjectSet::Iterator::Iterator(const ZovLaObjectSet& set, int opCode)
    : ZovLaObjectIterator(const_cast<ZovLaObjectSet*>(&set)) {
  take(set.members_, false, opCode);
}

ZovLaObjectIntMap::~ZovLaObjectIntMap() { pairs_.release(); }

void ZovLaObjectIntMap::set(ZovLaObject* object, std::int64_t value) {
  std::int64_t index = object->getIndex();
  pairs_.growTo(index + 1, ZovLaObjectPair{nullptr, 0});
  // A second value for the same object replaces the first without changing the count.
  if (!pairs_[index].object) ++count_;
  pairs_[index] = ZovLaObjectPair{object, value};
}

ZovLaObjectIntMap::Iterator::Iterator(const ZovLaObjectIntMap& map)
    : ZovLaObjectIterator(const_cast<ZovLaObjectIntMap*>(&map)) {
  for (const ZovLaObjectPair& pair : map.pairs_)
    if (pair.object) snapshot_.push(pair.object);
  finish();
}

// ---------------------------------------------------------------------------------------------
// Traversal

ZovLaTraverser::~ZovLaTraverser() = default;

// visit is asked before the visited mark is tested, so with unique set it still sees an object
// once for every parent that offers it, and a refusal leaves the object unmarked.
void ZovLaTraverser::offer(ZovLaObject* object, ZovLaObject* parent, bool unique) {
  if (!visit(object, parent)) return;
  if (unique) {
    std::int64_t index = object->getIndex();
    visited_.growTo(index + 1, 0);
    if (visited_[index]) return;
    visited_[index] = 1;
  }
  stack_.push(ZovLaObjectPair{object, -1});
}

// Each stack entry pairs an object with the position of its next argument, where -1 means not
// entered yet. For a + b in post-order the root goes from -1 to 0, a is offered and finished, then
// b, and the root is processed last. Without unique, a shared object is walked once per path, so
// the graph must be acyclic unless visit cuts it.
void ZovLaTraverser::traverse(ZovLaObject* root, bool preOrder, bool unique) {
  // Only the stack is reset here. The visited marks stay, so a later unique walk skips what an
  // earlier one has entered.
  stack_.clear();
  offer(root, nullptr, unique);
  while (!stack_.empty()) {
    ZovLaObjectPair& top = stack_.back();
    ZovLaObject* object = top.object;
    if (top.value >= object->getArgumentCount()) {
      stack_.pop();
      if (!preOrder) process(object);
    } else if (top.value == -1) {
      top.value = 0;
      if (preOrder) process(object);
    } else {
      // The top may move when the stack grows: read the argument before offering it.
      ZovLaObject* argument = object->getArgument(top.value++);
      offer(argument, object, unique);
    }
  }
}

void ZovLaAllVarSeeker::Traverser::process(ZovLaObject* object) {
  if (object->getOpCode() == ZovLaOp_IntVar) seeker_.add(object);
}

// An object without users is already a top. Tops are not entered in reached_ here, as there is
// nothing above them to walk.
void ZovLaReachUp::seed(ZovLaObject* object) {
  if (reached_.contains(object)) return;
  if (object->getUserCount() == 0)
    tops_.add(object);
  else
    work_.push(object);
}

void ZovLaReachUp::process() {
  while (!work_.empty()) {
    ZovLaObject* object = work_.pop();
    // An object can be pushed once for each path that leads to it, so the test is repeated when it
    // is taken off the list.
    if (reached_.contains(object)) continue;
    for (std::int64_t u = 0; u < object->getUserCount(); ++u) {
      ZovLaObject* user = object->getUser(u);
      if (reached_.contains(user)) continue;
      if (user->getUserCount() > 0)
        work_.push(user);
      else
        tops_.add(user);
    }
    reached_.add(object);
  }
}

// ---------------------------------------------------------------------------------------------
// Cloning

namespace {
// Gives a half-made clone back to its allocator when an exception leaves the cloning.
struct CloneGuard {
  ZovAllocator& allocator;
  ZovLaModel* model;
  ~CloneGuard() {
    if (model) ZovDeleteLaModel(allocator, model);
  }
};
// Destroys a copied object that could not be completed.
struct CopyGuard {
  ZovLaModel* target;
  ZovLaObject* copy;
  ~CopyGuard() {
    if (copy) target->destroyObject(copy);
  }
};

ZovLaModel* newModel(ZovAllocator& allocator, ZovMessageManager* diagnostics, KivCPI* solver) {
  void* storage = allocator.allocate(sizeof(ZovLaModel));
  if (!storage) ZovLaThrowNoMemory();
  // Frees the raw storage if the model's constructor throws. Once the constructor has returned,
  // storage is nulled and the caller owns the model.
  struct Release {
    ZovAllocator& allocator;
    void* storage;
    ~Release() {
      if (storage) allocator.free(storage, sizeof(ZovLaModel));
    }
  } release{allocator, storage};
  auto* model = ::new (storage) ZovLaModel(diagnostics, solver);
  release.storage = nullptr;
  return model;
}
}  // namespace

void ZovLaModel::copyInto(ZovLaModel* target, const ZovLaObject* const* roots, std::int64_t n) const {
  ZovLaCloneTraverser traverser(this, target);
  // With preOrder false, arguments are handed over before the objects that use them, which is the
  // order cloneObject needs to link its copies.
  for (std::int64_t i = 0; i < n; ++i) traverser.traverse(const_cast<ZovLaObject*>(roots[i]), false, false);
}

ZovLaModel* ZovLaModel::clone(ZovAllocator& allocator) const {
  CloneGuard guard{allocator, newModel(allocator, diagnostics_, solver_)};
  AddedObjectIterator added(const_cast<ZovLaModel&>(*this));
  copyInto(guard.model, added.data(), added.count());
  ZovLaModel* model = guard.model;
  // Clearing the guard hands the model to the caller; until then an exception deletes it.
  guard.model = nullptr;
  return model;
}

ZovLaModel* ZovLaModel::cloneSubset(ZovAllocator& allocator, std::int64_t n, const std::int64_t* indexes) const {
  CloneGuard guard{allocator, newModel(allocator, diagnostics_, solver_)};
  ZovLaModel* target = guard.model;
  copySubsetInto(target, n, indexes);
  guard.model = nullptr;
  return target;
}

// Copies the objects at the given indexes with all they depend on, then leaves just the listed
// ones added among the boolean expressions and constraints. Indexes without an object are skipped.
void ZovLaModel::copySubsetInto(ZovLaModel* target, std::int64_t n, const std::int64_t* indexes) const {
  ZovLaCloneTraverser traverser(this, target);
  for (std::int64_t i = 0; i < n; ++i)
    if (ZovLaObject* root = getObject(indexes[i])) traverser.traverse(root, false, false);
  // A constraint added in the source may arrive as an operand of a listed one and still be marked
  // as added. The mark is dropped from all such objects first and then restored for the listed
  // roots, so the two loops cannot be swapped. Objects of other types keep their mark.
  for (ZovLaObject* object : target->objects_) {
    if (!object || !object->isAdded() ||
        (object->getTypeCode() != ZovLaType_BoolExpr && object->getTypeCode() != ZovLaType_Constraint))
      continue;
    target->setAdded(object, false);
    target->noteUnused(object);
  }
  for (std::int64_t i = 0; i < n; ++i)
    if (ZovLaObject* object = target->getObject(indexes[i])) target->setAdded(object, true);
}

ZovLaObject* ZovLaModel::cloneObject(const ZovLaObject* object, ZovLaModel* target) const {
  std::uint64_t size = object->getSize();
  void* storage = target->allocate(size);
  if (!storage) ZovLaThrowNoMemory();
  // Until copyOwnedBlocks has returned, a failure frees just the raw bytes, without running a
  // destructor on a half-detached object. After that CopyGuard takes over and destroys the copy
  // properly.
  ZovLaStorageGuard storageGuard{target, storage, size};
  std::memcpy(storage, static_cast<const void*>(object), size);
  auto* copy = static_cast<ZovLaObject*>(storage);
  // Detach the copy from the source before anything can fail, so that its destructor only
  // touches what the target gave it.
  copy->model_ = target;
  copy->users_ = nullptr;
  copy->userCount_ = 0;
  copy->userCapacity_ = 0;
  copy->arguments_ = nullptr;
  copy->argumentCount_ = 0;
  object->copyOwnedBlocks(*copy, *target);
  storageGuard.storage = nullptr;
  CopyGuard copyGuard{target, copy};
  std::int64_t n = object->argumentCount_;
  if (n > 0) {
    auto** arguments =
        static_cast<ZovLaObject**>(target->allocate(static_cast<std::uint64_t>(n) * sizeof(ZovLaObject*)));
    if (!arguments) ZovLaThrowNoMemory();
    // The slots are nulled before the copy takes the array, so destroying a partly linked copy
    // finds null rather than stray pointers.
    for (std::int64_t i = 0; i < n; ++i) arguments[i] = nullptr;
    copy->arguments_ = arguments;
    copy->argumentCount_ = static_cast<std::int32_t>(n);
  }
  std::int64_t index = object->index_;
  target->objects_.growTo(index + 1, nullptr);
  // The copy keeps the source's index, so an index means the same object in both models and the
  // argument lookup below can rely on it.
  target->objects_[index] = copy;
  ++target->opCounts_[copy->getOpCode()];
  if (copy->isAdded() && copy->getOpCode() == ZovLaOp_False) ++target->addedFalseCount_;
  if (const char* name = getName(index)) target->setName(copy, name);
  if (index < locations_.size) target->setIndexRecord(index, locations_[index]);
  // Keeps new objects of the target clear of the copied indexes: a copy at index 7 raises a next
  // index of 3 to 8.
  if (target->nextIndex_ < index + 1) target->nextIndex_ = index + 1;
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovLaObject* source = object->arguments_[i];
    ZovLaObject* argument = source ? target->getObject(source->index_) : nullptr;
    // An argument with no counterpart in the target leaves a null slot.
    if (!argument) continue;
    // The slot is filled after addUser has returned, so if that throws, the copy does not claim a
    // link its argument does not know of.
    argument->addUser(copy);
    copy->arguments_[i] = argument;
  }
  copyGuard.copy = nullptr;
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Formatters

void ZovLaObjectNameFormatter::print(std::ostream& os) const {
  if (const char* name = object_.getModel()->getName(object_)) {
    os << name;
    return;
  }
  // An unnamed object is shown by its function name and index, joined by an underscore.
  os << ZovLaFunctionCodeNames[object_.getOpCode()] << '_' << object_.getIndex();
}

void ZovLaObjectFormatter::print(std::ostream& os) const { object_.display(os); }
