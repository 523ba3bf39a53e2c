#include "kiv/escaped_string.h"

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <locale>
#include <new>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"

// ---- KivQelStringHelper -------------------------------------------------------------------------

KivQelStringHelper::~KivQelStringHelper() = default;

void KivQelStringHelper::EscapeChar(std::ostream& os, unsigned char c) {
  if (c == '"') {
    os << "\\\"";
    return;
  }
  if (c == '\\') {
    os << "\\\\";
    return;
  }
  const auto& ctype = std::use_facet<std::ctype<char>>(os.getloc());
  if (ctype.is(std::ctype_base::print, static_cast<char>(c))) {
    os.put(static_cast<char>(c));
    return;
  }
  switch (c) {
    case 8:
      os << "\\b";
      return;
    case 9:
      os << "\\t";
      return;
    case 10:
      os << "\\n";
      return;
    case 12:
      os << "\\f";
      return;
    case 13:
      os << "\\r";
      return;
    default:
      break;
  }
  os << "\\x" << std::hex << std::uppercase << static_cast<unsigned>(c) << std::dec << std::nouppercase;
}

std::ostream& KivQelStringHelper::printEscaped(std::ostream& os, const char* text) const {
  os << '"';
  if (text != nullptr)
    for (const char* p = text; *p != '\0'; ++p) EscapeChar(os, static_cast<unsigned char>(*p));
  os << '"';
  return os;
}

// ---- KivQelMultiByteHelper ----------------------------------------------------------------------

KivQelMultiByteHelper::~KivQelMultiByteHelper() = default;

KivQelMultiByteHelper* KivQelMultiByteHelper::create(KivEnvI* env) {
  auto length = static_cast<std::int32_t>(MB_CUR_MAX);
  if (length < 2) return nullptr;
  if (env == nullptr) return new KivQelMultiByteHelper(length);
  return new (env->alloc(sizeof(KivQelMultiByteHelper))) KivQelMultiByteHelper(length);
}

void KivQelMultiByteHelper::Destroy(KivEnvI* env, KivQelMultiByteHelper* helper) {
  if (helper == nullptr) return;
  if (env == nullptr) {
    delete helper;
    return;
  }
  helper->~KivQelMultiByteHelper();
  env->free(helper, sizeof(KivQelMultiByteHelper));
}

std::ostream& KivQelMultiByteHelper::printEscaped(std::ostream& os, const char* text) const {
  if (text == nullptr) throw KivWrongUsage("KivQelMultiByteHelper::printEscaped");
  os << '"';
  std::mbstate_t state{};
  const char* p = text;
  for (;;) {
    std::size_t n = std::mbrlen(p, static_cast<std::size_t>(maxCharLength_), &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) break;
    if (n == 1)
      EscapeChar(os, static_cast<unsigned char>(*p));
    else
      os.rdbuf()->sputn(p, static_cast<std::streamsize>(n));
    p += n;
  }
  os << '"';
  return os;
}
