// Error handlers: where the language runtime reports its warnings and errors.
#pragma once

#include <iosfwd>

#include "kiv/rtti.h"
#include "kiv/types.h"

// Receives the language runtime's diagnostics and counts them.
class KivQelErrorHandlerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelErrorHandlerI)
public:
  enum Kind { Warning = 0, Error = 1, Fatal = 2 };

  explicit KivQelErrorHandlerI(KivEnvI* env);
  ~KivQelErrorHandlerI() override;

  // Reports one diagnostic; location may be null or empty.
  void warning(const char* text, const char* location = nullptr);
  void error(const char* text, const char* location = nullptr);
  // True while no error has been reported.
  bool ok() const { return errors_ == 0; }
  KivInt getErrorCount() const { return errors_; }
  KivInt getWarningCount() const { return warnings_; }

protected:
  virtual void report(Kind kind, const char* text, const char* location) = 0;

private:
  KivInt errors_ = 0;
  KivInt warnings_ = 0;
};

// Writes one line per diagnostic to its stream: "*** ", the kind, " at " and the location when
// there is one, ": " and the text.
class KivQelDefaultErrorHandlerI : public KivQelErrorHandlerI {
  KIV_RTTI_DECLARE(KivQelDefaultErrorHandlerI)
public:
  // Writes to standard output.
  explicit KivQelDefaultErrorHandlerI(KivEnvI* env);
  // Writes to the given stream, which must outlive the handler.
  KivQelDefaultErrorHandlerI(KivEnvI* env, std::ostream& os);
  ~KivQelDefaultErrorHandlerI() override;

  std::ostream& getStream() const { return *os_; }

protected:
  void report(Kind kind, const char* text, const char* location) override;

private:
  std::ostream* os_;
};
