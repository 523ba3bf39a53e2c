// LP/MIP solver parameters by name.
#include "kivqel/private/sorvo_params.h"

#include <cctype>
#include <string>

#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// Turns a parameter name, in upper or lower case, into the solver library's number for it and
// reports the type of its value. Two short names are answered from the constants here; the rest
// get a prefix and are looked up in the library.
constexpr int RootAlgorithm = 1062;
constexpr int NodeAlgorithm = 2026;
constexpr const char* ParamPrefix = "SVO_PARAM_";
// Longer names are no parameter (the library's names are far shorter).
constexpr std::size_t LongestParamName = 200;

std::string upperCase(const char* name) {
  std::string text = name != nullptr ? name : "";
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

KivQelSorvoParamType KivQelSorvoParamByName(KivSorvoI* sorvo, const char* name, int& number) {
  const std::string upper = upperCase(name);
  if (upper == "ROOTALG" || upper == "NODEALG") {
    number = upper == "ROOTALG" ? RootAlgorithm : NodeAlgorithm;
    return KivQelSorvoIntParam;
  }
  // Both short names are settled by now, so the length rule guards just the names that go to the
  // library.
  if (upper.size() > LongestParamName) return KivQelSorvoNoParam;
  const std::string full = ParamPrefix + upper;
  SVOENV env = sorvo->getSorvoEnv();
  if (SVOgetparamnum(env, full.c_str(), &number) != 0) return KivQelSorvoNoParam;
  int type = 0;
  if (SVOgetparamtype(env, number, &type) != 0) return KivQelSorvoNoParam;
  // A type outside the enum's range counts as no parameter. number has been written by then, so
  // callers must go by the returned type.
  return type >= KivQelSorvoIntParam && type <= KivQelSorvoLongParam ? static_cast<KivQelSorvoParamType>(type)
                                                                     : KivQelSorvoNoParam;
}
