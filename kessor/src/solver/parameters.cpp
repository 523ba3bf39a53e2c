/*
 * Keeps the solver's parameter table and carries a changed value to the part of the solver that
 * uses it. Static rows become records indexed by id, and setParameter checks a value before the
 * record stores it and runs its setter, if it has one. A setter may write to the solver, its
 * manager, its random generator or its message manager, or mark the model for a new extraction;
 * parameters without one are simply read from the table. defineParameters has to run before
 * lookups: it builds the records, attaches the setters and then applies the defaults. Iteration,
 * printing of changed values and time formatting read the same table.
 */
#include "zovp/solver/parameters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>

#include "zovp/diagnostics/messages.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/solver.h"

namespace {

// 2^53 - 1: up to here a double holds each integer exactly, so an integer parameter kept as a
// double loses nothing when it is truncated back.
constexpr double IntMax = 9007199254740991.0;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double DblMax = DBL_MAX;
constexpr std::int32_t Int = ZovParamRecord::Integer;
constexpr std::int32_t Float = ZovParamRecord::Float;

// The field order matters: ZOV_PARAM expands to the first two initializers, the id and the name,
// and the rows must stay sorted by id for the binary search in defineParameters.
struct ZovParamRow {
  KivInt id;
  const char* name;
  std::int32_t kind;
  // The value prints as a name from ValueNames when it has one there.
  bool symbolic;
  // Hidden from the public calls, which answer "Unknown parameter" as if the id did not exist.
  bool internal;
  double min;
  double max;
  // Admits -1 (Auto) even when it lies outside min..max.
  bool autoFlag;
  double defaultValue;
  // Index into SetterSpecs and SetterMakers; defineParameters reads it only for the ids listed in
  // SetterOrder.
  int setter;
  bool changeable;
};

// A row names its parameter by the id list's name: ZOV_PARAM(TimeLimit) gives the id and the name.
#define ZOV_PARAM(name) ZovParam##name, #name
#include "parameter_rows.h"
#undef ZOV_PARAM

// The parameters share one number space for symbolic values, so a key has the same name whichever
// parameter holds it. Keys 35 to 39 have no name.
const std::pair<KivInt, const char*> ValueNames[] = {
    {-1, "Auto"},
    {0, "Off"},
    {1, "On"},
    {2, "Default"},
    {3, "Low"},
    {4, "Basic"},
    {5, "Medium"},
    {6, "Extended"},
    {7, "Standard"},
    {8, "IntScientific"},
    {9, "IntFixed"},
    {10, "BasScientific"},
    {11, "BasFixed"},
    {12, "SearchHasNotFailed"},
    {13, "SearchHasFailedNormally"},
    {14, "SearchStoppedByLimit"},
    {15, "SearchStoppedByLabel"},
    {16, "SearchStoppedByExit"},
    {17, "SearchStoppedByAbort"},
    {18, "SearchStoppedByException"},
    {19, "UnknownFailureStatus"},
    {20, "Quiet"},
    {21, "Terse"},
    {22, "Normal"},
    {23, "Verbose"},
    {24, "DepthFirst"},
    {25, "Restart"},
    {26, "MultiPoint"},
    {27, "Diverse"},
    {28, "Focused"},
    {29, "Intensive"},
    {30, "Seconds"},
    {31, "HoursMinutesSeconds"},
    {32, "NoTime"},
    {33, "CPUTime"},
    {34, "ElapsedTime"},
    {40, "Infeasible"},
    {41, "Hard"},
    {42, "ComplementaryFeasible"},
};

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. The value must fit KivInt, as the cast is
// undefined outside its range.
KivInt truncated(double v) { return static_cast<KivInt>(v); }

// ---- the setters: one row per setter class, its name and what it does with a value -------------

using Apply = void (*)(KivCPI* solver, KivInt id, double value);

struct SetterSpec {
  const char* name;
  Apply apply;
};

// Shared by the setters whose value makes the current extraction out of date; those that also
// write an engine value do that first.
void mark(KivCPI* s, KivInt, double) { s->markForReextraction(); }

// The position of an entry is the number that a row's setter field holds, so moving an entry means
// renumbering the rows. Each effect runs on a change of value and once more at set-up with the
// default.
const SetterSpec SetterSpecs[SetterKindCount] = {
    {"ZovBranchLimitSetter", [](KivCPI* s, KivInt, double v) { s->setBranchLimit(truncated(v)); }},
    {"ZovChoicePointLimitSetter", [](KivCPI* s, KivInt, double v) { s->setChoicePointLimit(truncated(v)); }},
    {"ZovDefaultPrecisionSetter",
     [](KivCPI* s, KivInt id, double v) {
       s->getManager()->setPrecision(v);
       mark(s, id, v);
     }},
    {"ZovFailLimitSetter", [](KivCPI* s, KivInt, double v) { s->setFailLimit(truncated(v)); }},
    {"ZovFastRestartSetter",
     [](KivCPI* s, KivInt id, double v) {
       s->setFastRestartMode(truncated(v));
       mark(s, id, v);
     }},
    {"ZovFloatDisplaySetter",
     [](KivCPI* s, KivInt, double v) {
       KivInt k = truncated(v);
       // Moves the display keys to a range from 0: with the keys of ValueNames, Standard (7) gives
       // 0 and BasFixed (11) gives 4. Any other value falls back to mode 1, the one IntScientific
       // (8) gives.
       s->getManager()->setFloatDisplayMode(
           k >= ZovValueStandard && k <= ZovValueBasFixed ? static_cast<int>(k - ZovValueStandard) : 1);
     }},
    {"ZovInferenceLevelSetter", &mark},
    // The compatibility object is not made by the solver itself: the value only stays in the table.
    {"ZovKSRFileCompatibilitySetter", [](KivCPI*, KivInt, double) {}},
    {"ZovLogPeriodSetter",
     [](KivCPI* s, KivInt, double v) {
       KivInt p = truncated(v);
       // The sign of the log period carries the quiet state, so a new period keeps it: at -1000,
       // setting 500 gives -500.
       s->setLogPeriod(s->getLogPeriod() < 0 ? -p : p);
     }},
    {"ZovLogVerbositySetter",
     [](KivCPI* s, KivInt, double v) {
       // The magnitude is taken first so that a second Quiet does not flip the sign back: 1000
       // becomes -1000 and stays there, and Normal then gives 1000 again.
       KivInt p = s->getLogPeriod() < 0 ? -s->getLogPeriod() : s->getLogPeriod();
       s->setLogPeriod(truncated(v) == ZovValueQuiet ? -p : p);
     }},
    {"ZovObjectiveLimitSetter", [](KivCPI* s, KivInt, double v) { s->setObjectiveLimit(v); }},
    {"ZovPackApproximationSizeSetter",
     [](KivCPI* s, KivInt id, double v) {
       s->getManager()->setPackApproximationSize(truncated(v));
       mark(s, id, v);
     }},
    {"ZovPresolveBitSetter", &mark},
    {"ZovPresolveOnOffSetter", &mark},
    {"ZovPrintModelDetailsInMessagesSetter",
     [](KivCPI* s, KivInt, double v) { s->getMessageManager()->setPrintObjects(v == 1.0); }},
    {"ZovRandomSeedSetter",
     [](KivCPI* s, KivInt, double v) {
       // The seed takes effect at once only while SeedRandomOnSolve is 1; otherwise it stays in
       // the table and the generator keeps its sequence. The lookup needs the other record to
       // exist already, also when the defaults are applied.
       const ZovParamRecord* seedOnSolve = s->getParameters()->getParameter(ZovParamSeedRandomOnSolve);
       if (!seedOnSolve || seedOnSolve->internal) throw KivCP::Exception("Unknown parameter");
       if (seedOnSolve->value == 1.0) s->getRandom()->reSeed(truncated(v));
     }},
    {"ZovSolutionLimitSetter", [](KivCPI* s, KivInt, double v) { s->setSolutionLimit(truncated(v)); }},
    {"ZovStrictNumericalDivisionSetter",
     [](KivCPI* s, KivInt id, double v) {
       s->setStrictDivision(truncated(v) != 0 ? 1 : 0);
       mark(s, id, v);
     }},
    {"ZovSyncLogSetter", [](KivCPI* s, KivInt, double v) { s->setSyncLogMode(truncated(v)); }},
    {"ZovTimeLimitSetter", [](KivCPI* s, KivInt, double v) { s->setTimeLimit(v); }},
    // The four temporal-network setters act on the scheduler, which a solver makes on first use;
    // without one they change nothing but the table.
    {"ZovTimeNetComponentMaintenanceSetter", [](KivCPI*, KivInt, double) {}},
    {"ZovTimeNetDelayInferenceLevelSetter", [](KivCPI*, KivInt, double) {}},
    {"ZovTimeNetPositiveCycleDetectionSetter", [](KivCPI*, KivInt, double) {}},
    {"ZovTimeNetSelfCleaningSensitivitySetter", [](KivCPI*, KivInt, double) {}},
    {"ZovWarningLevelSetter",
     [](KivCPI* s, KivInt, double v) { s->getMessageManager()->setWarningLevel(static_cast<std::uint64_t>(v)); }},
};

// One class per setter row; the row gives its name and its effect.
template <int K>
class ZovTableSetter final : public ZovParamManager::Setter {
public:
  using Setter::Setter;
  void set(KivCPI* solver, KivInt id, double value) override { SetterSpecs[K].apply(solver, id, value); }
  const char* getName() const override { return SetterSpecs[K].name; }
};

template <int... K>
constexpr auto makeSetterMakers(std::integer_sequence<int, K...>) {
  using Maker = ZovParamManager::Setter* (*)(KivCPI*);
  // One lambda for each setter kind, so that a number known only at run time can choose a template
  // class. The new expression passes the solver to Setter's own operator new.
  return std::array<Maker, sizeof...(K)>{
      [](KivCPI* s) -> ZovParamManager::Setter* { return new (s) ZovTableSetter<K>(s); }...};
}
const auto SetterMakers = makeSetterMakers(std::make_integer_sequence<int, SetterKindCount>{});

// The order in which the records get their setters.
const KivInt SetterOrder[] = {1,  2,  3,   4,   5,    6,    7,    9,    10,   11,   12,   14,  22,
                              23, 24, 28,  35,  37,   38,   39,   40,   41,   42,   50,   60,  68,
                              90, 93, 104, 109, 1003, 1116, 1025, 1109, 1110, 1111, 1112, 1136};

}  // namespace

bool KivStringEqualNoCase(const char* a, const char* b) {
  // A null string equals only another null.
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    // The cast keeps characters above 127 from reaching tolower as negative values, which would be
    // undefined. Strings of different length also end here, as the terminator differs from the
    // other character.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Setters

ZovParamManager::Setter::~Setter() = default;

// Puts the solver's pointer in front of the object, so that a plain delete can find the allocator
// without being told the solver. With 8-byte pointers a 16-byte setter takes 24 bytes and starts
// at offset 8.
void* ZovParamManager::Setter::operator new(std::size_t bytes, KivCPI* solver) {
  void* block = solver->getPersistentAlloc()->alloc(bytes + sizeof(KivCPI*));
  *static_cast<KivCPI**>(block) = solver;
  return static_cast<KivCPI**>(block) + 1;
}

// The language calls this form only when a setter's constructor throws. The base size is right for
// the table setters because they add no fields.
void ZovParamManager::Setter::operator delete(void* block, KivCPI* solver) {
  solver->getPersistentAlloc()->free(static_cast<KivCPI**>(block) - 1, sizeof(Setter) + sizeof(KivCPI*));
}

void ZovParamManager::Setter::operator delete(void* block, std::size_t bytes) {
  // Steps back over the hidden pointer to the true start of the block. The size given back must
  // include it, to match what operator new requested, and the solver's allocator must still be
  // alive.
  KivCPI** start = static_cast<KivCPI**>(block) - 1;
  (*start)->getPersistentAlloc()->free(start, bytes + sizeof(KivCPI*));
}

// ---------------------------------------------------------------------------------------------
// Records

double ZovParamRecord::clamp(double v) const { return kind == Integer && max == IntMax && v > IntMax ? IntMax : v; }

// Tests the clamped value: an integer parameter whose max is IntMax takes 1e300, to be stored as
// IntMax, while one whose max is 100 refuses 101. NaN fails each comparison and is refused.
bool ZovParamRecord::accepts(double v) const {
  double t = clamp(v);
  return (min <= t && t <= max) || (autoFlag && v == -1.0);
}

// Makes no range check; a caller that takes values from outside must ask accepts first, as
// setParameter does.
void ZovParamRecord::setValue(KivCPI* solver, double v) {
  v = clamp(v);
  // An equal value stops here, so setting a parameter to what it already holds causes no new
  // extraction and no reseeding.
  if (v == value) return;
  // Stored before the setter runs, so code reached from the setter reads the new value. If the
  // setter throws, the record keeps it.
  value = v;
  if (setter) setter->set(solver, id, v);
}

// ---------------------------------------------------------------------------------------------
// The table

ZovParamManager::ZovParamManager(KivCPI* owner) : owner_(owner) {}

ZovParamManager::~ZovParamManager() {
  // Records are raw blocks from this allocator and go back by size, while setters need delete to
  // run their destructor. The table must therefore be destroyed before the owner's allocator.
  ZovPersistentAlloc* memory = owner_->getPersistentAlloc();
  for (ZovParamRecord* r : records_) {
    if (!r) continue;
    delete r->setter;
    memory->free(r, sizeof(ZovParamRecord));
  }
}

ZovParamRecord* ZovParamManager::addRecord(KivInt id, const char* name, std::int32_t kind, double min, double max,
                                           double def, bool autoFlag, bool symbolic, bool internal) {
  // The id is the index, so unused ids become null slots that each walk over the table has to
  // skip. Growing the vector moves only pointers; the records themselves stay put.
  if (static_cast<KivInt>(records_.size()) < id + 1) records_.resize(static_cast<std::size_t>(id) + 1, nullptr);
  auto* r = static_cast<ZovParamRecord*>(owner_->getPersistentAlloc()->alloc(sizeof(ZovParamRecord)));
  *r = ZovParamRecord{owner_, id,  internal ? 1 : 0, symbolic ? 1 : 0, 0, name, kind, min, max, autoFlag ? 1 : 0,
                      def,    def, nullptr};
  records_[static_cast<std::size_t>(id)] = r;
  return r;
}

void ZovParamManager::defineParameters() {
  records_.reserve(Size);
  for (const ZovParamRow& row : ZovParamRows) {
    ZovParamRecord* r = addRecord(row.id, row.name, row.kind, row.min, row.max, row.defaultValue, row.autoFlag,
                                  row.symbolic, row.internal);
    if (row.changeable) r->changeableInSearch = 1;
  }
  // A separate pass after the records exist. An id listed here must have both a row and a record,
  // since neither lookup is checked.
  for (KivInt id : SetterOrder) {
    ZovParamRecord* r = records_[static_cast<std::size_t>(id)];
    // The rows are in id order.
    const ZovParamRow* row = std::lower_bound(std::begin(ZovParamRows), std::end(ZovParamRows), id,
                                              [](const ZovParamRow& a, KivInt key) { return a.id < key; });
    r->setter = SetterMakers[static_cast<std::size_t>(row->setter)](owner_);
  }
  valueNames_.reserve(std::size(ValueNames));
  for (const auto& [key, name] : ValueNames) valueNames_.push_back(ValueName{owner_, key, name});
  // Last, because a setter may read other records. The solver receives its defaults here.
  notifySetters();
}

// Calls the setters directly, as setValue would skip them when the value is unchanged. They run in
// id order, not in SetterOrder.
void ZovParamManager::notifySetters() {
  for (ZovParamRecord* r : records_)
    if (r && r->setter) r->setter->set(owner_, r->id, r->value);
}

KivInt ZovParamManager::getIdByName(const char* name) const {
  ZovParamRecord* r = getParameterByName(name);
  return r ? r->id : -1;
}

// Ignores case and also finds internal records, so a caller that shows the result to users has to
// test for them itself.
ZovParamRecord* ZovParamManager::getParameterByName(const char* name) const {
  for (ZovParamRecord* r : records_)
    if (r && KivStringEqualNoCase(r->name, name)) return r;
  return nullptr;
}

const char* ZovParamManager::getName(KivInt key) const {
  for (const ValueName& v : valueNames_)
    if (v.key == key) return v.name;
  return nullptr;
}

// Leaves value untouched when the name is unknown; "depthfirst" gives 24.
bool ZovParamManager::getValueByName(const char* name, double& value) const {
  for (const ValueName& v : valueNames_) {
    if (KivStringEqualNoCase(v.name, name)) {
      value = static_cast<double>(v.key);
      return true;
    }
  }
  return false;
}

KivInt ZovParamManager::getInferenceLevel(KivInt id) const {
  const ZovParamRecord* r = getParameter(id);
  KivInt v = r ? truncated(r->value) : ZovValueDefault;
  // Default defers to the general level: a parameter at Default with DefaultInferenceLevel at
  // Extended gives Extended. A missing record counts as Default, and a missing general level as
  // Basic.
  if (v == ZovValueDefault) {
    const ZovParamRecord* base = getParameter(ZovParamDefaultInferenceLevel);
    v = base ? truncated(base->value) : ZovValueBasic;
  }
  return v;
}

void ZovParamManager::printChangedParameters(std::ostream& os) const {
  for (const ZovParamRecord* r : records_) {
    if (!r || r->internal || r->value == r->defaultValue) continue;
    std::size_t length = std::strlen(r->name);
    // Pads names to 20 characters so that the equal signs line up: a name of 9 letters gets 11
    // spaces, one of 20 or more none.
    os << " ! " << r->name << ' ' << std::string(length < 20 ? 20 - length : 0, ' ') << "= ";
    // A symbolic value without a name falls through to the number. Whole numbers print as integers
    // only below 9.2e18, which keeps the cast inside 64 bits.
    const char* valueName = r->symbolic ? getName(truncated(r->value)) : nullptr;
    if (valueName)
      os << valueName;
    else if (r->value == std::trunc(r->value) && std::fabs(r->value) < 9.2e18)
      os << truncated(r->value);
    else
      os << r->value;
    os << '\n';
  }
}

// ---------------------------------------------------------------------------------------------
// Iteration

ZovParamIterator::ZovParamIterator(const KivCPI* solver, bool all)
    : table_(solver->getParameters()), index_(0), all_(all) {
  while (index_ < table_->getLength() && !stands(index_)) ++index_;
}

ZovParamIterator::~ZovParamIterator() = default;

bool ZovParamIterator::stands(KivInt index) const {
  const ZovParamRecord* r = table_->getParameter(index);
  return r && (all_ || !r->internal);
}

bool ZovParamIterator::ok() const { return index_ < table_->getLength() && stands(index_); }

// Moves at least one step, then skips empty slots and, unless all are wanted, internal records. At
// the end index_ equals the length and ok() is false.
void ZovParamIterator::advance() {
  do ++index_;
  while (index_ < table_->getLength() && !stands(index_));
}

// ---------------------------------------------------------------------------------------------
// Solver operations

namespace {
const ZovParamRecord* visible(const KivCPI* solver, KivInt id) {
  const ZovParamRecord* r = solver->getParameters()->getParameter(id);
  if (!r || r->internal) throw KivCP::Exception("Unknown parameter");
  return r;
}
}  // namespace

// Unlike getParameterValue this never throws for an unknown id and also reads internal parameters.
double ZovParameterValue(const KivCPI* solver, KivInt id, double absent) {
  const ZovParamRecord* r = solver->getParameters()->getParameter(id);
  return r ? r->value : absent;
}

double KivCPI::getParameterValue(KivInt id) const { return visible(this, id)->value; }

double KivCPI::getParameterDefault(KivInt id) const { return visible(this, id)->defaultValue; }

// The checks come before the write, so a refused value leaves the record and the solver as they
// were. The internal flag lifts only the hiding of internal parameters, not the search and range
// checks.
void KivCPI::setParameter(KivInt id, double value, bool internal) {
  ZovParamRecord* r = parameters_->getParameter(id);
  if (!r || (r->internal && !internal)) throw KivCP::Exception("Unknown parameter");
  if (isInSearch() && !r->changeableInSearch) throw KivCP::Exception("This parameter cannot be changed during search");
  if (!r->accepts(value)) throw KivCP::Exception("Parameter value outside range");
  r->setValue(this, value);
}

// Skips the range, internal and search checks, so the caller must pass a value the parameter may
// hold. The setter still runs if the value differs.
void KivCPI::restoreParameterValue(KivInt id, double value) {
  ZovParamRecord* r = parameters_->getParameter(id);
  if (!r) throw KivCP::Exception("Unknown parameter");
  r->setValue(this, value);
}

std::int64_t KivCPI::kernelInferenceParameter(std::int64_t id) const { return parameters_->getInferenceLevel(id); }

// Turns symbolic levels into an ordinal after Default has been resolved; a level such as Low gives
// 0.
std::int32_t KivCPI::getInferenceLevel(KivInt id) const {
  switch (parameters_->getInferenceLevel(id)) {
    case ZovValueBasic:
      return 1;
    case ZovValueMedium:
      return 2;
    case ZovValueExtended:
      return 3;
    default:
      return 0;
  }
}

KivInt KivCPI::getTemporalRelaxationLevel() const {
  // The on/off parameter wins: at 0 the configured level is ignored.
  if (getParameterValue(ZovParamTemporalRelaxation) == 0) return 0;
  return truncated(getParameterValue(ZovParamTemporalRelaxationLevel));
}

bool KivCPI::kernelParameterValue(std::int64_t id, double& value) const {
  const ZovParamRecord* r = parameters_->getParameter(id);
  if (!r) return false;
  value = r->value;
  return true;
}

bool KivCPI::testSearchConfiguration(KivInt mask) const {
  // Guards the unchecked dereference below against a table that is too short to hold this id.
  if (parameters_->getLength() < ZovParamSearchConfiguration + 1) return false;
  // The value is a bit set: 6 answers true for mask 2 and false for mask 1.
  return (truncated(parameters_->getParameter(ZovParamSearchConfiguration)->value) & mask) != 0;
}

// ---------------------------------------------------------------------------------------------
// Time text

ZovTimeText::ZovTimeText(const KivCPI* solver, double seconds) : solver_(solver), seconds_(seconds < 0 ? 0 : seconds) {
  // Stays empty for any format other than the two below.
  text_[0] = '\0';
  const KivInt format = truncated(solver_->getParameterValue(ZovParamTimeDisplay));
  // Cuts instead of rounding, as "%.2f" alone would show 59.999 as 60.00 and not 59.99.
  auto hundredths = [](double s) { return std::trunc(s * 100) / 100; };
  if (format == ZovValueSeconds) {
    std::snprintf(text_, sizeof text_, "%.2fs", hundredths(seconds_));
  } else if (format == ZovValueHoursMinutesSeconds) {
    // For 3725.5 seconds h is 1, r is 125.5, m is 2 and s is 5.5, which gives "1: 2:5.50".
    long h = static_cast<long>(seconds_ / 3600);
    double r = seconds_ - 3600.0 * static_cast<double>(h);
    long m = static_cast<long>(r) / 60;
    double s = hundredths(r - 60.0 * static_cast<double>(m));
    std::size_t used = 0;
    if (h > 0) used += static_cast<std::size_t>(std::snprintf(text_ + used, sizeof text_ - used, "%ld:", h));
    if (m > 0) {
      if (m < 10) used += static_cast<std::size_t>(std::snprintf(text_ + used, sizeof text_ - used, " "));
      used += static_cast<std::size_t>(std::snprintf(text_ + used, sizeof text_ - used, "%ld:", m));
    }
    std::snprintf(text_ + used, sizeof text_ - used, "%.2f", s);
  }
}
