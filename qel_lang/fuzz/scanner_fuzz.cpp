// Fuzz target of the model scanner: every input ends in end of input or a language exception.
#include "fuzz_support.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/parser.h"
#include "model_grammar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzModel model(data, size);
  KivEnvI* env = model.env();
  auto* ast = new (env) KivQelAst(env, new (env) KivQelElementDefinitionTable(env));
  {
    KivQelAstBuilder builder(ast);
    KivQelParser parser(&builder, nullptr, model.handler());
    try {
      parser.getScanner().restart(model.source());
      KIVQEL_YYSTYPE value;
      KivQelTokenLocation location{1, 1, 1, 1};
      for (int i = 0; i < 1000000 && parser.getScanner().scan(&value, &location) > 0; ++i) {
      }
    } catch (const KivQelException&) {
    }
  }
  delete ast;
  return 0;
}
