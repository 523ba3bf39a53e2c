// The search log: the text a CP solver writes to its output stream while it searches (a header
// describing the problem, a block after the initial propagation, a progress line every so many
// branches, a line for every new best solution, a periodic information line and a summary). One
// log per top-level search, attached to the engine's search as a monitor.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "zovp/kernel/search.h"

class KivCPI;

// A byte count written against a reference amount: bytes below 1000, else kB, MB or GB with one
// decimal, the unit chosen by the reference.
struct ZovMemoryAmount {
  std::uint64_t bytes;
  std::uint64_t reference;
};
std::ostream& operator<<(std::ostream& os, const ZovMemoryAmount& amount);

// The "Best" column (width 13): integral values as integers, else the shortest of the general,
// fixed and scientific forms that fits.
void ZovWriteBestColumn(std::ostream& os, double value);
// The "Branches" column: the count in width 9 and a blank below 100000, else thousands ("k "),
// millions ("M ") or billions ("G ") in width 8.
void ZovWriteBranchColumn(std::ostream& os, std::int64_t branches);

// The data of one log line.
struct ZovSearchLogLine {
  enum Kind : std::int32_t { Branch = 0, Solution = 1, Fail = 2 };
  std::int32_t kind = Solution;
  std::int64_t branches = -1;
  std::int64_t nonFixed = 0;
  std::int64_t worker = 0;
  std::int64_t searchType = -1;
  std::int64_t gap = -1;
  // Owned (made by KivCPI::getDecisionText).
  char* text = nullptr;
};

class ZovSolverSearchLogI : public ZovKSRSearchMonitorI {
public:
  ZovSolverSearchLogI(KivCPI* solver, std::int64_t period);
  ZovSolverSearchLogI(const ZovSolverSearchLogI&) = delete;
  ZovSolverSearchLogI& operator=(const ZovSolverSearchLogI&) = delete;
  ~ZovSolverSearchLogI() override;

  // Engine events.
  void onSolution() override;
  void onBranch(int) override;
  void onFail() override { afterFail(); }
  void onNext(bool fresh) override { beginSearch(fresh); }
  void onSearchEnd() override { endSearch(); }
  void beforeInitialPropagation() override;
  void afterInitialPropagation() override;
  // The nested searches of the top-level one (the restart search's dives) log their branches and
  // fails too; their solutions and their starts and ends are not the search's.
  bool isInherited() const override { return true; }
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnBranch | OnFail | OnNext | OnSearchEnd | BeforeInitialPropagation |
                                       AfterInitialPropagation);
  }

  void afterFail();
  void beginSearch(bool starting);
  void endSearch();
  void printSummary();
  // Writes one line; the caller holds the output lock.
  void printLine(const ZovSearchLogLine& line);
  void printColumnTitles(std::int64_t workers);
  void printBest(std::ostream& os) const;
  void printCriteria(std::ostream& os) const;
  void printTermination(std::ostream& os, std::int64_t status, std::int64_t solutions) const;
  void printBestObjective(std::ostream& os, std::int64_t status, std::int64_t solutions) const;
  // The first criterion of the best value, in the user's sense.
  double getBestValue() const;

  // Where the next solution of a parallel master comes from: the worker's branch count, its number
  // and search type, and the decision text (owned from now on).
  void setPendingSolution(std::int64_t branches, std::int64_t worker, std::int64_t searchType, char* text);

  std::int64_t getSolutionCount() const { return solutionCount_; }
  std::int64_t getLineCount() const { return lineCount_; }
  std::int64_t getPeriod() const { return period_; }

private:
  void lockOutput() const;
  void unlockOutput() const;
  double userValue(std::int64_t i) const;
  void writeBranchOrFailLine(std::int32_t kind);
  std::ostream& out() const;

  KivCPI* solver_;
  std::int64_t period_;
  std::int64_t solutionCount_ = 0;
  std::int64_t failCount_ = 0;
  std::int64_t lineCount_ = 0;
  std::int64_t nextBranchMark_;
  double failDepthSum_ = 0;
  // One value per criterion in the engine's (minimising) sense; +infinity until a solution.
  std::vector<double> best_;
  std::int64_t minNonFixedSinceLine_;
  std::int64_t workers_;
  ZovSearchLogLine pending_;
  bool parallel_;
  bool started_ = false;
};

// Holds a solver's shared output lock (KivCPI::lockSharedOutput) for a scope.
class ZovSharedOutputLock {
public:
  explicit ZovSharedOutputLock(const KivCPI* solver);
  ZovSharedOutputLock(const ZovSharedOutputLock&) = delete;
  ZovSharedOutputLock& operator=(const ZovSharedOutputLock&) = delete;
  ~ZovSharedOutputLock();

private:
  const KivCPI* solver_;
  bool locked_;
};

// The separator line of the log and the propagation trace: " ! " and 76 "-".
extern const char* const ZovSearchLogSeparator;
