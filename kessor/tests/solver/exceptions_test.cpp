// The printed forms of the solver's exceptions, their copies and the number conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zovp/kessor.h"

namespace {

// Works through the base reference, so a class passes only if its own printed form is reached from
// a KivQuietException.
std::string printed(const KivQuietException& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

// Prints the exception and a copy of it made as its own class.
template <class E>
void expectPrinted(const E& e, const std::string& text) {
  EXPECT_EQ(printed(e), text);
  // Copying as E, not as the base class, keeps the derived part, so a copy constructor that lost a
  // field such as the context or a number would show up as a different text.
  E copy(e);
  EXPECT_EQ(printed(copy), text);
}

TEST(SolverExceptions, PrintedForms) {
  // Each text is compared whole, so trailing spaces and the presence or absence of the final
  // newline are part of the expected form.
  expectPrinted(KivCP::ArgumentOutOfRange("KivCP::getObjValue(KivInt)"),
                "Kessor Error : An argument of KivCP::getObjValue(KivInt) is outside its legal range\n");
  expectPrinted(KivCP::ObjectNotExtracted("phase"), "Kessor Error : the argument has not been extracted in phase\n");
  expectPrinted(KivCP::VariableShouldBeInteger("m"), "Kessor Error : the variable should be of type integer in m\n");
  expectPrinted(KivCP::VariableShouldBeFloat("m"), "Kessor Error : the variable should be of type float in m\n");
  expectPrinted(KivCP::ModelInconsistent(), "Kessor Error : the model is inconsistent because of extractable \n");
  // The second argument selects the explanation: 4 appends the "min start plus min size" text,
  // while 5 appends nothing. The null extractable prints as nothing, which leaves two spaces
  // before the colon.
  expectPrinted(KivCP::IntervalInconsistent(nullptr, 4),
                "Kessor Error : the model is inconsistent because of extractable  : min start plus min size is "
                "greater than max end\n");
  expectPrinted(KivCP::IntervalInconsistent(nullptr, 5),
                "Kessor Error : the model is inconsistent because of extractable \n");
  // This form has neither the "Kessor Error : " prefix nor a newline at the end; the two arguments
  // fill the kind and the name.
  expectPrinted(KivCP::NoSuchParameterException("parameter", "Fast"), "No such parameter: Fast");
  // A null name must print as empty text, leaving the space after the colon.
  expectPrinted(KivCP::NoSuchInfoException("information", nullptr), "No such information: ");
  expectPrinted(KivCP::SolverErrorException(3, "ctx", "msg"), "Kessor Error : (3) ctx msg\n");
  expectPrinted(KivCP::SolverErrorExceptionInt(0, "KivCP::getSegment", "invalid segment index", 12),
                "Kessor Error : (0) KivCP::getSegment invalid segment index 12\n");
  // The two integers are joined as a range, so 2 and 7 give "2..7".
  expectPrinted(KivCP::SolverErrorExceptionIntInt(1, "c", "m", 2, 7), "Kessor Error : (1) c m 2..7\n");
  expectPrinted(KivCP::SolverErrorExceptionFloat(1, "c", "m", 2.5), "Kessor Error : (1) c m 2.5\n");
  // With a null expression nothing follows the message, not even a separating space.
  expectPrinted(KivCP::SolverErrorExceptionExprI(25, "internal error", "Should find a sentinel in failure", nullptr),
                "Kessor Error : (25) internal error Should find a sentinel in failure\n");
  expectPrinted(KivCP::StateFunctionNoTriangularInequality(nullptr, 1, 3, 2),
                "Kessor Error : transition distance matrix does not satisfy the triangular inequality \n");
  expectPrinted(KivCP::UndefinedFunctionValue(nullptr),
                "Kessor Error : Accessing function outside its definition interval in expression ");
  expectPrinted(KivCP::WrongContext("There is no active search"), "There is no active search");
  expectPrinted(KivCP::ModelNotExtracted("Model is not loaded"), "Model is not loaded");
  expectPrinted(KivErrorFileNameNotKSR("File name must have .ksr extension."), "File name must have .ksr extension.");
  // Only the message is printed; the file, the function and the number passed beside it do not
  // appear.
  expectPrinted(KivsNotInstantiatedTIException("Interval is not instantiated", nullptr, "f.cpp", "KivCP::_getValue", 3),
                "Interval is not instantiated");
  expectPrinted(KivsConstAtomAccessor2("Invalid abscissa of madrigo const atom", "f", "KivsConstAtomGetValue", 1),
                "Invalid abscissa of madrigo const atom");
  // WrongUsage takes no code and reports -1, whereas the general Exception returns the code it was
  // given.
  EXPECT_EQ(KivCP::WrongUsage("x").getCode(), -1);
  EXPECT_EQ(KivCP::Exception(7, "x").getCode(), 7);
}

TEST(SolverExceptions, ExpressionPointersArePrinted) {
  ZovManagerI m;
  ZovKSRIntVar x(&m, 0, 3), y(&m, 0, 3);
  KivCP::SolverErrorExceptionExprsI e(2, "c", "m", x.getImpl(), y.getImpl());
  std::ostringstream expected;
  // The addresses differ from run to run, so the expected text is built here. The cast to const
  // void* makes the stream write the plain address.
  expected << "Kessor Error : (2) c m " << static_cast<const void*>(x.getImpl()) << ", "
           << static_cast<const void*>(y.getImpl()) << "\n";
  expectPrinted(e, expected.str());
}

TEST(SolverExceptions, ScheduleExceptionsRaiseTheirOwnClass) {
  KivsNotInstantiatedAtom atom("Atom is not instantiated", nullptr, "f", "KivCP::_getValue", 1);
  // EXPECT_THROW with the derived type fails if raise() throws a copy cut down to a base class,
  // because a handler for the derived class does not catch a base object.
  EXPECT_THROW(atom.raise(), KivsNotInstantiatedAtom);
  KivsConstAtomSegment2 segment("Invalid segment of madrigo const atom", "f", "KivsConstAtomGetSegmentInfo", 1);
  EXPECT_THROW(segment.raise(), KivsConstAtomSegment2);
  EXPECT_STREQ(segment.getMessage(), "Invalid segment of madrigo const atom");
}

TEST(SolverExceptions, ToInteger) {
  // This is 2^53 - 1; up to this size every integer has its own double, so the conversion is exact
  // on both signs.
  EXPECT_EQ(KivCPI::toInteger(9007199254740991.0), 9007199254740991);
  EXPECT_EQ(KivCPI::toInteger(-9007199254740991.0), -9007199254740991);
  EXPECT_EQ(KivCPI::toInteger(-3), -3);
  try {
    // 2^53 is a whole number but is refused all the same: 2^53 + 1 rounds to the same double, so
    // the integer meant can no longer be told. FAIL() is reached only if nothing was thrown.
    KivCPI::toInteger(9007199254740992.0);
    FAIL();
  } catch (const KivCP::NumIsNotInteger& e) {
    EXPECT_STREQ(e.getMessage(), "KivNum is not integer");
  }
  EXPECT_THROW(KivCPI::toInteger(2.5), KivCP::NumIsNotInteger);
  // NaN is reported as not being an integer, not as an overflow.
  EXPECT_THROW(KivCPI::toInteger(std::nan("")), KivCP::NumIsNotInteger);
  try {
    // 1e19 exceeds the largest signed 64-bit integer, about 9.22e18, and is reported as an
    // overflow although it is also beyond 2^53. The two errors therefore have to be told apart by
    // size.
    KivCPI::toInteger(1e19);
    FAIL();
  } catch (const KivCP::IntegerOverflow& e) {
    EXPECT_STREQ(e.getMessage(), "KivNum is out of integer range");
  }
  EXPECT_THROW(KivCPI::toInteger(-1e19), KivCP::IntegerOverflow);
}

}  // namespace
