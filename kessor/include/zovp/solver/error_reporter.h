// The error reporter that a solver object installs in its engine manager: every engine report
// reaches the caller as a KivCP::SolverErrorException of the form of the report, never by ending
// the process.
#pragma once

#include "zovp/kernel/error_reporter.h"

class KivKSRSolverErrorReporter : public ZovKSRErrorReporter {
public:
  void reportPointer(int code, const char* context, const char* message, const void* pointer) override;
  void reportRange(int code, const char* context, const char* message, std::int64_t lo, std::int64_t hi) override;
  void reportNum(int code, const char* context, const char* message, double value) override;
  void reportInt(int code, const char* context, const char* message, std::int64_t value) override;
  void reportExprs(int code, const char* context, const char* message, const ZovKSRExprI* first,
                   const ZovKSRExprI* second) override;
  void reportExpr(int code, const char* context, const char* message, const ZovKSRExprI* expr) override;
  void raise(int code) override;
};
