// libFuzzer target: every input is parsed statement by statement, with recovery after each error, and
// every tree and error record is printed.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "wuxscript/wux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WuxVM* vm = new WuxVM();
  WuxLineMap map;
  WuxStrInputStream stream(reinterpret_cast<const char*>(data), static_cast<int>(size), &map);
  WuxTokenizer tokenizer(vm, &stream);
  WuxStdParser parser(vm, &tokenizer, &vm->getTempHeap());
  WuxCompileErrorList errors;
  std::ostringstream out;
  while (!parser.atEnd()) {
    if (WuxCStatement* s = parser.parseStatement(errors)) {
      s->print(out);
    } else {
      parser.recover();
    }
    vm->getTempHeap().reset();
  }
  WuxHValuePtr source(new WuxHFileSource(vm, "fuzz.js"));
  for (int i = 0; i < errors.size(); ++i) errors[i].print(out, source.as<WuxHSourceDesc>(), &map, true);
  return 0;
}
