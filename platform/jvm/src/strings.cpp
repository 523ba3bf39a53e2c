// Texts between UTF-8 and Java's UTF-16, and the classes carried in the library.
#if KIV_HAVE_JNI
#include "kivjvm/strings.h"

#include <exception>
#include <new>

#include "bundled_class.h"

namespace KivJvm {

namespace {

// U+FFFD stands in for whatever cannot be converted, in both directions, so bad text is repaired
// rather than refused.
constexpr char16_t Replacement = 0xFFFD;

// Appends one code point as one to four bytes. U+00FC gives 0xC3 0xBC: 0xFC >> 6 is 3 and the low
// six bits are 0x3C. Surrogates are not checked here; Utf16ToUtf8 replaces unpaired ones first.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Throws a Java exception of the first class found, with the message.
void throwJava(JNIEnv* env, const char* message, std::initializer_list<const char*> classes) {
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    return;
  }
  for (const char* name : classes) {
    jclass c = env->FindClass(name);
    if (c == nullptr) {
      // A failed FindClass leaves its own exception pending, which must go before the next lookup
      // may be made.
      env->ExceptionClear();
      continue;
    }
    env->ThrowNew(c, message);
    env->DeleteLocalRef(c);
    return;
  }
}

}  // namespace

// Malformed bytes become Replacement, so the conversion itself does not report an error.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes, since
  // four bytes give two units.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int length = 0;
    char32_t c = 0;
    // The smallest code point that needs this length; a smaller one is an overlong form.
    char32_t least = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, c = b & 0x07, least = 0x10000;
    }
    // Length stays 0 for a stray continuation byte or an invalid lead byte. The bounds test comes
    // before the loop, which therefore cannot read past the end.
    bool ok = length > 0 && i + length <= n;
    for (int k = 1; ok && k < length; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    ok = ok && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      out += Replacement;
      // Skips one byte, not the whole claimed length, so a valid character right after a broken
      // lead byte is still read.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits are 0x3D and its lower ten 0x200, giving
      // the pair D83D DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate counts only with a low one right behind it; the length test guards the look
    // ahead.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up as well.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Gives nullopt for a null string or a failed JNI call, which keeps these apart from an empty
// string.
std::optional<std::string> KivJavaToNativeString(JNIEnv* env, jstring s) {
  if (s == nullptr || env->EnsureLocalCapacity(2) != JNI_OK) return std::nullopt;
  const jsize length = env->GetStringLength(s);
  std::u16string chars(static_cast<std::size_t>(length), u'\0');
  // Copies UTF-16 units instead of JNI's modified UTF-8, so embedded NULs and characters beyond
  // U+FFFF come out as standard UTF-8.
  env->GetStringRegion(s, 0, length, reinterpret_cast<jchar*>(chars.data()));
  if (env->ExceptionCheck()) return std::nullopt;
  return Utf16ToUtf8(chars);
}

jstring KivNativeToJavaString(JNIEnv* env, std::string_view text) {
  if (env->EnsureLocalCapacity(2) != JNI_OK) return nullptr;
  const std::u16string chars = Utf8ToUtf16(text);
  return env->NewString(reinterpret_cast<const jchar*>(chars.data()), static_cast<jsize>(chars.size()));
}

// Turns C++ exceptions into Java ones, as they must not unwind through Java frames. The caller
// gets null with the Java exception pending.
jstring KivNativeToJavaStringChecked(JNIEnv* env, std::string_view text) {
  try {
    return KivNativeToJavaString(env, text);
  } catch (const std::bad_alloc& e) {
    throwJava(env, e.what(), {"norvane/madrigo/KivMemoryException", "java/lang/OutOfMemoryError"});
  } catch (const std::exception& e) {
    throwJava(env, e.what(), {"norvane/madrigo/KivException", "java/lang/RuntimeException"});
  } catch (...) {
    throwJava(env, "internal error", {"java/lang/RuntimeException"});
  }
  return nullptr;
}

// Returns a local reference, or null with no exception pending. A class that the normal lookup
// finds wins over the bundled bytes.
jclass FindBundledClass(JNIEnv* env, const char* name) {
  if (jclass found = env->FindClass(name)) return found;
  env->ExceptionClear();
  for (const BundledClass* bundled : {&BundledExternalCall}) {
    if (std::string_view(bundled->name) != name) continue;
    // Defined in the system class loader, which sees the class path.
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    // Each step runs only if the one before succeeded; a failure leaves an exception pending, and
    // that skips DefineClass below.
    jmethodID system = loaderClass != nullptr
                           ? env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;")
                           : nullptr;
    jobject loader = system != nullptr ? env->CallStaticObjectMethod(loaderClass, system) : nullptr;
    jclass defined = nullptr;
    if (!env->ExceptionCheck())
      defined = env->DefineClass(name, loader, reinterpret_cast<const jbyte*>(bundled->bytes),
                                 static_cast<jsize>(bundled->size));
    // Another thread may have defined it meanwhile.
    if (defined == nullptr) {
      env->ExceptionClear();
      defined = env->FindClass(name);
    }
    // Drops what a failed second lookup left behind, so that null alone tells the caller.
    env->ExceptionClear();
    if (loader != nullptr) env->DeleteLocalRef(loader);
    if (loaderClass != nullptr) env->DeleteLocalRef(loaderClass);
    return defined;
  }
  return nullptr;
}

}  // namespace KivJvm
#endif
