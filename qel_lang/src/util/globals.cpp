/*
 * Provides process-wide services for the language: a global mutex made on first use, a bridge to
 * the Java code in KivJvm, file name helpers, the cloud mode switch and some fixed names. The
 * bridge has two layers. The plain functions call KivJvm without locking, while KivQelUtilsMT and
 * the free functions after it take a KivQelGlobalLock and then call the plain ones. Code that may
 * run on several threads at once therefore has to enter through the locked layer. The file name
 * helpers work on the text alone, except where they ask for the current folder or for a file's
 * existence.
 */
#include "kivqel/globals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "kiv/env.h"
#include "kivjvm/bootstrap.h"
#include "kivjvm/location.h"
#include "kivqel/error_handler.h"

// ---- the library-wide mutex ------------------------------------------------------------------------

namespace {

// Guards the creation of the library-wide mutex.
KivMutex& creationGuard() {
  // Being local to the function, the guard is constructed at the first call, and the language
  // makes that construction thread-safe. It is thus ready even for a static initialiser in another
  // source file.
  static KivMutex guard;
  return guard;
}

// Constant-initialised, so it already reads as null when dynamic initialisers start to run.
std::atomic<KivMutex*> globalMutex{nullptr};

}  // namespace

KivMutex& KivQelGetGlobalMutex() {
  // The common path takes no lock. The acquire load pairs with the release store below, so a
  // thread that sees the pointer also sees the finished mutex behind it.
  KivMutex* mutex = globalMutex.load(std::memory_order_acquire);
  if (mutex != nullptr) return *mutex;
  KivQelOwnerCheckedLock lock(creationGuard());
  // Another thread may have made the mutex between the first load and the lock. Without this
  // second look both would create one, and their callers would lock different mutexes.
  mutex = globalMutex.load(std::memory_order_acquire);
  if (mutex == nullptr) {
    // Never destroyed: users may still lock it while static objects end.
    mutex = new KivMutex();
    // The store comes after construction, as threads on the unlocked path use the pointer as soon
    // as it is visible.
    globalMutex.store(mutex, std::memory_order_release);
  }
  return *mutex;
}

// ---- the Java bridge --------------------------------------------------------------------------------

namespace {

std::atomic<bool> javaTrace{false};

// The bridge's reports go to the language's message handler.
class HandlerReporter : public KivJvm::Reporter {
public:
  // The handler is borrowed and may be null, in which case the reports are dropped. The functions
  // below build a reporter on the stack for a single bridge call, so its address is valid only
  // until that call returns.
  explicit HandlerReporter(KivQelMessageHandler* handler) : handler_(handler) {}
  void info(const char* key, const char* first, const char* second) override {
    if (handler_ != nullptr) handler_->reportInfo(key, first, second);
  }
  void warning(const char* key, const char* first, const char* second) override {
    if (handler_ != nullptr) handler_->reportWarning(key, first, second);
  }
  void error(const char* key, const char* first, const char* second) override {
    if (handler_ != nullptr) handler_->reportError(key, first, second);
  }
  void fatal(const char* key, const char* first, const char* second) override {
    if (handler_ != nullptr) handler_->reportFatal(key, first, second);
  }

private:
  KivQelMessageHandler* handler_;
};

}  // namespace

// The unnamed middle argument has no effect, and any nonzero options value becomes true for the
// bridge.
bool KivQelCreateJVM(KivQelMessageHandler* handler, int, int options) {
  HandlerReporter reporter(handler);
  return KivJvm::KivQelCreateJVM(&reporter, options != 0);
}

void* KivQelGetJVM(KivQelMessageHandler* handler) {
  HandlerReporter reporter(handler);
  return KivJvm::KivQelGetJVM(&reporter);
}

std::string KivQelGetDOSKRootDir(KivQelMessageHandler* handler) {
  HandlerReporter reporter(handler);
  return KivJvm::KivQelGetDOSKRootDir(&reporter);
}

std::string KivQelGetQELRootDir(KivQelMessageHandler* handler) {
  HandlerReporter reporter(handler);
  return KivJvm::KivQelGetQELRootDir(&reporter);
}

// An empty string from the lookup stands for "no root", so the test is on emptiness and not on the
// folder's content. The DOSK test below works the same way.
bool KivQelHasValidQELRoot(KivQelMessageHandler* handler) {
  HandlerReporter reporter(handler);
  return !KivJvm::GetQELRootDirInternal(&reporter).empty();
}

bool KivQelIsDOSKEnabled(KivQelMessageHandler* handler) {
  HandlerReporter reporter(handler);
  return !KivJvm::GetDOSKRootDirInternal(&reporter).empty();
}

bool KivQelIsRunningAsSharedLib() { return KivJvm::KivQelIsRunningAsSharedLib(); }

std::string KivQelJavaPendingExceptionText() { return KivJvm::KivQelGetJavaExceptionText(); }

// The adapter turns the error handler into a message handler for the plain functions. It is
// created here and deleted in the destructor, and the object itself is managed through the
// allocator of the handler's environment.
KivQelUtilsMT::KivQelUtilsMT(KivQelErrorHandlerI* handler)
    : KivMemoryManagerObjectI(handler->getEnv()->getAllocator()), adapter_(new KivQelErrorHandlerMHAdapter(handler)) {}

KivQelUtilsMT::~KivQelUtilsMT() { delete adapter_; }

// Takes no global lock, unlike the calls below: it only touches the adapter, which belongs to this
// object.
void KivQelUtilsMT::setLocation(const KivQelLocationI* location) { adapter_->setLocation(location); }

bool KivQelUtilsMT::createJVM() {
  // Held until the function returns, so reports that reach the adapter during the call are
  // delivered with the lock still taken. The other locked calls follow the same pattern.
  KivQelGlobalLock lock;
  return KivQelCreateJVM(adapter_, 1, 0);
}

void* KivQelUtilsMT::getJVM() {
  KivQelGlobalLock lock;
  return KivQelGetJVM(adapter_);
}

std::string KivQelUtilsMT::getDOSKRootDir() {
  KivQelGlobalLock lock;
  return KivQelGetDOSKRootDir(adapter_);
}

std::string KivQelUtilsMT::getQELRootDir() {
  KivQelGlobalLock lock;
  return KivQelGetQELRootDir(adapter_);
}

bool KivQelUtilsMT::hasValidQELRoot() {
  KivQelGlobalLock lock;
  return KivQelHasValidQELRoot(adapter_);
}

bool KivQelUtilsMT::isDOSKEnabled() {
  KivQelGlobalLock lock;
  return KivQelIsDOSKEnabled(adapter_);
}

void* KivQelGetJVMQuietly() {
  KivQelNullMessageHandler quiet;
  // Declared after the handler, so the lock is released before the handler is destroyed.
  KivQelGlobalLock lock;
  return KivQelGetJVM(&quiet);
}

std::string KivQelGetJavaExceptionText() {
  // The returned string is built before the lock is released, so the text is read entirely under
  // it.
  KivQelGlobalLock lock;
  return KivQelJavaPendingExceptionText();
}

bool KivQelIsRunningAsSharedLibMT() {
  KivQelGlobalLock lock;
  return KivQelIsRunningAsSharedLib();
}

void KivQelSetJavaTrace(bool on) { javaTrace.store(on); }

void KivQelJavaTraceMT(const char* text) {
  KivQelGlobalLock lock;
  // Tested under the lock, but the switch itself is set without it, which is why the flag is
  // atomic.
  if (!javaTrace.load()) return;
  // Written while the lock is held, so lines traced by different threads do not mix. A null text
  // gives an empty line.
  std::cerr << (text != nullptr ? text : "") << std::endl;
}

KivQelUtilsMT* KivQelErrorHandlerI::createUtilsMT() {
  // The object is placed in the environment's allocator rather than on the ordinary heap, so a
  // plain delete must not be assumed to match it.
  return new (static_cast<KivGenAlloc*>(getEnv()->getAllocator())) KivQelUtilsMT(this);
}

bool KivQelErrorHandlerI::isDOSKEnabled() {
  // A temporary helper is enough for one question; its adapter goes away with it on return.
  KivQelUtilsMT utils(this);
  return utils.isDOSKEnabled();
}

// ---- file names ---------------------------------------------------------------------------------------

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of the folder part: up to and including the last separator (0 without one).
std::size_t folderLength(const std::string& name) {
  // Both kinds of separator count, even mixed: for "m\data/a.dat" the last one is at index 6, so
  // the length is 7.
  const std::size_t at = name.find_last_of("/\\");
  return at == std::string::npos ? 0 : at + 1;
}

}  // namespace

bool KivQelIsAbsolutePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (isSeparator(name[0])) return true;
  // Accepts a drive form such as "C:\m". The tests run left to right, so name[2] is read only when
  // name[1] is a colon, and is at worst the terminating zero. "C:m" is relative.
  return name[1] == ':' && isSeparator(name[2]);
}

bool KivQelHasParentReference(const char* name) {
  return name != nullptr && (std::strstr(name, "../") != nullptr || std::strstr(name, "..\\") != nullptr);
}

// A relative name is placed in the folder of base, which is itself a file name: "a.dat" with
// "models/m.mod" gives "models/a.dat". With a null base, or one without a separator, the name
// comes back unchanged.
std::string KivQelJoinRelativePath(const char* name, const char* base) {
  const std::string text = name != nullptr ? name : "";
  if (KivQelIsAbsolutePath(text.c_str())) return text;
  const std::string folder = base != nullptr ? base : "";
  return folder.substr(0, folderLength(folder)) + text;
}

std::string KivQelToBackslashes(const char* name) {
  std::string text = name != nullptr ? name : "";
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

const char* KivQelResolveFileName(KivEnvI* env, const char* name, const char* base) {
  // The joined text lives in temporaries that end with this statement, so the result must come
  // from intern. For example, "sub/a.dat" with "C:\m\x.mod" is interned as "C:\m\sub\a.dat".
  return env->intern(KivQelToBackslashes(KivQelJoinRelativePath(name, base).c_str()).c_str());
}

std::string KivQelMakeAbsolutePath(const char* name) {
  const std::string text = name != nullptr ? name : "";
  if (KivQelIsAbsolutePath(text.c_str())) return text;
  std::error_code error;
  // The overload with an error code does not throw when the current folder cannot be read. The
  // folder is then empty and the result is a backslash followed by the name.
  const std::string folder = std::filesystem::current_path(error).string();
  return folder + "\\" + text;
}

std::string KivQelFileStem(const char* name) {
  const std::string text = name != nullptr ? name : "";
  std::string rest = text.substr(folderLength(text));
  const std::size_t dot = rest.find_last_of('.');
  // Only the last extension is cut, so "dir/m.v2.mod" gives "m.v2". A dot at the start is kept as
  // part of the name: ".qel" stays whole instead of becoming empty.
  if (dot != std::string::npos && dot > 0) rest.resize(dot);
  return rest;
}

const char* KivQelGetFileStem(KivEnvI* env, const char* name) { return env->intern(KivQelFileStem(name).c_str()); }

// The reverse of KivQelToBackslashes, needed before a resolved name is handed to a POSIX call such
// as stat.
std::string KivQelNativePath(const char* name) {
  std::string text = name != nullptr ? name : "";
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool KivQelFileExists(const char* name) {
  if (name == nullptr) return false;
  struct stat status;
  // Success means that something has this name, so a folder counts as well as a regular file.
  return ::stat(KivQelNativePath(name).c_str(), &status) == 0;
}

// ---- cloud mode -----------------------------------------------------------------------------------------

namespace {

std::atomic<bool> cloudMode{false};

}  // namespace

void KivQelSetCloudMode(bool on) { cloudMode.store(on); }

bool KivQelGetCloudMode() { return cloudMode.load(); }

// Outside cloud mode the name is not looked at. In cloud mode "data/a.dat" passes, while
// "/data/a.dat" and "x/../a.dat" are refused.
bool KivQelIsPathAllowed(const char* name) {
  if (!cloudMode.load()) return true;
  return !KivQelIsAbsolutePath(name) && !KivQelHasParentReference(name);
}

// ---- names fixed at start-up -------------------------------------------------------------------------------

const char* const KivQelLabelProperty = "__QEL_label";
const char* const KivQelAnonymousScriptPrefix = "anonymous#";
const char* const KivQelProjectExtension = ".qelproject";
// Ends with a null pointer, so a loop can stop there without a count; new names go before it.
const char* const KivQelMainEnvironmentClasses[] = {"KivQelMain.KivQelModelSource",
                                                    "KivQelMain.KivQelModelDefinition",
                                                    "KivQelMain.KivSorvo",
                                                    "KivQelMain.KivCP",
                                                    "KivQelMain.KivQelModel",
                                                    "KivQelMain.KivQelDataSource",
                                                    "KivQelMain.KivQelDataElements",
                                                    "KivQelMain.KivQelSorvoBasis",
                                                    "KivQelMain.KivQelSorvoVectors",
                                                    "KivQelMain.KivQelRunConfiguration",
                                                    "KivQelMain.KivQelProject",
                                                    "KivQelMain.KivQelCPSolution",
                                                    nullptr};

namespace {

// The temporary folder is read before the program's main routine.
[[maybe_unused]] const char* const startupTempDir = KivQelGetTempDir();

}  // namespace

// The startup constant above calls this during static initialisation, which fixes the folder:
// later changes to TEMP have no effect. The local static makes this early call work, as it is
// built on demand.
const char* KivQelGetTempDir() {
  // Read once at start-up.
  static const std::string folder = [] {
    // The value is copied into a string because the environment's own buffer may change later.
    // Without TEMP the current folder "." is used.
    const char* value = std::getenv("TEMP");
    return std::string(value != nullptr ? value : ".");
  }();
  return folder.c_str();
}
