// Support of the connector tests: the outputs of the databases' own clients, texts as hexadecimal
// bytes, lists compared entry by entry, and the items of a set element in the set's order.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/ordered_set.h"
#include "kiv/symbol_table.h"
#include "kivqel/element.h"

namespace connector_test {

// The standard output of a shell command.
inline std::string output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The bytes of a text as lower-case hexadecimal digits, and back.
inline std::string hexBytes(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Points psql at the server of the ODBC connection attributes (Server, Port, Database, Uid, Pwd).
inline void usePsqlServer(const std::string& attributes) {
  std::istringstream in(attributes);
  for (std::string pair; std::getline(in, pair, ';');) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = pair.substr(0, equals);
    const char* variable = key == "Server"     ? "PGHOST"
                           : key == "Port"     ? "PGPORT"
                           : key == "Database" ? "PGDATABASE"
                           : key == "Uid"      ? "PGUSER"
                           : key == "Pwd"      ? "PGPASSWORD"
                                               : nullptr;
    if (variable != nullptr) ::setenv(variable, pair.substr(equals + 1).c_str(), 1);
  }
  ::setenv("PGCLIENTENCODING", "UTF8", 1);
}

// The select list that psql prints a row of the columns of a row value with, column c of kind
// kinds[c]: "i:" and the integer, "x:" and the number (every digit with extra_float_digits 3),
// "s:" and the text's hexadecimal bytes, "n" for a null; columns joined by the separator (an SQL
// text).
inline std::string psqlEncodedColumns(const std::string& kinds, const std::string& row, const std::string& separator) {
  std::string select;
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    const std::string column = row + ".f" + std::to_string(c + 1);
    const std::string value = kinds[c] == 'i'   ? "'i:' || " + column + "::text"
                              : kinds[c] == 'x' ? "'x:' || " + column + "::text"
                                                : "'s:' || encode(convert_to(" + column + ", 'UTF8'), 'hex')";
    select += (c > 0 ? " || " + separator + " || " : std::string()) + ("coalesce(" + value + ", 'n')");
  }
  return select;
}

inline std::string shown(const std::vector<std::string>& row) {
  std::string out;
  for (const std::string& value : row) out += (out.empty() ? "" : " | ") + value;
  return out;
}
inline std::string shown(const std::string& value) { return value; }

// Equal lists, or the first entries that differ (or that only one list has).
template <class T>
::testing::AssertionResult same(const std::vector<T>& got, const std::vector<T>& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << got.size() << " entries where " << expected.size() << " were expected";
  int count = 0;
  for (std::size_t k = 0; k < std::max(got.size(), expected.size()) && count < 4; ++k) {
    const bool haveGot = k < got.size();
    const bool haveExpected = k < expected.size();
    if (haveGot && haveExpected && got[k] == expected[k]) continue;
    failure << "\n  at " << k << ": " << (haveGot ? shown(got[k]) : "-") << "\n  expected "
            << (haveExpected ? shown(expected[k]) : "-");
    ++count;
  }
  return failure;
}

// The items of a set element of integers, numbers or strings, in the set's order, each made into
// an entry by the function of its kind.
template <class OfInt, class OfNum, class OfText>
std::vector<std::string> setItems(KivQelElementI* element, OfInt ofInt, OfNum ofNum, OfText ofText) {
  std::vector<std::string> out;
  switch (element->getElementType()) {
    case 14: {
      KivIntSetI* set = element->asIntSet().getImpl();
      for (KivInt k = 0; k < set->getSize(); ++k) out.push_back(ofInt(set->getValue(k)));
      break;
    }
    case 13: {
      KivNumSetI* set = element->asNumSet().getImpl();
      for (KivInt k = 0; k < set->getSize(); ++k) out.push_back(ofNum(set->getValue(k)));
      break;
    }
    default: {
      KivAnySetI* set = element->asStringSet().getImpl();
      for (KivInt k = 0; k < set->getSize(); ++k)
        out.push_back(ofText(std::string(static_cast<KivSymbolI*>(set->getValue(k))->getName())));
    }
  }
  return out;
}

}  // namespace connector_test
