/*
 * Keeps the numbered message formats and turns a format plus string arguments into text. The
 * catalog fills itself from the WUX_MESSAGES list, and a WuxMessage looks up its descriptor there
 * by id when it is built. The text is put together later, in getText, from the descriptor's
 * current format, so a setFormat also shows in messages made before it. Messages keep a pointer to
 * a descriptor that the catalog deletes, so the catalog must outlive them.
 */
#include <cstring>
#include <ostream>

#include "wuxscript/config.h"
#include "wuxscript/message.h"

// The arity is the highest placeholder digit plus one, whether or not the lower digits occur: "%2"
// alone gives 3. Placeholders have one digit, so "%10" is argument 1 followed by a 0.
int WuxFormatArity(const std::string& format) {
  int arity = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    char c = format[i + 1];
    if (c == '%') {
      // Steps over the second percent sign, so "%%1" is not taken for placeholder 1.
      ++i;
    } else if (c >= '0' && c <= '9' && c - '0' + 1 > arity) {
      arity = c - '0' + 1;
    }
  }
  return arity;
}

std::string WuxFormatMessage(const std::string& format, const std::vector<std::string>& args) {
  // First pass: the output length; second pass: the copy.
  const int nargs = static_cast<int>(args.size());
  // Both passes run the same code, so the reserved length matches the text appended. The
  // assertions wait for the pass with out set, which reports a bad format once, not twice.
  auto walk = [&](std::string* out) {
    size_t length = 0;
    auto put = [&](const char* p, size_t n) {
      if (out) out->append(p, n);
      length += n;
    };
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%') {
        put(&format[i], 1);
        continue;
      }
      if (i + 1 == format.size()) {
        if (out) WuxAssertionFailed("i != nwchars", "src/astring", __LINE__);
        put(&format[i], 1);
        continue;
      }
      char c = format[i + 1];
      int index = c - '0';
      if (c == '%') {
        put("%", 1);
      } else if (c >= '0' && c <= '9' && index < nargs) {
        put(args[index].data(), args[index].size());
      } else {
        if (out) WuxAssertionFailed("index < nargs", "src/astring", __LINE__);
        put(&format[i], 2);
      }
      ++i;
    }
    return length;
  };
  std::string out;
  out.reserve(walk(nullptr));
  walk(&out);
  return out;
}

namespace {
struct CatalogEntry {
  const char* name;
  const char* text;
};
const CatalogEntry kMessages[] = {
#define WUX_MESSAGE_ENTRY(name, text) {#name, text},
    WUX_MESSAGES(WUX_MESSAGE_ENTRY)
#undef WUX_MESSAGE_ENTRY
};
}  // namespace

WuxMessageCatalog::WuxMessageCatalog() {
  int id = 0;
  // Ids are the positions in WUX_MESSAGES counted from 0, so reordering that list renumbers the
  // messages.
  for (const CatalogEntry& e : kMessages) addMessage(id++, e.name, e.text);
}

WuxMessageCatalog::~WuxMessageCatalog() {
  for (int i = 0; i < descs_.size(); ++i) delete descs_[i];
}

WuxMessageDesc* WuxMessageCatalog::addMessage(int id, const char* name, const char* text) {
  WUX_ASSERT(findMessageDesc(id) == NULL, "src/msg");
  WUX_ASSERT(findMessageDesc(name) == NULL, "src/msg");
  auto* desc = new WuxMessageDesc{id, name, text, WuxFormatArity(text)};
  descs_.append(desc);
  return desc;
}

WuxMessageDesc* WuxMessageCatalog::findMessageDesc(int id) const {
  for (int i = 0; i < descs_.size(); ++i) {
    if (descs_[i]->id == id) return descs_[i];
  }
  return nullptr;
}

WuxMessageDesc* WuxMessageCatalog::findMessageDesc(const char* name) const {
  for (int i = 0; i < descs_.size(); ++i) {
    if (descs_[i]->name == name) return descs_[i];
  }
  return nullptr;
}

void WuxMessageCatalog::setFormat(WuxMessageDesc* desc, const char* text) {
  if (WuxFormatArity(text) != desc->arity) {
    WuxAssertionFailed("format->getFormatArity() == getArity()", "src/msg", __LINE__);
  }
  desc->text = text;
}

WuxMessage::WuxMessage(const WuxMessageCatalog& catalog, int id, std::vector<std::string> args)
    : desc_(catalog.findMessageDesc(id)), args_(std::move(args)) {
  const WuxMessageDesc* desc = desc_;
  WUX_ASSERT(desc != NULL, "src/msg");
  if (!desc) return;
  if (desc->arity != static_cast<int>(args_.size())) {
    WuxAssertionFailed("desc->getArity() == nargs", "src/msg", __LINE__);
  }
  // Gives args_ one string per placeholder: missing arguments become empty, surplus ones are
  // dropped.
  args_.resize(desc->arity);
}

std::string WuxMessage::getText(bool withId) const {
  // An id the catalog did not know leaves desc_ null, and the message then has an empty text.
  if (!desc_) return std::string();
  std::string text = WuxFormatMessage(desc_->text, args_);
  if (withId || WuxConfig::GetPrintMessageId()) return "[" + desc_->name + "] " + text;
  return text;
}

void WuxMessageDesc::print(std::ostream& out) const {
  out << "WuxMessageDesc(" << name << ',' << id << ',' << arity << ",\"" << text << "\")";
}

void WuxMessage::print(std::ostream& out) const {
  out << "WuxMessage(";
  if (desc_ != nullptr) {
    desc_->print(out);
  } else {
    out << "NULL";
  }
  out << ",[";
  for (std::size_t i = 0; i < args_.size(); ++i) out << (i > 0 ? "," : "") << '"' << args_[i] << '"';
  out << "])";
}
