// Texts between the program (UTF-8) and Java (UTF-16), without loss: characters outside the basic
// plane and NUL characters cross both ways; malformed UTF-8 bytes and unpaired surrogates become
// U+FFFD.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace KivJvm {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The characters of a Java string; nothing when the string is null or cannot be read.
std::optional<std::string> KivJavaToNativeString(JNIEnv* env, jstring s);
// A new Java string (local reference), or null with a Java exception pending.
jstring KivNativeToJavaString(JNIEnv* env, std::string_view text);
// As KivNativeToJavaString; a native failure becomes a Java exception of the calling thread.
jstring KivNativeToJavaStringChecked(JNIEnv* env, std::string_view text);
// The class of that name as the external-call class's loader sees it: found on the class path, or
// defined from the classes carried in this library; null with no exception pending when neither.
jclass FindBundledClass(JNIEnv* env, const char* name);

}  // namespace KivJvm
