#include "wuxscript/config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "wuxscript/textbuffer.h"

const char* const WUX_DISPLAY_NAME = "Wux script interpreter";

namespace {

// The values of the parameters, with their defaults.
#define WUX_DEFINE_BOOLEAN(name) int g##name = 0;
#define WUX_DEFINE_NUMBER(name, dflt) int g##name = dflt;
#define WUX_DEFINE_STRING(name) char* g##name = nullptr;
WUX_CONFIG_BOOLEANS(WUX_DEFINE_BOOLEAN)
WUX_CONFIG_NUMBERS(WUX_DEFINE_NUMBER)
WUX_CONFIG_STRINGS(WUX_DEFINE_STRING)
#undef WUX_DEFINE_BOOLEAN
#undef WUX_DEFINE_NUMBER
#undef WUX_DEFINE_STRING

WuxConfigParam* gParams = nullptr;
std::ostream* gTrace = nullptr;
std::ofstream* gTraceStreamFile = nullptr;

char* copyText(const char* text) {
  size_t n = std::strlen(text);
  char* r = new char[n + 1];
  std::memcpy(r, text, n + 1);
  return r;
}

void complain(const char* what, const char* name, bool repeatName = false) {
  std::string text = std::string(what) + " for config parameter " + name + ".\nUsing default value.\n";
  if (repeatName) text += std::string(name) + "\n";
  WuxShowImportantMessage(text.c_str());
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The first whole-word occurrence of name in text, or null.
const char* findWord(const char* text, const char* name) {
  size_t n = std::strlen(name);
  for (const char* p = std::strstr(text, name); p; p = std::strstr(p + 1, name)) {
    bool before = p > text && isWordChar(p[-1]);
    bool after = isWordChar(p[n]);
    if (!before && !after) return p;
  }
  return nullptr;
}

// The value after a parameter name: null without "=", else a fresh NUL-terminated copy.
char* WuxConfigReadValue(const char* p) {
  if (*p != '=') return nullptr;
  ++p;
  WuxTextBuffer buf(50);
  if (*p == '"' || *p == '\'') {
    char quote = *p++;
    while (*p && *p != quote) buf.appendChar(*p++);
  } else {
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) buf.appendChar(*p++);
  }
  buf.appendChar('\0');
  return copyText(buf.data());
}

template <class F>
auto underLock(F f) {
  WuxLockGuard guard(WuxGlobalMutex::Config);
  return f();
}

// The facade's accesses: WUXCONFIG first when it is still pending.
template <class F>
auto configured(F f) {
  return underLock(f);
}

}  // namespace

void WuxBooleanConfigParam::setFromText(const char* text) {
  if (!text || std::strcmp(text, "true") == 0) {
    underLock([&] { return *value_ = 1; });
  } else if (std::strcmp(text, "false") == 0) {
    underLock([&] { return *value_ = 0; });
  } else {
    complain("Bad boolean value", name_);
  }
}

void WuxNumericConfigParam::setFromText(const char* text) {
  if (!text) {
    complain("Missing numeric value", name_);
    return;
  }
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text) {
    complain("Bad numeric value", name_);
    return;
  }
  underLock([&] { return *value_ = static_cast<int>(v); });
}

WuxStringConfigParam::~WuxStringConfigParam() {
  delete[] * value_;
  *value_ = nullptr;
}

void WuxStringConfigParam::setFromText(const char* text) {
  if (!text) {
    complain("Missing string value", name_, true);
    return;
  }
  underLock([&] {
    delete[] * value_;
    *value_ = copyText(text);
    return 0;
  });
}

#define WUX_DEFINE_BOOLEAN(name)                         \
  bool WuxConfig::Get##name() {                          \
    return configured([] { return g##name != 0; });      \
  }                                                      \
  void WuxConfig::Set##name(bool value) {                \
    configured([&] { return g##name = value ? 1 : 0; }); \
  }
#define WUX_DEFINE_NUMBER(name, dflt)            \
  int WuxConfig::Get##name() {                   \
    return configured([] { return g##name; });   \
  }                                              \
  void WuxConfig::Set##name(int value) {         \
    configured([&] { return g##name = value; }); \
  }
#define WUX_DEFINE_STRING(name)                                            \
  std::string WuxConfig::Get##name() {                                     \
    return configured([] { return std::string(g##name ? g##name : ""); }); \
  }                                                                        \
  bool WuxConfig::Has##name() {                                            \
    return configured([] { return g##name != nullptr; });                  \
  }                                                                        \
  void WuxConfig::Set##name(const char* value) {                           \
    configured([&] {                                                       \
      delete[] g##name;                                                    \
      g##name = value ? copyText(value) : nullptr;                         \
      return 0;                                                            \
    });                                                                    \
  }
WUX_CONFIG_BOOLEANS(WUX_DEFINE_BOOLEAN)
WUX_CONFIG_NUMBERS(WUX_DEFINE_NUMBER)
WUX_CONFIG_STRINGS(WUX_DEFINE_STRING)
#undef WUX_DEFINE_BOOLEAN
#undef WUX_DEFINE_NUMBER
#undef WUX_DEFINE_STRING

void WuxConfig::initialize() {
  // This runs during static initialisation, possibly before the standard streams of the C++
  // library are made: an Init object makes them, so that WUXCONFIG's complaints reach standard error.
  static const std::ios_base::Init streams;
  underLock([] {
    gTrace = nullptr;  // standard error, looked up when the trace is written
    return 0;
  });
  if (!gParams) buildParams();
}

void WuxConfig::buildParams() {
  buildDefaults();
  if (const char* text = std::getenv("WUXCONFIG")) parseConfigString(text);
}

void WuxConfig::buildDefaults() {
  WuxConfigParam* head = nullptr;
  {
    WuxLockGuard guard(WuxGlobalMutex::Config);
#define WUX_BUILD_BOOLEAN(name) \
  g##name = 0;                  \
  head = new WuxBooleanConfigParam(#name, &g##name, head);
#define WUX_BUILD_NUMBER(name, dflt) \
  g##name = dflt;                    \
  head = new WuxNumericConfigParam(#name, &g##name, head);
#define WUX_BUILD_STRING(name) \
  delete[] g##name;            \
  g##name = nullptr;           \
  head = new WuxStringConfigParam(#name, &g##name, head);
    WUX_CONFIG_BOOLEANS(WUX_BUILD_BOOLEAN)
    WUX_CONFIG_NUMBERS(WUX_BUILD_NUMBER)
    WUX_CONFIG_STRINGS(WUX_BUILD_STRING)
#undef WUX_BUILD_BOOLEAN
#undef WUX_BUILD_NUMBER
#undef WUX_BUILD_STRING
    gParams = head;
  }
}

void WuxConfig::deleteParams() {
  delete gParams;
  gParams = nullptr;
}

WuxConfigParam* WuxConfig::firstParam() { return gParams; }

WuxConfigParam* WuxConfig::findParam(const char* name) {
  for (WuxConfigParam* p = gParams; p; p = p->getNext()) {
    if (std::strcmp(p->getName(), name) == 0) return p;
  }
  return nullptr;
}

void WuxConfig::parseConfigString(const char* text) {
  if (!text) return;
  for (WuxConfigParam* p = gParams; p; p = p->getNext()) {
    const char* at = findWord(text, p->getName());
    if (!at) continue;
    char* value = WuxConfigReadValue(at + std::strlen(p->getName()));
    p->setFromText(value);
    if (value && std::strcmp(p->getName(), "TraceFile") == 0) WuxOpenTraceFile();
    delete[] value;
  }
}

std::ostream& WuxConfig::trace() {
  return *configured([] { return gTrace ? gTrace : &std::cerr; });
}

void WuxConfig::setTraceStream(std::ostream* stream) {
  configured([&] { return gTrace = stream ? stream : &std::cerr; });
}

void WuxConfig::Break() {}

void WuxOpenTraceFile() {
  if (!WuxConfig::HasTraceFile()) return;
  std::string path = WuxConfig::GetTraceFile();
  auto* file = new std::ofstream(path, std::ios::out | std::ios::trunc);
  if (!file->is_open()) {
    delete file;
    std::string text = "Cannot open trace output file " + path + ".\nTracing to default output.\n";
    WuxShowImportantMessage(text.c_str());
    return;
  }
  WuxLockGuard guard(WuxGlobalMutex::Config);
  delete gTraceStreamFile;  // a later trace file replaces the earlier one
  gTraceStreamFile = file;
  gTrace = file;
}

void WuxShowImportantMessage(const char* text) {
  // There is no desktop to show a message box on: every important message goes to standard error.
  std::ostringstream out;
  out << "\n";
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    out << "** ";
    if (first) out << WUX_DISPLAY_NAME << ": ";
    out << line << "\n";
    first = false;
  }
  out << "\n";
  std::cerr << out.str() << std::flush;
}

namespace {
const char* baseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}
}  // namespace

void WuxAssertionFailed(const char* condition, const char* file, int line, const char* extra) {
  std::ostringstream text;
  if (extra) text << extra << "\n";
  text << "At " << baseName(file) << "(" << line << "): Assertion failed: " << condition << "\n";
  WuxReportInternalError(text.str().c_str(), WuxConfig::GetAssertionIsFatal());
}

void WuxInternalError(const char* text, const char* file, int line) {
  std::ostringstream out;
  out << text << "\nAt " << baseName(file) << "(" << line << "): ";
  WuxReportInternalError(out.str().c_str(), WuxConfig::GetAssertionIsFatal());
}

void WuxReportInternalError(const char* text, bool fatal) {
  std::string message = std::string("Internal error:\n") + text +
                        "\nHint: Put a breakpoint on WuxConfig::Break() to locate this problem.\n";
  if (fatal) message += "Exiting the application.\n";
  WuxConfig::Break();
  WuxShowImportantMessage(message.c_str());
  if (fatal) std::exit(1);
}

namespace {
int gConfigCounter = 0;
int gMutexCounter = 0;
}  // namespace

int gWuxStringModuleCounter = 0;
int gWuxMachineModuleCounter = 0;
void WuxDeleteStringRepFactory();

WuxModuleInit::WuxModuleInit() {
  // The locks first: the configuration reads its values under its lock.
  if (gMutexCounter++ == 0) WuxCreateGlobalMutexes();
  if (gConfigCounter++ == 0) WuxConfig::initialize();
  ++gWuxStringModuleCounter;
  ++gWuxMachineModuleCounter;
}

WuxModuleInit::~WuxModuleInit() {
  --gWuxMachineModuleCounter;
  if (--gWuxStringModuleCounter == 0) WuxDeleteStringRepFactory();
  if (--gConfigCounter == 0) {
    WuxConfig::deleteParams();
    WuxLockGuard guard(WuxGlobalMutex::Config);
    gTrace = &std::cerr;
    delete gTraceStreamFile;
    gTraceStreamFile = nullptr;
  }
  if (--gMutexCounter == 0) WuxDeleteGlobalMutexes();
}
