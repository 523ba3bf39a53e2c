// Settings files and projects made at random from a seed, read through the readers and checked
// against what their texts say: the settings table's values (or the error the file deserves), the
// solver parameters that the solver categories set, the files that run configurations resolve, and
// the values of a settings file written back and read again. The expected values come from a
// reference written here from the file vocabulary's rules: XML references, the project texts'
// character references, the integer and number texts of the language and the table's rows.
// KIV_LARGE_TESTS runs more seeds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/private/settings_reader.h"
#include "kivqel/project.h"
#include "kivqel/settings.h"
#include "kivxml/xml_document.h"
#include "script_test_support.h"
#include "sorvo/sorvo.h"
#include "sorvo/svodefs.h"
#include "sweep_seeds.h"
#include "zovp/kessor.h"
#include "zovp/solver/parameters.h"

namespace settings_files_sweep {

namespace fs = std::filesystem;

int seedCount(int ci, int large) { return std::getenv("KIV_LARGE_TESTS") != nullptr ? large : ci; }

// ---- the reference: the table's rows -----------------------------------------------------------

enum class Kind { Flag, Integer, Text, Choice };

struct RefRow {
  const char* name;
  Kind kind;
  KivInt number;     // default of a flag, integer or choice
  const char* text;  // default of a text (null: none)
};

const char* tempDefault() {
  const char* temp = std::getenv("TEMP");
  return temp != nullptr ? temp : ".";
}

// The 45 rows in order, with their defaults.
std::vector<RefRow> refRows() {
  return {
      {"locations", Kind::Flag, 0, nullptr},
      {"dvarNames", Kind::Flag, 0, nullptr},
      {"warnings", Kind::Flag, 1, nullptr},
      {"forceUsage", Kind::Flag, 0, nullptr},
      {"displayWidth", Kind::Integer, 75, nullptr},
      {"displayPrecision", Kind::Integer, 4, nullptr},
      {"displayIndex", Kind::Flag, 0, nullptr},
      {"displayComponentName", Kind::Flag, 0, nullptr},
      {"displayOnePerLine", Kind::Flag, 0, nullptr},
      {"dbExecuteFailOnError", Kind::Flag, 0, nullptr},
      {"dbUpdateBatchSize", Kind::Integer, 3000, nullptr},
      {"dbReadBatchSize", Kind::Integer, 1, nullptr},
      {"bigMapThreshold", Kind::Integer, 100, nullptr},
      {"mainEndEnabled", Kind::Flag, 1, nullptr},
      {"_memoryEmphasis", Kind::Flag, 0, nullptr},
      {"names", Kind::Flag, 0, nullptr},
      {"skipAssert", Kind::Flag, 0, nullptr},
      {"resolverPath", Kind::Text, 0, "$QELROOT/lib"},
      {"relaxationLevel", Kind::Choice, 0, nullptr},
      {"skipWarnNeverUsedElements", Kind::Flag, 0, nullptr},
      {"_useSortedSets", Kind::Flag, 0, nullptr},
      {"tmpDir", Kind::Text, 0, tempDefault()},
      {"keepTmpFiles", Kind::Flag, 0, nullptr},
      {"run_maxErrors", Kind::Integer, 50, nullptr},
      {"run_maxWarnings", Kind::Integer, 100, nullptr},
      {"run_processFeasible", Kind::Flag, 0, nullptr},
      {"run_displaySolution", Kind::Flag, 1, nullptr},
      {"run_displayRelaxations", Kind::Flag, 1, nullptr},
      {"run_displayConflicts", Kind::Flag, 1, nullptr},
      {"run_displayProfile", Kind::Flag, 1, nullptr},
      {"run_engineLog", Kind::Text, 0, nullptr},
      {"run_callPopulate", Kind::Flag, 0, nullptr},
      {"run_engineExportExtension", Kind::Text, 0, nullptr},
      {"_undefinedDataError", Kind::Flag, 1, nullptr},
      {"mainNewEngineEnv", Kind::Flag, 1, nullptr},
      {"debuginfo", Kind::Flag, 0, nullptr},
      {"datachecks", Kind::Flag, 1, nullptr},
      {"GC", Kind::Flag, 1, nullptr},
      {"delayExtraction", Kind::Flag, 1, nullptr},
      {"slicingCache", Kind::Flag, 1, nullptr},
      {"VMConfig", Kind::Text, 0, nullptr},
      {"run_exportExternalData", Kind::Text, 0, nullptr},
      {"run_exportInternalData", Kind::Text, 0, nullptr},
      {"cloudMode", Kind::Flag, 0, nullptr},
      {"tekk_processFeasible", Kind::Flag, 1, nullptr},
  };
}

const char* const Choices[] = {"default", "labeledConstraints"};

// One row's value as the reference keeps it.
struct RefValue {
  KivInt number = 0;
  std::optional<std::string> text;
  bool operator==(const RefValue& other) const { return number == other.number && text == other.text; }
};

void PrintTo(const RefValue& v, std::ostream* os) {
  if (v.text) {
    *os << '"' << *v.text << '"';
  } else {
    *os << v.number;
  }
}

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int refFind(const std::vector<RefRow>& rows, const std::string& name) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (equalNoCase(rows[i].name, name)) return static_cast<int>(i);
  return -1;
}

// ---- the reference: texts ------------------------------------------------------------------------

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> codePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += more + 1;
  }
  return out;
}

// What the decoding of a project text gives: the text, or the error it raises.
struct Decoded {
  std::string text;
  std::string error;  // "assert", "encoding" or ""
};

// "&amp;" is an ampersand, "&#" digits ";" the character of that code (a code no character has
// stays as written), anything else is itself; the result is cut to 1,023 characters.
Decoded refDecode(const std::string& text) {
  std::vector<char32_t> in = codePoints(text);
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < in.size() && out.size() < 1023;) {
    auto at = [&](std::size_t k) { return k < in.size() ? in[k] : char32_t(0); };
    if (at(i) == '&' && at(i + 1) == 'a' && at(i + 2) == 'm' && at(i + 3) == 'p' && at(i + 4) == ';') {
      out.push_back('&');
      i += 5;
      continue;
    }
    if (at(i) == '&' && at(i + 1) == '#' && at(i + 2) >= '0' && at(i + 2) <= '9') {
      std::size_t k = i + 2;
      unsigned long long code = 0;
      while (at(k) >= '0' && at(k) <= '9') {
        if (code <= 0x10FFFF) code = code * 10 + (at(k) - '0');
        ++k;
      }
      if (at(k) != ';') return {"", "assert"};
      if (code > 0 && code <= 0x10FFFF) {
        if (code >= 0xD800 && code <= 0xDFFF) return {"", "encoding"};
        out.push_back(static_cast<char32_t>(code));
        i = k + 1;
        continue;
      }
    }
    out.push_back(at(i));
    ++i;
  }
  Decoded result;
  for (char32_t c : out) appendUtf8(result.text, c);
  return result;
}

// The language's integer texts: the words "maxint", "-maxint", "true" and "false" as prefixes, an
// empty text as 0, else a whole decimal 64-bit integer.
std::optional<KivInt> refInt(const std::string& text) {
  auto begins = [&](const char* word) { return text.rfind(word, 0) == 0; };
  if (text.empty()) return KivInt(0);
  if (begins("maxint")) return KivInt(9007199254740991LL);
  if (begins("-maxint")) return KivInt(-9007199254740991LL);
  if (begins("true")) return KivInt(1);
  if (begins("false")) return KivInt(0);
  const std::size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (text.size() == digits) return std::nullopt;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  // Exact decimal with overflow checks.
  unsigned long long magnitude = 0;
  const unsigned long long limit = digits == 1 ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (std::size_t i = digits; i < text.size(); ++i) {
    const unsigned d = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  if (digits == 1) return magnitude == 9223372036854775808ULL ? LLONG_MIN : -static_cast<KivInt>(magnitude);
  return static_cast<KivInt>(magnitude);
}

std::optional<double> refNum(const std::string& text) {
  if (text == "infinity" || text == "Infinity") return HUGE_VAL;
  if (text == "-infinity" || text == "-Infinity") return -HUGE_VAL;
  // The generator writes only plain decimal numbers, in range, or texts that are none.
  if (text.empty()) return 0.0;
  for (char c : text)
    if (std::strchr("0123456789.-e+", c) == nullptr) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || end == text.c_str()) return std::nullopt;
  return value;
}

// ---- generated attribute texts -------------------------------------------------------------------

// An attribute value as written in the file and as the XML reader gives it.
struct AttrText {
  std::string file;
  std::string xml;
  void plain(const std::string& s) {
    file += s;
    xml += s;
  }
  void piece(const std::string& f, const std::string& x) {
    file += f;
    xml += x;
  }
};

using Rng = std::mt19937_64;

int pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// One character of a text as a file writes it, in one of the forms the XML reader takes.
void textPiece(Rng& rng, AttrText& t, char quote) {
  switch (pick(rng, 16)) {
    case 0:
      t.piece("&amp;", "&");
      break;
    case 1:
      t.piece("&lt;", "<");
      break;
    case 2:
      t.piece("&gt;", ">");
      break;
    case 3:
      t.piece(quote == '"' ? "&quot;" : "\"", "\"");
      break;
    case 4:
      t.piece(quote == '\'' ? "&apos;" : "'", "'");
      break;
    case 5: {
      // A decimal reference the XML reader takes (33 to 127), other than the quote.
      int code = 33 + pick(rng, 94);
      if (code == '"' || code == '\'' || code == '&' || code == '<') code = 'Q';
      t.piece("&#" + std::to_string(code) + ";", std::string(1, static_cast<char>(code)));
      break;
    }
    case 6:
      t.piece("&#x4A;", "J");
      break;
    case 7: {
      // References the XML reader keeps for the project decoding: é, €, a code beyond one plane.
      static const char* const kept[] = {"&#233;", "&#8364;", "&#128512;", "&#0;", "&#99999999;"};
      const std::string ref = kept[pick(rng, 5)];
      t.piece(ref, ref);
      break;
    }
    case 8:
      t.piece("&amp;amp;", "&amp;");
      break;
    case 9:
      t.piece("&amp;#66;", "&#66;");
      break;
    case 10:
      t.plain("\xc3\xa9");  // é
      break;
    case 11:
      t.plain("\xf0\x9f\x98\x80");  // a character beyond 16 bits
      break;
    case 12:
      t.plain(pick(rng, 2) == 0 ? " " : "\t");
      break;
    case 13:
      t.piece("&unknown;", "&unknown;");
      break;
    default:
      t.plain(std::string(1, "abcxyzXYZ019_/.;$:"[pick(rng, 18)]));
      break;
  }
}

// A number or word written plainly or with its characters as references.
AttrText asAttribute(Rng& rng, const std::string& text) {
  AttrText t;
  for (char c : text) {
    if (pick(rng, 8) == 0) {
      t.piece("&#" + std::to_string(static_cast<int>(c)) + ";", std::string(1, c));
    } else {
      t.plain(std::string(1, c));
    }
  }
  return t;
}

// ---- generated settings files ------------------------------------------------------------------

struct GenSetting {
  bool isSetting = true;  // a "setting" element (else an element of another name)
  std::optional<std::string> nameFile, nameXml;
  std::optional<std::string> type;
  std::optional<AttrText> value;
};

struct GenCategory {
  std::string name;
  std::vector<GenSetting> settings;
};

const char* const IntegerValues[] = {"0",
                                     "-1",
                                     "7",
                                     "123456",
                                     "9223372036854775807",
                                     "-9223372036854775808",
                                     "9223372036854775808",
                                     "-9223372036854775809",
                                     "maxint",
                                     "-maxint",
                                     "true",
                                     "false",
                                     "12x",
                                     "1.5",
                                     "007"};
const char* const FlagValues[] = {"true", "false", "True", "1", "0", "yes"};
const char* const ChoiceValues[] = {"default", "labeledConstraints", "LABELEDCONSTRAINTS", "0", "1", "2", "-1",
                                    "other"};
const char* const NumberValues[] = {"2.75",   "-0.5",     "3",         "0",   "1e300",
                                    "-1e300", "Infinity", "-infinity", "abc", "1e19"};

// A value for a row of that kind, or for no row.
AttrText valueFor(Rng& rng, Kind kind, bool asNumber) {
  if (asNumber) return asAttribute(rng, NumberValues[pick(rng, 10)]);
  switch (kind) {
    case Kind::Flag:
      return asAttribute(rng, FlagValues[pick(rng, 6)]);
    case Kind::Integer:
      return asAttribute(rng, IntegerValues[pick(rng, 15)]);
    case Kind::Choice:
      return asAttribute(rng, ChoiceValues[pick(rng, 8)]);
    case Kind::Text:
      break;
  }
  AttrText t;
  const int length = pick(rng, 12) == 0 ? 1020 + pick(rng, 10) : 1 + pick(rng, 12);
  for (int i = 0; i < length; ++i) textPiece(rng, t, '"');
  return t;
}

const char* typeOf(Kind kind) {
  switch (kind) {
    case Kind::Flag:
      return "bool";
    case Kind::Integer:
      return "int";
    case Kind::Choice:
      return "choice";
    case Kind::Text:
      return "string";
  }
  return nullptr;
}

// The reference's reading of the categories: the table after them, or the error that stops them.
struct RefOutcome {
  std::vector<RefValue> values;
  std::string error;  // "" / "setting" / "internal" / "assert" / "encoding"
  std::string errorCategory;
};

std::vector<RefValue> refDefaults(const std::vector<RefRow>& rows) {
  std::vector<RefValue> values(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    values[i].number = rows[i].number;
    if (rows[i].text != nullptr) values[i].text = rows[i].text;
  }
  return values;
}

std::string numberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Applies one setting; false (with the error set) when it stops the category.
bool refApply(const std::vector<RefRow>& rows, const GenSetting& s, const std::string& category, RefOutcome& out) {
  if (!s.isSetting) return true;
  std::optional<std::string> value;
  if (s.value) {
    const Decoded decoded = refDecode(s.value->xml);
    if (!decoded.error.empty()) {
      out.error = decoded.error;
      return false;
    }
    value = decoded.text;
  }
  if (!s.nameXml || s.nameXml->empty() || !value) return true;
  const std::string& name = *s.nameXml;
  const int row = refFind(rows, name);
  auto fail = [&](const char* kind) {
    out.error = kind;
    out.errorCategory = category;
    return false;
  };
  auto setChoiceName = [&](const std::string& text) {
    for (int c = 0; c < 2; ++c) {
      if (equalNoCase(Choices[c], text)) {
        out.values[row].number = c;
        return true;
      }
    }
    return fail("setting");
  };
  auto setInteger = [&](KivInt v) {
    if (rows[row].kind == Kind::Choice && v != 0 && v != 1) return fail("setting");
    if (rows[row].kind == Kind::Text) {
      out.values[row].text = std::to_string(v);
    } else {
      out.values[row].number = v;
    }
    return true;
  };
  auto setText = [&](const std::string& text) {
    switch (rows[row].kind) {
      case Kind::Text:
        out.values[row].text = text;
        return true;
      case Kind::Choice:
        return setChoiceName(text);
      case Kind::Flag:
        out.values[row].number = text == "true" ? 1 : 0;
        return true;
      case Kind::Integer: {
        const std::optional<KivInt> v = refInt(text);
        if (!v) return fail("setting");
        out.values[row].number = *v;
        return true;
      }
    }
    return true;
  };
  if (!s.type) {
    if (row < 0) return fail("internal");
    if (rows[row].kind == Kind::Integer && !refInt(*value)) return fail("setting");
    return setText(*value);
  }
  const std::string& type = *s.type;
  if (type == "bool") {
    if (row < 0) return fail("setting");
    if (rows[row].kind == Kind::Text) {
      out.values[row].text = *value == "true" ? "true" : "false";
      return true;
    }
    return setInteger(*value == "true" ? 1 : 0);
  }
  if (type == "int" || type == "choice") {
    const std::optional<KivInt> v = refInt(*value);
    if (!v || row < 0) return fail("setting");
    return setInteger(*v);
  }
  if (type == "double") {
    const std::optional<double> v = refNum(*value);
    if (!v || row < 0) return fail("setting");
    switch (rows[row].kind) {
      case Kind::Flag:
        out.values[row].number = *v != 0 ? 1 : 0;
        return true;
      case Kind::Text:
        out.values[row].text = numberText(*v);
        return true;
      default: {
        const double whole = std::trunc(*v);
        if (!(whole >= -9007199254740991.0 && whole <= 9007199254740991.0)) return fail("setting");
        return setInteger(static_cast<KivInt>(whole));
      }
    }
  }
  if (type == "string") {
    if (row < 0) return fail("setting");
    return setText(*value);
  }
  return true;
}

RefOutcome refRead(const std::vector<RefRow>& rows, const std::vector<GenCategory>& categories,
                   const std::vector<const char*>& handlers, std::vector<RefValue> start) {
  RefOutcome out;
  out.values = std::move(start);
  for (const char* handler : handlers) {
    for (const GenCategory& category : categories) {
      if (category.name != handler) continue;
      for (const GenSetting& s : category.settings)
        if (!refApply(rows, s, handler, out)) return out;
      break;
    }
  }
  return out;
}

// Setting names: a row's name in some letter case, written with a reference now and then, or a
// name no row has.
// The rows that make a run do more than keep the value: export files, write the engine's model,
// configure the interpreter, switch the process to cloud mode, move the resolver path (which the
// language pass over the next settings file already follows).
bool actsOnRuns(const char* name) {
  for (const char* acting :
       {"run_exportExternalData", "run_exportInternalData", "run_engineExportExtension", "VMConfig", "cloudMode",
        "run_maxErrors", "mainNewEngineEnv", "skipAssert", "resolverPath"})
    if (std::strcmp(name, acting) == 0) return true;
  return false;
}

GenSetting makeSetting(Rng& rng, const std::vector<RefRow>& rows, bool allowErrors, bool forRuns = false) {
  GenSetting s;
  const int roll = pick(rng, 100);
  if (roll < 4) s.isSetting = false;
  const bool unknown = allowErrors && roll >= 4 && roll < 7;
  int row = pick(rng, static_cast<int>(rows.size()));
  while (forRuns && actsOnRuns(rows[row].name)) row = pick(rng, static_cast<int>(rows.size()));
  std::string name = unknown ? std::string("noSuch") + rows[row].name : rows[row].name;
  for (char& c : name)
    if (pick(rng, 6) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (pick(rng, 30) != 0) {
    AttrText n = asAttribute(rng, name);
    if (pick(rng, 25) == 0) n.piece("&#233;", "&#233;");  // the name is not decoded: no row
    s.nameFile = n.file;
    s.nameXml = n.xml;
  }
  const Kind kind = rows[row].kind;
  // Mostly the row's own type or none; now and then another type or one the reader skips.
  const int t = pick(rng, 20);
  bool asNumber = false;
  if (t < 10) {
    s.type = typeOf(kind);
  } else if (t < 15) {
    // untyped
  } else if (t < 17) {
    s.type = "double";
    asNumber = kind != Kind::Text;
  } else if (t < 18) {
    s.type = pick(rng, 2) == 0 ? "Bool" : "float";
  } else if (kind == Kind::Flag || kind == Kind::Integer || kind == Kind::Choice) {
    // A kind of its word's family: int for a flag, bool for an integer, int for a choice.
    s.type = kind == Kind::Integer ? "bool" : "int";
  } else {
    s.type = typeOf(kind);
  }
  Kind valueKind = kind;
  if (allowErrors && pick(rng, 10) == 0) {
    // Any type with a value of any kind: a text row given a flag or an integer, a flag or an
    // integer row given a text.
    static const char* const types[] = {"bool", "int", "string", "choice", "double"};
    s.type = types[pick(rng, 5)];
    valueKind = static_cast<Kind>(pick(rng, 4));
    asNumber = *s.type == "double";
  }
  if (pick(rng, 30) != 0) s.value = valueFor(rng, valueKind, asNumber);
  // An empty value: an empty text, the integer or number 0.
  if (pick(rng, 40) == 0) s.value = AttrText{};
  if (!allowErrors) {
    // Without errors: a setting that every rule takes, else one without value (which is skipped).
    RefOutcome scratch;
    scratch.values = refDefaults(rows);
    if (!refApply(rows, s, "language", scratch)) s.value.reset();
  }
  return s;
}

// ---- writing the file --------------------------------------------------------------------------

enum class Encoding { Utf8, Utf16Le, Utf16Be, Utf16LeMark, Utf16BeMark };

std::string attribute(Rng& rng, const char* name, const std::string& text) {
  static const char* const spaces[] = {" ", "\n    ", "\t", "  "};
  const std::string before = spaces[pick(rng, 4)];
  const std::string eq = pick(rng, 4) == 0 ? " = " : "=";
  return before + name + eq + "\"" + text + "\"";
}

std::string settingsFileText(Rng& rng, const std::vector<GenCategory>& categories, bool declaration) {
  std::string text;
  if (declaration) {
    static const char* const decls[] = {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                        "<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>"};
    text += decls[pick(rng, 3)];
    text += "\n";
  }
  if (pick(rng, 3) == 0) text += "<!-- settings, written by a generator -->\n";
  if (pick(rng, 4) == 0) text += "<?note before the root?>\n";
  text += "<settings version=\"2\">\n";
  for (const GenCategory& category : categories) {
    text += "  <category" + attribute(rng, "name", category.name) + ">\n";
    if (pick(rng, 3) == 0) text += "    <![CDATA[<setting name=\"warnings\" value=\"false\"/>]]>\n";
    for (const GenSetting& s : category.settings) {
      if (pick(rng, 6) == 0) text += "    <!-- <setting name=\"names\" value=\"true\"/> -->\n";
      text += std::string("    <") + (s.isSetting ? "setting" : "other");
      std::vector<std::string> attributes;
      if (s.nameFile) attributes.push_back(attribute(rng, "name", *s.nameFile));
      if (s.type) attributes.push_back(attribute(rng, "type", *s.type));
      if (s.value) attributes.push_back(attribute(rng, "value", s.value->file));
      std::shuffle(attributes.begin(), attributes.end(), rng);
      for (const std::string& a : attributes) text += a;
      if (pick(rng, 5) == 0) {
        // Content the reader does not look into: a nested setting and a text.
        text += "> text <setting name=\"warnings\" value=\"false\"/></" +
                std::string(s.isSetting ? "setting" : "other") + ">\n";
      } else {
        text += pick(rng, 2) == 0 ? "/>\n" : " />\n";
      }
    }
    text += "  </category>\n";
  }
  text += "</settings>\n";
  return text;
}

std::string encode(const std::string& utf8, Encoding encoding) {
  if (encoding == Encoding::Utf8) return utf8;
  std::u16string units;
  for (char32_t c : codePoints(utf8)) {
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  const bool big = encoding == Encoding::Utf16Be || encoding == Encoding::Utf16BeMark;
  std::string out;
  if (encoding == Encoding::Utf16LeMark) out += "\xff\xfe";
  if (encoding == Encoding::Utf16BeMark) out += "\xfe\xff";
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
  }
  return out;
}

// ---- comparing the table ---------------------------------------------------------------------------

std::string describe(const RefValue& v) { return v.text ? "\"" + *v.text + "\"" : std::to_string(v.number); }

std::string describeTable(KivQelSettingTable* table, KivInt row, Kind kind) {
  const KivQelSettingRecord& record = table->getRecord(row);
  if (kind == Kind::Text) return record.current.s != nullptr ? "\"" + std::string(record.current.s) + "\"" : "0";
  return std::to_string(record.current.i);
}

RefValue tableValue(KivQelSettingTable* table, KivInt row, Kind kind) {
  RefValue v;
  const KivQelSettingRecord& record = table->getRecord(row);
  if (kind == Kind::Text) {
    if (record.current.s != nullptr) v.text = record.current.s;
  } else {
    v.number = record.current.i;
  }
  return v;
}

// The error kind of what the reader raised.
std::string errorKind(const KivException& e, std::string& category) {
  if (dynamic_cast<const KivQelAssertFailed*>(&e) != nullptr) return "assert";
  const std::string message = e.getMessage();
  if (message.find("multi-byte") != std::string::npos) return "encoding";
  if (message.find("(setting \"") != std::string::npos) {
    category = message.substr(0, message.find(": "));
    if (category.size() > 20) category = message;
    return "setting";
  }
  if (message.find("no setting") != std::string::npos) return "internal";
  return "other: " + message;
}

// ---- the fixture -----------------------------------------------------------------------------------

class SettingsFilesSweepTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("settings_sweep_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    env_.end();
    fs::remove_all(folder_);
  }

  KivQelSettingsI* freshSettings() {
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    return new (env) KivQelSettingsI(env, handler);
  }

  // Reads the text and applies the language and run categories as a model does; the error kind.
  std::string readInto(KivQelSettingsI* settings, const std::string& bytes, std::string& category) {
    XmlSettingsConstI reader(env_.getImpl(), "sweep.ops");
    SettingsHandlerQel language(settings->getTable());
    RunSettingsHandlerQel run(settings->getTable());
    try {
      std::istringstream in(bytes);
      reader.readDocument(in);
      reader.applySettings(language);
      reader.applySettings(run);
    } catch (const KivException& e) {
      return errorKind(e, category);
    }
    return "";
  }

  void expectTable(KivQelSettingsI* settings, const std::vector<RefRow>& rows, const std::vector<RefValue>& expected,
                   const std::string& context) {
    KivQelSettingTable* table = settings->getTable();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const RefValue got = tableValue(table, static_cast<KivInt>(i), rows[i].kind);
      EXPECT_EQ(got, expected[i]) << context << " row " << rows[i].name << ": read "
                                  << describeTable(table, static_cast<KivInt>(i), rows[i].kind) << ", expected "
                                  << describe(expected[i]);
    }
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path file = folder_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  KivEnv env_;
  std::ostringstream out_;
  fs::path folder_;
};

// The table written back as a settings file through the XML document model, each value in the form
// the reader decodes to it.
std::string writeBack(KivQelSettingTable* table, const std::vector<RefRow>& rows) {
  KivXmlDocument document;
  auto* root = new KivXmlElement("settings");
  auto* category = new KivXmlElement("category");
  category->appendAttribute(new KivXmlAttribute("name", "language"));
  root->addChild(category);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RefValue v = tableValue(table, static_cast<KivInt>(i), rows[i].kind);
    std::string text;
    if (rows[i].kind == Kind::Text) {
      if (!v.text) continue;
      for (char c : *v.text) text += c == '&' ? std::string("&amp;") : std::string(1, c);
    } else if (rows[i].kind == Kind::Flag) {
      text = v.number != 0 ? "true" : "false";
    } else {
      text = std::to_string(v.number);
    }
    auto* setting = new KivXmlElement("setting");
    setting->appendAttribute(new KivXmlAttribute("name", rows[i].name));
    setting->appendAttribute(new KivXmlAttribute("type", typeOf(rows[i].kind)));
    setting->appendAttribute(new KivXmlAttribute("value", text.c_str()));
    category->addChild(setting);
  }
  document.addChild(root);
  std::ostringstream out;
  document.write(out);
  EXPECT_TRUE(out.good());
  return out.str();
}

TEST_F(SettingsFilesSweepTest, LanguageAndRunFilesGiveWhatTheySay) {
  const std::vector<RefRow> rows = refRows();
  const auto [firstSeed, seeds] = sweepSeeds(1, seedCount(1500, 30000));
  int errors = 0, clean = 0;
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(static_cast<unsigned>(seed) * 7919u);
    const bool allowErrors = seed % 3 == 0;
    std::vector<GenCategory> categories;
    const int count = 1 + pick(rng, 4);
    static const char* const names[] = {"language", "run", "language", "run", "sorvo", "Language", "cp"};
    for (int c = 0; c < count; ++c) {
      GenCategory category{names[pick(rng, 7)], {}};
      const int settings = pick(rng, 14);
      for (int k = 0; k < settings; ++k) category.settings.push_back(makeSetting(rng, rows, allowErrors));
      categories.push_back(std::move(category));
    }
    const auto encoding = static_cast<Encoding>(pick(rng, 5));
    const bool declaration = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be || pick(rng, 2) == 0;
    const std::string text = settingsFileText(rng, categories, declaration);
    const std::string bytes = encode(text, encoding);
    const std::string context =
        "seed " + std::to_string(seed) + " encoding " + std::to_string(static_cast<int>(encoding)) + "\n" + text;

    const RefOutcome expected = refRead(rows, categories, {"language", "run"}, refDefaults(rows));
    KivQelSettingsI* settings = freshSettings();
    std::string category;
    const std::string error = readInto(settings, bytes, category);
    EXPECT_EQ(error, expected.error) << context;
    if (expected.error == "setting") {
      EXPECT_EQ(category, expected.errorCategory) << context;
    }
    expectTable(settings, rows, expected.values, context);
    if (!error.empty()) {
      ++errors;
      continue;
    }
    ++clean;
    // Written back and read again: the same values.
    const std::string back = writeBack(settings->getTable(), rows);
    KivQelSettingsI* again = freshSettings();
    std::string againCategory;
    EXPECT_EQ(readInto(again, back, againCategory), "") << context << "\nwritten back:\n" << back;
    // A flag holding another word than 0 or 1 (set by an integer) is written back as true.
    std::vector<RefValue> truths = expected.values;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == Kind::Flag) truths[i].number = truths[i].number != 0 ? 1 : 0;
    expectTable(again, rows, truths, context + "\nwritten back:\n" + back);
  }
  // Both kinds of file came up.
  EXPECT_GT(errors, 0);
  EXPECT_GT(clean, 0);
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// A setting whose type is not its row's keeps the row's word: a text row takes a flag or an
// integer as text, a flag or integer row takes a text as a setting without type does.
TEST_F(SettingsFilesSweepTest, ValuesOfAnotherTypeKeepTheRowsWord) {
  const struct {
    const char* setting;
    const char* row;
    RefValue expected;
  } cases[] = {
      {"<setting name=\"mainEndEnabled\" type=\"string\" value=\"false\"/>", "mainEndEnabled", {0, std::nullopt}},
      {"<setting name=\"forceUsage\" type=\"string\" value=\"true\"/>", "forceUsage", {1, std::nullopt}},
      {"<setting name=\"displayWidth\" type=\"string\" value=\"120\"/>", "displayWidth", {120, std::nullopt}},
      {"<setting name=\"VMConfig\" type=\"bool\" value=\"true\"/>", "VMConfig", {0, "true"}},
      {"<setting name=\"run_engineLog\" type=\"int\" value=\"-12\"/>", "run_engineLog", {0, "-12"}},
      {"<setting name=\"tmpDir\" type=\"choice\" value=\"maxint\"/>", "tmpDir", {0, "9007199254740991"}},
  };
  const std::vector<RefRow> rows = refRows();
  for (const auto& c : cases) {
    KivQelSettingsI* settings = freshSettings();
    std::string category;
    EXPECT_EQ(
        readInto(settings, "<settings><category name=\"language\">" + std::string(c.setting) + "</category></settings>",
                 category),
        "")
        << c.setting;
    const int row = refFind(rows, c.row);
    EXPECT_EQ(tableValue(settings->getTable(), row, rows[row].kind), c.expected) << c.setting;
  }
  // A text that is no integer for an integer row is the settings error.
  KivQelSettingsI* settings = freshSettings();
  std::string category;
  EXPECT_EQ(readInto(settings,
                     "<settings><category name=\"run\"><setting name=\"run_maxErrors\" type=\"string\" "
                     "value=\"many\"/></category></settings>",
                     category),
            "setting");
  EXPECT_EQ(category, "run");
  EXPECT_EQ(settings->getTable()->getRecord(KivQelSettingRunMaxErrors).current.i, 50);
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// ---- the solvers' parameters -------------------------------------------------------------------

enum class ParamKind { Int, Long, Num, Str, None };

// LP/MIP parameters by the names settings files use, with the library's ranges.
struct LpParam {
  const char* name;
  int id;
  ParamKind kind;
  double min, max;
};

const LpParam LpParams[] = {
    {"threads", SVO_PARAM_THREADS, ParamKind::Int, 0, 1024},
    {"cuts", SVO_PARAM_CUTS, ParamKind::Int, -1, 1},
    {"rootalg", SVO_PARAM_ROOTALG, ParamKind::Int, -1, 9},
    {"nodealg", SVO_PARAM_NODEALG, ParamKind::Int, -1, 9},
    {"randomseed", SVO_PARAM_RANDOMSEED, ParamKind::Int, 0, 2147483647.0},
    {"mipgap", SVO_PARAM_MIPGAP, ParamKind::Num, 0, 1},
    {"inttol", SVO_PARAM_INTTOL, ParamKind::Num, 0, 0.5},
    {"timelimit", SVO_PARAM_TIMELIMIT, ParamKind::Num, 0, 1e75},
    {"nodelimit", SVO_PARAM_NODELIMIT, ParamKind::Long, 0, 9.3e18},
    {"itlimit", SVO_PARAM_ITLIMIT, ParamKind::Long, 0, 9.3e18},
    {"workdir", SVO_PARAM_WORKDIR, ParamKind::Str, 0, 0},
    {"noSuchParameter", 0, ParamKind::None, 0, 0},
};

// The value a parameter holds, as the reference keeps it.
struct ParamValue {
  double number = 0;
  std::string text;
  bool operator==(const ParamValue& other) const { return number == other.number && text == other.text; }
};

void PrintTo(const ParamValue& v, std::ostream* os) { *os << v.number << " \"" << v.text << "\""; }

ParamValue lpValue(KivSorvoI* sorvo, const LpParam& p) {
  ParamValue v;
  switch (p.kind) {
    case ParamKind::Int:
      // The library's own value: settings files set it so (the algorithm parameters' enumerations
      // of the solver object's getter do not apply).
      v.number = sorvo->getRawIntParam(p.id);
      break;
    case ParamKind::Long:
      v.number = static_cast<double>(sorvo->getLongParam(p.id));
      break;
    case ParamKind::Num:
      v.number = sorvo->getNumParam(p.id);
      break;
    case ParamKind::Str:
      v.text = sorvo->getStrParam(p.id);
      break;
    case ParamKind::None:
      break;
  }
  return v;
}

// One generated setting of a solver category: its type (or none) and value text.
struct SolverSetting {
  int param;
  std::optional<std::string> type;
  std::string value;
};

// The LP/MIP rule: false when the setting is the settings error. The value is set in `values`.
bool refLpApply(const SolverSetting& s, std::vector<ParamValue>& values) {
  const LpParam& p = LpParams[s.param];
  ParamValue& target = values[static_cast<std::size_t>(s.param)];
  auto setNumber = [&](long double v, bool integral) {
    switch (p.kind) {
      case ParamKind::Int:
      case ParamKind::Long: {
        const long double whole = integral ? v : std::trunc(v);
        const long double limit = p.kind == ParamKind::Int ? 2147483647.0L : 9223372036854775807.0L;
        if (!(whole >= -limit - 1 && whole <= limit)) return false;
        if (whole < p.min || whole > p.max) return false;
        target.number = static_cast<double>(whole);
        return true;
      }
      case ParamKind::Num:
        if (std::isnan(static_cast<double>(v)) || v < p.min || v > p.max) return false;
        target.number = static_cast<double>(v);
        return true;
      default:
        return false;
    }
  };
  if (!s.type) {
    if (p.kind == ParamKind::Str) {
      if (s.value.size() >= SVO_STR_PARAM_MAX) return false;
      target.text = s.value;
      return true;
    }
    if (p.kind == ParamKind::Int) {
      const std::optional<KivInt> v = refInt(s.value);
      return v && setNumber(static_cast<long double>(*v), true);
    }
    const std::optional<double> v = refNum(s.value);
    return v && setNumber(*v, false);
  }
  if (*s.type == "bool") return setNumber(s.value == "true" ? 1 : 0, true);
  if (*s.type == "int" || *s.type == "choice") {
    const std::optional<KivInt> v = refInt(s.value);
    return v && setNumber(static_cast<long double>(*v), true);
  }
  if (*s.type == "double") {
    const std::optional<double> v = refNum(s.value);
    return v && setNumber(*v, false);
  }
  if (*s.type == "string") {
    if (p.kind != ParamKind::Str || s.value.size() >= SVO_STR_PARAM_MAX) return false;
    target.text = s.value;
    return true;
  }
  return true;
}

std::string lpValueText(Rng& rng, const LpParam& p, std::optional<std::string>& type) {
  static const char* const types[] = {"int", "double", "bool", "string", "choice", "float"};
  const int t = pick(rng, 10);
  if (t < 3) {
    type.reset();
  } else if (t < 9) {
    type = p.kind == ParamKind::Num ? "double" : p.kind == ParamKind::Str ? "string" : "int";
  } else {
    type = types[pick(rng, 6)];
  }
  if (p.kind == ParamKind::Str || (type && *type == "string")) {
    if (pick(rng, 15) == 0) return std::string(SVO_STR_PARAM_MAX - 1 + pick(rng, 2), 'w');
    static const char* const dirs[] = {"/tmp", ".", "work dir", "a;b", "$HOME", "C:\\temp"};
    return dirs[pick(rng, 6)];
  }
  if (type && *type == "bool") return pick(rng, 2) == 0 ? "true" : "false";
  const double span[] = {p.min, p.max, p.min - 1, p.max + 1, std::floor((p.min + p.max) / 2)};
  const int which = pick(rng, 7);
  if (which == 5) return "true";
  if (which == 6) return pick(rng, 2) == 0 ? "2.7" : "-2.7";
  const double v = span[which];
  if (p.kind == ParamKind::Long && (which == 1 || which == 3))
    return which == 1 ? "9223372036854775807" : (pick(rng, 2) == 0 ? "9e18" : "1e19");
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

// CP parameters by name, with their ranges and value names.
struct CpParam {
  const char* name;
  KivInt id;
  bool integer;
  double min, max;
  std::vector<std::pair<const char*, int>> names;
};

const std::vector<CpParam>& cpParams() {
  static const std::vector<CpParam> params = {
      {"WarningLevel", 90, true, 0, 3, {}},
      {"StrongMaxTuples", 76, true, 0, 9007199254740991.0, {}},
      {"PresolveIterations", 106, true, 1, 9007199254740991.0, {}},
      {"ModelAnonymizer", 77, true, 0, 1, {{"Off", 0}, {"On", 1}}},
      {"ConflictDefinition", 102, true, 40, 42, {{"Infeasible", 40}, {"Hard", 41}, {"ComplementaryFeasible", 42}}},
      {"LogVerbosity", 11, true, 20, 23, {{"Quiet", 20}, {"Terse", 21}, {"Normal", 22}, {"Verbose", 23}}},
      {"RestartProofEmphasis", 1007, false, 0, 1, {}},
      {"DynamicProbingStrength", 1005, false, 0.001, 1000, {}},
      {"TimeLimit", 1003, false, 0, HUGE_VAL, {}},
      {"NoSuchCpParameter", -1, false, 0, 0, {}},
  };
  return params;
}

// The CP rule: false when the setting is the settings error.
bool refCpApply(const SolverSetting& s, std::vector<double>& values) {
  const CpParam& p = cpParams()[static_cast<std::size_t>(s.param)];
  if (p.id < 0) return true;
  double& target = values[static_cast<std::size_t>(s.param)];
  auto set = [&](double v) {
    // The largest integer a parameter takes stands for any larger one.
    if (p.integer && p.max == 9007199254740991.0 && v > p.max) v = p.max;
    if (!(v >= p.min && v <= p.max)) return false;
    target = v;
    return true;
  };
  auto byName = [&](const std::string& text) {
    for (const auto& [name, value] : p.names)
      if (equalNoCase(name, text)) return set(value);
    return false;
  };
  if (!s.type) {
    if (s.value == "true" || s.value == "false") return set(s.value == "true" ? 1 : 0);
    if (!p.names.empty()) return byName(s.value);
    if (p.integer) {
      const std::optional<KivInt> v = refInt(s.value);
      return v && set(static_cast<double>(*v));
    }
    const std::optional<double> v = refNum(s.value);
    return v && set(*v);
  }
  if (*s.type == "bool") return set(s.value == "true" ? 1 : 0);
  if (*s.type == "int" || *s.type == "choice") {
    const std::optional<KivInt> v = refInt(s.value);
    return v && set(static_cast<double>(*v));
  }
  if (*s.type == "double") {
    const std::optional<double> v = refNum(s.value);
    return v && set(*v);
  }
  if (*s.type == "string") {
    if (!p.names.empty()) return byName(s.value);
    const std::optional<double> v = refNum(s.value);
    return v && set(*v);
  }
  return true;
}

std::string cpValueText(Rng& rng, const CpParam& p, std::optional<std::string>& type) {
  const int t = pick(rng, 10);
  if (t < 3) {
    type.reset();
  } else if (t < 5 && !p.names.empty()) {
    type = "string";
  } else if (t < 9) {
    type = p.integer ? "int" : "double";
  } else {
    type = pick(rng, 2) == 0 ? "bool" : "float";
  }
  if (type && *type == "bool") return pick(rng, 2) == 0 ? "true" : "false";
  if (!p.names.empty() && (!type || *type == "string") && pick(rng, 4) != 0) {
    if (pick(rng, 8) == 0) return "Loud";
    std::string name = p.names[static_cast<std::size_t>(pick(rng, static_cast<int>(p.names.size())))].first;
    if (pick(rng, 3) == 0)
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  if (p.max == 9007199254740991.0 && pick(rng, 4) == 0)
    return pick(rng, 2) == 0 ? "9007199254740991" : "9007199254740992";
  const double below = p.integer ? p.min - 1 - (p.min == 0 ? 1 : 0) : p.min - (p.min > 0 ? p.min / 2 : 0.5);
  const double above = p.integer ? p.max + 1 : p.max + 0.5;
  const double span[] = {p.min, std::isinf(p.max) ? 1e30 : p.max, below, above, std::floor((p.min + p.max) / 2)};
  double v = span[pick(rng, 5)];
  if (std::isinf(v) || std::isnan(v)) v = 7;
  if (!p.integer && pick(rng, 4) == 0) return std::isinf(p.max) ? "Infinity" : "0.25";
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

// ---- projects ----------------------------------------------------------------------------------------

constexpr const char* LpModel =
    "int n = ...;\n"
    "dvar float+ x;\n"
    "minimize x;\n"
    "subject to { x >= n + OFFSET; }\n";

constexpr const char* CpModel =
    "using CP;\n"
    "int n = ...;\n"
    "dvar int x in 0..100000;\n"
    "minimize x;\n"
    "subject to { x >= n + OFFSET; }\n";

std::string modelText(bool cp, int offset) {
  std::string text = cp ? CpModel : LpModel;
  text.replace(text.find("OFFSET"), 6, std::to_string(offset));
  return text;
}

// A file name as an attribute of a project: its ampersands in the form the project decoding gives
// back, and (unless the name is part of a path of folders, which "#" would cut) some characters as
// references.
std::string xmlEscaped(const std::string& text, bool references = true) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      out += "&amp;amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (references && text.compare(i, 2, "\xc3\xa9") == 0) {
      out += "&#233;";
      ++i;
    } else if (references && (c == '/' || c == ' ')) {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else {
      out += c;
    }
  }
  return out;
}

// A reference to a file as a project names it: relative to the project's folder in one of several
// forms, from outside it, absolute, or with characters a shell would take for its own.
struct FileRef {
  std::string name;  // as the project names it
  fs::path file;     // where it resolves
};

FileRef placeFile(Rng& rng, const fs::path& project, const std::string& stem, const std::string& extension) {
  switch (pick(rng, 9)) {
    case 8: {
      // Characters beyond ASCII: written as they are, or (é) as a reference.
      const std::string accented = stem + "_mod\xc3\xa8le \xe2\x82\xac\xc3\xa9" + extension;
      return {accented, project / accented};
    }
    case 0:
      return {stem + extension, project / (stem + extension)};
    case 1:
      return {"sub/" + stem + extension, project / "sub" / (stem + extension)};
    case 2:
      return {"./" + stem + extension, project / (stem + extension)};
    case 3:
      return {"../shared/" + stem + extension, project.parent_path() / "shared" / (stem + extension)};
    case 4:
      return {(project.parent_path() / "abs" / (stem + extension)).string(),
              project.parent_path() / "abs" / (stem + extension)};
    case 5:
      return {"sub\\deeper\\" + stem + extension, project / "sub" / "deeper" / (stem + extension)};
    case 6: {
      const std::string odd = stem + " $HOME;`x`&'q'" + extension;
      return {odd, project / odd};
    }
    default:
      // Found along the resolver path only: its default folder, joined to the project's folder.
      return {stem + "_lib" + extension, project / "$QELROOT" / "lib" / (stem + "_lib" + extension)};
  }
}

// Cloud mode on for the scope's life when asked (it is off in every other test).
class CloudModeScope {
public:
  explicit CloudModeScope(bool on) { KivQelSetCloudMode(on); }
  ~CloudModeScope() { KivQelSetCloudMode(false); }
  CloudModeScope(const CloudModeScope&) = delete;
  CloudModeScope& operator=(const CloudModeScope&) = delete;
};

TEST_F(SettingsFilesSweepTest, ProjectsResolveTheirFilesAndReachTheirSolvers) {
  const std::vector<RefRow> rows = refRows();
  const auto [firstSeed, seeds] = sweepSeeds(1, seedCount(60, 600));
  int failures = 0, runs = 0;
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(static_cast<unsigned>(seed) * 104729u);
    const bool cp = seed % 2 == 0;
    const bool allowErrors = seed % 4 == 1;
    const fs::path root = folder_ / ("s" + std::to_string(seed));
    const fs::path project = root / "project";
    fs::create_directories(project);
    auto put = [&](const fs::path& file, const std::string& text) {
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << text;
    };
    // The model and the data, with decoys where a wrong resolution would look: the folder of the
    // resolver path when the file is in the project's folder.
    const FileRef model = placeFile(rng, project, "model", ".mod");
    const FileRef data = placeFile(rng, project, "data", ".dat");
    const int n = 1 + pick(rng, 50);
    put(model.file, modelText(cp, 0));
    put(data.file, "n = " + std::to_string(n) + ";\n");
    if (model.file.parent_path() == project)
      put(project / "$QELROOT" / "lib" / model.file.filename(), modelText(cp, 1000));
    if (data.file.parent_path() == project) put(project / "$QELROOT" / "lib" / data.file.filename(), "n = 5000;\n");

    // Settings files: the solver's category and the language's. The solver pass over every file
    // comes first, and its first refused setting stops the run; files of a run meant to succeed
    // keep only the settings the reference takes.
    const int fileCount = pick(rng, 3);
    std::vector<FileRef> settingsRefs;
    std::vector<GenCategory> languageCategories;
    std::vector<std::string> fileTexts;
    // The values before the files: the solvers' defaults, and the verbosity a run configuration
    // gives its CP solver.
    std::vector<ParamValue> lpFinal;
    std::vector<double> cpFinal;
    {
      KivSorvo sorvo(env_);
      for (const LpParam& p : LpParams)
        lpFinal.push_back(p.kind == ParamKind::None ? ParamValue{} : lpValue(sorvo.getImpl(), p));
      sorvo.end();
      KivCP solver(env_);
      for (const CpParam& p : cpParams()) cpFinal.push_back(p.id >= 0 ? solver.getImpl()->getParameterValue(p.id) : 0);
      solver.end();
      cpFinal[5] = 22;
    }
    std::string expectedError;
    for (int f = 0; f < fileCount; ++f) {
      settingsRefs.push_back(placeFile(rng, project, "settings" + std::to_string(f), ".ops"));
      std::string text =
          "<?xml version=\"1.0\"?>\n<settings>\n  <category name=\"" + std::string(cp ? "cp" : "sorvo") + "\">\n";
      for (int k = 1 + pick(rng, 6); k > 0 && expectedError.empty(); --k) {
        SolverSetting s;
        if (cp) {
          s.param = pick(rng, static_cast<int>(cpParams().size()));
          s.value = cpValueText(rng, cpParams()[static_cast<std::size_t>(s.param)], s.type);
        } else {
          s.param = pick(rng, static_cast<int>(std::size(LpParams)));
          s.value = lpValueText(rng, LpParams[s.param], s.type);
        }
        std::vector<ParamValue> lpTry = lpFinal;
        std::vector<double> cpTry = cpFinal;
        const bool ok = cp ? refCpApply(s, cpTry) : refLpApply(s, lpTry);
        if (!ok && !allowErrors) continue;
        std::string name = cp ? cpParams()[static_cast<std::size_t>(s.param)].name : LpParams[s.param].name;
        for (char& c : name)
          if (pick(rng, 4) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += "    <setting name=\"" + name + "\"" + (s.type ? " type=\"" + *s.type + "\"" : "") + " value=\"" +
                xmlEscaped(s.value) + "\"/>\n";
        if (!ok) {
          expectedError = std::string(cp ? "cp" : "sorvo") + ": ";
          break;
        }
        lpFinal = lpTry;
        cpFinal = cpTry;
      }
      text += "  </category>\n";
      fileTexts.push_back(text);
      GenCategory language{"language", {}};
      for (int k = pick(rng, 4); k > 0; --k) language.settings.push_back(makeSetting(rng, rows, false, true));
      languageCategories.push_back(language);
    }
    // The language categories follow, after the solver pass over every file.
    std::vector<RefValue> tableExpected = refDefaults(rows);
    for (std::size_t f = 0; f < fileTexts.size(); ++f) {
      fileTexts[f] += "  <category name=\"language\">\n";
      for (const GenSetting& s : languageCategories[f].settings) {
        if (s.nameFile) {
          fileTexts[f] += std::string("    <") + (s.isSetting ? "setting" : "other") + " name=\"" + *s.nameFile + "\"" +
                          (s.type ? " type=\"" + *s.type + "\"" : "") +
                          (s.value ? " value=\"" + s.value->file + "\"" : "") + "/>\n";
        }
      }
      fileTexts[f] += "  </category>\n</settings>\n";
      if (expectedError.empty()) {
        RefOutcome outcome = refRead(rows, {languageCategories[f]}, {"language"}, tableExpected);
        ASSERT_EQ(outcome.error, "") << "seed " << seed;
        tableExpected = outcome.values;
      }
      put(settingsRefs[f].file, fileTexts[f]);
    }

    // The project: format 2 in the folder's ".qelproject", or a plain file of format 1.
    const bool plain = pick(rng, 3) == 0;
    std::string refs;
    // A plain project's references name elements by folder path; each element names its file in
    // its name attribute, so the path's last part is the file's name.
    std::string plainRefs, plainFolder;
    auto plainReference = [&](const char* kind, const FileRef& ref) {
      plainRefs += "      <ref name=\"files#" + xmlEscaped(ref.name, false) + "\"/>\n";
      plainFolder += "    <" + std::string(kind) + " name=\"" + xmlEscaped(ref.name, false) + "\"/>\n";
    };
    if (plain) {
      plainReference("model", model);
      plainReference("data", data);
      for (const FileRef& s : settingsRefs) plainReference("setting", s);
    } else {
      refs += "      <ref type=\"model\" name=\"" + xmlEscaped(model.name) + "\"/>\n";
      refs += "      <ref type=\"data\" name=\"" + xmlEscaped(data.name) + "\"/>\n";
      for (const FileRef& s : settingsRefs)
        refs += "      <ref type=\"setting\" name=\"" + xmlEscaped(s.name) + "\"/>\n";
    }
    const bool named = pick(rng, 2) == 0;
    const std::string configName = named ? "run &amp;#35;" + std::to_string(seed) : "";
    const std::string decodedName = "run #" + std::to_string(seed);
    std::string projectName;
    if (plain) {
      const fs::path file = project / "plain.prj";
      put(file,
          "<?xml version=\"1.0\"?>\n<projectDescription>\n  <configs>\n"
          "    <config name=\"other\" default=\"true\" category=\"other\"/>\n"
          "    <config name=\"" +
              (named ? configName : std::string("dflt")) + "\"" + (named ? "" : " default=\"true\"") + ">\n" +
              plainRefs + "    </config>\n  </configs>\n  <folder name=\"files\">\n" + plainFolder + "  </folder>\n" +
              "</projectDescription>\n");
      projectName = file.string();
    } else {
      put(project / ".qelproject",
          "<?xml version=\"1.0\"?>\n<project>\n  <configs>\n"
          "    <config name=\"other\" default=\"true\"/>\n"
          "    <config name=\"" +
              (named ? configName : std::string("dflt")) + "\" category=\"qel\"" + (named ? "" : " default=\"true\"") +
              ">\n" + refs + "    </config>\n  </configs>\n</project>\n");
      projectName = project.string();
    }
    const std::string context =
        "seed " + std::to_string(seed) + (cp ? " CP" : " LP") + " model " + model.name + " data " + data.name;

    // Now and then in cloud mode, where a run refuses every file name that is absolute or climbs
    // out of the folder it is resolved against, before it reads any file.
    const bool cloud = seed % 5 == 3;
    auto leaves = [](const std::string& name) {
      return name[0] == '/' || name[0] == '\\' || (name.size() > 2 && name[1] == ':') ||
             name.find("../") != std::string::npos || name.find("..\\") != std::string::npos;
    };
    bool refusedPath = cloud && (leaves(model.name) || leaves(data.name));
    for (const FileRef& ref : settingsRefs) refusedPath = refusedPath || (cloud && leaves(ref.name));
    if (refusedPath) expectedError = "KivQelRunConfiguration: the path";
    CloudModeScope cloudMode(cloud);
    KivEnv env;
    KivEnvI* e = env.getImpl();
    std::ostringstream log;
    e->setOutputStream(log);
    auto* p = new (e) KivQelProjectI(e, projectName.c_str());
    EXPECT_EQ(p->getKind(), plain ? 1 : 2) << context;
    KivQelRunConfigurationI* config = p->makeRunConfiguration(named ? decodedName.c_str() : nullptr);
    std::ostringstream out;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    config->setErrorHandler(handler);
    // Settings given to the run configuration receive what the files say, as its own would.
    KivQelSettingsI* given = nullptr;
    if (seed % 3 == 2) {
      given = new (e) KivQelSettingsI(e, handler);
      config->setSettings(given);
    }
    std::string error;
    KivQelModelI* made = nullptr;
    try {
      made = config->getModel();
    } catch (const KivException& x) {
      error = x.getMessage();
    }
    ++runs;
    if (!expectedError.empty()) {
      ++failures;
      EXPECT_EQ(error.rfind(expectedError, 0), 0u) << context << "\n" << error;
      EXPECT_FALSE(config->isClosed()) << context;
    } else {
      EXPECT_EQ(error, "") << context << "\n" << out.str();
    }
    // The solver holds what the files say (up to the refused setting).
    auto expectSolver = [&](const std::string& when) {
      if (cp) {
        KivCPI* solver = config->getCP();
        for (std::size_t i = 0; i < cpParams().size(); ++i) {
          if (cpParams()[i].id < 0) continue;
          EXPECT_EQ(solver->getParameterValue(cpParams()[i].id), cpFinal[i])
              << context << " " << when << " " << cpParams()[i].name;
        }
      } else {
        KivSorvoI* sorvo = config->getSorvo();
        for (std::size_t i = 0; i < std::size(LpParams); ++i) {
          if (LpParams[i].kind == ParamKind::None) continue;
          EXPECT_EQ(lpValue(sorvo, LpParams[i]), lpFinal[i]) << context << " " << when << " " << LpParams[i].name;
        }
      }
    };
    if (!refusedPath) expectSolver("read");
    if (made != nullptr) {
      // The language settings of the files.
      if (given != nullptr) {
        EXPECT_EQ(config->getSettings(), given) << context;
      }
      expectTable(config->getSettings(), rows, tableExpected, context);
      if (named) {
        EXPECT_EQ(made->getRunConfigurationName() != nullptr ? std::string(made->getRunConfigurationName()) : "",
                  decodedName)
            << context;
      }
      // The model and the data come from where the project says: n, and no decoy's offset. The
      // solver's parameters stay through generation and the solve.
      made->generate();
      expectSolver("generated");
      if (!cp && lpFinal[7].number >= 1 && lpFinal[9].number >= 1000 && lpFinal[8].number >= 1000) {
        KivSorvo sorvo(config->getSorvo());
        EXPECT_TRUE(sorvo.solve()) << context;
        EXPECT_DOUBLE_EQ(sorvo.getObjValue(), n) << context;
      } else if (cp && cpFinal[8] >= 1 && cpFinal[2] <= 100) {
        KivCP solver(config->getCP());
        EXPECT_TRUE(solver.solve()) << context;
        EXPECT_DOUBLE_EQ(solver.getObjValue(), n) << context;
      }
      expectSolver("solved");
    }
    delete config;
    env.end();
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(runs - failures, 0);
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// Error limits at the ends of the 64-bit range, as a settings file may give them: warnings switched
// back on from the most negative limit, and errors and warnings reported against either end.
TEST_F(SettingsFilesSweepTest, ErrorLimitsAtTheEndsOfTheirRange) {
  const struct {
    const char* settings;
    KivInt maxWarnings;
    bool warningShown;
  } cases[] = {
      {"<setting name=\"run_maxWarnings\" type=\"int\" value=\"-9223372036854775808\"/>"
       "<setting name=\"warnings\" type=\"bool\" value=\"true\"/>",
       std::numeric_limits<KivInt>::max(), true},
      {"<setting name=\"run_maxWarnings\" type=\"int\" value=\"-9223372036854775808\"/>"
       "<setting name=\"debuginfo\" type=\"bool\" value=\"true\"/>"
       "<setting name=\"warnings\" type=\"bool\" value=\"false\"/>",
       -std::numeric_limits<KivInt>::max(), false},
      {"<setting name=\"run_maxWarnings\" type=\"int\" value=\"-9223372036854775808\"/>",
       std::numeric_limits<KivInt>::min(), false},
      {"<setting name=\"run_maxWarnings\" type=\"int\" value=\"9223372036854775807\"/>",
       std::numeric_limits<KivInt>::max(), true},
  };
  for (const auto& c : cases) {
    KivQelSettingsI* settings = freshSettings();
    std::string category;
    EXPECT_EQ(
        readInto(settings, "<settings><category name=\"run\">" + std::string(c.settings) + "</category></settings>",
                 category),
        "")
        << c.settings;
    KivQelErrorHandlerI* handler = settings->getErrorHandler();
    EXPECT_EQ(handler->getMaxWarnings(), c.maxWarnings) << c.settings;
    out_.str("");
    KivQelMessageImpl warning(KivQelKeyId::INTERFACE_052_MODEL_SETTING_DEPRECATED);
    warning.addStringArgument("a").addStringArgument("b");
    handler->reportWarning(warning, nullptr);
    EXPECT_EQ(out_.str().find("deprecated") != std::string::npos || out_.str().find("\"a\"") != std::string::npos,
              c.warningShown)
        << c.settings << "\n"
        << out_.str();
  }
  // Errors and warnings counted before the file, then reported against the most negative and the
  // largest limit: none is "too many".
  for (const char* limit : {"-9223372036854775808", "9223372036854775807"}) {
    KivQelSettingsI* settings = freshSettings();
    KivQelMessageImpl before(KivQelKeyId::INTERFACE_003_MODEL_CANNOT_LOAD);
    settings->getErrorHandler()->reportError(before, nullptr);
    KivQelMessageImpl warned(KivQelKeyId::INTERFACE_052_MODEL_SETTING_DEPRECATED);
    warned.addStringArgument("a").addStringArgument("b");
    settings->getErrorHandler()->reportWarning(warned, nullptr);
    std::string category;
    EXPECT_EQ(readInto(settings,
                       "<settings><category name=\"run\"><setting name=\"run_maxErrors\" type=\"int\" value=\"" +
                           std::string(limit) + "\"/><setting name=\"run_maxWarnings\" type=\"int\" value=\"" + limit +
                           "\"/></category></settings>",
                       category),
              "");
    KivQelErrorHandlerI* handler = settings->getErrorHandler();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NO_THROW(handler->reportError(before, nullptr)) << limit;
      EXPECT_NO_THROW(handler->reportWarning(warned, nullptr)) << limit;
    }
    EXPECT_EQ(out_.str().find("Too many"), std::string::npos) << out_.str();
  }
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// What a script sees of the settings a file gave: every setting by name, and the changed ones
// listed by a for-in loop over the model's settings.
class SettingsFilesScriptSweepTest : public KivQelScriptTest {};

TEST_F(SettingsFilesScriptSweepTest, ScriptsSeeWhatTheFilesGave) {
  const std::vector<RefRow> rows = refRows();
  const auto [firstSeed, seeds] = sweepSeeds(1, seedCount(300, 3000));
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(static_cast<unsigned>(seed) * 15485863u);
    GenCategory category{"language", {}};
    for (int k = 1 + pick(rng, 12); k > 0; --k) category.settings.push_back(makeSetting(rng, rows, false, true));
    std::string text = "<settings><category name=\"language\">";
    for (const GenSetting& s : category.settings) {
      if (!s.nameFile) continue;
      text += std::string("<") + (s.isSetting ? "setting" : "other") + " name=\"" + *s.nameFile + "\"" +
              (s.type ? " type=\"" + *s.type + "\"" : "") + (s.value ? " value=\"" + s.value->file + "\"" : "") + "/>";
    }
    text += "</category></settings>";
    const RefOutcome expected = refRead(rows, {category}, {"language"}, refDefaults(rows));
    ASSERT_EQ(expected.error, "") << text;

    settings_ = nullptr;
    out_.str("");
    KivQelModelI* model = makeModel(
        "dvar float+ x;\nexecute {\n  var s = thisQelModel.settings;\n"
        "  for (var n in s._all) writeln(\"V \", n, \"=\", s[n], \"|\");\n"
        "  for (var n in s) writeln(\"C \", n);\n}\nminimize x;\n");
    XmlSettingsConstI reader(env_.getImpl(), "script.ops");
    std::istringstream in(text);
    reader.readDocument(in);
    SettingsHandlerQel language(settings()->getTable());
    reader.applySettings(language);
    model->generate();
    const std::string out = out_.str();
    std::string changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const RefValue& v = expected.values[i];
      std::string shown;
      switch (rows[i].kind) {
        case Kind::Flag:
          shown = v.number != 0 ? "true" : "false";
          break;
        case Kind::Integer:
          shown = v.number >= -1000000 && v.number <= 1000000 ? std::to_string(v.number) : "";
          break;
        case Kind::Choice:
          shown = Choices[v.number];
          break;
        case Kind::Text:
          shown = v.text ? *v.text : "null";
          break;
      }
      const std::string line = "V " + std::string(rows[i].name) + "=" + shown;
      EXPECT_NE(out.find(line + (shown.empty() && rows[i].kind == Kind::Integer ? "" : "|\n")), std::string::npos)
          << "seed " << seed << " " << text << "\nexpected " << line << "\n"
          << out;
      const bool isDefault = rows[i].kind == Kind::Text ? (v.text.has_value() == (rows[i].text != nullptr) &&
                                                           (!v.text || equalNoCase(*v.text, rows[i].text)))
                                                        : v.number == rows[i].number;
      if (!isDefault && rows[i].name[0] != '_') changed += "C " + std::string(rows[i].name) + "\n";
    }
    // The listed names, among the model's own warnings.
    std::string listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("C ", 0) == 0) listed += line + "\n";
    EXPECT_EQ(listed, changed) << "seed " << seed << " " << text;
  }
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// In cloud mode a project's run configuration refuses the model, data and settings files that
// leave the project's folder, before it reads any of them; out of cloud mode it reads them.
TEST_F(SettingsFilesSweepTest, CloudModeKeepsRunConfigurationsInTheirFolders) {
  write("shared/m.mod", modelText(false, 0));
  write("shared/n.dat", "n = 3;\n");
  write("p/m.mod", modelText(false, 0));
  write("p/n.dat", "n = 3;\n");
  write("p/s.ops", "<settings><category name=\"sorvo\"><setting name=\"threads\" value=\"2\"/></category></settings>");
  write("shared/s.ops",
        "<settings><category name=\"sorvo\"><setting name=\"threads\" value=\"2\"/></category></settings>");
  const std::string absolute = (folder_ / "shared" / "n.dat").string();
  const struct {
    const char* model;
    std::string data;
    const char* settings;
    const char* refused;  // the name refused in cloud mode, or null
  } cases[] = {
      {"m.mod", "n.dat", "s.ops", nullptr},
      {"../shared/m.mod", "n.dat", "s.ops", "../shared/m.mod"},
      {"m.mod", absolute, "s.ops", nullptr},
      {"m.mod", "n.dat", "..\\shared\\s.ops", "..\\shared\\s.ops"},
  };
  for (const auto& c : cases) {
    write("p/.qelproject",
          "<project><configs><config name=\"r\" category=\"qel\" default=\"true\">"
          "<ref type=\"model\" name=\"" +
              std::string(c.model) + "\"/><ref type=\"data\" name=\"" + c.data + "\"/><ref type=\"setting\" name=\"" +
              c.settings + "\"/></config></configs></project>");
    for (const bool cloud : {false, true}) {
      CloudModeScope scope(cloud);
      KivEnv env;
      KivEnvI* e = env.getImpl();
      auto* project = new (e) KivQelProjectI(e, (folder_ / "p").string().c_str());
      KivQelRunConfigurationI* config = project->makeRunConfiguration(nullptr);
      std::ostringstream out;
      config->setErrorHandler(new (e) KivQelDefaultErrorHandlerI(e, out));
      std::string error;
      try {
        config->getModel();
      } catch (const KivException& x) {
        error = x.getMessage();
      }
      const char* refused =
          cloud ? (c.refused != nullptr ? c.refused : (c.data == absolute ? absolute.c_str() : nullptr)) : nullptr;
      if (refused != nullptr) {
        EXPECT_EQ(error,
                  std::string("KivQelRunConfiguration: the path \"") + refused + "\" is not allowed in cloud mode.")
            << c.model;
        EXPECT_FALSE(config->isClosed());
      } else {
        EXPECT_EQ(error, "") << c.model << " " << c.data << " " << c.settings;
        EXPECT_EQ(config->getSorvo()->getIntParam(SVO_PARAM_THREADS), 2) << c.model;
      }
      delete config;
      env.end();
    }
  }
}

}  // namespace settings_files_sweep

namespace settings_files_sweep {

// Settings written by a script, by name in any case, read back from the table: flags by the value's
// truth, integers truncated, texts converted (null clears them), choices by value or by name.
TEST_F(SettingsFilesScriptSweepTest, ScriptWritesReachTheTable) {
  const std::vector<RefRow> rows = refRows();
  const auto [firstSeed, seeds] = sweepSeeds(1, seedCount(100, 1000));
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(static_cast<unsigned>(seed) * 32452843u);
    std::vector<RefValue> expected = refDefaults(rows);
    std::string body;
    for (int k = 1 + pick(rng, 10); k > 0; --k) {
      int row = pick(rng, static_cast<int>(rows.size()));
      while (actsOnRuns(rows[row].name)) row = pick(rng, static_cast<int>(rows.size()));
      std::string name = rows[row].name;
      for (char& c : name)
        if (pick(rng, 5) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string value;
      RefValue& target = expected[static_cast<std::size_t>(row)];
      switch (rows[row].kind) {
        case Kind::Flag: {
          static const char* const values[] = {"true", "false", "0", "1", "\"\"", "\"false\"", "null", "2.5"};
          static const int truths[] = {1, 0, 0, 1, 0, 1, 0, 1};
          const int v = pick(rng, 8);
          value = values[v];
          target.number = truths[v];
          break;
        }
        case Kind::Integer: {
          const int whole = pick(rng, 2000) - 1000;
          const bool fraction = pick(rng, 3) == 0;
          value = std::to_string(whole) + (fraction ? ".75" : "");
          target.number = whole;
          break;
        }
        case Kind::Choice: {
          static const char* const values[] = {"0", "1", "\"default\"", "\"LABELEDCONSTRAINTS\""};
          const int v = pick(rng, 4);
          value = values[v];
          target.number = v % 2;
          break;
        }
        case Kind::Text: {
          static const char* const values[] = {"null", "\"a b&c\"", "12", "true", "\"\xc3\xa9t\xc3\xa9\""};
          static const char* const texts[] = {nullptr, "a b&c", "12", "true", "\xc3\xa9t\xc3\xa9"};
          const int v = pick(rng, 5);
          value = values[v];
          target.text = texts[v] != nullptr ? std::optional<std::string>(texts[v]) : std::nullopt;
          break;
        }
      }
      body += "  s." + name + " = " + value + ";\n";
    }
    settings_ = nullptr;
    out_.str("");
    KivQelModelI* model = makeModel("dvar float+ x;\nexecute {\n  var s = thisQelModel.settings;\n" + body +
                                    "  writeln(\"done\");\n}\nminimize x;\n");
    try {
      model->generate();
    } catch (...) {
      ADD_FAILURE() << "raised\n" << body << out_.str();
    }
    EXPECT_NE(out_.str().find("done"), std::string::npos) << body << out_.str();
    // The debug report that "debuginfo" asks for turns warnings on when the model is extracted.
    if (expected[KivQelSettingDebugInfo].number != 0) expected[KivQelSettingWarnings].number = 1;
    KivQelSettingTable* table = settings()->getTable();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(tableValue(table, static_cast<KivInt>(i), rows[i].kind), expected[i])
          << "seed " << seed << " row " << rows[i].name << "\n"
          << body;
    }
  }
}

}  // namespace settings_files_sweep
