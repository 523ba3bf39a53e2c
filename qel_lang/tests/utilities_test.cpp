// Runtime utilities: file names, cloud mode, the library-wide mutex, multi-byte texts and values
// read from texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "kiv/escaped_string.h"
#include "kiv/number.h"
#include "kivqel/qel.h"

namespace {

// Each row is name, base, expected join. The base gives only its directory part, up to its last
// separator of either kind, which is kept as written: "d/e\a.mod" gives "d/e\b.mod". A rooted name
// ignores the base, and a null base counts as no directory.
TEST(FileNameTest, JoiningAndResolving) {
  struct Case {
    const char* name;
    const char* base;
    const char* joined;
  } cases[] = {
      {"b.mod", "C:\\m\\a.mod", "C:\\m\\b.mod"}, {"b.mod", "a.mod", "b.mod"},
      {"/x/b.mod", "C:\\m\\a.mod", "/x/b.mod"},  {"b.mod", "C:/m/a.mod", "C:/m/b.mod"},
      {"b.mod", "d/e\\a.mod", "d/e\\b.mod"},     {"b.mod", nullptr, "b.mod"},
  };
  // The message operands are evaluated only when the comparison fails, and gtest prints the null
  // base of the last row as (null).
  for (const Case& c : cases) EXPECT_EQ(KivQelJoinRelativePath(c.name, c.base), c.joined) << c.name << " " << c.base;

  KivEnv env;
  const char* resolved = KivQelResolveFileName(env.getImpl(), "b.mod", "C:/m/a.mod");
  EXPECT_STREQ(resolved, "C:\\m\\b.mod");
  // EXPECT_EQ on two char pointers compares addresses, so equal resolved names must yield one
  // shared string, whichever separators the base used.
  EXPECT_EQ(resolved, KivQelResolveFileName(env.getImpl(), "b.mod", "C:\\m\\a.mod"));
  // A leading dot starts the name, not an extension, so nothing is cut off.
  EXPECT_STREQ(KivQelGetFileStem(env.getImpl(), "dir/.hidden"), ".hidden");
  env.end();

  struct Stem {
    const char* name;
    const char* stem;
  } stems[] = {{"C:\\m\\model.mod", "model"}, {"a.b/c", "c"}, {"x.tar.gz", "x.tar"}, {"plain", "plain"}, {"", ""}};
  // Only the last extension goes, and a dot in a directory does not count: "a.b/c" gives "c".
  for (const Stem& s : stems) EXPECT_EQ(KivQelFileStem(s.name), s.stem) << s.name;
}

TEST(FileNameTest, ExistenceAcceptsEitherSeparator) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string backslashed = KivQelToBackslashes(folder.string().c_str());
  EXPECT_TRUE(KivQelFileExists(folder.string().c_str()));
  EXPECT_TRUE(KivQelFileExists(backslashed.c_str()));
  EXPECT_FALSE(KivQelFileExists((folder / "no such file here").string().c_str()));
  EXPECT_FALSE(KivQelFileExists(nullptr));
  // No fixed limit on the length of a name.
  EXPECT_FALSE(KivQelFileExists(std::string(5000, 'x').c_str()));
  // The relative name is longer than common path buffers; the temporaries behind both c_str()
  // calls live until the whole expression ends.
  EXPECT_TRUE(KivQelIsAbsolutePath(KivQelMakeAbsolutePath(std::string(400, 'y').c_str()).c_str()));
}

TEST(CloudModeTest, RefusesAbsoluteAndParentPaths) {
  const char* names[] = {"\\x", "/x", "C:\\x", "C:/x", "a/../b"};
  for (const char* name : names) EXPECT_TRUE(KivQelIsPathAllowed(name)) << name;
  // The mode is process-wide state. The checks below are EXPECT, not ASSERT, so a failing one
  // still reaches the reset and later tests do not run in cloud mode.
  KivQelSetCloudMode(true);
  for (const char* name : names) EXPECT_FALSE(KivQelIsPathAllowed(name)) << name;
  EXPECT_TRUE(KivQelIsPathAllowed("a/b"));
  KivQelSetCloudMode(false);
  EXPECT_FALSE(KivQelGetCloudMode());
}

TEST(GlobalMutexTest, OwnerCheckedAcrossThreads) {
  KivMutex& mutex = KivQelGetGlobalMutex();
  EXPECT_EQ(&mutex, &KivQelGetGlobalMutex());
  {
    KivQelGlobalLock outer;
    EXPECT_TRUE(mutex.isLockedByCaller());
    {
      // A nested user neither locks nor unlocks.
      KivQelGlobalLock inner;
    }
    EXPECT_TRUE(mutex.isLockedByCaller());
    // Starts as true so that the check fails unless the thread really stored its answer.
    bool otherHeld = true;
    std::thread other([&] { otherHeld = mutex.isLockedByCaller(); });
    // The join makes the thread's write visible here before otherHeld is read.
    other.join();
    EXPECT_FALSE(otherHeld);
  }
  EXPECT_FALSE(mutex.isLockedByCaller());
}

TEST(MultiByteTest, CharacterWalks) {
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the text returned by setlocale may be overwritten by the next call.
  const std::string previous = saved != nullptr ? saved : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  KivQelMultiByteHelper* helper = KivQelMultiByteHelper::create(nullptr);
  ASSERT_NE(helper, nullptr);
  // Byte offsets: a 0, b 1, e-acute 2 and 3, z 4. The hex escape ends before z, which is no hex
  // digit.
  const char text[] = "ab\xc3\xa9z";  // a, b, e-acute (two bytes), z
  EXPECT_TRUE(helper->hasMB(text));
  EXPECT_FALSE(helper->hasMB("abc"));
  EXPECT_TRUE(helper->isMB(""));
  // A lone continuation byte does not form a character.
  EXPECT_FALSE(helper->isMB("\xa9"));
  // A length of -1 counts up to the terminator; with 4 bytes the z is left out, hence 3.
  EXPECT_EQ(helper->countChars(text, -1), 4);
  EXPECT_EQ(helper->countChars(text, 4), 3);
  // Cut inside the two-byte character: the cut byte goes.
  EXPECT_EQ(helper->lastCharOffset(text, 3), 2);
  EXPECT_EQ(helper->lastCharOffset(text, 4), 4);
  EXPECT_EQ(helper->lastCharOffset(text, 0), 0);
  // The column moves back by as many bytes as the offset: 3 becomes 2, so 10 becomes 9.
  std::int64_t column = 10;
  EXPECT_EQ(helper->alignToChar(text, 3, column), 2);
  EXPECT_EQ(column, 9);
  EXPECT_THROW(helper->hasMB(nullptr), KivWrongUsage);
  KivQelMultiByteHelper::Destroy(nullptr, helper);
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(ValueTest, ReadFromTexts) {
  // This is 2^53 - 1, the end of the range in which a double holds every integer exactly.
  EXPECT_EQ(KivQelValue::FromIntText("maxint").getInt(), 9007199254740991);
  EXPECT_EQ(KivQelValue::FromIntText("true").getInt(), 1);
  EXPECT_EQ(KivQelValue::FromIntText("-12").getKind(), KivQelValue::Integer);
  // Trailing characters reject the whole text; the leading 12 is not accepted on its own.
  EXPECT_THROW(KivQelValue::FromIntText("12x"), KivParsingNumberMismatch);
  EXPECT_EQ(KivQelValue::FromNumText("-Infinity").getNum(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(KivQelValue::FromNumText("2.5").getKind(), KivQelValue::Number);
}

TEST(StartupTest, FixedNames) {
  EXPECT_STREQ(KivQelLabelProperty, "__QEL_label");
  int n = 0;
  while (KivQelMainEnvironmentClasses[n] != nullptr) ++n;
  // The null-terminated list is pinned to its length, so adding or removing a class means changing
  // this number.
  EXPECT_EQ(n, 12);
  const char* temp = std::getenv("TEMP");
  EXPECT_STREQ(KivQelGetTempDir(), temp != nullptr ? temp : ".");
}

// No virtual machine runs in this process (the Java tests have a program of their own).
TEST(UtilsFacadeTest, NoJavaRunningHere) {
  KivEnv env;
  std::ostringstream os;
  auto* handler = new (env.getImpl()) KivQelDefaultErrorHandlerI(env.getImpl(), os);
  KivQelUtilsMT* utils = handler->createUtilsMT();
  EXPECT_FALSE(utils->hasValidQELRoot());
  EXPECT_FALSE(handler->isDOSKEnabled());
  // A missing machine is reported fatal through the handler.
  EXPECT_THROW(utils->getJVM(), KivQelUnhandledError);
  // The caller owns what createUtilsMT returns.
  delete utils;
  EXPECT_EQ(KivQelGetJavaExceptionText(), "Cannot retrieve exception informations");
  EXPECT_EQ(KivQelGetJVMQuietly(), nullptr);
  // Compares the whole stream: getJVM reported once, and the two calls after it added nothing.
  EXPECT_EQ(os.str(), "*** FATAL: No Java virtual machine is available.  \n");
  env.end();
}

}  // namespace
