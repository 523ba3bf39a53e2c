#include <sstream>

#include "kiv/qel_object.h"
#include "kivqel/error_handler.h"

KivInt KivQelErrorHandlerI::assertFailed(const char* label, const char* const* names, const KivQelObject* values,
                                         KivInt count, const KivQelLocationI* location) {
  std::ostringstream text;
  if (names != nullptr && values != nullptr) {
    for (KivInt i = 0; i < count; ++i) {
      text << (i == 0 ? " " : ", ") << (names[i] != nullptr ? names[i] : "?") << '=';
      values[i].display(text);
    }
  }
  KivQelMessageImpl message(KivQelKeyId::GENERATE_124_LOADER_NAMED_ASSERT_FAIL);
  message.addStringArgument(label).addStringArgument(text.str());
  reportError(message, location);
  return 1;
}
