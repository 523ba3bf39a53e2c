// Process-wide services of the language runtime: the library-wide mutex, the facade over the
// Java bridge, file-name services, cloud mode and the names fixed at start-up.
#pragma once

#include <string>

#include "kiv/memory.h"
#include "kiv/mutex.h"

class KivEnvI;
class KivQelErrorHandlerI;
class KivQelErrorHandlerMHAdapter;
class KivQelLocationI;
class KivQelMessageHandler;

// ---- the library-wide mutex ----------------------------------------------------------------------

// Created on first use and never destroyed. Users take it through KivQelGlobalLock, which does not
// lock again when the calling thread holds it already.
KivMutex& KivQelGetGlobalMutex();

// Holds a mutex for its lifetime unless the calling thread held it already; releases it on every
// way out.
class KivQelOwnerCheckedLock {
public:
  explicit KivQelOwnerCheckedLock(KivMutex& mutex) : mutex_(mutex), locked_(!mutex.isLockedByCaller()) {
    if (locked_) mutex_.lock();
  }
  ~KivQelOwnerCheckedLock() {
    if (locked_) mutex_.unlock();
  }
  KivQelOwnerCheckedLock(const KivQelOwnerCheckedLock&) = delete;
  KivQelOwnerCheckedLock& operator=(const KivQelOwnerCheckedLock&) = delete;

private:
  KivMutex& mutex_;
  bool locked_;
};

// The library-wide mutex held for the guard's lifetime.
class KivQelGlobalLock : public KivQelOwnerCheckedLock {
public:
  KivQelGlobalLock() : KivQelOwnerCheckedLock(KivQelGetGlobalMutex()) {}
};

// ---- the Java bridge ------------------------------------------------------------------------------

// The bridge's entry points over the Java platform layer (platform/jvm). A build without a JDK
// answers that no virtual machine runs.
bool KivQelCreateJVM(KivQelMessageHandler* handler, int attach, int options);
void* KivQelGetJVM(KivQelMessageHandler* handler);
std::string KivQelGetDOSKRootDir(KivQelMessageHandler* handler);
std::string KivQelGetQELRootDir(KivQelMessageHandler* handler);
bool KivQelHasValidQELRoot(KivQelMessageHandler* handler);
bool KivQelIsDOSKEnabled(KivQelMessageHandler* handler);
bool KivQelIsRunningAsSharedLib();
// The pending Java exception's text, or "Cannot retrieve exception informations".
std::string KivQelJavaPendingExceptionText();

// The facade over the bridge: each operation runs under the library-wide mutex and reports
// through an adapter on the error handler it was made for.
class KivQelUtilsMT : public KivMemoryManagerObjectI {
public:
  explicit KivQelUtilsMT(KivQelErrorHandlerI* handler);
  ~KivQelUtilsMT() override;
  KivQelUtilsMT(const KivQelUtilsMT&) = delete;
  KivQelUtilsMT& operator=(const KivQelUtilsMT&) = delete;

  // The source location of the reports made through this object (null: none).
  void setLocation(const KivQelLocationI* location);
  bool createJVM();
  void* getJVM();
  std::string getDOSKRootDir();
  std::string getQELRootDir();
  bool hasValidQELRoot();
  bool isDOSKEnabled();

private:
  KivQelErrorHandlerMHAdapter* adapter_;
};

std::string KivQelGetJavaExceptionText();
// The bridge's virtual machine asked without showing a missing one (a null message handler).
void* KivQelGetJVMQuietly();
bool KivQelIsRunningAsSharedLibMT();
// The bridge's trace switch; while it is on, KivQelJavaTraceMT writes its text as a trace line.
void KivQelSetJavaTrace(bool on);
void KivQelJavaTraceMT(const char* text);

// ---- file names -------------------------------------------------------------------------------------
// A name is absolute when it starts with "\" or "/", or has ":\" or ":/" at its second character.

bool KivQelIsAbsolutePath(const char* name);
// The name contains "../" or "..\".
bool KivQelHasParentReference(const char* name);
// An absolute name is kept; a relative one gets the folder part of base (up to its last "\" or
// "/") in front.
std::string KivQelJoinRelativePath(const char* name, const char* base);
// Every "/" replaced by "\".
std::string KivQelToBackslashes(const char* name);
// KivQelToBackslashes(KivQelJoinRelativePath(name, base)), interned; null counts as empty.
const char* KivQelResolveFileName(KivEnvI* env, const char* name, const char* base);
// A relative name with the current working folder and "\" in front; an absolute name kept.
std::string KivQelMakeAbsolutePath(const char* name);
// The name without its folder part and its extension ("dir/.hidden" keeps ".hidden").
std::string KivQelFileStem(const char* name);
const char* KivQelGetFileStem(KivEnvI* env, const char* name);
// The name as this platform's file functions take it: "\" separators become "/" where "/" is the
// only separator.
std::string KivQelNativePath(const char* name);
// True when the file or folder exists.
bool KivQelFileExists(const char* name);

// ---- cloud mode -------------------------------------------------------------------------------------

void KivQelSetCloudMode(bool on);
bool KivQelGetCloudMode();
// False in cloud mode for an absolute name or one with a parent reference.
bool KivQelIsPathAllowed(const char* name);

// ---- names fixed at start-up -------------------------------------------------------------------------

// "__QEL_label": the property under which modelling objects carry their labels.
extern const char* const KivQelLabelProperty;
// "anonymous#": the prefix of the names of anonymous script thunks.
extern const char* const KivQelAnonymousScriptPrefix;
// ".qelproject": the extension of project files.
extern const char* const KivQelProjectExtension;
// The script classes of the main script environment, in order, ended by null.
extern const char* const KivQelMainEnvironmentClasses[];
// The value of the environment variable TEMP at start-up, "." when it is not set.
const char* KivQelGetTempDir();
