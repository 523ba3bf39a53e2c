/*
 * Checks who owns an exception's message text, which default text the exception classes carry, and
 * that the printed text agrees with the returned one. Exceptions are built directly, without an
 * environment, and most checks read them back through getMessage or a helper that prints into a
 * string. Pointer comparisons tell a private copy from shared text, while string comparisons check
 * the contents. The last test covers turning a stream into a new character array, which the caller
 * must free with delete[].
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/exception.h"

namespace {

// Takes the exception by reference, so nothing of a derived object is sliced off before print
// runs.
std::string exceptionPrinted(const KivQuietException& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

TEST(ExceptionTest, NullMessagePrintsNothing) {
  KivException e;
  EXPECT_STREQ("", e.getMessage());
  EXPECT_EQ("", exceptionPrinted(e));
  // The copy flag is 1, but a null message leaves nothing to copy: the exception owns nothing and
  // still answers with an empty string, not null.
  KivQuietException q(nullptr, 1);
  EXPECT_STREQ("", q.getMessage());
  EXPECT_EQ(0, q.ownsMessage());
}

TEST(ExceptionTest, CopyFlagMakesPrivateText) {
  char buffer[] = "original text";
  KivWrongUsage e(buffer, 1);
  EXPECT_EQ(1, e.ownsMessage());
  EXPECT_NE(buffer, e.getMessage());
  // Had e kept the caller's pointer, its message would now read "changed". The new text fits, as
  // buffer has 14 bytes.
  std::strcpy(buffer, "changed");
  EXPECT_STREQ("original text", e.getMessage());

  KivWrongUsage copy(e);
  EXPECT_EQ(1, copy.ownsMessage());
  EXPECT_NE(e.getMessage(), copy.getMessage());
  EXPECT_STREQ("original text", copy.getMessage());

  KivWrongUsage assigned("other");
  // The target held unowned text before; it must get a buffer of its own, not e's pointer, since
  // both objects would then claim the same memory.
  assigned = e;
  EXPECT_NE(e.getMessage(), assigned.getMessage());
  EXPECT_STREQ("original text", assigned.getMessage());
  assigned = assigned;  // self-assignment keeps the text
  EXPECT_STREQ("original text", assigned.getMessage());
}

TEST(ExceptionTest, WithoutCopyFlagTheTextIsShared) {
  // A named array has one fixed address, so the pointer comparisons prove sharing. Two equal
  // literals need not share an address.
  static const char text[] = "shared";
  KivException e(text);
  EXPECT_EQ(text, e.getMessage());
  EXPECT_EQ(0, e.ownsMessage());
  KivException copy(e);
  EXPECT_EQ(text, copy.getMessage());
  EXPECT_EQ("shared", exceptionPrinted(copy));
}

TEST(ExceptionTest, MessagesOfTheEnvironmentExceptions) {
  struct Case {
    // A reference keeps the dynamic type of the exception. The objects are named locals declared
    // before the table, so they outlive it.
    const KivQuietException& e;
    const char* message;
  };
  KivMemoryException memory;
  KivEnvAllocatorThreadMismatch thread;
  KivEnvAllocationDisabled disabled;
  KivEnv::AbortException abort;
  KivEnv::IncompatibleMemoryManagerException incompatible;
  KivEmptyHandleException empty;
  KivBadConversion conversion;
  KivNotImplemented notImplemented;
  KivNotSupportedOperation notSupported;
  const Case cases[] = {
      {memory, "not enough memory"},
      {thread, "env allocator thread mismatch."},
      {disabled, "env allocation disabled."},
      {abort, "KivEnv has been requested to abort."},
      {incompatible, "Incompatible memory manager"},
      {empty, "Using empty handle."},
      {conversion, "Bad Conversion between an integer object and a numeric object."},
      {notImplemented, "Feature Not Implemented."},
      {notSupported, "Operation Not Supported."},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.message, c.e.getMessage());
    EXPECT_EQ(c.message, exceptionPrinted(c.e));
  }
}

TEST(ExceptionTest, GivenMessagesReplaceTheDefaults) {
  EXPECT_STREQ("KivIntArray handle", KivEmptyHandleException("KivIntArray handle").getMessage());
  EXPECT_STREQ("nope", KivNotImplemented("nope").getMessage());
  EXPECT_STREQ("x", KivNotSupportedOperation("x").getMessage());
  EXPECT_STREQ("mixing mismatch Environments", KivEnvironmentMismatch("mixing mismatch Environments").getMessage());
  EXPECT_STREQ("This change is not allowed during a search.",
               KivNoChangeDuringSearchException("This change is not allowed during a search.").getMessage());
}

TEST(ExceptionTest, ExceptionsAreCaughtThroughTheirRoots) {
  try {
    throw KivEnvAllocationDisabled();
  } catch (const KivException& e) {
    EXPECT_STREQ("env allocation disabled.", e.getMessage());
  }
  try {
    throw KivWrongUsage("usage");
  } catch (const KivQuietException& e) {
    EXPECT_STREQ("usage", e.getMessage());
  }
}

TEST(ExceptionTest, ParsingNumberMismatchKeepsTextAndKind) {
  const char* text = "12abc";
  KivParsingNumberMismatch e(text, KivParsingNumberMismatch::IntegerLeftOver);
  EXPECT_STREQ("Problem parsing this string", e.getMessage());
  // Compares addresses: getText hands back the caller's pointer, so the parsed string must live as
  // long as the exception is read.
  EXPECT_EQ(text, e.getText());
  EXPECT_EQ(0, e.getKind());
  // Kinds are compared as plain numbers, 0 for IntegerLeftOver and 2 for OutOfRange, so reordering
  // the enumerators fails here.
  EXPECT_EQ(2, KivParsingNumberMismatch("1e999", KivParsingNumberMismatch::OutOfRange).getKind());
}

TEST(ExceptionTest, StreamToNewStringCopiesTheText) {
  std::ostringstream os;
  os << "x = " << 42;
  char* text = KivStreamToNewString(os);
  EXPECT_STREQ("x = 42", text);
  delete[] text;
  // A stream nobody wrote to still gives a terminated empty string, not null.
  std::ostringstream emptyStream;
  char* empty = KivStreamToNewString(emptyStream);
  EXPECT_STREQ("", empty);
  delete[] empty;
}

}  // namespace
