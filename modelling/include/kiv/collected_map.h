// Collected maps: one-dimensional ordered views of a sequence of items that the solver side reads
// as an array. The items come from a comprehension ("all"), from the leaves of a stored map, from
// explicit argument lists (a map of expressions) or from the concatenation of two collected maps.
// Numeric collected maps hold values or numeric variables/expressions; extractable collected maps
// hold modelling objects (interval variables). Both are extractables but not expressions: they are
// read item by item through the iterators of kiv/collected_map_iterators.h under a model
// evaluator. Also the handles and the exceptions of both families.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"
#include "kiv/qel_object.h"

class KivAdvModelEvaluatorI;
class KivComprehensionI;
class KivDiscreteDataCollectionI;
class KivExtractableCollectedMapI;
class KivExtractableCollectedMapIteratorI;
class KivIntRangeExprI;
class KivMapI;
class KivNumCollectedMapI;
class KivNumCollectedMapIteratorI;

// ==== handles ======================================================================================

// A one-pointer handle over a collected map; Traits gives the empty-handle text.
template <class Impl, class Traits>
class KivCollectedMapHandle {
public:
  using Texts = Traits;
  KivCollectedMapHandle(Impl* impl = nullptr) : impl_(impl) {}
  Impl* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // KivWrongUsage Traits::EmptyMap for an empty handle.
  Impl* checkedImpl() const;

private:
  Impl* impl_;
};

// A one-pointer handle over an iterator of a collected map.
template <class IteratorImpl, class MapImpl, class Traits>
class KivCollectedMapIteratorHandle {
public:
  // KivWrongUsage Traits::EmptyMap for an empty map, "ASSERT FAILED: Using empty
  // KivAdvModelEvaluator handle" for a null evaluator; otherwise holds the map's iterator for the
  // evaluator.
  KivCollectedMapIteratorHandle(const KivCollectedMapHandle<MapImpl, Traits>& map, KivAdvModelEvaluatorI* evaluator);
  explicit KivCollectedMapIteratorHandle(IteratorImpl* impl = nullptr) : impl_(impl) {}
  IteratorImpl* getImpl() const { return impl_; }
  // Ends the iteration and deletes the iterator. An empty handle (here and for the reads):
  // KivWrongUsage Traits::EmptyIterator.
  void end();

protected:
  IteratorImpl* checkedImpl() const;
  // The current item through read, after checking that the map's kind is `kind` (else
  // KivWrongUsage with the text).
  template <class Read>
  KivExtractableI* readChecked(std::int32_t kind, const char* badType, Read read) const;

  IteratorImpl* impl_;
};

struct KivNumCollectedMapTexts {
  static constexpr const char* EmptyMap = "ASSERT FAILED: Using empty KivNumCollectedMap handle";
  static constexpr const char* EmptyIterator = "ASSERT FAILED: Using empty KivNumCollectedMap::Iterator handle";
};
struct KivExtractableCollectedMapTexts {
  static constexpr const char* EmptyMap = "ASSERT FAILED: Using empty KivExtractableCollectedMap handle";
  static constexpr const char* EmptyIterator = "ASSERT FAILED: Using empty KivExtractableCollectedMap::Iterator handle";
};

class KivNumCollectedMap : public KivCollectedMapHandle<KivNumCollectedMapI, KivNumCollectedMapTexts> {
public:
  // The item kind of a numeric collected map.
  enum Type : std::int32_t { NumValues = 0, IntValues = 1, NumVars = 2, IntVars = 3 };

  class Iterator : public KivCollectedMapIteratorHandle<KivNumCollectedMapIteratorI, KivNumCollectedMapI,
                                                        KivNumCollectedMapTexts> {
  public:
    using KivCollectedMapIteratorHandle::KivCollectedMapIteratorHandle;
    // The current item as an integer (float) variable or expression: the map's kind must be
    // IntVars (NumVars), else KivWrongUsage "KivNumCollectedMap::Iterator::getIntVar : Bad type of
    // item." ("...getNumVar : Bad type of item.").
    KivExtractableI* getIntVar() const;
    KivExtractableI* getNumVar() const;
  };

  using KivCollectedMapHandle::KivCollectedMapHandle;
};

class KivExtractableCollectedMap
    : public KivCollectedMapHandle<KivExtractableCollectedMapI, KivExtractableCollectedMapTexts> {
public:
  class Iterator : public KivCollectedMapIteratorHandle<KivExtractableCollectedMapIteratorI,
                                                        KivExtractableCollectedMapI, KivExtractableCollectedMapTexts> {
  public:
    using KivCollectedMapIteratorHandle::KivCollectedMapIteratorHandle;
    // The current item: the map's kind must be 0, else KivWrongUsage
    // "KivExtractableCollectedMap::Iterator::getIntVar : Bad type of item.".
    KivExtractableI* getIntVar() const;
  };

  using KivCollectedMapHandle::KivCollectedMapHandle;
};

// ==== numeric collected maps =======================================================================

class KivNumCollectedMapI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivNumCollectedMapI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivNumCollectedMapI() override;

  virtual KivInt getNbDim() const = 0;
  virtual bool isIntIndexed() const = 0;
  // The range that gives the items their keys (null when the keys are the item numbers).
  virtual KivIntRangeExprI* getIndexRange() const = 0;
  // The key of the first item.
  virtual KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) = 0;
  virtual bool isIntSetIndexed() const = 0;
  virtual KivDiscreteDataCollectionI* getIntSetIndex() const = 0;
  virtual KivNumCollectedMap::Type getType() const = 0;
  // A new iterator over the items, owned by the caller (end, then delete).
  virtual KivNumCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) = 0;
  // One more reference on the sub-expressions, and its release.
  virtual void useExprs() = 0;
  virtual void releaseExprs() = 0;
  // With an index range lb..ub (evaluated) where lb < ub, KivNumCollectedMapRangeException when
  // size is not ub - lb + 1.
  virtual void checkRange(KivAdvModelEvaluatorI* evaluator, KivInt size);
};

// A numeric map with an optional index range (one reference on it at this level) and a kind.
class KivIndexedNumCollectedMapI : public KivNumCollectedMapI {
  KIV_RTTI_DECLARE(KivIndexedNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIndexedNumCollectedMapI(KivEnvI* env, KivIntRangeExprI* indexRange, KivNumCollectedMap::Type type,
                             const char* name);
  ~KivIndexedNumCollectedMapI() override;

  KivIntRangeExprI* getIndexRange() const override { return indexRange_.get(); }
  bool isIntSetIndexed() const override { return false; }
  KivDiscreteDataCollectionI* getIntSetIndex() const override { return nullptr; }
  KivNumCollectedMap::Type getType() const override { return type_; }
  void useExprs() override;
  void releaseExprs() override;

protected:
  KivOperandRef<KivIntRangeExprI> indexRange_;
  KivNumCollectedMap::Type type_;
};

// The items of a comprehension: the value expression under each combination, in order.
class KivRealNumCollectedMapI : public KivIndexedNumCollectedMapI {
  KIV_RTTI_DECLARE(KivRealNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // One more reference on the index range, one on the comprehension and one on the value.
  KivRealNumCollectedMapI(KivEnvI* env, KivComprehensionI* comprehension, KivIntRangeExprI* indexRange,
                          KivNumExprI* value, KivNumCollectedMap::Type type, const char* name = nullptr);
  // Gives back the comprehension (unless recycled) and releases the value and the index range.
  ~KivRealNumCollectedMapI() override;

  KivComprehensionI* getComprehension() const { return comprehension_; }
  KivNumExprI* getValue() const { return value_.get(); }

  KivInt getNbDim() const override { return 1; }
  bool isIntIndexed() const override { return true; }
  // The evaluated lower bound of the index range, else 0.
  KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) override;
  KivNumCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;
  void useExprs() override;
  void releaseExprs() override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Index range (when present), comprehension, value.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivIntRangeExprI> ownRange_;
  KivComprehensionI* comprehension_;
  KivOperandRef<KivNumExprI> value_;
};

// Every leaf item of a stored map (not owned), in walking order; keys are the item numbers.
class KivMapAsNumCollectedMapI : public KivIndexedNumCollectedMapI {
  KIV_RTTI_DECLARE(KivMapAsNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivMapAsNumCollectedMapI(KivEnvI* env, KivMapI* map, KivNumCollectedMap::Type type, const char* name = nullptr);
  ~KivMapAsNumCollectedMapI() override;

  KivMapI* getMap() const { return map_; }
  // The item kind of a map taken over a stored map: IntVars for extractable items (a tag with the
  // object bit, such as the integer-expression tag of a map of variables), NumValues for float
  // items, IntValues otherwise.
  static KivNumCollectedMap::Type KindOfMap(KivMapI* map);

  KivInt getNbDim() const override;
  // True for several dimensions, else whether the first indexer is an integer collection.
  bool isIntIndexed() const override;
  // The first indexer's minimum when it is an integer range or set, else KivNotImplemented
  // "KivMapAsNumCollectedMapI: Can only use range and set for now".
  KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) override;
  bool isIntSetIndexed() const override;
  // KivWrongUsage "Cannot get an intSetIndex when the indexer is not an intSet." when it is not one.
  KivDiscreteDataCollectionI* getIntSetIndex() const override;
  KivNumCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The index range when present, then every leaf item when the kind is NumVars or IntVars.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

protected:
  KivMapI* map_;
};

// A map of expressions (explicit argument lists), evaluated when read.
class KivMapExprAsNumCollectedMapI : public KivMapAsNumCollectedMapI {
  KIV_RTTI_DECLARE(KivMapExprAsNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using KivMapAsNumCollectedMapI::KivMapAsNumCollectedMapI;
  ~KivMapExprAsNumCollectedMapI() override;

  KivNumCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// The items of the left map, then those of the right map.
class KivAppendedNumCollectedMapI : public KivNumCollectedMapI {
  KIV_RTTI_DECLARE(KivAppendedNumCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // KivWrongUsage "KivAppendedNumCollectedMapI using null left map" / "... null right map" /
  // "... different types"; then useExprs on both parts.
  KivAppendedNumCollectedMapI(KivEnvI* env, KivNumCollectedMapI* left, KivNumCollectedMapI* right,
                              const char* name = nullptr);
  // releaseExprs on both parts, except while the environment ends.
  ~KivAppendedNumCollectedMapI() override;

  KivNumCollectedMapI* getLeft() const { return left_; }
  KivNumCollectedMapI* getRight() const { return right_; }

  KivInt getNbDim() const override;
  bool isIntIndexed() const override { return true; }
  KivIntRangeExprI* getIndexRange() const override { return nullptr; }
  KivInt getFirstIndex(KivAdvModelEvaluatorI*) override { return 0; }
  bool isIntSetIndexed() const override { return false; }
  KivDiscreteDataCollectionI* getIntSetIndex() const override { return nullptr; }
  KivNumCollectedMap::Type getType() const override;
  KivNumCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;
  void useExprs() override;
  void releaseExprs() override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Left display, " append ", right display.
  void display(std::ostream& os) const override;

private:
  KivNumCollectedMapI* left_;
  KivNumCollectedMapI* right_;
};

// A type identity reserved by the evaluator and extractor tables; no object is ever made.
class KivCountDiffCollectedMapI {
public:
  KivCountDiffCollectedMapI() = delete;
  static KivTypeToken GetTypeInfo() noexcept;
  static KivInt GetTypeIndex();
};

// ==== extractable collected maps ===================================================================

class KivExtractableCollectedMapI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivExtractableCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivExtractableCollectedMapI(KivEnvI* env, const char* name) : KivExtractableI(env, name) {}
  ~KivExtractableCollectedMapI() override;

  virtual KivInt getNbDim() const = 0;
  virtual KivIntRangeExprI* getIndexRange() const = 0;
  virtual KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) = 0;
  virtual bool isIntIndexed() const = 0;
  virtual bool isIntSetIndexed() const = 0;
  virtual KivDiscreteDataCollectionI* getIntSetIndex() const = 0;
  // 0: the items are modelling objects used as they are.
  virtual std::int32_t getType() const = 0;
  virtual KivExtractableCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) = 0;
  // As the numeric family's, with KivExtractableCollectedMapRangeException.
  virtual void checkRange(KivAdvModelEvaluatorI* evaluator, KivInt size);
};

class KivRealExtractableCollectedMapI : public KivExtractableCollectedMapI {
  KIV_RTTI_DECLARE(KivRealExtractableCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // One reference on the comprehension and on the index range (when present); none on the value.
  KivRealExtractableCollectedMapI(KivEnvI* env, KivComprehensionI* comprehension, KivIntRangeExprI* indexRange,
                                  KivExtractableI* value, std::int32_t type, const char* name = nullptr);
  ~KivRealExtractableCollectedMapI() override;

  KivComprehensionI* getComprehension() const { return comprehension_; }
  KivExtractableI* getValue() const { return value_; }

  KivInt getNbDim() const override { return 1; }
  KivIntRangeExprI* getIndexRange() const override { return indexRange_.get(); }
  KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) override;
  bool isIntIndexed() const override { return true; }
  bool isIntSetIndexed() const override { return false; }
  KivDiscreteDataCollectionI* getIntSetIndex() const override { return nullptr; }
  std::int32_t getType() const override { return type_; }
  KivExtractableCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Comprehension, index range (when present), value.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivComprehensionI* comprehension_;
  KivOperandRef<KivIntRangeExprI> indexRange_;
  KivExtractableI* value_;
  std::int32_t type_;
};

class KivMapAsExtractableCollectedMapI : public KivExtractableCollectedMapI {
  KIV_RTTI_DECLARE(KivMapAsExtractableCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivMapAsExtractableCollectedMapI(KivEnvI* env, KivMapI* map, std::int32_t type, const char* name = nullptr);
  ~KivMapAsExtractableCollectedMapI() override;

  KivMapI* getMap() const { return map_; }

  KivInt getNbDim() const override;
  KivIntRangeExprI* getIndexRange() const override { return nullptr; }
  // KivNotImplemented "KivMapAsExtractableCollectedMapI: Can only use range and set for now"
  // unless the first indexer is an integer range or set.
  KivInt getFirstIndex(KivAdvModelEvaluatorI* evaluator) override;
  bool isIntIndexed() const override;
  bool isIntSetIndexed() const override;
  KivDiscreteDataCollectionI* getIntSetIndex() const override;
  std::int32_t getType() const override { return type_; }
  KivExtractableCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Every leaf item when the kind is 0.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

protected:
  KivMapI* map_;
  std::int32_t type_;
};

class KivMapExprAsExtractableCollectedMapI : public KivMapAsExtractableCollectedMapI {
  KIV_RTTI_DECLARE(KivMapExprAsExtractableCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using KivMapAsExtractableCollectedMapI::KivMapAsExtractableCollectedMapI;
  ~KivMapExprAsExtractableCollectedMapI() override;

  KivExtractableCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

class KivAppendedExtractableCollectedMapI : public KivExtractableCollectedMapI {
  KIV_RTTI_DECLARE(KivAppendedExtractableCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // KivWrongUsage "KivAppendedExtractableCollectedMapI using null left map" / "... null right map"
  // / "... different types". The parts are not counted.
  KivAppendedExtractableCollectedMapI(KivEnvI* env, KivExtractableCollectedMapI* left,
                                      KivExtractableCollectedMapI* right, const char* name = nullptr);
  ~KivAppendedExtractableCollectedMapI() override;

  KivExtractableCollectedMapI* getLeft() const { return left_; }
  KivExtractableCollectedMapI* getRight() const { return right_; }

  KivInt getNbDim() const override;
  KivIntRangeExprI* getIndexRange() const override { return nullptr; }
  KivInt getFirstIndex(KivAdvModelEvaluatorI*) override { return 0; }
  bool isIntIndexed() const override { return true; }
  bool isIntSetIndexed() const override { return false; }
  KivDiscreteDataCollectionI* getIntSetIndex() const override { return nullptr; }
  std::int32_t getType() const override;
  KivExtractableCollectedMapIteratorI* iterator(KivAdvModelEvaluatorI* evaluator) override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivExtractableCollectedMapI* left_;
  KivExtractableCollectedMapI* right_;
};

// The numeric collected map an object is, or null (null gives null).
KivNumCollectedMapI* KivAsNumCollectedMap(KivRtti* object);
KivExtractableCollectedMapI* KivAsExtractableCollectedMap(KivRtti* object);

// ==== exceptions ===================================================================================

// What the two families' exceptions share: the map (never null) and the context in which the
// error arose.
template <class Map>
class KivCollectedMapExceptionBase : public KivException {
public:
  // KivWrongUsage "<family>Exception: constructor with NULL map." for a null map.
  KivCollectedMapExceptionBase(Map* map, KivExtractableI* context);
  KivCollectedMapExceptionBase(const KivCollectedMapExceptionBase&) = default;
  KivCollectedMapExceptionBase& operator=(const KivCollectedMapExceptionBase&) = default;
  ~KivCollectedMapExceptionBase() override;
  // "In ", the context, a line break, "Error when accessing the map:", a line break, the map.
  void print(std::ostream& os) const override;
  Map* getMap() const { return map_; }
  KivExtractableI* getContext() const { return context_; }

protected:
  Map* map_;
  KivExtractableI* context_;
};

// A sub-expression of the items had no fixed value.
template <class Base>
class KivCollectedMapUnboundBase : public Base {
public:
  KivCollectedMapUnboundBase(typename Base::MapType* map, KivExtractableI* context, KivExtractableI* subExpression)
      : Base(map, context), subExpression_(subExpression) {}
  // "In ", the context, a line break, " Invalid all statement: unbound sub expression: ", the
  // sub-expression, a line break.
  void print(std::ostream& os) const override;
  KivExtractableI* getSubExpression() const { return subExpression_; }

private:
  KivExtractableI* subExpression_;
};

// The item count differs from the size of the index range.
template <class Base>
class KivCollectedMapRangeBase : public Base {
public:
  explicit KivCollectedMapRangeBase(typename Base::MapType* map) : Base(map, nullptr) {}
  // " Mismatch range in the collected map indexed with ", a line break, the index range.
  void print(std::ostream& os) const override;
};

class KivNumCollectedMapException : public KivCollectedMapExceptionBase<KivNumCollectedMapI> {
public:
  using MapType = KivNumCollectedMapI;
  using KivCollectedMapExceptionBase::KivCollectedMapExceptionBase;
};

class KivNumCollectedMapOutOfBoundException : public KivNumCollectedMapException {
public:
  KivNumCollectedMapOutOfBoundException(KivNumCollectedMapI* map, const KivObjectBase& key, KivExtractableI* context)
      : KivNumCollectedMapException(map, context), key_(key) {}
  // "In ", the context, a line break, the key, " is out of bounds when accessing element in the
  // collected map indexed with ", a line break, the index range or " default indexing".
  void print(std::ostream& os) const override;
  const KivObjectBase& getKey() const { return key_; }

private:
  KivObjectBase key_;
};

class KivNumCollectedMapUnboundException : public KivCollectedMapUnboundBase<KivNumCollectedMapException> {
public:
  using KivCollectedMapUnboundBase::KivCollectedMapUnboundBase;
};

class KivNumCollectedMapRangeException : public KivCollectedMapRangeBase<KivNumCollectedMapException> {
public:
  using KivCollectedMapRangeBase::KivCollectedMapRangeBase;
};

class KivNumCollectedMapMismatchSizeException : public KivNumCollectedMapException {
public:
  KivNumCollectedMapMismatchSizeException(KivNumCollectedMapI* map, KivInt firstSize, KivNumCollectedMapI* otherMap,
                                          KivInt secondSize, KivExtractableI* context)
      : KivNumCollectedMapException(map, context),
        otherMap_(otherMap),
        firstSize_(firstSize),
        secondSize_(secondSize) {}
  // "In ", the context, a line break, " mismatch size between the two maps."; then, when neither
  // size is -1, " ", the sizes joined by " and ", "." and a line break.
  void print(std::ostream& os) const override;
  KivNumCollectedMapI* getOtherMap() const { return otherMap_; }
  KivInt getFirstSize() const { return firstSize_; }
  KivInt getSecondSize() const { return secondSize_; }

private:
  KivNumCollectedMapI* otherMap_;
  KivInt firstSize_;
  KivInt secondSize_;
};

class KivExtractableCollectedMapException : public KivCollectedMapExceptionBase<KivExtractableCollectedMapI> {
public:
  using MapType = KivExtractableCollectedMapI;
  using KivCollectedMapExceptionBase::KivCollectedMapExceptionBase;
};

class KivExtractableCollectedMapUnboundException
    : public KivCollectedMapUnboundBase<KivExtractableCollectedMapException> {
public:
  using KivCollectedMapUnboundBase::KivCollectedMapUnboundBase;
};

class KivExtractableCollectedMapRangeException : public KivCollectedMapRangeBase<KivExtractableCollectedMapException> {
public:
  using KivCollectedMapRangeBase::KivCollectedMapRangeBase;
};

class KivWrongExtractableCollectedMapDimensionException : public KivExtractableCollectedMapException {
public:
  KivWrongExtractableCollectedMapDimensionException(KivExtractableCollectedMapI* map, KivInt expectedDims,
                                                    KivExtractableI* context)
      : KivExtractableCollectedMapException(map, context), expectedDims_(expectedDims) {}
  // "In ", the context, a line break, " a map of ", the expected count, " dimensions is
  // expected.", a line break, "   the collected map has ", the map's count, " dimensions.".
  void print(std::ostream& os) const override;
  KivInt getExpectedDims() const { return expectedDims_; }

private:
  KivInt expectedDims_;
};
