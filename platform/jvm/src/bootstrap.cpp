// Creating or reusing the process's Java virtual machine and attaching threads to it.
#include "kivjvm/bootstrap.h"

#include <dlfcn.h>

#include <clocale>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "kivjvm/location.h"

#if KIV_HAVE_JNI
#include <jni.h>

#include "kivjvm/strings.h"
#endif

namespace KivJvm {

namespace {

// Keeps an unset variable apart from one set to an empty text. The value is copied because a later
// setenv may invalidate the pointer from getenv.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void append(std::string& list, const std::string& entry) {
  if (!list.empty()) list += ':';
  list += entry;
}

}  // namespace

// Quotes may open in the middle of an argument and join with what surrounds them: -Da="b c"d gives
// the one argument -Da=b cd. The inArgument flag, rather than the length of current, decides
// whether an argument is stored, so a quoted empty text still counts as one.
std::vector<std::string> KivQelCommandLineToArgv(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = text.find(c, i + 1);
      // A quote without its partner runs to the end of the text.
      const std::size_t stop = end == std::string::npos ? text.size() : end;
      current.append(text, i + 1, stop - i - 1);
      inArgument = true;
      // Stands on the closing quote, which the loop's own increment then passes.
      i = stop;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) out.push_back(current);
  return out;
}

// Only assembles texts and starts nothing. Order matters in both paths, because earlier entries
// are searched first: the user's class path precedes the product jars, and the module's folder
// precedes the user's library folders.
Startup BuildStartup(const std::string& vmLibrary, const std::string& moduleDir, const std::string& doskRoot,
                     const std::string& qelRoot, bool genconRequested) {
  Startup startup;
  std::vector<std::string> classPath;
  startup.libraryPath = moduleDir;
  bool userMemory = false;
  if (std::optional<std::string> args = env("DOSKS_JAVA_ARGS")) {
    std::string text = *args;
    // A value wrapped whole in one pair of quotes is unwrapped first; otherwise the split would
    // return it as a single argument.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
      text = text.substr(1, text.size() - 2);
    const std::vector<std::string> argv = KivQelCommandLineToArgv(text);
    for (std::size_t i = 0; i < argv.size(); ++i) {
      const std::string& a = argv[i];
      std::string v;
      // A following argument without a leading dash is taken as this option's value and skipped.
      // For "-cp /a.jar -Xmx1g", a is -cp and v is /a.jar, then -Xmx1g comes with an empty v.
      if (i + 1 < argv.size() && argv[i + 1].rfind('-', 0) != 0) v = argv[++i];
      if (a == "-classpath" || a == "-cp") {
        // Replaces the list, so the last class path given wins.
        classPath.assign(1, v);
      } else if (a.find("-Djava.library.path=") != std::string::npos) {
        // 20 is the length of the searched text "-Djava.library.path=". The folders are merged
        // here because one combined library path option is added at the end.
        append(startup.libraryPath, a.substr(a.find("-Djava.library.path=") + 20));
      } else {
        if (a.find("-Xmx") != std::string::npos) userMemory = true;
        startup.options.push_back(v.empty() ? a : a + " " + v);
      }
    }
  }
  if (IsLibPointingToCorvathJVM(vmLibrary) && genconRequested) startup.options.push_back("-Xgcpolicy:gencon");
  if (!doskRoot.empty()) {
    classPath.push_back(doskRoot + "/lib/");
    classPath.push_back(doskRoot + "/lib/doskeall.jar");
    append(startup.libraryPath, doskRoot + "/bin/x86-64_linux");
    const std::optional<std::string> noDefault = env("DOSKS_JAVA_NO_DEFAULT_MEMORY");
    // The default heap limit applies only with a DOSK root, and gives way to an -Xmx of the user
    // or to the variable being exactly true or TRUE.
    if (!userMemory && !(noDefault && (*noDefault == "true" || *noDefault == "TRUE")))
      startup.options.push_back("-Xmx512M");
  }
  if (!qelRoot.empty()) {
    // Must choose the jar's place by the same rule as IsValidQelRootDir, or a root accepted there
    // would lead to a class path entry that doesn't exist.
    classPath.push_back(qelRoot + (std::getenv("DOSKS_SORVOSERVER") != nullptr ? "/qelall.jar" : "/lib/qelall.jar"));
    append(startup.libraryPath, qelRoot + "/bin/x86-64_linux");
    append(startup.libraryPath, qelRoot + "/bin");
  }
  if (!vmLibrary.empty()) {
    // For /j/lib/server/libjvm.so this adds /j/lib/server, its parent and the parent's
    // native_threads folder.
    const std::string folder = GetDirname(vmLibrary);
    append(startup.libraryPath, folder);
    append(startup.libraryPath, folder + "/..");
    append(startup.libraryPath, folder + "/../native_threads");
  }
  for (const std::string& entry : classPath) append(startup.classPath, entry);
  if (!startup.classPath.empty()) startup.options.push_back("-Djava.class.path=" + startup.classPath);
  startup.options.push_back("-Djava.library.path=" + startup.libraryPath);
  return startup;
}

void AddToSharedLibLoadingPath(const std::string& folders, bool dropInherited) {
  const std::optional<std::string> old = env("LD_LIBRARY_PATH");
  // Compares the plain text, so repeating the call with the same folders doesn't lengthen the
  // variable. This test comes before dropInherited, which then has no effect.
  if (old && old->rfind(folders, 0) == 0) return;
  std::string value = folders + ":";
  if (old && !dropInherited) value += *old;
  ::setenv("LD_LIBRARY_PATH", value.c_str(), 1);
}

#if KIV_HAVE_JNI

namespace {

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
using GetCreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

// Process-wide state; every operation holds the mutex.
struct State {
  // Recursive because reports are made while it is held, and a reporter may call back into this
  // bridge on the same thread.
  std::recursive_mutex mutex;
  // Empty until the availability check has run, and afterwards if that check found no library.
  std::string library;
  // Set once and never cleared; the answer in available is then returned without a new search.
  bool availabilityKnown = false;
  bool creationAttempted = false;
  bool loaderInstalled = false;
  // True once vm can be used, whether the machine was found running or created here.
  bool available = false;
  // Stays false for a machine that was already running, which is what KivQelCreateJVM's result
  // tells its caller.
  bool created = false;
  CreateJavaVM create = nullptr;
  JavaVM* vm = nullptr;
};

State& state() {
  static State* s = new State();  // never destroyed: threads may end after static objects
  return *s;
}

// Detaches a thread that this bridge attached when the thread ends.
struct Attachment {
  // Null for a thread this bridge did not attach, such as the creating thread, so its end detaches
  // nothing.
  JavaVM* vm = nullptr;
  ~Attachment() {
    if (vm != nullptr) vm->DetachCurrentThread();
  }
};
thread_local Attachment attachment;

// Loads the library once; true when a virtual machine already runs in it (now the one in use).
bool setVMLoader(State& s) {
  if (s.library.empty()) throw std::runtime_error("No JVM");
  // A second call gets false and doesn't load again. This is the normal path when the library was
  // already loaded but no machine ran in it: the check comes here first, then createVM.
  if (s.loaderInstalled) return false;
  s.loaderInstalled = true;
  // The handle is never closed, since the machine and the stored function need the library for the
  // rest of the process.
  void* handle = ::dlopen(s.library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("cannot load ") + s.library + ": " + (why != nullptr ? why : "?"));
  }
  auto created = reinterpret_cast<GetCreatedJavaVMs>(::dlsym(handle, "JNI_GetCreatedJavaVMs"));
  s.create = reinterpret_cast<CreateJavaVM>(::dlsym(handle, "JNI_CreateJavaVM"));
  if (created == nullptr || s.create == nullptr)
    throw std::runtime_error(s.library + " does not export the invocation interface");
  JavaVM* running = nullptr;
  jsize count = 0;
  if (created(&running, 1, &count) == JNI_OK && count == 1) {
    s.vm = running;
    return true;
  }
  return false;
}

// Expects the mutex to be held. The first call settles the answer, and its report flag decides
// whether rejected Java homes are warned about. A library already in the process is asked for a
// running machine; otherwise a library is only looked up and recorded, and loading waits for
// createVM.
bool checkAvailable(State& s, Reporter* reporter, bool report) {
  if (s.availabilityKnown) return s.available;
  s.availabilityKnown = true;
  s.library = GetLoadedJRERuntimeLibInternal();
  if (!s.library.empty()) {
    try {
      s.available = setVMLoader(s);
    } catch (const std::exception&) {
      s.available = false;
    }
  } else {
    s.library = GetJRERuntimeLibInternal(reporter, report);
    s.available = false;
  }
  return s.available;
}

// Expects the mutex to be held and a library to be known. Success shows only in the state; failure
// is reported and leaves available false.
void createVM(State& s, Reporter* reporter, bool genconRequested) {
  const std::string dosk = GetDOSKRootDirInternal(reporter);
  const std::string qel = GetQELRootDirInternal(reporter);
  const Startup startup = BuildStartup(s.library, GetCurrentModuleDirPath(), dosk, qel, genconRequested);
  const std::optional<std::string> drop = env("DOSKS_JVM_NO_INHERITED_LIBPATH_APPEND");
  // Inherited folders are dropped when the variable is set and doesn't begin with 0: 1 drops them,
  // 0 or an unset variable keeps them.
  AddToSharedLibLoadingPath(startup.libraryPath, drop && drop->rfind('0', 0) != 0);
  try {
    // A machine found running here is used as it is, so the options built above don't apply to it.
    if (setVMLoader(s)) {
      s.available = true;
      return;
    }
  } catch (const std::exception& e) {
    reporter->fatal("BOOTSTRAP_JAVA_ERR_GET_JVM", *e.what() != '\0' ? e.what() : "?", nullptr);
    return;
  }
  std::vector<JavaVMOption> options(startup.options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Points into startup's strings, which therefore have to stay unchanged until the create call
    // returns. The cast is needed because JNI declares the field without const.
    options[i].optionString = const_cast<char*>(startup.options[i].c_str());
    options[i].extraInfo = nullptr;
  }
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_2;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  // An option the machine doesn't know makes the creation fail, so a mistyped DOSKS_JAVA_ARGS is
  // reported instead of passing unnoticed.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* jni = nullptr;
  // The machine sets the process's locale from the environment as it starts; the process keeps
  // the one it had, which its texts and number formats were made in.
  const char* locale = std::setlocale(LC_ALL, nullptr);
  // Copied, because the text returned by setlocale may be overwritten by the next setlocale call.
  const std::string kept = locale != nullptr ? locale : "";
  const jint status = s.create(&vm, reinterpret_cast<void**>(&jni), &args);
  if (!kept.empty()) std::setlocale(LC_ALL, kept.c_str());
  if (status != JNI_OK) {
    const std::string text = "JNI_CreateJavaVM failed with status " + std::to_string(status);
    reporter->fatal("BOOTSTRAP_JAVA_ERR_CREATE_JVM", text.c_str(), nullptr);
    return;
  }
  s.vm = vm;
  s.created = true;
  s.available = true;
  attachment.vm = nullptr;  // the creating thread stays attached for the life of the process
  reporter->info("BOOTSTRAP_JAVA_CREATED_JVM", s.library.c_str(), startup.classPath.c_str());
}

}  // namespace

bool IsSupported() { return true; }

bool CheckIfExistingJVMAvailable(Reporter* reporter, bool report) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return checkAvailable(s, reporter, report);
}

bool KivQelCreateJVM(Reporter* reporter, bool genconRequested) {
  QuietReporter quiet;
  if (reporter == nullptr) reporter = &quiet;
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Creation is tried once per process. After a failure, later calls don't try again but do repeat
  // the report below.
  if (!s.creationAttempted) {
    s.creationAttempted = true;
    // Not available with a library known means there is one to load; without a library there is
    // nothing to try.
    if (!checkAvailable(s, reporter, true) && !s.library.empty()) createVM(s, reporter, genconRequested);
  }
  if (!s.available) reporter->fatal("BOOTSTRAP_NO_JVM", nullptr, nullptr);
  return s.created;
}

// Never creates a machine: KivQelCreateJVM has to succeed first, unless one was already running at
// the availability check.
void* KivQelGetJVM(Reporter* reporter) {
  State& s = state();
  JavaVM* vm = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The pointer is taken under the lock, and the lock is released before reporting or attaching.
    if (checkAvailable(s, reporter, false)) vm = s.vm;
  }
  if (vm == nullptr) {
    if (reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_JVM", nullptr, nullptr);
    return nullptr;
  }
  JNIEnv* jni = nullptr;
  // A thread that is already attached is returned as it is and not recorded, so the bridge never
  // detaches a thread that other code attached.
  if (vm->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_2) == JNI_OK) return jni;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&jni), nullptr) != JNI_OK) {
    if (reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_JVM", nullptr, nullptr);
    return nullptr;
  }
  // Recorded only after a successful attach; the thread's end then detaches it.
  attachment.vm = vm;
  return jni;
}

std::string GetJVMLibraryPath() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.library;
}

std::string KivQelGetJavaExceptionText() {
  const std::string fallback = "Cannot retrieve exception informations";
  QuietReporter quiet;
  auto* jni = static_cast<JNIEnv*>(KivQelGetJVM(&quiet));
  if (jni == nullptr || !jni->ExceptionCheck()) return fallback;
  jthrowable pending = jni->ExceptionOccurred();
  // JNI allows few calls while an exception is pending, so it is cleared for the work below and
  // thrown again at the end.
  jni->ExceptionClear();
  jthrowable shown = pending;
  // An exception that a solver callback wrapped is shown by its cause.
  if (jclass wrapper = jni->FindClass("norvane/sorvo/KivSorvo$CallbackRethrowException")) {
    if (jni->IsInstanceOf(pending, wrapper)) {
      if (jmethodID rethrow = jni->GetMethodID(wrapper, "rethrowException", "()V")) {
        // The wrapper gives its cause away by throwing it: what is pending after this call is the
        // exception to show.
        jni->CallVoidMethod(pending, rethrow);
        if (jni->ExceptionCheck()) shown = jni->ExceptionOccurred();
      }
    }
    jni->DeleteLocalRef(wrapper);
  }
  // Clears the cause just thrown, or the error of a failed lookup when the wrapper class isn't on
  // the class path.
  jni->ExceptionClear();
  std::string text = fallback;
  jclass bytesClass = jni->FindClass("java/io/ByteArrayOutputStream");
  // Each class is looked up only if the one before was found, so no lookup runs with an exception
  // pending.
  jclass printClass = bytesClass != nullptr ? jni->FindClass("java/io/PrintStream") : nullptr;
  jclass throwable = printClass != nullptr ? jni->FindClass("java/lang/Throwable") : nullptr;
  if (throwable != nullptr) {
    jmethodID newBytes = jni->GetMethodID(bytesClass, "<init>", "()V");
    jmethodID newPrint = jni->GetMethodID(printClass, "<init>", "(Ljava/io/OutputStream;)V");
    jmethodID print = jni->GetMethodID(throwable, "printStackTrace", "(Ljava/io/PrintStream;)V");
    jmethodID toString = jni->GetMethodID(bytesClass, "toString", "()Ljava/lang/String;");
    jobject bytes = newBytes != nullptr ? jni->NewObject(bytesClass, newBytes) : nullptr;
    jobject stream = bytes != nullptr && newPrint != nullptr ? jni->NewObject(printClass, newPrint, bytes) : nullptr;
    if (stream != nullptr && print != nullptr && toString != nullptr) {
      // The trace is printed into a byte array in memory and read back as a string. If a step
      // fails, text keeps the fallback.
      jni->CallVoidMethod(shown, print, stream);
      if (!jni->ExceptionCheck()) {
        auto s = static_cast<jstring>(jni->CallObjectMethod(bytes, toString));
        if (!jni->ExceptionCheck()) {
          if (std::optional<std::string> chars = KivJavaToNativeString(jni, s)) text = *chars + "\n";
        }
      }
    }
  }
  for (jclass c : {bytesClass, printClass, throwable})
    if (c != nullptr) jni->DeleteLocalRef(c);
  jni->ExceptionClear();
  // Restores the original exception, not the cause that was shown, so the caller finds the pending
  // state it had.
  jni->Throw(pending);
  return text;
}

#else  // built without a JDK: no virtual machine is ever available

bool IsSupported() { return false; }

bool CheckIfExistingJVMAvailable(Reporter*, bool) { return false; }

// Reports the same key as the build with Java when no machine is available, so callers handle both
// in one way.
bool KivQelCreateJVM(Reporter* reporter, bool) {
  if (reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_JVM", nullptr, nullptr);
  return false;
}

void* KivQelGetJVM(Reporter* reporter) {
  if (reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_JVM", nullptr, nullptr);
  return nullptr;
}

std::string GetJVMLibraryPath() { return {}; }

std::string KivQelGetJavaExceptionText() { return "Cannot retrieve exception informations"; }

#endif

}  // namespace KivJvm
