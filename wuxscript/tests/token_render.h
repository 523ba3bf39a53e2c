// Renders tokens and error records as short texts for the tables of the front-end tests.
#pragma once

#include <sstream>
#include <string>

#include "wuxscript/wux.h"

// "NAME(arg)@start-end" of an error record.
inline std::string renderError(const WuxCompileError& e) {
  std::ostringstream out;
  out << e.getMessage().getDesc()->name;
  // Only the first argument is shown, so a table row can't tell errors that differ in a later one.
  if (!e.getMessage().getArgs().empty()) out << "(" << e.getMessage().getArgs()[0] << ")";
  // An end of -1 follows the separator directly: start 0 and end -1 give "@0--1".
  out << "@" << e.getStart() << "-" << e.getEnd();
  return out.str();
}

inline std::string renderToken(const WuxToken& t) {
  std::ostringstream out;
  if (t.newlineBefore) out << "\\n ";
  switch (t.kind) {
    case WUX_TK_INT:
      out << "int " << t.value.i;
      break;
    case WUX_TK_FLOAT:
      // The stream's default of six significant digits applies, so 2147483648 comes out as
      // 2.14748e+09.
      out << "float " << t.value.d;
      break;
    case WUX_TK_STRING:
      out << "str \"" << std::string(t.value.text, t.length) << "\"";
      break;
    case WUX_TK_IDENT:
      out << "id " << std::string(t.value.text, t.length);
      break;
    case WUX_TK_EOS:
      out << "EOS";
      break;
    case WUX_TK_READ_ERROR:
    case WUX_TK_ERROR:
      // Both error kinds need a record in t.error, which is dereferenced without a test.
      out << "ERR " << renderError(*t.error);
      if (t.fatal) out << " fatal";
      break;
    default:
      out << WuxTokenText(t.kind);
      break;
  }
  return out.str();
}
