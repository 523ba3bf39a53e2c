// Locating a Java runtime, the start-up options of the virtual machine, command-line splitting and
// text conversions; none of these starts a virtual machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kivjvm/bootstrap.h"
#include "kivjvm/location.h"
#if KIV_HAVE_JNI
#include "kivjvm/strings.h"
#endif

namespace {

namespace fs = std::filesystem;

// Sets (or, with null, unsets) an environment variable for the scope, then restores it.
class ScopedEnv {
public:
  // The old value is copied before the change because setenv may invalidate the pointer getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Objects for the same variable must be nested: the inner one puts back the outer one's value,
  // then the outer one the original.
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

private:
  std::string name_;
  std::string old_;
  // Tells a variable that was set to an empty string from one that was not set, as old_ is empty
  // in both cases.
  bool had_ = false;
};

// Collects the reports as "kind key arg".
class Recorder : public KivJvm::Reporter {
public:
  // The third argument is dropped in all four overrides, so the tests check just the kind, the key
  // and the first argument.
  void info(const char* k, const char* a, const char*) override { add("info", k, a); }
  void warning(const char* k, const char* a, const char*) override { add("warning", k, a); }
  void error(const char* k, const char* a, const char*) override { add("error", k, a); }
  void fatal(const char* k, const char* a, const char*) override { add("fatal", k, a); }
  std::vector<std::string> reports;

private:
  void add(const char* kind, const char* key, const char* arg) {
    // A null argument adds no trailing space: fatal with BOOTSTRAP_NO_JVM gives "fatal
    // BOOTSTRAP_NO_JVM".
    reports.push_back(std::string(kind) + " " + key + (arg != nullptr ? std::string(" ") + arg : std::string()));
  }
};

// Gives each test an empty folder tree of its own, in which fake Java homes are built from small
// files.
class JavaHomes : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("kiv_jvm_location_" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the file along with its parent folders and returns the full path, ready to compare
  // with what the search functions return. The content is a dummy: "libjvm.so" made this way
  // cannot be loaded, so these tests cover finding and not loading.
  std::string touch(const std::string& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string dir(const std::string& relative) {
    fs::create_directories(root_ / relative);
    return (root_ / relative).string();
  }
  fs::path root_;
};

// Files are added from the lowest rank to the highest, and each new one must take over from the
// last: server, then client, then k4vm, then the override. Creating them in another order would no
// longer show the ranking.
TEST_F(JavaHomes, LibraryUnderAHomeInSearchOrderWithOverride) {
  // Unset first, since a value from the developer's own environment would change the results.
  ScopedEnv noOverride("DOSKS_JVM_LIBRARY_OVERRIDE", nullptr);
  const std::string home = dir("a");
  EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), "");
  EXPECT_FALSE(KivJvm::IsValidJRERootDir(home));
  const std::string server = touch("a/lib/server/libjvm.so");
  EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), server);
  const std::string client = touch("a/lib/client/libjvm.so");
  EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), client);
  const std::string own = touch("a/lib/k4vm/libjvm.so");
  EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), own);
  {
    // The override is appended to the home as it is, and only counts where the file exists.
    ScopedEnv override("DOSKS_JVM_LIBRARY_OVERRIDE", "/lib/x/libjvm.so");
    // The file named by the override does not exist yet, so the earlier answer stands.
    EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), own);
    const std::string x = touch("a/lib/x/libjvm.so");
    EXPECT_EQ(KivJvm::JREHomeToJRERuntimeLib(home), x);
  }
}

TEST_F(JavaHomes, JavaHomeOfAKitIsAcceptedThroughItsJreFolderAndABadOneIsReported) {
  ScopedEnv noOverride("DOSKS_JVM_LIBRARY_OVERRIDE", nullptr);
  const std::string kit = dir("kit");
  // The library lies under jre/ and not directly under the home, which is the layout of a
  // development kit.
  const std::string library = touch("kit/jre/lib/amd64/server/libjvm.so");
  {
    ScopedEnv home("JAVA_HOME", kit.c_str());
    Recorder reports;
    EXPECT_EQ(KivJvm::GetJRERuntimeLibInternal(&reports, true), library);
    EXPECT_TRUE(reports.reports.empty());
  }
  {
    // A home without a library: the warning, and the search goes on to the system's folders.
    const std::string empty = dir("empty");
    ScopedEnv home("JAVA_HOME", empty.c_str());
    Recorder reports;
    const std::string found = KivJvm::GetJRERuntimeLibInternal(&reports, true);
    // ASSERT rather than EXPECT, because front() on an empty vector below would be undefined.
    ASSERT_FALSE(reports.reports.empty());
    EXPECT_EQ(reports.reports.front(), "warning BOOTSTRAP_BAD_JAVAHOME " + empty);
    // Whether the system's folders hold a Java runtime depends on the machine, so the final error
    // is expected only when nothing was found.
    if (found.empty()) {
      EXPECT_EQ(reports.reports.back(), "error BOOTSTRAP_JAVA_NO_JVM");
    }
    // Without reports nothing is said.
    Recorder quiet;
    // Turning the reports off must not change the result of the search.
    EXPECT_EQ(KivJvm::GetJRERuntimeLibInternal(&quiet, false), found);
    EXPECT_TRUE(quiet.reports.empty());
  }
}

TEST_F(JavaHomes, InstallerSettingFileIgnoresBlanksAndTrailingSeparators) {
  const std::string bin = dir("jre/bin");
  touch("jre/bin/java");
  const std::string root = dir("dosk");
  // The setting file does not exist yet, which gives an empty answer and not a failure.
  EXPECT_EQ(KivJvm::FindJRESetByDOSKInstaller(root), "");
  // The same folder three ways: bare, with leading spaces, a slash and a Windows line end, and
  // with a tab and two slashes. All must come back as the bare path.
  for (const std::string& text : {bin, "  " + bin + "/\r\n", "\t" + bin + "//\n"}) {
    const fs::path file = root_ / "dosk/bin/x86-64_linux/javapath.doskcfg";
    fs::create_directories(file.parent_path());
    // Truncation replaces the text of the previous round; the temporary stream closes at the end
    // of the statement, so the file is complete before it is read.
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_EQ(KivJvm::FindJRESetByDOSKInstaller(root), bin) << text;
  }
  EXPECT_EQ(KivJvm::FindJRESetByDOSKInstaller(""), "");
}

TEST_F(JavaHomes, LauncherOnThePathGivesItsRealFolder) {
  const std::string bin = dir("home/bin");
  touch("home/bin/java");
  const std::string links = dir("links");
  fs::create_symlink(root_ / "home/bin/java", root_ / "links/java");
  // The missing folder in front must be passed over and the search go on to the next entry.
  ScopedEnv path("PATH", ("/nonexistent:" + links).c_str());
  // The answer is the folder of the link's target, home/bin, and not links. The expected path is
  // made canonical too, as the temporary folder may itself lie behind a symbolic link.
  EXPECT_EQ(KivJvm::FindJREInPath(), fs::canonical(bin).string());
  ScopedEnv none("PATH", "/nonexistent");
  EXPECT_EQ(KivJvm::FindJREInPath(), "");
}

TEST_F(JavaHomes, RootsNeedTheirArchivesAndABadOverrideIsReported) {
  const std::string qel = dir("qel");
  EXPECT_FALSE(KivJvm::IsValidQelRootDir(qel));
  touch("qel/lib/qelall.jar");
  EXPECT_TRUE(KivJvm::IsValidQelRootDir(qel));
  {
    // With this variable set, the folder accepted just above is refused, although its content is
    // unchanged.
    ScopedEnv server("DOSKS_SORVOSERVER", "1");
    EXPECT_FALSE(KivJvm::IsValidQelRootDir(qel));
  }
  const std::string dosk = dir("dosk");
  EXPECT_FALSE(KivJvm::IsValidDoskRootDir(dosk));
  touch("dosk/lib/doskeall.jar");
  EXPECT_TRUE(KivJvm::IsValidDoskRootDir(dosk));
  {
    ScopedEnv override("QELROOT_OVERRIDE", qel.c_str());
    Recorder reports;
    EXPECT_EQ(KivJvm::ComputeQELRootDir(&reports), qel);
    EXPECT_TRUE(reports.reports.empty());
  }
  {
    // The dosk folder exists but has no qelall.jar, so it serves as a bad override here; the qel
    // folder does the same for the other root below.
    ScopedEnv override("QELROOT_OVERRIDE", dosk.c_str());
    Recorder reports;
    EXPECT_EQ(KivJvm::ComputeQELRootDir(&reports), "");
    // Comparing the whole list also proves that nothing else was reported.
    EXPECT_EQ(reports.reports, std::vector<std::string>{"warning BOOTSTRAP_BAD_QELROOT_ENV " + dosk});
  }
  {
    ScopedEnv override("DOSKROOT_OVERRIDE", qel.c_str());
    Recorder reports;
    EXPECT_EQ(KivJvm::ComputeDOSKRootDir(&reports), "");
    EXPECT_EQ(reports.reports, std::vector<std::string>{"warning BOOTSTRAP_BAD_DOSKROOT_ENV " + qel});
  }
}

// Relies on no earlier call in the same process having fixed another answer, since the result is
// kept for the life of the process.
TEST_F(JavaHomes, RootsAreComputedOnceAProcess) {
  const std::string qel = dir("qel1");
  touch("qel1/lib/qelall.jar");
  std::string first;
  {
    // The inner scope ends the override before the later calls, so their answer cannot come from
    // the variable.
    ScopedEnv override("QELROOT_OVERRIDE", qel.c_str());
    first = KivJvm::GetQELRootDirInternal(nullptr);
  }
  EXPECT_EQ(first, qel);
  // A changed variable does not change the answer, nor does a missing one report again.
  ScopedEnv changed("QELROOT_OVERRIDE", "/nowhere");
  Recorder reports;
  EXPECT_EQ(KivJvm::GetQELRootDirInternal(&reports), qel);
  // The second accessor must give the same remembered folder.
  EXPECT_EQ(KivJvm::KivQelGetQELRootDir(&reports), qel);
  EXPECT_TRUE(reports.reports.empty());
}

TEST(JavaLocation, PathHelpers) {
  const struct {
    const char* path;
    const char* dirname;
  } cases[] = {{"/a/b/c", "/a/b"}, {"a\\b", "a"}, {"a/b\\c", "a"}, {"plain", "plain"}};
  // A slash takes precedence over a backslash, even one further right, so "a/b\c" gives "a". A
  // path with no separator comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(KivJvm::GetDirname(c.path), c.dirname) << c.path;
  EXPECT_TRUE(KivJvm::IsLibPointingToCorvathJVM("/x/lib/k4vm/libjvm.so"));
  EXPECT_FALSE(KivJvm::IsLibPointingToCorvathJVM("/x/lib/server/libjvm.so"));
  // The tests run as a program, not as a library.
  EXPECT_FALSE(KivJvm::GetCurrentModuleFilePath().empty());
  EXPECT_EQ(KivJvm::GetCurrentModuleDirPath(), KivJvm::GetDirname(KivJvm::GetCurrentModuleFilePath()));
}

TEST(JavaStartup, CommandLineSplitting) {
  const struct {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"plain \"two words\" a'b c'd", {"plain", "two words", "ab cd"}},
      {"  -Xss\t4m\r\n", {"-Xss", "4m"}},
      {"'it\"s' \"\"", {"it\"s", ""}},
      {"", {}},
      {"\"unclosed run", {"unclosed run"}},
  };
  // Quotes of either kind group blanks and join with the text around them, so a'b c'd is one
  // argument, "ab cd". The other kind of quote inside is literal, an empty pair still makes an
  // argument, and an unclosed quote runs to the end.
  for (const auto& c : cases) EXPECT_EQ(KivJvm::KivQelCommandLineToArgv(c.text), c.args) << c.text;
}

TEST(JavaStartup, OptionsFromTheEnvironment) {
  ScopedEnv server("DOSKS_SORVOSERVER", nullptr);
  // Class path switches leave the options and end up in classPath, where the last one wins. "-Xss
  // 4m" stays together as one option. The default -Xmx512M appears when DOSKS_JAVA_ARGS is unset,
  // and exactly "true" turns it off, while "True" does not.
  const struct {
    const char* args;
    const char* noDefault;
    const char* dosk;
    std::vector<std::string> options;
    std::string classPath;
  } cases[] = {
      {"-Xmx2g -Dfoo=bar", nullptr, "/d", {"-Xmx2g", "-Dfoo=bar"}, "/d/lib/:/d/lib/doskeall.jar"},
      {"\"-cp my.jar\"", nullptr, "", {}, "my.jar"},
      {"-cp first.jar -classpath second.jar", nullptr, "", {}, "second.jar"},
      {"-Xss 4m", nullptr, "", {"-Xss 4m"}, ""},
      {nullptr, "True", "/d", {"-Xmx512M"}, "/d/lib/:/d/lib/doskeall.jar"},
      {nullptr, "true", "/d", {}, "/d/lib/:/d/lib/doskeall.jar"},
      {"-cp x.jar", nullptr, "", {}, "x.jar"},
  };
  for (const auto& c : cases) {
    // A null entry unsets the variable, which differs from setting it to an empty string.
    ScopedEnv args("DOSKS_JAVA_ARGS", c.args);
    ScopedEnv memory("DOSKS_JAVA_NO_DEFAULT_MEMORY", c.noDefault);
    const KivJvm::Startup startup = KivJvm::BuildStartup("/j/lib/server/libjvm.so", "/m", c.dosk, "", false);
    std::vector<std::string> expected = c.options;
    // The options come in a fixed order: the user's own, the class path if there is one, then the
    // library path.
    if (!c.classPath.empty()) expected.push_back("-Djava.class.path=" + c.classPath);
    // Taken from the result itself, so this loop checks just the option's place and form; the
    // path's content is checked after the loop.
    expected.push_back("-Djava.library.path=" + startup.libraryPath);
    EXPECT_EQ(startup.options, expected) << (c.args ? c.args : "(unset)");
    EXPECT_EQ(startup.classPath, c.classPath);
  }
  ScopedEnv args("DOSKS_JAVA_ARGS", "-Djava.library.path=/extra");
  const KivJvm::Startup startup = KivJvm::BuildStartup("/j/lib/server/libjvm.so", "/m", "", "/q", false);
  // The user's /extra is merged in behind the module folder /m and before the folders of the /q
  // root and of the runtime library.
  EXPECT_EQ(startup.libraryPath,
            "/m:/extra:/q/bin/x86-64_linux:/q/bin:/j/lib/server:/j/lib/server/..:/j/lib/server/../native_threads");
  EXPECT_EQ(startup.classPath, "/q/lib/qelall.jar");
}

TEST(JavaStartup, LibraryLoadingPath) {
  // Sets the starting value and also puts the original back at the end, which covers the direct
  // setenv call further down.
  ScopedEnv restore("LD_LIBRARY_PATH", "/old");
  KivJvm::AddToSharedLibLoadingPath("/a:/b", false);
  // With false the new folders go in front and the old value is kept.
  EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "/a:/b:/old");
  // Already in front: unchanged.
  KivJvm::AddToSharedLibLoadingPath("/a:/b", true);
  EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "/a:/b:/old");
  ::setenv("LD_LIBRARY_PATH", "/old", 1);
  KivJvm::AddToSharedLibLoadingPath("/a", true);
  // With true the old value is dropped, but the separator after the new folder stays.
  EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "/a:");
}

#if KIV_HAVE_JNI
TEST(JavaStrings, Utf8AndUtf16RoundTripAndRepairs) {
  // The explicit length of 10 keeps the part after the NUL, where a plain literal would be cut to
  // "nul".
  const std::string texts[] = {"", "plain", "Zürich – café", "日本語", std::string("nul\0inside", 10), "emoji 😀 here"};
  for (const std::string& text : texts) EXPECT_EQ(KivJvm::Utf16ToUtf8(KivJvm::Utf8ToUtf16(text)), text) << text;
  EXPECT_EQ(KivJvm::Utf8ToUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
  // Malformed input: a lone continuation byte, a truncated sequence, an overlong form, a surrogate.
  EXPECT_EQ(KivJvm::Utf8ToUtf16("a\x80z"), u"a\xFFFDz");
  // The lead byte asks for three bytes and two are there, so it is replaced alone; the byte left
  // over is then a stray continuation and is replaced as well.
  EXPECT_EQ(KivJvm::Utf8ToUtf16("\xE6\x97"), u"\xFFFD\xFFFD");
  // Decodes to 0x2F, which is below the 0x80 that a two-byte form must reach.
  EXPECT_EQ(KivJvm::Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");
  // Well formed as bits, but the value is 0xD800, a surrogate; each of the three bytes is replaced
  // in turn.
  EXPECT_EQ(KivJvm::Utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");
  // EF BF BD is U+FFFD in UTF-8; the y after the lone surrogate must survive.
  EXPECT_EQ(KivJvm::Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");
}
#endif

}  // namespace

namespace {

// Nothing in this program starts a virtual machine: asking for one reports that there is none.
TEST(JavaBridge, WithoutARunningMachineTheCallerIsTold) {
  Recorder reports;
  EXPECT_EQ(KivJvm::KivQelGetJVM(&reports), nullptr);
  // Compared before the next call, so it covers the reports of KivQelGetJVM alone.
  EXPECT_EQ(reports.reports, std::vector<std::string>{"fatal BOOTSTRAP_NO_JVM"});
  EXPECT_FALSE(KivJvm::CheckIfExistingJVMAvailable(&reports, true));
  EXPECT_EQ(KivJvm::GetLoadedJRERuntimeLibInternal(), "");
  // Without a machine the caller still gets a text, and the exact wording is checked.
  EXPECT_EQ(KivJvm::KivQelGetJavaExceptionText(), "Cannot retrieve exception informations");
}

}  // namespace
