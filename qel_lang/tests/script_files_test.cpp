// Files, folders, text streams, strings and environment variables in scripts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kivqel/globals.h"
#include "script_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own that both sides can reach: scripts through the variable d
// that script() defines, C++ through dir_. A name passed to write() or read() is therefore the
// same file as d + name in a script.
class ScriptFilesTest : public KivQelScriptTest {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the name one after the other, so each one relies on TearDown having removed the whole
    // folder.
    dir_ = fs::temp_directory_path() / ("kiv_script_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The removal is recursive because tests leave nested folders and hidden files behind. A file
    // left over would change the folder listing and the checks that a file was never made.
    fs::remove_all(dir_);
    KivQelScriptTest::TearDown();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode keeps "\r\n" and other bytes exactly as given. The temporary stream closes at the
  // end of the statement, so the text is complete on disk before a script opens the file.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // Returns the bytes unchanged, line ends included. A file that cannot be opened reads as the
  // empty string, so comparing with "" would not tell a missing file from an empty one.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the statements in a pre-processing block; the text written.
  std::string script(const std::string& body) {
    return run("dvar float+ x;\nexecute {\n  var d = \"" + dir_.string() + "/\";\n" + body + "}\nminimize x;\n");
  }
  fs::path dir_;
};

TEST_F(ScriptFilesTest, ReadingLineByLine) {
  // Four lines: two with text, an empty one, and a last one without a line end. That last line
  // must still be returned before eof turns true.
  write("crlf.txt", "one\r\ntwo\r\n\r\nlast");
  write("long.txt", std::string(2000, 'x') + "\nend\n");
  const struct {
    const char* body;
    const char* expected;
  } cases[] = {
      // Carriage returns are dropped, an empty line is read as one, the last line needs no line end.
      {"var f = new KivQelInputFile(d + \"crlf.txt\");\n"
       "while (!f.eof) write(\"[\", f.readline(), \"]\");\nwriteln();\n",
       "[one][two][][last]\n"},
      // A long line is read whole.
      {"var f = new KivQelInputFile(d + \"long.txt\");\nwriteln(f.readline().length, \" \", f.readline());\n",
       "2000 end\n"},
      // After the last line: the empty string once, then the read error.
      {"var f = new KivQelInputFile(d + \"long.txt\");\nf.readline(); f.readline();\n"
       "writeln(f.eof, \" [\", f.readline(), \"]\");\nf.readline();\nwriteln(\"not reached\");\n",
       "true []\n"},
      {"var f = new KivQelInputFile();\nwriteln(f.isOpen, \" \", f.exists);\nf.open(d + \"crlf.txt\");\n"
       "writeln(f.isOpen, \" \", f.readline());\nf.close();\nwriteln(f.isOpen);\n",
       "false false\ntrue one\nfalse\n"},
      {"var f = new KivQelInputFile(d + \"missing.txt\");\nwriteln(f.exists, \" \", f.isOpen);\n", "false false\n"},
  };
  for (const auto& c : cases) {
    const std::string out = script(c.body);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.body << "\n" << out;
    // Only the case that reads past the end of the file writes this marker, after the readline
    // that has to raise.
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  }
  // The case is picked by its position, so a case inserted above it would move this check to
  // another script. It runs again to show that the read error names the full path.
  EXPECT_NE(script(cases[2].body).find("Cannot read from " + path("long.txt")), std::string::npos);
}

TEST_F(ScriptFilesTest, MissingFilesAndClosedStreamsFail) {
  const struct {
    const char* body;
    // A std::string, unlike the other tables here, because most messages contain a path in the
    // folder made at run time. An output file that never got a name leaves that part blank, hence
    // "Cannot write to .".
    std::string expected;
  } cases[] = {
      {"var f = new KivQelInputFile(d + \"missing.txt\");\nwriteln(f.eof);\n",
       "Cannot open \"" + path("missing.txt") + "\""},
      {"var f = new KivQelInputFile();\nf.open(d + \"missing.txt\");\n", "Cannot open \"" + path("missing.txt") + "\""},
      {"var f = new KivQelInputFile(d + \"in.txt\");\nf.readline();\nf.close();\nf.readline();\n",
       "Cannot read from " + path("in.txt")},
      {"var o = new KivQelOutputFile();\no.write(\"x\");\n", "Cannot write to ."},
      {"var o = new KivQelOutputFile(d + \"o.txt\");\no.write(\"x\");\no.close();\no.write(\"y\");\n",
       "Cannot write to " + path("o.txt")},
      {"var o = new KivQelOutputFile(d + \"no/such/folder/o.txt\");\no.writeln(\"x\");\n",
       "Cannot write to " + path("no/such/folder/o.txt")},
      {"var o = new KivQelOutputFile(d + \"o.txt\");\no.isOpen = true;\n", "cannot set the 'isOpen' property"},
      {"var f = new KivQelFile(d + \"missing\");\nwriteln(f.isDirectory);\n", "Cannot open \"" + path("missing")},
      {"var f = new KivQelFile();\n", "not enough arguments"},
      {"writeln(KivQelGetEnv(\"A\", \"B\"));\n", "too many arguments"},
      {"var f = new KivQelFile(d);\nwriteln(f.size);\n", "unknown property"},
  };
  // Has to exist before the loop: the closed-stream case reads its one line successfully, so the
  // error can come only from the readline after close.
  write("in.txt", "a\n");
  for (const auto& c : cases) {
    // The marker is appended to every case, so each error must also stop the script and not merely
    // be printed.
    const std::string out = script(std::string(c.body) + "writeln(\"not reached\");\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.body << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.body << "\n" << out;
  }
  // A write below folders that do not exist must fail without making the parent folders on the
  // way.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(ScriptFilesTest, WritingTruncatesOrAppends) {
  write("w.txt", "old\n");
  // Without a second argument the old content goes. The arguments of write are joined without
  // separators and writeln() adds the line end, so 1, "a" and true give "1atrue\n".
  script("var o = new KivQelOutputFile(d + \"w.txt\");\no.write(1, \"a\", true);\no.writeln();\no.close();\n");
  EXPECT_EQ(read("w.txt"), "1atrue\n");
  // With true the text goes after what the previous script left. The comparison is on bytes, so
  // the characters outside ASCII must reach the file as the same UTF-8 that this source holds.
  script("var o = new KivQelOutputFile(d + \"w.txt\", true);\no.writeln(\"Zürich 😀\");\no.close();\n");
  EXPECT_EQ(read("w.txt"), "1atrue\nZürich 😀\n");
  script("var o = new KivQelOutputFile(d + \"w.txt\", false);\no.write(\"new\");\no.close();\n");
  EXPECT_EQ(read("w.txt"), "new");
  // "write" without arguments opens nothing; "open" by name reopens.
  script(
      "var o = new KivQelOutputFile(d + \"never.txt\");\no.write();\n"
      "o.open(d + \"later.txt\");\no.writeln(\"x\");\no.close();\n");
  EXPECT_FALSE(fs::exists(dir_ / "never.txt"));
  EXPECT_EQ(read("later.txt"), "x\n");
  // What a script wrote, another reads back, non-ASCII text included.
  const std::string out = script(
      "var o = new KivQelOutputFile(d + \"r.txt\");\no.writeln(\"ä\", 2);\no.writeln(\"b\");\no.close();\n"
      "var f = new KivQelInputFile(d + \"r.txt\");\nwhile (!f.eof) writeln(\"<\", f.readline(), \">\");\n");
  EXPECT_NE(out.find("<ä2>\n<b>\n"), std::string::npos) << out;
}

TEST_F(ScriptFilesTest, OutputStringsGatherText) {
  // getString does not empty the object: the first call gives "1atrue", and the second gives the
  // same text again followed by the line end and "xnull\n".
  const std::string out = script(
      "var s = new KivQelOutputString();\ns.write(1, \"a\", true);\nwriteln(s.getString());\n"
      "s.writeln();\ns.writeln(\"x\", null);\nwrite(\"[\", s.getString(), \"]\");\n");
  EXPECT_NE(out.find("1atrue\n[1atrue\nxnull\n]"), std::string::npos) << out;
}

TEST_F(ScriptFilesTest, FoldersAndNames) {
  fs::create_directories(dir_ / "sub" / "inner");
  // Listing needs names only, so the files stay empty. The folder made above and the hidden file
  // are there because the listing must include both.
  write("sub/b.txt", "");
  write("sub/.hidden", "");
  fs::create_directories(dir_ / "empty");
  const std::string out = script(
      "var f = new KivQelFile(d + \"sub\");\n"
      "writeln(f.isDirectory, \" \", f.exists, \" \", f.isHidden, \" \", f.separator, \" \", f.name == d + \"sub\");\n"
      "for (var n = f.getFirstFileName(); n != null; n = f.getNextFileName()) write(n, \",\");\nwriteln();\n"
      "writeln(f.getNextFileName());\n"
      "writeln(new KivQelFile(d + \"empty\").getFirstFileName());\n"
      "var h = new KivQelFile(d + \"sub/.hidden\");\nwriteln(h.isHidden, \" \", h.isDirectory);\n"
      "writeln(new KivQelFile(d + \"sub/../sub/b.txt\").absolutePath == d + \"sub/b.txt\");\n"
      "writeln(new KivQelFile(d + \"gone\").exists);\n");
  // The names come in character order: "." sorts before "b" and "b" before "i". The entries "."
  // and ".." are not listed, asking again after the end still gives null, and absolutePath
  // resolves the "sub/.." step.
  EXPECT_NE(out.find("true true false / true\n.hidden,b.txt,inner,\nnull\nnull\ntrue false\ntrue\nfalse\n"),
            std::string::npos)
      << out;
}

TEST_F(ScriptFilesTest, RelativeNamesFollowTheModelFile) {
  // The model is named "m.mod" in the working folder: relative names resolve there.
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the script,
  // ahead of the expectations and of TearDown, which deletes this folder.
  fs::current_path(dir_);
  write("rel.txt", "here\n");
  const std::string out = script(
      "writeln(new KivQelInputFile(\"rel.txt\").readline(), \" \", new KivQelFile(\"rel.txt\").exists);\n"
      "var o = new KivQelOutputFile(\"out.txt\");\no.writeln(\"w\");\no.close();\n");
  fs::current_path(cwd);
  EXPECT_NE(out.find("here true\n"), std::string::npos) << out;
  // read() goes through dir_ and not the working folder, which shows where the relative name
  // really ended up.
  EXPECT_EQ(read("out.txt"), "w\n");
}

TEST_F(ScriptFilesTest, EnvironmentVariables) {
  ::setenv("KIV_SCRIPT_TEST_VAR", "value ü", 1);
  ::unsetenv("KIV_SCRIPT_TEST_UNSET");
  // A variable that is not set must give undefined, which a script can tell from a variable set to
  // the empty string.
  const std::string out = script(
      "writeln(KivQelGetEnv(\"KIV_SCRIPT_TEST_VAR\"), \" \", typeof KivQelGetEnv(\"KIV_SCRIPT_TEST_UNSET\"));\n");
  EXPECT_NE(out.find("value ü undefined\n"), std::string::npos) << out;
  ::unsetenv("KIV_SCRIPT_TEST_VAR");
}

TEST_F(ScriptFilesTest, CloudModeRefusesSystemAccess) {
  // The mode is set without naming a model or environment, so it outlives this test's scripts
  // unless the last statement resets it. The checks in between are EXPECTs, which do not return
  // early, so that statement is reached after a failed case too.
  KivQelSetCloudMode(true);
  const struct {
    const char* body;
    const char* expected;
  } cases[] = {
      {"new KivQelFile(\"x\");\n", "KivQelFile is not available in cloud mode"},
      {"new KivQelOutputFile(\"x\");\n", "KivQelScriptOutputFile is not available in cloud mode"},
      {"new KivQelInputFile(\"/etc/passwd\");\n", "/etc/passwd"},
      {"KivQelGetEnv(\"HOME\");\n", "KivQelGetEnv is not available in cloud mode"},
      {"KivQelCallJava(\"a\", \"b\", \"\");\n", "KivQelCallJava is not available in cloud mode"},
      {"KivQelImportJava(\"a\");\n", "KivQelImportJava is not available in cloud mode"},
  };
  for (const auto& c : cases) {
    const std::string out = script(std::string(c.body) + "writeln(\"not reached\");\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.body << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.body << "\n" << out;
  }
  KivQelSetCloudMode(false);
}

// A runtime that is not loaded as a library cannot call Java: the first call reports the fatal
// diagnostic at its line. The default handler does not take it, which ends the run; a handler that
// takes it lets the script go on, the call doing nothing, and later calls through either function
// find Java unavailable.
TEST_F(ScriptFilesTest, JavaNeedsTheRuntimeAsASharedLibrary) {
  // The remaining checks hold only where the runtime is linked into the test program, so the test
  // stops here otherwise.
  ASSERT_FALSE(KivQelIsRunningAsSharedLib());
  // Position 4:0 is the first statement of the body, after the three lines that script() puts
  // before it.
  const std::string fatal = "FATAL[SCRIPT_034] at 4:0 m.mod: Java calls need the runtime to run as a shared library.";
  const std::string ended = script("KivQelImportJava(\"a\");\nwriteln(\"not reached\");\n");
  EXPECT_NE(ended.find(fatal), std::string::npos) << ended;
  EXPECT_NE(ended.find("The error handler did not take a report."), std::string::npos) << ended;
  EXPECT_EQ(ended.find("not reached"), std::string::npos) << ended;

  // From here on the fatal report is taken, so the script continues behind the call that caused
  // it.
  takeFatals_ = true;
  // Both functions get a turn as the first call. The report is expected again in the second round,
  // so having reported it must not carry over from one script run to the next.
  for (const char* first : {"KivQelCallJava(\"a\", \"b\", \"\")", "KivQelImportJava(\"a\")"}) {
    const std::string out = script(std::string("var r = ") + first + ";\nwriteln(\"after: \", typeof r);\n" +
                                   "KivQelCallJava(\"a\", \"b\", \"\");\nwriteln(\"not reached\");\n");
    const std::size_t reported = out.find(fatal);
    ASSERT_NE(reported, std::string::npos) << out;
    // The search starts behind the first report, so any hit is a second one. The ASSERT above
    // guards the sum, which would be meaningless if the first search had found nothing.
    EXPECT_EQ(out.find("SCRIPT_034", reported + fatal.size()), std::string::npos) << out;
    const std::size_t after = out.find("after: undefined\n");
    ASSERT_NE(after, std::string::npos) << out;
    EXPECT_LT(reported, after);
    // Searching from the "after" line ties this message to the second call, not to the one that
    // made the fatal report.
    EXPECT_NE(out.find("Java is not available.", after), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  }
}

}  // namespace
