#include "kivqel/private/map_helper.h"

#include <cstring>

#include "kiv/env.h"

namespace {

constexpr std::size_t MaxNameLength = 255;
constexpr const char* KeptPunctuation = "!\"#$%&(),.;@_`'{}~";

char sanitizedChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 128 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return c;
  if (c == '+') return '#';
  if (c == '-') return '_';
  if (c != '\0' && std::strchr(KeptPunctuation, c) != nullptr) return c;
  return '.';
}

}  // namespace

std::string KivQelSanitizeName(const std::string& name) {
  std::string out;
  const std::size_t n = name.size() < MaxNameLength ? name.size() : MaxNameLength;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(sanitizedChar(name[i]));
  return out;
}

const char* KivQelGeneratedNames::make(KivEnvI* env, const std::string& name) {
  std::string candidate = KivQelSanitizeName(name);
  if (!used_.insert(candidate).second) {
    const std::string base = candidate;
    for (unsigned long k = 1;; ++k) {
      const std::string suffix = "~" + std::to_string(k);
      candidate = base.substr(0, MaxNameLength - suffix.size()) + suffix;
      if (used_.insert(candidate).second) break;
    }
  }
  return env->intern(candidate.c_str());
}
