/*
 * Turns a message key and its arguments into text, and builds the tables of keys those messages
 * refer to. The key list macro is expanded once for the ids, once for the keys and once for the
 * argument counts, so the arrays stay in step and an entry has the same index in both tables.
 * Arguments are stored as strings; getText formats on first use and keeps the result until an
 * argument is added or another message is assigned.
 */
#include "kivqel/message.h"

#include <cstring>
#include <sstream>

#include "kivqel/stream_locale.h"

namespace {

// The id of a key is what stands before its first "-"; a key that begins with "-" has none.
constexpr std::size_t idLength(const char* key) {
  // A key without any "-" counts whole: "ABC-DEF" gives 3, "ABC" also 3, and "-DEF" 0.
  std::size_t n = 0;
  while (key[n] != '\0' && key[n] != '-') ++n;
  return n;
}

template <std::size_t N>
struct IdText {
  // The loop copies N characters and no terminator; the extra zeroed element ends the text.
  char text[N + 1] = {};
  constexpr explicit IdText(const char* key) {
    for (std::size_t i = 0; i < N; ++i) text[i] = key[i];
  }
};

#define KIV_QEL_KEY_ID(name, key, args) constexpr IdText<idLength(key)> name##_code{key};
KIV_QEL_MESSAGE_KEYS(KIV_QEL_KEY_ID)
#undef KIV_QEL_KEY_ID

std::string formatNumber(auto value) {
  std::ostringstream os;
  {
    KivQelStreamLocale guard(os, "C");
    os << value;
  }
  return os.str();
}

}  // namespace

// An empty id becomes null here, so getCode returns null for such a key rather than "".
#define KIV_QEL_KEY_ENTRY(name, key, args) {key, idLength(key) == 0 ? nullptr : name##_code.text},
const KivQelMessageKey KivQelMessageKeys[KivQelMessageKeyCount] = {KIV_QEL_MESSAGE_KEYS(KIV_QEL_KEY_ENTRY)};
#undef KIV_QEL_KEY_ENTRY

#define KIV_QEL_KEY_ARGS(name, key, args) args,
const int KivQelMessageArgCounts[KivQelMessageKeyCount] = {KIV_QEL_MESSAGE_KEYS(KIV_QEL_KEY_ARGS)};
#undef KIV_QEL_KEY_ARGS

const KivQelMessageKey* KivQelKey(KivQelKeyId id) { return &KivQelMessageKeys[static_cast<int>(id)]; }

KivQelMessage::~KivQelMessage() = default;

KivQelMessageImpl::KivQelMessageImpl(const KivQelMessageKey* key) : key_(key) {}

KivQelMessageImpl::KivQelMessageImpl(const KivQuietException& exception)
    : key_(KivQelKey(KivQelKeyId::ENGINE_001_MADRIGO_EXCEPTION)) {
  addStringArgument(exception.getMessage());
}

// The formatted text is not copied: each message deletes its own buffer, and a shared one would be
// deleted twice.
KivQelMessageImpl::KivQelMessageImpl(const KivQelMessageImpl& other) : key_(other.key_), arguments_(other.arguments_) {}

KivQelMessageImpl& KivQelMessageImpl::operator=(const KivQelMessageImpl& other) {
  if (this != &other) {
    dropText();
    key_ = other.key_;
    arguments_ = other.arguments_;
  }
  return *this;
}

KivQelMessageImpl::~KivQelMessageImpl() { dropText(); }

void KivQelMessageImpl::dropText() {
  delete[] text_;
  text_ = nullptr;
}

KivQelMessageImpl& KivQelMessageImpl::addStringArgument(const std::string& text) {
  // A pointer obtained earlier from getText is invalid after this call.
  dropText();
  arguments_.push_back(text);
  return *this;
}

KivQelMessageImpl& KivQelMessageImpl::addIntArgument(std::int32_t value) {
  return addStringArgument(formatNumber(value));
}

KivQelMessageImpl& KivQelMessageImpl::addLongArgument(KivInt value) { return addStringArgument(formatNumber(value)); }

KivQelMessageImpl& KivQelMessageImpl::addNumArgument(KivNum value) { return addStringArgument(formatNumber(value)); }

const char* KivQelMessageImpl::getText() {
  if (text_ != nullptr) return text_;
  const char* arguments[MaxArguments];
  int count = 0;
  for (const std::string& argument : arguments_) {
    // Arguments beyond MaxArguments stay stored but do not reach the text.
    if (count == MaxArguments) break;
    arguments[count++] = argument.c_str();
  }
  const std::string text = KivQelMessages::formatOrFallback(key_ != nullptr ? key_->key : nullptr, count, arguments);
  text_ = new char[text.size() + 1];
  std::memcpy(text_, text.c_str(), text.size() + 1);
  return text_;
}

const char* KivQelMessageImpl::getCode() { return key_ != nullptr ? key_->id : nullptr; }

KivEncryptedModelException::KivEncryptedModelException() : KivException("The Model is Encrypted.") {}

KivEncryptedModelException::~KivEncryptedModelException() = default;
