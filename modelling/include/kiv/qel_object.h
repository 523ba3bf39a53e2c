// The tagged value: one value of any kind the modelling layer and the QEL language know, held as a
// 32-bit tag and one 64-bit value word. A tagged value is a plain value: copying copies the two
// words; it never owns, copies deeply or counts references to what the word points to.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/types.h"

class KivAbstractMapI;
class KivAnyCollection;
class KivAnyCollectionI;
class KivAnyExprI;
class KivConstraint;
class KivArrayI;
class KivDiscreteDataCollection;
class KivEnvI;
class KivExtractable;
class KivExtractableI;
class KivIntExpr;
class KivIntExprArg;
class KivIntIndex;
class KivNumExpr;
class KivNumExprArg;
class KivNumIndex;
class KivIntCollection;
class KivIntCollectionI;
class KivNumCollection;
class KivNumCollectionI;
class KivSymbolI;
class KivSymbolIndex;
class KivTuple;
class KivTupleExprArg;
class KivTuplePattern;
class KivSymbolExprArg;
class KivIntCollectionExprArg;
class KivNumCollectionExprArg;
class KivSymbolCollectionExprArg;
class KivIntCollectionIndex;
class KivNumCollectionIndex;
class KivSymbolCollectionIndex;
class KivTuplePatternI;

// The tag is a bit set: bit 0 marks a modelling object, bit 1 a generator index, the higher bits
// give the kind. Expressions combine a kind with KivTagObject, generator indexes add KivTagIndex.
enum KivQelTag : std::int32_t {
  KivTagNone = 0,
  KivTagObject = 1,
  KivTagIndex = 2,
  KivTagInt = 4,
  KivTagNum = 8,
  KivTagSymbol = 16,
  KivTagTuple = 32,
  KivTagTuplePattern = 64,
  KivTagIntCollection = 128,
  KivTagNumCollection = 256,
  KivTagAnyCollection = 512,
  KivTagTupleCollection = 1024,
  KivTagString = 2048,
  KivTagConstraint = 4096,
  KivTagMap = 0x8000,
  KivTagIntervalVar = 0x10000,
  KivTagPiecewiseFunction = 0x20000,
  KivTagIntervalSequence = 0x40000,
  KivTagCumulFunction = 0x80000,
  KivTagStateFunction = 0x100000,

  // Tags of expressions and generator indexes.
  KivTagIntExpr = 5,
  KivTagIntIndex = 7,
  KivTagNumExpr = 9,
  KivTagNumIndex = 11,
  KivTagAnyExpr = 17,
  KivTagSymbolIndex = 19,
  KivTagTupleExpr = 33,
  KivTagTupleIndex = 35,
  KivTagVarTuplePattern = 67,
  KivTagIntCollectionExpr = 129,
  KivTagIntCollectionIndex = 131,
  KivTagNumCollectionExpr = 257,
  KivTagNumCollectionIndex = 259,
  KivTagAnyCollectionExpr = 513,
  KivTagSymbolCollectionIndex = 515,
  KivTagConstraintExpr = 4097,
  KivTagIntervalVarExpr = 0x10001,
  KivTagPiecewiseFunctionExpr = 0x20001,
  KivTagIntervalSequenceExpr = 0x40001,
  KivTagCumulFunctionExpr = 0x80001,
  KivTagStateFunctionExpr = 0x100001,
};

// The modelling layer's tagged value.
class KivObjectBase {
public:
  // The empty value: tag 0, null word.
  KivObjectBase() noexcept : tag_(KivTagNone), word_(0) {}
  KivObjectBase(const KivObjectBase& other) noexcept = default;
  KivObjectBase& operator=(const KivObjectBase& other) noexcept = default;
  // Integer (tag 4).
  explicit KivObjectBase(int value) noexcept : tag_(KivTagInt), word_(value) {}
  explicit KivObjectBase(KivInt value) noexcept : tag_(KivTagInt), word_(value) {}
  // Float (tag 8).
  explicit KivObjectBase(KivNum value) noexcept;
  // Plain text (tag 2048): the pointer is kept, the text is neither copied nor owned.
  explicit KivObjectBase(const char* text) noexcept;
  // Symbol (tag 16).
  explicit KivObjectBase(KivSymbolI* symbol) noexcept;
  // A given tag and value word.
  KivObjectBase(std::int32_t tag, KivInt word) noexcept : tag_(tag), word_(word) {}
  // Collections (tags 128, 256, and 1024 for a tuple collection, else 512; an empty any-collection
  // handle gives the empty value).
  explicit KivObjectBase(const KivIntCollection& collection) noexcept;
  explicit KivObjectBase(const KivNumCollection& collection) noexcept;
  explicit KivObjectBase(const KivAnyCollection& collection);
  virtual ~KivObjectBase() = default;

  std::int32_t getTag() const { return tag_; }
  // The value word as a signed integer.
  KivInt getWord() const { return word_; }
  // The value word as a pointer.
  void* getPointer() const { return reinterpret_cast<void*>(word_); }
  // The value word read as the bits of a double.
  KivNum getNumWord() const;

  // The value as a number: the float of tag 8, the integer of tag 4 converted. Any other tag is
  // refused with KivWrongUsage (its word is not a number).
  KivNum toNum() const;
  // Whether the value holds a modelling object: bit 0 set, or the tag 64.
  bool holdsExtractable() const { return (tag_ & KivTagObject) != 0 || tag_ == KivTagTuplePattern; }

  // Writes the value: integers, floats, symbol texts ("(null)" for a symbol without text), texts,
  // modelling objects through their display; "..." for every other kind.
  void display(std::ostream& os) const;

  // Floats (tag 8) compare as doubles (NaN equals nothing); everything else by tag and word.
  bool operator==(const KivObjectBase& other) const;
  bool operator!=(const KivObjectBase& other) const { return !(*this == other); }

protected:
  // The one display of tagged values: integers, floats, symbol texts ("(null)" for a symbol
  // without text), texts; then what `special` writes (answering whether it wrote something); then
  // modelling objects through their display; `other` for every other kind.
  void displayWith(std::ostream& os, bool (*special)(const KivObjectBase& value, std::ostream& os),
                   const char* other) const;

  std::int32_t tag_;
  KivInt word_;
};

std::ostream& operator<<(std::ostream& os, const KivObjectBase& value);

// The language's tagged value: the same layout, with the language's constructors and accessors.
class KivQelObject : public KivObjectBase {
public:
  KivQelObject() noexcept = default;
  KivQelObject(const KivQelObject& other) noexcept = default;
  KivQelObject& operator=(const KivQelObject& other) noexcept = default;
  KivQelObject(const KivObjectBase& other) noexcept : KivObjectBase(other) {}
  explicit KivQelObject(int value) noexcept : KivObjectBase(value) {}
  explicit KivQelObject(KivInt value) noexcept : KivObjectBase(value) {}
  explicit KivQelObject(KivNum value) noexcept : KivObjectBase(value) {}
  explicit KivQelObject(const char* text) noexcept : KivObjectBase(text) {}
  explicit KivQelObject(KivSymbolI* symbol) noexcept : KivObjectBase(symbol) {}
  KivQelObject(std::int32_t tag, KivInt word) noexcept : KivObjectBase(tag, word) {}
  explicit KivQelObject(const KivIntCollection& collection) noexcept : KivObjectBase(collection) {}
  explicit KivQelObject(const KivNumCollection& collection) noexcept : KivObjectBase(collection) {}
  explicit KivQelObject(const KivAnyCollection& collection) : KivObjectBase(collection) {}
  // A discrete collection of any element kind: 128 integer, 256 float, 1024 tuple set, else as an
  // any collection; an empty handle gives the empty value.
  explicit KivQelObject(const KivDiscreteDataCollection& collection);
  // A map (tag 0x8000).
  explicit KivQelObject(KivAbstractMapI* map) noexcept;
  // A modelling object, tagged by its class (getTagOf).
  explicit KivQelObject(KivExtractableI* object);
  explicit KivQelObject(const KivExtractable& object);
  // An integer expression: 7 for a generator index (class exactly KivIntIndexI), else 5.
  explicit KivQelObject(const KivIntExpr& expression);
  // An integer-expression argument: 5.
  explicit KivQelObject(const KivIntExprArg& expression);
  // An integer generator index: 7.
  explicit KivQelObject(const KivIntIndex& index);
  // A float expression: 11 for a generator index (class exactly KivNumIndexI), else 9.
  explicit KivQelObject(const KivNumExpr& expression);
  // A float-expression argument: 9.
  explicit KivQelObject(const KivNumExprArg& expression);
  // A float generator index: 11.
  explicit KivQelObject(const KivNumIndex& index);
  // A constraint: 4097.
  explicit KivQelObject(const KivConstraint& constraint);
  // A symbol generator index: 19.
  explicit KivQelObject(const KivSymbolIndex& index);
  // 19 when the object is exactly a symbol index, else 17.
  explicit KivQelObject(const KivSymbolExprArg& expression);
  // Collection expressions: 131, 259 or 515 when the object is exactly a collection index of its
  // kind, else 129, 257 or 513; collection index handles always carry the index tag.
  explicit KivQelObject(const KivIntCollectionExprArg& expression);
  explicit KivQelObject(const KivNumCollectionExprArg& expression);
  explicit KivQelObject(const KivSymbolCollectionExprArg& expression);
  explicit KivQelObject(const KivIntCollectionIndex& index);
  explicit KivQelObject(const KivNumCollectionIndex& index);
  explicit KivQelObject(const KivSymbolCollectionIndex& index);
  // A tuple expression (or tuple index): the tag getTupleExprTag gives its object.
  explicit KivQelObject(const KivTupleExprArg& expression);
  // A tuple pattern: 67 when one of its cells is not a constant, else 64.
  explicit KivQelObject(const KivTuplePattern& pattern);
  // A tuple (tag 32): the handle's tuple; the handle itself is not kept.
  explicit KivQelObject(KivTuple tuple);
  ~KivQelObject() override = default;

  // The double of tag 8 or the integer of tag 4 converted.
  KivNum getNum() const;
  // The integer of tag 4.
  KivInt getInt() const;
  // The symbol of tag 16.
  KivSymbolI* getSymbol() const;
  // The collection of tags 512 and 1024.
  KivAnyCollectionI* getAnyCollection() const;
  // The collection of tag 128.
  KivIntCollectionI* getIntCollection() const;
  // The collection of tag 256.
  KivNumCollectionI* getNumCollection() const;
  // The pattern of tags with bit 6 (64, 67).
  KivTuplePatternI* getTuplePattern() const;
  // The modelling object of a value holding one whose tag has none of the bits 2, 3 and 12.
  KivAnyExprI* getAnyExpr() const;
  // The modelling object of a value holding one.
  KivExtractableI* getExtractable() const;
  // The text of tag 2048, or the text of the symbol of tag 16. Any other tag is refused with
  // KivWrongUsage (its word is not a text).
  const char* getString() const;
  // Whether the value holds a modelling object (bit 0 set or tag 64).
  bool isExtractable() const { return holdsExtractable(); }
  // For t = 1, isExtractable(); for any other t, whether the tag equals t.
  bool hasTag(std::int32_t t) const { return t == KivTagObject ? isExtractable() : tag_ == t; }

  // The copy of the value for the copy operation under way into `env`: a modelling object is
  // replaced by its copy (KivEnvI::getCopy), a copy that is a symbol constant by its symbol (tag
  // 16); floats and integers are rebuilt; anything else kept.
  KivQelObject makeClone(KivEnvI* env) const;

  // The tag a modelling object receives by its class.
  static std::int32_t getTagOf(const KivExtractableI* object);
  // The tag of a tuple expression: 64 or 67 for a pattern, 35 for a tuple index, else 33.
  static std::int32_t getTupleExprTag(const KivExtractableI* object);

  // The language's display of an item (defined with the maps): integers, floats, symbol texts,
  // tuples, texts, maps (nested brackets) and modelling objects; "_" for every other kind.
  void display(std::ostream& os) const;
};

// Handle of a paged array of tagged values on an environment's allocator.
class KivQelObjectArray {
public:
  KivQelObjectArray() noexcept : impl_(nullptr) {}
  explicit KivQelObjectArray(KivArrayI* impl) noexcept : impl_(impl) {}
  // An array of n empty values on the environment's persistent allocator.
  KivQelObjectArray(KivEnvI* env, KivInt n);

  KivArrayI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  KivInt getSize() const;
  // The value at position i; KivWrongUsage outside 0 .. size-1.
  KivQelObject get(KivInt i) const;
  void set(KivInt i, const KivObjectBase& value);
  // Appends a value.
  void add(const KivObjectBase& value);
  // Deletes the array; the handle becomes empty.
  void end();

  // Raises by one the reference count of every modelling object held (integer kinds as integer
  // expressions, float kinds as float expressions, others as any-expressions).
  void addReferences() const;
  // Gives one reference of every modelling object held back to its environment.
  void releaseReferences() const;

private:
  KivArrayI* impl_;
};
