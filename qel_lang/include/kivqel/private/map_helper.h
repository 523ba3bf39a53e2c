// Generated names of maps and cells: the sanitising of a name, and the record of the names a
// generation gave so that two cells never share one.
#pragma once

#include <string>
#include <unordered_set>

class KivEnvI;

// At most 255 characters; ASCII letters and digits and the characters !"#$%&(),.;@_`'{}~ are
// kept, "+" becomes "#", "-" becomes "_", any other character ".".
std::string KivQelSanitizeName(const std::string& name);

// The names given during one generation. Sanitising can make two names equal (cut at 255
// characters, "a b" and "a.b"): a name already given gets the suffix "~" and the first free number,
// so that exported files can tell the objects apart.
class KivQelGeneratedNames {
public:
  // The sanitised, unique form of the name, interned in the environment.
  const char* make(KivEnvI* env, const std::string& name);

private:
  std::unordered_set<std::string> used_;
};
