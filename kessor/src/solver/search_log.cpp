// The search log of a CP solver's top-level search, its line layout and number formats, the text of
// the "Branch decision" column, the shared output lock and the report of a load time-out.
#include "zovp/solver/search_log.h"
#include "zovp/kernel/parameter_ids.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <ios>
#include <limits>
#include <ostream>
#include <sstream>

#include "kiv/env.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/decision.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_model.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"
#include "zovp/vars/int_var.h"

const char* const ZovSearchLogSeparator =
    " ! ----------------------------------------------------------------------------";

namespace {
// Marks that no count of non-fixed variables has been sampled since the last log line. Being the
// largest value, it gives way to any real sample in std::min.
constexpr std::int64_t NoCount = std::numeric_limits<std::int64_t>::max();
constexpr KivInt InfoFails = 2;
constexpr KivInt InfoBranches = 3;
// This is 2^53 - 1: up to this magnitude a double holds every integer exactly, and the cast to a
// 64-bit integer stays in range.
constexpr double IntegralBound = 9007199254740991.0;

// Saves the stream's flags, precision, width and fill and puts them back when the scope ends, also
// by an exception.
class FormatScope {
public:
  explicit FormatScope(std::ostream& os) : os_(os), flags_(os.flags()), precision_(os.precision()), fill_(os.fill()) {}
  FormatScope(const FormatScope&) = delete;
  FormatScope& operator=(const FormatScope&) = delete;
  ~FormatScope() {
    os_.flags(flags_);
    os_.precision(precision_);
    os_.fill(fill_);
    // The width is not saved but set to 0, its usual state between outputs, so that a setw left
    // unused cannot pad whatever is written next.
    os_.width(0);
  }

private:
  std::ostream& os_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
  char fill_;
};

bool timeShown(const KivCPI* solver) {
  return static_cast<KivInt>(solver->getParameterValue(ZovParamTimeDisplay)) != ZovValueNoTime;
}

bool memoryShown(const KivCPI* solver) { return solver->getParameterValue(ZovParamMemoryDisplay) == 1; }

const char* plural(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Digits of the integer part and decimals of the fraction (exact ones), each at most 14.
int integerDigits(double a) {
  // For 123.4 the loop sees 123, 12 and 1 and returns 3; a value below 1 returns 0, which
  // ZovWriteBestColumn uses to tell fractions apart. The cap also ends the loop for infinity.
  int i = 0;
  for (double x = std::floor(a); x >= 1 && i < 14; x = std::floor(x / 10)) ++i;
  return i;
}
// A binary fraction of k bits has exactly k decimals.
int fractionDigits(double a) {
  // Each doubling shifts one binary digit out of the fraction: 0.375 becomes 0.75, 0.5, then 0,
  // giving 3. A value such as 0.1, with no short binary form, runs into the cap of 14.
  int j = 0;
  for (double f = a - std::floor(a); f != 0 && j < 14; ++j) {
    f *= 2;
    f -= std::floor(f);
  }
  return j;
}

// A double written as a 64-bit integer when it is integral, else as itself.
void writeNumber(std::ostream& os, double v) {
  // The integer path avoids exponents and trailing zeros. Infinity equals its own truncation but
  // fails the bound, so it is written as a double and never cast.
  if (v == std::trunc(v) && std::fabs(v) <= IntegralBound)
    os << static_cast<std::int64_t>(v);
  else
    os << v;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const ZovMemoryAmount& amount) {
  FormatScope format(os);
  if (amount.reference < 1000) {
    os << amount.bytes << " bytes";
    return os;
  }
  static const struct {
    std::uint64_t upTo;
    double divisor;
    const char* unit;
  } units[] = {{999999, 1e3, " kB"}, {999999999, 1e6, " MB"}, {std::numeric_limits<std::uint64_t>::max(), 1e9, " GB"}};
  for (const auto& u : units)
    if (amount.reference <= u.upTo) {
      os << std::fixed << std::setprecision(1) << static_cast<double>(amount.bytes) / u.divisor << u.unit;
      break;
    }
  return os;
}

// ---------------------------------------------------------------------------------------------
// Solver services of the log

ZovSharedOutputLock::ZovSharedOutputLock(const KivCPI* solver) : solver_(solver), locked_(solver->lockSharedOutput()) {}
ZovSharedOutputLock::~ZovSharedOutputLock() {
  if (locked_) solver_->unlockSharedOutput();
}

// While a parallel search runs, its workers write to the output of the solver that started it.
bool KivCPI::lockSharedOutput() const {
  // Without a parallel strategy on the output root nothing is locked, and the false result tells
  // the caller that there is nothing to unlock.
  if (getOutputRoot()->getParallelStrategy() == nullptr) return false;
  ZovGlobalMutexLock();
  return true;
}

void KivCPI::unlockSharedOutput() const { ZovGlobalMutexUnlock(); }

// Climbs only through solvers that are numbered workers. A solver with worker number 0 is its own
// output root even if it has a master.
const KivCPI* KivCPI::getOutputRoot() const {
  const KivCPI* s = this;
  while (s->workerNumber_ != 0 && s->master_) s = s->master_;
  return s;
}

// Builds the "Branch decision" text in an array that the caller must release with delete[]. The
// decision record is passed to init before returning, so whatever is needed from it has to be read
// earlier.
char* KivCPI::getDecisionText(bool forSolution) const {
  std::ostringstream os;
  ZovDecisionRecord* record = manager_->getDecisionRecord();
  // A solution line never carries the F mark, even if the record is flagged as failed; afterFail
  // sets that flag.
  os << (record && record->failed && !forSolution ? "  F " : "    ");
  if (!record) {
    os << "       -";
  } else if (record->var && record->kind != ZovDecisionRecord::Constraint) {
    static const char* const operators[] = {"  = ", "  = ", " != ", " >= ", "  > ", " <= ", "  < "};
    std::int64_t k = record->kind;
    // The value stands to the left of the operator: value 7, kind 3 and a variable named x give "
    // 7 >= x". Kinds outside 2 to 6 are shown with an equals sign, which keeps the table index in
    // range.
    os << std::setw(5) << record->value << (k >= 2 && k <= 6 ? operators[k] : "  = ");
    if (const char* name = record->var->getName())
      os << name;
    else
      os << "_int" << (record->var->getStatIndex() < 0 ? 0 : record->var->getStatIndex());
  } else if (record->kind == ZovDecisionRecord::Constraint && record->constraint) {
    // The constraint writes to a stream of its own, so any format flags it sets do not reach the
    // text around it.
    std::ostringstream shown;
    record->constraint->display(shown);
    os << shown.str();
  } else if (record->kind == ZovDecisionRecord::Object && record->object) {
    // The decisions of the scheduling search name the interval they act on.
    const auto* interval = static_cast<const ZovsIntervalVarI*>(record->object);
    os << "  on ";
    if (const char* name = interval->getName())
      os << name;
    else
      os << "_itv" << (interval->getRegistryIndex() < 0 ? 0 : interval->getRegistryIndex());
  } else {
    os << "       -";
  }
  if (record) ZovCounterBlock::init(*record);
  return copyText(os.str());
}

char* KivCPI::copyText(const std::string& text) const {
  // The extra byte holds the terminating zero, which memcpy takes from c_str().
  auto* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::int64_t KivCPI::getCurrentSearchSize() const {
  std::int64_t n = 0;
  for (const ZovKSRIntVarI* v : decisionIntVars_) n += v->isFixed() ? 0 : 1;
  return n;
}

// Adds the base-2 logarithms of the domain sizes, because the product itself would soon overflow.
// Sizes 8, 4 and 1 give 3 + 2 + 0 = 5; a fixed variable adds nothing.
double KivCPI::getLogSearchSpace() const {
  double sum = 0;
  for (const ZovKSRIntVarI* v : decisionIntVars_) sum += std::log2(static_cast<double>(v->getSize()));
  return sum;
}

// The sources are tried in order and the first one that is not empty decides; their sizes are not
// added together.
std::int64_t KivCPI::getNumberOfPhases() const {
  if (searchPhasesAlt_ && searchPhasesAlt_->getSize() > 0) return searchPhasesAlt_->getSize();
  if (searchPhases_ && searchPhases_->getSize() > 0) return searchPhases_->getSize();
  return phaseList_.size;
}

// Takes the figures for the state before propagation. It has to run before the initial
// propagation, or a comparison with the later state would show no reduction.
void KivCPI::recordSearchStart() {
  startMemoryUsage_ = getMemoryUsage();
  startLogSearchSpace_ = getLogSearchSpace();
  startNonFixedCount_ = getCurrentSearchSize();
}

KivCPSearchCallbackI::~KivCPSearchCallbackI() = default;

std::int64_t KivCPI::getNumberOfStrongAnnotations() const {
  return laModel_ ? static_cast<std::int64_t>(laModel_->getOpCodeCount(ZovLaOp_Strong)) : 0;
}

// The callback passed earlier is replaced but not deleted.
void KivCPI::setSearchCallback(KivCPSearchCallbackI* callback, double period) {
  searchCallback_ = callback;
  callbackPeriod_ = period;
}

// The log sends event 0 for an improving solution, 1 at branches and 2 at the end of the search;
// other values are ignored. The period holds back event 1 alone.
void KivCPI::notifySearchCallback(KivInt event) {
  if (event < 0 || event > 2) return;
  // The clock lock covers just the reading of the activity state. It is released before the output
  // lock is taken, so this method does not hold both.
  lockSearchClocks();
  const bool active = activityDepth_ != 0 && searchCallback_ != nullptr;
  unlockSearchClocks();
  if (!active) return;
  const double now = ZovCpuSeconds();
  // With the last call at 10 and a period of 2, a branch event passes only once the clock is above
  // 12. This first test spares most branches the output lock.
  if (event == 1 && !(now > lastCallbackTime_ + callbackPeriod_)) return;
  ZovSharedOutputLock lock(this);
  // Repeated under the lock, because another thread may have called back and moved
  // lastCallbackTime_ while this one was waiting.
  if (event == 1 && !(now > lastCallbackTime_ + callbackPeriod_)) return;
  // Events 0 and 2 move the time as well, so a solution postpones the next branch event by a full
  // period.
  lastCallbackTime_ = now;
  searchCallback_->notify(event);
}

void KivCPI::printLoadTimeoutReport() const {
  const ZovParamRecord* verbosity = parameters_->getParameter(ZovParamLogVerbosity);
  if (!verbosity) throw KivCP::Exception("Unknown parameter");
  if (verbosity->value == static_cast<double>(ZovValueQuiet)) return;
  ZovSharedOutputLock lock(this);
  std::ostream& os = out();
  FormatScope format(os);
  os << ZovSearchLogSeparator << std::endl << " ! Problem could not be loaded within the time limit" << std::endl;
  parameters_->printChangedParameters(os);
  const bool memory = memoryShown(this);
  const bool time = timeShown(this);
  // With both displays off, the report ends after the changed parameters and no empty block
  // between separators is written.
  if (!memory && !time) return;
  os << ZovSearchLogSeparator << std::endl;
  if (memory) printMemoryLine(os);
  if (time) printSolveTimeLine(os);
  os << ZovSearchLogSeparator << std::endl;
}

void KivCPI::writePendingLoadTimeoutReport() {
  if (!loadTimeoutPending_) return;
  // Cleared before printing, so the report is not written twice, even if printing throws.
  loadTimeoutPending_ = false;
  printLoadTimeoutReport();
}

void KivCPI::printMemoryLine(std::ostream& os) const {
  const std::uint64_t m = getMemoryUsage();
  const std::uint64_t r = static_cast<std::uint64_t>(env_->getMemoryUsage());
  // All three amounts share the reference m + r and hence one unit, so the reader can add up the
  // parts, apart from rounding.
  os << " ! Total memory usage     : " << ZovMemoryAmount{m + r, m + r} << " (" << ZovMemoryAmount{m, m + r}
     << " Kessor + " << ZovMemoryAmount{r, m + r} << " Madrigo)" << std::endl;
}

void KivCPI::printSolveTimeLine(std::ostream& os) const {
  const double x = getRootExtractionTime();
  const double s = getRootSolveTime();
  // The two times come from separate clocks, so the difference is held at zero rather than shown
  // as negative engine time.
  const double e = std::max(s - x, 0.0);
  os << " ! Time spent in solve    : " << ZovTimeText(this, s).getText() << " (" << ZovTimeText(this, e).getText()
     << " engine + " << ZovTimeText(this, x).getText() << " extraction)" << std::endl;
}

// ---------------------------------------------------------------------------------------------
// The log

ZovSolverSearchLogI::ZovSolverSearchLogI(KivCPI* solver, std::int64_t period)
    : solver_(solver),
      period_(period),
      nextBranchMark_(period),
      minNonFixedSinceLine_(NoCount),
      workers_(solver->getEffectiveWorkers()),
      parallel_(solver->runsParallelSearch()) {
  // There is one entry per criterion, in the minimising sense. Starting from infinity makes a
  // first solution with finite values compare as better. Without an objective best_ stays empty, a
  // case that getBestValue checks for.
  if (const ZovKSRObjective* objective = solver->getObjective())
    best_.assign(static_cast<std::size_t>(objective->getCount()), std::numeric_limits<double>::infinity());
}

// The log owns the text of a pending solution that was never printed.
ZovSolverSearchLogI::~ZovSolverSearchLogI() { delete[] pending_.text; }

std::ostream& ZovSolverSearchLogI::out() const { return solver_->out(); }

void ZovSolverSearchLogI::lockOutput() const { solver_->lockSharedOutput(); }
void ZovSolverSearchLogI::unlockOutput() const { solver_->unlockSharedOutput(); }

// Turns the stored minimising value back into the user's value: -120 with sense -1 gives 120. The
// index must lie within best_, as it is not checked here.
double ZovSolverSearchLogI::userValue(std::int64_t i) const {
  const ZovKSRObjective* objective = solver_->getObjective();
  const double sense = objective ? objective->getSense() : 1;
  return sense * best_[static_cast<std::size_t>(i)];
}

double ZovSolverSearchLogI::getBestValue() const { return best_.empty() ? 0 : userValue(0); }

// Fits a value into 13 characters by trying an integer, a short decimal, a rounded decimal and
// finally scientific notation. Cases that find no room fall through to the last line.
void ZovWriteBestColumn(std::ostream& os, double v) {
  const double a = std::fabs(v);
  // Reserves one character for the minus sign in the width tests and precisions below.
  const int neg = v < 0 ? 1 : 0;
  const int i = integerDigits(a);
  const int j = fractionDigits(a);
  FormatScope format(os);
  os << std::right;
  if (v == std::trunc(v) && a <= IntegralBound) {
    // An integer of 14 or more digits does not fit and ends in scientific notation:
    // 123456789012345 becomes 1.234568e+14.
    if (i + neg <= 13) {
      os << std::setw(13) << static_cast<std::int64_t>(v);
      return;
    }
  } else if (i + j + 1 + neg <= 13) {
    os << std::setw(13) << v;
    return;
  } else if (i > 0) {
    if (i + 3 + neg <= 13) {
      os.unsetf(std::ios_base::floatfield);
      // With floatfield cleared, the precision counts significant digits: 12 digits and the point
      // fill the 13 characters, so 10000/3 is written as 3333.33333333. The test above admits at
      // most 10 integer digits, which leaves room for two decimals.
      os << std::setprecision(12 - neg) << std::setw(13) << v;
      return;
    }
  } else if (v >= 1e-7) {
    // A leading zero, the point and 11 decimals make exactly 13 characters: 0.1 is written as
    // 0.10000000000. Positive values below 1e-7 would lose most of their digits here and go on to
    // scientific notation.
    os << std::fixed << std::setprecision(11 - neg) << std::setw(13) << v;
    return;
  }
  // Six decimals leave room for a three-digit exponent: 1.000000e-100 is exactly 13 characters.
  os << std::scientific << std::setprecision(6 - neg) << std::setw(13) << v;
}

// Writes 10 characters, suffix included, as long as the number fits its width. The division drops
// the remainder: 99999 stays as it is, while 123456 becomes "123k". The last row, with a bound of
// 0, takes whatever the others did not.
void ZovWriteBranchColumn(std::ostream& os, std::int64_t b) {
  static const struct {
    double below;
    std::int64_t divisor;
    const char* suffix;
  } scales[] = {{1e5, 1, " "}, {1e8, 1000, "k "}, {1e11, 1000000, "M "}, {0, 1000000000, "G "}};
  FormatScope format(os);
  for (const auto& scale : scales)
    if (scale.below == 0 || static_cast<double>(b) < scale.below) {
      os << std::setw(scale.divisor == 1 ? 9 : 8) << b / scale.divisor << scale.suffix;
      return;
    }
}

void ZovSolverSearchLogI::printBest(std::ostream& os) const { ZovWriteBestColumn(os, getBestValue()); }

void ZovSolverSearchLogI::printCriteria(std::ostream& os) const {
  FormatScope format(os);
  os << std::fixed;
  for (std::size_t i = 0; i < best_.size(); ++i) {
    if (i) os << "; ";
    // An integral criterion is written without decimals; any other is in fixed notation at the
    // stream's current precision.
    writeNumber(os, userValue(static_cast<std::int64_t>(i)));
  }
}

// The current criteria are repeated above the titles once a solution exists, because the Best
// column has room for the first one only.
void ZovSolverSearchLogI::printColumnTitles(std::int64_t workers) {
  std::ostream& os = out();
  if (solver_->hasObjective()) {
    if (solutionCount_ >= 1 && best_.size() > 1) {
      os << " . Multi-criterion values are ";
      printCriteria(os);
      os << std::endl;
    }
    os << " !          Best";
  } else {
    os << " !              ";
  }
  os << " Branches  Non-fixed   " << (workers > 1 ? " W" : "  ") << "       Branch decision" << std::endl;
}

// Writes one table row and, after every twentieth row, a status line and the titles again. It
// takes no lock itself: its callers hold the output lock around it. The line's text stays the
// property of the caller.
void ZovSolverSearchLogI::printLine(const ZovSearchLogLine& line) {
  std::ostream& os = out();
  {
    // The inner block restores the format before the status line, so alignment and precision of
    // the row do not carry over.
    FormatScope format(os);
    const bool solution = line.kind == ZovSearchLogLine::Solution;
    os << (solution ? " * " : "   ");
    if (solver_->hasObjective() && (solutionCount_ > 0 || solution))
      printBest(os);
    else
      os << "             ";
    ZovWriteBranchColumn(os, line.branches);
    // A solution row shows the solve time in the column where other rows show the number of
    // non-fixed variables, both 10 characters wide.
    if (solution) {
      os << std::fixed << std::left << std::setw(10);
      if (timeShown(solver_))
        os << ZovTimeText(solver_, solver_->getRootSolveTime()).getText();
      else
        os << " ";
    } else {
      os << std::setw(10) << line.nonFixed;
    }
    os << " ";
    if (line.worker >= 1)
      os << " " << std::right << std::setw(3) << line.worker << " ";
    else
      os << "     ";
    if (line.worker >= 1 && line.searchType >= 1 &&
        ZovParameterValue(solver_, ZovParamLogDisplayWorkerSearchType) != 0) {
      static const char* const types[] = {"DepthFirst", "Restart", "MultiPoint"};
      if (line.searchType >= ZovDepthFirst && line.searchType <= ZovMultiPoint)
        os << std::left << std::setw(11) << types[line.searchType - ZovDepthFirst] << " ";
    }
    if (ZovParameterValue(solver_, ZovParamLogDisplayGap) == 1 && solution)
      os << std::setw(7) << "(" << std::fixed << std::setprecision(2) << static_cast<double>(line.gap) << "%)";
    if (line.text) os << line.text;
    os << std::endl;
    if (solver_->hasObjective() && solution && best_.size() > 1) {
      os << " . Multi-criterion values are ";
      printCriteria(os);
      os << std::endl;
    }
  }
  // The next row starts a new minimum of non-fixed variables.
  minNonFixedSinceLine_ = NoCount;
  ++lineCount_;
  if (lineCount_ % 20 != 0) return;
  FormatScope format(os);
  os << " ! ";
  bool written = false;
  if (timeShown(solver_)) {
    os << "Time = " << std::fixed << ZovTimeText(solver_, solver_->getRootSolveTime()).getText();
    written = true;
  }
  // The count is tested first, which also rules out a division by zero. The depths are those
  // gathered in afterFail.
  if (!parallel_ && failCount_ > 0) {
    os << (written ? ", " : "") << "Average fail depth = " << std::fixed << std::setprecision(0)
       << failDepthSum_ / static_cast<double>(failCount_);
    written = true;
  }
  if (parallel_) {
    os << (written ? ", " : "")
       << "Explored branches = " << static_cast<std::int64_t>(solver_->getInfoValue(InfoBranches));
    written = true;
  }
  if (memoryShown(solver_)) {
    const auto memory = static_cast<std::uint64_t>(solver_->getInfoValue(8));
    os << (written ? ", " : "") << "Memory usage = " << ZovMemoryAmount{memory, memory};
  }
  os << std::endl;
  printColumnTitles(workers_);
}

void ZovSolverSearchLogI::writeBranchOrFailLine(std::int32_t kind) {
  ZovSharedOutputLock lock(solver_);
  ZovSearchLogLine line;
  line.kind = kind;
  line.branches = solver_->getNumberOfBranches();
  // Must be read before printLine, which resets the minimum.
  line.nonFixed = minNonFixedSinceLine_;
  line.worker = -1;
  line.searchType = -1;
  line.text = solver_->getDecisionText(false);
  // Releases the text even if printLine throws. As it is declared after the lock, it is destroyed
  // first, while the output is still locked.
  struct TextGuard {
    char* text;
    ~TextGuard() { delete[] text; }
  } guard{line.text};
  printLine(line);
}

void ZovSolverSearchLogI::onBranch(int) {
  ZovManagerI* m = solver_->getManager();
  const std::int64_t n = m->getNumberOfBranches();
  // The least number of non-fixed variables is taken at the branches of the top-level search; a line
  // written during a nested search (a dive of the restart search) shows the number at that moment.
  if (m->getSolveDepth() == 1) {
    const std::int64_t s = solver_->getCurrentSearchSize();
    // A count of zero is left out, so a branch that fixes everything does not pull the minimum for
    // the row down to 0.
    if (s > 0) minNonFixedSinceLine_ = std::min(minNonFixedSinceLine_, s);
  }
  if (period_ > 0 && n >= nextBranchMark_) {
    if (minNonFixedSinceLine_ == NoCount) minNonFixedSinceLine_ = solver_->getCurrentSearchSize();
    // Moves to the next multiple of the period strictly above n: with period 1000 and n = 2345 the
    // mark becomes 3000. Marks that were jumped over give no rows of their own.
    nextBranchMark_ = period_ * (n / period_ + 1);
    writeBranchOrFailLine(ZovSearchLogLine::Branch);
  }
  if (!parallel_) solver_->notifySearchCallback(1);
}

void ZovSolverSearchLogI::afterFail() {
  ZovManagerI* m = solver_->getManager();
  // Set before any row is written below, because getDecisionText turns it into the F mark.
  m->getDecisionRecord()->failed = 1;
  // A fail at the top level before any choice point means that propagation alone refuted the
  // problem. Such a fail is left out of the depth average.
  if (m->getNumberOfChoicePoints() == 0 && m->getSolveDepth() == 1 && m->getNumberOfFails() > 0) {
    if (period_ > 0 && !parallel_) {
      ZovSharedOutputLock lock(solver_);
      out() << " ! Problem found infeasible at the root node " << std::endl;
    }
  } else {
    failDepthSum_ += static_cast<double>(m->getSearchLeftDepth());
    failCount_ += 1;
  }
  const std::int64_t n = m->getNumberOfBranches();
  // Shares the mark with onBranch, so whichever of the two reaches it first writes the row and
  // moves the mark on.
  if (period_ > 0 && n >= nextBranchMark_) {
    if (minNonFixedSinceLine_ == NoCount) minNonFixedSinceLine_ = solver_->getCurrentSearchSize();
    nextBranchMark_ = period_ * (n / period_ + 1);
    writeBranchOrFailLine(ZovSearchLogLine::Fail);
  }
}

void ZovSolverSearchLogI::onSolution() {
  ZovManagerI* m = solver_->getManager();
  // Solutions of nested searches are not reported; they are part of the work towards a top-level
  // one.
  if (m->getSolveDepth() != 1) return;
  const std::int64_t s = solver_->getCurrentSearchSize();
  const ZovsSchedulerI* scheduler = solver_->getConverter() ? solver_->getConverter()->getScheduler() : nullptr;
  // Without a converter or scheduler n is 0, which keeps the loop below from using the null
  // scheduler.
  const std::int64_t n = scheduler ? scheduler->getNumberOfIntervals() : 0;
  if ((s != 0 || n > 0) && period_ > 0) {
    for (const ZovKSRIntVarI* v : solver_->getDecisionVariables())
      if (!v->isFixed()) {
        ZovSharedOutputLock lock(solver_);
        out() << " ! Warning: not all model variables are fixed" << std::endl;
        // One warning is enough, however many variables are open.
        break;
      }
    // Placed: absent, or with both its start and its end fixed.
    std::int64_t placed = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const ZovsIntervalVarI* x = scheduler->getInterval(i);
      if (x->isAbsent() || (x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax())) ++placed;
    }
    if (placed < n) {
      ZovSharedOutputLock lock(solver_);
      out() << " ! Warning: not all intervals have been placed" << std::endl
            << " ! Placed " << placed << ", should be " << n << std::endl;
    }
  }
  // A replayed solution is not a new one: it is neither counted nor written again.
  if (solver_->isReplaying()) return;
  ++solutionCount_;
  // Stays true without an objective or with one that is not fixed, so such solutions are written
  // without a comparison.
  bool improved = true;
  const ZovKSRObjective* objective = solver_->getObjective();
  // The comparison is lexicographic: against {5, 7}, {4, 99} is better, while {5, 9} and an equal
  // {5, 7} are not. In a parallel search the solution is taken as the new best without comparing.
  if (objective && objective->isFixed()) {
    // The criteria hold the user's values: in the engine's minimising sense they are multiplied by
    // the objective's sense.
    std::vector<double> v(best_.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = objective->getSense() * objective->getCriterionValue(static_cast<std::int64_t>(i));
    // Strictly better in the engine's minimising sense: lexicographically smaller.
    if (parallel_ || std::lexicographical_compare(v.begin(), v.end(), best_.begin(), best_.end()))
      best_ = v;
    else
      improved = false;
  }
  if (improved && period_ > 0) {
    ZovSharedOutputLock lock(solver_);
    // A sequential search describes its solution here. In a parallel one the details come from an
    // earlier call of setPendingSolution.
    if (!parallel_) {
      pending_.searchType = solver_->getSearchType();
      pending_.branches = solver_->getNumberOfBranches();
      delete[] pending_.text;
      // Cleared before the next call, because getDecisionText allocates and may throw; the
      // destructor would otherwise delete the old text a second time.
      pending_.text = nullptr;
      pending_.text = solver_->getDecisionText(true);
    }
    // A branch count of -1 means that no solution is pending, and then no row is written.
    if (pending_.branches != -1) {
      pending_.kind = ZovSearchLogLine::Solution;
      printLine(pending_);
      // The text goes first, since resetting the record would lose the pointer to it.
      delete[] pending_.text;
      pending_ = ZovSearchLogLine{};
    }
  }
  minNonFixedSinceLine_ = NoCount;
  // Called after the block that holds the output lock has ended, because notifySearchCallback
  // takes that lock itself.
  if (improved) solver_->notifySearchCallback(0);
}

void ZovSolverSearchLogI::beginSearch(bool starting) {
  if (!starting || period_ <= 0 || solver_->isReplaying() || solver_->getManager()->getSolveDepth() != 1) return;
  // Lets afterInitialPropagation and printSummary write their parts. A search whose header was
  // skipped thus gets no summary without a header.
  started_ = true;
  ZovSharedOutputLock lock(solver_);
  std::ostream& os = out();
  FormatScope format(os);
  os << ZovSearchLogSeparator << std::endl;
  const ZovKSRObjective* objective = solver_->getObjective();
  if (!objective)
    os << " ! Satisfiability problem";
  else if (objective->getSense() == 1)
    os << " ! Minimization problem";
  else
    os << " ! Maximization problem";
  const std::int64_t v = solver_->getNumberOfModelVariables();
  const auto c = static_cast<std::int64_t>(solver_->getInfoValue(7));
  const std::int64_t p = solver_->getNumberOfPhases();
  os << " - " << v << plural(v, " variable, ", " variables, ") << c << plural(c, " constraint", " constraints");
  if (p == 1)
    os << ", 1 phase";
  else if (p > 1)
    os << ", " << p << " phases";
  os << std::endl;
  const auto e = static_cast<std::int64_t>(solver_->getInfoValue(9));
  const auto g = static_cast<std::int64_t>(solver_->getInfoValue(10));
  // The line appears if either count is positive, and the comma only if both are.
  if (e > 0 || g > 0) {
    os << " ! Presolve      : ";
    if (e == 1)
      os << "1 extractable eliminated";
    else if (e > 1)
      os << e << " extractables eliminated";
    if (g > 0) {
      if (e > 0) os << ", ";
      if (g == 1)
        os << "1 constraint generated";
      else
        os << g << " constraints generated";
    }
    os << std::endl;
  }
  const auto h = static_cast<std::int64_t>(solver_->getNumberOfStrongAnnotations());
  if (h > 0) {
    // No presolve pass strengthens the annotations: none is strengthened, in no time.
    os << " !               : " << h << plural(h, " strong annotation, ", " strong annotations, ") << 0
       << " strengthened (" << 0 << "s)" << std::endl;
  }
  const ZovDefaultSearch* search = solver_->getDefaultSearch();
  if (search && ZovGetStartingPoint(search) && solver_->getSearchType() != ZovDepthFirst)
    os << " ! Using starting point solution" << std::endl;
  solver_->getParameters()->printChangedParameters(os);
}

void ZovSolverSearchLogI::beforeInitialPropagation() {
  if (solver_->isReplaying() || solver_->getManager()->getSolveDepth() != 1) return;
  ZovSharedOutputLock lock(solver_);
  solver_->openProfilerSection(2, 1, "Initial Propagation");
}

void ZovSolverSearchLogI::afterInitialPropagation() {
  if (solver_->getManager()->getSolveDepth() != 1 || solver_->isReplaying()) return;
  ZovSharedOutputLock lock(solver_);
  // Closes the section that beforeInitialPropagation opened. Both methods use the same depth and
  // replay tests, so opening and closing match.
  solver_->closeProfilerPhase();
  solver_->openProfilerSection(3, 2, "Search");
  // Comes after the profiler calls, which are made even when the log is switched off.
  if (period_ <= 0 || !started_) return;
  std::ostream& os = out();
  FormatScope format(os);
  if (timeShown(solver_)) {
    const double s = solver_->getRootSolveTime();
    const double x = solver_->getRootExtractionTime();
    os << " ! Initial process time : " << ZovTimeText(solver_, s).getText() << " (" << ZovTimeText(solver_, x).getText()
       << " extraction + " << ZovTimeText(solver_, s - x).getText() << " propagation)" << std::endl;
  }
  os << " !  . Log search space  : " << std::fixed << std::setprecision(1) << solver_->getStartLogSearchSpace()
     << " (before), " << solver_->getLogSearchSpace() << " (after)" << std::endl;
  if (memoryShown(solver_)) {
    const auto now = static_cast<std::uint64_t>(solver_->getInfoValue(8));
    // Both amounts use the present usage as reference, so before and after appear in the same
    // unit.
    os << " !  . Memory usage      : " << ZovMemoryAmount{solver_->getStartMemoryUsage(), now} << " (before), "
       << ZovMemoryAmount{now, now} << " (after)" << std::endl;
  }
  const std::int64_t f = solver_->getStartNonFixedCount() - solver_->getCurrentSearchSize();
  if (f != 0) os << " !  . Variables fixed   : " << f << std::endl;
  if (parallel_)
    os << " ! Using parallel search with " << workers_ << " workers." << std::endl;
  else
    os << " ! Using sequential search." << std::endl;
  os << ZovSearchLogSeparator << std::endl;
  printColumnTitles(parallel_ ? workers_ : 0);
}

// Takes over the text, which must come from new[], as that of getDecisionText does. It has to be
// called before the onSolution that is to print it; a second call drops a solution still pending.
void ZovSolverSearchLogI::setPendingSolution(std::int64_t branches, std::int64_t worker, std::int64_t searchType,
                                             char* text) {
  delete[] pending_.text;
  pending_ = ZovSearchLogLine{};
  pending_.branches = branches;
  pending_.worker = worker;
  pending_.searchType = searchType;
  pending_.text = text;
}

void ZovSolverSearchLogI::endSearch() {
  if (solver_->getManager()->getSolveDepth() != 1) return;
  // A parallel search ends first: the summary reads the totals of its workers.
  solver_->endParallelSearch();
  // Numbered workers stop here, so the end event and the summary come from the solver with number
  // 0. The callback runs before the summary is written.
  if (solver_->getEnding() != 0 && solver_->getWorkerNumber() == 0) {
    solver_->notifySearchCallback(2);
    printSummary();
  }
}

void ZovSolverSearchLogI::printSummary() {
  if (period_ <= 0 || !started_) return;
  ZovSharedOutputLock lock(solver_);
  std::ostream& os = out();
  FormatScope format(os);
  os << ZovSearchLogSeparator << std::endl;
  // Shifts the abort kind to the status codes that printTermination and printBestObjective expect:
  // kind 0 gives 12 and kind 2 gives 14, "by limit".
  const std::int64_t status = 12 + solver_->getManager()->getAbortKind();
  printTermination(os, status, solutionCount_);
  printBestObjective(os, status, solutionCount_);
  // The information table's totals: those of the workers after a parallel search.
  const auto n = static_cast<std::int64_t>(solver_->getInfoValue(InfoBranches));
  os << " ! Number of branches     : " << n << std::endl;
  os << " ! Number of fails        : " << static_cast<std::int64_t>(solver_->getInfoValue(InfoFails)) << std::endl;
  if (memoryShown(solver_)) solver_->printMemoryLine(os);
  if (timeShown(solver_)) {
    solver_->printSolveTimeLine(os);
    const double e = std::max(solver_->getRootSolveTime() - solver_->getRootExtractionTime(), 0.0);
    // The time is taken as at least 0.01 seconds, which avoids a division by zero and inflated
    // speeds: 500 branches in 0.002 seconds are shown as 50000.0, not 250000.0.
    const double speed = n == 0 ? 0 : static_cast<double>(n) / (e > 0.01 ? e : 0.01);
    os << " ! Search speed (br. / s) : " << std::fixed << std::setprecision(1) << speed << std::endl;
  }
  os << ZovSearchLogSeparator << std::endl;
}

void ZovSolverSearchLogI::printTermination(std::ostream& os, std::int64_t status, std::int64_t solutions) const {
  static const char* const reasons[] = {"normally",        "normally", "by limit", "",
                                        "by exit request", "by abort", "",         " for an unknown reason"};
  // The range test protects the table index; a status outside 12 to 19 leaves the reason empty.
  os << " ! Search terminated " << (status >= 12 && status <= 19 ? reasons[status - 12] : "");
  // Only a normal end without a solution proves that the model has none. After a limit the same
  // count reads "by limit, no solution found."
  if ((status == 12 || status == 13) && solutions == 0)
    os << ", model has no solution.";
  else if (solutions == 0)
    os << ", no solution found.";
  else if (solutions == 1)
    os << ", 1 solution found.";
  else
    os << ", " << solutions << " solutions found.";
  os << std::endl;
}

void ZovSolverSearchLogI::printBestObjective(std::ostream& os, std::int64_t status, std::int64_t solutions) const {
  // Before a first solution best_ still holds infinities, which must not be shown as a result.
  if (!solver_->hasObjective() || solutions <= 0) return;
  FormatScope format(os);
  os << " ! Best objective         : ";
  if (best_.size() > 1)
    printCriteria(os);
  else
    writeNumber(os, getBestValue());
  // Status 12 also reads "normally" but makes no claim of optimality. The tolerance is added for a
  // single criterion only.
  if (status == 13) {
    os << " (optimal";
    if (best_.size() == 1) {
      const double t = solver_->getEffectiveOptimalityTolerance();
      os << " - effective tol. is ";
      if (t != std::trunc(t) && t < 1e-5)
        os << std::scientific << t;
      else
        os << std::defaultfloat << t;
    }
    os << ")";
  }
  os << std::endl;
}
