// Locating the Java runtime and the product roots.
#include "kivjvm/location.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "kivjvm/bootstrap.h"

namespace KivJvm {

namespace {

// The launcher that marks a Java "bin" folder.
constexpr const char* Launcher = "java";
// The runtime folder inside the DOSK root, and the platform folder of the installation.
constexpr const char* DoskJreBin = "jre/bin";
constexpr const char* PlatformFolder = "x86-64_linux";
// The folder of the system's Java homes and its default home.
constexpr const char* SystemJavaFolder = "/usr/lib/jvm";
constexpr const char* SystemDefaultJava = "/usr/lib/jvm/default-java";
// The VM libraries under a home, in search order (the older layout of 8 last).
constexpr const char* Libraries[] = {"/lib/k4vm/libjvm.so",         "/lib/classic/libjvm.so",
                                     "/lib/client/libjvm.so",       "/lib/server/libjvm.so",
                                     "/lib/amd64/client/libjvm.so", "/lib/amd64/server/libjvm.so"};

std::optional<std::string> locationEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// stat follows links, so a link to the launcher counts, while a folder named java does not.
bool containsLauncher(const std::string& bin) {
  struct stat st {};
  const std::string path = bin + "/" + Launcher;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The library of a home, or of its "jre" folder; empty when neither holds one.
std::string acceptHome(const std::string& home) {
  // The second try serves a development kit that keeps its runtime in a jre folder: for /opt/jdk,
  // /opt/jdk/jre is tested next.
  if (IsValidJRERootDir(home)) return JREHomeToJRERuntimeLib(home);
  if (IsValidJRERootDir(home + "/jre")) return JREHomeToJRERuntimeLib(home + "/jre");
  return {};
}

// A source that yielded a home: its library, or its warning and nothing.
std::string tryHome(Reporter* reporter, bool report, const std::string& home, const char* warning,
                    const std::string& argument) {
  std::string library = acceptHome(home);
  // The warning names the rejected source; the caller receives an empty text and goes on to its
  // next one.
  if (library.empty() && report && reporter != nullptr) reporter->warning(warning, argument.c_str(), nullptr);
  return library;
}

struct Cached {
  std::mutex mutex;
  // A flag of its own is needed because an empty value is also a valid answer, meaning that no
  // root was found.
  bool computed = false;
  std::string value;
};

// The lock is held while computing, so threads that arrive together share one search. The mutex
// isn't recursive: neither compute nor the reporter it calls may ask for the same root. If compute
// throws, nothing is stored and the next call searches again.
std::string cached(Cached& cache, Reporter* reporter, std::string (*compute)(Reporter*)) {
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.computed) {
    cache.value = compute(reporter);
    cache.computed = true;
  }
  return cache.value;
}

Cached doskRoot;
Cached qelRoot;

}  // namespace

// Accepts anything that exists, folders included, as the test for the default Java home needs. A
// link whose target is gone counts as missing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// /a/b/libjvm.so gives /a/b, and a bare libjvm.so comes back unchanged. The backslash is looked
// for only when there is no slash.
std::string GetDirname(const std::string& path) {
  std::size_t at = path.rfind('/');
  if (at == std::string::npos) at = path.rfind('\\');
  return at == std::string::npos ? path : path.substr(0, at);
}

std::string JREHomeToJRERuntimeLibOverride(const std::string& home) {
  const std::optional<std::string> suffix = locationEnv("DOSKS_JVM_LIBRARY_OVERRIDE");
  if (!suffix) return {};
  // Joined without a separator, so the variable's value has to begin with its own slash.
  const std::string path = home + *suffix;
  return FileExists(path) ? path : std::string();
}

std::string JREHomeToJRERuntimeLib(const std::string& home) {
  std::string library = JREHomeToJRERuntimeLibOverride(home);
  if (!library.empty()) return library;
  for (const char* suffix : Libraries) {
    // The first match wins, so the order of the table decides between several libraries in one
    // home.
    if (FileExists(home + suffix)) return home + suffix;
  }
  return {};
}

bool IsValidJRERootDir(const std::string& home) { return !home.empty() && !JREHomeToJRERuntimeLib(home).empty(); }

std::string FindJRESetByDOSKInstaller(const std::string& root) {
  if (root.empty()) return {};
  std::ifstream in(root + "/bin/" + PlatformFolder + "/javapath.doskcfg", std::ios::binary);
  if (!in) return {};
  char buffer[PATH_MAX] = {};
  // Reads at most one byte less than the buffer, and gcount gives the length actually read, so a
  // short file is no error.
  in.read(buffer, sizeof(buffer) - 1);
  std::string text(buffer, static_cast<std::size_t>(in.gcount()));
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  text = text.substr(first);
  // Trailing blanks and slashes go together: "/opt/j/bin/ " followed by a line end becomes
  // /opt/j/bin.
  while (!text.empty() && (std::string(blanks).find(text.back()) != std::string::npos || text.back() == '/'))
    text.pop_back();
  return containsLauncher(text) ? text : std::string();
}

std::string FindJREInPath() {
  const std::optional<std::string> path = locationEnv("PATH");
  if (!path) return {};
  std::size_t start = 0;
  // The bound includes the size so that the last entry is handled; start then becomes size + 1 and
  // the loop ends.
  while (start <= path->size()) {
    std::size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    const std::string folder = path->substr(start, end - start);
    start = end + 1;
    if (folder.empty() || !containsLauncher(folder)) continue;
    std::error_code error;
    // The launcher on the PATH is often a link, as in /usr/bin. Only the resolved folder lies
    // inside the Java home, which the caller reaches by appending "/..". If resolving fails, the
    // folder is returned as found.
    const std::filesystem::path real = std::filesystem::canonical(folder + "/" + Launcher, error);
    return error ? folder : real.parent_path().string();
  }
  return {};
}

std::string FindJREInSystemFolders(Reporter* reporter, bool report) {
  // A missing default home is normal and passes silently; only one that exists without a usable
  // library is warned about.
  if (FileExists(SystemDefaultJava)) {
    std::string library = tryHome(reporter, report, SystemDefaultJava, "BOOTSTRAP_BAD_JAVAREGISTRY", SystemDefaultJava);
    if (!library.empty()) return library;
  }
  std::vector<std::string> homes;
  std::error_code error;
  for (std::filesystem::directory_iterator it(SystemJavaFolder, error), end; !error && it != end; it.increment(error))
    homes.push_back(it->path().string());
  // Directory order is unspecified, so sorting makes the choice the same on each run.
  std::sort(homes.begin(), homes.end());
  for (const std::string& home : homes) {
    // No warning here, since the folder may well hold entries that aren't Java homes.
    std::string library = acceptHome(home);
    if (!library.empty()) return library;
  }
  return {};
}

// The sources are tried from the most specific to the last resort, and the first that yields a
// library ends the search. A source that is named but unusable costs only a warning, so a bad
// JAVA_HOME still lets the system's Java be found.
std::string GetJRERuntimeLibInternal(Reporter* reporter, bool report) {
  const std::string installerBin = FindJRESetByDOSKInstaller(GetDOSKRootDirInternal(reporter));
  if (!installerBin.empty()) {
    // The setting names the bin folder, so the home is one level up.
    std::string library =
        tryHome(reporter, report, installerBin + "/..", "BOOTSTRAP_BAD_INSTALLER_JRE", installerBin + "/..");
    if (!library.empty()) return library;
  }
  if (const std::optional<std::string> home = locationEnv("JAVA_HOME")) {
    std::string library = tryHome(reporter, report, *home, "BOOTSTRAP_BAD_JAVAHOME", *home);
    if (!library.empty()) return library;
  }
  std::string library = FindJREInSystemFolders(reporter, report);
  if (!library.empty()) return library;
  const std::string pathBin = FindJREInPath();
  if (!pathBin.empty()) {
    library = tryHome(reporter, report, pathBin + "/..", "BOOTSTRAP_BAD_JAVAPATH", pathBin);
    if (!library.empty()) return library;
  }
  const std::string dosk = GetDOSKRootDirInternal(reporter);
  if (!dosk.empty() && containsLauncher(dosk + "/" + DoskJreBin)) {
    const std::string home = dosk + "/" + DoskJreBin + "/..";
    library = tryHome(reporter, report, home, "BOOTSTRAP_BAD_JAVADOSK", home);
    if (!library.empty()) return library;
  }
  // Reached only when no source gave a library.
  if (report && reporter != nullptr) reporter->error("BOOTSTRAP_JAVA_NO_JVM", nullptr, nullptr);
  return {};
}

std::string GetLoadedJRERuntimeLibInternal() {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so this test never
  // loads one. The handle still counts as a reference and is released below.
  void* handle = ::dlopen("libjvm.so", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return {};
  std::string path;
  void* symbol = ::dlsym(handle, "JNI_GetCreatedJavaVMs");
  Dl_info info{};
  // The path is taken from the address of a function in the library, because the handle was asked
  // for by bare name and doesn't tell which file was loaded.
  if (symbol != nullptr && ::dladdr(symbol, &info) != 0 && info.dli_fname != nullptr) path = info.dli_fname;
  ::dlclose(handle);
  return path;
}

bool IsValidDoskRootDir(const std::string& dir) {
  return !dir.empty() && (FileExists(dir + "/lib/doskall.jar") || FileExists(dir + "/lib/doskeall.jar"));
}

bool IsValidQelRootDir(const std::string& dir) {
  return !dir.empty() &&
         FileExists(dir + (std::getenv("DOSKS_SORVOSERVER") != nullptr ? "/qelall.jar" : "/lib/qelall.jar"));
}

// A wrong override is warned about and then ignored. The fallback fits a module in
// root/bin/x86-64_linux, from which two levels up is the root.
std::string ComputeDOSKRootDir(Reporter* reporter) {
  if (const std::optional<std::string> root = locationEnv("DOSKROOT_OVERRIDE")) {
    if (IsValidDoskRootDir(*root)) return *root;
    if (reporter != nullptr) reporter->warning("BOOTSTRAP_BAD_DOSKROOT_ENV", root->c_str(), nullptr);
  }
  const std::string beside = GetCurrentModuleDirPath() + "/../..";
  return IsValidDoskRootDir(beside) ? beside : std::string();
}

// Same search as for the DOSK root, with its own variable and jar test.
std::string ComputeQELRootDir(Reporter* reporter) {
  if (const std::optional<std::string> root = locationEnv("QELROOT_OVERRIDE")) {
    if (IsValidQelRootDir(*root)) return *root;
    if (reporter != nullptr) reporter->warning("BOOTSTRAP_BAD_QELROOT_ENV", root->c_str(), nullptr);
  }
  const std::string beside = GetCurrentModuleDirPath() + "/../..";
  return IsValidQelRootDir(beside) ? beside : std::string();
}

// Only the first request's reporter can receive the warning about a bad override, because later
// requests read the stored answer.
std::string GetDOSKRootDirInternal(Reporter* reporter) { return cached(doskRoot, reporter, ComputeDOSKRootDir); }

std::string GetQELRootDirInternal(Reporter* reporter) { return cached(qelRoot, reporter, ComputeQELRootDir); }

std::string KivQelGetDOSKRootDir(Reporter* reporter) {
  std::string root = GetDOSKRootDirInternal(reporter);
  // Reported on each call while the root is missing. The reporter may throw here; if it returns,
  // the caller gets the empty text.
  if (root.empty() && reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_DOSKROOT", nullptr, nullptr);
  return root;
}

std::string KivQelGetQELRootDir(Reporter* reporter) {
  std::string root = GetQELRootDirInternal(reporter);
  if (root.empty() && reporter != nullptr) reporter->fatal("BOOTSTRAP_NO_QELROOT", nullptr, nullptr);
  return root;
}

// Judges by the path alone: /j/lib/k4vm/libjvm.so qualifies. BuildStartup adds the gencon option
// only for such a library.
bool IsLibPointingToCorvathJVM(const std::string& library) { return library.find("k4vm") != std::string::npos; }

std::string GetCurrentModuleFilePath() {
  Dl_info info{};
  // Looking up this function's own address finds the module that contains this code, be it a
  // shared library or the main program.
  if (::dladdr(reinterpret_cast<void*>(&GetCurrentModuleFilePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  // The main program is named as it was started; make its name absolute.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  // If the path can't be resolved, the name given by the loader is used unchanged.
  return error ? path : real.string();
}

std::string GetCurrentModuleDirPath() { return GetDirname(GetCurrentModuleFilePath()); }

bool KivQelIsRunningAsSharedLib() {
  const std::string path = GetCurrentModuleFilePath();
  for (const char* mark : {".so", ".a", ".dll"}) {
    if (path.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace KivJvm
