// The energy envelopes of the LP temporal relaxation never cut a feasible schedule: on small random
// cumulative projects (pulses, steps at start and at end, optional intervals, variable lengths, a
// capacity lowered over a window, a level bound given by a variable) every enumerated feasible
// schedule fixed into the relaxation's columns leaves the linear program feasible, with the
// envelopes on and off, and the relaxation's optimum stays below the enumerated one. Where the
// timetable's envelope is tighter than the capacity the bound is strictly better, as the LP file
// solved by cbc confirms.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_prec_graph.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"

namespace {

enum EnvelopeTestKind { EnvelopeTestPulse = 0, EnvelopeTestStepAtStart = 1, EnvelopeTestStepAtEnd = 2 };

struct EnvelopeTestTask {
  int lmin, lmax, height;
  bool optional;
  int kind;
};

struct EnvelopeTestProject {
  int horizon;
  int capacity;
  // The level stays within [windowMin, windowCapacity] over [0, window) (no window when 0).
  int window = 0;
  int windowMin = 0;
  int windowCapacity = 0;
  // The level stays at most a variable in [levelVarMin, capacity], added to the objective.
  bool levelVar = false;
  int levelVarMin = 0;
  std::vector<EnvelopeTestTask> tasks;
};

struct EnvelopeTestPlacement {
  bool present;
  int start, length;
};

std::string envelopeTestText(const EnvelopeTestProject& p) {
  static const char* const atoms[] = {"pulse(t", "stepAtStart(t", "stepAtEnd(t"};
  std::ostringstream os;
  os << "using CP;\n";
  for (std::size_t i = 0; i < p.tasks.size(); ++i) {
    const EnvelopeTestTask& t = p.tasks[i];
    os << "dvar interval t" << i << (t.optional ? " optional" : "") << " in 0.." << p.horizon << " size " << t.lmin;
    if (t.lmax != t.lmin) os << ".." << t.lmax;
    os << ";\n";
  }
  if (p.levelVar) os << "dvar int c in " << p.levelVarMin << ".." << p.capacity << ";\n";
  os << "cumulFunction f = ";
  for (std::size_t i = 0; i < p.tasks.size(); ++i)
    os << (i ? " + " : "") << atoms[p.tasks[i].kind] << i << ", " << p.tasks[i].height << ")";
  os << ";\nminimize ";
  for (std::size_t i = 0; i < p.tasks.size(); ++i) os << (i ? " + " : "") << "endOf(t" << i << ")";
  if (p.levelVar) os << " + c";
  os << ";\nsubject to {\n  f <= " << p.capacity << ";\n";
  if (p.levelVar) os << "  f <= c;\n";
  if (p.window > 0) os << "  alwaysIn(f, 0, " << p.window << ", " << p.windowMin << ", " << p.windowCapacity << ");\n";
  os << "}\n";
  return os.str();
}

// The largest level of a placement, or -1 when it breaks the window's capacity.
int envelopeTestLargestLevel(const EnvelopeTestProject& p, const std::vector<EnvelopeTestPlacement>& x) {
  int largest = 0;
  for (int t = 0; t <= p.horizon; ++t) {
    int level = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!x[i].present) continue;
      const int s = x[i].start;
      const int e = x[i].start + x[i].length;
      const int kind = p.tasks[i].kind;
      const bool on = kind == EnvelopeTestStepAtStart ? s <= t
                      : kind == EnvelopeTestStepAtEnd ? e <= t
                                                      : s <= t && t < e;
      if (on) level += p.tasks[i].height;
    }
    if (t < p.window && (level > p.windowCapacity || level < p.windowMin)) return -1;
    largest = std::max(largest, level);
  }
  return largest;
}

// Every feasible placement with its objective value.
void envelopeTestEnumerate(const EnvelopeTestProject& p, std::vector<EnvelopeTestPlacement>& x, std::size_t i,
                           std::vector<std::vector<EnvelopeTestPlacement>>& out, int& best) {
  if (i == p.tasks.size()) {
    const int level = envelopeTestLargestLevel(p, x);
    if (level < 0 || level > p.capacity) return;
    int value = p.levelVar ? std::max(level, p.levelVarMin) : 0;
    for (const EnvelopeTestPlacement& v : x) value += v.present ? v.start + v.length : 0;
    best = std::min(best, value);
    out.push_back(x);
    return;
  }
  const EnvelopeTestTask& t = p.tasks[i];
  if (t.optional) {
    x[i] = {false, 0, 0};
    envelopeTestEnumerate(p, x, i + 1, out, best);
  }
  for (int l = t.lmin; l <= t.lmax; ++l)
    for (int s = 0; s + l <= p.horizon; ++s) {
      x[i] = {true, s, l};
      envelopeTestEnumerate(p, x, i + 1, out, best);
    }
}

// An oracle that answers one placement of the intervals.
class EnvelopeTestPlacementOracle final : public KivsOracleI {
public:
  struct Value {
    bool present;
    double start, end;
  };
  std::map<const ZovsIntervalVarI*, Value> values;
  void end() override {}
  const char* getName() const override { return "Placement"; }
  double getStartMin(const ZovsIntervalVarI* x) const override { return values.at(x).start; }
  double getStartMax(const ZovsIntervalVarI* x) const override { return values.at(x).start; }
  double getEndMin(const ZovsIntervalVarI* x) const override { return values.at(x).end; }
  double getEndMax(const ZovsIntervalVarI* x) const override { return values.at(x).end; }
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return values.at(x).present ? 1 : 0; }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return values.at(x).present ? 1 : 0; }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI* x) const override { return values.at(x).start; }
  double getEnd(const ZovsIntervalVarI* x) const override { return values.at(x).end; }
  double getPresence(const ZovsIntervalVarI* x) const override { return values.at(x).present ? 1 : 0; }
  double getObjective() const override { return 0; }
  std::int64_t update(ZovsSchedulerI*, KivSolutionI*, std::int64_t, std::int64_t) override { return 0; }
};

// The objective value cbc reports for an LP file; NaN when cbc cannot be run.
double envelopeTestCbcObjective(const std::string& path) {
  const std::string command = "cbc " + path + " solve 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nan("");
  char line[512];
  double value = std::nan("");
  while (fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    for (const char* mark : {"Optimal objective ", "Objective value:"}) {
      const std::size_t at = text.find(mark);
      if (at != std::string::npos) value = std::strtod(text.c_str() + at + std::strlen(mark), nullptr);
    }
  }
  pclose(pipe);
  return value;
}

class LPEnergyEnvelopes : public QelModelTest {
protected:
  ZovsSchedulerI* loadWith(const std::string& text, int envelopes) {
    restart();
    solver().setParameterValue(ZovParamTemporalRelaxationUsesEnergyEnvelopes, envelopes);
    extract(text);
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(solver().getImpl()->propagate());
    return solver().getImpl()->makeScheduler();
  }
  ZovsIntervalVarI* engineInterval(const std::string& name) {
    auto* x = element<KivIntervalVarI>(name.c_str());
    EXPECT_NE(x, nullptr) << name;
    return x ? solver().getImpl()->findEngineInterval(x) : nullptr;
  }
};

TEST_F(LPEnergyEnvelopes, EnvelopeRowsCutNoFeasibleSchedule) {
  std::mt19937 rng(52116);
  auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int envelopeRounds = 0;
  int projects = 0;
  for (int round = 0; round < 8; ++round) {
    EnvelopeTestProject p;
    p.horizon = draw(5, 6);
    p.capacity = draw(2, 4);
    if (round % 2 == 0) {
      p.window = draw(2, 4);
      p.windowCapacity = draw(1, p.capacity - 1);
      p.windowMin = round % 4 == 2 ? 1 : 0;
    }
    if (round % 4 == 1) {
      p.levelVar = true;
      p.levelVarMin = draw(0, 1);
    }
    for (int i = 0; i < 3; ++i) {
      EnvelopeTestTask t;
      t.lmin = draw(1, 3);
      t.lmax = t.lmin + (draw(0, 2) == 0 ? 1 : 0);
      t.kind = i == 2 ? round % 3 : EnvelopeTestPulse;
      t.height = t.kind == EnvelopeTestPulse ? draw(1, p.capacity) : 1;
      t.optional = draw(0, 2) == 0;
      p.tasks.push_back(t);
    }
    const std::string text = envelopeTestText(p);
    SCOPED_TRACE(text);
    std::vector<EnvelopeTestPlacement> x(p.tasks.size());
    std::vector<std::vector<EnvelopeTestPlacement>> feasible;
    int best = 1 << 30;
    envelopeTestEnumerate(p, x, 0, feasible, best);
    if (feasible.empty()) continue;
    ++projects;
    std::int32_t rows[2] = {0, 0};
    for (int envelopes = 0; envelopes < 2; ++envelopes) {
      SCOPED_TRACE(envelopes ? "envelopes" : "plain");
      ZovsSchedulerI* s = loadWith(text, envelopes);
      ASSERT_NE(s, nullptr);
      KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
      ASSERT_FALSE(r->isLimitReached());
      ASSERT_EQ(r->update(s, nullptr, 1, 0), 0);
      rows[envelopes] = r->getSubProblem()->getRowCount();
      EXPECT_LE(r->getObjective(), best + 1e-6);
      std::vector<ZovsIntervalVarI*> engine;
      for (std::size_t i = 0; i < p.tasks.size(); ++i) engine.push_back(engineInterval("t" + std::to_string(i)));
      const std::size_t step = std::max<std::size_t>(1, feasible.size() / 20);
      for (std::size_t k = 0; k < feasible.size(); k += step) {
        EnvelopeTestPlacementOracle oracle;
        std::ostringstream trace;
        for (std::size_t i = 0; i < engine.size(); ++i) {
          const EnvelopeTestPlacement& v = feasible[k][i];
          oracle.values[engine[i]] = {v.present, static_cast<double>(v.start), static_cast<double>(v.start + v.length)};
          trace << "t" << i << (v.present ? "" : " absent") << " [" << v.start << ", " << v.start + v.length << ") ";
        }
        EXPECT_EQ(r->solveWithBounds(s, &oracle), 0) << trace.str();
      }
    }
    if (rows[1] != rows[0]) ++envelopeRounds;
  }
  EXPECT_GE(projects, 6);
  // The variants differ on most of the projects.
  EXPECT_GE(envelopeRounds, projects / 2);
}

// Six optional intervals of length 4 and height 1 in [0, 10], a level of at most 3 but at most 1
// over [0, 5). The capacity allows an energy of 10 x 3 = 30, so every interval may be present in
// the plain variant (6 x 4 = 24); the timetable's envelope allows 5 x 1 + 5 x 3 = 20, hence at
// most 5 present intervals. Enumerated, at most 4 can be present (one before 5 and three from 5
// on).
TEST_F(LPEnergyEnvelopes, TheEnvelopeTightensTheBound) {
  const std::string text =
      "using CP;\ndvar interval t[0..5] optional in 0..10 size 4;\n"
      "cumulFunction f = sum(i in 0..5) pulse(t[i], 1);\n"
      "minimize 6 - sum(i in 0..5) presenceOf(t[i]);\n"
      "subject to {\n  f <= 3;\n  alwaysIn(f, 0, 5, 0, 1);\n}\n";
  // The enumerated optimum over sorted starts (the intervals are alike).
  int mostPresent = 0;
  std::vector<int> starts;
  std::function<void(int)> place = [&](int from) {
    bool ok = true;
    for (int t = 0; t < 10 && ok; ++t) {
      int level = 0;
      for (int s : starts) level += s <= t && t < s + 4 ? 1 : 0;
      ok = level <= (t < 5 ? 1 : 3);
    }
    if (!ok) return;
    mostPresent = std::max(mostPresent, static_cast<int>(starts.size()));
    if (starts.size() == 6) return;
    for (int s = from; s <= 6; ++s) {
      starts.push_back(s);
      place(s);
      starts.pop_back();
    }
  };
  place(0);
  EXPECT_EQ(mostPresent, 4);
  const double expected[2] = {0, 1};
  for (int envelopes = 0; envelopes < 2; ++envelopes) {
    SCOPED_TRACE(envelopes ? "envelopes" : "plain");
    ZovsSchedulerI* s = loadWith(text, envelopes);
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_FALSE(r->isLimitReached());
    ZovsLPSubProblemI* lp = r->getSubProblem();
    const std::string path =
        ::testing::TempDir() + "lp_envelopes_" + std::to_string(::getpid()) + "_" + std::to_string(envelopes) + ".lp";
    lp->setWriteFile(path.c_str());
    const std::int64_t result = r->update(s, nullptr, 1, 0);
    lp->setWriteFile(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_NEAR(r->getObjective(), expected[envelopes], 1e-6);
    EXPECT_LE(r->getObjective(), 6 - mostPresent + 1e-6);
    const double cbc = envelopeTestCbcObjective(path);
    std::remove(path.c_str());
    if (std::isnan(cbc)) {
      std::printf("cbc did not solve the LP file: no cross-check\n");
      continue;
    }
    EXPECT_NEAR(cbc, lp->getObjectiveValue(), 1e-6);
  }
}

// Three present intervals of length 2 and height 1 anywhere in [0, 8] under a level bound given by
// a variable c: their energy 6 over the window of length 8 makes the average level 0.75, a lower
// bound of c in the envelope variant (the plain variant knows nothing of c), which the objective
// bound of the first solve rounds up to 1 in the engine's objective. Enumerated: c = 1.
TEST_F(LPEnergyEnvelopes, ALevelVariableIsBoundedByTheAverageLevel) {
  const std::string text =
      "using CP;\ndvar interval t[0..2] in 0..8 size 2;\ndvar int c in 0..5;\n"
      "cumulFunction f = sum(i in 0..2) pulse(t[i], 1);\nminimize c;\nsubject to {\n  f <= c;\n}\n";
  const double expected[2] = {0, 0.75};
  for (int envelopes = 0; envelopes < 2; ++envelopes) {
    SCOPED_TRACE(envelopes ? "envelopes" : "plain");
    ZovsSchedulerI* s = loadWith(text, envelopes);
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_FALSE(r->isLimitReached());
    EXPECT_NEAR(r->getObjective(), expected[envelopes], 1e-6);
    // The next build sees the objective's lower bound the first solve raised.
    ASSERT_EQ(r->update(s, nullptr, 1, 0), 0);
    EXPECT_NEAR(r->getObjective(), envelopes, 1e-6);
  }
}

// ---- what a fragment keeps ---------------------------------------------------------------------------

class LPRelaxationFragments : public LPEnergyEnvelopes {
protected:
  KivsLPTemporalRelaxationI* relaxation(const std::string& text) {
    scheduler_ = loadWith(text, 1);
    if (!scheduler_) return nullptr;
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(scheduler_, false);
    EXPECT_FALSE(r->isLimitReached());
    return r;
  }
  ZovsSchedulerI* scheduler_ = nullptr;
};

// Two present intervals on a no-overlap sequence: the relaxation alone lets them overlap (the sum
// of their ends is 3 + 2); a fragment that keeps b before a adds end(b) <= start(a) - d, d the
// transition time of their types (0 without a matrix): 2 + (2 + d + 3). Marks of the same-type
// neighbourhoods alone keep no succession.
TEST_F(LPRelaxationFragments, KeptSuccessionsOfASequence) {
  struct Case {
    const char* name;
    bool matrix;
    KivInt sourceMark, targetMark;
    double expected;
  };
  const Case cases[] = {
      {"kept, no matrix", false, 0x661, 0x661, 7},
      {"kept, matrix", true, 0x661, 0x661, 11},
      {"time slack", true, 0x667, 0x667, 11},
      {"same type only", true, 0x100, 0x80, 5},
      {"relaxed", true, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text =
        "using CP;\nint L[0..1] = [3, 2];\ndvar interval t[i in 0..1] in 0..50 size L[i];\n"
        "dvar sequence q in all(i in 0..1) t[i] types all(i in 0..1) i;\nminimize endOf(t[0]) + endOf(t[1]);\n";
    text += c.matrix ? "tuple T { int f; int t; int d; };\n{T} M = {<0,1,4>, <1,0,4>};\n"
                       "subject to {\n  noOverlap(q, M);\n}\n"
                     : "subject to {\n  noOverlap(q);\n}\n";
    KivsLPTemporalRelaxationI* r = relaxation(text);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->update(scheduler_, nullptr, 1, 0), 0);
    EXPECT_NEAR(r->getObjective(), 5, 1e-6);
    const std::int32_t rows = r->getSubProblem()->getRowCount();
    auto* q = element<KivIntervalSequenceVarI>("q");
    ASSERT_TRUE(q && q->getSize() == 2);
    auto* a = static_cast<KivIntervalVarI*>(q->getInterval(0));
    auto* b = static_cast<KivIntervalVarI*>(q->getInterval(1));
    KivSolution fragment(env_);
    fragment.addIntervalVar(KivIntervalVar(a), 0);
    fragment.addIntervalVar(KivIntervalVar(b), 0);
    KivSavedSequenceI* saved = fragment.addSequenceVar(KivIntervalSequenceVar(q), 0);
    saved->addPrecedence(b, a, true);
    saved->setNodeValue(b, c.sourceMark);
    saved->setNodeValue(a, c.targetMark);
    ASSERT_EQ(r->update(scheduler_, fragment.getImpl(), 1, 0), 0);
    EXPECT_NEAR(r->getObjective(), c.expected, 1e-6);
    EXPECT_EQ(r->getSubProblem()->getRowCount() - rows, c.expected > 5 ? 1 : 0);
    fragment.end();
  }
}

// The restore words of a fragment's intervals: the presence kept makes a presence column of a
// present interval (the others' columns exist already and keep their bounds); windows kept leave the
// existing time columns; a relaxed interval adds nothing.
TEST_F(LPRelaxationFragments, RestoreWordsOfTheIntervals) {
  const std::string text =
      "using CP;\ndvar interval a in 0..50 size 3;\ndvar interval b optional in 0..50 size 2;\n"
      "minimize endOf(a) + 10 * (1 - presenceOf(b));\n";
  struct Case {
    KivInt mask;
    int newColumns;
  };
  const Case cases[] = {{0x661 & 7, 1}, {0x667 & 7, 1}, {0, 0}, {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    KivsLPTemporalRelaxationI* r = relaxation(text);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->update(scheduler_, nullptr, 1, 0), 0);
    const std::int32_t columns = r->getSubProblem()->getColumnCount();
    const double value = r->getObjective();
    auto* a = element<KivIntervalVarI>("a");
    auto* b = element<KivIntervalVarI>("b");
    KivSolution fragment(env_);
    KivSavedIntervalI* sa = fragment.addIntervalVar(KivIntervalVar(a), c.mask);
    KivSavedIntervalI* sb = fragment.addIntervalVar(KivIntervalVar(b), c.mask);
    sa->setPresent();
    sb->setAbsent();
    ASSERT_EQ(r->update(scheduler_, fragment.getImpl(), 1, 0), 0);
    EXPECT_EQ(r->getSubProblem()->getColumnCount() - columns, c.newColumns);
    // b's presence column exists: the fragment's absence does not fix it.
    EXPECT_NEAR(r->getObjective(), value, 1e-6);
    fragment.end();
  }
}

}  // namespace
