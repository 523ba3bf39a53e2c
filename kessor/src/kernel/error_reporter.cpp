/*
 * Turns an error into a line on the standard error stream followed by an exception. Each report
 * keeps its two texts for the current thread, writes the full message and then raises; raise reads
 * the kept texts back, so keep has to come first. Warnings stop after the write, and an empty
 * handle ends the program because there is no object to get a reporter from.
 */
#include "zovp/kernel/error_reporter.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/int_expr.h"

namespace {
// The texts of the report being raised on this thread (static strings, never copied).
thread_local const char* lastContext = "";
thread_local const char* lastMessage = "";
// Null texts become empty strings, so the exception is built from non-null pointers. Just the
// pointers are kept, so the texts must outlive the report.
void keep(const char* text1, const char* text2) {
  lastContext = text1 ? text1 : "";
  lastMessage = text2 ? text2 : "";
}
}  // namespace

ZovKSRErrorReporter::~ZovKSRErrorReporter() = default;

void ZovKSRErrorReporter::write(const std::string& message) {
  std::cerr << "Kessor Error"
            << " : " << message << std::endl;
}

void ZovKSRErrorReporter::reportPointer(int code, const char* text1, const char* text2, const void* pointer) {
  keep(text1, text2);
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << pointer;
  // Written before the throw, so the message appears even when a caller catches the exception and
  // says nothing.
  write(os.str());
  raise(code);
}

// The bounds are joined by two dots: 3 and 7 print as 3..7 after the two texts.
void ZovKSRErrorReporter::reportRange(int code, const char* text1, const char* text2, std::int64_t lo,
                                      std::int64_t hi) {
  keep(text1, text2);
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << lo << ".." << hi;
  write(os.str());
  raise(code);
}

void ZovKSRErrorReporter::reportNum(int code, const char* text1, const char* text2, double value) {
  keep(text1, text2);
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << value;
  write(os.str());
  raise(code);
}

void ZovKSRErrorReporter::reportInt(int code, const char* text1, const char* text2, std::int64_t value) {
  keep(text1, text2);
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << value;
  write(os.str());
  raise(code);
}

// Each expression is optional: none gives "a : b", one gives "a : b : x" and two give "a : b : x,
// y". The second is meant to come with a first, which supplies the colon before it.
static std::string exprMessage(const char* text1, const char* text2, const ZovKSRExprI* first,
                               const ZovKSRExprI* second) {
  std::ostringstream os;
  os << text1 << " : " << text2;
  if (first) {
    os << " : ";
    first->display(os);
  }
  if (second) {
    os << ", ";
    second->display(os);
  }
  return os.str();
}

void ZovKSRErrorReporter::reportExprs(int code, const char* text1, const char* text2, const ZovKSRExprI* first,
                                      const ZovKSRExprI* second) {
  keep(text1, text2);
  write(exprMessage(text1, text2, first, second));
  raise(code);
}

void ZovKSRErrorReporter::reportExpr(int code, const char* text1, const char* text2, const ZovKSRExprI* expr) {
  keep(text1, text2);
  write(exprMessage(text1, text2, expr, nullptr));
  raise(code);
}

// Neither keeps the texts nor raises, so control returns to the caller and the texts of an earlier
// report stay as they were.
void ZovKSRErrorReporter::warnExpr(int, const char* text1, const char* text2, const ZovKSRExprI* expr) {
  write(exprMessage(text1, text2, expr, nullptr));
}

// Does not return normally. It carries the texts last kept on this thread, so calling it without
// keep would attach those of an earlier report.
void ZovKSRErrorReporter::raise(int code) {
  throw ZovCPExceptions::SolverErrorException(code, lastContext, lastMessage);
}

void ZovKSRReportEmptyHandle(int, const char* text1, const char* text2) {
  std::cerr << "Kessor Error"
            << " : " << text1 << " : " << text2 << std::endl;
  // Ends the process instead of throwing, so callers may dereference the handle right after their
  // check.
  std::abort();
}
