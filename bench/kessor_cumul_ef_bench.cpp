// Cumulative resources of 20, 50 and 100 tasks (capacity 5), each propagated from 1,000 random
// window states to its fixed point by the resource's timetable alone
// ("engine tt"), with the engine's edge finding over the energy tree ("engine ef") or with its
// quadratic timetable edge finding ("engine ttef"), beside Gecode's cumulative with its default propagation (edge
// finding and timetabling) on the same states when Gecode is installed. The windows at the fixed points are compared:
// states where the engine is weaker or stronger on some task, and states whose drawn schedule the engine lost (a
// sound propagation loses none). Time per fixed point and the ratio to Gecode's.
//
// Resources: x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m, x0 = the seed printed.
// Per task a duration 1 + draw(10) and a height 1 + draw(5); per state a random order (Fisher-Yates:
// for i = n - 1 down to 1 swap i with draw(i + 1)) scheduled serially, each task at its earliest fit,
// then per task a start window [s - draw(H / 8 + 2), s + draw(H / 8 + 2)] around its start s, cut to
// [0, H - p], where H is the sum of the durations.
//
// Then end to end: j301_1 and the ten generated 30-task projects of the engine's tests
// (kessor/tests/sched/edgefind/ef_projects.h: the rule and seeds there) solved with the acceptance
// model rcpsp.mod through the language's CP road (one worker, the cumul functions' extended
// inference level), beside Gecode (fzn-gecode on the MiniZinc twins, smallest/min and dom_w_deg, the
// better time counts). Needs the acceptance models; skipped when they or minizinc are missing.
//
//   kessor_cumul_ef_bench [scratch dir (/tmp/kessor_cumul_ef_bench)] [time limit of each solve, s (60);
//                         0: no end-to-end part] [one engine configuration, e.g. "engine ef", or one
//                         instance solved end to end, e.g. "gen2", or "projects": only the projects
//                         solved on the engine with every algorithm setting]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "../kessor/tests/convert/cumul_project.h"
#include "../kessor/tests/sched/edgefind/ef_project_model.h"
#include "../kessor/tests/sched/edgefind/ef_projects.h"
#include "kessor_bench_draw.h"
#include "kessor_bench_gecode.h"
#include "qel_cp_run.h"
#include "zovp/kessor.h"
#include "zovp/sched/ef_constraint.h"

#ifdef KIV_BENCH_WITH_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

constexpr std::int64_t kCapacity = 5;

struct State {
  std::vector<std::int64_t> sMin, sMax;
  std::vector<std::int64_t> drawn;  // the feasible schedule the state was drawn around
};

// A resource: durations, heights, a horizon, and states drawn around random feasible schedules
// (serial list scheduling of a random order), so that every state has a solution.
struct Instance {
  std::vector<std::int64_t> p, c;
  std::int64_t horizon = 0;
  std::vector<State> states;
};

Instance makeInstance(int n, int states, std::uint64_t seed) {
  KivBenchDraw draw{seed};
  Instance in;
  for (int i = 0; i < n; ++i) {
    in.p.push_back(1 + draw(10));
    in.c.push_back(1 + draw(kCapacity));
  }
  std::int64_t total = std::accumulate(in.p.begin(), in.p.end(), std::int64_t{0});
  in.horizon = total;
  for (int k = 0; k < states; ++k) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int i = n - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[draw(i + 1)]);
    std::vector<std::int64_t> profile(static_cast<std::size_t>(total) + 1, 0);
    std::vector<std::int64_t> start(static_cast<std::size_t>(n));
    for (int i : order) {
      auto u = static_cast<std::size_t>(i);
      std::int64_t s = 0;
      for (;; ++s) {
        bool fits = true;
        for (std::int64_t t = s; t < s + in.p[u] && fits; ++t)
          fits = profile[static_cast<std::size_t>(t)] + in.c[u] <= kCapacity;
        if (fits) break;
      }
      for (std::int64_t t = s; t < s + in.p[u]; ++t) profile[static_cast<std::size_t>(t)] += in.c[u];
      start[u] = s;
    }
    const std::int64_t slack = total / 8 + 2;
    State st;
    st.drawn = start;
    for (int i = 0; i < n; ++i) {
      auto u = static_cast<std::size_t>(i);
      st.sMin.push_back(std::max<std::int64_t>(0, start[u] - draw(slack)));
      st.sMax.push_back(std::min(in.horizon - in.p[u], start[u] + draw(slack)));
    }
    in.states.push_back(std::move(st));
  }
  return in;
}

// The start windows at the fixed point of every state (empty: the state failed).
using Windows = std::vector<std::vector<std::int64_t>>;

double runEngine(const Instance& in, std::uint64_t mask, Windows& out) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  auto* r = m.make<ZovsResourceI>(s);
  // The level range bounds the timetable; the capacity is what the edge finders read.
  ZovsConstDemandI::makeGlobalRange(s, 0, kCapacity)->setResource(r, true);
  r->setCapacity(kCapacity);
  std::vector<ZovsIntervalVarI*> xs;
  for (std::size_t i = 0; i < in.p.size(); ++i) {
    std::int64_t p = in.p[i];
    auto* x = m.make<ZovsIntervalVarI>(s, 0, in.horizon - p, 0, ZovsHorizon, p, p, p, in.horizon, true, true);
    ZovsDemandI::makeAtom(x, in.c[i], in.c[i], ZovsDemandI::PulseAtom)->setResource(r, true);
    xs.push_back(x);
  }
  r->use(0x2);
  ZovsPostEdgeFinder(r, mask);
  r->closeContributionSet(false);
  s->postInitEvent();
  m.leaveEditMode();
  double t0 = kessor_bench::threadSeconds();
  for (const State& st : in.states) {
    m.pushState();
    std::vector<std::int64_t> w;
    try {
      m.getQueue()->freeze();
      for (std::size_t i = 0; i < xs.size(); ++i) xs[i]->setStartRange(st.sMin[i], st.sMax[i], 4, 0);
      m.getQueue()->unfreeze();
      for (ZovsIntervalVarI* x : xs) {
        w.push_back(x->getStartMin());
        w.push_back(x->getStartMax());
      }
    } catch (const ZovKSRFailException&) {
      w.clear();
    }
    out.push_back(std::move(w));
    m.popState();
  }
  return kessor_bench::threadSeconds() - t0;
}

#ifdef KIV_BENCH_WITH_GECODE
class CumulSpace : public Gecode::Space {
public:
  Gecode::IntVarArray s;
  explicit CumulSpace(const Instance& in) : s(*this, static_cast<int>(in.p.size()), 0, static_cast<int>(in.horizon)) {
    const int n = static_cast<int>(in.p.size());
    Gecode::IntArgs p(n), c(n);
    for (int i = 0; i < n; ++i) {
      auto u = static_cast<std::size_t>(i);
      p[i] = static_cast<int>(in.p[u]);
      c[i] = static_cast<int>(in.c[u]);
      Gecode::rel(*this, s[i], Gecode::IRT_LQ, static_cast<int>(in.horizon - in.p[u]));
    }
    Gecode::cumulative(*this, static_cast<int>(kCapacity), s, p, c);
  }
  CumulSpace(CumulSpace& other) : Gecode::Space(other) { s.update(*this, other.s); }
  Gecode::Space* copy() override { return new CumulSpace(*this); }
};

double runGecode(const Instance& in, Windows& out) {
  CumulSpace base(in);
  base.status();
  double t0 = kessor_bench::threadSeconds();
  for (const State& st : in.states) {
    auto* c = static_cast<CumulSpace*>(base.clone());
    for (std::size_t i = 0; i < in.p.size(); ++i)
      Gecode::dom(*c, c->s[static_cast<int>(i)], static_cast<int>(st.sMin[i]), static_cast<int>(st.sMax[i]));
    std::vector<std::int64_t> w;
    if (c->status() != Gecode::SS_FAILED) {
      for (int i = 0; i < c->s.size(); ++i) {
        w.push_back(c->s[i].min());
        w.push_back(c->s[i].max());
      }
    }
    out.push_back(std::move(w));
    delete c;
  }
  return kessor_bench::threadSeconds() - t0;
}

void compare(int n, const char* name, const Windows& ours, const Windows& theirs) {
  std::int64_t weaker = 0, stronger = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const auto& o = ours[k];
    const auto& g = theirs[k];
    if (o.empty() || g.empty()) {
      if (!g.empty() && o.empty()) ++stronger;
      if (g.empty() && !o.empty()) ++weaker;
      continue;
    }
    bool w = false, s = false;
    for (std::size_t i = 0; i < o.size(); i += 2) {
      w = w || o[i] < g[i] || o[i + 1] > g[i + 1];
      s = s || o[i] > g[i] || o[i + 1] < g[i + 1];
    }
    weaker += w;
    stronger += s;
  }
  std::printf("%-10d %-12s states where the engine is weaker: %lld, stronger: %lld\n", n, name,
              static_cast<long long>(weaker), static_cast<long long>(stronger));
}
#endif

// A sound propagation keeps the feasible schedule each state was drawn around.
void checkDrawn(int n, const char* name, const Instance& in, const Windows& ours) {
  std::int64_t lost = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const auto& o = ours[k];
    bool kept = !o.empty();
    for (std::size_t i = 0; kept && i < in.p.size(); ++i)
      kept = o[2 * i] <= in.states[k].drawn[i] && in.states[k].drawn[i] <= o[2 * i + 1];
    lost += !kept;
  }
  std::printf("%-10d %-12s states whose drawn schedule the engine lost: %lld\n", n, name, static_cast<long long>(lost));
}

// ---------------------------------------------------------------------------------------------
// End to end

const char* const kAcceptanceDir = "/work/shared/cp-acceptance";

ef_projects::Project j301Project() {
  const cumul_project::Project& j = cumul_project::J301;
  return ef_projects::Project{j.capacity, j.duration, j.demand, j.precedences};
}

// The data of rcpsp.mod.
void writeQelData(const ef_projects::Project& p, std::ostream& os) {
  os << "nbTasks = " << p.size() << ";\nnbResources = " << p.capacity.size() << ";\ncapacity = [";
  for (std::size_t r = 0; r < p.capacity.size(); ++r) os << (r ? ", " : "") << p.capacity[r];
  os << "];\nduration = [";
  for (std::size_t t = 0; t < p.size(); ++t) os << (t ? ", " : "") << p.duration[t];
  os << "];\ndemand = [";
  for (std::size_t t = 0; t < p.size(); ++t) {
    os << (t ? ", [" : "[");
    for (std::size_t r = 0; r < p.capacity.size(); ++r) os << (r ? ", " : "") << p.demand[t][r];
    os << "]";
  }
  os << "];\nprecedences = {";
  for (std::size_t k = 0; k < p.precedences.size(); ++k)
    os << (k ? ", <" : "<") << p.precedences[k].first << "," << p.precedences[k].second << ">";
  os << "};\n";
}

// The last "makespan = v" of fzn-gecode's output, and whether it proved it ("==========").
struct GecodeRun {
  double seconds = -1;
  long makespan = -1;
  bool proved = false;
};

GecodeRun runFznGecode(const std::string& fzn, const std::string& scratch, int limitSeconds) {
  const std::string out = scratch + "/gecode.out";
  ProgramRun run = runProgram({"fzn-gecode", "-time", std::to_string(limitSeconds * 1000), fzn}, out);
  GecodeRun g;
  g.seconds = run.cpuSeconds;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("makespan = ", 0) == 0) g.makespan = std::atol(line.c_str() + 11);
    if (line == "==========") g.proved = true;
  }
  return g;
}

void endToEnd(const std::string& scratch, int limitSeconds, const char* only) {
  const std::string mod = std::string(kAcceptanceDir) + "/rcpsp.mod";
  const std::string ref = std::string(kAcceptanceDir) + "/reference";
  if (!std::filesystem::exists(mod) || !onPath("minizinc") || !onPath("fzn-gecode") || !scratchDirectory(scratch)) {
    std::printf("\nend to end: skipped (no acceptance models, minizinc or scratch directory)\n");
    return;
  }
  std::filesystem::copy_file(mod, scratch + "/rcpsp.mod", std::filesystem::copy_options::overwrite_existing);
  std::printf(
      "\nend to end: rcpsp.mod, one worker, CumulFunctionInferenceLevel Extended; Gecode: fzn-gecode, "
      "limit %d s, smallest/min and dom_w_deg; CPU seconds\n",
      limitSeconds);
  std::printf("%-10s %8s %10s %8s  %9s %8s  %9s %8s  %8s\n", "instance", "optimum", "engine", "found", "smallest",
              "found", "dom_w_deg", "found", "ratio");
  for (int k = -1; k < 10; ++k) {
    const bool j301 = k < 0;
    ef_projects::Project p = j301 ? j301Project() : ef_projects::generate(ef_projects::seedOf(k));
    const std::string name = j301 ? "j301_1" : "gen" + std::to_string(k);
    if (only && name != only) continue;
    const long optimum = j301 ? 43 : ef_projects::kOptima[k];
    {
      std::ofstream dat(scratch + "/" + name + ".dat");
      writeQelData(p, dat);
      std::ofstream dzn(scratch + "/" + name + ".dzn");
      ef_projects::writeDzn(p, dzn);
    }
    QelCpModel row{"rcpsp", nullptr, nullptr, QelCpMode::Optimise};
    const std::string dataStem = name;
    row.data = dataStem.c_str();
    QelCpStages ours = runQelCp(scratch, row, scratch, true, {}, [limitSeconds](KivCP& cp) {
      cp.setParameter("Workers", 1);
      cp.setParameter("TimeLimit", limitSeconds);
      cp.setParameter("CumulFunctionInferenceLevel", "Extended");
    });
    GecodeRun theirs[2];
    const char* models[2] = {"rcpsp", "rcpspw"};
    for (int g = 0; g < 2; ++g) {
      const std::string fzn = scratch + "/" + name + "_" + models[g] + ".fzn";
      // Flattening only (MiniZinc's warnings on the references' own globals go to the terminal).
      ProgramRun flat =
          runProgram({"minizinc", "-c", "--solver", "gecode", ref + "/" + models[g] + ".mzn",
                      scratch + "/" + name + ".dzn", "--fzn", fzn, "--ozn", scratch + "/" + name + ".ozn"});
      if (flat.exitCode == 0) theirs[g] = runFznGecode(fzn, scratch, limitSeconds);
    }
    double best = -1;
    for (const GecodeRun& g : theirs)
      if (g.proved && (best < 0 || g.seconds < best)) best = g.seconds;
    // A search that ran to the limit has not proved its result.
    const bool oursProved = ours.search < 0.99 * limitSeconds;
    std::printf("%-10s %8ld %10.3f %8ld%s %9.3f %8ld%s %9.3f %8ld%s %8.2f\n", name.c_str(), optimum, ours.search,
                static_cast<long>(ours.result), oursProved ? " " : "?", theirs[0].seconds, theirs[0].makespan,
                theirs[0].proved ? " " : "?", theirs[1].seconds, theirs[1].makespan, theirs[1].proved ? " " : "?",
                best > 0 ? ours.search / best : 0.0);
  }
  std::printf("(? : not proved within the limit; ratio: the engine's search time to Gecode's better proved time)\n");
}

// ---------------------------------------------------------------------------------------------
// The projects on the engine alone, every algorithm setting

// j301_1 and the ten generated projects solved by the engine's branch and bound of the tests
// (ef_project_model.h, the weighted decision order) with the timetable alone, each algorithm alone
// and all together: the makespan found must be the stored optimum and every schedule met valid.
int engineProjects() {
  std::printf("\nprojects on the engine: branch and bound, weighted decision order; CPU seconds, fails\n");
  std::printf("%-8s %-42s %8s %8s %10s %10s\n", "project", "algorithms", "optimum", "found", "seconds", "fails");
  int wrong = 0;
  for (int k = -1; k < 10; ++k) {
    const ef_projects::Project p = k < 0 ? ef_project_model::j301() : ef_projects::generate(ef_projects::seedOf(k));
    const std::string name = k < 0 ? "j301_1" : "gen" + std::to_string(k);
    const std::int64_t optimum = k < 0 ? 43 : ef_projects::kOptima[k];
    std::vector<ef_project_model::Algorithm> settings = {{"timetable alone", 0}};
    settings.insert(settings.end(), std::begin(ef_project_model::kAlgorithms), std::end(ef_project_model::kAlgorithms));
    for (const ef_project_model::Algorithm& a : settings) {
      double t0 = kessor_bench::threadSeconds();
      ef_project_model::Run r = ef_project_model::solve(p, a.mask, ef_project_model::Order::Weighted);
      double seconds = kessor_bench::threadSeconds() - t0;
      const bool right = r.best == optimum && r.valid;
      wrong += !right;
      std::printf("%-8s %-42s %8lld %8lld%s %10.3f %10lld\n", name.c_str(), a.name, static_cast<long long>(optimum),
                  static_cast<long long>(r.best), right ? " " : "!", seconds, static_cast<long long>(r.fails));
      std::fflush(stdout);
    }
  }
  std::printf("(! : not the stored optimum or an invalid schedule met; %d such runs)\n", wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scratch = argc > 1 ? argv[1] : "/tmp/kessor_cumul_ef_bench";
  const int limitSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const char* only = argc > 3 ? argv[3] : nullptr;
  if (only && std::string(only) == "projects") return engineProjects();
  std::printf("%-10s %-12s %12s %16s %10s\n", "tasks", "engine", "seconds", "us/fixed point", "ratio");
  struct Config {
    const char* name;
    std::uint64_t mask;
  };
  const Config configs[] = {
      {"engine tt", 0}, {"engine ef", std::uint64_t{1} << 11}, {"engine ttef", std::uint64_t{1} << 26}};
  for (int n : {20, 50, 100}) {
    std::uint64_t seed = 20261231 + static_cast<std::uint64_t>(n);
    Instance in = makeInstance(n, 1000, seed);
    std::printf("%-10d seed %llu\n", n, static_cast<unsigned long long>(seed));
#ifdef KIV_BENCH_WITH_GECODE
    Windows theirs;
    double b = runGecode(in, theirs);
    std::printf("%-10d %-12s %12.3f %16.2f\n", n, "gecode", b, 1e6 * b / static_cast<double>(in.states.size()));
#endif
    for (const Config& c : configs) {
      if (only && std::string(c.name) != only) continue;  // an instance name skips them all
      Windows ours;
      double a = runEngine(in, c.mask, ours);
#ifdef KIV_BENCH_WITH_GECODE
      std::printf("%-10d %-12s %12.3f %16.2f %10.2f\n", n, c.name, a, 1e6 * a / static_cast<double>(in.states.size()),
                  a / b);
      compare(n, c.name, ours, theirs);
#else
      std::printf("%-10d %-12s %12.3f %16.2f\n", n, c.name, a, 1e6 * a / static_cast<double>(in.states.size()));
#endif
      checkDrawn(n, c.name, in, ours);
    }
  }
  if (limitSeconds > 0)
    endToEnd(scratch, limitSeconds, only && std::string(only).rfind("engine", 0) != 0 ? only : nullptr);
  return 0;
}
