// Fuzz target of the data files: the fuzzer's bytes are the data file of a fixed model that
// declares one element of each kind the data files fill (scalars, sets, tuple sets, arrays by
// range, set and tuple, a nested array), read by the data parser into the loader, and the model
// is generated.
#include "fuzz_support.h"

namespace {

const char* const ModelText =
    "int n = ...;\n"
    "float f = ...;\n"
    "string s = ...;\n"
    "{int} I = ...;\n"
    "{string} S = ...;\n"
    "tuple T { key int a; string b; float c; }\n"
    "{T} TS = ...;\n"
    "range R = 1..3;\n"
    "float a[R] = ...;\n"
    "int m[S][I] = ...;\n"
    "float w[TS] = ...;\n"
    "{int} sets[R] = ...;\n"
    "dvar float+ x[R] in 0..10;\n"
    "maximize sum(r in R) a[r] * x[r] + sum(t in TS) w[t];\n"
    "subject to {\n"
    "  forall(r in R) x[r] <= n + card(sets[r]);\n"
    "}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzScratchFile file(".dat");
  const char* path = file.write(reinterpret_cast<const char*>(data), size);
  FuzzModel model(ModelText);
  model.generate(path);
  return 0;
}
