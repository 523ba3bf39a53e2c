/*
 * Turns a failed assertion into one error message with two arguments, the label and a list of
 * name=value pairs, and sends it through reportError.
 */
#include <sstream>

#include "kiv/qel_object.h"
#include "kivqel/error_handler.h"
#include "kivqel/printer.h"

KivInt KivQelErrorHandlerI::assertFailed(const char* label, const char* const* names, const KivQelObject* values,
                                         KivInt count, const KivQelLocationI* location) {
  // Names n and m give " n=..., m=..."; without names or values the text stays empty.
  std::ostringstream text;
  if (names != nullptr && values != nullptr) {
    KivQelPrinterI printer(getEnv());
    for (KivInt i = 0; i < count; ++i) {
      // The name is written as it is: a text value would print as "?".
      text << (i == 0 ? " " : ", ") << (names[i] != nullptr ? names[i] : "?") << '=';
      printer.printValue(text, values[i]);
    }
  }
  KivQelMessageImpl message(KivQelKeyId::GENERATE_124_LOADER_NAMED_ASSERT_FAIL);
  message.addStringArgument(label).addStringArgument(text.str());
  reportError(message, location);
  return 1;
}
