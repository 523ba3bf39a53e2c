// Long written-out chains at full size, in the optimised build: the sizes the tests run under the
// sanitizers are only large enough to overflow a stack with one frame per term; here each chain runs
// at three lengths a factor 4 apart up to 800,000 terms (QEL) and a million (scripts), and the time
// per term must stay flat.
//  - QEL: a data element that is a long sum of ones, an objective and a constraint that are long sums
//    of variables and a conjunction of bounds, compiled, generated and solved; a product chain over
//    data folded to one number and a variable times a chain of constants folded to one term.
//  - Scripts: a chain of "+", of "&&" and of "||" in one statement.
//  - QEL tuples of types nested d levels deep (a zero tuple, sets of them with and without keys, an
//    array and its copy), generated and written in data syntax, at depths a factor 4 apart; a depth
//    beyond the language's bound on the nesting of tuple types ends in its named error.
// Every run checks its answer against the value worked out here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "kivqel/data_serializer.h"
#include "qel_model_run.h"
#include "wux_quiet_ide.h"
#include "wuxscript/wux.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Chain(const std::string& first, const std::string& op, long count,
                  const std::function<std::string(long)>& item) {
  std::string text = first;
  for (long i = 0; i < count; ++i) text += op + item(i);
  return text;
}

std::string var(long i) { return "z[" + std::to_string(i % 3 + 1) + "]"; }

// The model of the long-expression test: the optimum is every variable at its bound, weighed by how
// often the objective names it.
std::string sumsModel(long terms) {
  auto bound = [](long i) { return var(i) + " <= " + std::to_string(i % 3 + 1); };
  return "dvar float+ z[1..3];\nfloat c = " + Chain("1", " +\n", terms - 1, [](long) { return std::string("1"); }) +
         ";\nmaximize " + Chain(var(0), " + ", terms - 1, [](long i) { return var(i + 1); }) + ";\nsubject to {\n  " +
         Chain(bound(0), " && ", terms - 1, [&](long i) { return bound(i + 1); }) + ";\n  " +
         Chain(var(0), " - ", terms - 1, [](long i) { return var(i + 1); }) + " <= 1e9;\n}\n";
}

// Factors 2 and 0.5 in turn: the data product is 1 or 2, z[1] times the same chain has that weight.
std::string productsModel(long terms) {
  auto factor = [](long i) { return std::string(i % 2 == 0 ? "2" : "0.5"); };
  return "dvar float+ z[1..3];\nfloat p = " + Chain("1", " * ", terms, factor) + ";\nmaximize " +
         Chain("z[1]", " * ", terms, factor) + ";\nsubject to {\n  z[1] <= 3;\n}\n";
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

void runQel(const std::string& dir, const char* title, const std::string& text, long terms, const char* element,
            double elementValue, double objective) {
  const std::string path = dir + "/long_chains.mod";
  std::ofstream(path) << text;
  const auto start = Clock::now();
  QelModelRun qel(path);
  qel.model()->generate();
  const double generated = since(start);
  const bool solved = qel.sorvo().solve();
  const double total = since(start);
  const double value = qel.model()->getElement(element)->asNum();
  const bool right = solved && near(qel.sorvo().getObjValue(), objective) && near(value, elementValue);
  std::printf("%-22s %8ld %10.3f %10.3f %10.3f  %s\n", title, terms, generated, total,
              1e6 * total / static_cast<double>(terms), right ? "right" : "WRONG");
  std::fflush(stdout);
}

// A chain of tuple types T0 .. T<depth> and K0 .. K<depth> (the component a key one), each over the
// one before, with values of the last types: the model of the deep-tuple tests of the language.
std::string tuplesModel(long depth) {
  auto chain = [depth](const std::string& name, bool keyed) {
    std::string text = "tuple " + name + "0 { int a; }\n";
    for (long i = 1; i <= depth; ++i)
      text += "tuple " + name + std::to_string(i) + " { " + (keyed ? "key " : "") + name + std::to_string(i - 1) +
              " a; }\n";
    return text;
  };
  const std::string last = std::to_string(depth);
  return chain("T", false) + chain("K", true) + "T" + last + " x;\n{T" + last + "} X = {x, x};\nK" + last + " y;\n{K" +
         last + "} Y = {y, y};\nT" + last + " m[1..2];\nT" + last + " c[1..2] = m;\n" +
         "int n = card(X) + 10 * card(Y);\ndvar float+ z;\nmaximize z;\nsubject to { z <= 1; }\n";
}

// Generates the tuple model, evaluates x, X, Y, c and n, and writes x, X, Y and c, each checked
// against the text composed here. The written text is quadratic in the depth by its layout (each
// level indents its continuation lines by four more blanks): its length is printed beside.
void runTuples(const std::string& dir, long depth) {
  const std::string path = dir + "/long_chains_tuples.mod";
  std::ofstream(path) << tuplesModel(depth);
  auto start = Clock::now();
  QelModelRun qel(path);
  try {
    qel.model()->generate();
  } catch (const KivException& e) {
    std::printf("%-16s %8ld %10.3f  refused: %s\n", "QEL tuple depth", depth, since(start), e.getMessage());
    std::fflush(stdout);
    return;
  }
  const double generated = since(start);
  start = Clock::now();
  const char* const elements[] = {"x", "X", "Y", "c"};
  bool right = qel.model()->getElement("n")->asInt() == 11;
  for (const char* element : elements) right = right && qel.model()->getElement(element) != nullptr;
  const double evaluated = since(start);
  start = Clock::now();
  const std::string tuple = std::string(depth + 1, '<') + "0" + std::string(depth + 1, '>');
  const std::string expected[] = {tuple, "{" + tuple + "}", "{" + tuple + "}", "[" + tuple + tuple + "]"};
  std::size_t characters = 0;
  for (int i = 0; i < 4; ++i) {
    KivQelDataSerializerI serializer(qel.env(), -1);
    serializer.printElementValue(*qel.model()->getElement(elements[i]));
    const std::string text = serializer.getText();
    characters += text.size();
    std::string written;
    for (char ch : text)
      if (ch != ' ' && ch != '\n') written += ch;
    right = right && written == expected[i];
  }
  const double writing = since(start);
  std::printf("%-16s %8ld %10.3f %10.3f %10.3f %14zu %10.3f  %s\n", "QEL tuple depth", depth, generated, evaluated,
              writing, characters, 1e9 * writing / static_cast<double>(characters), right ? "right" : "WRONG");
  std::fflush(stdout);
}

void runScript(const char* title, const std::string& script, long terms, const std::string& expected) {
  WuxVM vm;
  QuietIde ide;
  vm.setIde(&ide);
  WuxLineMap lines;
  WuxStrInputStream stream(script.c_str(), &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, title))};
  WuxHValuePtr result;
  const auto start = Clock::now();
  const WuxStatus status = WuxCompileAndRun(&vm, source, result, 0);
  const double total = since(start);
  vm.disposePendingException();
  vm.setIde(nullptr);
  const bool right = status == WUX_STAT_OK && ide.output == expected;
  std::printf("%-22s %8ld %10s %10.3f %10.3f  %s\n", title, terms, "", total, 1e6 * total / static_cast<double>(terms),
              right ? "right" : "WRONG");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // "tuples" as the second argument runs the tuple rows alone.
  const bool tuplesOnly = argc > 2 && std::string(argv[2]) == "tuples";
  std::printf("Times in seconds; us/term over the whole run.\n");
  std::printf("%-22s %8s %10s %10s %10s\n", "chain", "terms", "generate", "total", "us/term");
  std::printf("%-16s %8s %10s %10s %10s %14s %10s\n", "tuples", "depth", "generate", "evaluate", "write", "characters",
              "ns/char");
  for (long depth : {437L, 1750L, 7000L, 28000L}) runTuples(dir, depth);
  if (tuplesOnly) return 0;
  for (long terms : {50000L, 200000L, 800000L}) {
    double objective = 0;
    for (long i = 0; i < terms; ++i) objective += static_cast<double>(i % 3 + 1);
    runQel(dir, "QEL sums", sumsModel(terms), terms, "c", static_cast<double>(terms), objective);
  }
  for (long terms : {50000L, 200000L, 800000L}) {
    const double product = terms % 2 == 0 ? 1.0 : 2.0;
    runQel(dir, "QEL products", productsModel(terms), terms, "p", product, 3 * product);
  }
  for (long terms : {62500L, 250000L, 1000000L}) {
    runScript("script +",
              "var s = " + Chain("1", "+", terms - 1, [](long) { return std::string("1"); }) + "\nwriteln(s)", terms,
              std::to_string(terms) + "\n");
    runScript(
        "script &&",
        "var t = " + Chain("true", " && ", terms - 2, [](long) { return std::string("true"); }) + " && 5\nwriteln(t)",
        terms, "5\n");
    runScript("script ||",
              "var u = " + Chain("0", "||", terms - 2, [](long) { return std::string("0"); }) + "||'last'\nwriteln(u)",
              terms, "last\n");
  }
  return 0;
}
