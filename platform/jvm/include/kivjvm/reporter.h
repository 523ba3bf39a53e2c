// The receiver of the Java bootstrap's reports: a message key ("BOOTSTRAP_NO_JVM") and up to two
// argument texts, either of which may be null.
#pragma once

namespace KivJvm {

class Reporter {
public:
  virtual ~Reporter() = default;
  virtual void info(const char* key, const char* first, const char* second) = 0;
  virtual void warning(const char* key, const char* first, const char* second) = 0;
  virtual void error(const char* key, const char* first, const char* second) = 0;
  // May throw; when it returns, the report was taken.
  virtual void fatal(const char* key, const char* first, const char* second) = 0;
};

// Drops every report.
class QuietReporter : public Reporter {
public:
  void info(const char*, const char*, const char*) override {}
  void warning(const char*, const char*, const char*) override {}
  void error(const char*, const char*, const char*) override {}
  void fatal(const char*, const char*, const char*) override {}
};

}  // namespace KivJvm
