// Fuzz target of the whole compile of a model: the fuzzer's bytes are a model, parsed, checked and
// generated against the lines of a fixed small data file that give elements it declares.
#include "fuzz_support.h"
#include "kivqel/private/element_definition_table.h"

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

// The lines of the data text that give the elements the model declares (all of them when it does
// not compile), so that a model declaring some of the elements, or none, is generated too.
std::string dataFor(KivQelModelDefinitionI* definition) {
  if (!definition->compile()) return DataText;
  std::istringstream lines(DataText);
  std::string data;
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (definition->getElementDefinitionTable()->find(name.c_str()) != nullptr) data += line + "\n";
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzScratchFile file(".dat");
  FuzzModel model(data, size);
  model.generate([](KivQelModelDefinitionI* definition) {
    const std::string text = dataFor(definition);
    return file.write(text.data(), text.size());
  });
  return 0;
}
