// Java classes carried inside the library as class-file bytes.
#pragma once

#include <cstddef>

namespace KivJvm {

struct BundledClass {
  const char* name;  // "package/Class"
  const unsigned char* bytes;
  std::size_t size;
};

// The external-call class through which scripts call Java (generated at build time).
extern const BundledClass BundledExternalCall;

}  // namespace KivJvm
