// Error handlers: every diagnostic of the language runtime goes through one. The handler counts
// errors and warnings against their limits, keeps the abort state of the run and decides whether
// a report ends the work.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/types.h"
#include "kivqel/message.h"

class KivArrayI;
class KivExtractableI;
class KivHomomorphismErrorHandlerI;
class KivQelLocationI;
class KivQelObject;
class KivQelUtilsMT;
class KivQuietException;

// Receives the reports of the language runtime. Subclasses implement fatal, error and warning:
// non-zero means the report was taken.
class KivQelErrorHandlerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelErrorHandlerI)
public:
  static constexpr KivInt DefaultMaxErrors = 50;
  static constexpr KivInt DefaultMaxWarnings = 100;
  // Abort states: requests are 1 .. 99; at Raised or above no further abort is raised.
  static constexpr std::int16_t AbortRaised = 100;
  static constexpr std::int16_t AbortPassed = 1313;

  // Work run by tryCatch: failures of execute become reports at getLocation.
  class TryCatchAction : public KivEnvObjectI {
  public:
    explicit TryCatchAction(KivEnvI* env) : KivEnvObjectI(env) {}
    ~TryCatchAction() override;

    virtual void execute();
    // Runs after the work, whether it succeeded or not.
    virtual void conclude(KivQelErrorHandlerI* handler);
    // Non-zero: failures are reported as warnings.
    virtual KivBool isWarning() const;
    // Non-zero: a recorded failure ends tryCatch in KivQelUnhandledError.
    virtual KivBool isFatal() const;
    // KivQelUnknownLocation here.
    virtual const KivQelLocationI* getLocation() const;

    KivInt hasError() const { return error_; }
    void setError() { error_ = 1; }

  private:
    KivInt error_ = 0;
  };

  explicit KivQelErrorHandlerI(KivEnvI* env);
  // Destroys the environment bridges it installed.
  ~KivQelErrorHandlerI() override;

  // Raises a pending abort, then answers whether no error has been counted.
  virtual KivBool ok();
  virtual KivInt fatal(KivQelMessage& message, const KivQelLocationI* location) = 0;
  virtual KivInt error(KivQelMessage& message, const KivQelLocationI* location) = 0;
  virtual KivInt warning(KivQelMessage& message, const KivQelLocationI* location) = 0;
  // Reports "GENERATE_124-LOADER_NAMED_ASSERT_FAIL" with the label and the named values.
  virtual KivInt assertFailed(const char* label, const char* const* names, const KivQelObject* values, KivInt count,
                              const KivQelLocationI* location);

  // The counted entry points (a null location means none).
  void reportError(KivQelMessage& message, const KivQelLocationI* location);
  void reportWarning(KivQelMessage& message, const KivQelLocationI* location);
  KivInt reportFatal(KivQelMessage& message, const KivQelLocationI* location);
  void reportError(KivQelKeyId key, const KivQelLocationI* location);
  void reportWarning(KivQelKeyId key, const KivQelLocationI* location);
  // A failed assertion of the model: label, count generator index names and their values.
  void reportAssertFailed(const char* label, const char* const* names, const KivQelObject* values, KivInt count,
                          const KivQelLocationI* location);

  // Guarded execution: runs and destroys the action; true when no failure was recorded.
  KivBool tryCatch(TryCatchAction* action);
  // Reports "GENERAL_007-ABORTED" and throws KivQelAbort unless an abort was raised already.
  void raiseAbort();
  // Adds one to the abort state; the next abort point raises the abort. Safe from any thread.
  void requestAbort();

  KivInt getErrorCount() const { return errors_; }
  KivInt getWarningCount() const { return warnings_; }
  KivInt getMaxErrors() const { return maxErrors_; }
  KivInt getMaxWarnings() const { return maxWarnings_; }
  void setMaxErrors(KivInt n) { maxErrors_ = n; }
  // A negative limit silences every warning.
  void setMaxWarnings(KivInt n) { maxWarnings_ = n; }
  std::int16_t getAbortState() const { return abortState_.load(); }
  void setAbortState(std::int16_t state) { abortState_.store(state); }

  // A runtime utilities object bound to this handler (null when no memory); the caller owns it.
  KivQelUtilsMT* createUtilsMT();
  // Whether the decision-management product is available (through a temporary utilities object).
  bool isDOSKEnabled();
  // Makes this handler take the aggregate failures and overflows met while evaluating for the
  // environment: installs one bridge per environment (a second attach does nothing). The bridges
  // end with the handler.
  void attachEnvironment(KivEnvI* env);
  // Whether one of this handler's bridges reported the failed evaluation of the aggregate (the
  // invalid expression its node raises afterwards is the same failure).
  bool hasReportedAggregateFailure(const KivExtractableI* aggregate) const;
  // Whether the object is the one just reported as not extractable (no report since); otherwise
  // it becomes that object. One object is said not extractable once in a row.
  bool repeatsNotExtractable(const KivExtractableI* object);

private:
  void checkAbort();

  KivInt errors_ = 0;
  KivInt warnings_ = 0;
  KivInt maxErrors_ = DefaultMaxErrors;
  KivInt maxWarnings_ = DefaultMaxWarnings;
  std::atomic<std::int16_t> abortState_{0};
  // The newest of the environment bridges this handler installed (each links to the one installed
  // before it); owned.
  KivHomomorphismErrorHandlerI* newestBridge_ = nullptr;
  // The object last reported as not extractable and the count of reports once it was.
  const KivExtractableI* lastNotExtractable_ = nullptr;
  KivInt reportsAfterNotExtractable_ = -1;
};

// Writes one line per report to its stream: "*** ", the kind word, "[code]" when the key has an
// id, " at " and the location unless unknown, ": " and the text.
class KivQelDefaultErrorHandlerI : public KivQelErrorHandlerI {
  KIV_RTTI_DECLARE(KivQelDefaultErrorHandlerI)
public:
  enum Kind { Warning = 0, Error = 1, Fatal = 2 };

  // Writes to standard output.
  explicit KivQelDefaultErrorHandlerI(KivEnvI* env);
  // Writes to the given stream, which must outlive the handler.
  KivQelDefaultErrorHandlerI(KivEnvI* env, std::ostream& os);
  ~KivQelDefaultErrorHandlerI() override;

  // Reports fatal (returns 0: never taken), error and warning (returns 1).
  KivInt fatal(KivQelMessage& message, const KivQelLocationI* location) override;
  KivInt error(KivQelMessage& message, const KivQelLocationI* location) override;
  KivInt warning(KivQelMessage& message, const KivQelLocationI* location) override;

  virtual void report(int kind, KivQelMessage& message, const KivQelLocationI* location);
  std::ostream& getStream() const { return *os_; }

private:
  std::ostream* os_;
};

// Receiver of reports given by key text and up to two argument texts (either may be null).
class KivQelMessageHandler {
public:
  virtual ~KivQelMessageHandler();
  virtual void reportInfo(const char* key, const char* first, const char* second) = 0;
  virtual void reportWarning(const char* key, const char* first, const char* second) = 0;
  virtual void reportError(const char* key, const char* first, const char* second) = 0;
  virtual void reportFatal(const char* key, const char* first, const char* second) = 0;
};

// Drops every report.
class KivQelNullMessageHandler : public KivQelMessageHandler {
public:
  void reportInfo(const char*, const char*, const char*) override {}
  void reportWarning(const char*, const char*, const char*) override {}
  void reportError(const char*, const char*, const char*) override {}
  void reportFatal(const char*, const char*, const char*) override {}
};

// Reports bootstrap keys ("-" + key text) through an error handler: info and warning as
// warnings, error as error, fatal as fatal.
class KivQelErrorHandlerMHAdapter : public KivQelMessageHandler {
public:
  explicit KivQelErrorHandlerMHAdapter(KivQelErrorHandlerI* handler, const KivQelLocationI* location = nullptr)
      : handler_(handler), location_(location) {}

  void reportInfo(const char* key, const char* first, const char* second) override;
  void reportWarning(const char* key, const char* first, const char* second) override;
  void reportError(const char* key, const char* first, const char* second) override;
  void reportFatal(const char* key, const char* first, const char* second) override;

  void report(int kind, const char* key, const char* first, const char* second);
  // The source location of later reports (null: none).
  void setLocation(const KivQelLocationI* location) { location_ = location; }

private:
  KivQelErrorHandlerI* handler_;
  const KivQelLocationI* location_;
};
