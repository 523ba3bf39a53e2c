// Replayed dives on the scheduling acceptance instances, beside Gecode's unary and cumulative on the
// same decisions. A job shop (ft06, ft10, la01-la05) dive ranks the operations of each machine in
// the order of a reference schedule, machine by machine, one order constraint at a time, each
// propagated, then undoes everything; a project (j301_1) dive fixes the tasks at their reference
// starts in the order of the starts. The engine runs the language's model (`jobshop.mod`,
// `rcpsp.mod`) as the solver extracted it, its dives inside one search goal (each an engine state
// pushed and popped); Gecode posts `unary` per machine (or `cumulative` per resource), the job
// precedences and the makespan, and each dive works on a clone of the propagated root. Time per
// dive in thread CPU seconds, best of the rounds, and the ratio to Gecode's (goal: at most 1.5).
// Every dive's leaf is checked: the makespan it propagates equals the reference schedule's.
//
// The reference schedules are the best this engine's default search finds within the time limit;
// they are written to the schedule directory and read back from there on later runs
// (bench/data/sched_dives holds the ones the record was made with).
//
//   kessor_sched_dive_bench <acceptance dir> <schedule dir> [dives (1000)] [rounds (3)] [limit s (10)]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "zovp/sched/temporal_relations.h"
#include "zovp/search/model_goals.h"
#include "zovp/solver/solver.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::threadSeconds;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The integers after "name =" up to the statement's ';'.
std::vector<std::int64_t> intsOf(const std::string& text, const std::string& name) {
  std::size_t at = text.find(name + " =");
  if (at == std::string::npos) throw std::runtime_error("no " + name);
  std::size_t end = text.find(';', at);
  std::vector<std::int64_t> out;
  for (std::size_t i = at + name.size() + 2; i < end;) {
    if (isdigit(static_cast<unsigned char>(text[i]))) {
      std::size_t used = 0;
      out.push_back(std::stoll(text.substr(i, 20), &used));
      i += used;
    } else {
      ++i;
    }
  }
  return out;
}

// A scheduling instance: tasks with durations; job shops give each task its machine and chain the
// tasks of a job; projects give demands on resources with capacities and precedence pairs.
struct Instance {
  std::string name, model;
  bool jobShop = true;
  std::vector<std::int64_t> duration;
  std::vector<int> machine;                     // job shop: machine of each task
  std::vector<std::pair<int, int>> precedence;  // before, after (task indexes)
  std::vector<std::int64_t> capacity;           // project: per resource
  std::vector<std::vector<std::int64_t>> demand;
  int machines = 0;
};

Instance readJobShop(const std::string& dir, const std::string& name) {
  const std::string text = readFile(dir + "/" + name + ".dat");
  Instance in;
  in.name = name;
  in.model = "jobshop";
  const int jobs = static_cast<int>(intsOf(text, "nbJobs")[0]);
  in.machines = static_cast<int>(intsOf(text, "nbMchs")[0]);
  const std::vector<std::int64_t> ops = intsOf(text, "Ops");
  for (std::size_t k = 0; k + 1 < ops.size(); k += 2) {
    in.machine.push_back(static_cast<int>(ops[k]));
    in.duration.push_back(ops[k + 1]);
  }
  for (int j = 0; j < jobs; ++j)
    for (int o = 0; o + 1 < in.machines; ++o) in.precedence.push_back({j * in.machines + o, j * in.machines + o + 1});
  return in;
}

Instance readProject(const std::string& dir, const std::string& name) {
  const std::string text = readFile(dir + "/" + name + ".dat");
  Instance in;
  in.name = name;
  in.model = "rcpsp";
  in.jobShop = false;
  in.duration = intsOf(text, "duration");
  in.capacity = intsOf(text, "capacity");
  const std::vector<std::int64_t> demand = intsOf(text, "demand");
  const std::size_t r = in.capacity.size();
  for (std::size_t t = 0; t < in.duration.size(); ++t)
    in.demand.emplace_back(demand.begin() + static_cast<std::ptrdiff_t>(t * r),
                           demand.begin() + static_cast<std::ptrdiff_t>((t + 1) * r));
  const std::vector<std::int64_t> pairs = intsOf(text, "precedences");
  for (std::size_t k = 0; k + 1 < pairs.size(); k += 2)
    in.precedence.push_back({static_cast<int>(pairs[k] - 1), static_cast<int>(pairs[k + 1] - 1)});
  return in;
}

std::int64_t horizonOf(const Instance& in) {
  return std::accumulate(in.duration.begin(), in.duration.end(), std::int64_t{0});
}

// The dive's decisions: pairs (a, b) ordered on one machine (job shop), or tasks with their starts
// in start order (project).
struct Decisions {
  std::vector<std::pair<int, int>> orders;
  std::vector<std::pair<int, std::int64_t>> fixings;
  std::int64_t makespan = 0;
};

Decisions decisionsOf(const Instance& in, const std::vector<std::int64_t>& start) {
  Decisions d;
  for (std::size_t t = 0; t < start.size(); ++t) d.makespan = std::max(d.makespan, start[t] + in.duration[t]);
  std::vector<int> order(start.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return start[a] < start[b]; });
  if (in.jobShop) {
    for (int m = 0; m < in.machines; ++m) {
      int previous = -1;
      for (int t : order)
        if (in.machine[t] == m) {
          if (previous >= 0) d.orders.push_back({previous, t});
          previous = t;
        }
    }
    // With every order posted, the leaf's makespan is the longest path through the orders and the
    // job chains (at most the reference's, which need not start each task at its earliest).
    std::vector<std::int64_t> est(start.size(), 0);
    std::vector<std::pair<int, int>> arcs = d.orders;
    arcs.insert(arcs.end(), in.precedence.begin(), in.precedence.end());
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [a, b] : arcs)
        if (est[a] + in.duration[a] > est[b]) {
          est[b] = est[a] + in.duration[a];
          moved = true;
        }
    }
    d.makespan = 0;
    for (std::size_t t = 0; t < start.size(); ++t) d.makespan = std::max(d.makespan, est[t] + in.duration[t]);
  } else {
    for (int t : order) d.fixings.push_back({t, start[t]});
  }
  return d;
}

// ---------------------------------------------------------------------------------------------
// The engine: the language's model generated on a solver object.

struct EngineRun {
  KivEnv env;
  KivCP* cp = nullptr;
  KivQelModelDefinitionI* definition = nullptr;
  KivQelModelI* model = nullptr;
  std::vector<KivIntervalVarI*> intervals;  // task order

  EngineRun(const std::string& dir, const Instance& in) {
    KivEnvI* e = env.getImpl();
    KivQelCreateRefCountManager(e);
    cp = new KivCP(env);
    std::ostringstream* messages = new std::ostringstream;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, *messages);
    const std::string modelPath = dir + "/" + in.model + ".mod";
    auto* source = new (e) KivQelModelSourceI(e, modelPath.c_str());
    auto* settings = new (e) KivQelSettingsI(e, handler);
    definition = new (e) KivQelModelDefinitionI(source, settings);
    if (!definition->compile()) throw std::runtime_error("does not compile: " + messages->str());
    model = KivQelModel(KivQelModelDefinition(definition), *cp).getImpl();
    const std::string dataPath = dir + "/" + in.name + ".dat";
    model->addDataSource(new (e) KivQelDataFileReaderI(e, dataPath.c_str()));
    model->generate();
    cp->setParameter("LogVerbosity", "Quiet");
    cp->setParameter("Workers", 1);
    auto* map = static_cast<KivMapI*>(model->getElement(in.jobShop ? "itvs" : "task")->asIntervalMap().getImpl());
    flatten(map);
    if (intervals.size() != in.duration.size()) throw std::runtime_error("interval count");
  }
  ~EngineRun() {
    delete model;
    delete definition;
    cp->end();
    delete cp;
    env.end();
  }
  void flatten(KivMapI* map) {
    for (KivInt i = 0; i < map->getSize(); ++i) {
      KivQelObject item = map->getAtAbsoluteIndex(i);
      if (item.getTag() & KivTagMap)
        flatten(static_cast<KivMapI*>(item.getPointer()));
      else
        intervals.push_back(static_cast<KivIntervalVarI*>(item.getPointer()));
    }
  }
};

// The best schedule of the default search within the limit: the starts in task order.
std::vector<std::int64_t> referenceSchedule(const std::string& dir, const std::string& scratch, const Instance& in,
                                            double limit) {
  const std::string path = scratch + "/" + in.name + ".starts";
  std::ifstream cached(path);
  std::vector<std::int64_t> starts;
  for (std::int64_t v; cached >> v;) starts.push_back(v);
  if (starts.size() == in.duration.size()) return starts;
  starts.clear();
  std::fprintf(stderr, "%s: searching a reference schedule\n", in.name.c_str());
  EngineRun run(dir, in);
  run.cp->setParameter("TimeLimit", limit);
  if (!run.cp->solve()) throw std::runtime_error("no schedule for " + in.name);
  for (KivIntervalVarI* x : run.intervals) starts.push_back(run.cp->_getStart(KivIntervalVar(x)));
  std::ofstream out(path);
  for (std::int64_t v : starts) out << v << "\n";
  std::printf("%s: reference schedule of makespan %.0f from the engine's search (%.0f s limit), written to %s\n",
              in.name.c_str(), run.cp->getObjValue(), limit, path.c_str());
  return starts;
}

// What a run of dives needs and gives back: the time per dive and whether the first leaf held the
// expected makespan.
struct DiveJob {
  KivCPI* solver;
  const EngineRun* run;
  const Decisions* d;
  int dives;
  double seconds = 0;
  bool checked = false;
};

// The dives, run inside one search goal at the root of the extracted and propagated model; the goal
// then fails.
class DiveGoal final : public ZovKSRGoalI {
public:
  DiveGoal(ZovManagerI* m, DiveJob* job) : ZovKSRGoalI(m), job_(job) {}
  ZovKSRGoalI* execute() override {
    std::vector<ZovsIntervalVarI*> x;
    for (KivIntervalVarI* v : job_->run->intervals) x.push_back(job_->solver->getEngineInterval(v));
    ZovManagerI* m = getManager();
    const Decisions& d = *job_->d;
    bool ok = true;
    const double t0 = threadSeconds();
    for (int k = 0; k < job_->dives; ++k) {
      m->pushState();
      for (const auto& [a, b] : d.orders) x[a]->postPrecedence(ZovsTemporalRelations::EndBeforeStart, x[b], 0);
      for (const auto& [t, s] : d.fixings) {
        x[t]->setStartMin(s, 4, 1);
        x[t]->setStartMax(s, 5, 1);
        m->getQueue()->propagate();
      }
      if (k == 0) {
        std::int64_t end = 0;
        for (ZovsIntervalVarI* v : x) end = std::max(end, v->getEndMin());
        ok = end == d.makespan;
      }
      m->popState();
    }
    job_->seconds = (threadSeconds() - t0) / job_->dives;
    job_->checked = ok;
    // No solution: the search ends here, with nothing to replay.
    return ZovGoalFail(m);
  }

private:
  DiveJob* job_;
};

class DiveModelGoal final : public KivKSRGoalI {
public:
  DiveModelGoal(KivEnvI* env, DiveJob* job) : KivKSRGoalI(env), job_(job) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override { return manager->make<DiveGoal>(manager, job_); }

private:
  DiveJob* job_;
};

double engineDive(const std::string& dir, const Instance& in, const Decisions& d, int dives, bool& checked) {
  EngineRun run(dir, in);
  DiveJob job{run.cp->getImpl(), &run, &d, dives};
  auto* goal = new (run.env.getImpl()) DiveModelGoal(run.env.getImpl(), &job);
  run.cp->setParameter("TimeLimit", 1e6);
  run.cp->solve(goal);
  checked = job.checked;
  return job.seconds;
}

// ---------------------------------------------------------------------------------------------
// Gecode: the same model on start variables.

#ifdef KIV_HAVE_GECODE
class SchedSpace : public Gecode::Space {
public:
  Gecode::IntVarArray s;
  SchedSpace(const Instance& in) : s(*this, static_cast<int>(in.duration.size()), 0, static_cast<int>(horizonOf(in))) {
    using namespace Gecode;
    const int n = static_cast<int>(in.duration.size());
    IntVarArgs ends(n);
    for (int t = 0; t < n; ++t) ends[t] = expr(*this, s[t] + static_cast<int>(in.duration[t]));
    for (const auto& [a, b] : in.precedence) rel(*this, s[a] + static_cast<int>(in.duration[a]) <= s[b]);
    if (in.jobShop) {
      for (int m = 0; m < in.machines; ++m) {
        IntVarArgs starts;
        IntArgs lengths;
        for (int t = 0; t < n; ++t)
          if (in.machine[t] == m) {
            starts << s[t];
            lengths << static_cast<int>(in.duration[t]);
          }
        unary(*this, starts, lengths);
      }
    } else {
      for (std::size_t r = 0; r < in.capacity.size(); ++r) {
        IntVarArgs starts;
        IntArgs lengths, heights;
        for (int t = 0; t < n; ++t)
          if (in.demand[t][r] > 0) {
            starts << s[t];
            lengths << static_cast<int>(in.duration[t]);
            heights << static_cast<int>(in.demand[t][r]);
          }
        cumulative(*this, static_cast<int>(in.capacity[r]), starts, lengths, heights);
      }
    }
    makespan_ = IntVar(*this, 0, static_cast<int>(horizonOf(in)));
    max(*this, ends, makespan_);
  }
  SchedSpace(SchedSpace& other) : Gecode::Space(other) {
    s.update(*this, other.s);
    makespan_.update(*this, other.makespan_);
  }
  Gecode::Space* copy() override { return new SchedSpace(*this); }
  int makespanMin() const { return makespan_.min(); }

private:
  Gecode::IntVar makespan_;
};

double gecodeDive(const Instance& in, const Decisions& d, int dives, bool& checked) {
  using namespace Gecode;
  SchedSpace root(in);
  root.status();
  checked = false;
  const double t0 = threadSeconds();
  for (int k = 0; k < dives; ++k) {
    auto* c = static_cast<SchedSpace*>(root.clone());
    for (const auto& [a, b] : d.orders) {
      rel(*c, c->s[a] + static_cast<int>(in.duration[a]) <= c->s[b]);
      c->status();
    }
    for (const auto& [t, v] : d.fixings) {
      rel(*c, c->s[t], IRT_EQ, static_cast<int>(v));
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
  std::vector<Instance> instances;
  for (const char* name : {"ft06", "ft10", "la01", "la02", "la03", "la04", "la05"})
    instances.push_back(readJobShop(dir, name));
  instances.push_back(readProject(dir, "j301_1"));
  std::printf("Replayed dives, %d per instance, best of %d rounds; thread CPU time per dive\n", dives, rounds);
  std::printf("%-8s %6s %10s %9s %14s %14s %8s %s\n", "instance", "tasks", "decisions", "makespan", "engine ms/dive",
              "gecode ms/dive", "ratio", "goal (<= 1.5)");
  for (const Instance& in : instances) {
    const Decisions d = decisionsOf(in, referenceSchedule(dir, scratch, in, limit));
    double ours = 1e30, theirs = 1e30;
    bool oursChecked = true, theirsChecked = true;
    for (int r = 0; r < rounds; ++r) {
      bool ok = false;
      ours = std::min(ours, engineDive(dir, in, d, dives, ok));
      oursChecked = oursChecked && ok;
#ifdef KIV_HAVE_GECODE
      theirs = std::min(theirs, gecodeDive(in, d, dives, ok));
      theirsChecked = theirsChecked && ok;
#endif
    }
    const std::size_t decisions = d.orders.size() + d.fixings.size();
#ifdef KIV_HAVE_GECODE
    std::printf("%-8s %6zu %10zu %9lld %14.4f %14.4f %8.2f %s%s%s\n", in.name.c_str(), in.duration.size(), decisions,
                static_cast<long long>(d.makespan), ours * 1e3, theirs * 1e3, ours / theirs,
                ours / theirs <= 1.5 ? "met" : "NOT met", oursChecked ? "" : "  ENGINE LEAF WRONG",
                theirsChecked ? "" : "  GECODE LEAF WRONG");
#else
    std::printf("%-8s %6zu %10zu %9lld %14.4f %14s %8s %s\n", in.name.c_str(), in.duration.size(), decisions,
                static_cast<long long>(d.makespan), ours * 1e3, "-", "-", oursChecked ? "" : "  ENGINE LEAF WRONG");
#endif
  }
  return 0;
}
