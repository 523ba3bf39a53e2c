// Fuzz target of the whole compile of a model: the fuzzer's bytes are a model, parsed, checked and
// generated against a fixed small data file.
#include "fuzz_support.h"

namespace {

const char DataText[] =
    "n = 3;\n"
    "f = 2.5;\n"
    "s = \"text\";\n"
    "I = {1 2 3};\n"
    "S = {\"a\" \"b\"};\n"
    "Cities = {\"x\" \"y\"};\n"
    "Supply = [10 20];\n"
    "Cost = [[1 2] [3 4]];\n"
    "TS = {<1 \"a\" 1.5> <2 \"b\" 2.5>};\n"
    "a = [1 2 3];\n"
    "m = [[1 2 3] [4 5 6]];\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzScratchFile file(".dat");
  static const char* path = file.write(DataText, sizeof DataText - 1);
  FuzzModel model(data, size);
  model.generate(path);
  return 0;
}
