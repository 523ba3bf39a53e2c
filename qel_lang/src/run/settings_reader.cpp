// Settings files: reading the XML document and applying its categories to the settings table and to
// the LP/MIP and CP solvers' parameters.
#include "kivqel/private/settings_reader.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <istream>
#include <limits>
#include <locale>

#include <locale.h>
#include <sstream>

#include "kiv/number.h"
#include "kiv/sorvo.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/private/sorvo_params.h"
#include "kivqel/settings.h"
#include "kivqel/value.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* settingsReaderUnit = "src/kivqelmodel";

// The integer and number rules of language values; a text they refuse is the setting's error.
KivInt parseInt(const char* text) { return KivQelValue::FromIntText(text).getInt(); }
KivNum parseNum(const char* text) { return KivQelValue::FromNumText(text).getNum(); }

// A typed setting's value by the language's rule; a text the rule refuses is the setting's error.
template <class T>
T parsed(const XmlSettingsConstI::Handler& handler, const char* name, const std::string& text,
         T (*parse)(const char*)) {
  // The parser's message becomes the reason in an error that also names the category, the setting
  // and the refused text.
  try {
    return parse(text.c_str());
  } catch (const KivException& e) {
    KivQelExceptionImpl error(KivQelKeyId::MODEL_SETTING_EXCEPTION);
    error.addStringArgument(handler.getCategory()).addStringArgument(e.getMessage()).addStringArgument(name);
    error.addStringArgument(text);
    throw error;
  }
}

// The reason of a number that the setting's integer word cannot hold.
constexpr const char* OutOfRange = "value out of range";

std::string numberText(KivNum value) {
  // The stream's default format keeps six significant digits: 0.1234567 becomes 0.123457.
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

// ---- the document -------------------------------------------------------------------------------------

XmlBaseConstI::XmlBaseConstI(KivEnvI* env, const char* fileName) : env_(env), fileName_(fileName ? fileName : "") {}

XmlBaseConstI::~XmlBaseConstI() = default;

void XmlBaseConstI::readDocument(std::istream& in) {
  // The parser's error state is process-wide.
  KivQelGlobalLock lock;
  // An error left by an earlier document would otherwise be reported for this one.
  KivXmlClearParseError();
  document_.read(in);
  if (!KivXmlHasParseError()) return;
  int level = 0, code = 0, line = 0;
  const char* name = KivXmlGetParseError(level, code, line);
  KivXmlClearParseError();
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_051_XML_ERROR);
  // The arguments are, in order, the parser's text, its code, the file name and the line.
  error.addStringArgument(name != nullptr ? name : "")
      .addStringArgument(std::to_string(code))
      .addStringArgument(fileName_)
      .addStringArgument(std::to_string(line));
  throw error;
}

const char* XmlBaseConstI::getDecodedAttribute(const KivXmlElementI* element, const char* name) {
  const char* value = element != nullptr ? element->getAttributeValue(name) : nullptr;
  if (value == nullptr) return nullptr;
  // The result points into decoded_ and holds only until the next call, so callers that need it
  // longer must copy it. An absent attribute gives null, not an empty text.
  decoded_ = KivQelDecodeProjectText(value);
  return decoded_.c_str();
}

namespace {

// A project text that the process's multi-byte encoding cannot hold.
[[noreturn]] void raiseEncoding(const char* what) {
  KivQelInternal error(KivQelKeyId::INTERNAL_002_INTERNAL_ERROR1);
  error.addStringArgument(what);
  // The name of the global locale goes into the error, since the failed conversion depends on the
  // encoding in use.
  error.addStringArgument(std::locale().name());
  throw error;
}

}  // namespace

namespace {

// While it lives, this thread converts in UTF-8 when the process has no locale of its own (the
// "C" or "POSIX" one, whose encoding holds ASCII only): the texts of this system are UTF-8.
class UntilLocaleChosen {
public:
  UntilLocaleChosen() {
    // A null second argument only asks for the current locale and changes nothing.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // A process that has chosen its own locale keeps it, and utf8_ stays empty, so the destructor
    // does nothing either.
    if (current == nullptr || (std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0)) return;
    utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale() switches the calling thread only. If the UTF-8 locale could not be created, the
    // thread goes on with the one it has.
    if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8_);
  }
  ~UntilLocaleChosen() {
    // The previous locale is restored before the UTF-8 one is freed, because a locale still in use
    // must not be freed.
    if (utf8_ == static_cast<locale_t>(nullptr)) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  // A copy would free the same locale twice.
  UntilLocaleChosen(const UntilLocaleChosen&) = delete;
  UntilLocaleChosen& operator=(const UntilLocaleChosen&) = delete;

private:
  locale_t utf8_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

// The text goes through wide characters, with "&amp;" and decimal references decoded on the way:
// "a&#65;&amp;b" becomes "aA&b". Other forms, such as "&lt;" or a hexadecimal reference, stay as
// written. Null gives an empty string.
std::string KivQelDecodeProjectText(const char* text) {
  if (text == nullptr) return {};
  UntilLocaleChosen encoding;
  // At most this many characters are kept.
  constexpr std::size_t MaxCharacters = 1023;
  std::wstring wide;
  std::mbstate_t state{};
  // The limit counts decoded characters, not bytes; the rest of a longer text is dropped without
  // an error.
  for (const char* p = text; *p != '\0' && wide.size() < MaxCharacters;) {
    // Decoding happens once only: "&amp;#65;" becomes the text "&#65;", because the scan goes on
    // behind the ampersand it has just produced.
    if (std::strncmp(p, "&amp;", 5) == 0) {
      wide.push_back(L'&');
      p += 5;
      continue;
    }
    if (p[0] == '&' && p[1] == '#' && p[2] >= '0' && p[2] <= '9') {
      const char* q = p + 2;
      unsigned long code = 0;
      while (*q >= '0' && *q <= '9') {
        // Once the code is past the last Unicode value it stops growing, so a long row of digits
        // cannot overflow. The digits are still skipped to find the semicolon.
        if (code <= 0x10FFFF) code = code * 10 + static_cast<unsigned long>(*q - '0');
        ++q;
      }
      // Digits without a closing semicolon are an error, whereas a reference whose code is out of
      // range falls through and is copied as plain text.
      if (*q != ';') throw KivQelAssertFailed("kivqelproject", 847);
      // A code no character has stays as written.
      if (code > 0 && code <= 0x10FFFF) {
        wide.push_back(static_cast<wchar_t>(code));
        p = q + 1;
        continue;
      }
    }
    // Any other byte goes through the locale's conversion, one byte at a time (a character of
    // several bytes is complete at its last one).
    wchar_t c = 0;
    // The conversion state lives across the rounds of the loop. For the two UTF-8 bytes C3 A9, the
    // first returns -2 (incomplete) and the second delivers the character.
    const std::size_t taken = std::mbrtowc(&c, p, 1, &state);
    ++p;
    if (taken == static_cast<std::size_t>(-2)) continue;
    if (taken == static_cast<std::size_t>(-1)) raiseEncoding("multi-byte error, wrong encoding?");
    wide.push_back(c);
  }
  const wchar_t* from = wide.c_str();
  std::mbstate_t measure{};
  // With a null target the call only measures the bytes needed, without the terminator.
  const std::size_t length = std::wcsrtombs(nullptr, &from, 0, &measure);
  if (length == static_cast<std::size_t>(-1)) raiseEncoding("multi-byte error, wrong encoding?");
  std::string out(length, '\0');
  // The second pass starts again at the beginning with a fresh state, and it must produce exactly
  // the measured length.
  from = wide.c_str();
  std::mbstate_t convert{};
  if (std::wcsrtombs(out.data(), &from, length, &convert) != length)
    raiseEncoding("multi-byte conversion error, wrong encoding?");
  return out;
}

// ---- project documents ---------------------------------------------------------------------------------

namespace {

bool hasValue(const KivXmlElementI* element, const char* name, const char* value) {
  // An absent attribute matches no value, not even an empty one.
  const char* text = element->getAttributeValue(name);
  return text != nullptr && std::strcmp(text, value) == 0;
}

}  // namespace

const KivXmlElementI* XmlProjectConstI::getConfigs() const {
  return KivXmlFindChildElement(getDocument().getRootElement(), "configs", nullptr);
}

bool XmlProjectConstI::isOwnCategory(const KivXmlElementI* config) const {
  // A config without a category counts as the language's own here, while XmlProject2ConstI
  // requires the attribute.
  return config->getAttributeValue("category") == nullptr || hasValue(config, "category", "qel");
}

bool XmlProject2ConstI::isOwnCategory(const KivXmlElementI* config) const {
  return hasValue(config, "category", "qel");
}

const KivXmlElementI* XmlProjectConstI::findConfig(const char* name) {
  const KivXmlElementI* configs = getConfigs();
  KivXmlChildElements each(configs, "config");
  while (const KivXmlElementI* config = each.next()) {
    if (!isOwnCategory(config)) continue;
    const char* configName = getDecodedAttribute(config, "name");
    // The name is compared in decoded form and the first match wins. A null name finds nothing.
    if (configName != nullptr && name != nullptr && std::strcmp(configName, name) == 0) return config;
  }
  return nullptr;
}

// The first own config whose "default" is exactly "true" is taken; null means there is none.
const KivXmlElementI* XmlProjectConstI::findDefaultConfig() {
  const KivXmlElementI* configs = getConfigs();
  KivXmlChildElements each(configs, "config");
  while (const KivXmlElementI* config = each.next())
    if (isOwnCategory(config) && hasValue(config, "default", "true")) return config;
  return nullptr;
}

void XmlProjectConstI::collectRefs(const KivXmlElementI* config, const char* kind,
                                   std::vector<const KivXmlElementI*>& list) {
  const KivXmlElementI* root = getDocument().getRootElement();
  KivXmlChildElements each(config, "ref");
  // Each ref names its target by a path from the document's root. A ref without a name, one whose
  // target is not found and one whose target has another tag are skipped. Matches are appended to
  // what the list already holds.
  while (const KivXmlElementI* ref = each.next()) {
    const char* path = ref->getAttributeValue("name");
    if (path == nullptr) continue;
    const KivXmlElementI* named = findNamedElement(root, path);
    if (named != nullptr && named->getName() != nullptr && std::strcmp(named->getName(), kind) == 0)
      list.push_back(named);
  }
}

void XmlProject2ConstI::collectRefs(const KivXmlElementI* config, const char* kind,
                                    std::vector<const KivXmlElementI*>& list) {
  // In this format the ref element itself is collected, chosen by its "type" attribute, and no
  // path is followed.
  KivXmlChildElements each(config, "ref");
  while (const KivXmlElementI* ref = each.next())
    if (hasValue(ref, "type", kind)) list.push_back(ref);
}

// Folder by folder along the path, then the named element (not a "configs" element) in the last one.
const KivXmlElementI* XmlProjectConstI::findNamedElement(const KivXmlElementI* parent, const char* path) const {
  // The path is split at "#": "a#b#m" looks for folder a under the parent, folder b inside it, and
  // then the element m in b.
  std::string rest = path != nullptr ? path : "";
  while (parent != nullptr) {
    const std::size_t hash = rest.find('#');
    const bool folder = hash != std::string::npos;
    const std::string name = folder ? rest.substr(0, hash) : rest;
    const KivXmlElementI* found = nullptr;
    KivXmlNodeIterator children(parent->getChildren());
    while (found == nullptr && children.hasNext()) {
      KivXmlNodeI* node = children.next();
      if (node->getType() != KivXmlElementNode) continue;
      auto* child = static_cast<const KivXmlElementI*>(node);
      const char* tag = child->getName() != nullptr ? child->getName() : "";
      // A step before the last accepts only "folder" elements; the last step accepts any tag
      // except "configs".
      if (folder ? std::strcmp(tag, "folder") != 0 : std::strcmp(tag, "configs") == 0) continue;
      if (hasValue(child, "name", name.c_str())) found = child;
    }
    if (!folder) return found;
    // If a folder is not found, parent becomes null, the loop ends and the result is null.
    parent = found;
    rest.erase(0, hash + 1);
  }
  return nullptr;
}

// ---- settings documents --------------------------------------------------------------------------------

XmlSettingsConstI::Handler::~Handler() = default;

// The raise methods build the same error from category, reason, name and value and differ only in
// the type of the value. They always throw, so code after a call to them is not reached.
void XmlSettingsConstI::Handler::raiseStringError(const char* name, const char* value, const char* reason) const {
  KivQelExceptionImpl error(KivQelKeyId::MODEL_SETTING_EXCEPTION);
  error.addStringArgument(getCategory()).addStringArgument(reason).addStringArgument(name).addStringArgument(value);
  throw error;
}

void XmlSettingsConstI::Handler::raiseNumError(const char* name, KivNum value, const char* reason) const {
  KivQelExceptionImpl error(KivQelKeyId::MODEL_SETTING_EXCEPTION);
  error.addStringArgument(getCategory()).addStringArgument(reason).addStringArgument(name).addNumArgument(value);
  throw error;
}

void XmlSettingsConstI::Handler::raiseIntError(const char* name, KivInt value, const char* reason) const {
  KivQelExceptionImpl error(KivQelKeyId::MODEL_SETTING_EXCEPTION);
  error.addStringArgument(getCategory()).addStringArgument(reason).addStringArgument(name).addLongArgument(value);
  throw error;
}

const KivXmlElementI* XmlSettingsConstI::findCategory(const char* name) const {
  const KivXmlElementI* root = getDocument().getRootElement();
  KivXmlChildElements each(root, "category");
  while (const KivXmlElementI* category = each.next()) {
    const char* categoryName = category->getAttributeValue("name");
    // The first category with the name is used; a later one of the same name is not looked at.
    if (categoryName != nullptr && name != nullptr && std::strcmp(categoryName, name) == 0) return category;
  }
  return nullptr;
}

void XmlSettingsConstI::applySettings(Handler& handler) {
  const KivXmlElementI* category = findCategory(handler.getCategory());
  // A document without the handler's category changes nothing and is no error.
  if (category != nullptr) applyCategory(category, handler);
}

void XmlSettingsConstI::applyCategory(const KivXmlElementI* category, Handler& handler) {
  KivXmlChildElements each(category, "setting");
  while (const KivXmlElementI* setting = each.next()) {
    const char* type = setting->getAttributeValue("type");
    // The name goes on as written; a setting without one names nothing and is skipped.
    const char* name = setting->getAttributeValue("name");
    const char* raw = getDecodedAttribute(setting, "value");
    if (name == nullptr || raw == nullptr) continue;
    // The copy is needed because raw points into decoded_, which the next setting overwrites.
    const std::string value = raw;
    // Without a type the handler decides by the type it knows for that name.
    if (type == nullptr) {
      handler.setUntyped(name, value.c_str());
    } else if (std::strcmp(type, "bool") == 0) {
      // Any text other than "true" counts as false.
      handler.setBool(name, value == "true");
    } else if (std::strcmp(type, "double") == 0) {
      handler.setDouble(name, parsed<KivNum>(handler, name, value, parseNum));
    } else if (std::strcmp(type, "string") == 0) {
      handler.setString(name, value.c_str());
    } else if (std::strcmp(type, "int") == 0 || std::strcmp(type, "choice") == 0) {
      handler.setInt(name, parsed<KivInt>(handler, name, value, parseInt));
    }
  }
}

// ---- the language's settings ---------------------------------------------------------------------------

// A row keeps a word of its own type: a text row takes a flag or an integer as its text, a flag or an
// integer row takes a text as a setting without type does.
void SettingsHandlerQel::setBool(const char* name, bool value) {
  try {
    // Lookup and store sit in the same try block, so an unknown name and a refused value are both
    // reported with category and name.
    const KivInt row = table_->indexOf(name);
    if (table_->getRecord(row).type == KivQelSettingText) {
      table_->setString(row, value ? "true" : "false");
    } else {
      table_->setBool(row, value);
    }
  } catch (const KivQelException& e) {
    raiseStringError(name, value ? "true" : "false", e.getMessage());
  }
}

void SettingsHandlerQel::setInt(const char* name, KivInt value) {
  try {
    const KivInt row = table_->indexOf(name);
    // A text row gets the digits, so 5 is kept as "5".
    if (table_->getRecord(row).type == KivQelSettingText) {
      table_->setString(row, std::to_string(value).c_str());
    } else {
      table_->setInt(row, value);
    }
  } catch (const KivQelException& e) {
    raiseIntError(name, value, e.getMessage());
  }
}

void SettingsHandlerQel::setDouble(const char* name, KivNum value) {
  // The range error is raised after the try block, so the handler's own exception is not caught
  // there and wrapped again.
  bool inRange = true;
  try {
    const KivInt row = table_->indexOf(name);
    // Each row keeps a word of its own type: integers and flags take the number truncated, a text
    // its decimal form.
    switch (table_->getRecord(row).type) {
      case KivQelSettingNumber:
        table_->setNum(row, value);
        break;
      case KivQelSettingFlag:
        // Any number except zero sets the flag, 0.5 included.
        table_->setBool(row, value != 0);
        break;
      case KivQelSettingText:
        table_->setString(row, numberText(value).c_str());
        break;
      // Integer and choice rows both come here: 3.7 is stored as 3. The accepted range is
      // symmetric, so the lower bound is -KivIntMax.
      default: {
        KivInt whole = 0;
        inRange = KivTruncToInt(value, -KivIntMax, KivIntMax, whole);
        if (inRange) table_->setInt(row, whole);
        break;
      }
    }
  } catch (const KivQelException& e) {
    raiseNumError(name, value, e.getMessage());
  }
  if (!inRange) raiseNumError(name, value, OutOfRange);
}

void SettingsHandlerQel::setString(const char* name, const char* value) {
  // The row is declared outside the try block because both the type test and the store below need
  // it.
  KivInt row = -1;
  try {
    row = table_->indexOf(name);
  } catch (const KivQelException& e) {
    raiseStringError(name, value, e.getMessage());
  }
  const std::int32_t type = table_->getRecord(row).type;
  // This cannot loop: setUntyped() sends flags and integers on to setBool() and setInt(), and only
  // text and choice rows come back here.
  if (type == KivQelSettingFlag || type == KivQelSettingInteger) {
    setUntyped(name, value);
    return;
  }
  try {
    table_->setString(row, value);
  } catch (const KivQelException& e) {
    raiseStringError(name, value, e.getMessage());
  }
}

void SettingsHandlerQel::setUntyped(const char* name, const char* value) {
  const KivInt row = table_->indexOf(name);
  switch (table_->getRecord(row).type) {
    case KivQelSettingFlag:
      setBool(name, std::strcmp(value, "true") == 0);
      return;
    case KivQelSettingInteger:
      // The text is parsed first, so a malformed number is reported with its original text before
      // the table is touched.
      setInt(name, parsed<KivInt>(*this, name, value, parseInt));
      return;
    case KivQelSettingNumber:
      setDouble(name, parsed<KivNum>(*this, name, value, parseNum));
      return;
    case KivQelSettingText:
    case KivQelSettingChoice:
      setString(name, value);
      return;
    // A row type without a case of its own is an internal error, not a mistake in the settings
    // file.
    default: {
      KivQelInternal error(KivQelKeyId::INTERNAL_004_INTERNAL_ERROR_LOC);
      error.addStringArgument("unsupported setting type").addStringArgument(settingsReaderUnit).addIntArgument(1368);
      throw error;
    }
  }
}

// ---- the LP/MIP solver's parameters --------------------------------------------------------------------

void SettingsHandlerSorvo::setStringParameter(int id, const char* value) { sorvo_->setStrParam(id, value); }
void SettingsHandlerSorvo::setNumParameter(int id, KivNum value) { sorvo_->setNumParam(id, value); }
void SettingsHandlerSorvo::setLongParameter(int id, KivInt value) { sorvo_->setLongParam(id, value); }
void SettingsHandlerSorvo::setIntParameter(int id, int value) { sorvo_->setRawIntParam(id, value); }

void SettingsHandlerSorvo::setNumericParameter(const char* name, KivNum value) {
  int id = 0;
  // The lookup returns the parameter's type and fills in its id; the type then selects the solver
  // call.
  const KivQelSorvoParamType type = KivQelSorvoParamByName(sorvo_, name, id);
  // Integer parameters take the number truncated, when that fits their word.
  KivInt whole = 0;
  if ((type == KivQelSorvoIntParam && !KivTruncToInt(value, INT_MIN, INT_MAX, whole)) ||
      (type == KivQelSorvoLongParam &&
       !KivTruncToInt(value, std::numeric_limits<KivInt>::min(), std::numeric_limits<KivInt>::max(), whole)))
    raiseNumError(name, value, OutOfRange);
  // A refusal by the solver itself is turned into a settings error that carries the original
  // number, not the truncated one.
  try {
    switch (type) {
      case KivQelSorvoIntParam:
        setIntParameter(id, static_cast<int>(whole));
        return;
      case KivQelSorvoLongParam:
        setLongParameter(id, whole);
        return;
      case KivQelSorvoNumParam:
        setNumParameter(id, value);
        return;
      default:
        break;
    }
  } catch (const KivSorvo::Exception& e) {
    raiseNumError(name, value, e.getMessage());
  }
  // Unknown names and text parameters both end here, since a number fits neither.
  raiseNumError(name, value, "unknown");
}

// The flag travels as 1 or 0, so it is accepted by integer, long and number parameters alike.
void SettingsHandlerSorvo::setBool(const char* name, bool value) { setInt(name, value ? 1 : 0); }

void SettingsHandlerSorvo::setInt(const char* name, KivInt value) {
  int id = 0;
  const KivQelSorvoParamType type = KivQelSorvoParamByName(sorvo_, name, id);
  // The check protects the cast below: 3000000000 is above INT_MAX (2147483647) and would
  // otherwise change its value.
  if (type == KivQelSorvoIntParam && (value < INT_MIN || value > INT_MAX)) raiseIntError(name, value, OutOfRange);
  try {
    switch (type) {
      case KivQelSorvoIntParam:
        setIntParameter(id, static_cast<int>(value));
        return;
      case KivQelSorvoLongParam:
        setLongParameter(id, value);
        return;
      case KivQelSorvoNumParam:
        // A number parameter takes the integer converted, so 5 arrives as 5.0.
        setNumParameter(id, static_cast<KivNum>(value));
        return;
      default:
        break;
    }
  } catch (const KivSorvo::Exception& e) {
    raiseIntError(name, value, e.getMessage());
  }
  raiseIntError(name, value, "unknown");
}

void SettingsHandlerSorvo::setDouble(const char* name, KivNum value) { setNumericParameter(name, value); }

void SettingsHandlerSorvo::setString(const char* name, const char* value) {
  int id = 0;
  // A text is only for a text parameter.
  if (KivQelSorvoParamByName(sorvo_, name, id) != KivQelSorvoStrParam) raiseStringError(name, value, "unknown");
  try {
    setStringParameter(id, value);
  } catch (const KivSorvo::Exception& e) {
    raiseStringError(name, value, e.getMessage());
  }
}

void SettingsHandlerSorvo::setUntyped(const char* name, const char* value) {
  int id = 0;
  // The solver's own type for the name decides how the text is read.
  switch (KivQelSorvoParamByName(sorvo_, name, id)) {
    case KivQelSorvoStrParam:
      setString(name, value);
      return;
    case KivQelSorvoIntParam: {
      // Integer parameters also accept the words "true" and "false" as 1 and 0; any other text
      // must be an integer.
      const KivInt number = std::strcmp(value, "true") == 0    ? 1
                            : std::strcmp(value, "false") == 0 ? 0
                                                               : parsed<KivInt>(*this, name, value, parseInt);
      setInt(name, number);
      return;
    }
    // Long and number parameters are read as numbers, and so are unknown names: with a numeric
    // text these fail in setDouble() as "unknown", with any other text already in the parsing.
    default:
      setDouble(name, parsed<KivNum>(*this, name, value, parseNum));
      return;
  }
}

// ---- the CP solver's parameters ----------------------------------------------------------------------

template <class Raise>
void SettingsHandlerCP::set(const char* name, double value, Raise raise) {
  // A name the CP solver does not know is ignored without an error, whereas the LP/MIP handler
  // reports it.
  const ZovParamRecord* record = cp_->getParameters()->getParameterByName(name);
  if (record == nullptr) return;
  try {
    cp_->setParameterValue(record->id, value);
  } catch (const KivCP::Exception& e) {
    // The caller supplies the raise function, so the error shows the value as it was given, not
    // the double passed to the solver. A refusal without a message gets "unknown" as its reason.
    raise(e.getMessage() != nullptr ? e.getMessage() : "unknown");
  }
}

void SettingsHandlerCP::setBool(const char* name, bool value) { setInt(name, value ? 1 : 0); }

// The solver takes its parameter values as double, so the integer is converted for the call while
// the error keeps the integer.
void SettingsHandlerCP::setInt(const char* name, KivInt value) {
  set(name, static_cast<double>(value), [&](const char* reason) { raiseIntError(name, value, reason); });
}

void SettingsHandlerCP::setDouble(const char* name, KivNum value) {
  set(name, value, [&](const char* reason) { raiseNumError(name, value, reason); });
}

void SettingsHandlerCP::setString(const char* name, const char* value) {
  const ZovParamRecord* record = cp_->getParameters()->getParameterByName(name);
  if (record == nullptr) return;
  double number = 0;
  // A parameter with named values takes the value of that name; a name none has is the solver's
  // refusal of the setting.
  if (record->symbolic) {
    // A name without a value raises the error from inside this block, so set() below runs only
    // with a number that was found.
    if (!cp_->getParameters()->getValueByName(value, number)) {
      std::ostringstream reason;
      KivCP::NoSuchParameterValueException("parameter value", value).print(reason);
      raiseStringError(name, value, reason.str().c_str());
    }
  } else {
    // A parameter without named values accepts only a text that reads as a number.
    number = parsed<KivNum>(*this, name, value, parseNum);
  }
  set(name, number, [&](const char* reason) { raiseStringError(name, value, reason); });
}

void SettingsHandlerCP::setUntyped(const char* name, const char* value) {
  const ZovParamRecord* record = cp_->getParameters()->getParameterByName(name);
  if (record == nullptr) return;
  // These two words are tested before the named values, so they give 1 or 0 for a symbolic
  // parameter as well.
  if (std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0) {
    setInt(name, value[0] == 't' ? 1 : 0);
  } else if (record->symbolic) {
    setString(name, value);
  } else if (record->kind == ZovParamRecord::Integer) {
    setInt(name, parsed<KivInt>(*this, name, value, parseInt));
  } else if (record->kind == ZovParamRecord::Float) {
    setDouble(name, parsed<KivNum>(*this, name, value, parseNum));
  } else {
    KivQelInternal error(KivQelKeyId::INTERNAL_004_INTERNAL_ERROR_LOC);
    error.addStringArgument("unsupported setting type").addStringArgument(settingsReaderUnit).addIntArgument(1290);
    throw error;
  }
}
