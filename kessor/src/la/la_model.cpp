/*
 * Owns the objects of a La model: each entered object gets an index that also selects its slot in
 * the object, name and location tables, and is listed as a user by each of its arguments. An
 * object stays while it is added, kept, or used by one that stays. Objects without users are noted
 * as candidates, and collectGarbage() starts from these, counts which users survive and frees what
 * nothing holds any more. Before that it can post constraints for conditions that a dying
 * division, element access or conversion implied. The makers, size checks and iterators at the end
 * work on the same tables.
 */
#include "zovp/la/la_model.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_terms.h"
#include "zovp/la/model_writer.h"

namespace {
// Boolean expressions count as constraints beside pure ones, so an added variable or numeric
// expression is left out of countTopLevelConstraints().
bool isConstraintType(int type) { return type == ZovLaType_BoolExpr || type == ZovLaType_Constraint; }
}  // namespace

ZovLaObjectIterator::~ZovLaObjectIterator() = default;

// The tables take the model itself as their allocator. This works because the allocator base is
// constructed before the members.
ZovLaModel::ZovLaModel(ZovMessageManager* diagnostics, KivCPI* solver)
    : ZovFastAllocator(solver, "La model"),
      objects_(this),
      names_(this),
      unused_(this),
      candidates_(this),
      candidatePositions_(this),
      diagnostics_(diagnostics),
      solver_(solver),
      locations_(this),
      valueScratch_(this),
      pointerScratch_(this) {}

// The tables are released here, while the allocator base that their memory came from is still
// alive.
ZovLaModel::~ZovLaModel() { clear(); }

// The counterpart of a placement new: the allocator must be the one that gave the memory, and the
// model exactly a ZovLaModel, since the size handed back is that of this class.
void ZovDeleteLaModel(ZovAllocator& allocator, ZovLaModel* model) {
  model->~ZovLaModel();
  allocator.free(model, sizeof(ZovLaModel));
}

// One writer is made at the first use and shared by all later ones. Settings left on it would
// reach the next caller, which is why write() and WriterSession put it back when they end.
ZovKSRModelWriter* ZovLaModel::getWriterContext() {
  if (!writer_) writer_ = std::make_unique<ZovKSRModelWriter>(this);
  return writer_.get();
}

ZovLaModel::WriterSession::WriterSession(ZovLaModel& model) : writer_(model.getWriterContext()) {
  writer_->beginModel(nullptr);
}

// Runs at the end of the scope, also when an exception leaves it, so the shared writer does not
// stay in the middle of a model.
ZovLaModel::WriterSession::~WriterSession() { writer_->reset(); }

void ZovLaModel::write(std::ostream& os, KivCPI* solver, std::int64_t mode, std::int64_t searchState) {
  ZovKSRModelWriter* writer = getWriterContext();
  // Restores the default mode and search state even when writing throws; otherwise a later
  // display() would write in the mode of this call.
  struct Clear {
    ZovKSRModelWriter* writer;
    ~Clear() {
      writer->setWriteMode(ZovKSRModelWriter::Dump);
      writer->setSearchState(0);
    }
  } clear{writer};
  writer->setWriteMode(static_cast<int>(mode));
  writer->setSearchState(searchState != 0);
  writer->writeModel(os, solver, true);
}

void ZovLaObject::display(std::ostream& os) const { getModel()->getWriterContext()->writeObject(os, this); }

// Reading the location also clears it, so it serves one object or report and the next one cannot
// inherit it by mistake.
ZovLaLocation ZovLaModel::takeCurrentLocation() {
  ZovLaLocation location = currentLocation_;
  currentLocation_ = ZovLaLocation{};
  return location;
}

// ---------------------------------------------------------------------------------------------
// Entering, naming and locating objects

void ZovLaModel::enterObject(ZovLaObject* object) {
  // The object holds its index in 32 bits.
  if (nextIndex_ >= INT32_MAX) ZovLaThrowNoMemory();
  // Indices are given at the end only. A hole left among live objects stays empty until everything
  // behind it is gone, see recomputeNextIndex().
  std::int64_t index = nextIndex_++;
  object->index_ = static_cast<std::int32_t>(index);
  objects_.growTo(index + 1, nullptr);
  // Index and slot are set before the object is linked or noted, because the candidate tables find
  // it by its index.
  objects_[index] = object;
  ++opCounts_[object->getOpCode()];
  // One user entry for each argument place: an object standing twice in the same argument list
  // gets two entries. The counting in releaseArguments() relies on this.
  for (std::int64_t i = 0; i < object->argumentCount_; ++i)
    if (ZovLaObject* argument = object->arguments_[i]) argument->addUser(object);
  // An object that nothing uses yet is a candidate from the start. Unless it is added, kept or
  // used before the next collection, that collection frees it.
  noteUnused(object);
}

void ZovLaModel::setName(ZovLaObject* object, const char* name) {
  // An empty text names nothing: the object is written under its generated name.
  if (name && !*name) name = nullptr;
  std::int64_t index = object->getIndex();
  // There is no name to clear beyond the end of the table, so the table is not grown for it.
  if (!name && index >= names_.size) return;
  names_.growTo(index + 1, nullptr);
  if (char* old = names_[index]) {
    // The slot is emptied before the old text is freed and the new one allocated, so a failed
    // allocation leaves the object unnamed and not with a dangling pointer.
    names_[index] = nullptr;
    // The allocator wants the size back and it is not stored: it is taken from the text, which
    // therefore must keep its length while it is in the table.
    free(old, std::strlen(old) + 1);
  }
  if (!name) return;
  std::uint64_t bytes = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(allocate(bytes));
  if (!copy) ZovLaThrowNoMemory();
  std::memcpy(copy, name, bytes);
  names_[index] = copy;
}

void ZovLaModel::setIndexRecord(std::int64_t index, const ZovLaLocation& location) {
  // Slots between the old end and this index are filled with empty locations.
  locations_.growTo(index + 1, ZovLaLocation{});
  locations_[index] = location;
}

// Clears all that is stored under the index. The index can be given to a new object later, which
// would otherwise take over the name and location of this one.
void ZovLaModel::forget(ZovLaObject* object) {
  std::int64_t index = object->getIndex();
  objects_[index] = nullptr;
  --opCounts_[object->getOpCode()];
  // Clears the flag directly and leaves addedFalseCount_ alone: a caller that forgets an added
  // False must lower the count first, as withdraw() does. The collector frees only objects that
  // are not added, so it has nothing to adjust.
  object->setFlag(ZovLaObject::AddedFlag, false);
  if (index < locations_.size) locations_[index] = ZovLaLocation{};
  if (index < names_.size && names_[index]) {
    free(names_[index], std::strlen(names_[index]) + 1);
    names_[index] = nullptr;
  }
}

// Takes an object out of the model without destroying it. The test lets an object that is not, or
// no longer, in its slot pass: then only its own arrays are released.
void ZovLaModel::withdraw(ZovLaObject* object) {
  if (getObject(object->getIndex()) == object) {
    for (std::int64_t i = 0; i < object->argumentCount_; ++i)
      if (ZovLaObject* argument = object->arguments_[i]) argument->removeOneUser(object);
    // Must come before forget(): an entry left in the candidates would lead the next collection to
    // an object the model no longer owns.
    dropCandidate(object);
    if (object->isAdded() && object->getOpCode() == ZovLaOp_False) --addedFalseCount_;
    forget(object);
  }
  object->releaseArgumentArray();
  object->releaseUsers();
}

void ZovLaModel::destroyObject(ZovLaObject* object) {
  // The size is asked for while the object is still alive, as free() needs it after the destructor
  // has run.
  std::uint64_t size = object->getSize();
  object->~ZovLaObject();
  free(object, size);
}

// ---------------------------------------------------------------------------------------------
// Membership

void ZovLaModel::setAdded(ZovLaObject* object, bool added) {
  // A repeated call changes nothing, so each False is counted once: adding the same one twice
  // gives 1, and a single removal brings the count back to 0.
  if (object->isAdded() == added) return;
  object->setFlag(ZovLaObject::AddedFlag, added);
  if (object->getOpCode() == ZovLaOp_False) addedFalseCount_ += added ? 1 : -1;
}

void ZovLaModel::addObject(ZovLaObject* object) { setAdded(object, true); }

// Only the added flag goes: an object that is also kept stays a root. releaseObject() drops both.
void ZovLaModel::removeObject(ZovLaObject* object) {
  setAdded(object, false);
  // The candidates are emptied by each collection, so an object that loses its hold on the model
  // must be noted again, or the next collection would not look at it.
  noteUnused(object);
}

void ZovLaModel::releaseObject(ZovLaObject* object) {
  object->setFlag(ZovLaObject::KeptFlag, false);
  setAdded(object, false);
  noteUnused(object);
}

void ZovLaModel::keepObject(ZovLaObject* object) { object->setFlag(ZovLaObject::KeptFlag, true); }

bool ZovLaModel::isConsistent() const {
  // A reported error makes the model inconsistent as well as an added False does. Without a
  // message manager the False objects alone decide.
  return addedFalseCount_ <= 0 && (!diagnostics_ || diagnostics_->getNbErrors() == 0);
}

void ZovLaModel::setInconsistent(ZovLaObject* culprit) {
  // One added False is enough. Later calls add nothing and report nothing, so only the first
  // culprit is named.
  if (addedFalseCount_ > 0) return;
  ZovLaFalse* f = ZovLaFalse::make(this);
  if (!f) return;
  addObject(f);
  if (culprit && diagnostics_) diagnostics_->report<85>(ZovLaObjectSubject(*culprit), ZovLaObjectFormatter(*culprit));
}

bool ZovLaModel::hasPersistentObjects() const {
  for (ZovLaObject* object : objects_)
    if (object && object->isPersistent()) return true;
  return false;
}

std::int64_t ZovLaModel::countTopLevelConstraints() const {
  std::int64_t n = 0;
  for (ZovLaObject* object : objects_)
    if (object && object->isAdded() && isConstraintType(object->getTypeCode())) ++n;
  return n;
}

void ZovLaModel::resetMembership() {
  for (ZovLaObject* object : objects_) {
    if (!object || object->isPersistent()) continue;
    // Goes through setAdded() and not the flag, to keep the count of added False objects right.
    setAdded(object, false);
    object->setFlag(ZovLaObject::KeptFlag, false);
    // An object that still has users is not entered here; releaseArguments() reaches it when those
    // users die.
    noteUnused(object);
  }
  collectGarbage();
  compact();
}

// ---------------------------------------------------------------------------------------------
// Garbage collection

namespace {
// Up to this many candidates, the candidate of an index is found by a walk along them, and the
// positions table (a word for every index of the model) is not made: between two collections a
// model often gets only a few objects (the arrays that a solve adds to its search phases), and a
// table sized by the model's objects for them would cost more than all of them.
constexpr std::int64_t laModelFewCandidates = 8;

// The position of the candidate of the index, -1 when it has none. With more than a few candidates
// the positions table holds every one of them (it is filled when they become more than a few).
std::int64_t laModelCandidatePosition(const ZovLaPairArray& candidates, const ZovLaArray<std::int64_t>& positions,
                                      std::int64_t index) {
  // An index beyond the table, or one that holds -1, has no candidate.
  if (candidates.size > laModelFewCandidates) return index < positions.size ? positions[index] : -1;
  for (std::int64_t c = 0; c < candidates.size; ++c)
    if (candidates[c].object && candidates[c].object->getIndex() == index) return c;
  return -1;
}
}  // namespace

// Returns the place of the object among the candidates, entering it if needed. It must never stand
// there twice, because its surviving users are counted down in that one entry.
std::int64_t ZovLaModel::enterCandidate(ZovLaObject* object) {
  std::int64_t index = object->getIndex();
  std::int64_t position = laModelCandidatePosition(candidates_, candidatePositions_, index);
  if (position >= 0) return position;
  position = candidates_.size;
  // The count starts at the full number of users, so an object first met in the middle of a count
  // begins like the others.
  candidates_.push(ZovLaObjectPair{object, object->userCount_});
  if (candidates_.size <= laModelFewCandidates) return position;
  // When the ninth candidate arrives, the positions 0 to 7 of the earlier ones are written into
  // the table, then 8 for the new one. From then on the table alone answers.
  if (candidates_.size == laModelFewCandidates + 1)
    for (std::int64_t c = 0; c < position; ++c)
      if (const ZovLaObject* earlier = candidates_[c].object) {
        candidatePositions_.growTo(earlier->getIndex() + 1, -1);
        candidatePositions_[earlier->getIndex()] = c;
      }
  candidatePositions_.growTo(index + 1, -1);
  candidatePositions_[index] = position;
  return position;
}

void ZovLaModel::dropCandidate(ZovLaObject* object) {
  std::int64_t index = object->getIndex();
  std::int64_t position = laModelCandidatePosition(candidates_, candidatePositions_, index);
  if (position < 0) return;
  // The entry is emptied but not removed, as removal would shift the positions of the candidates
  // behind it. Walks over the candidates skip empty entries.
  candidates_[position].object = nullptr;
  if (candidates_.size > laModelFewCandidates) candidatePositions_[index] = -1;
}

void ZovLaModel::noteUnused(ZovLaObject* object) {
  // An object with users needs no entry: it can only die after them, and is entered when they are
  // released.
  if (object->userCount_ > 0) return;
  enterCandidate(object);
}

namespace {
bool isRoot(const ZovLaObject* object) { return object->isAdded() || object->isKept(); }
}  // namespace

// Takes a dying object off the counts of its arguments. An argument used twice by it goes from 2
// to 1 to 0 and is pushed once, at the step that reaches 0; a root is not pushed, whatever its
// count.
void ZovLaModel::releaseArguments(ZovLaObject* object) {
  for (std::int64_t i = 0; i < object->argumentCount_; ++i) {
    ZovLaObject* argument = object->arguments_[i];
    if (!argument) continue;
    // The position is used and not a reference, because entering a candidate can move the array.
    std::int64_t position = enterCandidate(argument);
    if (--candidates_[position].value == 0 && !isRoot(argument)) unused_.push(argument);
  }
}

void ZovLaModel::countSurvivingUsers() {
  for (ZovLaObjectPair& candidate : candidates_)
    if (candidate.object) candidate.value = candidate.object->userCount_;
  // The candidates grow while arguments are released: walk them by position.
  for (std::int64_t c = 0; c < candidates_.size; ++c) {
    ZovLaObject* object = candidates_[c].object;
    // Tests the real number of users, not the running count: an object whose count fell to 0
    // during the walk is already in unused_, and would have its arguments released twice.
    if (object && object->userCount_ == 0 && !isRoot(object)) releaseArguments(object);
  }
  while (!unused_.empty()) releaseArguments(unused_.pop());
}

// Only meaningful after countSurvivingUsers(). An object that is no candidate lost no user and is
// not dying.
bool ZovLaModel::isDying(const ZovLaObject* object) const {
  std::int64_t p = laModelCandidatePosition(candidates_, candidatePositions_, object->getIndex());
  return p >= 0 && candidates_[p].value == 0 && !isRoot(object);
}

namespace {
bool isDivision(int op) { return op == ZovLaOp_IntDiv || op == ZovLaOp_Mod; }
bool isElement(int op) { return op == ZovLaOp_IntElement || op == ZovLaOp_ObjectElement || op == ZovLaOp_FloatElement; }

// The value of a constant, or of a variable with one value.
bool fixedValue(const ZovLaObject* o, double& v) {
  if (o->getOpCode() == ZovLaOp_Constant) {
    v = static_cast<const ZovLaConstant*>(o)->getValue();
    return true;
  }
  if (o->getOpCode() != ZovLaOp_IntVar) return false;
  const auto* x = static_cast<const ZovLaIntVar*>(o);
  // A variable with the domain [4, 4] is as good as the constant 4.
  if (x->getMin() != x->getMax()) return false;
  v = static_cast<double>(x->getMin());
  return true;
}

// Whether the object can take no value outside [lo, hi] (0 excluded when `notZero`), as far as its
// own form tells.
bool provenWithin(const ZovLaObject* o, double lo, double hi, bool notZero) {
  double v = 0;
  if (fixedValue(o, v)) return v >= lo && v <= hi && !(notZero && v == 0);
  if (o->getOpCode() != ZovLaOp_IntVar) return false;
  const auto* x = static_cast<const ZovLaIntVar*>(o);
  auto min = static_cast<double>(x->getMin());
  auto max = static_cast<double>(x->getMax());
  if (min < lo || max > hi) return false;
  // Bounds on one side of 0 exclude it. Bounds around it, such as [-2, 3], do so only with an
  // explicit list of values that lacks 0.
  if (!notZero || min > 0 || max < 0) return true;
  if (!x->getValues()) return false;
  for (std::int64_t k = 0; k < x->getValueCount(); ++k)
    if (x->getValues()[k] == 0) return false;
  return true;
}

constexpr double Unbounded = 1e300;
constexpr double IntegerEnd = 9007199254740991.0;  // 2^53 - 1, the ends of the engine's integers
}  // namespace

// Called for a dying object that restricts its operand: a divisor is not 0, an index lies in its
// array, a converted number is integral. Returns true when it added something to the model, so
// that the survivors must be counted again, and false when nothing had to be added.
bool ZovLaModel::keepCondition(ZovLaObject* object) {
  const int op = object->getOpCode();
  if (op == ZovLaOp_FloatToInt) {
    // The exact conversion has no value at a fraction: a fixed operand decides it here, any other
    // keeps the conversion itself under a constraint every value meets.
    ZovLaObject* operand = object->getArgument(0);
    if (!operand) return false;
    const int type = operand->getTypeCode();
    if (type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr)
      return false;
    double v = 0;
    if (fixedValue(operand, v)) {
      // 2.5 has the ceiling 3 above the floor 2 and no exact integer; 2.0 has 2 for both. The test
      // for an added False also ends the loop in collectGarbage(): the object is still dying in
      // the next round and must not answer true again.
      if (!(std::ceil(v) > std::floor(v)) || addedFalseCount_ > 0) return false;
      setInconsistent(nullptr);
      return true;
    }
    ZovLaObject* condition = ZovLaRange::make(this, object, -IntegerEnd, IntegerEnd);
    if (!condition) return false;
    // The added range uses the conversion itself, which thus has a surviving user and is no longer
    // dying at the next count.
    addObject(condition);
    return true;
  }
  const bool division = isDivision(op);
  // The divisor is argument 1 of a division, the index is argument 0 of an element access.
  ZovLaObject* operand = object->getArgument(division ? 1 : 0);
  if (!operand) return false;
  // An array of 5 elements allows the indices 0 to 4. For an empty one the upper end is -1, and no
  // index fits.
  const double hi = division ? Unbounded : static_cast<double>(ZovLaElementCount(object->getArgument(1)) - 1);
  const double lo = division ? -Unbounded : 0;
  if (provenWithin(operand, lo, hi, division)) return false;
  double v = 0;
  // A fixed value that satisfies the condition has already returned above, so one that arrives
  // here violates it.
  if (fixedValue(operand, v)) {
    // A constant divisor 0 or a constant index outside the array: no assignment is a solution.
    if (addedFalseCount_ > 0) return false;
    setInconsistent(nullptr);
    return true;
  }
  // Another use that stays says it, or a top-level constraint does.
  for (std::int64_t u = 0; u < operand->getUserCount(); ++u) {
    const ZovLaObject* user = operand->getUser(u);
    // Dying users do not count: their conditions disappear with them.
    if (user == object || isDying(user)) continue;
    if (division && isDivision(user->getOpCode()) && user->getArgument(1) == operand) return false;
    // A surviving access to an array that is no longer implies the condition: one into 4 elements
    // keeps the index in 0 to 3, which is enough for 5.
    if (!division && isElement(user->getOpCode()) && user->getArgument(0) == operand &&
        ZovLaElementCount(user->getArgument(1)) - 1 <= hi)
      return false;
    // A constraint that is not added may be false in a solution, for instance as a part of a
    // larger expression, so it proves nothing about the operand.
    if (!user->isAdded()) continue;
    if (division && user->getOpCode() == ZovLaOp_Diff) {
      const ZovLaObject* other = user->getArgument(user->getArgument(0) == operand ? 1 : 0);
      // This also finds a condition posted before for the same divisor, so that two dying
      // divisions by it need only one, and the next round of the collection ends.
      if (fixedValue(other, v) && v == 0) return false;
    }
    if (!division && user->getOpCode() == ZovLaOp_Range) {
      const auto* range = static_cast<const ZovLaRangeBase*>(user);
      // A narrower range is enough: with hi 4, an added range from 1 to 3 already says it.
      if (range->getLower() >= 0 && range->getUpper() <= hi) return false;
    }
  }
  // The condition is put on the operand, so the operand survives while the division or element
  // access itself still dies.
  ZovLaObject* condition = division
                               ? static_cast<ZovLaObject*>(ZovLaDiff::make(this, operand, ZovLaConstant::make(this, 0)))
                               : static_cast<ZovLaObject*>(ZovLaRange::make(this, operand, 0, hi));
  if (!condition) return false;
  addObject(condition);
  return true;
}

bool ZovLaModel::keepDyingConditions() {
  bool posted = false;
  // Posting enters new objects, never new candidates: the walk by position sees each once.
  for (std::int64_t c = 0; c < candidates_.size; ++c) {
    ZovLaObject* object = candidates_[c].object;
    if (!object || !isDying(object)) continue;
    const int op = object->getOpCode();
    // The walk goes on after a success, so one round posts for all dying objects before the counts
    // are taken again.
    if ((isDivision(op) || isElement(op) || op == ZovLaOp_FloatToInt) && keepCondition(object)) posted = true;
  }
  return posted;
}

// Works in fixed steps: count the survivors, post conditions until none is missing, clean the
// users lists of the survivors, and only then destroy. The lists are cleaned first because that
// step still reads the dying users.
void ZovLaModel::collectGarbage() {
  countSurvivingUsers();
  // A posted condition gives its operand a user: the counts are taken again.
  while (keepsConditions_ && keepDyingConditions()) countSurvivingUsers();
  auto remaining = [this](const ZovLaObject* o) {
    std::int64_t p = laModelCandidatePosition(candidates_, candidatePositions_, o->getIndex());
    // -1 means that the object is no candidate, and therefore stays.
    return p < 0 ? -1 : candidates_[p].value;
  };
  // Users lists of the survivors drop the dying users (a dying object's own list goes with it).
  for (const ZovLaObjectPair& candidate : candidates_) {
    ZovLaObject* object = candidate.object;
    // Skips objects that lost no user and objects that die themselves. With 3 users and a count of
    // 2, one user is dying and the list is rewritten.
    if (!object || candidate.value >= object->userCount_ || (candidate.value == 0 && !isRoot(object))) continue;
    std::int64_t kept = 0;
    for (std::int64_t u = 0; u < object->userCount_; ++u) {
      ZovLaObject* user = object->users_[u];
      std::int64_t left = remaining(user);
      // Surviving entries move forward in their old order; the capacity of the list is left as it
      // is until compact().
      if (left < 0 || left > 0 || isRoot(user)) object->users_[kept++] = user;
    }
    object->userCount_ = static_cast<std::int32_t>(kept);
  }
  for (const ZovLaObjectPair& candidate : candidates_) {
    ZovLaObject* object = candidate.object;
    if (!object) continue;
    if (object->getIndex() < candidatePositions_.size) candidatePositions_[object->getIndex()] = -1;
    if (candidate.value == 0 && !isRoot(object)) {
      // The watcher is told while the object still has its index and name. Arguments of the object
      // may already be destroyed, if they stood earlier among the candidates, so it must not
      // follow them.
      if (watcher_) watcher_->laObjectCollected(object);
      forget(object);
      destroyObject(object);
    }
  }
  // Every position is -1 again: the tables go, so that a model kept after its last collection
  // holds no table sized by its objects (they grow again at the next candidate).
  candidates_.release();
  unused_.release();
  candidatePositions_.release();
  recomputeNextIndex();
}

void ZovLaModel::recomputeNextIndex() {
  // Gives back only the empty slots at the end. With objects in slots 0 and 2 and slots 1, 3 and 4
  // empty, the next index becomes 3, and slot 1 stays unused.
  std::int64_t next = nextIndex_ < objects_.size ? nextIndex_ : objects_.size;
  while (next > 0 && !objects_[next - 1]) --next;
  nextIndex_ = next;
}

// Collects, then cuts the tables down to what is in use. Live objects keep their indices, so names
// and locations still match.
void ZovLaModel::compact() {
  collectGarbage();
  recomputeNextIndex();
  objects_.size = nextIndex_;
  objects_.trim();
  // The names table grows only when an object is named, so it can be shorter than the object
  // table. The slots cut off hold no text, as forget() has freed it.
  if (names_.size > nextIndex_) names_.size = nextIndex_;
  names_.trim();
  unused_.release();
  candidates_.release();
  candidatePositions_.release();
  valueScratch_.release();
  pointerScratch_.release();
  for (ZovLaObject* object : objects_)
    if (object) object->setUsersCapacity(object->userCount_);
}

void ZovLaModel::releaseTables() {
  objects_.release();
  // Releasing the table frees the array of pointers only, so each text is freed first.
  for (char* name : names_)
    if (name) free(name, std::strlen(name) + 1);
  names_.release();
  unused_.release();
  candidates_.release();
  candidatePositions_.release();
  locations_.release();
  valueScratch_.release();
  pointerScratch_.release();
}

void ZovLaModel::clear() {
  // Each slot is emptied before its object dies, so that no destructor reaches another object.
  for (std::int64_t i = 0; i < objects_.size; ++i) {
    if (ZovLaObject* object = objects_[i]) {
      objects_[i] = nullptr;
      destroyObject(object);
    }
  }
  for (std::uint64_t& count : opCounts_) count = 0;
  nextIndex_ = 0;
  releaseTables();
  // The objects were destroyed without setAdded(), so the count of added False objects is reset by
  // hand. The model is then empty and can be filled again.
  addedFalseCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Makers on the model

namespace {
// A variable made through the model is both added and kept, so removeObject() alone does not let
// it be collected; releaseObject() does. A null from a failed maker is passed on.
template <class V>
V* adoptVariable(ZovLaModel* model, V* variable) {
  if (!variable) return nullptr;
  variable->setSubKind(0);
  model->addObject(variable);
  model->keepObject(variable);
  return variable;
}
bool laModelIsIntegerType(int type) {
  return type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
}
}  // namespace

ZovLaIntVar* ZovLaModel::addIntVar(std::int64_t min, std::int64_t max, std::int64_t n, const std::int64_t* values,
                                   const char* name) {
  return adoptVariable(this, ZovLaIntVar::make(this, min, max, n, values, name));
}

ZovLaFloatVar* ZovLaModel::addFloatVar(double min, double max, const char* name) {
  return adoptVariable(this, ZovLaFloatVar::make(this, min, max, name));
}

ZovLaObjectArray* ZovLaModel::makeArray(std::int64_t n, ZovLaObject* const* objects, const char* name) {
  // The type for an empty array, and for one with integer elements only.
  int type = ZovLaType_IntExprArray;
  for (std::int64_t i = 0; i < n; ++i) {
    int element = objects[i]->getTypeCode();
    // The first element that is not of an integer type decides and ends the scan: for an integer
    // variable followed by a float expression the result is a float array.
    if (laModelIsIntegerType(element)) continue;
    if (element == ZovLaType_Constraint)
      ZovLaReportConstraintElement(this, 1, objects + i);
    else
      type = ZovLaType_FloatExprArray;
    break;
  }
  return ZovLaObjectArray::makeTyped(this, n, objects, type, name);
}

ZovLaObjectArray* ZovLaModel::makeCumulAtomArray(std::int64_t n, ZovLaObject* const* objects, const char* name) {
  // The type is given and not derived from the elements, so an empty array gets the right one too.
  return ZovLaObjectArray::makeTyped(this, n, objects, ZovLaType_CumulAtomArray, name);
}
ZovLaObjectArray* ZovLaModel::makeSequenceVarArray(std::int64_t n, ZovLaObject* const* objects, const char* name) {
  return ZovLaObjectArray::makeTyped(this, n, objects, ZovLaType_SequenceVarArray, name);
}
ZovLaObjectArray* ZovLaModel::makeValueSelectorArray(std::int64_t n, ZovLaObject* const* objects, const char* name) {
  return ZovLaObjectArray::makeTyped(this, n, objects, ZovLaType_IntValueSelectorArray, name);
}
ZovLaObjectArray* ZovLaModel::makeVarSelectorArray(std::int64_t n, ZovLaObject* const* objects, const char* name) {
  return ZovLaObjectArray::makeTyped(this, n, objects, ZovLaType_IntVarSelectorArray, name);
}

bool ZovLaModel::checkSizes(std::int64_t a, std::int64_t b) {
  if (a == b) return true;
  // The location is taken only on failure. When the sizes agree it stays in place for the object
  // that is made next.
  ZovLaLocation location = takeCurrentLocation();
  if (diagnostics_) diagnostics_->report<226>(location, a, b);
  return false;
}

bool ZovLaModel::checkSameCumulAtom(const ZovLaObject* left, const ZovLaObject* right) {
  auto variableAtom = [](const ZovLaObject* o) {
    // The number of arguments is tested first, so that reading argument 0 in the comparison below
    // is valid.
    return o->getOpCode() == ZovLaOp_VarCumulAtom && o->getArgumentCount() > 0;
  };
  if (variableAtom(left) && variableAtom(right) && left->getArgument(0) == right->getArgument(0)) return true;
  ZovLaLocation location = takeCurrentLocation();
  if (diagnostics_) diagnostics_->report<259>(location);
  return false;
}

ZovLaTupleSet* ZovLaModel::makeTupleSet(std::int64_t n, ZovLaObject* const* tuples, const char* name) {
  if (n > 0) {
    // The first tuple sets the arity for the others. The tuples must be integer arrays: the cast
    // does not check it.
    std::int64_t arity = static_cast<const ZovLaIntArray*>(tuples[0])->getCount();
    for (std::int64_t i = 1; i < n; ++i) {
      std::int64_t other = static_cast<const ZovLaIntArray*>(tuples[i])->getCount();
      if (other == arity) continue;
      ZovLaLocation location = takeCurrentLocation();
      // The position is reported counting from 1, so a mismatch at i = 2 is named as tuple 3.
      if (diagnostics_) diagnostics_->report<261>(location, arity, i + 1, other);
      return nullptr;
    }
  }
  return ZovLaTupleSet::make(this, n, tuples, name);
}

// ---------------------------------------------------------------------------------------------
// Iterators

void ZovLaObjectIterator::take(const ZovLaPtrArray& objects, bool addedOnly, int opCode) {
  // Both passes use this one test, so the count and the copied objects agree. An op code of 0
  // takes every kind.
  auto taken = [&](const ZovLaObject* object) {
    return object && (!addedOnly || object->isAdded()) && (opCode == 0 || object->getOpCode() == opCode);
  };
  // Counted first, so that the snapshot of a large model is one array of its size: grown by
  // doubling it took up to twice that, and the array it left beside the one it made.
  std::int64_t count = 0;
  for (const ZovLaObject* object : objects) count += taken(object) ? 1 : 0;
  snapshot_.reserveExact(count);
  // The snapshot holds bare pointers: objects entered later are not in it, and a collection during
  // the iteration could free objects that it still lists.
  for (ZovLaObject* object : objects)
    if (taken(object)) snapshot_.push(object);
  end_ = snapshot_.size;
}

ZovLaModel::ObjectIterator::ObjectIterator(ZovLaModel& model, int opCode) : ZovLaObjectIterator(&model) {
  // Takes all objects in the table, including unused ones that the next collection would free.
  take(model.objects_, false, opCode);
}

ZovLaModel::AddedObjectIterator::AddedObjectIterator(ZovLaModel& model, int opCode) : ZovLaObjectIterator(&model) {
  take(model.objects_, true, opCode);
}

// ---------------------------------------------------------------------------------------------
// Report subjects

ZovLaLocation ZovLaObjectSubject::getLocation() const { return object_.getModel()->getLocation(object_.getIndex()); }

void ZovLaObjectSubject::writeObject(std::ostream& os) const { ZovLaObjectNameFormatter(object_).print(os); }
