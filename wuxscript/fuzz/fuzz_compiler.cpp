// libFuzzer target: every input is compiled as a program (parsed and turned into run-time code, never
// run), and the code of a program that compiles is printed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>

#include "wuxscript/wux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WuxVM* vm = new WuxVM();
  WuxLineMap lines;
  WuxStrInputStream stream(reinterpret_cast<const char*>(data), static_cast<int>(size), &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(vm, "fuzz.js"))};
  WuxCompileErrorList errors;
  WuxHValuePtr names(new WuxHSymbolMap(vm, 0, 1.3));
  WuxHValuePtr vars(new WuxHExtensibleVarSet(vm, names, 1));
  WuxCommandCompContext context(vm, source, errors, WuxCompContext::Normal, vm->getGlobalEnvironment(), vars);
  WuxTokenizer tokenizer(vm, &stream);
  WuxStdParser parser(vm, &tokenizer, &vm->getTempHeap());
  int empty = 0, paused = 0, incomplete = 0;
  std::unique_ptr<WuxCommandThunk> thunk = WuxCompileProgram(parser, context, empty, paused, incomplete);
  std::ostringstream out;
  if (thunk) thunk->print(out);
  for (int i = 0; i < errors.size(); ++i) errors[i].print(out, source.getDesc(), &lines, true);
  return 0;
}
