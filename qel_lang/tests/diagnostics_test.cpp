// Messages, locations, language exceptions and the default error handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <locale>
#include <set>
#include <sstream>
#include <string>

#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace {

// Checks how messages turn a key and arguments into text, how locations are shared and counted per
// file, and what the default error handler prints, counts and throws. The TEST cases build their
// objects directly, while the TEST_F cases allocate handlers and make locations in the env() of
// the fixture. Handlers write into a string stream that each test owns, so output is compared as
// exact text or counted by line with countLines. Limits and abort requests are handler state that
// must be set before the reports they affect. The last test walks the whole key table and checks
// each key against the catalogue.
class DiagnosticsTest : public QelEnvTest {};

// A locale whose numbers use a decimal comma and digit grouping.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds one char of value 3, not the digit '3', which means groups of three digits.
  // With this facet 1234567 would print as 1.234.567 and 2.5 as 2,5.
  std::string do_grouping() const override { return "\3"; }
};

TEST(MessageTest, KeysIdsAndArguments) {
  KivQelMessageImpl tooMany(KivQelKeyId::GENERAL_005_TOO_MANY_ERRORS);
  // The code is the part of the key before the dash, without the descriptive rest.
  EXPECT_STREQ(tooMany.getCode(), "GENERAL_005");
  KivQelMessageImpl encrypted(KivQelKeyId::MODEL_ENCRYPTED);
  // A key without a numbered prefix has no code. The result is null and not an empty string, so
  // callers must test it before printing.
  EXPECT_EQ(encrypted.getCode(), nullptr);
  EXPECT_STREQ(KivQelKey(KivQelKeyId::GENERATE_047_NO_TUPLE_COMPONENT)->key, "GENERATE_047-NO_TUPLE_COMPONENT");
  // Pins the final entry, so a key appended to the table without updating this line is noticed
  // here. The leading dash belongs to the key.
  EXPECT_STREQ(KivQelMessageKeys[KivQelMessageKeyCount - 1].key, "-BOOTSTRAP_ERROR_DOSK_PLAYER");

  // Numbers are written in the "C" locale whatever the global locale says.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // Built while the comma locale is global, because a stream picks up the global locale when it is
  // constructed. Building the message earlier would prove nothing.
  KivQelMessageImpl numbers(KivQelKeyId::INTERNAL_003_INTERNAL_ERROR2);
  numbers.addNumArgument(2.5).addIntArgument(-7).addLongArgument(1234567);
  // Restored before the first assertion: a failing ASSERT returns at once and would leave the
  // comma locale active for the tests that follow.
  std::locale::global(saved);
  ASSERT_EQ(numbers.getArguments().size(), 3u);
  EXPECT_EQ(numbers.getArguments()[0], "2.5");
  EXPECT_EQ(numbers.getArguments()[1], "-7");
  EXPECT_EQ(numbers.getArguments()[2], "1234567");
}

TEST(MessageTest, TextIsFormattedAgainAfterAnArgumentIsAdded) {
  KivQelMessageImpl message(KivQelKeyId::INTERNAL_002_INTERNAL_ERROR1);
  // Both placeholders empty without arguments.
  EXPECT_STREQ(message.getText(), "Internal error: : ");
  // The text has already been read once, so a message that kept its formatted text must drop it
  // here, or the next getText would still show two empty placeholders.
  message.addStringArgument("Cannot find key");
  EXPECT_STREQ(message.getText(), "Internal error: Cannot find key: ");
  // The catalogue text has two placeholders. "X" fills the second one, and the third argument has
  // nowhere to go and is left out without an error.
  message.addStringArgument("X").addStringArgument("ignored");
  EXPECT_STREQ(message.getText(), "Internal error: Cannot find key: X");
}

TEST(MessageTest, MissingKeysRaiseOrFallBack) {
  const char* arguments[] = {"a", "b"};
  try {
    std::string out;
    KivQelMessages::format("NO_SUCH-KEY", 2, arguments, out);
    // ADD_FAILURE records the failure and carries on, so the fallback checks below still run. FAIL
    // would return from the test.
    ADD_FAILURE() << "format succeeded";
  } catch (const KivQelInternal& e) {
    const auto& args = e.getMessageImpl().getArguments();
    ASSERT_EQ(args.size(), 2u);
    // Direct formatting raises an internal error whose arguments are a fixed text and the key that
    // was looked up. The two format arguments "a" and "b" are not part of it.
    EXPECT_EQ(args[0], "Cannot find key");
    EXPECT_EQ(args[1], "NO_SUCH-KEY");
  }
  // A message whose key the catalogue lacks shows the key and its arguments.
  const KivQelMessageKey unknown{"NO_SUCH-KEY", "NO_SUCH"};
  // Same unknown key, but through a message object: getText must not throw, since it is what error
  // reporting itself relies on to show something.
  KivQelMessageImpl message(&unknown);
  message.addStringArgument("a").addStringArgument("b");
  EXPECT_STREQ(message.getText(), "NO_SUCH-KEY: a, b");
  // Only ten arguments reach the formatting.
  KivQelMessageImpl many(&unknown);
  // Adds 0 to 11. The arguments 10 and 11 are accepted without complaint but do not appear in the
  // text.
  for (int i = 0; i < 12; ++i) many.addIntArgument(i);
  EXPECT_STREQ(many.getText(), "NO_SUCH-KEY: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9");
}

TEST(MessageTest, BootstrapKeysOnly) {
  const KivQelMessageKey key = KivQelMessages::GetKey("-BOOTSTRAP_NO_JVM");
  EXPECT_STREQ(key.key, "-BOOTSTRAP_NO_JVM");
  // Bootstrap keys have no numbered prefix, so their id is null.
  EXPECT_EQ(key.id, nullptr);
  // A key outside the bootstrap group raises the internal error; no empty key is returned for the
  // caller to check.
  EXPECT_THROW(KivQelMessages::GetKey("-PARSER_ERROR"), KivQelInternal);
}

TEST_F(DiagnosticsTest, LocationsAreSharedPerFile) {
  // The numbers are start line, start column, end line and end column, in that order. Equal values
  // for the same file give the same object, so locations can be compared by pointer.
  KivQelLocationI* a = KivQelMakeLocation(env(), 3, 7, 5, 2, "m.mod");
  EXPECT_EQ(KivQelMakeLocation(env(), 3, 7, 5, 2, "m.mod"), a);
  // Changing the file alone, or one number alone, must give another object.
  EXPECT_NE(KivQelMakeLocation(env(), 3, 7, 5, 2, "n.mod"), a);
  EXPECT_NE(KivQelMakeLocation(env(), 4, 7, 5, 2, "m.mod"), a);

  struct Case {
    int sl, sc, el, ec;
    const char* file;
    const char* text;
  } cases[] = {
      {3, 7, 5, 2, "m.mod", "3:7-5:2 m.mod"}, {12, 5, 12, 9, nullptr, "12:5-9"}, {12, 5, 12, 5, nullptr, "12:5"},
      {-1, -1, 4, 4, nullptr, "UNKNOWN"},     {-1, -1, -1, -1, "f", "0:0 f"},
  };
  // The end is shortened as far as it repeats the start: 12:5 to 12:9 prints "12:5-9", and 12:5 to
  // 12:5 prints just "12:5". A start of -1 without a file prints "UNKNOWN" even though an end is
  // given, while with a file the -1 values are shown as 0.
  for (const Case& c : cases) {
    std::ostringstream os;
    KivQelMakeLocation(env(), c.sl, c.sc, c.el, c.ec, c.file)->print(os);
    EXPECT_EQ(os.str(), c.text);
  }
  // A file name alone is enough to make a location known, even when all four numbers are -1.
  EXPECT_FALSE(KivQelMakeLocation(env(), -1, -1, -1, -1, "f")->isUnknown());
  EXPECT_TRUE(KivQelUnknownLocation.isUnknown());
  // A known location returns itself, so the null fallback is not used.
  EXPECT_EQ(a->orIfUnknown(nullptr), a);
}

// The spans of one long line share their lines and their start column: they must still spread
// over the buckets (a sum of many terms on one line makes one span per partial sum).
TEST_F(DiagnosticsTest, SpansOfOneLineSpreadOverTheBuckets) {
  // About twice as many buckets as the 2000 spans made below, so a good hash has room to keep most
  // of them apart.
  constexpr KivInt buckets = 4048;
  std::set<KivInt> used;
  for (std::int32_t end = 1; end <= 2000; ++end) {
    KivInt bucket = KivQelLocationFactory::Hash(KivQelLocationTuple{1, 1, 1, end}, buckets);
    // A negative bucket would index in front of the table, so both ends of the range are checked
    // for each span.
    ASSERT_GE(bucket, 0);
    ASSERT_LT(bucket, buckets);
    used.insert(bucket);
  }
  // Only the end column differs between the spans. Spreading 2000 of them at random over 4048
  // buckets would fill roughly 1580, so 1000 tolerates an uneven hash but catches one that lets
  // the end column count for little.
  EXPECT_GT(used.size(), 1000u);
  // Extreme fields: -1 as used for missing positions, and 2^30, where the sum of four fields is
  // 2^32 and no longer fits in 32 bits. The result must stay within the table for both.
  for (std::int32_t field : {-1, 0, 1 << 30}) {
    KivInt bucket = KivQelLocationFactory::Hash(KivQelLocationTuple{field, field, field, field}, buckets);
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, buckets);
  }
}

TEST_F(DiagnosticsTest, FileLocationsLiveWhileRetained) {
  KivQelLocationFactory* factory = KivQelGetLocationFactory(env());
  // The file table is looked up with the interned name, whereas the location calls take a plain
  // string.
  const char* file = env()->intern("r.mod");
  KivQelMakeLocation(env(), 1, 1, 1, 2, "r.mod");
  KivQelRetainLocations(env(), "r.mod");
  KivQelRetainLocations(env(), "r.mod");
  KivQelReleaseLocations(env(), "r.mod");
  // Two retains and one release leave a count of one, so the location must still be there.
  EXPECT_NE(factory->getFileTable(file, false)->getEntryCount(), 0);
  KivQelReleaseLocations(env(), "r.mod");
  // The second release brings the count to zero and empties the file's table.
  EXPECT_EQ(factory->getFileTable(file, false)->getEntryCount(), 0);
  // One release more than there were retains must pass without raising.
  KivQelReleaseLocations(env(), "r.mod");
  // Never retained: the first release drops the file's locations.
  KivQelMakeLocation(env(), 1, 1, 1, 2, "s.mod");
  KivQelReleaseLocations(env(), "s.mod");
  EXPECT_EQ(factory->getFileTable(env()->intern("s.mod"), false)->getEntryCount(), 0);
}

// Locations of files made in alternation, from names in a buffer the caller rewrites, or after one
// file's locations were dropped, each land in their own file's table.
TEST_F(DiagnosticsTest, LocationsOfFilesMadeInTurnStayApart) {
  const auto text = [](const KivQelLocationI* location) {
    std::ostringstream os;
    location->print(os);
    return os.str();
  };
  char name[16] = "p.mod";
  KivQelLocationI* p = KivQelMakeLocation(env(), 2, 1, 2, 5, name);
  // The buffer keeps its address while its content changes. A factory that recognised the previous
  // file by pointer alone would put this location into the table of p.mod; as both spans are
  // equal, it would even return p.
  std::strcpy(name, "q.mod");
  KivQelLocationI* q = KivQelMakeLocation(env(), 2, 1, 2, 5, name);
  EXPECT_NE(p, q);
  EXPECT_EQ(text(q), "2:1-5 q.mod");
  // Switches between the files with names at other addresses than the buffer, a literal and an
  // interned string. Equal content must lead back to the same two objects.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(KivQelMakeLocation(env(), 2, 1, 2, 5, "p.mod"), p);
    EXPECT_EQ(KivQelMakeLocation(env(), 2, 1, 2, 5, env()->intern("q.mod")), q);
  }
  KivQelLocationFactory* factory = KivQelGetLocationFactory(env());
  const char* qFile = env()->intern("q.mod");
  // Still one entry: the repeated calls found the location and added none.
  EXPECT_EQ(factory->getFileTable(qFile, false)->getEntryCount(), 1);
  // The file looked up last is dropped, then made again: a new table, a new location.
  KivQelReleaseLocations(env(), "q.mod");
  // From the release on, q must not be used, because its location was dropped with the file's
  // others. Anything remembered about the last file looked up must be forgotten too, or this call
  // would write into the dropped table.
  KivQelLocationI* again = KivQelMakeLocation(env(), 3, 1, 3, 2, "q.mod");
  EXPECT_EQ(text(again), "3:1-2 q.mod");
  EXPECT_EQ(factory->getFileTable(qFile, false)->getEntryCount(), 1);
  // Dropping q.mod leaves p.mod alone: the pointer from the start is still valid and its table has
  // still one entry.
  EXPECT_EQ(KivQelMakeLocation(env(), 2, 1, 2, 5, "p.mod"), p);
  EXPECT_EQ(factory->getFileTable(env()->intern("p.mod"), false)->getEntryCount(), 1);
}

TEST(ExceptionTest, MessagesAndLocations) {
  KivQelAssertFailed failed("kivqelsettings", 64);
  EXPECT_STREQ(failed.getMessage(), "Internal error: ASSERTION FAILED (kivqelsettings, line 64)");
  // An exception made without a location answers with an unknown location and not with null, so
  // the result can be used directly.
  EXPECT_TRUE(failed.getLocation()->isUnknown());
  KivQelImplMissing missing("kivqelmodeldefinition", 30);
  // Throwing and catching by value copy exceptions, so the copy must give the full text, arguments
  // included.
  KivQelImplMissing copy(missing);
  EXPECT_STREQ(copy.getMessage(), "Operation not implemented (kivqelmodeldefinition, line 30).");
  // The temporary exception lives until the end of the full expression, which is long enough for
  // the comparison to read the code.
  EXPECT_STREQ(KivQelAbort().getQelMessage()->getCode(), "GENERAL_007");
  KivQelExceptionImpl impl(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
  impl.addStringArgument("x.dat");
  // Copied after the argument was added and then const, so getMessage must be able to produce its
  // text from a const object.
  const KivQelExceptionImpl thrown(impl);
  EXPECT_STREQ(thrown.getMessage(), "Cannot open \"x.dat\".");
  // Handlers that catch the general base class must see the same text as those that know the
  // derived one.
  const KivException& base = thrown;
  EXPECT_STREQ(base.getMessage(), "Cannot open \"x.dat\".");
}

TEST_F(DiagnosticsTest, DefaultHandlerLines) {
  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  EXPECT_TRUE(handler->ok());
  KivQelMessageImpl deprecated(KivQelKeyId::INTERFACE_052_MODEL_SETTING_DEPRECATED);
  deprecated.addStringArgument("dvarNames").addStringArgument("names");
  handler->reportError(deprecated, KivQelMakeLocation(env(), 3, 7, 5, 2, "m.mod"));
  // A location with neither numbers nor file is left out of the line together with the word "at".
  // The null location below has the same effect.
  handler->reportWarning(deprecated, KivQelMakeLocation(env(), -1, -1, -1, -1, nullptr));
  KivQelMessageImpl encrypted(KivQelKeyId::MODEL_ENCRYPTED);
  // This key has no code, so the brackets after WARNING disappear as well.
  handler->reportWarning(encrypted, nullptr);
  EXPECT_EQ(os.str(),
            "*** ERROR[INTERFACE_052] at 3:7-5:2 m.mod: Setting \"dvarNames\" is deprecated; use \"names\" instead.\n"
            "*** WARNING[INTERFACE_052]: Setting \"dvarNames\" is deprecated; use \"names\" instead.\n"
            "*** WARNING: The model is encrypted: its text and data cannot be shown.\n");
  // One error is enough to turn ok() false.
  EXPECT_FALSE(handler->ok());
  EXPECT_EQ(handler->getErrorCount(), 1);
  EXPECT_EQ(handler->getWarningCount(), 2);
}

// Counts the lines of the stream that contain a text.
int countLines(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  int n = 0;
  // Counts lines, not occurrences: a line holding the text twice adds one. An empty stream gives
  // zero.
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST_F(DiagnosticsTest, ErrorLimitEndsTheWork) {
  for (KivInt limit : {KivInt(1), KivInt(3), KivQelErrorHandlerI::DefaultMaxErrors}) {
    SCOPED_TRACE(limit);
    std::ostringstream os;
    auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
    handler->setMaxErrors(limit);
    // Starts at 1 and so reports limit - 1 errors: none for a limit of 1, two for a limit of 3.
    // None of them may throw or print the fatal line.
    for (KivInt i = 1; i < limit; ++i) handler->reportError(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED, nullptr);
    EXPECT_EQ(os.str().find("FATAL"), std::string::npos);
    // The error that reaches the limit is still printed, then the fatal line follows, and only
    // then is the exception thrown.
    EXPECT_THROW(handler->reportError(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED, nullptr), KivQelUnhandledError);
    EXPECT_EQ(countLines(os.str(), "*** ERROR[GENERAL_006]"), limit);
    const std::string last = "*** FATAL[GENERAL_005]: Too many errors (" + std::to_string(limit) + ")";
    EXPECT_EQ(countLines(os.str(), last), 1);
    // The handler writes to os, which ends with this round of the loop, so the handler is deleted
    // first.
    delete handler;
  }
}

TEST_F(DiagnosticsTest, WarningLimitLetsOneMoreThrough) {
  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  // The limit has not been set, so the default of 100 applies. Warnings 1 to 101 are printed, 102
  // to 105 are dropped, and a notice follows the 100th and the 101st.
  for (int i = 0; i < 105; ++i) handler->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(countLines(os.str(), "The model is encrypted"), 101);
  EXPECT_EQ(countLines(os.str(), "*** WARNING[GENERAL_008]: Too many warnings (100)"), 1);
  EXPECT_EQ(countLines(os.str(), "*** WARNING[GENERAL_008]: Too many warnings (101)"), 1);
  // Neither the two notices nor the dropped warnings are counted.
  EXPECT_EQ(handler->getWarningCount(), 101);

  std::ostringstream zero;
  auto* once = new (env()) KivQelDefaultErrorHandlerI(env(), zero);
  // A limit of zero still lets one warning through, followed by one notice that gives the count 1.
  once->setMaxWarnings(0);
  for (int i = 0; i < 3; ++i) once->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(countLines(zero.str(), "The model is encrypted"), 1);
  EXPECT_EQ(countLines(zero.str(), "Too many warnings (1)"), 1);

  std::ostringstream silent;
  auto* quiet = new (env()) KivQelDefaultErrorHandlerI(env(), silent);
  // A negative limit is the way to silence warnings entirely: nothing is printed, not even a
  // notice, and nothing is counted.
  quiet->setMaxWarnings(-100);
  quiet->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(silent.str(), "");
  EXPECT_EQ(quiet->getWarningCount(), 0);
}

TEST_F(DiagnosticsTest, RequestedAbortIsRaisedOnce) {
  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  // Only records the request. The abort is raised by the next call that checks for it, here a
  // report and further down ok().
  handler->requestAbort();
  EXPECT_THROW(handler->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr), KivQelAbort);
  // The warning that triggered the abort is not printed; the abort error takes its place.
  EXPECT_EQ(os.str(), "*** ERROR[GENERAL_007]: The run was aborted.\n");
  EXPECT_EQ(handler->getAbortState(), KivQelErrorHandlerI::AbortRaised);
  // Once raised, the request is used up, so the same call now prints its warning normally.
  handler->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(countLines(os.str(), "encrypted"), 1);

  // The abort error that reaches the error limit ends in the unhandled error.
  std::ostringstream limited;
  auto* last = new (env()) KivQelDefaultErrorHandlerI(env(), limited);
  last->setMaxErrors(1);
  last->requestAbort();
  // The abort is reported as an error and so counts towards the limit. With a limit of 1 it
  // reaches that limit at once, and the unhandled error is thrown instead of KivQelAbort.
  EXPECT_THROW(last->ok(), KivQelUnhandledError);
  EXPECT_EQ(limited.str(),
            "*** ERROR[GENERAL_007]: The run was aborted.\n"
            "*** FATAL[GENERAL_005]: Too many errors (1): the work stops here.\n");
  // The state has moved on although another exception left the call, so the abort will not be
  // raised a second time.
  EXPECT_EQ(last->getAbortState(), KivQelErrorHandlerI::AbortRaised);
}

TEST_F(DiagnosticsTest, MessageHandlerAdapter) {
  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  KivQelErrorHandlerMHAdapter adapter(handler);
  // The adapter takes the key without the leading dash it has in the table.
  adapter.reportError("BOOTSTRAP_NO_JVM", nullptr, "ignored");
  // Information has no count of its own: it is handled as a warning.
  adapter.reportInfo("BOOTSTRAP_NO_JVM", nullptr, nullptr);
  EXPECT_EQ(handler->getErrorCount(), 1);
  EXPECT_EQ(handler->getWarningCount(), 1);
  EXPECT_EQ(countLines(os.str(), "ignored"), 0);
  // A fatal report throws on its own, without the error limit being reached.
  EXPECT_THROW(adapter.reportFatal("BOOTSTRAP_NO_JVM", "a", "b"), KivQelUnhandledError);
  // Keys outside the bootstrap group are refused with the internal error, as in GetKey.
  EXPECT_THROW(adapter.reportError("PARSER_ERROR", nullptr, nullptr), KivQelInternal);
}

}  // namespace

namespace {

// Every key of the table has a text in the catalogue, and the text shows exactly the arguments
// its raisers give (a variable count: at most ten).
TEST(MessageCatalogueTest, EveryKeyHasATextWithItsArguments) {
  // The closing bracket keeps the markers distinct, so none is contained in another and a plain
  // search is enough.
  const char* markers[] = {"<a0>", "<a1>", "<a2>", "<a3>", "<a4>", "<a5>", "<a6>", "<a7>", "<a8>", "<a9>"};
  for (int i = 0; i < KivQelMessageKeyCount; ++i) {
    const KivQelMessageKey& key = KivQelMessageKeys[i];
    SCOPED_TRACE(key.key);
    std::string text;
    // A key missing from the catalogue makes format throw. ASSERT stops at the first such key, and
    // the trace above names it.
    ASSERT_NO_THROW(KivQelMessages::format(key.key, 10, markers, text));
    const int count = KivQelMessageArgCounts[i];
    // A negative count marks a variable number of arguments; for those only the existence of a
    // text is checked.
    if (count < 0) continue;
    for (int a = 0; a < 10; ++a) {
      // Checks both directions. With a count of 2, <a0> and <a1> must appear and <a2> to <a9> must
      // not, so a forgotten placeholder fails just like a surplus one.
      EXPECT_EQ(text.find(markers[a]) != std::string::npos, a < count) << "argument " << a << " in: " << text;
    }
  }
}

}  // namespace
