// Scripts calling Java: a small class compiled here with javac, called with numbers, strings and
// arrays; Java exceptions as script errors; one virtual machine for every model of the process,
// attached to each thread that uses it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kivjvm/bootstrap.h"
#include "kivqel/globals.h"
#include "script_test_support.h"
#if KIV_HAVE_JNI
#include "kivjvm/strings.h"
#endif

namespace {

namespace fs = std::filesystem;

#if KIV_HAVE_JNI

// Each method stands for one kind of crossing. `add` mixes a double with an int, so a number with
// a fraction fits its first parameter but not its second. `mixed` returns a boxed integer, a
// string, a boolean, a null and a nested double array, so one result covers element conversion of
// several kinds.
constexpr const char* SampleSource = R"(
public class KivBridgeSample {
  private final String prefix;
  public KivBridgeSample(String prefix) { this.prefix = prefix; }
  public static KivBridgeSample make(String prefix) { return new KivBridgeSample(prefix); }
  public String greet(String name) { return prefix + name; }
  public static double add(double a, int b) { return a + b; }
  public static String twice(String s) { return s + s; }
  public static int codePoints(String s) { return s.codePointCount(0, s.length()); }
  public static int[] squares(int n) {
    int[] out = new int[n];
    for (int i = 0; i < n; ++i) out[i] = i * i;
    return out;
  }
  public static double sum(double[] xs) {
    double s = 0;
    for (double x : xs) s += x;
    return s;
  }
  public static String join(String[] parts) { return String.join("+", parts); }
  public static Object[] mixed() { return new Object[] {7, "two", true, null, new double[] {0.5}}; }
  public static boolean[] flags() { return new boolean[] {true, false}; }
  public static boolean isNull(Object o) { return o == null; }
  public static void fail(String message) { throw new IllegalArgumentException(message); }
}
)";

// Compiled into a folder of its own, outside the class path given at start, so it can be found
// only after an import.
constexpr const char* ImportedSource = R"(
public class KivBridgeImported {
  public static String where() { return "imported"; }
}
)";

// Compiles a Java source into a folder; false when there is no compiler.
bool compile(const fs::path& folder, const std::string& className, const char* source) {
#ifdef KIV_JAVAC
  // The build can name the compiler; otherwise `javac` has to be found through the shell's search
  // path.
  const std::string javac = KIV_JAVAC;
#else
  const std::string javac = "javac";
#endif
  fs::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before javac reads it. The file carries the class name because Java requires that of a public
  // class.
  std::ofstream(folder / (className + ".java")) << source;
  // The paths are quoted so that a temporary folder with spaces in its name still reaches javac as
  // one argument.
  const std::string command = "\"" + javac + "\" -nowarn -d \"" + folder.string() + "\" \"" +
                              (folder / (className + ".java")).string() + "\" 2>&1";
  // A missing compiler and a source that does not compile both give a non-zero status, so callers
  // see the same false for either.
  return std::system(command.c_str()) == 0;
}

// The sample class is compiled once; its folder is the class path the virtual machine starts with.
// The machine checks every JNI call of the bridge (-Xcheck:jni) and writes what it finds wrong to
// the standard output.
class JavaSample : public ::testing::Environment {
public:
  // GoogleTest runs this before the first test, so the classes and the variable are in place
  // before any script can start the virtual machine.
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folders.
    root = fs::temp_directory_path() / ("kiv_java_calls_" + std::to_string(::getpid()));
    // If the first class fails to compile the second is not tried; `compiled` stays false and the
    // tests of the fixture skip themselves.
    compiled = compile(root / "cp", "KivBridgeSample", SampleSource) &&
               compile(root / "imported", "KivBridgeImported", ImportedSource);
    ::setenv("DOSKS_JAVA_ARGS", ("-cp \"" + (root / "cp").string() + "\" -Xss4m -Xcheck:jni").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  // Static, so that the tests can read the folder and the result without holding the environment
  // object.
  static inline fs::path root;
  static inline bool compiled = false;
};

// Registered while the module's globals are initialised, which is before the entry point runs the
// tests. GoogleTest owns the object and deletes it, so nothing here may.
const ::testing::Environment* const sample = ::testing::AddGlobalTestEnvironment(new JavaSample);

class JavaCallsTest : public KivQelScriptTest {
protected:
  // The base is set up first, even for a test about to be skipped. A skip raised in SetUp keeps
  // the test body from running.
  void SetUp() override {
    KivQelScriptTest::SetUp();
    if (!JavaSample::compiled) GTEST_SKIP() << "no Java compiler: the Java calls are not tested";
  }
  // Wraps the statements in a small complete model: a variable, an execute block and an objective.
  // The result is the text the tests search, and it holds error messages as well as what the
  // script wrote.
  std::string script(const std::string& body) { return run("dvar float+ x;\nexecute {\n" + body + "}\nminimize x;\n"); }
};

// The tests run from a library module, as calls into Java need.
TEST(JavaModuleTest, TheRuntimeRunsAsASharedLibrary) { EXPECT_TRUE(KivQelIsRunningAsSharedLib()); }

TEST_F(JavaCallsTest, StaticAndInstanceMethodsWithNumbersStringsAndArrays) {
  // The third argument is used in three forms: empty, parameter types alone, and parameter types
  // with the return type. An object returned by Java then serves both as the target of a direct
  // call such as `s.greet` and as the first argument of KivQelCallJava.
  const std::string out = script(
      "writeln(KivQelCallJava(\"KivBridgeSample\", \"add\", \"\", 1.5, 2));\n"
      "var s = KivQelCallJava(\"KivBridgeSample\", \"make\", \"(Ljava/lang/String;)\", \"Hi \");\n"
      "writeln(s, \" \", typeof s, \" \", s.greet(\"you\"), \" \", KivQelCallJava(s, \"greet\", "
      "\"(Ljava/lang/String;)Ljava/lang/String;\", \"3\"));\n"
      "var o = KivQelCallJava(\"KivBridgeSample\", \"<init>\", \"\", \"New \");\n"
      "writeln(o.greet(\"one\"));\n"
      "var q = KivQelCallJava(\"KivBridgeSample\", \"squares\", \"\", 4);\n"
      "writeln(q.length, \" \", q[3], \" \", typeof q[3]);\n"
      "writeln(KivQelCallJava(\"KivBridgeSample\", \"sum\", \"\", new Array(1, 2, 3.5)));\n"
      "writeln(KivQelCallJava(\"KivBridgeSample\", \"join\", \"\", new Array(\"a\", \"b\", \"c\")));\n"
      "var m = KivQelCallJava(\"KivBridgeSample\", \"mixed\", \"\");\n"
      "writeln(m.length, \" \", m[0], \" \", m[1], \" \", m[2], \" \", m[3], \" \", m[4][0]);\n"
      "var f = KivQelCallJava(\"KivBridgeSample\", \"flags\", \"\");\nwriteln(f[0], \" \", f[1]);\n"
      "var u;\nwriteln(KivQelCallJava(\"KivBridgeSample\", \"isNull\", \"\", null), \" \", "
      "KivQelCallJava(\"KivBridgeSample\", \"isNull\", \"\", u));\n"
      "writeln(KivQelCallJava(\"KivBridgeSample\", \"make\", \"\", \"\").toString().length > 0);\n");
  // One unbroken expected text also fixes the order of the lines. It follows from the calls: 1.5 +
  // 2 gives 3.5, squares(4) ends in 3 * 3 = 9, and 1 + 2 + 3.5 gives 6.5. The pair "true true"
  // shows that both null and an undefined variable arrive in Java as null.
  EXPECT_NE(out.find("3.5\nWuxHJavaRef object Hi you Hi 3\nNew one\n4 9 number\n6.5\na+b+c\n5 7 two true null 0.5\n"
                     "true false\ntrue true\ntrue\n"),
            std::string::npos)
      << out;
}

TEST_F(JavaCallsTest, StringsCrossWithoutLoss) {
  // The text mixes characters of one to four UTF-8 bytes. It has 16 code points but 17 UTF-16
  // units, since the emoji takes two, so the expected 16 shows that the emoji arrived as one
  // character.
  const std::string text = "Zürich – 日本 😀 ok";
  const std::string out = script("var t = \"" + text +
                                 "\";\n"
                                 "var back = KivQelCallJava(\"KivBridgeSample\", \"twice\", \"\", t);\n"
                                 "writeln(\"[\", back, \"] \", back == t + t, \" \", "
                                 "KivQelCallJava(\"KivBridgeSample\", \"codePoints\", \"\", t));\n");
  EXPECT_NE(out.find("[" + text + text + "] true 16\n"), std::string::npos) << out;
}

TEST_F(JavaCallsTest, JavaExceptionsBecomeScriptErrors) {
  // Each case fails at another point: inside the Java method, at the class lookup, at the choice
  // of a method, at the argument count, or while converting an argument. `(DD)` fails because
  // `add` takes a double and an int, 1.5 because it is no int, and the last array because it
  // contains itself.
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {"KivQelCallJava(\"KivBridgeSample\", \"fail\", \"\", \"bad value ü\");",
       "java.lang.IllegalArgumentException: bad value ü"},
      {"KivQelCallJava(\"NoSuchClass\", \"x\", \"\");", "java.lang.ClassNotFoundException: NoSuchClass"},
      {"KivQelCallJava(\"KivBridgeSample\", \"add\", \"\", \"text\", 1);",
       "java.lang.NoSuchMethodException: KivBridgeSample.add taking 2 argument(s)"},
      {"KivQelCallJava(\"KivBridgeSample\", \"add\", \"(DD)\", 1, 1);", "NoSuchMethodException"},
      {"KivQelCallJava(\"KivBridgeSample\", \"add\", \"\", 1, 1.5);", "NoSuchMethodException"},
      {"KivQelCallJava(\"KivBridgeSample\", \"add\");", "not enough arguments"},
      {"var a = new Array(1); a[0] = a; KivQelCallJava(\"KivBridgeSample\", \"isNull\", \"\", a);",
       "nested too deeply"},
  };
  for (const auto& c : cases) {
    const std::string out = script(c.body + "\nwriteln(\"not reached\");\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.body << "\n" << out;
    // The error has to end the script at the failing call, so the statement after it must leave no
    // output.
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.body << "\n" << out;
  }
}

TEST_F(JavaCallsTest, ImportedFoldersJoinTheClassPath) {
  const std::string folder = (JavaSample::root / "imported").string();
  // The lookup must fail first; otherwise the later success would not show that the import made
  // the class visible. It also means the import is tried with a machine that is already running.
  const std::string before = script("KivQelCallJava(\"KivBridgeImported\", \"where\", \"\");\n");
  EXPECT_NE(before.find("ClassNotFoundException"), std::string::npos) << before;
  const std::string out = script("KivQelImportJava(\"" + folder +
                                 "\");\nwriteln(KivQelCallJava(\"KivBridgeImported\", \"where\", \"\"));\n");
  EXPECT_NE(out.find("imported\n"), std::string::npos) << out;
}

// A relative class folder names the folder beside the model's source file, not one in the
// working folder.
TEST_F(JavaCallsTest, RelativeClassFoldersLieBesideTheModel) {
  const fs::path models = JavaSample::root / "models";
  ASSERT_TRUE(compile(models / "relclasses", "KivBridgeBeside",
                      "public class KivBridgeBeside { public static String where() { return \"beside\"; } }\n"));
  // Were the working folder the model's folder, the relative name would lead to the same place
  // either way and the test would prove nothing.
  ASSERT_NE(fs::current_path(), models);
  std::ofstream(models / "m.mod") << "dvar float+ x;\nexecute {\n  KivQelImportJava(\"relclasses\");\n"
                                     "  writeln(KivQelCallJava(\"KivBridgeBeside\", \"where\", \"\"));\n}\n"
                                     "minimize x;\n";
  KivEnvI* env = env_.getImpl();
  // The model is read from a named file instead of a text, which gives the relative folder a place
  // to start from.
  auto* source = new (env) KivQelModelSourceI(env, (models / "m.mod").string().c_str());
  definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
  models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
  out_.str("");
  // A failure is added to the output instead of leaving the test, so the check below prints its
  // message.
  try {
    models_.back()->generate();
  } catch (const KivException& e) {
    out_ << "[raised] " << e.getMessage() << "\n";
  }
  EXPECT_NE(out_.str().find("beside\n"), std::string::npos) << out_.str();
}

TEST_F(JavaCallsTest, OneVirtualMachineServesEveryModelAndThread) {
  // Makes sure the machine exists, so that the next script can be checked for silence about
  // creating one.
  script("KivQelCallJava(\"KivBridgeSample\", \"add\", \"\", 1, 2);\n");
  // A second model, with settings and an interpreter of its own, reuses the machine silently.
  const std::string second = script("writeln(KivQelCallJava(\"KivBridgeSample\", \"add\", \"\", 2, 2));\n");
  EXPECT_NE(second.find("4\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("created"), std::string::npos) << second;
  KivJvm::QuietReporter quiet;
  auto* mainEnv = static_cast<JNIEnv*>(KivJvm::KivQelGetJVM(&quiet));
  ASSERT_NE(mainEnv, nullptr);
  EXPECT_FALSE(KivJvm::GetJVMLibraryPath().empty());
  // Another thread is attached on its first request and gets its own environment.
  JNIEnv* threadEnv = nullptr;
  // The thread writes these through references. They are read only after `join`, so no lock is
  // needed.
  bool found = false;
  std::thread([&] {
    threadEnv = static_cast<JNIEnv*>(KivJvm::KivQelGetJVM(&quiet));
    if (threadEnv == nullptr) return;
    // On a native thread with no Java caller, FindClass uses the system class loader, which knows
    // the start class path.
    jclass c = threadEnv->FindClass("KivBridgeSample");
    found = c != nullptr;
    // A failed lookup leaves an exception pending, so it is cleared before the thread ends.
    threadEnv->ExceptionClear();
  }).join();
  EXPECT_NE(threadEnv, nullptr);
  // The pointers are only compared. A JNIEnv may be used on its own thread alone, and that thread
  // has ended.
  EXPECT_NE(threadEnv, mainEnv);
  EXPECT_TRUE(found);
}

TEST_F(JavaCallsTest, TextConversionsAndExceptionText) {
  KivJvm::QuietReporter quiet;
  KivJvm::KivQelCreateJVM(&quiet);
  auto* env = static_cast<JNIEnv*>(KivJvm::KivQelGetJVM(&quiet));
  ASSERT_NE(env, nullptr);
  // The length is given because a plain C string would stop at the NUL: 3 + 1 + 6 = 10 characters.
  const std::string texts[] = {"", "ascii", "Zürich 日本 😀", std::string("nul\0inside", 10)};
  for (const std::string& text : texts) {
    jstring s = KivJvm::KivNativeToJavaString(env, text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(KivJvm::KivJavaToNativeString(env, s), text);
    // These references are not made inside a call from Java, so no return to Java would free them;
    // the loop drops each one itself.
    env->DeleteLocalRef(s);
  }
  jstring emoji = KivJvm::KivNativeToJavaStringChecked(env, "😀");
  EXPECT_EQ(env->GetStringLength(emoji), 2);  // one surrogate pair
  // A null reference gives no value, which keeps it apart from the empty string tested above.
  EXPECT_EQ(KivJvm::KivJavaToNativeString(env, nullptr), std::nullopt);
  // The stack trace of a pending exception; the exception stays pending.
  EXPECT_EQ(KivJvm::KivQelGetJavaExceptionText(), "Cannot retrieve exception informations");
  jclass c = env->FindClass("java/lang/IllegalStateException");
  env->ThrowNew(c, "state ö");
  const std::string text = KivQelGetJavaExceptionText();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // stack trace may follow.
  EXPECT_EQ(text.rfind("java.lang.IllegalStateException: state ö", 0), 0u) << text;
  EXPECT_TRUE(env->ExceptionCheck());
  // Later tests share this thread and its environment, and most JNI calls are not allowed while an
  // exception is pending.
  env->ExceptionClear();
}

#else  // a build without a JDK

// The check runs before the skip, so a wrong answer still fails, while a right one is reported as
// skipped and not as tested Java calls.
TEST(JavaCallsWithoutJdk, TheBridgeReportsNoVirtualMachine) {
  EXPECT_FALSE(KivJvm::IsSupported());
  GTEST_SKIP() << "built without a JDK: Java calls report that no Java virtual machine is available";
}

#endif

}  // namespace
