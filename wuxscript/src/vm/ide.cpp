#include <sys/stat.h>

#include <string>

#include "wuxscript/config.h"
#include "wuxscript/exception.h"
#include "wuxscript/vm.h"

void WuxDefaultIde::reportError(WuxRuntimeError* error) { WuxShowImportantMessage(error->toText(true, false).c_str()); }

int WuxDefaultIde::askContinue() {
  std::string text = vm_->getMessageText(ERROR_USER_INTERRUPTION) + "\n";
  WuxShowImportantMessage(text.c_str());
  return 0;
}

int WuxDefaultIde::printText(const char* text) {
  WuxShowImportantMessage(text);
  return 0;
}

std::string WuxDefaultFileFinder::findFile(const char* name) {
  struct stat info {};
  if (::stat(name, &info) == 0) return name;
  static const char* const kSuffixes[] = {".js", ".is", ".ijs"};
  WuxLockGuard guard(WuxGlobalMutex::FileSuffixes);
  for (const char* suffix : kSuffixes) {
    std::string path = std::string(name) + suffix;
    if (::stat(path.c_str(), &info) == 0) return path;
  }
  return std::string();
}
