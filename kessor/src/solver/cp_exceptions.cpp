/*
 * Defines the solver's exceptions out of line: their destructors, their text output and the
 * copying of the data they hold. Macros produce the repeated definitions, while classes with
 * values or objects to show have a print of their own. Solver errors share one print that writes
 * number, context and message, then calls printValues for the part that differs by class. The
 * presolve error builds its text from a message store when it is first asked for.
 */
#include <cstring>
#include <ostream>
#include <string>

#include "kiv/extractable.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/engine_exceptions.h"
#include "zovp/vars/int_expr.h"

namespace {
// Not all print methods start with this: the "No such" errors, the presolve error and
// ConflictRefinerNotAddedCt write neither the prefix nor a line end.
const char* const Prefix = "Kessor Error : ";
}

KivCP::Exception::~Exception() = default;
KivCP::SizeMustBePositive::~SizeMustBePositive() = default;
KivCP::GetObjValueNotSupportedException::~GetObjValueNotSupportedException() = default;

// The nested form is for classes declared inside KivCP, the plain form for those outside it. Both
// leave the closing semicolon to the place of use; the framed macro further down ends in a
// function body and takes none.
#define ZOV_CP_DEFINE_NESTED(Class) KivCP::Class::~Class() = default
#define ZOV_CP_DEFINE_PLAIN(Class) Class::~Class() = default
ZOV_CP_DEFINE_NESTED(EmptyHandle);
ZOV_CP_DEFINE_NESTED(WrongUsage);
ZOV_CP_DEFINE_NESTED(WrongContext);
ZOV_CP_DEFINE_NESTED(ModelNotExtracted);
ZOV_CP_DEFINE_NESTED(MultipleSearchException);
ZOV_CP_DEFINE_NESTED(IncompatibleMemoryManagerException);
ZOV_CP_DEFINE_NESTED(IntegerOverflow);
ZOV_CP_DEFINE_NESTED(NumIsNotInteger);
ZOV_CP_DEFINE_NESTED(NumIsNotBoolean);
ZOV_CP_DEFINE_NESTED(MultipleObjException);
KivCPPrettyPrinterCallbackI::~KivCPPrettyPrinterCallbackI() = default;
ZOV_CP_DEFINE_NESTED(UnimplementedFeature);
ZOV_CP_DEFINE_NESTED(MixedTypeVariableArray);
ZOV_CP_DEFINE_NESTED(PropagatorException);
ZOV_CP_DEFINE_NESTED(InvalidDiffException);
ZOV_CP_DEFINE_NESTED(BadParameterType);
ZOV_CP_DEFINE_NESTED(WrongType);
ZOV_CP_DEFINE_NESTED(ParameterCannotBeSetHereException);
ZOV_CP_DEFINE_NESTED(MetaConstraintNotAllowed);
ZOV_CP_DEFINE_NESTED(ConflictRefinerException);
KivCP::ConflictRefinerNotAddedCt::~ConflictRefinerNotAddedCt() = default;

void KivCP::ConflictRefinerNotAddedCt::print(std::ostream& os) const {
  os << getMessage() << ' ';
  if (constraint_) os << *constraint_;
}
ZOV_CP_DEFINE_PLAIN(KivErrorFileNameNotKSR);
ZOV_CP_DEFINE_PLAIN(KivErrorOpeningFileForExport);
ZOV_CP_DEFINE_PLAIN(KivErrorNoModel);
ZOV_CP_DEFINE_PLAIN(KivIOErrorWritingModel);

// The framed forms: prefix, a text, the message, a text, a line end.
#define ZOV_CP_DEFINE_FRAMED(Class, Before, After) \
  KivCP::Class::~Class() = default;                \
  void KivCP::Class::print(std::ostream& os) const { os << Prefix << Before << getMessage() << After << '\n'; }
// The message serves as the place of the error inside the sentence: a message "foo" prints as
// "Kessor Error : An argument of foo is outside its legal range".
ZOV_CP_DEFINE_FRAMED(ArgumentOutOfRange, "An argument of ", " is outside its legal range")
ZOV_CP_DEFINE_FRAMED(ObjectNotExtracted, "the argument has not been extracted in ", "")
ZOV_CP_DEFINE_FRAMED(VariableShouldBeInteger, "the variable should be of type integer in ", "")
ZOV_CP_DEFINE_FRAMED(VariableShouldBeFloat, "the variable should be of type float in ", "")

KivCP::ModelInconsistent::~ModelInconsistent() = default;

// Object and reason are both optional. A null reason drops the " : " separator as well, so the
// line then ends after the extractable.
void KivCP::ModelInconsistent::print(std::ostream& os) const {
  os << Prefix << "the model is inconsistent because of extractable ";
  if (object_) os << *object_;
  if (const char* reason = getReason()) os << " : " << reason;
  os << '\n';
}

KivCP::IntervalInconsistent::~IntervalInconsistent() = default;

// kind_ is the index into the table, so the order of the texts is fixed by the kind values: kind 1
// gives "min end is greater than max end". A kind outside 0 to 4 yields null, and a new text needs
// the bound 5 raised with it.
const char* KivCP::IntervalInconsistent::getReason() const {
  static const char* const reasons[] = {"min start is greater than max start", "min end is greater than max end",
                                        "min size is greater than max size", "min length is greater than max length",
                                        "min start plus min size is greater than max end"};
  return kind_ >= 0 && kind_ < 5 ? reasons[kind_] : nullptr;
}

// The kind of thing that was not found travels as the message. setName() deletes the previous
// name_, so the member must already be null when this body runs.
KivCP::NoSuchXException::NoSuchXException(const char* kind, const char* name) : Exception(-1, kind) { setName(name); }

// Throwing and catching by value can copy the exception. Each copy needs its own name, because
// each destructor deletes the one it holds.
KivCP::NoSuchXException::NoSuchXException(const NoSuchXException& other) : Exception(other) { setName(other.name_); }

KivCP::NoSuchXException::~NoSuchXException() { delete[] name_; }

// The copy is complete before the old name is deleted, so passing the current name_ works and a
// failed allocation leaves the object unchanged. The length includes the terminating zero: "abc"
// takes 4 bytes. A null name clears the stored one.
void KivCP::NoSuchXException::setName(const char* name) {
  char* copy = nullptr;
  if (name) {
    std::size_t n = std::strlen(name) + 1;
    copy = new char[n];
    std::memcpy(copy, name, n);
  }
  delete[] name_;
  name_ = copy;
}

void KivCP::NoSuchXException::print(std::ostream& os) const {
  os << "No such " << getMessage() << ": ";
  if (name_) os << name_;
}

KivCP::NoSuchParameterException::~NoSuchParameterException() = default;
KivCP::NoSuchParameterValueException::~NoSuchParameterValueException() = default;
KivCP::NoSuchInfoException::~NoSuchInfoException() = default;

KivCP::SolverErrorException::~SolverErrorException() = default;

// Number 12, context "ctx", message "msg" and an integer value 3 print as "Kessor Error : (12) ctx
// msg 3". Each printValues writes its own leading blank, so an error without values adds nothing
// here.
void KivCP::SolverErrorException::print(std::ostream& os) const {
  os << Prefix << '(' << number_ << ") " << (context_ ? context_ : "") << ' ' << getMessage();
  printValues(os);
  os << '\n';
}

KivCP::SolverErrorExceptionInt::~SolverErrorExceptionInt() = default;
void KivCP::SolverErrorExceptionInt::printValues(std::ostream& os) const { os << ' ' << value_; }

KivCP::SolverErrorExceptionIntInt::~SolverErrorExceptionIntInt() = default;
// Bounds 1 and 5 print as " 1..5"; the lower one is the value held by the base class.
void KivCP::SolverErrorExceptionIntInt::printValues(std::ostream& os) const {
  os << ' ' << getValue() << ".." << value2_;
}

KivCP::SolverErrorExceptionFloat::~SolverErrorExceptionFloat() = default;
void KivCP::SolverErrorExceptionFloat::printValues(std::ostream& os) const { os << ' ' << value_; }

KivCP::SolverErrorExceptionAny::~SolverErrorExceptionAny() = default;
void KivCP::SolverErrorExceptionAny::printValues(std::ostream& os) const { os << ' ' << value_; }

KivCP::SolverErrorExceptionExprI::~SolverErrorExceptionExprI() = default;
// The cast to const void* makes the stream print the address and not the expression's content. A
// null expression prints nothing.
void KivCP::SolverErrorExceptionExprI::printValues(std::ostream& os) const {
  if (value_) os << ' ' << static_cast<const void*>(value_);
}

KivCP::SolverErrorExceptionExprsI::~SolverErrorExceptionExprsI() = default;
void KivCP::SolverErrorExceptionExprsI::printValues(std::ostream& os) const {
  SolverErrorExceptionExprI::printValues(os);
  if (value2_) os << ", " << static_cast<const void*>(value2_);
}

KivCP::StateFunctionNoTriangularInequality::~StateFunctionNoTriangularInequality() = default;

// States are shown just when the object is known and a_ is not negative: 0, 2 and 1 print as
// "states: (0->2->1)", the path through the middle state b_.
void KivCP::StateFunctionNoTriangularInequality::print(std::ostream& os) const {
  os << Prefix << "transition distance matrix does not satisfy the triangular inequality ";
  if (object_) {
    os << ": " << *object_;
    if (a_ >= 0) os << " states: (" << a_ << "->" << b_ << "->" << c_ << ")";
  }
  os << '\n';
}

KivCP::UndefinedFunctionValue::~UndefinedFunctionValue() = default;

void KivCP::UndefinedFunctionValue::print(std::ostream& os) const {
  os << Prefix << "Accessing function outside its definition interval in expression ";
  if (object_) object_->display(os);
}

// The base gets a null message because getMessage() is replaced here by one that makes the text on
// demand.
KivCP::PresolveException::PresolveException(ZovMessageStore* messages) : Exception(-1, nullptr), messages_(messages) {}

KivCP::PresolveException::~PresolveException() = default;

// The text is made once and kept, so messages stored after the first call do not show up in it.
// Copies of the exception made after that share the string, and the returned pointer stays valid
// as long as one of them lives. Without a store the text is empty.
const char* KivCP::PresolveException::getMessage() const {
  if (!text_) text_ = std::make_shared<std::string>(messages_ ? messages_->makeText() : std::string());
  return text_->c_str();
}

void KivCP::PresolveException::print(std::ostream& os) const { os << getMessage(); }

// ok() is the guard for the two accessors below, which use the store and the index unchecked. It
// is false for a null store as well as past the last message.
bool KivCP::PresolveException::MessageIterator::ok() const { return store_ && index_ < store_->size(); }
const char* KivCP::PresolveException::MessageIterator::getText() const { return store_->get(index_).text.c_str(); }
const KivExtractableI* KivCP::PresolveException::MessageIterator::getObject() const {
  return store_->get(index_).object;
}

// ---------------------------------------------------------------------------------------------
// Scheduling engine errors

#define ZOV_DEFINE_ENGINE_EXCEPTION(Class) \
  Class::~Class() = default;               \
  void Class::raise() const { throw Class(*this); }
// raise() throws a copy with the concrete type of the class that defines it. A throw of *this
// written once in a base class would cut the object down to that base, and handlers for the
// concrete class would miss it.
ZOV_DEFINE_ENGINE_EXCEPTION(KivsConstAtomAccessor2)
ZOV_DEFINE_ENGINE_EXCEPTION(KivsConstAtomSegment2)
