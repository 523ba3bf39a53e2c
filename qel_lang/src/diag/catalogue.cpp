/*
 * Finds a message pattern by key in an ICU resource bundle linked into the program and fills in
 * the arguments as strings. Lookups meet in KivQelMessages::format, which holds the global lock,
 * has the bundle opened when there is none yet, and falls back to a plain joined text when ICU
 * refuses the pattern. formatText and formatOrFallback wrap it: the first hands out a character
 * array, the second also survives a failed lookup.
 */
#include <unicode/fmtable.h>
#include <unicode/msgfmt.h>
#include <unicode/resbund.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/message.h"

// The compiled message catalogue, linked in from the generated data of messages/root.txt.
extern "C" const char qelnl1_dat[];

namespace {

// Used both to register the data and to open the bundle; ICU finds the registered data by this
// name, so the two uses must agree.
constexpr const char* PackageName = "qelnl1";

// The process-wide bundle: opened by the first lookup, deleted at program exit.
std::unique_ptr<icu::ResourceBundle>& bundleSlot() {
  static std::unique_ptr<icu::ResourceBundle> bundle;
  return bundle;
}

[[noreturn]] void raiseInternal(const char* text) {
  KivQelInternal error(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR);
  error.addStringArgument(text);
  throw error;
}

[[noreturn]] void raiseInternal1(const char* text, const char* key) {
  KivQelInternal error(KivQelKeyId::INTERNAL_002_INTERNAL_ERROR1);
  error.addStringArgument(text);
  error.addStringArgument(key != nullptr ? key : "?");
  throw error;
}

// Registers the data and opens the bundle. A failed open leaves no bundle behind, so that the
// next lookup tries again.
icu::ResourceBundle* openBundle() {
  UErrorCode status = U_ZERO_ERROR;
  udata_setAppData(PackageName, qelnl1_dat, &status);
  // Registering the same package again answers a warning, not an error.
  if (U_FAILURE(status)) raiseInternal("Problem loading qelnl1");
  status = U_ZERO_ERROR;
  auto bundle = std::make_unique<icu::ResourceBundle>(PackageName, icu::Locale(), status);
  if (U_FAILURE(status)) raiseInternal("Problem finding qelnl1 resource bundle");
  bundleSlot() = std::move(bundle);
  return bundleSlot().get();
}

// format calls this with a KivQelGlobalLock already held, so the lock has to allow nesting on one
// thread.
icu::ResourceBundle* getBundle() {
  KivQelGlobalLock lock;
  icu::ResourceBundle* bundle = bundleSlot().get();
  return bundle != nullptr ? bundle : openBundle();
}

// A message format that tells how many arguments its pattern takes.
class ArgCountingFormat : public icu::MessageFormat {
public:
  using icu::MessageFormat::MessageFormat;
  int argTypeCount() const { return getArgTypeCount(); }
};

// Formats the pattern; false when ICU refuses the pattern or the formatting.
bool formatPattern(const icu::UnicodeString& pattern, int count, const char* const* arguments, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  ArgCountingFormat format(pattern, status);
  if (U_FAILURE(status)) return false;
  // Covers the larger of the two counts. A pattern using {2} with one argument given makes n = 3,
  // and slots 1 and 2 become empty strings; ICU would otherwise print the bare placeholders.
  const int n = std::max(format.argTypeCount(), count);
  std::unique_ptr<icu::Formattable[]> values(new icu::Formattable[n > 0 ? n : 1]);
  for (int i = 0; i < n; ++i) {
    const char* text = i < count && arguments[i] != nullptr ? arguments[i] : "";
    values[i].setString(icu::UnicodeString(text));
  }
  icu::UnicodeString result;
  icu::FieldPosition position(0);
  format.format(values.get(), n, result, position, status);
  if (U_FAILURE(status)) return false;
  out.clear();
  result.toUTF8String(out);
  return true;
}

// Key K with the arguments a and b gives "K: a, b"; a null argument leaves its place empty.
std::string fallbackText(const char* key, int count, const char* const* arguments) {
  std::string text = key != nullptr ? key : "?";
  for (int i = 0; i < count; ++i) {
    text += i == 0 ? ": " : ", ";
    text += arguments[i] != nullptr ? arguments[i] : "";
  }
  return text;
}

}  // namespace

// The marker may stand anywhere in the key, so the "-" that KivQelErrorHandlerMHAdapter::report
// puts in front does no harm.
KivQelMessageKey KivQelMessages::GetKey(const char* key) {
  if (key != nullptr && (std::strstr(key, "BOOTSTRAP_") != nullptr || std::strstr(key, "WEXO_") != nullptr)) {
    return KivQelMessageKey{key, nullptr};
  }
  raiseInternal("KivQelMessages::GetKey only available for a bootstrap key");
}

void KivQelMessages::format(const char* key, int count, const char* const* arguments, std::string& out) {
  if (count > KivQelMessageImpl::MaxArguments) count = KivQelMessageImpl::MaxArguments;
  if (count < 0) count = 0;
  KivQelGlobalLock lock;
  icu::ResourceBundle* bundle = getBundle();
  UErrorCode status = U_ZERO_ERROR;
  icu::ResourceBundle entry = bundle->get(key != nullptr ? key : "", status);
  // A null key is refused here whatever the lookup answered.
  if (U_FAILURE(status) || key == nullptr) raiseInternal1("Cannot find key", key);
  icu::UnicodeString pattern = entry.getString(status);
  if (U_FAILURE(status)) raiseInternal1("Cannot find message value", key);
  if (!formatPattern(pattern, count, arguments, out)) out = fallbackText(key, count, arguments);
}

// The caller owns the array and frees it with delete[]; the copy includes the terminating zero.
char* KivQelMessages::formatText(const char* key, int count, const char* const* arguments) {
  std::string text;
  format(key, count, arguments, text);
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string KivQelMessages::formatOrFallback(const char* key, int count, const char* const* arguments) {
  // Clamped here as well, because format limits its own copy of count and fallbackText below reads
  // arguments up to this one.
  if (count > KivQelMessageImpl::MaxArguments) count = KivQelMessageImpl::MaxArguments;
  std::string text;
  try {
    format(key, count, arguments, text);
  } catch (const KivQuietException&) {
    text = fallbackText(key, count, arguments);
  }
  return text;
}
