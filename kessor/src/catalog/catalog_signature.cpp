// Parsing of a record's signature text into the record's derived fields: name, result type,
// parameter descriptors with their words and defaults, operand bounds, precedence, and the open and
// array forms.
#include <charconv>
#include <string_view>

#include "zovp/catalog/catalog_table.h"

namespace {

// A lower number binds tighter: "*" at 3 binds before "+" at 4. The table covers two-operand forms
// only, so "-" here is 4 while a prefix "-" takes PrefixPrecedence.
struct OperatorPrecedence {
  std::string_view text;
  std::int64_t precedence;
};
constexpr OperatorPrecedence Operators[] = {
    {"^", 2},  {"*", 3}, {"div", 3}, {"%", 3},  {"/", 3},  {"+", 4},  {"-", 4},  {"<", 5},
    {"<=", 5}, {">", 5}, {">=", 5},  {"==", 6}, {"!=", 6}, {"=>", 6}, {"&&", 7}, {"||", 8},
};
constexpr std::int64_t PrefixPrecedence = 1;
constexpr std::int64_t ConstantPrecedence = 0;

struct PlainWord {
  std::string_view text;
  ZovLaParamWord word;
  ZovLaTypeCode type;
};
// The three integer words besides "int" share its type code, so only the stored word tells
// checkArguments which range, if any, applies.
constexpr PlainWord PlainWords[] = {
    {"int", ZovLaParamWord::Int, ZovLaType_Int},       {"sint", ZovLaParamWord::Sint, ZovLaType_Int},
    {"uint", ZovLaParamWord::Uint, ZovLaType_Int},     {"bit", ZovLaParamWord::Bit, ZovLaType_Int},
    {"float", ZovLaParamWord::Float, ZovLaType_Float},
};

// The type code of a type name, 0 when the text names none.
int typeNamed(std::string_view text) {
  // Starts at 1 because 0 is the "no such type" answer that callers test for.
  for (int t = 1; t < ZovLaTypeCodeCount; ++t)
    if (text == ZovLaTypeNames[t]) return t;
  return 0;
}

// What a signature says, before it is stored in the record.
struct Parsed {
  ZovLaSignatureForm form = ZovLaSignatureForm::Function;
  std::string_view name;
  int resultType = 0;
  int elementType = 0;
  // Stays -1 for the call and array forms; reportNoCandidate picks its message by this value.
  std::int64_t precedence = -1;
  int count = 0;
  int required = 0;
  int defaultCount = 0;
  ZovLaCatalogParam params[ZovLaTableRecord::MaxParams] = {};
  ZovLaParamWord words[ZovLaTableRecord::MaxParams] = {};
  // Packed from index 0, not aligned with params: with two required parameters and one optional,
  // the default of params[2] is defaults[0].
  double defaults[ZovLaTableRecord::MaxParams] = {};

  // One parameter: a plain word or a type name, optionally followed by " = " and its default.
  bool addParam(std::string_view text) {
    if (count == ZovLaTableRecord::MaxParams) return false;
    std::string_view::size_type eq = text.find(" = ");
    std::string_view type = text.substr(0, eq);
    if (eq != std::string_view::npos) {
      std::string_view value = text.substr(eq + 3);
      double v = 0;
      // The whole text after " = " must be consumed, so a number with trailing characters rejects
      // the signature.
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (error != std::errc() || end != value.data() + value.size()) return false;
      defaults[defaultCount++] = v;
    } else {
      if (defaultCount > 0) return false;  // optional parameters come after the required ones
      ++required;
    }
    // Plain words are tried before type names, so a text found in both becomes a plain parameter
    // and doesn't count as an operand.
    for (const PlainWord& w : PlainWords)
      if (type == w.text) {
        words[count] = w.word;
        params[count++] = {w.type, 0};
        return true;
      }
    int t = typeNamed(type);
    if (t == 0) return false;
    words[count] = ZovLaParamWord::Operand;
    params[count++] = {t, 1};
    return true;
  }

  // "R name(p, p)", "R name(...)" or "R name[E,..]".
  bool parseCall(std::string_view s) {
    std::string_view::size_type blank = s.find(' ');
    // For "int f(int)", blank is 3 and open is 5, so the name is the one character at 4. A bracket
    // before the first blank means there is no result type, and the text is rejected.
    std::string_view::size_type open = s.find_first_of("([");
    if (blank == std::string_view::npos || open == std::string_view::npos || open < blank) return false;
    // An unknown result type is left as 0 here; complete() rejects it for every form.
    resultType = typeNamed(s.substr(0, blank));
    name = s.substr(blank + 1, open - blank - 1);
    std::string_view inside = s.substr(open + 1);
    if (s[open] == '[') {
      form = ZovLaSignatureForm::Array;
      if (!inside.ends_with(",..]")) return false;
      elementType = typeNamed(inside.substr(0, inside.size() - 4));
      return elementType != 0;
    }
    if (!inside.ends_with(')')) return false;
    inside.remove_suffix(1);
    if (inside == "...") {
      form = ZovLaSignatureForm::Open;
      return true;
    }
    form = ZovLaSignatureForm::Function;
    // Empty parentheses skip the loop and give a record with no parameters.
    while (!inside.empty()) {
      std::string_view::size_type comma = inside.find(", ");
      if (!addParam(inside.substr(0, comma))) return false;
      inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 2);
    }
    return true;
  }

  // "A op B = R", "-A = R" or "T = T".
  bool parseOperator(std::string_view s) {
    std::string_view tokens[5];
    int n = 0;
    for (std::string_view rest = s; !rest.empty();) {
      if (n == 5) return false;
      std::string_view::size_type blank = rest.find(' ');
      tokens[n++] = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    // Must be tested before the constant form, which also has three tokens with "=" in the middle.
    if (n == 3 && tokens[1] == "=" && (tokens[0].starts_with('-') || tokens[0].starts_with('!'))) {
      form = ZovLaSignatureForm::Prefix;
      name = tokens[0].substr(0, 1);
      precedence = PrefixPrecedence;
      resultType = typeNamed(tokens[2]);
      return addParam(tokens[0].substr(1)) && words[0] == ZovLaParamWord::Operand;
    }
    if (n == 3 && tokens[1] == "=") {
      form = ZovLaSignatureForm::Constant;
      name = std::string_view();
      precedence = ConstantPrecedence;
      resultType = typeNamed(tokens[2]);
      // The parameter must be a plain word, so a constant has no operands and its operand bounds
      // end up 0 and 0.
      return addParam(tokens[0]) && words[0] != ZovLaParamWord::Operand;
    }
    if (n != 5 || tokens[3] != "=") return false;
    form = ZovLaSignatureForm::Operator;
    name = tokens[1];
    resultType = typeNamed(tokens[4]);
    // An operator missing from the table leaves precedence at -1, which the return below turns
    // into a rejection.
    for (const OperatorPrecedence& op : Operators)
      if (op.text == name) precedence = op.precedence;
    return precedence >= 0 && addParam(tokens[0]) && addParam(tokens[2]);
  }
};

}  // namespace

// Every rejection comes before the first write to the record, so a false result leaves its fields
// as they were. Both parsers store views into the signature text, which is why the name is copied
// out.
bool ZovLaTableRecord::complete() {
  if (!signature) return false;
  std::string_view s = signature;
  Parsed parsed;
  // A bracket anywhere selects the call parser; operator forms must therefore contain none.
  bool call = s.find_first_of("([") != std::string_view::npos;
  if (!(call ? parsed.parseCall(s) : parsed.parseOperator(s))) return false;
  if (parsed.resultType == 0 || parsed.name.size() > static_cast<std::size_t>(MaxNameLength)) return false;

  parsed.name.copy(nameStore_, parsed.name.size());
  // string_view::copy writes no terminator, and name is used as a C string.
  nameStore_[parsed.name.size()] = '\0';
  name = nameStore_;
  form_ = parsed.form;
  resultType = parsed.resultType;
  elementType = parsed.elementType;
  minParams = parsed.required;
  maxParams = parsed.count;
  for (int j = 0; j < parsed.count; ++j) {
    paramStore_[j] = parsed.params[j];
    words_[j] = parsed.words[j];
    defaultStore_[j] = parsed.defaults[j];
  }
  params = parsed.count > 0 ? paramStore_ : nullptr;
  defaults = parsed.defaultCount > 0 ? defaultStore_ : nullptr;

  bool open = parsed.form == ZovLaSignatureForm::Open || parsed.form == ZovLaSignatureForm::Array;
  unchecked = parsed.form == ZovLaSignatureForm::Open;
  openSignature = open;
  if (open) {
    minOperands = 0;
    // With no upper bound, each operand count passes findCatalogRecord's range test. An open
    // record is then taken unchecked, while an array record still has its elements matched.
    maxOperands = INT64_MAX;
  } else {
    minOperands = 0;
    maxOperands = 0;
    // These bounds count operands only, as they are compared with getArgumentCount(). An operand,
    // an int and an operand with a default give minParams 2 and maxParams 3, but minOperands 1 and
    // maxOperands 2.
    for (int j = 0; j < parsed.count; ++j) {
      if (!parsed.params[j].isOperand) continue;
      if (j < parsed.required) ++minOperands;
      ++maxOperands;
    }
  }

  bool ranged = false;
  for (int j = 0; j < parsed.count; ++j)
    ranged = ranged || parsed.words[j] == ZovLaParamWord::Sint || parsed.words[j] == ZovLaParamWord::Uint;
  bool plainArray = parsed.form == ZovLaSignatureForm::Array &&
                    (parsed.elementType == ZovLaType_Int || parsed.elementType == ZovLaType_Float);
  // Lets checkArguments return at once. Without operands, only sint and uint values could fail
  // there, since it steps over int, bit and float words; one ranged word therefore keeps the check
  // on.
  acceptsAll_ = parsed.form == ZovLaSignatureForm::Open || plainArray ||
                (parsed.form != ZovLaSignatureForm::Array && maxOperands == 0 && !ranged);
  // The record's own precedence is stored last, over the base part's -1.
  precedence = parsed.precedence;
  return true;
}
