/*
 * Builds the errors raised when a collection has no neighbouring, first or last element, or when
 * an index is out of range. The objects carry only the facts of the failure, and the text is made
 * when getMessage is called: print writes into a stream, and the result is stored in the exception
 * so that a C string can be returned. That pointer therefore lasts until the next such call or the
 * end of the exception. Copies take over the facts and leave the stored text behind, as it can be
 * rebuilt.
 */
#include "kiv/collection_exceptions.h"

#include <ostream>
#include <sstream>

#include "kiv/data_collection.h"

namespace {

// The text that the exception's print writes, kept in `text` (which lives as long as the exception).
const char* printedText(const KivException& error, std::string& text) {
  // Assigning to text replaces the earlier string, so a pointer from a previous call on the same
  // exception must not be used afterwards.
  std::ostringstream out;
  error.print(out);
  text = out.str();
  return text.c_str();
}

}  // namespace

// ---- operator errors -----------------------------------------------------------------------------

KivOperatorException::KivOperatorException(const KivObjectBase& element, KivBool next, KivBool circular)
    : KivException(nullptr, 0), element_(element), next_(next), circular_(circular) {}

KivOperatorException::~KivOperatorException() = default;

std::string KivOperatorException::getOperatorName() const {
  // Only the value 1 selects "next" or adds the "c": next_ 1 with circular_ 1 gives "nextc()", and
  // 0 with 0 gives "prev()".
  std::string name = next_ == 1 ? "next" : "prev";
  if (circular_ == 1) name += "c";
  name += "()";
  return name;
}

KivCollectionElementNotFoundException::KivCollectionElementNotFoundException(const KivObjectBase& element, KivBool next,
                                                                             KivBool circular)
    : KivOperatorException(element, next, circular) {}

KivCollectionElementNotFoundException::~KivCollectionElementNotFoundException() = default;

KivOperatorNextElementNotFoundException::KivOperatorNextElementNotFoundException(const KivObjectBase& element,
                                                                                 KivBool next, KivBool circular)
    : KivOperatorException(element, next, circular) {}

KivOperatorNextElementNotFoundException::~KivOperatorNextElementNotFoundException() = default;

// ---- first / last --------------------------------------------------------------------------------

KivFirstLastElementNotFoundException::KivFirstLastElementNotFoundException(KivBool first)
    : KivException(nullptr, 0), first_(first) {}

// text_ is not copied, so the copy never depends on a string inside the original.
KivFirstLastElementNotFoundException::KivFirstLastElementNotFoundException(
    const KivFirstLastElementNotFoundException& other)
    : KivException(other), first_(other.first_) {}

KivFirstLastElementNotFoundException& KivFirstLastElementNotFoundException::operator=(
    const KivFirstLastElementNotFoundException& other) {
  KivException::operator=(other);
  first_ = other.first_;
  return *this;
}

KivFirstLastElementNotFoundException::~KivFirstLastElementNotFoundException() = default;

std::string KivFirstLastElementNotFoundException::getOperatorName() const { return first_ == 1 ? "first()" : "last()"; }

void KivFirstLastElementNotFoundException::print(std::ostream& os) const {
  os << " : " << getOperatorName() << " element does not exist";
}

const char* KivFirstLastElementNotFoundException::getMessage() const { return printedText(*this, text_); }

// ---- index out of bounds -------------------------------------------------------------------------

KivIndexOutOfBoundsException::KivIndexOutOfBoundsException(const KivDiscreteDataCollectionI* collection, KivInt index)
    : KivException(nullptr, 0), collection_(collection), index_(index) {}

KivIndexOutOfBoundsException::KivIndexOutOfBoundsException(const KivIndexOutOfBoundsException& other)
    : KivException(other), collection_(other.collection_), index_(other.index_) {}

KivIndexOutOfBoundsException& KivIndexOutOfBoundsException::operator=(const KivIndexOutOfBoundsException& other) {
  KivException::operator=(other);
  collection_ = other.collection_;
  index_ = other.index_;
  return *this;
}

KivIndexOutOfBoundsException::~KivIndexOutOfBoundsException() = default;

const char* KivIndexOutOfBoundsException::getCollectionName() const {
  // Null both without a collection and for one whose getName returns null. The collection is read
  // at the time of the call, so it must still exist when the message is asked for.
  return collection_ ? collection_->getName() : nullptr;
}

void KivIndexOutOfBoundsException::print(std::ostream& os) const {
  // For a collection "xs" and index 5 the text is "Index out of bounds for xs :5".
  os << "Index out of bounds for ";
  const char* name = getCollectionName();
  os << (name ? name : "unamed collection");
  os << " :" << index_;
}

// A message already set on the exception wins; the text is composed only when there is none.
const char* KivIndexOutOfBoundsException::getMessage() const { return message_ ? message_ : printedText(*this, text_); }
