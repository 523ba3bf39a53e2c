// The solver's parameter table: 242 numeric parameters addressed by id (1-110 and 1001-1018
// visible, 1019-1137 internal), each with a kind, a range, a default and an optional setter that
// pushes a change into the solver or the engine; the value names of symbolic values; the printing
// of changed parameters and the time text of the search log.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kiv/types.h"
#include "zovp/kernel/parameter_ids.h"

class KivCPI;

// The value of a parameter of the solver, internal ones included; `absent` for an id the table does
// not define. The one way the engine's stages read a parameter by id (ZovParam<Name>).
double ZovParameterValue(const KivCPI* solver, KivInt id, double absent = 0);
// The same, truncated to an integer.
inline KivInt ZovIntParameterValue(const KivCPI* solver, KivInt id) {
  return static_cast<KivInt>(ZovParameterValue(solver, id));
}

// Case-insensitive equality (C locale); two null texts are equal, a null and a text are not.
bool KivStringEqualNoCase(const char* a, const char* b);

class ZovParamRecord;

class ZovParamManager {
public:
  // Applies a parameter's value to the solver or the engine.
  class Setter {
  public:
    explicit Setter(KivCPI* solver) : solver_(solver) {}
    virtual void set(KivCPI* solver, KivInt id, double value) = 0;
    virtual const char* getName() const = 0;
    virtual ~Setter();
    // Memory from the solver's persistent allocator.
    static void* operator new(std::size_t bytes, KivCPI* solver);
    static void operator delete(void* block, KivCPI* solver);
    static void operator delete(void* block, std::size_t bytes);
    KivCPI* getSolver() const { return solver_; }

  private:
    KivCPI* solver_;
  };

  struct ValueName {
    KivCPI* owner;
    KivInt key;
    const char* name;
  };

  static constexpr KivInt Size = 1138;
  static constexpr KivInt VisibleCount = 123;
  static constexpr KivInt Count = 242;

  explicit ZovParamManager(KivCPI* owner);
  ZovParamManager(const ZovParamManager&) = delete;
  ZovParamManager& operator=(const ZovParamManager&) = delete;
  ~ZovParamManager();

  // Builds every record, its setter and the value names, then tells every setter its default.
  void defineParameters();
  void notifySetters();

  // The record, or null for an id that is negative, too large or undefined (internal ones too).
  ZovParamRecord* getParameter(KivInt id) const {
    return id >= 0 && id < static_cast<KivInt>(records_.size()) ? records_[static_cast<std::size_t>(id)] : nullptr;
  }
  KivInt getIdByName(const char* name) const;
  ZovParamRecord* getParameterByName(const char* name) const;
  // The first value name with the key, or null.
  const char* getName(KivInt key) const;
  // The key of the first value name equal to the text, stored as a double; false when none.
  bool getValueByName(const char* name, double& value) const;
  // The value truncated, Default (2) read as the value of DefaultInferenceLevel.
  KivInt getInferenceLevel(KivInt id) const;
  KivInt getLength() const { return static_cast<KivInt>(records_.size()); }
  const std::vector<ValueName>& getValueNames() const { return valueNames_; }

  // " ! <name> <blanks>= <value>" for every visible parameter away from its default.
  void printChangedParameters(std::ostream& os) const;

private:
  ZovParamRecord* addRecord(KivInt id, const char* name, std::int32_t kind, double min, double max, double def,
                            bool autoFlag, bool symbolic, bool internal);
  KivCPI* owner_;
  std::vector<ZovParamRecord*> records_;
  std::vector<ValueName> valueNames_;
};

// One parameter; all values are doubles.
class ZovParamRecord {
public:
  enum Kind : std::int32_t { Integer = 0, Float = 1 };

  KivCPI* owner;
  KivInt id;
  KivInt internal;
  KivInt symbolic;
  KivInt changeableInSearch;
  const char* name;
  std::int32_t kind;
  double min;
  double max;
  KivInt autoFlag;
  double defaultValue;
  double value;
  ZovParamManager::Setter* setter;

  // Clamps an integer value above 2^53-1 (for a parameter whose maximum it is), stores it and
  // tells the setter; nothing when the value equals the current one.
  void setValue(KivCPI* solver, double v);
  // Whether the value lies in the range (or is the accepted -1), the clamp applied for the test.
  bool accepts(double v) const;
  double clamp(double v) const;
};

// Walks the defined parameters in id order, the visible ones unless the all flag is set.
class ZovParamIterator {
public:
  ZovParamIterator(const KivCPI* solver, bool all);
  virtual ~ZovParamIterator();
  virtual bool ok() const;
  void advance();
  ZovParamIterator& operator++() {
    advance();
    return *this;
  }
  ZovParamRecord* current() const { return table_->getParameter(index_); }
  KivInt getIndex() const { return index_; }

private:
  bool stands(KivInt index) const;
  const ZovParamManager* table_;
  KivInt index_;
  bool all_;
};

// A duration in the format chosen by TimeDisplay: "12.34s", "1: 2:5.50", or nothing.
class ZovTimeText {
public:
  ZovTimeText(const KivCPI* solver, double seconds);
  const char* getText() const { return text_; }
  double getSeconds() const { return seconds_; }

private:
  const KivCPI* solver_;
  double seconds_;
  char text_[40];
};
