/*
 * Builds the text of scheduling errors on demand. getMessage runs print into a string stream and
 * keeps the result in buffer_, which the exception owns, so a class changes its text by supplying
 * its own print. The tuple exception works the other way round: its getMessage returns a fixed
 * text that its print embeds. Each raise throws a copy of the exception it is called on.
 */
#include "kiv/scheduling/sched_exceptions.h"

#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

#include "kiv/extractable.h"
#include "kiv/scheduling/parameter.h"

KivSchedException::KivSchedException(const char* message, const char* file, const char* method, KivInt line)
    : KivException(message), file_(file), method_(method), line_(line) {}

// buffer_ is left out of the copy: with a shared pointer both destructors would delete the same
// text. The copy builds its own in getMessage.
KivSchedException::KivSchedException(const KivSchedException& other)
    : KivException(other), file_(other.file_), method_(other.method_), line_(other.line_) {}

KivSchedException& KivSchedException::operator=(const KivSchedException& other) {
  if (this == &other) return *this;
  KivException::operator=(other);
  file_ = other.file_;
  method_ = other.method_;
  line_ = other.line_;
  // The old text belongs to the message just replaced. Nulling the pointer afterwards keeps the
  // next getMessage or the destructor from deleting it a second time.
  delete[] buffer_;
  buffer_ = nullptr;
  return *this;
}

KivSchedException::~KivSchedException() { delete[] buffer_; }

// The returned pointer stays owned by the exception and lasts until the next getMessage call, an
// assignment to the exception or its destruction.
const char* KivSchedException::getMessage() const {
  // Cleared before print runs, so that if displaying an object throws, the destructor finds null
  // and not a freed pointer.
  delete[] buffer_;
  buffer_ = nullptr;
  std::ostringstream os;
  print(os);
  std::string text = os.str();
  // The extra byte holds the closing zero: "abc" takes 4. The nothrow form lets a failed
  // allocation surface as KivMemoryException instead of std::bad_alloc.
  char* buffer = new (std::nothrow) char[text.size() + 1];
  if (buffer == nullptr) throw KivMemoryException();
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  buffer_ = buffer;
  return buffer_;
}

void KivSchedException::print(std::ostream& os) const {
  if (message_ != nullptr) os << message_;
}

// A throw expression copies by static type, so a derived class without its own raise would be
// thrown cut down to this one.
void KivSchedException::raise() const { throw *this; }

void KivSchedException::setPlace(const char* file, const char* method, KivInt line) {
  file_ = file;
  method_ = method;
  line_ = line;
}

KivModelException::~KivModelException() = default;
void KivModelException::raise() const { throw *this; }

namespace {
// own message, then ": " and the object's display when there is one.
void printWithObject(std::ostream& os, const char* own, const KivExtractableI* object) {
  // Own text "Bad" and an object displayed as x give "Bad: x"; without own text the result is ":
  // x".
  if (own != nullptr) os << own;
  if (object != nullptr) {
    os << ": ";
    object->display(os);
  }
}
}  // namespace

KivObsoleteIntervalVarException::~KivObsoleteIntervalVarException() = default;
void KivObsoleteIntervalVarException::print(std::ostream& os) const { printWithObject(os, ownMessage_, object_); }
void KivObsoleteIntervalVarException::raise() const { throw *this; }

KivInvalidTransitionIndex::~KivInvalidTransitionIndex() = default;
void KivInvalidTransitionIndex::print(std::ostream& os) const {
  if (ownMessage_ != nullptr) os << ownMessage_;
  if (distance_ != nullptr) {
    os << ": ";
    distance_->display(os);
  }
  // The index is written even when there is no distance: "Bad: d: 7" with one, "Bad: 7" without.
  os << ": " << index_;
}
void KivInvalidTransitionIndex::raise() const { throw *this; }

KivNotYetImplementedException::~KivNotYetImplementedException() = default;
void KivNotYetImplementedException::raise() const { throw *this; }

KivSolutionException::~KivSolutionException() = default;
void KivSolutionException::raise() const { throw *this; }

KivCopySolutionException::~KivCopySolutionException() = default;
void KivCopySolutionException::print(std::ostream& os) const { printWithObject(os, ownMessage_, object_); }
void KivCopySolutionException::raise() const { throw *this; }

KivTransitionDistanceTupleException::KivTransitionDistanceTupleException(KivAlgorithmI* algorithm,
                                                                         KivExtractableI* extractable, KivInt a,
                                                                         KivInt b, KivInt c)
    : KivAlgorithm::CannotExtractException(algorithm, extractable), values_{a, b, c} {}

KivTransitionDistanceTupleException::~KivTransitionDistanceTupleException() = default;

const char* KivTransitionDistanceTupleException::getMessage() const { return "Invalid tuple in transition distance"; }

void KivTransitionDistanceTupleException::print(std::ostream& os) const {
  os << "KivAlgorithm cannot extract ";
  const KivExtractableArray& list = getExtractables();
  // Only the first extractable is named; an empty list or a null first entry leaves its place
  // blank.
  if (!list.isEmpty() && list.getSize() > 0 && list.getPointer(0) != nullptr) list.getPointer(0)->display(os);
  // For an object displayed as d and the values 1, 2, 3 the line ends in "d: Invalid tuple in
  // transition distance  (1,2,3)", with two spaces before the bracket.
  os << ": " << getMessage() << " "
     << " (" << values_[0] << "," << values_[1] << "," << values_[2] << ")";
}
