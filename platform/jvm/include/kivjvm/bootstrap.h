// The process's one Java virtual machine: created at most once (or reused when the process already
// runs one), never destroyed; every thread that calls Java is attached on its first request and
// detached when it ends.
#pragma once

#include <string>
#include <vector>

#include "kivjvm/reporter.h"

namespace KivJvm {

// True when this build carries the Java bridge (a JDK was found when it was built).
bool IsSupported();

// The arguments of a command-line text: blanks separate them outside quotes; a quoted run (double
// or single quotes) keeps its blanks and loses its quotes; no escapes.
std::vector<std::string> KivQelCommandLineToArgv(const std::string& text);

// What the virtual machine is started with.
struct Startup {
  std::vector<std::string> options;  // the option texts, class path and library path last
  std::string classPath;             // entries separated by ":"
  std::string libraryPath;           // folders separated by ":"
};
// Built from DOSKS_JAVA_ARGS, DOSKS_JAVA_NO_DEFAULT_MEMORY and DOSKS_SORVOSERVER, the VM library
// in use, the folder of the running module and the roots (empty when not known).
Startup BuildStartup(const std::string& vmLibrary, const std::string& moduleDir, const std::string& doskRoot,
                     const std::string& qelRoot, bool genconRequested);
// Puts the folders in front of LD_LIBRARY_PATH (dropping the inherited value when asked), unless it
// starts with them already.
void AddToSharedLibLoadingPath(const std::string& folders, bool dropInherited);

// The availability check: runs once (later calls answer its result) and tells whether a virtual
// machine runs in the process; else it records the VM library to load.
bool CheckIfExistingJVMAvailable(Reporter* reporter, bool report);
// Starts the virtual machine on the first call; every call reports BOOTSTRAP_NO_JVM (fatal) when
// none is available. True when this process created it.
bool KivQelCreateJVM(Reporter* reporter, bool genconRequested = false);
// The calling thread's JNI environment (a JNIEnv*), attaching the thread; BOOTSTRAP_NO_JVM (fatal)
// and null when no virtual machine is available.
void* KivQelGetJVM(Reporter* reporter);
// The VM library in use or to load; empty when none is known.
std::string GetJVMLibraryPath();
// The stack trace of the calling thread's pending Java exception and a line end, or "Cannot
// retrieve exception informations"; the exception stays pending.
std::string KivQelGetJavaExceptionText();

}  // namespace KivJvm
