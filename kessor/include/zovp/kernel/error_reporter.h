// The engine's error reports: a numeric code and two texts, sometimes a value or an expression.
#pragma once

#include <cstdint>
#include <string>

class ZovKSRExprI;

// Base reporter: writes "Kessor Error : <message>" to the standard error stream and raises the
// report to the caller as a KivCP::SolverErrorException carrying the code and the two texts (a
// model the engine cannot state must not end the process). The solver object installs a subclass
// that throws the exception of the report's form without writing.
class ZovKSRErrorReporter {
public:
  virtual ~ZovKSRErrorReporter();
  virtual void reportPointer(int code, const char* text1, const char* text2, const void* pointer);
  virtual void reportRange(int code, const char* text1, const char* text2, std::int64_t lo, std::int64_t hi);
  virtual void reportNum(int code, const char* text1, const char* text2, double value);
  virtual void reportInt(int code, const char* text1, const char* text2, std::int64_t value);
  virtual void reportExprs(int code, const char* text1, const char* text2, const ZovKSRExprI* first,
                           const ZovKSRExprI* second);
  virtual void reportExpr(int code, const char* text1, const char* text2, const ZovKSRExprI* expr);
  // As reportExpr, but a warning: nothing is raised.
  virtual void warnExpr(int code, const char* text1, const char* text2, const ZovKSRExprI* expr);
  // The base class throws KivCP::SolverErrorException with the code and the texts of the report
  // being raised on this thread.
  virtual void raise(int code);

protected:
  static void write(const std::string& message);
};

// Reporter of the handle checks that run before any manager is known: writes and ends the process.
[[noreturn]] void ZovKSRReportEmptyHandle(int code, const char* text1, const char* text2);

// Failure outside a running search step: constraints added outside search, extraction, presolve.
class ZovKSRFailException {};
