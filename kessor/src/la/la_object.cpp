/*
 * Implements the base node of a model graph: an object holds an array of operands and a growable
 * list of users, both freed through its model. Construction fills the fields and then enters the
 * object in the model, and destruction withdraws it. Replacing an operand updates both directions,
 * since the new operand gains a user entry and the old one loses one. Result type, function name,
 * operand checks, hashing and comparison come from the object's catalog record, with zero or null
 * as the answer for the first two, the hash and the comparison when no record is found.
 */
#include "zovp/la/la_object.h"

#include <cstdint>
#include <cstring>

#include "zovp/catalog/catalog_operand_types.h"
#include "zovp/catalog/catalog_record.h"
#include "zovp/la/la_array.h"
#include "zovp/la/la_model.h"

namespace {
// A count of operands or users in the object's 32-bit field; beyond it the object is refused as
// memory (its array alone would be 16 GB).
std::int32_t heldCount(std::int64_t n) {
  if (n < 0 || n > INT32_MAX) ZovLaThrowNoMemory();
  return static_cast<std::int32_t>(n);
}

// Undoes a base construction that did not finish: the object leaves the model again.
struct EntryGuard {
  ZovLaObject* object;
  void (*undo)(ZovLaObject*);
  ~EntryGuard() {
    // A cleared pointer turns this into a no-op, which is how initialise reports success.
    if (object) undo(object);
  }
};
}  // namespace

ZovLaObject::ZovLaObject(ZovLaModel* model, int opCode, const char* name) {
  initialise(model, opCode, 0, 0, nullptr, name);
}

ZovLaObject::ZovLaObject(ZovLaModel* model, int opCode, std::int64_t argumentCount, ZovLaObject* const* arguments,
                         const char* name) {
  initialise(model, opCode, 0, argumentCount, arguments, name);
}

ZovLaObject::ZovLaObject(ZovLaModel* model, int opCode, int subKind, const char* name) {
  initialise(model, opCode, subKind, 0, nullptr, name);
}

ZovLaObject::ZovLaObject(ZovLaModel* model, int opCode, int subKind, std::int64_t argumentCount,
                         ZovLaObject* const* arguments, const char* name) {
  initialise(model, opCode, subKind, argumentCount, arguments, name);
}

// The operand array is adopted, not copied. releaseArgumentArray later hands it back to the model
// with a size of argumentCount_ slots, so it must have been allocated there with exactly that
// many. A null array gives a count of 0 whatever argumentCount says.
void ZovLaObject::initialise(ZovLaModel* model, int opCode, int subKind, std::int64_t argumentCount,
                             ZovLaObject* const* arguments, const char* name) {
  model_ = model;
  index_ = -1;
  argumentCount_ = arguments ? heldCount(argumentCount) : 0;
  arguments_ = const_cast<ZovLaObject**>(arguments);
  // Only the low eight bits of the sub-kind are kept, so 257 would be stored as 1.
  flags_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(opCode) & OpCodeMask) |
                                      (static_cast<std::uint64_t>(subKind & 0xff) << SubKindShift));
  // C++ does not run the destructor of an object whose constructor throws, so the guard does the
  // withdrawal instead. It is armed before enterObject to cover a throw from there too.
  EntryGuard guard{this, [](ZovLaObject* o) { o->model_->withdraw(o); }};
  model->enterObject(this);
  if (name) model->setName(this, name);
  // The location is filed under index_, which is still -1 before enterObject, so this step has to
  // follow it.
  if (model->getCurrentLocation().isKnown()) model->setIndexRecord(index_, model->takeCurrentLocation());
  guard.object = nullptr;
}

ZovLaObject::~ZovLaObject() { model_->withdraw(this); }

std::int64_t ZovLaObject::getPlainInt(std::int64_t) const { return 0; }

double ZovLaObject::getPlainFloat(std::int64_t) const { return 0; }

void ZovLaObject::copyOwnedBlocks(ZovLaObject&, ZovLaModel&) const {}

void ZovLaObject::resolveType() {
  const ZovLaCatalogRecord* record = findCatalogRecord();
  setTypeCode(record && record->checkArguments(*this) ? record->resultType : 0);
}

const char* ZovLaObject::getFunctionName() const {
  const ZovLaCatalogRecord* record = findCatalogRecord();
  return record ? record->name : nullptr;
}

bool ZovLaObject::acceptsType(std::int64_t position, int type) const {
  return ZovLaRecordAcceptsType(findCatalogRecord(), position, type);
}

std::uint64_t ZovLaObject::hashData() const {
  const ZovLaCatalogRecord* record = findCatalogRecord();
  return record ? record->hashData(*this) : 0;
}

int ZovLaObject::compareData(const ZovLaObject& other) const {
  const ZovLaCatalogRecord* record = findCatalogRecord();
  return record ? record->compareData(*this, other) : 0;
}

// Copies the pointers only. No user entry is made for the operands here; that is left to the
// caller, as setOptionalArgument does.
ZovLaObject** ZovLaObject::makeArgumentArray(ZovLaModel* model, std::int64_t n, const ZovLaObject* const* operands) {
  auto** array = static_cast<ZovLaObject**>(model->allocate(static_cast<std::uint64_t>(n) * sizeof(ZovLaObject*)));
  if (!array) ZovLaThrowNoMemory();
  for (std::int64_t i = 0; i < n; ++i) array[i] = const_cast<ZovLaObject*>(operands[i]);
  return array;
}

// Adds one entry per use, so a user that holds this object in two positions appears twice. A full
// list grows to the next power of two: with 4 of 4 slots taken, 5 are needed and the capacity
// becomes 8.
void ZovLaObject::addUser(ZovLaObject* user) {
  if (userCount_ == userCapacity_) {
    std::int64_t capacity = 1;
    while (capacity < std::int64_t{userCount_} + 1) capacity <<= 1;
    // Called for its check alone: a capacity of 2^31 is refused before anything is allocated.
    heldCount(capacity);
    auto** fresh =
        static_cast<ZovLaObject**>(model_->allocate(static_cast<std::uint64_t>(capacity) * sizeof(ZovLaObject*)));
    if (!fresh) ZovLaThrowNoMemory();
    if (userCount_ > 0) std::memcpy(fresh, users_, static_cast<std::uint64_t>(userCount_) * sizeof(ZovLaObject*));
    if (users_) model_->free(users_, static_cast<std::uint64_t>(userCapacity_) * sizeof(ZovLaObject*));
    users_ = fresh;
    userCapacity_ = static_cast<std::int32_t>(capacity);
  }
  users_[userCount_++] = user;
}

// Sets the exact capacity, which must be at least userCount_ because all entries are copied and
// the count is not changed. Zero just frees the block.
void ZovLaObject::setUsersCapacity(std::int64_t capacity) {
  const std::int32_t held = heldCount(capacity);
  ZovLaObject** fresh = nullptr;
  if (capacity > 0) {
    fresh = static_cast<ZovLaObject**>(model_->allocate(static_cast<std::uint64_t>(capacity) * sizeof(ZovLaObject*)));
    if (!fresh) ZovLaThrowNoMemory();
    if (userCount_ > 0) std::memcpy(fresh, users_, static_cast<std::uint64_t>(userCount_) * sizeof(ZovLaObject*));
  }
  // The old block goes only after the new one is filled, so a failed allocation leaves the list as
  // it was.
  if (users_) model_->free(users_, static_cast<std::uint64_t>(userCapacity_) * sizeof(ZovLaObject*));
  users_ = fresh;
  userCapacity_ = held;
}

void ZovLaObject::releaseUsers() {
  if (users_) model_->free(users_, static_cast<std::uint64_t>(userCapacity_) * sizeof(ZovLaObject*));
  users_ = nullptr;
  userCount_ = 0;
  userCapacity_ = 0;
}

// Does not touch the operands' user lists; entries for this object must be removed first, while
// the operands can still be reached.
void ZovLaObject::releaseArgumentArray() {
  if (arguments_) model_->free(arguments_, static_cast<std::uint64_t>(argumentCount_) * sizeof(ZovLaObject*));
  arguments_ = nullptr;
  argumentCount_ = 0;
}

void ZovLaObject::setArgument(std::int64_t position, ZovLaObject* argument) {
  ZovLaObject* old = arguments_[position];
  if (old == argument) return;
  // Done first because growing the list can throw, and the slot then still holds the old operand
  // with matching user entries.
  argument->addUser(this);
  arguments_[position] = argument;
  if (old) {
    old->removeOneUser(this);
    model_->noteUnused(old);
  }
}

void ZovLaObject::setOptionalArgument(ZovLaObject* argument) {
  if (argumentCount_ > 0) {
    if (argument) {
      setArgument(0, argument);
      return;
    }
    // Read before the array is released, as noteUnused needs the operand afterwards.
    ZovLaObject* old = arguments_[0];
    old->removeOneUser(this);
    releaseArgumentArray();
    model_->noteUnused(old);
    return;
  }
  if (!argument) return;
  arguments_ = makeArgumentArray(model_, 1, &argument);
  argumentCount_ = 1;
  argument->addUser(this);
}

// Drops all entries of this user and keeps the order of the rest.
void ZovLaObject::removeUser(ZovLaObject* user) {
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < userCount_; ++i)
    if (users_[i] != user) users_[kept++] = users_[i];
  userCount_ = static_cast<std::int32_t>(kept);
}

// Drops only the first entry, so a user that still holds this object in another position stays
// listed. An unknown user changes nothing.
void ZovLaObject::removeOneUser(ZovLaObject* user) {
  for (std::int64_t i = 0; i < userCount_; ++i) {
    if (users_[i] != user) continue;
    std::memmove(users_ + i, users_ + i + 1, static_cast<std::uint64_t>(userCount_ - i - 1) * sizeof(ZovLaObject*));
    --userCount_;
    return;
  }
}

// Appends a copy of the other list, which stays unchanged. With 3 own entries, 2 new ones and room
// for 4, the capacity becomes 8.
void ZovLaObject::takeUsers(const ZovLaObject& other) {
  std::int64_t n = other.userCount_;
  if (userCount_ + n > userCapacity_) {
    std::int64_t capacity = 1;
    while (capacity < std::int64_t{userCount_} + n) capacity <<= 1;
    setUsersCapacity(capacity);
  }
  for (std::int64_t i = 0; i < n; ++i) users_[userCount_++] = other.users_[i];
}
