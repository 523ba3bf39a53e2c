// Light expression maps and their position iterators.
#include "kiv/light_expr_map.h"

#include <cstring>
#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/linear_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_expr.h"

namespace {

constexpr std::int32_t AnyExprBit = 0x1000;

// Whether a tagged value holds an expression or a tuple pattern, on which references are counted.
bool isCounted(const KivQelObject& value) { return value.isExtractable() && value.getPointer() != nullptr; }

// Takes (or gives back) one reference on an expression or tuple-pattern value.
void useValue(const KivQelObject& value) {
  // Plain integers, floats, symbols and null pointers carry no reference, so they leave here at
  // once.
  if (!isCounted(value)) return;
  auto* object = static_cast<KivExtractableI*>(value.getPointer());
  if (object->isType(KivNumExprI::GetTypeInfo()))
    static_cast<KivNumExprI*>(object)->incrementReferenceCount();
  else if (object->isType(KivAnyExprI::GetTypeInfo()))
    static_cast<KivAnyExprI*>(object)->incrementReferenceCount();
}

void releaseValue(KivEnvI* env, const KivQelObject& value) {
  if (!isCounted(value)) return;
  auto* object = static_cast<KivExtractableI*>(value.getPointer());
  if (object->isType(KivNumExprI::GetTypeInfo()))
    env->releaseExpr(object);
  else
    env->releaseObject(object);
}

// The product of the indexer sizes; KivIntExpr::KivOverflowOccurred with the text when it does not
// fit an integer.
KivInt itemCountOf(const KivArray& indexers, const char* tooLarge) {
  KivInt total = 1;
  // The loop stops once the product is zero, so sizes 0, 2^62 and 8 give 0 without an overflow,
  // while 2^62 and 8 alone would throw.
  for (KivInt i = 0; i < indexers.getSize() && total != 0; ++i)
    if (__builtin_mul_overflow(total, static_cast<KivDiscreteDataCollectionI*>(indexers[i])->getSize(), &total))
      throw KivIntExpr::KivOverflowOccurred(tooLarge);
  return total;
}

[[noreturn]] void notAnyExpression() { throw KivWrongUsage("ASSERT FAILED: Map Item is not an anyexpression."); }

// The constant an expression subscript stands for, as a tagged value; the empty value when it
// stands for none.
KivQelObject constantOf(const KivQelObject& subscript) {
  auto* object = static_cast<KivExtractableI*>(subscript.getPointer());
  const std::int32_t tag = subscript.getTag();
  if ((tag & KivTagInt) != 0) {
    // The type must be exactly the linear term class, and the term must be constant. Another
    // integer expression yields the empty value, which addKeyCell() takes as not constant.
    if (object != nullptr && object->getTypeInfo() == KivIntLinTermI::GetTypeInfo() &&
        static_cast<KivIntLinTermI*>(object)->isConstant())
      return KivQelObject(static_cast<KivInt>(static_cast<KivIntLinTermI*>(object)->getConstant()));
    return KivQelObject();
  }
  if ((tag & KivTagNum) != 0) {
    if (object != nullptr && object->getTypeInfo() == KivNumLinTermI::GetTypeInfo() &&
        static_cast<KivNumLinTermI*>(object)->isConstant())
      return KivQelObject(static_cast<KivNumLinTermI*>(object)->getConstant());
    return KivQelObject();
  }
  // This test comes before the symbol and tuple constants, so a subscript carrying this bit raises
  // an exception instead of passing for a non-constant one.
  if ((tag & (KivTagSymbol | KivTagTuple)) != 0 && (tag & AnyExprBit) != 0) notAnyExpression();
  if ((tag & KivTagSymbol) != 0 && object != nullptr && object->isType(KivSymbolConstI::GetTypeInfo()))
    return KivQelObject(static_cast<KivSymbolConstI*>(object)->getSymbol());
  if ((tag & KivTagTuple) != 0 && object != nullptr && object->isType(KivTupleConstI::GetTypeInfo()))
    return KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(static_cast<KivTupleConstI*>(object)->getTuple()));
  return KivQelObject();
}

}  // namespace

// ==== light maps ===================================================================================

template <class Expression, class Item, class Texts>
KivExprMapLightBase<Expression, Item, Texts>::KivExprMapLightBase(KivEnvI* env, Expression* generic,
                                                                  const KivArray& indexers,
                                                                  const KivQelObjectArray& indexVariables)
    : KivAbstractMapI(env, indexers.getSize() > 0 ? static_cast<KivDiscreteDataCollectionI*>(indexers[0]) : nullptr),
      generic_(generic) {
  // The argument checks run before anything is allocated or counted, so a refusal here has nothing
  // to undo.
  if (indexers.getSize() != indexVariables.getSize()) throw KivWrongUsage(Texts::ClassName);
  // The product is dropped: the call is made for the overflow exception, so that a map too large
  // to count is refused when it is made.
  itemCountOf(indexers, Texts::TooLarge);
  for (KivInt i = 0; i < indexVariables.getSize(); ++i) {
    const KivQelObject v = indexVariables.get(i);
    if ((v.getTag() & KivTagObject) != 0 && (v.getTag() & (KivTagInt | KivTagNum)) == 0 &&
        (v.getTag() & AnyExprBit) != 0)
      notAnyExpression();
  }
  // A constructor that throws never reaches its destructor, so this guard frees what was allocated
  // so far. It gives back no references because those are taken last, once the allocations have
  // succeeded.
  KivOnUnwind undo([this] {
    indexers_.end();
    indexVariables_.end();
    delete table_;
    delete keyCells_;
    keys_.end();
    items_.end();
  });
  indexers_ = KivArray(KivEnv(env), 0);
  indexers_.add(indexers);
  indexVariables_ = KivQelObjectArray(env, 0);
  for (KivInt i = 0; i < indexVariables.getSize(); ++i) indexVariables_.add(indexVariables.get(i));
  table_ = new (env->getAllocator()) KivTupleCellsDExprHash(env);
  keyCells_ = new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0);
  keys_ = KivArray(KivEnv(env), 0);
  items_ = KivNumExprArray(KivEnv(env), 0);
  if (generic_ != nullptr) generic_->incrementReferenceCount();
  for (KivInt i = 0; i < indexVariables_.getSize(); ++i) useValue(indexVariables_.get(i));
}

template <class Expression, class Item, class Texts>
KivExprMapLightBase<Expression, Item, Texts>::~KivExprMapLightBase() {
  // While the environment ends, items and index variables are not released one by one; just the
  // containers that hold them are freed.
  if (!env_->isEnding()) items_.releaseAll();
  items_.end();
  indexers_.end();
  if (!env_->isEnding())
    for (KivInt i = 0; i < indexVariables_.getSize(); ++i) releaseValue(env_, indexVariables_.get(i));
  indexVariables_.end();
  delete keyCells_;
  // keys_ owns the key copies that getAt() put in the table, so they are deleted through it and
  // not through the table.
  for (KivInt i = 0; i < keys_.getSize(); ++i) delete static_cast<KivTupleCellArrayI*>(keys_[i]);
  keys_.end();
  delete table_;
  if (name_ != nullptr) env_->free(name_, std::strlen(name_) + 1);
}

template <class Expression, class Item, class Texts>
KivDiscreteDataCollectionI* KivExprMapLightBase<Expression, Item, Texts>::getIndexer(KivInt i) {
  return static_cast<KivDiscreteDataCollectionI*>(indexers_[i]);
}

template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::setName(const char* name) {
  // The size handed back is the text length plus its terminator, the same figure used to allocate
  // it below.
  if (name_ != nullptr) env_->free(name_, std::strlen(name_) + 1);
  name_ = nullptr;
  if (name == nullptr) return;
  const std::size_t size = std::strlen(name) + 1;
  name_ = static_cast<char*>(env_->alloc(size));
  std::memcpy(name_, name, size);
}

template <class Expression, class Item, class Texts>
KivInt KivExprMapLightBase<Expression, Item, Texts>::getTotalSize() {
  return itemCountOf(indexers_, Texts::TooLarge);
}

// Counts the first dimension alone; getTotalSize() gives the product over all dimensions.
template <class Expression, class Item, class Texts>
KivInt KivExprMapLightBase<Expression, Item, Texts>::getSize() const {
  return firstIndexer_ != nullptr ? firstIndexer_->getSize() : 0;
}

// Forgets the items made so far, so that later accesses instantiate the generic expression again.
// The new table is allocated first: if that fails, the old table, keys and items are still intact.
template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::releaseItems() {
  auto* table = new (env_->getAllocator()) KivTupleCellsDExprHash(env_);
  delete table_;
  table_ = table;
  for (KivInt i = 0; i < keys_.getSize(); ++i) delete static_cast<KivTupleCellArrayI*>(keys_[i]);
  keys_.clear();
  items_.releaseAll();
  items_.clear();
}

// Refuses a constant subscript that the indexer of its dimension does not contain; -1 is the
// indexer's answer for an absent value.
template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::checkInIndexer(KivInt dimension, const KivQelObject& value) {
  if (getIndexer(dimension)->getIndex(static_cast<KivObjectBase>(value)) == -1)
    throw KivMapOutOfBoundException(this, value, generic_);
}

// Appends the key cell for one subscript to keyCells_ and tells whether the subscript is constant.
// An expression that stands for a constant is replaced by that constant first, so a constant term
// of value 3 and the plain integer 3 lead to the same cell.
template <class Expression, class Item, class Texts>
bool KivExprMapLightBase<Expression, Item, Texts>::addKeyCell(KivInt dimension, const KivQelObject& subscript) {
  KivQelObject value = subscript;
  if ((subscript.getTag() & KivTagObject) != 0) {
    value = constantOf(subscript);
    if (value.getTag() == KivTagNone) {
      // The false result stops the loop in getAt(), and the cells gathered so far are then not
      // used for a lookup.
      keyCells_->add(KivTupleCell::makeAny(subscript.getPointer()));
      return false;
    }
  }
  // Membership is tested on constants alone, since an expression has no value yet to look for.
  checkInIndexer(dimension, value);
  const std::int32_t tag = value.getTag();
  if ((tag & KivTagInt) != 0) {
    // The outer test looks at one bit and this one at the whole tag, so a value mixing the integer
    // bit with others is refused. The float and symbol branches work the same way.
    if (tag != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    keyCells_->add(KivTupleCell::makeInt(value.getInt()));
  } else if ((tag & KivTagNum) != 0) {
    if (tag != KivTagNum) throw KivWrongUsage("ASSERT FAILED: Map Item is not a double nor an int.");
    keyCells_->add(KivTupleCell::makeNum(value.getNum()));
  } else if ((tag & KivTagSymbol) != 0) {
    if (tag != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
    keyCells_->add(KivTupleCell::makeAny(value.getPointer()));
  } else if (tag == KivTagTuple) {
    auto* tuple = static_cast<KivTupleI*>(value.getPointer());
    // The key gets its own tuple object, built from the collection and index, so it does not
    // depend on how long the caller's tuple lives.
    keyCells_->add(KivTupleCell::makeAny(new (env_) KivTupleI(env_, tuple->getCollection(), tuple->getIndex())));
  }
  return true;
}

// Returns the item for the given subscripts, making it on demand. With constant subscripts the
// item is kept in table_ and the next equal access returns it again; with an expression among
// them, each call instantiates the generic expression and makes a new item.
template <class Expression, class Item, class Texts>
KivQelObject KivExprMapLightBase<Expression, Item, Texts>::getAt(const KivQelObjectArray& keys) {
  keyCells_->clear();
  bool allConstant = true;
  const KivInt n = getNbDim();
  for (KivInt i = 0; i < n && allConstant; ++i) allConstant = addKeyCell(i, keys.get(i));
  // A value whose tag matches no branch of addKeyCell() adds no cell yet returns true. The count
  // then falls short, and the subscripts are handled as not constant.
  if (keyCells_->getSize() != n) allConstant = false;
  if (allConstant) {
    KivNumExprI* found = nullptr;
    if (table_->find(keyCells_, found) == 0 && found != nullptr)
      return KivQelObject(itemTag(), reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(found)));
  }
  // The reference keeps the instantiated expression alive until the item has been built on it.
  KivOperandRef<Expression> expression(instantiate(keys));
  Item* item = allConstant ? new (env_) Item(env_, expression.get(), name_)
                           : new (env_) Item(env_, expression.get(), keys, name_);
  item->setOwner(this);
  // items_ holds items of both kinds, so releaseItems() and the destructor also reach those that
  // never entered the table.
  items_.add(KivNumExprArg(item));
  if (allConstant) {
    // keyCells_ is scratch space that the next call clears, so the table needs a copy of the key,
    // kept in keys_ for deletion.
    KivTupleCellArrayI* key = keyCells_->makeCopy();
    keys_.add(key);
    table_->add(key, item);
  }
  return KivQelObject(itemTag(), reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(item)));
}

// Translates one position per dimension into the indexer values. The local handle and keyScratch_
// share one array, so the values written through the first are seen through the second, and the
// next call on this map overwrites them.
template <class Expression, class Item, class Texts>
const KivQelObjectArray& KivExprMapLightBase<Expression, Item, Texts>::keysOf(const KivIntFixedArray& positions) {
  KivQelObjectArray keys = getKeyScratch();
  for (KivInt i = 0; i < getNbDim(); ++i) keys.set(i, getIndexer(i)->getValueAt(positions[i]));
  return keyScratch_;
}

template <class Expression, class Item, class Texts>
KivQelObject KivExprMapLightBase<Expression, Item, Texts>::getAt(const KivIntFixedArray& positions) {
  return getAt(keysOf(positions));
}

template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::setAt(const KivQelObjectArray&, const KivQelObject&) {
  throw KivWrongUsage(Texts::SetAt);
}

// The positions are translated first, so one that is out of range is reported before the refusal
// to assign.
template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::setAt(const KivIntFixedArray& positions, const KivQelObject& value) {
  setAt(keysOf(positions), value);
}

// Prints a fixed placeholder for each index variable and the address of the generic expression,
// not its text.
template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::display(std::ostream& os) const {
  os << Texts::ClassName << " : " << (name_ != nullptr ? name_ : "array");
  for (KivInt i = 0; i < indexVariables_.getSize(); ++i) os << "[display of map item is not available]";
  os << " = " << static_cast<const void*>(generic_);
}

template <class Expression, class Item, class Texts>
void KivExprMapLightBase<Expression, Item, Texts>::copyContent(KivAbstractMapI*) {
  throw KivWrongUsage(Texts::Copy);
}

// The template members are defined in this source file, so the two instantiations below are what
// other units link against.
template class KivExprMapLightBase<KivIntExprI, KivIntDExprI, KivIntExprMapLightTexts>;
template class KivExprMapLightBase<KivNumExprI, KivNumDExprI, KivNumExprMapLightTexts>;

namespace {

KivExpanderI* expanderOf(KivEnvI* env) {
  // The cast gives null both when no expander is set and when it is of another class, and either
  // case is refused.
  auto* expander = dynamic_cast<KivExpanderI*>(env->getExpander());
  if (expander == nullptr) throw KivWrongUsage("can not call expander");
  return expander;
}

}  // namespace

KIV_RTTI_DEFINE(KivIntExprMapLightI, KivAbstractMapI)
KivIntExprMapLightI::~KivIntExprMapLightI() = default;

KivIntExprI* KivIntExprMapLightI::instantiate(const KivQelObjectArray& subscripts) {
  return expanderOf(env_)->instantiateIntDExpr(getGenericExpr(), this, getIndexers(), getIndexVariables(), subscripts);
}

KIV_RTTI_DEFINE(KivNumExprMapLightI, KivAbstractMapI)
KivNumExprMapLightI::~KivNumExprMapLightI() = default;

KivNumExprI* KivNumExprMapLightI::instantiate(const KivQelObjectArray& subscripts) {
  return expanderOf(env_)->instantiateNumDExpr(getGenericExpr(), this, getIndexers(), getIndexVariables(), subscripts);
}

// ==== iterators ====================================================================================

template <class Map>
void KivMapLightIteratorBase<Map>::start(Map* map) {
  // Puts the iterator on the first combination, all positions zero. Sizes are read from the map at
  // the first start and reused by later ones, which just rewind the positions.
  const KivInt n = map->getNbDim();
  if (n < 1) return;
  ok_ = 1;
  if (sizes_.isEmpty()) {
    sizes_ = KivIntFixedArray(map->getEnv(), n);
    positions_ = KivIntFixedArray(map->getEnv(), n);
    for (KivInt i = 0; i < n; ++i) {
      sizes_[i] = map->getIndexer(i)->getSize();
      positions_[i] = -1;
    }
  }
  for (KivInt i = 0; i < n; ++i) {
    // One empty dimension leaves no combination at all, so the iteration is over before it begins.
    if (sizes_[i] <= 0) ok_ = 0;
    positions_[i] = 0;
  }
}

// Moves to the next combination with the deepest level running fastest. With sizes 2 and 3 at (0,
// 2), level 1 steps to 3 and fails, is reset to 0, and level 0 steps to 1, giving (1, 0). False
// means this level has run out too.
template <class Map>
bool KivMapLightIteratorBase<Map>::advance(KivInt level) {
  if (level + 1 < sizes_.getSize()) {
    if (advance(level + 1)) return true;
    positions_[level + 1] = 0;
  }
  return ++positions_[level] < sizes_[level];
}

// Once the end is reached ok_ stays 0 and advance() is no longer called, so the positions do not
// run further past their sizes until start() is called again.
template <class Map>
bool KivMapLightIteratorBase<Map>::next() {
  ok_ = ok_ != 0 && advance(0) ? 1 : 0;
  return ok_ != 0;
}

template <class Map>
KivMapLightIteratorBase<Map>::~KivMapLightIteratorBase() {
  sizes_.end();
  positions_.end();
}

template class KivMapLightIteratorBase<KivIntExprMapLightI>;
template class KivMapLightIteratorBase<KivNumExprMapLightI>;
