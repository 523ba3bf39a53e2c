// The debugger interface through which the machine reports runtime errors, asks whether to go on after a
// stop request and prints script output; and the file finders of the library's file-loading functions.
#pragma once

#include <string>

class WuxVM;
class WuxRuntimeError;

class WuxIde {
public:
  virtual ~WuxIde() = default;
  // A runtime error has just been raised.
  virtual void reportError(WuxRuntimeError* error) = 0;
  // A stop was requested: non-zero to go on, 0 to stop the script.
  virtual int askContinue() = 0;
  // Script output; answers a status.
  virtual int printText(const char* text) = 0;
};

// Shows errors, output and the interruption notice as important messages; a stop always stops.
class WuxDefaultIde : public WuxIde {
public:
  explicit WuxDefaultIde(WuxVM* vm) : vm_(vm) {}
  void reportError(WuxRuntimeError* error) override;
  int askContinue() override;
  int printText(const char* text) override;

private:
  WuxVM* vm_;
};

// Turns a file name into a path; an empty answer when the finder does not know the name.
class WuxFileFinder {
public:
  virtual ~WuxFileFinder() = default;
  virtual std::string findFile(const char* name) = 0;
};

// The name as given when it exists, else the name with ".js", ".is" or ".ijs" appended.
class WuxDefaultFileFinder : public WuxFileFinder {
public:
  std::string findFile(const char* name) override;
};
