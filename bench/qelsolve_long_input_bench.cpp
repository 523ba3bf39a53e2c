// Long and deep input through the qelsolve program, each at three sizes a factor 4 apart: the whole
// run's processor time per unit of input, and its growth from one size to the next (4.0 is linear
// time). Input that a reader refuses (nesting beyond its stacks) is timed up to its named error.
//
//   qelsolve_long_input_bench <scratch dir> [qelsolve program] [smallest scale (1)] [kinds whose name has this text]
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Shared frame of the generated models. Head leaves Id, n and c to be read from data, so an
// input's data text has to begin with Data. Head states no objective or constraints, so a
// generator appends Tail or writes its own ending, which must come after its declarations.
const char* const Head = "int Id = ...;\nint n = ...;\nfloat c = ...;\ndvar float+ z[1..2];\n";
const char* const Tail = "maximize z[1] + z[2];\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n}\n";
const char* const Data = "Id = 1;\nn = 0;\nc = 2;\n";

struct Input {
  std::string model;
  std::string data;
};

// make turns a size into both texts, and the same size divides the processor time in the report,
// so it must count what unit names.
struct Kind {
  const char* name;
  const char* unit;
  // Multiplied by the scale argument to give the first size; 25000 at scale 1 leads to 100000 and
  // 400000.
  long smallest;
  std::function<Input(long)> make;
};

std::string repeat(const std::string& text, long count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) out += text;
  return out;
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"constraints, one labelled bound each", "constraint", 25000,
       [](long n) {
         std::string m = std::string(Head) + "dvar float+ x[1.." + std::to_string(n) +
                         "];\nmaximize z[1] + z[2] + sum(i in 1.." + std::to_string(n) +
                         ") x[i];\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n";
         for (long i = 1; i <= n; ++i) {
           // Labels must differ, so they carry the index; the bounds cycle through 1 to 7, for
           // example c6 gets 7 and c7 gets 1.
           m += "  c" + std::to_string(i) + ": x[" + std::to_string(i) + "] <= " + std::to_string(i % 7 + 1) + ";\n";
         }
         return Input{m + "}\n", Data};
       }},
      {"data file: array of numbers", "value", 250000,
       [](long n) {
         std::string d = std::string(Data) + "V = " + std::to_string(n) + ";\na = [";
         // No comma follows the last value: n = 3 gives "0, 1, 2".
         for (long i = 0; i < n; ++i) d += std::to_string(i % 10) + (i + 1 < n ? ", " : "");
         return Input{std::string(Head) + "int V = ...;\nfloat a[1..V] = ...;\nfloat s = sum(i in 1..V) a[i];\n" +
                          "maximize z[1] + z[2];\nsubject to {\n  z[1] <= s;\n  z[2] <= 1;\n}\n",
                      d + "];\n"};
       }},
      {"data file: set of tuples", "tuple", 62500,
       [](long n) {
         std::string d = std::string(Data) + "S = {";
         // The running first field keeps the tuples distinct, so the set really has n members; i =
         // 4 gives <4 1.5 "s">.
         for (long i = 0; i < n; ++i) d += "<" + std::to_string(i) + " " + std::to_string(i % 3) + ".5 \"s\"> ";
         return Input{std::string(Head) + "tuple T { int a; float b; string s; }\n{T} S = ...;\n" +
                          "float q = sum(t in S) t.b;\nmaximize z[1] + z[2];\nsubject to {\n  z[1] <= q;\n"
                          "  z[2] <= 1;\n}\n",
                      d + "};\n"};
       }},
      {"identifier and string literal", "character", 250000,
       [](long n) {
         // The name has n + 1 characters and is written twice, beside a literal of n, so the long
         // tokens total 3n + 2 characters while the time is divided by n.
         const std::string name = "a" + std::string(static_cast<std::size_t>(n), 'w');
         return Input{std::string(Head) + "float " + name + " = 1;\nstring s = \"" +
                          std::string(static_cast<std::size_t>(n), 'b') + "\";\nfloat t = " + name +
                          ";\nmaximize z[1] + z[2];\nsubject to {\n  z[1] <= t;\n  z[2] <= 1;\n}\n",
                      Data};
       }},
      {"sum written out term by term", "term", 25000,
       [](long n) {
         return Input{std::string(Head) + "maximize z[1]" + repeat(" + z[2]", n) +
                          ";\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n}\n",
                      Data};
       }},
      {"parentheses (refused: memory exhausted)", "level", 25000,
       [](long n) {
         return Input{std::string(Head) + "maximize " + repeat("(", n) + "z[1]" + repeat(")", n) +
                          ";\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n}\n",
                      Data};
       }},
      {"nested array literals (refused: wrong type)", "level", 600,
       [](long n) {
         // The declared array has one dimension, so from the second bracket on the literal no
         // longer fits its type.
         return Input{std::string(Head) + "int a[1..1] = " + repeat("[", n) + "1" + repeat("]", n) + ";\n" + Tail,
                      Data};
       }},
      {"data file: nested sets (refused at the first)", "level", 25000,
       [](long n) {
         return Input{std::string(Head) + "{int} S = ...;\n" + Tail,
                      std::string(Data) + "S = " + repeat("{", n) + "1" + repeat("}", n) + ";\n"};
       }},
      {"element chain a_i = a_(i-1) + 1", "element", 250,
       [](long n) {
         std::string m = std::string(Head) + "float a0 = 1;\n";
         // Each element needs the one before it, so a_i is i + 1. The constraint on z[1] uses the
         // last element, which ties the whole chain to the model: n = 250 ends in a249 = 250.
         for (long i = 1; i < n; ++i) m += "float a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + 1;\n";
         return Input{
             m + "maximize z[1] + z[2];\nsubject to {\n  z[1] <= a" + std::to_string(n - 1) + ";\n  z[2] <= 1;\n}\n",
             Data};
       }},
  };
  return all;
}

// Truncation keeps nothing of a longer earlier text, and the stream closes on return, so the text
// is written out before the program is started on the file.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch dir> [qelsolve program] [smallest scale] [kind]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string program = argc > 2 ? argv[2] : KIV_QELSOLVE_PROGRAM;
  const long scale = argc > 3 ? std::atol(argv[3]) : 1;
  const std::string only = argc > 4 ? argv[4] : "";
  if (!scratchDirectory(dir)) return 2;
  const std::string model = dir + "/m.mod";
  const std::string data = dir + "/d.dat";
  std::printf("%-46s %10s %6s %9s %12s %7s\n", "input", "size", "exit", "cpu s", "us per unit", "growth");
  for (const Kind& kind : kinds()) {
    // An empty filter is found at position 0 of every name, so without the argument all kinds run.
    if (std::string(kind.name).find(only) == std::string::npos) continue;
    // Reset for each kind, so growth never compares two kinds; the first row has no predecessor
    // and prints 0.00.
    double previous = 0;
    for (long size = kind.smallest * scale, step = 0; step < 3; size *= 4, ++step) {
      const Input input = kind.make(size);
      writeText(model, input.model);
      writeText(data, input.data);
      ProgramRun best;
      for (int round = 0; round < 3; ++round) {
        ProgramRun run = runProgram({program, model, data, dir + "/sol", dir + "/sum", dir + "/mat"});
        // The least processor time of three runs is kept, since disturbance from the rest of the
        // machine mostly adds time. The exit code shown belongs to that same run.
        if (best.cpuSeconds < 0 || run.cpuSeconds < best.cpuSeconds) best = run;
      }
      // For example, 0.5 s at 25000 units prints 20.000 us per unit, and 2.0 s at the next size
      // prints growth 4.00; quadratic work would tend to 16.
      std::printf("%-46s %10ld %6d %9.3f %12.3f %7.2f  (%s)\n", step == 0 ? kind.name : "", size, best.exitCode,
                  best.cpuSeconds, 1e6 * best.cpuSeconds / static_cast<double>(size),
                  previous > 0 ? best.cpuSeconds / previous : 0.0, kind.unit);
      previous = best.cpuSeconds;
    }
  }
  // The exit codes of the timed runs appear only in the table, since some kinds are meant to be
  // refused.
  return 0;
}
