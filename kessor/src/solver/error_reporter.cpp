/*
 * Turns each kind of engine error report into a C++ exception that carries the code, the context,
 * the message and the offending values. Every method ends in a throw, so control does not come
 * back to the reporting code. The exception class chosen decides how the values are printed later.
 */
#include "zovp/solver/error_reporter.h"

#include "zovp/solver/cp.h"

void KivKSRSolverErrorReporter::reportPointer(int code, const char* context, const char* message, const void* pointer) {
  throw KivCP::SolverErrorExceptionAny(code, context, message, pointer);
}

// Both bounds travel in one exception, so they print as a single range.
void KivKSRSolverErrorReporter::reportRange(int code, const char* context, const char* message, std::int64_t lo,
                                            std::int64_t hi) {
  throw KivCP::SolverErrorExceptionIntInt(code, context, message, lo, hi);
}

void KivKSRSolverErrorReporter::reportNum(int code, const char* context, const char* message, double value) {
  throw KivCP::SolverErrorExceptionFloat(code, context, message, value);
}

void KivKSRSolverErrorReporter::reportInt(int code, const char* context, const char* message, std::int64_t value) {
  throw KivCP::SolverErrorExceptionInt(code, context, message, value);
}

// Either expression may be null; printing leaves a null one out.
void KivKSRSolverErrorReporter::reportExprs(int code, const char* context, const char* message,
                                            const ZovKSRExprI* first, const ZovKSRExprI* second) {
  throw KivCP::SolverErrorExceptionExprsI(code, context, message, first, second);
}

void KivKSRSolverErrorReporter::reportExpr(int code, const char* context, const char* message,
                                           const ZovKSRExprI* expr) {
  throw KivCP::SolverErrorExceptionExprI(code, context, message, expr);
}

void KivKSRSolverErrorReporter::raise(int code) { throw KivCP::SolverErrorException(code, "", ""); }
