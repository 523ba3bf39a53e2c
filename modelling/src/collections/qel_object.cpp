/*
 * Implements a tagged value, a tag plus one machine word, that lets numbers, strings, symbols,
 * collections, maps and expressions share one representation. Constructors derive the tag from the
 * handle or object they receive, and getters check that tag before reading the word back, throwing
 * KivWrongUsage on a mismatch. KivQelObjectArray stores the same two words per element as plain
 * records. Storing or overwriting an element changes no reference count, so counting is done by
 * the separate addReferences() and releaseReferences() passes. Code that counts references has to
 * release them before end() frees the array.
 */
#include "kiv/qel_object.h"

#include "kiv/collection_expr.h"
#include "kiv/expr_tags.h"

#include <bit>
#include <cstring>
#include <new>
#include <ostream>

#include "kiv/any_expr.h"
#include "kiv/array.h"
#include "kiv/collection_handles.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/index_expr.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_pattern.h"

namespace {

constexpr const char* NotNumber = "ASSERT FAILED: Map Item is not a double nor an int.";
// Shared by getAnyExpr() and both reference passes, so a refused object reports the same text from
// each.
constexpr const char* NotAnyExpr = "ASSERT FAILED: Map Item is not an anyexpression.";

// The address is kept bit for bit, so a reader has to cast back to the pointer type that was
// stored. Overload resolution prefers the KivExtractableI version for pointers to classes known to
// derive from it.
KivInt wordOf(const void* pointer) { return reinterpret_cast<KivInt>(pointer); }
// Objects are stored by their extractable address, whatever handle class they come from.
KivInt wordOf(const KivExtractableI* object) { return reinterpret_cast<KivInt>(object); }

// Makes no check of its own: the tag must already be known to hold an extractable, which callers
// establish with holdsExtractable(). The result is null when the word is 0.
KivExtractableI* extractableOf(const KivObjectBase& value) { return static_cast<KivExtractableI*>(value.getPointer()); }

// Exact class test. Class names identify run-time types one to one, so comparing the object's
// class name is the exact test also for classes whose definition this file does not see.
bool isExactly(const KivExtractableI* object, const char* className) {
  // The object must not be null. A subclass that reports its own class name does not match its
  // parent's name here.
  return std::strcmp(object->getClassName(), className) == 0;
}

}  // namespace

// ==== tags of expressions ========================================================================

namespace {

// The expression tags that have a generator-index variant, with the index class of that variant.
const struct {
  // Tag to look up; each one occurs in a single row, so the first hit is final.
  std::int32_t exprTag;
  const char* indexClass;
  std::int32_t indexTag;
} indexVariants[] = {
    {KivTagIntExpr, "KivIntIndexI", KivTagIntIndex},
    {KivTagNumExpr, "KivNumIndexI", KivTagNumIndex},
    {KivTagAnyExpr, "KivSymbolIndexI", KivTagSymbolIndex},
    {KivTagIntCollectionExpr, "KivIntCollectionIndexI", KivTagIntCollectionIndex},
    {KivTagNumCollectionExpr, "KivNumCollectionIndexI", KivTagNumCollectionIndex},
    {KivTagAnyCollectionExpr, "KivSymbolCollectionIndexI", KivTagSymbolCollectionIndex},
};

}  // namespace

// Refines a handle's nominal tag by looking at the object behind it. For example, KivTagIntExpr
// with an object of class KivIntIndexI gives KivTagIntIndex, while any other class keeps
// KivTagIntExpr.
std::int32_t KivExprOrIndexTag(const KivExtractableI* object, std::int32_t exprTag) {
  // An empty expression still keeps its kind, with a word of 0.
  if (object == nullptr) return exprTag;
  for (const auto& variant : indexVariants)
    if (variant.exprTag == exprTag) return isExactly(object, variant.indexClass) ? variant.indexTag : exprTag;
  // Reached for tags that have no row in the table; they pass through unchanged.
  return exprTag;
}

// ==== KivObjectBase ===============================================================================

KivObjectBase::KivObjectBase(KivNum value) noexcept : tag_(KivTagNum), word_(std::bit_cast<KivInt>(value)) {}

// Only the address is kept, so the text has to outlive this value and every copy of it.
KivObjectBase::KivObjectBase(const char* text) noexcept : tag_(KivTagString), word_(wordOf(text)) {}

// A null symbol is accepted: the tag stays KivTagSymbol and the word is 0, which displayWith()
// prints as "(null)".
KivObjectBase::KivObjectBase(KivSymbolI* symbol) noexcept : tag_(KivTagSymbol), word_(wordOf(symbol)) {}

KivObjectBase::KivObjectBase(const KivIntCollection& collection) noexcept
    : tag_(KivTagIntCollection), word_(wordOf(collection.getImpl())) {}

KivObjectBase::KivObjectBase(const KivNumCollection& collection) noexcept
    : tag_(KivTagNumCollection), word_(wordOf(collection.getImpl())) {}

// Starts as KivTagNone because the tag depends on the implementation: an empty handle stays at
// KivTagNone with word 0, whereas the int and num collection constructors set their tag without
// looking.
KivObjectBase::KivObjectBase(const KivAnyCollection& collection) : tag_(KivTagNone), word_(0) {
  KivAnyCollectionI* impl = collection.getImpl();
  if (!impl) return;
  tag_ = impl->isTupleCollection() ? KivTagTupleCollection : KivTagAnyCollection;
  word_ = wordOf(impl);
}

// Reinterprets the bits without converting, so the result has meaning only under KivTagNum. An
// integer word has to go through a value conversion instead, as in toNum().
KivNum KivObjectBase::getNumWord() const { return std::bit_cast<KivNum>(word_); }

KivNum KivObjectBase::toNum() const {
  if (tag_ == KivTagNum) return getNumWord();
  // The word of any other kind than an integer is a pointer, not a number.
  if (tag_ != KivTagInt) throw KivWrongUsage(NotNumber);
  // Converts by value, so a word of 3 becomes 3.0; integers too large for the floating type's
  // precision are rounded.
  return static_cast<KivNum>(word_);
}

void KivObjectBase::display(std::ostream& os) const { displayWith(os, nullptr, "..."); }

// The order of tests matters. The special callback is asked only after integers, numbers, symbols
// and strings, and before extractables, so it can replace an extractable's own output. Returning
// true means it has written the value, which is why its branch is empty; returning false lets the
// later branches run.
void KivObjectBase::displayWith(std::ostream& os, bool (*special)(const KivObjectBase& value, std::ostream& os),
                                const char* other) const {
  if (tag_ == KivTagInt) {
    os << word_;
  } else if (tag_ == KivTagNum) {
    os << getNumWord();
  } else if (tag_ == KivTagSymbol) {
    auto* symbol = static_cast<const KivSymbolI*>(getPointer());
    // Null prints differently by kind: a symbol gives "(null)", while a string or an extractable
    // prints nothing.
    if (symbol)
      symbol->display(os);
    else
      os << "(null)";
  } else if (tag_ == KivTagString) {
    const char* text = static_cast<const char*>(getPointer());
    if (text) os << text;
  } else if (special && special(*this, os)) {
  } else if (holdsExtractable()) {
    if (KivExtractableI* object = extractableOf(*this)) object->display(os);
  } else {
    os << other;
  }
}

bool KivObjectBase::operator==(const KivObjectBase& other) const {
  // Numbers compare as floating-point values and not as words: 0.0 equals -0.0 although their bits
  // differ, and a NaN is unequal even to itself.
  if (tag_ == KivTagNum) return other.tag_ == KivTagNum && getNumWord() == other.getNumWord();
  // Tags must match too, so integer 1 and number 1.0 are unequal. Pointer kinds compare by
  // address, so two strings with the same text at different addresses are unequal.
  return tag_ == other.tag_ && word_ == other.word_;
}

std::ostream& operator<<(std::ostream& os, const KivObjectBase& value) {
  value.display(os);
  return os;
}

// ==== KivQelObject ================================================================================

KivQelObject::KivQelObject(const KivDiscreteDataCollection& collection) {
  // This handle type does not reveal the element kind, so the implementation is asked. Tuple sets
  // and tuple collections share one tag, and whatever answers no to every test is stored as
  // KivTagAnyCollection. An empty handle leaves the base's default state.
  KivDiscreteDataCollectionI* impl = collection.getImpl();
  if (!impl) return;
  if (impl->isIntCollection())
    tag_ = KivTagIntCollection;
  else if (impl->isNumCollection())
    tag_ = KivTagNumCollection;
  else if (impl->isTupleSet() || impl->isTupleCollection())
    tag_ = KivTagTupleCollection;
  else
    tag_ = KivTagAnyCollection;
  word_ = wordOf(impl);
}

KivQelObject::KivQelObject(KivAbstractMapI* map) noexcept : KivObjectBase(KivTagMap, wordOf(map)) {}

// The tag comes from the object's run-time class. A null pointer gives KivTagObject with word 0,
// and the KivExtractable constructor inherits that through delegation.
KivQelObject::KivQelObject(KivExtractableI* object) : KivObjectBase(getTagOf(object), wordOf(object)) {}

KivQelObject::KivQelObject(const KivExtractable& object) : KivQelObject(object.getImpl()) {}

// This handle may refer to a generator index, so the tag is refined from the object's class and
// not fixed by the handle type.
KivQelObject::KivQelObject(const KivIntExpr& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagIntExpr), wordOf(expression.getImpl())) {}

// Uses the fixed expression tag without a class lookup. The explicit cast stores the
// KivExtractableI address, which is the type extractableOf() reads back.
KivQelObject::KivQelObject(const KivIntExprArg& expression)
    : KivObjectBase(KivTagIntExpr, wordOf(static_cast<KivExtractableI*>(expression.getImpl()))) {}

KivQelObject::KivQelObject(const KivIntIndex& index)
    : KivObjectBase(KivTagIntIndex, wordOf(static_cast<KivExtractableI*>(index.getImpl()))) {}

KivQelObject::KivQelObject(const KivNumExpr& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagNumExpr), wordOf(expression.getImpl())) {}

KivQelObject::KivQelObject(const KivNumExprArg& expression)
    : KivObjectBase(KivTagNumExpr, wordOf(static_cast<KivExtractableI*>(expression.getImpl()))) {}

KivQelObject::KivQelObject(const KivNumIndex& index)
    : KivObjectBase(KivTagNumIndex, wordOf(static_cast<KivExtractableI*>(index.getImpl()))) {}

KivQelObject::KivQelObject(const KivConstraint& constraint)
    : KivObjectBase(KivTagConstraintExpr, wordOf(static_cast<KivExtractableI*>(constraint.getImpl()))) {}

KivQelObject::KivQelObject(const KivSymbolIndex& index)
    : KivObjectBase(KivTagSymbolIndex, wordOf(static_cast<KivExtractableI*>(index.getImpl()))) {}

// From here on, symbol and collection arguments are refined like KivIntExpr, while the index
// handles below already name their kind and use a fixed tag.
KivQelObject::KivQelObject(const KivSymbolExprArg& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagAnyExpr), wordOf(expression.getImpl())) {}
KivQelObject::KivQelObject(const KivIntCollectionExprArg& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagIntCollectionExpr), wordOf(expression.getImpl())) {}
KivQelObject::KivQelObject(const KivNumCollectionExprArg& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagNumCollectionExpr), wordOf(expression.getImpl())) {}
KivQelObject::KivQelObject(const KivSymbolCollectionExprArg& expression)
    : KivObjectBase(KivExprOrIndexTag(expression.getImpl(), KivTagAnyCollectionExpr), wordOf(expression.getImpl())) {}
KivQelObject::KivQelObject(const KivIntCollectionIndex& index)
    : KivObjectBase(KivTagIntCollectionIndex, wordOf(index.getImpl())) {}
KivQelObject::KivQelObject(const KivNumCollectionIndex& index)
    : KivObjectBase(KivTagNumCollectionIndex, wordOf(index.getImpl())) {}
KivQelObject::KivQelObject(const KivSymbolCollectionIndex& index)
    : KivObjectBase(KivTagSymbolCollectionIndex, wordOf(index.getImpl())) {}

// A tuple argument can hold a pattern, an index or a general expression, so getTupleExprTag()
// decides from the object.
KivQelObject::KivQelObject(const KivTupleExprArg& expression)
    : KivObjectBase(getTupleExprTag(expression.getImpl()),
                    wordOf(static_cast<KivExtractableI*>(expression.getImpl()))) {}

KivQelObject::KivQelObject(const KivTuplePattern& pattern) {
  KivTuplePatternI* impl = pattern.getImpl();
  // Only a pattern whose kind is Constant gets KivTagTuplePattern; an empty handle falls on the
  // KivTagVarTuplePattern side.
  tag_ = impl && impl->getKind() == KivTuplePatternI::Constant ? KivTagTuplePattern : KivTagVarTuplePattern;
  word_ = wordOf(static_cast<KivExtractableI*>(impl));
}

KivQelObject::KivQelObject(KivTuple tuple) : KivObjectBase(KivTagTuple, wordOf(tuple.getImpl())) {}

KivNum KivQelObject::getNum() const {
  if (tag_ == KivTagNum) return getNumWord();
  // Integers are accepted and widened, so an item holding 2 reads as 2.0. The reverse does not
  // hold: getInt() refuses a number.
  if (tag_ == KivTagInt) return static_cast<KivNum>(word_);
  throw KivWrongUsage(NotNumber);
}

KivInt KivQelObject::getInt() const {
  // The tag must be exactly KivTagInt, so a number such as 2.0 is refused even though its value is
  // whole.
  if (tag_ != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
  return word_;
}

KivSymbolI* KivQelObject::getSymbol() const {
  if (tag_ != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
  // Can be null, since a null symbol is stored under the same tag.
  return static_cast<KivSymbolI*>(getPointer());
}

KivAnyCollectionI* KivQelObject::getAnyCollection() const {
  // Both tags are accepted because a KivAnyCollection handle is stored under either, depending on
  // whether its implementation reports tuples.
  if (tag_ != KivTagAnyCollection && tag_ != KivTagTupleCollection)
    throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of any.");
  return static_cast<KivAnyCollectionI*>(getPointer());
}

KivIntCollectionI* KivQelObject::getIntCollection() const {
  if (tag_ != KivTagIntCollection) throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of int.");
  return static_cast<KivIntCollectionI*>(getPointer());
}

KivNumCollectionI* KivQelObject::getNumCollection() const {
  if (tag_ != KivTagNumCollection) throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of num.");
  return static_cast<KivNumCollectionI*>(getPointer());
}

KivTuplePatternI* KivQelObject::getTuplePattern() const {
  // A bit test and not an equality test, so every tag that shares a bit with KivTagTuplePattern
  // passes.
  if ((tag_ & KivTagTuplePattern) == 0) throw KivWrongUsage("ASSERT FAILED: Map Item is not a tuple pattern.");
  return static_cast<KivTuplePatternI*>(getPointer());
}

KivAnyExprI* KivQelObject::getAnyExpr() const {
  // Holding an extractable is not enough: a tag with an int, num or constraint bit is refused as
  // well, so numeric expressions do not pass as any-expressions.
  if (!holdsExtractable() || (tag_ & (KivTagInt | KivTagNum | KivTagConstraint)) != 0) throw KivWrongUsage(NotAnyExpr);
  return static_cast<KivAnyExprI*>(extractableOf(*this));
}

KivExtractableI* KivQelObject::getExtractable() const {
  // Only the tag is checked. The returned pointer can still be null, which the reference passes
  // test for.
  if (!holdsExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
  return extractableOf(*this);
}

// Reads a string item directly and a symbol item through its text. A null symbol yields a null
// pointer, not an exception.
const char* KivQelObject::getString() const {
  if (tag_ & KivTagString) return static_cast<const char*>(getPointer());
  // Only a symbol's word can be read as a symbol.
  if (tag_ != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a string nor a symbol.");
  auto* symbol = static_cast<KivSymbolI*>(getPointer());
  return symbol ? symbol->getText() : nullptr;
}

KivQelObject KivQelObject::makeClone(KivEnvI* env) const {
  // Extractables go first because their tags can also carry the int or num bits tested below, and
  // their word is an object address that must be copied through the target environment.
  if (holdsExtractable()) {
    KivExtractableI* copy = env->getCopy(extractableOf(*this));
    // A symbol constant stands for its symbol, which is what the copy keeps.
    if (copy && copy->getTypeInfo() == KivSymbolConstI::GetTypeInfo())
      return KivQelObject(static_cast<KivSymbolConstI*>(copy)->getSymbol());
    // The original tag is reused without classifying the copy again, so a null copy keeps its kind
    // with word 0.
    return KivQelObject(tag_, wordOf(copy));
  }
  if (tag_ & KivTagNum) return KivQelObject(toNum());
  if (tag_ & KivTagInt) return KivQelObject(word_);
  // Whatever remains keeps its word, so the clone and the source refer to the same pointee.
  return KivQelObject(tag_, word_);
}

namespace {

// The tag of an object depends on its run-time type and its class name alone: the classes met last
// keep their tag, so that storing many objects of one class in a map compares no class name for
// each.
struct ClassTagMemo {
  // Number of remembered classes; a lookup scans at most this many slots.
  static constexpr unsigned Size = 8;
  KivTypeToken type[Size] = {};
  // Compared by address, not by text: equal text at another address merely misses and is
  // classified again. Unused slots hold null, which no real class name matches.
  const char* name[Size] = {};
  std::int32_t tag[Size] = {};
  // Slot the next miss overwrites, moving round-robin whatever the hits have been.
  unsigned next = 0;
};

// Declared ahead because getTagOf() calls it before its definition further down, which in turn
// uses getTupleExprTag().
std::int32_t classTag(const KivExtractableI* object);

}  // namespace

std::int32_t KivQelObject::getTagOf(const KivExtractableI* object) {
  if (!object) return KivTagObject;
  // Each thread has its own memo, so lookups and updates need no lock.
  thread_local ClassTagMemo memo;
  const KivTypeToken type = object->getTypeInfo();
  const char* name = object->getClassName();
  for (unsigned i = 0; i < ClassTagMemo::Size; ++i)
    if (memo.type[i] == type && memo.name[i] == name) return memo.tag[i];
  // Miss: the full classification runs once, then replaces the oldest entry.
  const std::int32_t tag = classTag(object);
  memo.type[memo.next] = type;
  memo.name[memo.next] = name;
  memo.tag[memo.next] = tag;
  // After slot 7 the position returns to 0, so a ninth distinct class evicts the first.
  memo.next = (memo.next + 1) % ClassTagMemo::Size;
  return tag;
}

namespace {

// Classifies a non-null object from most to least specific. Exact names come before the isType()
// tests, so that an index which also passes as an int or num expression still gets its index tag.
std::int32_t classTag(const KivExtractableI* object) {
  static const struct {
    const char* className;
    std::int32_t tag;
  } exact[] = {
      {"KivIntIndexI", KivTagIntIndex},
      {"KivNumIndexI", KivTagNumIndex},
      {"KivSymbolIndexI", KivTagSymbolIndex},
      {"KivTupleIndexI", KivTagTupleIndex},
      {"KivIntCollectionIndexI", KivTagIntCollectionIndex},
      {"KivNumCollectionIndexI", KivTagNumCollectionIndex},
      {"KivSymbolCollectionIndexI", KivTagSymbolCollectionIndex},
      {"KivConstraintI", KivTagConstraintExpr},
  };
  for (const auto& entry : exact)
    if (isExactly(object, entry.className)) return entry.tag;
  if (isExactly(object, "KivTupleExprI")) return KivQelObject::getTupleExprTag(object);
  // Tested before the num expression, so an object that passes both tests is tagged as int.
  if (object->isType(KivIntExprI::GetTypeInfo())) return KivTagIntExpr;
  if (object->isType(KivNumExprI::GetTypeInfo())) return KivTagNumExpr;
  static const struct {
    const char* className;
    std::int32_t tag;
  } scheduling[] = {
      {"KivIntervalVarI", KivTagIntervalVarExpr},
      {"KivAdvPiecewiseFunctionI", KivTagPiecewiseFunctionExpr},
      {"KivIntervalSequenceExprI", KivTagIntervalSequenceExpr},
      {"KivCumulFunctionExprI", KivTagCumulFunctionExpr},
      {"KivStateFunctionExprI", KivTagStateFunctionExpr},
  };
  for (const auto& entry : scheduling)
    if (isExactly(object, entry.className)) return entry.tag;
  // Unrecognised classes share the general tag that getTagOf() also gives to null.
  return KivTagObject;
}

}  // namespace

// Accepts null, which gives KivTagTupleExpr. Patterns are recognised by exact type information and
// split by kind; tuple indices are recognised by class name.
std::int32_t KivQelObject::getTupleExprTag(const KivExtractableI* object) {
  // A pattern records whether every one of its cells is a constant.
  if (object && object->getTypeInfo() == KivTuplePatternI::GetTypeInfo())
    return static_cast<const KivTuplePatternI*>(object)->getKind() == KivTuplePatternI::Constant
               ? KivTagTuplePattern
               : KivTagVarTuplePattern;
  if (object && isExactly(object, "KivTupleIndexI")) return KivTagTupleIndex;
  return KivTagTupleExpr;
}

// ==== KivQelObjectArray ===========================================================================

namespace {

// One element of the array: the two words of a tagged value.
struct QelObjectRecord {
  // Tag and word must be written together, since the word cannot be interpreted without its tag.
  std::int32_t tag;
  KivInt word;
};

// Does no bounds check; callers pass the array through checkedArray() first.
QelObjectRecord& recordAt(KivArrayI* array, KivInt i) { return *static_cast<QelObjectRecord*>(array->at(i)); }

// Null is tested first because the upper bound needs getSize(). With size 4, indices 0 to 3 pass,
// while -1 and 4 throw. Returning the array lets get() and set() check and access in one
// expression.
KivArrayI* checkedArray(KivArrayI* array, KivInt i) {
  if (!array) throw KivEmptyHandleException("KivQelObjectArray: Using empty handle");
  if (i < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  if (i >= array->getSize())
    throw KivWrongUsage(
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of "
        "array");
  return array;
}

}  // namespace

// The record size given here is the element size, so it has to match the type recordAt() casts to.
KivQelObjectArray::KivQelObjectArray(KivEnvI* env, KivInt n)
    : impl_(new (env->getAllocator()) KivArrayI(env->getAllocator(), n, static_cast<KivInt>(sizeof(QelObjectRecord)))) {
}

KivInt KivQelObjectArray::getSize() const {
  if (!impl_) throw KivEmptyHandleException("KivQelObjectArray: Using empty handle");
  return impl_->getSize();
}

// Builds a new value from the record; changing it does not affect the array until set() is called.
KivQelObject KivQelObjectArray::get(KivInt i) const {
  const QelObjectRecord& record = recordAt(checkedArray(impl_, i), i);
  return KivQelObject(record.tag, record.word);
}

// Overwrites both words and touches no reference count, neither for the old element nor for the
// new one.
void KivQelObjectArray::set(KivInt i, const KivObjectBase& value) {
  QelObjectRecord& record = recordAt(checkedArray(impl_, i), i);
  record.tag = value.getTag();
  record.word = value.getWord();
}

// Needs an existing array but no index; the tag and word are packed into one record because the
// array handles untyped elements.
void KivQelObjectArray::add(const KivObjectBase& value) {
  if (!impl_) throw KivEmptyHandleException("KivQelObjectArray: Using empty handle");
  QelObjectRecord record{value.getTag(), value.getWord()};
  impl_->addRecord(&record);
}

void KivQelObjectArray::end() {
  // Frees the array only, not the counts held on its elements. The handle is then cleared, so a
  // second end() does nothing and get(), set() or add() throw the empty-handle exception.
  delete impl_;
  impl_ = nullptr;
}

// Counts one reference for each non-null extractable element; an object stored twice is counted
// twice. An empty handle is a no-op here, unlike in getSize().
void KivQelObjectArray::addReferences() const {
  if (!impl_) return;
  for (KivInt i = 0, n = impl_->getSize(); i < n; ++i) {
    KivQelObject value = get(i);
    if (!value.isExtractable()) continue;
    KivExtractableI* object = value.getExtractable();
    if (!object) continue;
    std::int32_t tag = value.getTag();
    // Both the tag bit and the run-time type are required before counting as a numeric expression.
    // An object failing either test goes on to the any-expression check.
    if ((tag & (KivTagInt | KivTagNum)) != 0 && object->isType(KivNumExprI::GetTypeInfo())) {
      static_cast<KivNumExprI*>(object)->incrementReferenceCount();
      continue;
    }
    // Any other object is counted as an any-expression; a constraint, or an object of another
    // family, is refused rather than counted through the wrong class.
    if ((tag & KivTagConstraint) != 0 || !object->isType(KivAnyExprI::GetTypeInfo())) throw KivWrongUsage(NotAnyExpr);
    static_cast<KivAnyExprI*>(object)->incrementReferenceCount();
  }
}

// Walks the elements like addReferences() but gives references back, going through each object's
// own environment except for tuple patterns. A change to which elements one pass handles needs
// checking against the other, or counts drift.
void KivQelObjectArray::releaseReferences() const {
  if (!impl_) return;
  for (KivInt i = 0, n = impl_->getSize(); i < n; ++i) {
    KivQelObject value = get(i);
    std::int32_t tag = value.getTag();
    // Patterns are picked out by tag bit before the extractable test and released directly; a null
    // pattern, or one that is not an any-expression, is skipped silently.
    if (tag & KivTagTuplePattern) {
      auto* pattern = static_cast<KivExtractableI*>(value.getPointer());
      if (pattern && pattern->isType(KivAnyExprI::GetTypeInfo())) static_cast<KivAnyExprI*>(pattern)->release();
      continue;
    }
    if (!value.isExtractable()) continue;
    KivExtractableI* object = value.getExtractable();
    if (!object) continue;
    if ((tag & (KivTagInt | KivTagNum)) != 0 && object->isType(KivNumExprI::GetTypeInfo())) {
      // Numeric expressions go back through releaseExpr(), other any-expressions through
      // releaseObject() below, mirroring the two counting branches of addReferences().
      object->getEnv()->releaseExpr(object);
      continue;
    }
    // Same refusal as in addReferences(). The exception ends the loop, so elements after the
    // refused one are not released.
    if ((tag & KivTagConstraint) != 0 || !object->isType(KivAnyExprI::GetTypeInfo())) throw KivWrongUsage(NotAnyExpr);
    object->getEnv()->releaseObject(object);
  }
}
