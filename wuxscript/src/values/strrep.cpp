/*
 * Holds the text of strings behind a counted handle, as bytes, as 16-bit characters or as both. A
 * text is made in one form, and the other is worked out at the first request and kept. Searches,
 * comparisons and joins of single-byte texts run on bytes; as soon as one operand is wide, both
 * are handled as 16-bit characters. New texts come from a process-wide factory, chosen at first
 * use by whether the locale has multibyte characters, and the locale captured at that moment
 * governs the conversions between the two forms.
 */
#include "wuxscript/strrep.h"

#include <locale.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include <atomic>
#include <map>
#include <type_traits>
#include <vector>

#include "wuxscript/config.h"
#include "wuxscript/message.h"

WuxStrRef::WuxStrRef(WuxStringRep* rep) : rep_(rep) {
  if (rep_) ++rep_->refCount_;
}
WuxStrRef::WuxStrRef(const WuxStrRef& other) : WuxStrRef(other.rep_) {}
WuxStrRef& WuxStrRef::operator=(const WuxStrRef& other) {
  // The new text is counted before the old one is let go, so assigning a reference to itself does
  // not delete the text.
  if (other.rep_) ++other.rep_->refCount_;
  WuxStringRep* old = rep_;
  rep_ = other.rep_;
  if (old && --old->refCount_ == 0) delete old;
  return *this;
}
WuxStrRef::~WuxStrRef() {
  if (rep_ && --rep_->refCount_ == 0) delete rep_;
}

namespace {

// The encoding of multibyte texts is that of the C locale in force when the process's factory was
// chosen. The conversions below run under a copy of that locale, so a host program that switches the
// locale later does not change what a text already made reads as. The copies are kept for the whole
// run (one per locale name): representations may outlive the factory that made them.
std::atomic<locale_t> gTextLocale{static_cast<locale_t>(nullptr)};

locale_t CaptureTextLocale() {
  static auto* const copies = new std::map<std::string, locale_t>();
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  locale_t& copy = (*copies)[name ? name : ""];
  // If duplocale() fails the entry stays null and the next capture tries again; conversions then
  // run in the thread's own locale.
  if (!copy) copy = duplocale(LC_GLOBAL_LOCALE);
  return copy;
}

// Makes the text locale the calling thread's locale for the scope's duration.
class TextLocaleScope {
public:
  TextLocaleScope() {
    locale_t text = gTextLocale.load();
    if (text) previous_ = uselocale(text);
  }
  ~TextLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  TextLocaleScope(const TextLocaleScope&) = delete;
  TextLocaleScope& operator=(const TextLocaleScope&) = delete;

private:
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Each multibyte character becomes one 16-bit character; a byte that starts none becomes its own value.
std::u16string toWide(const std::string& mb) {
  TextLocaleScope scope;
  std::u16string out;
  out.reserve(mb.size());
  std::mbstate_t state{};
  size_t i = 0;
  while (i < mb.size()) {
    // Handled apart because mbrtowc() returns 0 for a zero byte, which gives no length to advance
    // by.
    if (mb[i] == '\0') {
      out.push_back(0);
      ++i;
      continue;
    }
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, mb.data() + i, mb.size() - i, &state);
    // Covers an invalid sequence (-1) and one cut off by the end of the text (-2). Either may
    // leave the state in the middle of a character, so it is cleared. In UTF-8 the bytes C3 A9
    // give the one character 00E9, while a lone C3 at the end gives 00C3.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      state = std::mbstate_t{};
      out.push_back(static_cast<unsigned char>(mb[i]));
      ++i;
    } else {
      out.push_back(static_cast<char16_t>(wc));
      i += n;
    }
  }
  return out;
}

// One 16-bit character per byte, with the byte's value 0 to 255.
std::u16string widenBytes(const std::string& bytes) {
  std::u16string out(bytes.size(), u'\0');
  // Without the step through unsigned char, a byte such as E9 would be sign-extended to FFE9 where
  // char is signed.
  std::transform(bytes.begin(), bytes.end(), out.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return out;
}

// The reverse; a character without a multibyte form becomes its low byte.
std::string toMultibyte(const std::u16string& wide) {
  TextLocaleScope scope;
  std::string out;
  std::mbstate_t state{};
  char buf[MB_LEN_MAX];
  for (char16_t c : wide) {
    size_t n = c == 0 ? static_cast<size_t>(-1) : std::wcrtomb(buf, static_cast<wchar_t>(c), &state);
    if (c == 0) {
      out.push_back('\0');
    } else if (n == static_cast<size_t>(-1)) {
      state = std::mbstate_t{};
      // The character 20AC, in a locale that lacks it, becomes the byte AC.
      out.push_back(static_cast<char>(c & 0xFF));
    } else {
      out.append(buf, n);
    }
  }
  return out;
}

template <class U>
int compareUnits(const U* a, int na, const U* b, int nb) {
  int n = na < nb ? na : nb;
  for (int i = 0; i < n; ++i) {
    // Units are compared unsigned: where char is signed, byte E9 would otherwise sort before 7A.
    auto x = static_cast<std::make_unsigned_t<U>>(a[i]);
    auto y = static_cast<std::make_unsigned_t<U>>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With no difference up to the shorter length, the shorter text sorts first, as "ab" before
  // "abc".
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

template <class U>
int indexOfUnits(const U* s, int n, const U* t, int m, int start) {
  if (start < 0) start = 0;
  // A needle longer than the text never enters the loop; an empty one is found at start, as long
  // as start is not past the end.
  for (int p = start; p + m <= n; ++p) {
    if (std::equal(t, t + m, s + p)) return p;
  }
  return -1;
}

template <class U>
int lastIndexOfUnits(const U* s, int n, const U* t, int m, int start) {
  // -1 asks for a search from the end. Looking for "abc" in "abcabc", start becomes 5, p begins at
  // the smaller of 5 and 3, and matches at 3; with a start of 2 it walks down to 0.
  if (start == -1) start = n - 1;
  int p = start < n - m ? start : n - m;
  for (; p >= 0; --p) {
    if (std::equal(t, t + m, s + p)) return p;
  }
  return -1;
}

}  // namespace

WuxGenericStringRep::WuxGenericStringRep(std::string bytes, bool haveBytes, std::u16string wide, bool haveWide)
    : mb_(std::move(bytes)), haveMb_(haveBytes), wide_(std::move(wide)), haveWide_(haveWide) {
  // Fixed from the form given, with two bytes per 16-bit character, and not raised when the other
  // form is made later: WuxHString charges this figure on creation and must release the same one.
  byteSize_ = haveMb_ ? static_cast<long long>(mb_.size()) : 2LL * static_cast<long long>(wide_.size());
}

const char* WuxGenericStringRep::chars() {
  // The returned pointer stays valid as long as the representation, since mb_ is not changed once
  // filled.
  if (!haveMb_) {
    mb_ = toMultibyte(wide_);
    haveMb_ = true;
  }
  return mb_.c_str();
}

int WuxGenericStringRep::byteLength() {
  // Forces the byte form first; without it a text made from 16-bit characters would report 0.
  chars();
  return static_cast<int>(mb_.size());
}

char* WuxGenericStringRep::copyChars() {
  int n = byteLength();
  // The caller owns the array and frees it with delete[]. Copying by length keeps zero bytes
  // inside the text.
  char* r = new char[n + 1];
  std::memcpy(r, mb_.data(), n);
  r[n] = '\0';
  return r;
}

const char16_t* WuxGenericStringRep::wideChars() {
  if (!haveWide_) {
    // A single-byte text has one character per byte, whatever the locale: its 16-bit form widens each
    // byte, so that it has as many characters as its length counts.
    wide_ = isWide() ? toWide(mb_) : widenBytes(mb_);
    haveWide_ = true;
  }
  return wide_.c_str();
}

char16_t* WuxGenericStringRep::copyWideChars() {
  wideChars();
  char16_t* r = new char16_t[wide_.size() + 1];
  std::memcpy(r, wide_.data(), wide_.size() * sizeof(char16_t));
  r[wide_.size()] = 0;
  return r;
}

WuxStrRef WuxGenericStringRep::substring(int start, int end) {
  int n = length();
  if (start < 0) start = 0;
  if (end > n) end = n;
  if (end < start) end = start;
  auto& f = WuxGetStringRepFactory();
  // mb_ can be read without chars(), because a WuxSBStringRep is always built with its bytes.
  if (!isWide()) return f.fromBytes(mb_.substr(start, end - start));
  wideChars();
  return f.fromWide(wide_.substr(start, end - start));
}

int WuxGenericStringRep::indexOf(WuxStringRep& other, int start) {
  if (!isWide() && !other.isWide()) {
    return indexOfUnits(chars(), byteLength(), other.chars(), other.byteLength(), start);
  }
  // The result counts characters on either path: in single-byte texts bytes and characters
  // coincide.
  return indexOfUnits(wideChars(), length(), other.wideChars(), other.length(), start);
}

int WuxGenericStringRep::lastIndexOf(WuxStringRep& other, int start) {
  if (!isWide() && !other.isWide()) {
    return lastIndexOfUnits(chars(), byteLength(), other.chars(), other.byteLength(), start);
  }
  return lastIndexOfUnits(wideChars(), length(), other.wideChars(), other.length(), start);
}

WuxStrRef WuxGenericStringRep::concat(WuxStringRep& other) {
  auto& f = WuxGetStringRepFactory();
  if (!isWide() && !other.isWide()) return f.fromBytes(str() + other.str());
  return f.fromWide(std::u16string(wideChars(), length()) + std::u16string(other.wideChars(), other.length()));
}

WuxStrRef WuxGenericStringRep::toLowerCase() {
  auto& f = WuxGetStringRepFactory();
  if (!isWide()) {
    std::string s = str();
    // The cast to unsigned char is required: tolower() is undefined for negative values other than
    // EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f.fromBytes(std::move(s));
  }
  std::u16string s(wideChars(), length());
  for (char16_t& c : s) c = static_cast<char16_t>(std::towlower(c));
  return f.fromWide(std::move(s));
}

WuxStrRef WuxGenericStringRep::toUpperCase() {
  auto& f = WuxGetStringRepFactory();
  if (!isWide()) {
    std::string s = str();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return f.fromBytes(std::move(s));
  }
  std::u16string s(wideChars(), length());
  for (char16_t& c : s) c = static_cast<char16_t>(std::towupper(c));
  return f.fromWide(std::move(s));
}

bool WuxGenericStringRep::equals(WuxStringRep& other) { return compare(other) == 0; }

int WuxGenericStringRep::compare(WuxStringRep& other) {
  if (!isWide() && !other.isWide()) return compareUnits(chars(), byteLength(), other.chars(), other.byteLength());
  return compareUnits(wideChars(), length(), other.wideChars(), other.length());
}

WuxStrRef WuxGenericStringRep::format(const WuxStrRef* args, int n) {
  std::vector<std::string> texts;
  // Arguments are passed on in byte form, and the result is made from bytes again.
  for (int i = 0; i < n; ++i) texts.push_back(args[i]->str());
  return WuxGetStringRepFactory().fromBytes(WuxFormatMessage(str(), texts));
}

int WuxGenericStringRep::getFormatArity() { return WuxFormatArity(str()); }

WuxSBStringRep::WuxSBStringRep(std::string bytes) : WuxGenericStringRep(std::move(bytes), true, {}, false) {}

WuxMBStringRep* WuxMBStringRep::fromWide(std::u16string wide) {
  return new WuxMBStringRep(std::string(), false, std::move(wide), true);
}
WuxMBStringRep* WuxMBStringRep::fromMultibyte(std::string bytes) {
  return new WuxMBStringRep(std::move(bytes), true, std::u16string(), false);
}

namespace {

class WuxSBStringRepFactory : public WuxStringRepFactory {
public:
  WuxStrRef fromChar(int code) override {
    // Codes below 256 fit one byte; 20AC needs the wide form, so this factory hands out texts of
    // both kinds.
    if (code < 256) return WuxStrRef(new WuxSBStringRep(std::string(1, static_cast<char>(code))));
    return fromWide(std::u16string(1, static_cast<char16_t>(code)));
  }
  WuxStrRef fromWide(std::u16string text) override { return WuxStrRef(WuxMBStringRep::fromWide(std::move(text))); }
  WuxStrRef fromBytes(std::string text) override { return WuxStrRef(new WuxSBStringRep(std::move(text))); }
  WuxStrRef concatAll(const WuxStrRef* reps, int n) override {
    bool wide = false;
    // One wide part makes the whole result wide; otherwise the bytes are joined without
    // conversion.
    for (int i = 0; i < n; ++i) wide = wide || reps[i]->isWide();
    if (!wide) {
      std::string s;
      for (int i = 0; i < n; ++i) s += reps[i]->str();
      return fromBytes(std::move(s));
    }
    std::u16string s;
    for (int i = 0; i < n; ++i) s.append(reps[i]->wideChars(), reps[i]->length());
    return fromWide(std::move(s));
  }
};

class WuxMBStringRepFactory : public WuxStringRepFactory {
public:
  WuxStrRef fromChar(int code) override { return fromWide(std::u16string(1, static_cast<char16_t>(code))); }
  WuxStrRef fromWide(std::u16string text) override { return WuxStrRef(WuxMBStringRep::fromWide(std::move(text))); }
  WuxStrRef fromBytes(std::string text) override { return WuxStrRef(WuxMBStringRep::fromMultibyte(std::move(text))); }
  WuxStrRef concatAll(const WuxStrRef* reps, int n) override {
    std::u16string s;
    // Joined as 16-bit characters throughout, since this factory makes no single-byte texts.
    for (int i = 0; i < n; ++i) s.append(reps[i]->wideChars(), reps[i]->length());
    return fromWide(std::move(s));
  }
};

WuxStringRepFactory* gStringRepFactory = nullptr;

}  // namespace

WuxStringRepFactory& WuxGetStringRepFactory() {
  WuxLockGuard guard(WuxGlobalMutex::StringReps);
  if (!gStringRepFactory) {
    // Captured before the factory exists, so that no text it makes can be converted without the
    // locale. The lock covers the map of locale copies as well.
    gTextLocale.store(CaptureTextLocale());
    if (MB_CUR_MAX > 1) {
      gStringRepFactory = new WuxMBStringRepFactory();
    } else {
      gStringRepFactory = new WuxSBStringRepFactory();
    }
  }
  return *gStringRepFactory;
}

void WuxDeleteStringRepFactory() {
  delete gStringRepFactory;
  // The next request chooses a factory again, by the locale then in force.
  gStringRepFactory = nullptr;
}

WuxStrRef WuxMakeStringRep(const char* text) { return WuxGetStringRepFactory().fromBytes(std::string(text)); }
// The explicit length keeps zero bytes inside the text, where the form above stops at the first
// one.
WuxStrRef WuxMakeStringRep(const char* text, int length) {
  return WuxGetStringRepFactory().fromBytes(std::string(text, length));
}
WuxStrRef WuxMakeStringRep(const char16_t* text, int count) {
  return WuxGetStringRepFactory().fromWide(std::u16string(text, count));
}
WuxStrRef WuxMakeCharRep(int code) { return WuxGetStringRepFactory().fromChar(code); }
WuxStrRef WuxConcatReps(const WuxStrRef* reps, int n) { return WuxGetStringRepFactory().concatAll(reps, n); }
