// Editing operations of the La model: replacing objects in their users, re-typing the users and
// converting number arrays.
#include "zovp/catalog/catalog_operand_types.h"
#include "zovp/catalog/catalog_record.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"

namespace {
bool isVariableOp(int op) {
  return op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar || op == ZovLaOp_SequenceVar;
}
bool laEditIsIntegerType(int type) {
  return type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
}

// Puts a scratch array back to the size it had, also when an exception leaves.
struct ScratchMark {
  ZovLaPtrArray& scratch;
  std::int64_t size;
  explicit ScratchMark(ZovLaPtrArray& s) : scratch(s), size(s.size) {}
  ~ScratchMark() { scratch.size = size; }
};
}  // namespace

void ZovLaModel::replace(ZovLaObject* oldObject, ZovLaObject* newObject) {
  if (oldObject == newObject) return;
  // One argument position per entry, searched from where the last replacement in the same user
  // stopped and around: a user with many arguments replaced one after the other (a tuple set's
  // tuples merged with their equals) costs linear time, not quadratic.
  for (std::int64_t u = 0; u < oldObject->userCount_; ++u) {
    ZovLaObject* user = oldObject->users_[u];
    const std::int64_t n = user->argumentCount_;
    std::int64_t i = user == replaceUser_ && replacePosition_ < n ? replacePosition_ : 0;
    for (std::int64_t seen = 0; seen < n; ++seen, i = i + 1 == n ? 0 : i + 1) {
      if (user->arguments_[i] != oldObject) continue;
      user->arguments_[i] = newObject;
      replaceUser_ = user;
      replacePosition_ = i + 1;
      break;
    }
  }
  if (newObject->userCount_ == 0) {
    newObject->releaseUsers();
    newObject->users_ = oldObject->users_;
    newObject->userCount_ = oldObject->userCount_;
    newObject->userCapacity_ = oldObject->userCapacity_;
    oldObject->users_ = nullptr;
    oldObject->userCount_ = 0;
    oldObject->userCapacity_ = 0;
  } else {
    newObject->takeUsers(*oldObject);
    oldObject->releaseUsers();
  }
  if (oldObject->isAdded() && !isVariableOp(oldObject->getOpCode())) {
    setAdded(oldObject, false);
    noteUnused(oldObject);
    setAdded(newObject, true);
  }
  noteUnused(oldObject);
  if (newObject->getTypeCode() != oldObject->getTypeCode()) retype(newObject);
}

void ZovLaModel::replaceArgument(ZovLaObject* user, ZovLaObject* oldObject, ZovLaObject* newObject) {
  std::int64_t replaced = 0;
  for (std::int64_t i = 0; i < user->argumentCount_; ++i) {
    if (user->arguments_[i] != oldObject) continue;
    user->arguments_[i] = newObject;
    ++replaced;
  }
  if (replaced == 0) return;
  for (std::int64_t k = 0; k < replaced; ++k) newObject->addUser(user);
  oldObject->removeUser(user);
  noteUnused(oldObject);
  if (user->getTypeCode() != 0 && reresolve(user)) retype(user);
}

bool ZovLaModel::replaceWhereAccepted(ZovLaObject* oldObject, ZovLaObject* newObject, const ZovLaObject* exceptedUser) {
  const int oldType = oldObject->getTypeCode();
  const int newType = newObject->getTypeCode();
  std::int64_t refused = 0;
  bool replaced = false;
  // A user is listed once per place that holds the object, the entries of one user one after the
  // other (an array holding the object many times): its next entry resumes the scan of its
  // arguments where the last one stopped (at a refused place, or just past a replaced one), and
  // keeps its catalog record while the replacements cannot change it. Each entry still takes the
  // first place holding the object, as a scan from the start would.
  const ZovLaObject* scanned = nullptr;
  std::int64_t position = 0;
  const ZovLaCatalogRecord* record = nullptr;
  for (std::int64_t u = 0; u < oldObject->userCount_; ++u) {
    ZovLaObject* user = oldObject->users_[u];
    if (user == exceptedUser) continue;
    if (user != scanned) {
      scanned = user;
      position = 0;
      record = nullptr;
    }
    while (position < user->argumentCount_ && user->arguments_[position] != oldObject) ++position;
    if (position == user->argumentCount_) continue;
    // Without a record the search runs (and reports) again at each entry, as it always did.
    if (!record) record = user->findCatalogRecord();
    if (!ZovLaRecordAcceptsType(record, position, newType)) {
      ++refused;
      continue;
    }
    newObject->addUser(user);
    user->arguments_[position] = newObject;
    oldObject->users_[u] = nullptr;
    replaced = true;
    if (record && !ZovLaFindsSameRecordAfter(*user, position, oldType, newType)) record = nullptr;
    ++position;
  }
  if (oldObject->isAdded() && !isVariableOp(oldObject->getOpCode()) &&
      (newObject->getTypeCode() == ZovLaType_BoolExpr || newObject->getTypeCode() == ZovLaType_Constraint)) {
    setAdded(newObject, true);
    setAdded(oldObject, false);
    noteUnused(oldObject);
  }
  if (replaced) {
    oldObject->removeUser(nullptr);
    if (newObject->getTypeCode() != oldObject->getTypeCode()) retype(newObject);
  }
  noteUnused(oldObject);
  return refused == 0;
}

void ZovLaModel::replaceByConstant(ZovLaObject* object, double value) {
  if (ZovLaConstant* constant = ZovLaConstant::make(this, value, getName(*object))) replace(object, constant);
}

bool ZovLaModel::reresolve(ZovLaObject* object) {
  const ZovLaCatalogRecord* record = object->findCatalogRecord();
  int type = record ? record->resultType : 0;
  if (type == object->getTypeCode()) return false;
  object->setTypeCode(type);
  return true;
}

void ZovLaModel::pushRetypeUsers(ZovLaObject* object) {
  int type = object->getTypeCode();
  int skipped = laEditIsIntegerType(type) ? ZovLaType_IntExprArray
                : ZovLaIsFloatType(type)  ? ZovLaType_FloatExprArray
                                          : -1;
  for (std::int64_t u = 0; u < object->userCount_; ++u)
    if (object->users_[u]->getTypeCode() != skipped) pointerScratch_.push(object->users_[u]);
}

void ZovLaModel::retype(ZovLaObject* object) {
  ScratchMark mark(pointerScratch_);
  pushRetypeUsers(object);
  while (pointerScratch_.size > mark.size) {
    ZovLaObject* user = pointerScratch_.pop();
    int type = user->getTypeCode();
    if (type == ZovLaType_FloatExprArray) {
      bool integral = true;
      for (std::int64_t i = 0; i < user->argumentCount_ && integral; ++i)
        integral = laEditIsIntegerType(user->arguments_[i]->getTypeCode());
      if (!integral) continue;
      user->setTypeCode(ZovLaType_IntExprArray);
      pushRetypeUsers(user);
    } else if (type != 0 && reresolve(user)) {
      pushRetypeUsers(user);
    }
  }
}

ZovLaFloatArray* ZovLaModel::toFloatArray(const ZovLaIntArray* array) {
  return ZovLaFloatArray::makeFromIntArray(this, array);
}

namespace {
template <class A>
bool pushConstants(ZovLaModel* model, const A* array, ZovLaPtrArray& scratch) {
  for (std::int64_t i = 0; i < array->getCount(); ++i) {
    ZovLaConstant* constant = ZovLaConstant::make(model, static_cast<double>(array->getValue(i)));
    if (!constant) return false;
    scratch.push(constant);
  }
  return true;
}
}  // namespace

ZovLaObjectArray* ZovLaModel::toConstantArray(const ZovLaObject* array) {
  ScratchMark mark(pointerScratch_);
  const char* name = getName(*array);
  if (array->getOpCode() == ZovLaOp_IntArray) {
    if (!pushConstants(this, static_cast<const ZovLaIntArray*>(array), pointerScratch_)) return nullptr;
    return ZovLaObjectArray::make(this, pointerScratch_.size - mark.size, pointerScratch_.buffer + mark.size, name);
  }
  if (array->getOpCode() != ZovLaOp_FloatArray ||
      !pushConstants(this, static_cast<const ZovLaFloatArray*>(array), pointerScratch_))
    return nullptr;
  return makeArray(pointerScratch_.size - mark.size, pointerScratch_.buffer + mark.size, name);
}
