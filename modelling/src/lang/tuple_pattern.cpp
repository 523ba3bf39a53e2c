/*
 * Implements tuple patterns such as <1, i, <j, k>>, whose items are plain values or expressions,
 * each kept as a tag and a word. newPattern copies a value array into such items; the constructor
 * then counts the expression objects and finds out whether the pattern is constant. checkSchema
 * compares the items with a tuple schema and throws one of the exceptions defined at the end,
 * while setSchema and setKey pass schema and key flag on to nested items. getNames and
 * collectValues flatten nested patterns into one list.
 */
#include "kiv/tuple_pattern.h"

#include <cstring>
#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/owned.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivTuplePatternI, KivTupleIndexI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTuplePatternI)

namespace {

// Tag flags of items.
constexpr std::int32_t TagInt = 4;
// Each tag is a bit of its own, so expression items are tested with a mask. The numbers have to
// agree with the tags of KivQelObject, because newPattern copies those unchanged.
constexpr std::int32_t TagNum = 8;
constexpr std::int32_t TagSymbol = 16;
constexpr std::int32_t TagTuple = 32;
constexpr std::int32_t TagPattern = 64;
constexpr std::int32_t TagIntCollection = 128;
constexpr std::int32_t TagNumCollection = 256;
constexpr std::int32_t TagSymbolCollection = 512;
constexpr std::int32_t TagText = 2048;

// Goes by the reported name alone, so an object of a derived class that reports another name does
// not match.
bool isExactClass(const KivRtti* object, const char* className) {
  return object != nullptr && std::strcmp(object->getClassName(), className) == 0;
}

// The cast selects the expression class through which the count is raised. Null and objects of
// neither type are left uncounted.
void incrementReference(KivExtractableI* object) {
  if (object == nullptr) return;
  if (object->isType(KivNumExprI::GetTypeInfo()))
    static_cast<KivNumExprI*>(object)->incrementReferenceCount();
  else if (object->isType(KivAnyExprI::GetTypeInfo()))
    static_cast<KivAnyExprI*>(object)->incrementReferenceCount();
}

// Packs a pointer into an item's word; objectOf converts it back, so KivInt has to be wide enough
// for a pointer.
KivInt tuplePatternWordOf(const void* p) { return static_cast<KivInt>(reinterpret_cast<std::intptr_t>(p)); }

}  // namespace

KivTuplePatternI::KivTuplePatternI(KivEnvI* env, std::int32_t kind, KivInt count, Item* items)
    : KivTupleIndexI(env), kind_(kind), count_(count), items_(items) {
  // Unknown asks for the kind to be computed; a clone passes on the kind of its source and skips
  // the scan.
  if (kind_ == Unknown) kind_ = computeKind();
  // Each expression item takes its own reference, so an object that appears twice is counted twice
  // and released twice.
  for (KivInt i = 0; i < count_; ++i)
    if (IsExpressionItem(items_[i])) incrementReference(objectOf(items_[i]));
}

KivTuplePatternI::~KivTuplePatternI() {
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) continue;
    KivExtractableI* object = objectOf(item);
    if (object == nullptr) continue;
    // Integer and number items go back through releaseExpr, other expression items through
    // releaseObject. Both read the item block, which is therefore freed only after the loop.
    if ((item.tag & (TagInt | TagNum)) != 0)
      env_->releaseExpr(object);
    else
      env_->releaseObject(object);
  }
  // The pattern owns the block. The size must equal the allocated one, so count_ must not change
  // during the pattern's life.
  if (items_ != nullptr) env_->free(items_, static_cast<std::size_t>(count_) * sizeof(Item));
}

KivExtractableI* KivTuplePatternI::objectOf(const Item& item) const {
  return reinterpret_cast<KivExtractableI*>(static_cast<std::intptr_t>(item.word));
}

// Plain values count as constant at once; expression items must be constant terms, symbol
// constants, constant tuples or nested patterns that are Constant themselves. The first item that
// fails ends the scan: <1, x> with a variable x stops at index 1 with NotConstant. An empty
// pattern is Constant.
std::int32_t KivTuplePatternI::computeKind() const {
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) continue;
    KivExtractableI* object = objectOf(item);
    bool constant = false;
    if ((item.tag & TagPattern) != 0 && object != nullptr && object->isType(KivTuplePatternI::GetTypeInfo())) {
      // The nested pattern settled its kind in its own constructor, so no recursion is needed.
      constant = static_cast<KivTuplePatternI*>(object)->getKind() == Constant;
    } else if (object == nullptr) {
      constant = false;
    } else if ((item.tag & TagInt) != 0) {
      constant = object->isType(KivIntLinTermI::GetTypeInfo()) && static_cast<KivIntLinTermI*>(object)->isConstant();
    } else if ((item.tag & TagNum) != 0) {
      constant = object->isType(KivNumLinTermI::GetTypeInfo()) && static_cast<KivNumLinTermI*>(object)->isConstant();
    } else if ((item.tag & TagSymbol) != 0) {
      constant = object->isType(KivSymbolConstI::GetTypeInfo());
    } else if ((item.tag & TagTuple) != 0) {
      constant = isExactClass(object, "KivTupleConstI");
    }
    // Collection expressions match no case above and so make the pattern NotConstant.
    if (!constant) return NotConstant;
  }
  return Constant;
}

// Valid positions run from 0 to count_ - 1. Plain and expression items both come back as values,
// whereas getItemExpr rejects plain items.
KivQelObject KivTuplePatternI::getItem(KivInt position) const {
  if (position < 0 || position >= count_) throw KivWrongUsage("ASSERT FAILED: Index out of bound.");
  return valueOf(items_[position]);
}

KivExtractableI* KivTuplePatternI::getItemExpr(KivInt position) const {
  if (position < 0 || position >= count_) throw KivWrongUsage("Index out of bound.");
  if (!IsExpressionItem(items_[position])) throw KivWrongUsage("Access key of const pattern item.");
  return objectOf(items_[position]);
}

// Walks nested patterns depth first into the same array, so <i, <j, k>> gives i, j, k. A plain
// value or nameless expression throws, and the names added before it stay in the array.
void KivTuplePatternI::getNames(KivArray& names) const {
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) throw KivWrongUsage("Can not get names from pattern with constant items");
    KivExtractableI* object = objectOf(item);
    if ((item.tag & TagPattern) != 0 && object != nullptr && object->isType(KivTuplePatternI::GetTypeInfo())) {
      static_cast<KivTuplePatternI*>(object)->getNames(names);
      continue;
    }
    const char* name = object != nullptr ? object->getName() : nullptr;
    if (name == nullptr) throw KivWrongUsage("Pattern has no name");
    names.add(const_cast<char*>(name));
  }
}

// Appends the current values with nested patterns flattened: <i, <j, 5>> with i = 1 and j = 2 adds
// 1, 2, 5. Collection expressions add nothing, so a caller can't count on one value per item.
void KivTuplePatternI::collectValues(KivAdvModelEvaluatorI* evaluator, KivQelObjectArray& values) const {
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (IsExpressionItem(item)) {
      KivExtractableI* object = objectOf(item);
      if ((item.tag & TagPattern) != 0 && object != nullptr && object->isType(KivTuplePatternI::GetTypeInfo()))
        static_cast<KivTuplePatternI*>(object)->collectValues(evaluator, values);
      else if ((item.tag & TagInt) != 0)
        values.add(KivQelObject(evaluator->getIntValueOf(object)));
      else if ((item.tag & TagNum) != 0)
        values.add(KivQelObject(evaluator->getNumValueOf(object)));
      else if ((item.tag & TagSymbol) != 0)
        values.add(KivQelObject(evaluator->getSymbolTextOf(object)));
      else if ((item.tag & TagTuple) != 0)
        values.add(evaluator->getTupleValueOf(object));
      continue;
    }
    // Plain values are matched on the whole tag, not on a mask; one with another tag is skipped
    // without an error.
    if (item.tag == TagInt || item.tag == TagNum || item.tag == TagText || item.tag == TagSymbol ||
        item.tag == TagTuple)
      values.add(valueOf(item));
  }
}

void KivTuplePatternI::checkItem(KivInt position, const Item& item, KivColumnDefinitionI* column) {
  std::int32_t type = column->getType();
  bool tupleColumn = column->isTupleColumn();
  bool accepted = false;
  const std::int32_t tag = item.tag;
  if ((tag & TagInt) != 0) {
    // An integer may fill a number column, but not the reverse: 3 fits a number column, while 3.5
    // does not fit an integer column.
    accepted = type == KivColumnInt || type == KivColumnNum;
  } else if ((tag & TagNum) != 0) {
    accepted = type == KivColumnNum;
  } else if ((tag & TagSymbol) != 0 || (tag & TagText) != 0) {
    accepted = type == KivColumnSymbol;
  } else if ((tag & TagTuple) != 0) {
    accepted = tupleColumn;
  } else if ((tag & TagPattern) != 0) {
    accepted = tupleColumn;
    // Only a tuple column makes the cast to KivTupleDefinitionI valid. The nested pattern checks
    // itself against the sub-schema and throws its own errors; a pattern facing any other column
    // falls through to the final throw.
    if (accepted) {
      KivExtractableI* object = objectOf(item);
      if (object != nullptr && object->isType(KivTuplePatternI::GetTypeInfo()))
        static_cast<KivTuplePatternI*>(object)->checkSchema(static_cast<KivTupleDefinitionI*>(column)->getSchema());
      return;
    }
  } else if ((tag & TagIntCollection) != 0) {
    accepted = type == KivColumnIntCollection;
  } else if ((tag & TagNumCollection) != 0) {
    accepted = type == KivColumnNumCollection;
  } else if ((tag & TagSymbolCollection) != 0) {
    accepted = type == KivColumnSymbolCollection;
  } else {
    throw KivTuplePattern::InvalidPatternItem(this, valueOf(item));
  }
  if (!accepted) throw KivTuplePattern::NoColumnMatching(this, valueOf(item), column, position);
}

void KivTuplePatternI::checkSchema(KivTupleSchemaI* schema) {
  if (schema == nullptr) return;
  // A pattern that already carries this schema, or an equal one, passes without checking its items
  // again.
  if (schema_ != nullptr && (schema_ == schema || *schema_ == *schema)) return;
  // With equal arity, item i faces column i. Otherwise the pattern may give just the key columns:
  // for three columns with key index 2, a one-item pattern is checked against column 2 and a
  // two-item pattern throws NoArityMatching.
  if (schema->getNbColumns() == count_) {
    for (KivInt i = 0; i < count_; ++i) checkItem(i, items_[i], schema->getColumn(i));
    return;
  }
  const KivIntArray& keys = schema->getKeyIndexes();
  KivInt keyCount = keys.isEmpty() ? 0 : keys.getSize();
  if (keyCount != count_) throw KivTuplePattern::NoArityMatching(this, schema);
  // The position reported on a mismatch is that of the item, not of the column in the schema.
  for (KivInt j = 0; j < count_; ++j) checkItem(j, items_[j], schema->getColumn(keys[j]));
}

void KivTuplePatternI::setSchema(KivTupleSchemaI* schema) {
  // The first schema that is not null stays; later calls change neither the pattern nor its items.
  if (schema_ != nullptr) return;
  schema_ = schema;
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) continue;
    KivExtractableI* object = objectOf(item);
    bool nestedPattern = (item.tag & TagPattern) != 0;
    bool tupleExpr = (item.tag & TagTuple) != 0;
    if (object == nullptr || (!nestedPattern && !tupleExpr) || !object->isType(KivSchemaExprI::GetTypeInfo())) continue;
    auto* expression = static_cast<KivSchemaExprI*>(object);
    if (schema == nullptr) {
      expression->setSchema(nullptr);
    } else if (i < schema->getNbColumns() && schema->isTupleColumn(i)) {
      expression->setSchema(schema->getSubSchema(i));
    }
  }
}

void KivTuplePatternI::setKey(KivInt flag) {
  key_ = flag;
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) continue;
    KivExtractableI* object = objectOf(item);
    if (object == nullptr) continue;
    // Nested patterns derive from KivTupleIndexI and are caught here too; sub-tuple cells have
    // their own test. Other expressions do not receive the flag.
    if (object->isType(KivTupleIndexI::GetTypeInfo()))
      static_cast<KivTupleIndexI*>(object)->setKey(flag);
    else if (object->isType(KivTupleTupleCellExprI::GetTypeInfo()))
      static_cast<KivTupleTupleCellExprI*>(object)->setKey(flag);
  }
}

KivExtractableI* KivTuplePatternI::makeClone(KivEnvI* env) const {
  // An empty pattern has no items: its one-item block only lives for this clone.
  KivOwnedBlock<Item> items(env, count_ > 0 ? count_ : 1);
  for (KivInt i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (!IsExpressionItem(item)) {
      items[i] = item;
      continue;
    }
    KivExtractableI* copy = env->getCopy(objectOf(item));
    // A copied symbol constant is folded into a plain item that holds its symbol directly, with
    // the bare symbol tag.
    if (copy != nullptr && copy->isType(KivSymbolConstI::GetTypeInfo()))
      items[i] = Item{TagSymbol, tuplePatternWordOf(static_cast<KivSymbolConstI*>(copy)->getSymbol())};
    else
      items[i] = Item{item.tag, tuplePatternWordOf(copy)};
  }
  auto* copy = new (env) KivTuplePatternI(env, kind_, count_, count_ > 0 ? items.get() : nullptr);
  // The block is given up only once the constructor has succeeded. Without the release, both the
  // local owner and the new pattern would free it.
  if (count_ > 0) (void)items.release();
  // A schema without a name is not handed on to the clone.
  if (schema_ != nullptr && schema_->getName() != nullptr) copy->setSchema(schema_);
  if (key_ != 0) copy->setKey(1);
  return copy;
}

void KivTuplePatternI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (KivInt i = 0; i < count_; ++i)
    if (IsExpressionItem(items_[i])) visitor->visitChild(this, objectOf(items_[i]));
  visitor->endVisit(this);
}

void KivTuplePatternI::display(std::ostream& os) const {
  if (key_ != 0) os << "key:";
  os << "<";
  for (KivInt i = 0; i < count_; ++i) {
    if (i > 0) os << ", ";
    valueOf(items_[i]).display(os);
  }
  os << ">";
}

// A pattern answers false here although its class derives from KivTupleIndexI, so these two
// queries tell it apart from a plain index.
bool KivTuplePatternI::isTupleIndex() const { return false; }
bool KivTuplePatternI::isTuplePattern() const { return true; }

// ---- handle and exceptions ----------------------------------------------------------------------

namespace {

// Fills the block that the new pattern takes over. An empty array gives a null block with count 0.
// References are counted in the constructor, not here.
KivTuplePatternI* newPattern(const KivEnv& env, const KivQelObjectArray& values) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  KivEnvI* e = env.getImpl();
  KivInt n = values.isEmpty() ? 0 : values.getSize();
  KivTuplePatternI::Item* items = nullptr;
  if (n > 0) {
    items =
        static_cast<KivTuplePatternI::Item*>(e->alloc(static_cast<std::size_t>(n) * sizeof(KivTuplePatternI::Item)));
    for (KivInt i = 0; i < n; ++i) {
      KivQelObject value = values.get(i);
      items[i] = KivTuplePatternI::Item{value.getTag(), value.getWord()};
    }
  }
  return new (e) KivTuplePatternI(e, KivTuplePatternI::Unknown, n, items);
}

}  // namespace

KivTuplePattern::KivTuplePattern(const KivEnv& env, const KivQelObjectArray& items)
    : KivTupleIndex(newPattern(env, items)) {}

KivTuplePattern::NoArityMatching::NoArityMatching(KivTuplePatternI* pattern, KivTupleSchemaI* schema)
    : KivException("Arity of tuple pattern and tuple set are different"), pattern_(pattern), schema_(schema) {}
KivTuplePattern::NoArityMatching::~NoArityMatching() = default;

void KivTuplePattern::NoArityMatching::print(std::ostream& os) const {
  os << "Different arities between pattern ";
  if (pattern_ != nullptr) pattern_->display(os);
  os << " and schema " << KivTupleSchema(schema_);
}

KivTuplePattern::NoColumnMatching::NoColumnMatching(KivTuplePatternI* pattern, const KivQelObject& item,
                                                    KivColumnDefinitionI* column, KivInt position)
    : KivException("Invalid matching between tuple pattern and tuple set."),
      pattern_(pattern),
      item_(item),
      column_(column),
      position_(position) {}
KivTuplePattern::NoColumnMatching::~NoColumnMatching() = default;

// The position counts from 0. A null pattern or a column without a name leaves its place in the
// text blank.
void KivTuplePattern::NoColumnMatching::print(std::ostream& os) const {
  os << "Invalid matching between item ";
  item_.display(os);
  os << " of pattern ";
  if (pattern_ != nullptr) pattern_->display(os);
  os << ", and column ";
  if (column_ != nullptr && column_->getNameText() != nullptr) os << column_->getNameText();
  os << " at position " << position_;
}

KivTuplePattern::InvalidPatternItem::InvalidPatternItem(KivTuplePatternI* pattern, const KivQelObject& item)
    : KivException("Invalid pattern item."), pattern_(pattern), item_(item) {}
KivTuplePattern::InvalidPatternItem::~InvalidPatternItem() = default;

void KivTuplePattern::InvalidPatternItem::print(std::ostream& os) const {
  os << "Invalid pattern item: ";
  item_.display(os);
  os << " in ";
  if (pattern_ != nullptr) pattern_->display(os);
}
