// The solver's parameter table: 242 numeric parameters addressed by id (1-110 and 1001-1018
// visible, 1019-1137 internal), each with a kind, a range, a default and an optional setter that
// pushes a change into the solver or the engine; the value names of symbolic values; the printing
// of changed parameters and the time text of the search log.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kiv/types.h"

class KivCPI;

// Ids of the parameters that the solver and the engine read by name in the code.
enum ZovParamId : std::int64_t {
  ZovParamDefaultInferenceLevel = 1,
  ZovParamAllDiffInferenceLevel = 2,
  ZovParamDistributeInferenceLevel = 3,
  ZovParamCountInferenceLevel = 4,
  ZovParamSequenceInferenceLevel = 5,
  ZovParamAllMinDistanceInferenceLevel = 6,
  ZovParamElementInferenceLevel = 7,
  ZovParamFailLimit = 9,
  ZovParamChoicePointLimit = 10,
  ZovParamLogVerbosity = 11,
  ZovParamLogPeriod = 12,
  ZovParamRandomSeed = 14,
  ZovParamMultiPointEncodingPercentage = 17,
  ZovParamPackApproximationSize = 22,
  ZovParamStrictNumericalDivision = 23,
  ZovParamFloatDisplay = 24,
  ZovParamWorkers = 25,
  ZovParamPropagationLog = 27,
  ZovParamBranchLimit = 28,
  ZovParamSeedRandomOnSolve = 30,
  ZovParamTraceExtraction = 31,
  ZovParamTimeDisplay = 34,
  ZovParamSolutionLimit = 35,
  ZovParamObjectiveLimit = 37,
  ZovParamTimeMode = 43,
  ZovParamTemporalRelaxation = 44,
  ZovParamTemporalRelaxationLevel = 45,
  ZovParamSearchConfiguration = 48,
  ZovParamPresolve = 60,
  ZovParamPresolveTransformers = 68,
  ZovParamModelAnonymizer = 77,
  ZovParamWarningLevel = 90,
  ZovParamKSRFileCompatibility = 93,
  ZovParamUseFileLocations = 100,
  ZovParamCountDifferentInferenceLevel = 104,
  ZovParamPrintModelDetailsInMessages = 109,
  ZovParamForbidIncludeDirective = 110,
  ZovParamTimeLimit = 1003,
  ZovParamFastRestart = 1025,
  ZovParamIntVarDomainSizeCompressionThreshold = 1036,
  ZovParamSyncLog = 1109,
  ZovParamTimeNetComponentMaintenance = 1110,
  ZovParamTimeNetDelayInferenceLevel = 1111,
  ZovParamTimeNetPositiveCycleDetection = 1112,
  ZovParamDefaultPrecision = 1116,
  ZovParamTimeNetSelfCleaningSensitivity = 1136,
};

// Value names of the symbolic values.
enum ZovParamValue : std::int64_t {
  ZovValueAuto = -1,
  ZovValueOff = 0,
  ZovValueOn = 1,
  ZovValueDefault = 2,
  ZovValueLow = 3,
  ZovValueBasic = 4,
  ZovValueMedium = 5,
  ZovValueExtended = 6,
  ZovValueStandard = 7,
  ZovValueIntScientific = 8,
  ZovValueIntFixed = 9,
  ZovValueBasScientific = 10,
  ZovValueBasFixed = 11,
  ZovValueQuiet = 20,
  ZovValueTerse = 21,
  ZovValueNormal = 22,
  ZovValueVerbose = 23,
  ZovValueSeconds = 30,
  ZovValueHoursMinutesSeconds = 31,
  ZovValueNoTime = 32,
  ZovValueCPUTime = 33,
  ZovValueElapsedTime = 34,
};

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
