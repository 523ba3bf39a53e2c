// Numbered model diagnostics: the catalogue of errors and warnings that the model checks report,
// the message manager that filters, prints and keeps them, and the printf-like writer that
// formats their texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

#include "kiv/types.h"

class ZovKernelSolverI;
class KivExtractableI;

// A position in model text (file, line, column) and in the modelling source (file, line).
struct ZovLaLocation {
  const char* file = nullptr;
  std::int64_t line = -1;
  std::int64_t column = -1;
  const char* sourceFile = nullptr;
  std::int64_t sourceLine = -1;
  bool isKnown() const { return file != nullptr || sourceFile != nullptr; }
};
// The source file and line, then the model-text position in parentheses; or the model-text
// position alone.
void ZovPrintLocation(std::ostream& os, const ZovLaLocation& location);

// An object that a "%w" directive prints.
class ZovFormatter {
public:
  virtual ~ZovFormatter();
  virtual void print(std::ostream& os) const = 0;
};
// "[a, b)"
class ZovLaIntervalFormatter : public ZovFormatter {
public:
  ZovLaIntervalFormatter(std::int64_t a, std::int64_t b) : a_(a), b_(b) {}
  void print(std::ostream& os) const override;

private:
  std::int64_t a_, b_;
};
// "a..b", or "a" when both ends are equal.
class ZovLaIntRangeFormatter : public ZovFormatter {
public:
  ZovLaIntRangeFormatter(std::int64_t a, std::int64_t b) : a_(a), b_(b) {}
  void print(std::ostream& os) const override;

private:
  std::int64_t a_, b_;
};

// One argument of ZovStreamPrintf.
struct ZovPrintfArg {
  enum Kind : int { Int, Float, Text, Formatter };
  Kind kind;
  union {
    std::int64_t i;
    double f;
    const char* s;
    const ZovFormatter* w;
  };
  ZovPrintfArg(int v) : kind(Int), i(v) {}
  ZovPrintfArg(long v) : kind(Int), i(v) {}
  ZovPrintfArg(long long v) : kind(Int), i(v) {}
  ZovPrintfArg(double v) : kind(Float), f(v) {}
  ZovPrintfArg(const char* v) : kind(Text), s(v) {}
  ZovPrintfArg(const ZovFormatter& v) : kind(Formatter), w(&v) {}
};

// printf-like writing: "%d" a 64-bit integer, "%f" a double with 20 digits, "%s" a text, "%w" a
// formatter, "%%" one "%"; a "%" at the end or before any other character is written as it is.
// Nothing for a null format. Arguments are taken in order; a directive without one writes nothing.
void ZovStreamPrintf(std::ostream& os, const char* format, std::initializer_list<ZovPrintfArg> args);
template <class... Args>
void ZovStreamPrintf(std::ostream& os, const char* format, const Args&... args) {
  ZovStreamPrintf(os, format, std::initializer_list<ZovPrintfArg>{ZovPrintfArg(args)...});
}

// One row of the catalogue: id, level (0 for errors; 0, 1, 2, 3 or 10 for warnings), whether it
// is a warning, whether its subject is an object, and its format.
struct ZovMessageRow {
  std::int64_t id;
  std::int32_t level;
  bool warning;
  bool objectSubject;
  const char* format;
};
struct ZovMessageTable {
  static constexpr int Size = 128;
  // The row of an id, null for an id not in the catalogue.
  static const ZovMessageRow* find(std::int64_t id);
  static const ZovMessageRow* begin();
  static const ZovMessageRow* end();
};

// What a report needs of the intermediate-model object it concerns: its location, the modelling
// object it was extracted from, and its model text for the object line under a warning.
class ZovMessageSubjectI {
public:
  virtual ~ZovMessageSubjectI();
  virtual ZovLaLocation getLocation() const = 0;
  virtual const KivExtractableI* getSourceObject() const = 0;
  virtual void writeObject(std::ostream& os) const = 0;
};

// One kept report.
struct ZovMessageRecord {
  std::int64_t id = -1;
  ZovLaLocation location;
  const KivExtractableI* object = nullptr;
  std::string text;
};

// The reports of one severity in report order, with a report counter per id.
class ZovMessageStore {
public:
  void add(std::int64_t id, const ZovLaLocation& location, const KivExtractableI* object, std::string text);
  std::int64_t getCount(std::int64_t id) const {
    return id >= 0 && id < static_cast<std::int64_t>(counters_.size()) ? counters_[id] : 0;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(records_.size()); }
  const ZovMessageRecord& get(std::int64_t i) const { return records_[i]; }
  // Locations and texts, one line each.
  std::string makeText() const;

private:
  std::vector<ZovMessageRecord> records_;
  std::vector<std::int64_t> counters_;
};

class ZovMessageManager {
public:
  static constexpr std::int64_t Limit = 20;
  static const char* const WarningsSuppressed;
  static const char* const ErrorsSuppressed;

  ZovMessageManager(ZovKernelSolverI* owner, std::uint64_t warningLevel);
  ZovMessageManager(const ZovMessageManager&) = delete;
  ZovMessageManager& operator=(const ZovMessageManager&) = delete;
  ~ZovMessageManager();

  // The report of catalogue row `Id`: the arguments must match the row's directives in number.
  template <std::int64_t Id, class... Args>
  void report(const ZovLaLocation& location, const Args&... args) {
    static_assert(checkRow(Id, sizeof...(Args), false), "diagnostic id, subject or argument count wrong");
    reportRow(Id, &location, nullptr, {ZovPrintfArg(args)...});
  }
  template <std::int64_t Id, class... Args>
  void report(const ZovMessageSubjectI& subject, const Args&... args) {
    static_assert(checkRow(Id, sizeof...(Args), true), "diagnostic id, subject or argument count wrong");
    reportRow(Id, nullptr, &subject, {ZovPrintfArg(args)...});
  }
  // The same, checked at run time: an id outside the catalogue is ignored.
  void reportRow(std::int64_t id, const ZovLaLocation* location, const ZovMessageSubjectI* subject,
                 std::initializer_list<ZovPrintfArg> args);

  std::int64_t getNbErrors() const { return errors_->size(); }
  std::int64_t getNbWarnings() const { return warnings_->size(); }
  const ZovMessageStore& getErrors() const { return *errors_; }
  const ZovMessageStore& getWarnings() const { return *warnings_; }
  // Hands the error store to a KivCP::PresolveException and starts an empty one.
  [[noreturn]] void raiseErrors();

  std::uint64_t getWarningLevel() const { return warningLevel_; }
  void setWarningLevel(std::uint64_t level) { warningLevel_ = level; }
  bool isPrintingObjects() const { return printObjects_ != 0; }
  void setPrintObjects(bool on) { printObjects_ = on ? 1 : 0; }

private:
  static constexpr int countDirectives(const char* f) {
    int n = 0;
    for (; *f; ++f) {
      if (*f != '%') continue;
      char c = f[1];
      if (c == 'd' || c == 'f' || c == 's' || c == 'w') ++n;
      if (c) ++f;
    }
    return n;
  }
  static constexpr bool checkRow(std::int64_t id, std::size_t argc, bool object);
  void printWarning(const ZovLaLocation& location, const ZovMessageSubjectI* subject, const std::string& text);

  ZovKernelSolverI* owner_;
  std::uint64_t warningLevel_;
  std::int64_t echoErrors_ = 0;
  std::int64_t echoWarnings_ = 1;
  std::int64_t printObjects_ = 1;
  ZovMessageStore* errors_;
  ZovMessageStore* warnings_;
};

// The catalogue's rows as a constant table, for the compile-time checks of the report calls.
#include "zovp/diagnostics/catalogue.h"

constexpr bool ZovMessageManager::checkRow(std::int64_t id, std::size_t argc, bool object) {
  for (const ZovMessageRow& row : ZovMessageCatalogue)
    if (row.id == id) return row.objectSubject == object && countDirectives(row.format) == static_cast<int>(argc);
  return false;
}
