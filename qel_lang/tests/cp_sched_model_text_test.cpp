// The CP model text of the scheduling acceptance models, as the solver object exports it: every
// statement whole (no "?", no empty argument), every name declared before its use, and every call
// with the arguments of one of its catalog signatures (their count, and the kind of each argument
// that names a scheduling object).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"

namespace {

// Checks exported model text with a small parser of its own. The text is cut into tokens and
// grouped into statements, and a checker takes these one by one, matching calls against signatures
// read from the catalog rows and remembering the kind of each declared name. Statements must
// therefore be fed in text order, through one checker per text. Faults are collected, not thrown,
// so one run can report several. One test proves the checker on small texts; the other applies it
// to the exports of the acceptance models.
const std::filesystem::path ModelTextDir = "/work/shared/cp-acceptance";

std::string modelTextRead(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One signature of the catalog: the parameter types, how many of them may be left out, and
// whether the list is open.
struct ModelTextSignature {
  std::string result;
  std::vector<std::string> params;
  std::size_t optional = 0;
  bool open = false;
};

// Only spaces are cut, not tabs or newlines; a string of nothing but spaces comes back empty.
std::string modelTextTrim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  std::size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The function signatures of the catalog ("T name(P, P = v, ...)"), by name; the array, operator
// and constant forms are not calls of the text.
std::map<std::string, std::vector<ModelTextSignature>> modelTextCatalog() {
  // The macro reduces each included row to its signature string and a comma, so the include fills
  // this array; the other columns are dropped.
  static const char* const rows[] = {
#define ZOV_LA_CATALOG_ROW(cls, pos, signature, code, subKind, setTimes, shadowedBy, Behaviour) signature,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
  };
  std::map<std::string, std::vector<ModelTextSignature>> out;
  for (const char* row : rows) {
    const std::string text = row;
    const std::size_t open = text.find('(');
    const std::size_t space = text.find(' ');
    // Keeps only rows shaped like a call: a space before the first parenthesis and a closing one
    // at the very end. In "T name(P)" the space is at 1 and the parenthesis at 6, so the name is
    // the 4 characters from position 2.
    if (open == std::string::npos || text.back() != ')' || space == std::string::npos || space > open) continue;
    const std::string name = text.substr(space + 1, open - space - 1);
    // Drops operator forms, whose name does not start with a letter or underscore.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) continue;
    ModelTextSignature sig;
    sig.result = text.substr(0, space);
    std::stringstream params(text.substr(open + 1, text.size() - open - 2));
    for (std::string p; std::getline(params, p, ',');) {
      p = modelTextTrim(p);
      if (p == "..." || p == "..") {
        sig.open = true;
        continue;
      }
      if (p.empty()) continue;
      // A default value marks the parameter as optional, and only the type before " =" is kept.
      // "P, P = v, ..." gives two params, optional 1 and open true, so one argument or more will
      // do. Without a default, eq is npos and substr keeps the whole text.
      const std::size_t eq = p.find(" =");
      if (eq != std::string::npos) ++sig.optional;
      sig.params.push_back(modelTextTrim(p.substr(0, eq)));
    }
    // Overloads share a name, so each one is added to the list, never replacing another.
    out[name].push_back(sig);
  }
  return out;
}

struct ModelTextToken {
  enum Kind { Name, Number, Punct } kind;
  std::string text;
};

// The statements of the text, comments left out; a quoted name is one Name token. Answers false
// (with the fault) when the text cannot be cut into tokens.
bool modelTextStatements(const std::string& text, std::vector<std::vector<ModelTextToken>>& out, std::string& fault) {
  std::vector<ModelTextToken> current;
  // Counts open brackets of all three sorts together. A semicolon ends a statement only at depth
  // 0, so a whole "name { ...; ...; }" section stays one statement, closed by its last brace.
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i);
      if (i == std::string::npos) return fault = "open comment", false;
      i += 2;
    } else if (c == '"') {
      std::string name;
      // A backslash is dropped and the character after it taken as it is, so an escaped quote does
      // not end the name.
      for (++i; i < text.size() && text[i] != '"'; ++i) name += text[i] == '\\' ? text[++i] : text[i];
      if (i >= text.size()) return fault = "open quoted name", false;
      ++i;
      current.push_back({ModelTextToken::Name, name});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      current.push_back({ModelTextToken::Name, text.substr(i, j - i)});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // A number stops before "..", so "1..5" gives "1", ".." and "5", while "1.5" stays one
      // token. Letters are taken too, which keeps an exponent such as "1e5" whole.
      std::size_t j = i;
      while (j < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || (text[j] == '.' && text.compare(j, 2, "..") != 0)))
        ++j;
      current.push_back({ModelTextToken::Number, text.substr(i, j - i)});
      i = j;
    } else {
      std::string p(1, c);
      // Two-character operators are matched whole, so "==" is never seen as the "=" that marks a
      // declaration or a named argument.
      for (const char* two : {"..", "==", "!=", "<=", ">=", "=>", "&&", "||"})
        if (text.compare(i, 2, two) == 0) p = two;
      i += p.size();
      if (p == "(" || p == "[" || p == "{") ++depth;
      if (p == ")" || p == "]" || p == "}") --depth;
      current.push_back({ModelTextToken::Punct, p});
      if ((p == ";" && depth == 0) || (p == "}" && depth == 0)) {
        out.push_back(current);
        current.clear();
      }
    }
  }
  if (!current.empty()) return fault = "text after the last statement", false;
  return true;
}

// Used for fault messages only: tokens are parted by single spaces, and quoted names appear
// without their quotes.
std::string modelTextJoin(const std::vector<ModelTextToken>& s) {
  std::string out;
  for (const ModelTextToken& t : s) out += (out.empty() ? "" : " ") + t.text;
  return out;
}

// Whether a parameter of type p takes an object declared with kind k; kinds other than the
// scheduling ones are not checked.
bool modelTextAccepts(const std::string& p, const std::string& k) {
  // An empty kind, meaning unknown, is not in this set and so fits any parameter; doubt never
  // raises a fault. Among the listed kinds the match must be exact, except that a cumulAtom may
  // stand where a cumulExpr is asked for, but not the other way round.
  static const std::set<std::string> checked = {
      "intervalVar", "sequenceVar", "stateFunction",    "transitionMatrix", "stepFunction",       "segmentedFunction",
      "cumulAtom",   "cumulExpr",   "intervalVarArray", "sequenceVarArray", "intervalVarSelector"};
  if (!checked.count(k) || p == k) return true;
  return p == "cumulExpr" && k == "cumulAtom";
}

// Holds what is known after the statements read so far. Both declared and faults grow from call to
// call, so a new text needs a new object.
struct ModelTextCheck {
  std::map<std::string, std::vector<ModelTextSignature>> catalog = modelTextCatalog();
  std::map<std::string, std::string> declared;  // name -> kind
  std::vector<std::string> faults;

  // The arguments of the call whose "(" is at position open: their token ranges.
  static std::vector<std::pair<std::size_t, std::size_t>> arguments(const std::vector<ModelTextToken>& s,
                                                                    std::size_t open, std::size_t& close) {
    // Ranges are half open and leave out the commas. For the tokens "( a , b )" with open at 0 the
    // result is {1,2} and {3,4}, and close is 4. Commas inside nested brackets are at depth 2 or
    // more and do not split.
    std::vector<std::pair<std::size_t, std::size_t>> args;
    int depth = 0;
    std::size_t from = open + 1;
    for (std::size_t i = open; i < s.size(); ++i) {
      const std::string& t = s[i].text;
      if (s[i].kind != ModelTextToken::Punct) continue;
      if (t == "(" || t == "[" || t == "{") ++depth;
      if (t == ")" || t == "]" || t == "}") {
        if (--depth == 0) {
          // "()" gives no argument, but after a comma even an empty last range is kept, so "(a,)"
          // counts as two.
          if (i > from || !args.empty()) args.push_back({from, i});
          close = i;
          return args;
        }
      }
      if (t == "," && depth == 1) {
        args.push_back({from, i});
        from = i + 1;
      }
    }
    // The bracket was never closed: close is then past the last token, which also ends a caller's
    // loop that jumps to it.
    close = s.size();
    return args;
  }

  // The kind an expression of the text gives: the declared kind of a name, the result of a call
  // whose signatures agree on one; empty when unknown.
  std::string kindOf(const std::vector<ModelTextToken>& s, std::size_t a, std::size_t b) const {
    // An undeclared name has no kind, so it passes the signature check and is reported by
    // statement() as used too early.
    if (b == a + 1 && s[a].kind == ModelTextToken::Name) {
      auto d = declared.find(s[a].text);
      return d == declared.end() ? std::string() : d->second;
    }
    if (b > a + 1 && s[a].kind == ModelTextToken::Name && s[a + 1].text == "(" && s[b - 1].text == ")") {
      auto c = catalog.find(s[a].text);
      if (c == catalog.end()) return "";
      // Overloads with different result types leave the kind unknown, since the overload is not
      // resolved here.
      std::set<std::string> results;
      for (const ModelTextSignature& sig : c->second) results.insert(sig.result);
      return results.size() == 1 ? *results.begin() : "";
    }
    return "";
  }

  void fault(const std::vector<ModelTextToken>& s, const std::string& what) {
    faults.push_back(what + " in: " + modelTextJoin(s));
  }

  // Runs in a fixed order: stray punctuation first, then calls and names from left to right, and
  // the declaration last. The first fault reported depends on this order, and the test of the
  // checker compares only that one.
  void statement(const std::vector<ModelTextToken>& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::string& t = s[i].text;
      if (s[i].kind == ModelTextToken::Punct && t == "?") fault(s, "\"?\"");
      // Looks at neighbouring tokens only. "(" followed directly by ")" is allowed, as a call may
      // have no arguments.
      if (i + 1 < s.size() && s[i].kind == ModelTextToken::Punct && s[i + 1].kind == ModelTextToken::Punct) {
        const std::string& u = s[i + 1].text;
        if ((t == "(" || t == "[" || t == ",") && u == ",") fault(s, "empty argument");
        if (t == "," && (u == ")" || u == "]")) fault(s, "empty argument");
      }
    }
    // "name = expression;" declares name once the expression is read.
    std::size_t from = 0;
    std::string lhs;
    if (s.size() > 2 && s[0].kind == ModelTextToken::Name && s[1].text == "=") {
      lhs = s[0].text;
      from = 2;
    }
    // The contents of a section get the punctuation check above but no check of names or calls.
    if (s.size() > 1 && s[0].kind == ModelTextToken::Name && s[1].text == "{") return;  // a section
    for (std::size_t i = from; i < s.size(); ++i) {
      if (s[i].kind != ModelTextToken::Name) continue;
      const std::string& name = s[i].text;
      const bool call = i + 1 < s.size() && s[i + 1].text == "(";
      if (call) {
        // The loop goes on with the tokens inside the parentheses, so nested calls and the names
        // in them are checked in turn.
        checkCall(s, i);
        if (name == "transitionMatrix") {
          // The matrix's own text: its entries, never an empty list.
          std::size_t close = 0;
          if (arguments(s, i + 1, close).empty()) fault(s, "a transition matrix without its entries");
          // Jumps to the closing parenthesis, so the entries are not scanned for names.
          i = close;
        }
        continue;
      }
      // A name before "=" directly after "(" or "," labels an argument, as size does in
      // "intervalVar(optional, size=3)", and needs no declaration.
      const bool keyword =
          i + 1 < s.size() && s[i + 1].text == "=" && i > 0 && (s[i - 1].text == "(" || s[i - 1].text == ",");
      static const std::set<std::string> words = {"optional", "absent", "intervalmin", "intervalmax", "inf",
                                                  "intmin",   "intmax", "div",         "mod",         "in",
                                                  "not",      "and",    "or",          "true",        "false"};
      if (keyword || words.count(name)) continue;
      if (!declared.count(name)) fault(s, "\"" + name + "\" used before its declaration");
    }
    if (!lhs.empty()) {
      if (declared.count(lhs)) fault(s, "\"" + lhs + "\" declared twice");
      // Recorded only after the expression was scanned, so "a = f(a);" reports a as used before
      // its declaration. The range leaves out the final semicolon: "a = intervalVar();" has 6
      // tokens, and kindOf reads 2 up to 5, the call itself. A second declaration is reported, yet
      // its kind replaces the first.
      declared[lhs] = kindOf(s, 2, s.size() - 1);
    }
  }

  void checkCall(const std::vector<ModelTextToken>& s, std::size_t at) {
    const std::string& name = s[at].text;
    auto c = catalog.find(name);
    if (c == catalog.end()) return fault(s, "\"" + name + "\" is no function of the catalog");
    std::size_t close = 0;
    const auto args = arguments(s, at + 1, close);
    for (const ModelTextSignature& sig : c->second) {
      // Too few arguments even with every optional one left out. With two params and optional 1,
      // one argument passes (1 + 1 is not below 2) and none fails.
      if (args.size() + sig.optional < sig.params.size()) continue;
      if (args.size() > sig.params.size() && !sig.open) continue;
      bool fits = true;
      // Arguments beyond the listed params, possible only for an open signature, are counted but
      // their kinds are not checked.
      for (std::size_t k = 0; k < args.size() && k < sig.params.size(); ++k)
        fits = fits && modelTextAccepts(sig.params[k], kindOf(s, args[k].first, args[k].second));
      if (fits) return;
    }
    // Lists each argument as its tokens and its kind, so a mismatch can be read from the message;
    // an unknown kind shows as nothing after the colon, as in "[size = 3:]".
    std::string shown;
    for (auto [a, b] : args) {
      std::vector<ModelTextToken> arg(s.begin() + static_cast<std::ptrdiff_t>(a),
                                      s.begin() + static_cast<std::ptrdiff_t>(b));
      shown += "[" + modelTextJoin(arg) + ":" + kindOf(s, a, b) + "]";
    }
    fault(s, "no signature of \"" + name + "\" takes " + shown);
  }
};

// The check itself on texts with one fault each, and on a sound one.
TEST(CpSchedModelTextCheck, FindsEachFaultItLooksFor) {
  // Each faulty text is built so that the expected fault is reported first. In the one using a and
  // b too early, both kinds are unknown, so the call itself passes and the report about a leads.
  const struct {
    const char* text;
    const char* fault;  // the start of the first report, empty for none
  } cases[] = {
      {"a = intervalVar();\nb = intervalVar(optional, size=3);\nendBeforeStart(a, b);\n"
       "noOverlap(sequenceVar([a, b]), transitionMatrix(\n             0, 1,\n             1, 0), 1);\n",
       ""},
      {"a = intervalVar();\nendOf(?);\n", "\"?\""},
      {"a = intervalVar();\nnoOverlap(, a);\n", "empty argument"},
      {"a = intervalVar();\nspan(a, [a, ]);\n", "empty argument"},
      {"endBeforeStart(a, b);\na = intervalVar();\n", "\"a\" used before"},
      {"a = intervalVar();\na = intervalVar();\n", "\"a\" declared twice"},
      {"a = intervalVar();\nendBeforeStart(a);\n", "no signature of \"endBeforeStart\""},
      {"a = intervalVar();\nf = stateFunction();\nendBeforeStart(a, f);\n", "no signature of \"endBeforeStart\""},
      {"a = intervalVar();\nnoOverlap(sequenceVar([a]), transitionMatrix(), 1);\n", "a transition matrix"},
      {"a = intervalVar();\nnoSuchCall(a);\n", "\"noSuchCall\" is no function"},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<ModelTextToken>> statements;
    std::string fault;
    ASSERT_TRUE(modelTextStatements(c.text, statements, fault)) << c.text;
    ModelTextCheck check;
    for (const auto& s : statements) check.statement(s);
    // An empty expected fault marks the sound text, which must give no report at all.
    if (*c.fault == 0) {
      EXPECT_TRUE(check.faults.empty()) << c.text << (check.faults.empty() ? "" : check.faults[0]);
      continue;
    }
    ASSERT_FALSE(check.faults.empty()) << c.text;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(check.faults[0].rfind(c.fault, 0), 0u) << check.faults[0];
  }
}

// The name serves twice, in the test's name and in its temporary file, so it must be unique and
// fit both.
struct ModelTextCase {
  const char* name;
  const char* model;
  const char* data;
};

const ModelTextCase ModelTextCases[] = {
    {"jobshop", "jobshop.mod", "ft06.dat"}, {"openshop", "openshop.mod", "openshop.dat"},
    {"setup", "setup.mod", "setup.dat"},    {"rcpsp", "rcpsp.mod", "j301_1.dat"},
    {"pert", "pert.mod", "pert.dat"},       {"flexjobshop", "flexjobshop.mod", "fjsp.dat"},
};

class CpSchedModelText : public CpModelTest, public ::testing::WithParamInterface<ModelTextCase> {};

TEST_P(CpSchedModelText, WrittenWhole) {
  const ModelTextCase& c = GetParam();
  if (!std::filesystem::exists(ModelTextDir / c.model)) GTEST_SKIP() << "no acceptance models";
  ASSERT_TRUE(generate(modelTextRead(ModelTextDir / c.model), modelTextRead(ModelTextDir / c.data))) << out_.str();
  // The process id keeps test processes that run at the same time from writing to the same file.
  const std::string path = ::testing::TempDir() + "qelcp_text_" + std::to_string(::getpid()) + "_" + c.name + ".ksr";
  cp_.exportModel(path.c_str());
  const std::string text = modelTextRead(path);
  // Removed before anything is asserted about the text, so a failing check leaves no file behind.
  std::filesystem::remove(path);
  std::vector<std::vector<ModelTextToken>> statements;
  std::string fault;
  ASSERT_TRUE(modelTextStatements(text, statements, fault)) << fault << "\n" << text;
  ModelTextCheck check;
  for (const auto& s : statements) check.statement(s);
  // Reports every fault and goes on, so the text is still printed and the checks below still run.
  for (const std::string& f : check.faults) ADD_FAILURE() << f;
  if (!check.faults.empty() || std::getenv("KIV_SHOW_MODEL_TEXT")) std::cerr << text;
  // The model's own scheduling objects are written: intervals, sequences, the setup matrix, the
  // resource usage.
  std::set<std::string> kinds;
  for (const auto& [name, kind] : check.declared) kinds.insert(kind);
  EXPECT_TRUE(kinds.count("intervalVar")) << text;
  const std::string model = c.model;
  if (model == "jobshop.mod" || model == "setup.mod") {
    EXPECT_NE(text.find("noOverlap(sequenceVar("), std::string::npos) << text;
  }
  if (model == "setup.mod") {
    EXPECT_NE(text.find("transitionMatrix("), std::string::npos) << text;
    // Type 1 to type 2 takes 8, type 2 to type 0 takes 8 (the data's setup times).
    EXPECT_NE(text.find("0, 10, 3,\n             5, 0, 8,\n             8, 7, 0"), std::string::npos) << text;
  }
  if (model == "rcpsp.mod") {
    EXPECT_NE(text.find("pulse("), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CpSchedModelText, ::testing::ValuesIn(ModelTextCases),
                         [](const ::testing::TestParamInfo<ModelTextCase>& info) { return info.param.name; });

}  // namespace
