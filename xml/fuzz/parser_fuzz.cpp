// Parses the bytes as an XML document; a document that parses is written and read back, and the
// second reading must succeed and write the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kivxml/xml_document.h"

namespace {

bool parse(KivXmlDocument& document, const std::string& text) {
  KivXmlClearParseError();
  std::istringstream in(text);
  document.read(in);
  return !KivXmlHasParseError();
}

std::string written(KivXmlDocument& document) {
  std::ostringstream out;
  document.write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KivXmlDocument document;
  if (!parse(document, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string text = written(document);
  KivXmlDocument again;
  if (!parse(again, text) || written(again) != text) std::abort();
  return 0;
}
