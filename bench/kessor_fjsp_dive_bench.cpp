// Replayed dives on generated flexible job shops, beside Gecode on the same decisions. The
// instances come from the acceptance set's generator (x := (1103515245 x + 12345) mod 2^31,
// draw(m) = (x >> 16) mod m; per operation 2 + draw(2) distinct machines, each drawn as
// draw(machines) until enough are found, sorted, each with duration 3 + draw(8)), seed 2025, at
// 6 jobs x 3 operations x 4 machines and 10 x 5 x 6. A dive takes the operations in the start
// order of a reference schedule and, one at a time, makes the chosen mode present and fixes its
// start, each step propagated; then it undoes everything. The engine runs the language's model
// (`flexjobshop.mod`: an alternative over the modes of each operation, a no-overlap per machine)
// as the solver extracted it, its dives inside one search goal; Gecode posts the 0-1 mode model
// (one 0-1 variable per mode, exactly one per operation, the duration as the sum of the chosen
// mode's, the job chains, and per machine a reified disjunction for each pair of modes of
// different operations), each dive on a clone of the propagated root. Time per dive in thread CPU
// seconds, best of the rounds, and the ratio to Gecode's (goal: at most 1.5). Every dive's leaf is
// checked: the makespan it propagates equals the reference schedule's.
//
// The reference schedules are the best this engine's default search finds within the time limit;
// they are written to the schedule directory and read back from there on later runs.
//
//   kessor_fjsp_dive_bench <acceptance dir> <schedule dir> [dives (1000)] [rounds (3)] [limit s (10)]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kessor_bench_fjsp.h"
#include "kessor_bench_gecode.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/interval_var.h"
#include "zovp/search/model_goals.h"
#include "zovp/solver/solver.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::threadSeconds;

using kessor_fjsp::dataText;
using kessor_fjsp::Fjsp;
using kessor_fjsp::FjspMode;
using kessor_fjsp::FjspSeed;
using kessor_fjsp::generate;

// The dive's decisions: per operation in start order, its chosen mode and start.
struct FjspDecision {
  int op;
  int mode;
  std::int64_t start;
};

struct FjspDecisions {
  std::vector<FjspDecision> steps;
  std::int64_t makespan = 0;
};

// ---------------------------------------------------------------------------------------------
// The engine: the language's model generated on a solver object.

struct FjspEngineRun {
  KivEnv env;
  KivCP* cp = nullptr;
  KivQelModelDefinitionI* definition = nullptr;
  KivQelModelI* model = nullptr;
  std::vector<KivIntervalVarI*> ops, modes;

  FjspEngineRun(const std::string& dir, const std::string& dataPath, const Fjsp& f) {
    KivEnvI* e = env.getImpl();
    KivQelCreateRefCountManager(e);
    cp = new KivCP(env);
    std::ostringstream* messages = new std::ostringstream;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, *messages);
    const std::string modelPath = dir + "/flexjobshop.mod";
    auto* source = new (e) KivQelModelSourceI(e, modelPath.c_str());
    auto* settings = new (e) KivQelSettingsI(e, handler);
    definition = new (e) KivQelModelDefinitionI(source, settings);
    if (!definition->compile()) throw std::runtime_error("does not compile: " + messages->str());
    model = KivQelModel(KivQelModelDefinition(definition), *cp).getImpl();
    model->addDataSource(new (e) KivQelDataFileReaderI(e, dataPath.c_str()));
    model->generate();
    cp->setParameter("LogVerbosity", "Quiet");
    cp->setParameter("Workers", 1);
    flatten(static_cast<KivMapI*>(model->getElement("op")->asIntervalMap().getImpl()), ops);
    flatten(static_cast<KivMapI*>(model->getElement("mode")->asIntervalMap().getImpl()), modes);
    if (ops.size() != f.opModes.size() || modes.size() != f.modes.size()) throw std::runtime_error("interval count");
  }
  ~FjspEngineRun() {
    delete model;
    delete definition;
    cp->end();
    delete cp;
    env.end();
  }
  static void flatten(KivMapI* map, std::vector<KivIntervalVarI*>& out) {
    for (KivInt i = 0; i < map->getSize(); ++i) {
      KivQelObject item = map->getAtAbsoluteIndex(i);
      if (item.getTag() & KivTagMap)
        flatten(static_cast<KivMapI*>(item.getPointer()), out);
      else
        out.push_back(static_cast<KivIntervalVarI*>(item.getPointer()));
    }
  }
};

// The best schedule of the default search within the limit: per operation its mode and start.
FjspDecisions referenceSchedule(const std::string& dir, const std::string& scratch, const Fjsp& f, double limit) {
  const std::string dataPath = scratch + "/" + f.name + ".dat";
  {
    std::ofstream out(dataPath);
    out << dataText(f);
  }
  const std::string path = scratch + "/" + f.name + ".schedule";
  std::vector<FjspDecision> steps;
  {
    std::ifstream cached(path);
    for (FjspDecision d{}; cached >> d.op >> d.mode >> d.start;) steps.push_back(d);
  }
  if (steps.size() != f.opModes.size()) {
    steps.clear();
    std::fprintf(stderr, "%s: searching a reference schedule\n", f.name.c_str());
    FjspEngineRun run(dir, dataPath, f);
    run.cp->setParameter("TimeLimit", limit);
    if (!run.cp->solve()) throw std::runtime_error("no schedule for " + f.name);
    for (std::size_t o = 0; o < f.opModes.size(); ++o)
      for (int k : f.opModes[o])
        if (run.cp->_isPresent(KivIntervalVar(run.modes[static_cast<std::size_t>(k)])))
          steps.push_back(
              {static_cast<int>(o), k, run.cp->_getStart(KivIntervalVar(run.modes[static_cast<std::size_t>(k)]))});
    if (steps.size() != f.opModes.size()) throw std::runtime_error("a schedule without a mode per operation");
    std::ofstream out(path);
    for (const FjspDecision& d : steps) out << d.op << " " << d.mode << " " << d.start << "\n";
    std::printf("%s: reference schedule of makespan %.0f from the engine's search (%.0f s limit), written to %s\n",
                f.name.c_str(), run.cp->getObjValue(), limit, path.c_str());
  }
  FjspDecisions d;
  std::stable_sort(steps.begin(), steps.end(),
                   [](const FjspDecision& a, const FjspDecision& b) { return a.start < b.start; });
  d.steps = steps;
  for (const FjspDecision& s : steps)
    d.makespan = std::max(d.makespan, s.start + f.modes[static_cast<std::size_t>(s.mode)].duration);
  return d;
}

struct FjspDiveJob {
  KivCPI* solver;
  const FjspEngineRun* run;
  const FjspDecisions* d;
  int dives;
  double seconds = 0;
  bool checked = false;
};

class FjspDiveGoal final : public ZovKSRGoalI {
public:
  FjspDiveGoal(ZovManagerI* m, FjspDiveJob* job) : ZovKSRGoalI(m), job_(job) {}
  ZovKSRGoalI* execute() override {
    std::vector<ZovsIntervalVarI*> ops, modes;
    for (KivIntervalVarI* v : job_->run->ops) ops.push_back(job_->solver->getEngineInterval(v));
    for (KivIntervalVarI* v : job_->run->modes) modes.push_back(job_->solver->getEngineInterval(v));
    ZovManagerI* m = getManager();
    const FjspDecisions& d = *job_->d;
    bool ok = true;
    const double t0 = threadSeconds();
    for (int k = 0; k < job_->dives; ++k) {
      m->pushState();
      for (const FjspDecision& s : d.steps) {
        ZovsIntervalVarI* x = modes[static_cast<std::size_t>(s.mode)];
        x->setPresence(true, 10, 1);
        x->setStartMin(s.start, 4, 1);
        x->setStartMax(s.start, 5, 1);
        m->getQueue()->propagate();
      }
      if (k == 0) {
        std::int64_t end = 0;
        for (ZovsIntervalVarI* v : ops) end = std::max(end, v->getEndMin());
        ok = end == d.makespan;
      }
      m->popState();
    }
    job_->seconds = (threadSeconds() - t0) / job_->dives;
    job_->checked = ok;
    return ZovGoalFail(m);
  }

private:
  FjspDiveJob* job_;
};

class FjspDiveModelGoal final : public KivKSRGoalI {
public:
  FjspDiveModelGoal(KivEnvI* env, FjspDiveJob* job) : KivKSRGoalI(env), job_(job) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    return manager->make<FjspDiveGoal>(manager, job_);
  }

private:
  FjspDiveJob* job_;
};

double engineDive(const std::string& dir, const std::string& scratch, const Fjsp& f, const FjspDecisions& d, int dives,
                  bool& checked) {
  FjspEngineRun run(dir, scratch + "/" + f.name + ".dat", f);
  FjspDiveJob job{run.cp->getImpl(), &run, &d, dives};
  auto* goal = new (run.env.getImpl()) FjspDiveModelGoal(run.env.getImpl(), &job);
  run.cp->setParameter("TimeLimit", 1e6);
  run.cp->solve(goal);
  checked = job.checked;
  return job.seconds;
}

// ---------------------------------------------------------------------------------------------
// Gecode: the 0-1 mode model.

#ifdef KIV_HAVE_GECODE
class FjspSpace : public Gecode::Space {
public:
  Gecode::IntVarArray s;
  Gecode::BoolVarArray b;
  explicit FjspSpace(const Fjsp& f)
      : s(*this, static_cast<int>(f.opModes.size()), 0, static_cast<int>(f.horizon)),
        b(*this, static_cast<int>(f.modes.size()), 0, 1) {
    using namespace Gecode;
    const int n = static_cast<int>(f.opModes.size());
    IntVarArgs ends(n);
    for (int o = 0; o < n; ++o) {
      BoolVarArgs chosen;
      IntArgs durations;
      for (int k : f.opModes[static_cast<std::size_t>(o)]) {
        chosen << b[k];
        durations << f.modes[static_cast<std::size_t>(k)].duration;
      }
      linear(*this, chosen, IRT_EQ, 1);
      IntVar length(*this, 0, static_cast<int>(f.horizon));
      linear(*this, durations, chosen, IRT_EQ, length);
      ends[o] = expr(*this, s[o] + length);
    }
    for (int j = 0; j < f.jobs; ++j)
      for (int o = 0; o + 1 < f.ops; ++o) rel(*this, ends[j * f.ops + o] <= s[j * f.ops + o + 1]);
    for (std::size_t p = 0; p < f.modes.size(); ++p)
      for (std::size_t q = p + 1; q < f.modes.size(); ++q) {
        const FjspMode& a = f.modes[p];
        const FjspMode& c = f.modes[q];
        if (a.machine != c.machine || a.op == c.op) continue;
        rel(*this, (b[static_cast<int>(p)] && b[static_cast<int>(q)]) >>
                       ((s[a.op] + a.duration <= s[c.op]) || (s[c.op] + c.duration <= s[a.op])));
      }
    IntVarArgs lasts;
    for (int j = 0; j < f.jobs; ++j) lasts << ends[j * f.ops + f.ops - 1];
    makespan_ = IntVar(*this, 0, static_cast<int>(f.horizon));
    max(*this, lasts, makespan_);
  }
  FjspSpace(FjspSpace& other) : Gecode::Space(other) {
    s.update(*this, other.s);
    b.update(*this, other.b);
    makespan_.update(*this, other.makespan_);
  }
  Gecode::Space* copy() override { return new FjspSpace(*this); }
  int makespanMin() const { return makespan_.min(); }

private:
  Gecode::IntVar makespan_;
};

double gecodeDive(const Fjsp& f, const FjspDecisions& d, int dives, bool& checked) {
  using namespace Gecode;
  FjspSpace root(f);
  root.status();
  checked = false;
  const double t0 = threadSeconds();
  for (int k = 0; k < dives; ++k) {
    auto* c = static_cast<FjspSpace*>(root.clone());
    for (const FjspDecision& s : d.steps) {
      rel(*c, c->b[s.mode], IRT_EQ, 1);
      rel(*c, c->s[s.op], IRT_EQ, static_cast<int>(s.start));
      c->status();
    }
    if (k == 0) checked = c->status() != SS_FAILED && c->makespanMin() == d.makespan;
    delete c;
  }
  return (threadSeconds() - t0) / dives;
}
#endif

}  // namespace

int run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const KivException& e) {
    std::fprintf(stderr, "raised: %s\n", e.getMessage());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raised: %s\n", e.what());
  }
  return 1;
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <acceptance dir> <schedule dir> [dives] [rounds] [limit s]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1], scratch = argv[2];
  const int dives = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  const double limit = argc > 5 ? std::atof(argv[5]) : 10;
  const std::vector<Fjsp> instances = {generate(6, 3, 4), generate(10, 5, 6)};
  std::printf(
      "Replayed flexible job shop dives (generator seed %llu), %d per instance, best of %d rounds; thread "
      "CPU time per dive\n",
      static_cast<unsigned long long>(FjspSeed), dives, rounds);
  std::printf("%-12s %5s %6s %9s %14s %14s %8s %s\n", "instance", "ops", "modes", "makespan", "engine ms/dive",
              "gecode ms/dive", "ratio", "goal (<= 1.5)");
  for (const Fjsp& f : instances) {
    const FjspDecisions d = referenceSchedule(dir, scratch, f, limit);
    double ours = 1e30, theirs = 1e30;
    bool oursChecked = true, theirsChecked = true;
    for (int r = 0; r < rounds; ++r) {
      bool ok = false;
      ours = std::min(ours, engineDive(dir, scratch, f, d, dives, ok));
      oursChecked = oursChecked && ok;
#ifdef KIV_HAVE_GECODE
      theirs = std::min(theirs, gecodeDive(f, d, dives, ok));
      theirsChecked = theirsChecked && ok;
#endif
    }
#ifdef KIV_HAVE_GECODE
    std::printf("%-12s %5zu %6zu %9lld %14.4f %14.4f %8.2f %s%s%s\n", f.name.c_str(), f.opModes.size(), f.modes.size(),
                static_cast<long long>(d.makespan), ours * 1e3, theirs * 1e3, ours / theirs,
                ours / theirs <= 1.5 ? "met" : "NOT met", oursChecked ? "" : "  ENGINE LEAF WRONG",
                theirsChecked ? "" : "  GECODE LEAF WRONG");
#else
    std::printf("%-12s %5zu %6zu %9lld %14.4f %14s %8s %s\n", f.name.c_str(), f.opModes.size(), f.modes.size(),
                static_cast<long long>(d.makespan), ours * 1e3, "-", "-", oursChecked ? "" : "  ENGINE LEAF WRONG");
#endif
  }
  return 0;
}
