// libFuzzer target: every input is split into tokens, from a bounded string stream and from a buffered
// stream with a small buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "wuxscript/wux.h"

namespace {
void tokenize(WuxVM& vm, WuxInputStream& stream) {
  WuxTokenizer tokenizer(&vm, &stream);
  WuxToken token;
  for (;;) {
    tokenizer.next(token);
    if (token.kind == WUX_TK_EOS || token.kind == WUX_TK_READ_ERROR) return;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WuxVM* vm = new WuxVM();
  const char* text = reinterpret_cast<const char*>(data);
  {
    WuxLineMap map;
    WuxStrInputStream stream(text, static_cast<int>(size), &map);
    tokenize(*vm, stream);
  }
  {
    std::istringstream in(std::string(text, size));
    WuxLineMap map;
    WuxIstreamInputStream stream(in, &map, 8);
    tokenize(*vm, stream);
  }
  return 0;
}
