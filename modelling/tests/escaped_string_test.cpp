// Tests of the escaped printing of texts as quoted string literals.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

#include "kiv/escaped_string.h"
#include "kiv/exception.h"
#include "lang_test_support.h"

namespace {

std::string escaped(const KivQelStringHelper& helper, const char* text) {
  std::ostringstream os;
  helper.printEscaped(os, text);
  return os.str();
}

// Switches the C library's character classification to UTF-8 for one test.
class Utf8Locale {
public:
  // Calling setlocale with null only asks for the current name. The name is copied into a string
  // before the switch because a later call may overwrite the C library's buffer.
  Utf8Locale() : saved_(std::setlocale(LC_CTYPE, nullptr)) { ok_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr; }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

private:
  std::string saved_;
  bool ok_;
};

// Control bytes without a letter escape become \x and uppercase hex digits without padding: 0x01
// gives \x1 and 0x1F gives \x1F.
TEST(EscapedString, SingleByteEscapes) {
  KivQelStringHelper helper;
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"", "\"\""},
      {"x\ty", "\"x\\ty\""},
      {"\b\n\f\r", "\"\\b\\n\\f\\r\""},
      {"\x01", "\"\\x1\""},
      {"\x1F", "\"\\x1F\""},
      {"\x7F", "\"\\x7F\""},
      {"\xC3\xA9", "\"\\xC3\\xA9\""},  // not printable in the classic locale
      {"plain text 42!", "\"plain text 42!\""},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(helper, c.text), c.expected) << c.expected;
  EXPECT_EQ(escaped(helper, nullptr), "\"\"");
}

// The caller's number base is not restored: 255 is written as FF before the call and as 255 after
// it. A caller that wants hexadecimal must set it again.
TEST(EscapedString, AfterAnEscapedControlByteIntegersAreDecimalAgain) {
  KivQelStringHelper helper;
  std::ostringstream os;
  os << std::hex << std::uppercase << 255 << " ";
  helper.printEscaped(os, "\x1B");
  os << " " << 255;
  EXPECT_EQ(os.str(), "FF \"\\x1B\" 255");
}

TEST(EscapedString, MultiByteCharactersAreCopiedUnchanged) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no UTF-8 locale";
  // Must follow the locale switch, as create returns null under a single-byte locale.
  KivQelMultiByteHelper* helper = KivQelMultiByteHelper::create(nullptr);
  ASSERT_NE(helper, nullptr);
  EXPECT_GE(helper->getMaxCharLength(), 2);
  EXPECT_EQ(escaped(*helper, "\xC3\xA9t\xC3\xA9\t\"q\""), "\"\xC3\xA9t\xC3\xA9\\t\\\"q\\\"\"");
  // An invalid sequence ends the text; the closing quote is still written.
  EXPECT_EQ(escaped(*helper,
                    "ab\xFF"
                    "cd"),
            "\"ab\"");
  // An incomplete one as well.
  EXPECT_EQ(escaped(*helper, "ab\xC3"), "\"ab\"");
  EXPECT_EQ(escaped(*helper, ""), "\"\"");
  std::ostringstream os;
  EXPECT_THROW(
      {
        try {
          helper->printEscaped(os, nullptr);
        } catch (const KivWrongUsage& e) {
          // EXPECT_THROW checks only the type, so the message is checked here and the exception is
          // thrown on. Null is refused, whereas KivQelStringHelper prints it as empty quotes.
          EXPECT_STREQ(e.getMessage(), "KivQelMultiByteHelper::printEscaped");
          throw;
        }
      },
      KivWrongUsage);
  // Destroy gets the same environment that create was given, here null.
  KivQelMultiByteHelper::Destroy(nullptr, helper);

  lang_test::Env env;
  KivQelMultiByteHelper* onEnv = KivQelMultiByteHelper::create(env);
  ASSERT_NE(onEnv, nullptr);
  KivQelMultiByteHelper::Destroy(env, onEnv);
}

TEST(EscapedString, NoMultiByteHelperInASingleByteLocale) {
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  // EXPECT rather than ASSERT, so that a failure does not leave the test before the locale is
  // restored.
  EXPECT_EQ(KivQelMultiByteHelper::create(nullptr), nullptr);
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
