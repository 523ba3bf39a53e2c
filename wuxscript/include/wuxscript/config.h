// Process-wide configuration of the script interpreter, its locks, the trace stream and the reports of
// broken invariants.
#pragma once

#include <iosfwd>
#include <string>

// A lock of the interpreter (recursive on one thread, no timeout).
class WuxMutex {
public:
  virtual int lock() = 0;
  virtual int unlock() = 0;
  virtual ~WuxMutex() = default;
};

class WuxMutexFactory {
public:
  virtual ~WuxMutexFactory() = default;
  virtual WuxMutex* createMutex();
};

// The seven process-wide locks, in creation order.
enum class WuxGlobalMutex { Spare, FileSuffixes, Global, StringReps, TokenizerTables, Date, Config, Count };

void WuxCreateGlobalMutexes();
void WuxDeleteGlobalMutexes();
WuxMutex* WuxGetGlobalMutex(WuxGlobalMutex which);

// Holds a lock for its lifetime; a missing lock (after the module ended) is skipped.
class WuxLockGuard {
public:
  explicit WuxLockGuard(WuxGlobalMutex which) : m_(WuxGetGlobalMutex(which)) {
    if (m_) m_->lock();
  }
  ~WuxLockGuard() {
    if (m_) m_->unlock();
  }
  WuxLockGuard(const WuxLockGuard&) = delete;
  WuxLockGuard& operator=(const WuxLockGuard&) = delete;

private:
  WuxMutex* m_;
};

// One configuration parameter; the list owns its successors.
class WuxConfigParam {
public:
  enum Kind { Boolean = 0, Numeric = 1, String = 2 };
  WuxConfigParam(const char* name, int kind, WuxConfigParam* next) : name_(name), kind_(kind), next_(next) {}
  virtual ~WuxConfigParam() { delete next_; }
  virtual void setFromText(const char* text) = 0;
  const char* getName() const { return name_; }
  int getKind() const { return kind_; }
  WuxConfigParam* getNext() const { return next_; }

protected:
  const char* name_;
  int kind_;
  WuxConfigParam* next_;
};

class WuxBooleanConfigParam : public WuxConfigParam {
public:
  WuxBooleanConfigParam(const char* name, int* value, WuxConfigParam* next)
      : WuxConfigParam(name, Boolean, next), value_(value) {}
  void setFromText(const char* text) override;
  int* value() const { return value_; }

private:
  int* value_;
};

class WuxNumericConfigParam : public WuxConfigParam {
public:
  WuxNumericConfigParam(const char* name, int* value, WuxConfigParam* next)
      : WuxConfigParam(name, Numeric, next), value_(value) {}
  void setFromText(const char* text) override;
  int* value() const { return value_; }

private:
  int* value_;
};

class WuxStringConfigParam : public WuxConfigParam {
public:
  WuxStringConfigParam(const char* name, char** value, WuxConfigParam* next)
      : WuxConfigParam(name, String, next), value_(value) {}
  ~WuxStringConfigParam() override;
  void setFromText(const char* text) override;
  char** value() const { return value_; }

private:
  char** value_;
};

// The configuration parameters, by name in the order of their list creation.
#define WUX_CONFIG_BOOLEANS(X)   \
  X(PrintInputChars)             \
  X(PrintTokens)                 \
  X(PrintAst)                    \
  X(PrintCode)                   \
  X(PrintLoc)                    \
  X(PrintSymbolTableExpansion)   \
  X(PrintHandleTableExpansion)   \
  X(AssertionIsFatal)            \
  X(PrintVersion)                \
  X(PrintUncollectedRootObjects) \
  X(PrintUncollectedObjects)     \
  X(CheckMemory)                 \
  X(PrintObjectTrace)            \
  X(NoCleanUp)                   \
  X(RunGCOnVMDestruction)        \
  X(TraceConsole)                \
  X(UseLocaleCharType)           \
  X(UseLocaleAll)                \
  X(PrintMessageId)              \
  X(ErrorOnReDeclaredVar)        \
  X(PrintImportantMessageBatch)  \
  X(DebugPrintContents)          \
  X(CheckLeaks)

#define WUX_CONFIG_NUMBERS(X)  \
  X(SymbolTableSize, 503)      \
  X(SymbolTableThreshold, 5)   \
  X(HandleTableSize, 101)      \
  X(HandleTableThreshold, 5)   \
  X(TempHeapDefaultSize, 2000) \
  X(StreamBufferSize, 1024)    \
  X(GCTraceLevel, 0)           \
  X(StackDepth, 500)           \
  X(GCFrequency, 100)          \
  X(InitialMemorySize, 150000) \
  X(GCMaxDepth, 5000)          \
  X(NMaxCtrlC, 3)

#define WUX_CONFIG_STRINGS(X) \
  X(TraceFile)                \
  X(InitScriptFile)           \
  X(PanoraLanguage)

// The static facade: typed getters and setters, each access under the configuration lock.
class WuxConfig {
public:
#define WUX_DECLARE_BOOLEAN(name) \
  static bool Get##name();        \
  static void Set##name(bool value);
#define WUX_DECLARE_NUMBER(name, dflt) \
  static int Get##name();              \
  static void Set##name(int value);
#define WUX_DECLARE_STRING(name)  \
  static std::string Get##name(); \
  static bool Has##name();        \
  static void Set##name(const char* value);
  WUX_CONFIG_BOOLEANS(WUX_DECLARE_BOOLEAN)
  WUX_CONFIG_NUMBERS(WUX_DECLARE_NUMBER)
  WUX_CONFIG_STRINGS(WUX_DECLARE_STRING)
#undef WUX_DECLARE_BOOLEAN
#undef WUX_DECLARE_NUMBER
#undef WUX_DECLARE_STRING

  // Trace stream to standard error, then the parameter list with WUXCONFIG applied when it does not
  // exist. Runs during static initialisation; it makes the standard streams first, so that a bad
  // value in WUXCONFIG is reported on standard error then.
  static void initialize();
  // Creates the list with its defaults and applies the WUXCONFIG environment variable.
  static void buildParams();
  static void deleteParams();
  // The list with its defaults, WUXCONFIG not applied.
  static void buildDefaults();
  static WuxConfigParam* findParam(const char* name);
  static WuxConfigParam* firstParam();
  static void parseConfigString(const char* text);

  // The trace stream: standard error, or the trace file once it opened.
  static std::ostream& trace();
  // For embedders and tests: the stream that receives the trace output (null: standard error).
  static void setTraceStream(std::ostream* stream);

  // A no-op on which a debugger can stop to locate an internal error.
  static void Break();
};

void WuxOpenTraceFile();
void WuxShowImportantMessage(const char* text);
void WuxAssertionFailed(const char* condition, const char* file, int line, const char* extra = nullptr);
void WuxInternalError(const char* text, const char* file, int line);
void WuxReportInternalError(const char* text, bool fatal);

// The interpreter's display name (title of important messages and the version report).
extern const char* const WUX_DISPLAY_NAME;

#define WUX_ASSERT(cond, file) ((cond) ? (void)0 : WuxAssertionFailed(#cond, file, __LINE__))

// Initialisation of the interpreter's process-wide modules: every translation unit that includes this header
// counts itself in at static initialisation and out at exit; the first in creates the locks and the
// configuration, the last out deletes them.
struct WuxModuleInit {
  WuxModuleInit();
  ~WuxModuleInit();
};
static WuxModuleInit wuxModuleInitInstance;
