// Errors raised by the discrete collections: an operator applied to an element that is not in the
// collection, a step past either end, first or last of an empty collection, a position out of
// range. (The immutability error is KivDataCollection::ImmutableException, kiv/data_collection.h.)
#pragma once

#include <iosfwd>
#include <string>

#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivDiscreteDataCollectionI;

// An operator (next, prev, nextc, prevc) applied to an element; no message of its own.
class KivOperatorException : public KivException {
public:
  // next: 1 for a forward operator, 0 for a backward one; circular: 1 for the circular forms.
  KivOperatorException(const KivObjectBase& element, KivBool next, KivBool circular);
  KivOperatorException(const KivOperatorException&) = default;
  KivOperatorException& operator=(const KivOperatorException&) = default;
  ~KivOperatorException() override;

  const KivObjectBase& getElement() const { return element_; }
  KivBool isNext() const { return next_; }
  KivBool isCircular() const { return circular_; }
  // "next" or "prev", then "c" for the circular forms, then "()".
  std::string getOperatorName() const;

private:
  KivObjectBase element_;
  KivBool next_;
  KivBool circular_;
};

// The element the operator was applied to is not in the collection.
class KivCollectionElementNotFoundException : public KivOperatorException {
public:
  KivCollectionElementNotFoundException(const KivObjectBase& element, KivBool next, KivBool circular);
  KivCollectionElementNotFoundException(const KivCollectionElementNotFoundException&) = default;
  KivCollectionElementNotFoundException& operator=(const KivCollectionElementNotFoundException&) = default;
  ~KivCollectionElementNotFoundException() override;
};

// The step from the element leaves the collection.
class KivOperatorNextElementNotFoundException : public KivOperatorException {
public:
  KivOperatorNextElementNotFoundException(const KivObjectBase& element, KivBool next, KivBool circular);
  KivOperatorNextElementNotFoundException(const KivOperatorNextElementNotFoundException&) = default;
  KivOperatorNextElementNotFoundException& operator=(const KivOperatorNextElementNotFoundException&) = default;
  ~KivOperatorNextElementNotFoundException() override;
};

// First or last of an empty collection.
class KivFirstLastElementNotFoundException : public KivException {
public:
  // first: 1 for first(), 0 for last().
  explicit KivFirstLastElementNotFoundException(KivBool first);
  KivFirstLastElementNotFoundException(const KivFirstLastElementNotFoundException& other);
  KivFirstLastElementNotFoundException& operator=(const KivFirstLastElementNotFoundException& other);
  ~KivFirstLastElementNotFoundException() override;

  // The text print writes, built afresh at each call.
  const char* getMessage() const override;
  // " : ", the operator name, " element does not exist".
  void print(std::ostream& os) const override;
  // "first()" or "last()".
  virtual std::string getOperatorName() const;
  KivBool isFirst() const { return first_; }

private:
  KivBool first_;
  mutable std::string text_;
};

// A position outside the collection.
class KivIndexOutOfBoundsException : public KivException {
public:
  KivIndexOutOfBoundsException(const KivDiscreteDataCollectionI* collection, KivInt index);
  KivIndexOutOfBoundsException(const KivIndexOutOfBoundsException& other);
  KivIndexOutOfBoundsException& operator=(const KivIndexOutOfBoundsException& other);
  ~KivIndexOutOfBoundsException() override;

  // The message when one is set, else the text print writes, built afresh.
  const char* getMessage() const override;
  // "Index out of bounds for ", the collection's name or "unamed collection", " :", the index.
  void print(std::ostream& os) const override;

  const KivDiscreteDataCollectionI* getCollection() const { return collection_; }
  // The collection's name, null when it has none.
  const char* getCollectionName() const;
  // The index as a 32-bit integer (its low 32 bits).
  std::int32_t getIndex() const { return static_cast<std::int32_t>(index_); }
  KivInt getFullIndex() const { return index_; }

private:
  const KivDiscreteDataCollectionI* collection_;
  KivInt index_;
  mutable std::string text_;
};
