#include "zovp/kernel/error_reporter.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "zovp/vars/int_expr.h"

ZovKSRErrorReporter::~ZovKSRErrorReporter() = default;

void ZovKSRErrorReporter::write(const std::string& message) {
  std::cerr << "Kessor Error"
            << " : " << message << std::endl;
}

void ZovKSRErrorReporter::reportPointer(int code, const char* text1, const char* text2, const void* pointer) {
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << pointer;
  write(os.str());
  raise(code);
}

void ZovKSRErrorReporter::reportRange(int code, const char* text1, const char* text2, std::int64_t lo,
                                      std::int64_t hi) {
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << lo << ".." << hi;
  write(os.str());
  raise(code);
}

void ZovKSRErrorReporter::reportNum(int code, const char* text1, const char* text2, double value) {
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << value;
  write(os.str());
  raise(code);
}

void ZovKSRErrorReporter::reportInt(int code, const char* text1, const char* text2, std::int64_t value) {
  std::ostringstream os;
  os << text1 << " : " << text2 << " : " << value;
  write(os.str());
  raise(code);
}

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
  write(exprMessage(text1, text2, first, second));
  raise(code);
}

void ZovKSRErrorReporter::reportExpr(int code, const char* text1, const char* text2, const ZovKSRExprI* expr) {
  write(exprMessage(text1, text2, expr, nullptr));
  raise(code);
}

void ZovKSRErrorReporter::warnExpr(int, const char* text1, const char* text2, const ZovKSRExprI* expr) {
  write(exprMessage(text1, text2, expr, nullptr));
}

void ZovKSRErrorReporter::raise(int) { std::abort(); }

void ZovKSRReportEmptyHandle(int, const char* text1, const char* text2) {
  std::cerr << "Kessor Error"
            << " : " << text1 << " : " << text2 << std::endl;
  std::abort();
}
