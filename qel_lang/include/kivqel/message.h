// Diagnostic messages of the language runtime: a key of the key table plus argument texts. The
// texts live in the message catalogue (an ICU resource bundle) and are formatted on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/exception.h"
#include "kiv/types.h"
#include "kivqel/message_keys.h"

// One entry of the key table: the full key ("GENERAL_005-TOO_MANY_ERRORS") and the short id shown
// to users ("GENERAL_005"), null for a key that begins with "-".
struct KivQelMessageKey {
  const char* key;
  const char* id;
};

// The keys by name, in table order: KivQelKeyId::GENERAL_005_TOO_MANY_ERRORS names
// "GENERAL_005-TOO_MANY_ERRORS", KivQelKeyId::MODEL_ENCRYPTED names "-MODEL_ENCRYPTED".
enum class KivQelKeyId : std::int32_t {
#define KIV_QEL_KEY_ENUM(name, key, args) name,
  KIV_QEL_MESSAGE_KEYS(KIV_QEL_KEY_ENUM)
#undef KIV_QEL_KEY_ENUM
};

// The key table (KivQelMessageKeyCount entries, in table order) and the argument count its raisers
// give each key.
inline constexpr int KivQelMessageKeyCount = 378;
extern const KivQelMessageKey KivQelMessageKeys[KivQelMessageKeyCount];
extern const int KivQelMessageArgCounts[KivQelMessageKeyCount];
// The table entry of a key.
const KivQelMessageKey* KivQelKey(KivQelKeyId id);

// A diagnostic: the formatted text and the key's short id.
class KivQelMessage {
public:
  virtual ~KivQelMessage();
  // The formatted text; valid until the message changes or ends.
  virtual const char* getText() = 0;
  // The key's id, or null for a key without id.
  virtual const char* getCode() = 0;
};

// A message built from a key entry with arguments added in placeholder order.
class KivQelMessageImpl : public KivQelMessage {
public:
  // At most this many arguments reach the formatting; later ones are kept but not shown.
  static constexpr int MaxArguments = 10;

  explicit KivQelMessageImpl(const KivQelMessageKey* key);
  explicit KivQelMessageImpl(KivQelKeyId id) : KivQelMessageImpl(KivQelKey(id)) {}
  // "ENGINE_001-MADRIGO_EXCEPTION" with the exception's text.
  explicit KivQelMessageImpl(const KivQuietException& exception);
  // Copies the key and the arguments, not the cached text.
  KivQelMessageImpl(const KivQelMessageImpl& other);
  KivQelMessageImpl& operator=(const KivQelMessageImpl& other);
  ~KivQelMessageImpl() override;

  KivQelMessageImpl& addStringArgument(const std::string& text);
  KivQelMessageImpl& addStringArgument(const char* text) { return addStringArgument(std::string(text ? text : "")); }
  KivQelMessageImpl& addIntArgument(std::int32_t value);
  KivQelMessageImpl& addLongArgument(KivInt value);
  KivQelMessageImpl& addNumArgument(KivNum value);

  const char* getText() override;
  const char* getCode() override;

  const KivQelMessageKey* getKey() const { return key_; }
  const std::vector<std::string>& getArguments() const { return arguments_; }

private:
  void dropText();

  char* text_ = nullptr;
  const KivQelMessageKey* key_;
  std::vector<std::string> arguments_;
};

// The message catalogue.
class KivQelMessages {
public:
  // {key, null} for a bootstrap key ("BOOTSTRAP_" or "WEXO_" in it); any other key raises
  // KivQelInternal. The returned entry keeps the given text pointer.
  static KivQelMessageKey GetKey(const char* key);
  // Looks the key up and formats it with the arguments (at most MaxArguments are used). A key the
  // catalogue lacks raises KivQelInternal "Cannot find key".
  static void format(const char* key, int count, const char* const* arguments, std::string& out);
  // format into a new character array (delete[] by the caller).
  static char* formatText(const char* key, int count, const char* const* arguments);
  // Formats without raising: when the catalogue cannot give the text, the key followed by its
  // arguments. Used for the texts of messages and exceptions.
  static std::string formatOrFallback(const char* key, int count, const char* const* arguments);
};

// "The Model is Encrypted.": raised when the text or data of a compiled model would be shown.
class KivEncryptedModelException : public KivException {
public:
  KivEncryptedModelException();
  KivEncryptedModelException(const KivEncryptedModelException&) = default;
  KivEncryptedModelException& operator=(const KivEncryptedModelException&) = default;
  ~KivEncryptedModelException() override;
};
