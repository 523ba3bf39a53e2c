// Where the Java runtime and the product roots are on this machine: the VM library to load (from
// the installer's setting, JAVA_HOME, the system's Java folders, the java launcher on the PATH or
// the decision-management product's own runtime), the QEL root and the DOSK root. The roots are
// computed once per process.
#pragma once

#include <string>

#include "kivjvm/reporter.h"

namespace KivJvm {

// The VM library under a Java home: the override (DOSKS_JVM_LIBRARY_OVERRIDE appended to the
// home) when that file exists, else the first existing of the standard places; empty when none.
std::string JREHomeToJRERuntimeLib(const std::string& home);
std::string JREHomeToJRERuntimeLibOverride(const std::string& home);
bool IsValidJRERootDir(const std::string& home);
// The search for the VM library to load; warnings for rejected sources and the error
// BOOTSTRAP_JAVA_NO_JVM when nothing is found, only when report is true.
std::string GetJRERuntimeLibInternal(Reporter* reporter, bool report);
// A VM library already loaded in the process (exporting JNI_GetCreatedJavaVMs), or empty.
std::string GetLoadedJRERuntimeLibInternal();
// The "bin" folder named by the installer's setting file under the DOSK root, or empty.
std::string FindJRESetByDOSKInstaller(const std::string& doskRoot);
// The folder of the java launcher found on the PATH (links resolved), or empty.
std::string FindJREInPath();
// The system's Java homes: the default one first, then the others in name order.
std::string FindJREInSystemFolders(Reporter* reporter, bool report);

bool IsValidDoskRootDir(const std::string& dir);
bool IsValidQelRootDir(const std::string& dir);
// Uncached searches, and the process's cached answers (computed at the first request).
std::string ComputeDOSKRootDir(Reporter* reporter);
std::string ComputeQELRootDir(Reporter* reporter);
std::string GetDOSKRootDirInternal(Reporter* reporter);
std::string GetQELRootDirInternal(Reporter* reporter);
// As above; a missing root is first reported fatal (BOOTSTRAP_NO_DOSKROOT, BOOTSTRAP_NO_QELROOT).
std::string KivQelGetDOSKRootDir(Reporter* reporter);
std::string KivQelGetQELRootDir(Reporter* reporter);

bool IsLibPointingToCorvathJVM(const std::string& library);
// True when the module holding this code is a shared library (".so", ".a" or ".dll" in its path).
bool KivQelIsRunningAsSharedLib();
std::string GetCurrentModuleFilePath();
std::string GetCurrentModuleDirPath();
// The text before the last "/" (else the last "\"), else the whole path.
std::string GetDirname(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace KivJvm
