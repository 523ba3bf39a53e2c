// Fuzz target of the whole front end: scanner, grammar, tree building and compiled-model reading.
#include "fuzz_support.h"
#include "kivqel/private/ast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzModel model(data, size);
  auto* definition = new (model.env()) KivQelModelDefinitionI(model.source(), model.settings());
  try {
    definition->parse();
  } catch (const KivQelException&) {
  }
  delete definition;
  return 0;
}
