// Solution quality at fixed times, one thread: the multi-point search (`SearchType` MultiPoint)
// beside this engine's automatic search (`SearchType` Auto: the large-neighbourhood search on the
// scheduling models, the restart search on the others) and Gecode's restarts with a Luby cutoff of
// scale 100 (branching on the variable of the largest failure count per domain size, ties broken
// at random, smallest value first). Each run goes on to the largest time given; the value at a
// time is the best one found by then (the search's wall time from its start, after the model is
// built), "-" when none. Models, through the language (the engine) and posted directly (Gecode):
//   ft10, la01-la05   `jobshop.mod` of the acceptance set (a unary resource per machine in Gecode);
//                     the known optima 930, 666, 655, 597, 590, 593 are printed, and a value below
//                     one is marked WRONG
//   js15x10_1 .. 20   20 generated 15 x 10 job shops: x := (1103515245 x + 12345) mod 2^31,
//                     draw(m) = (x >> 16) mod m, x0 = the seed printed; per job its machines in a
//                     random order (Fisher-Yates with draw), durations 1 + draw(99), one sequence
//                     over the jobs
//   fjsp_10x5x6       the acceptance set's flexible job shop generator at 10 x 5 x 6 (Gecode: 0-1
//                     mode variables, optional tasks on a unary resource per machine)
//   magic8, queens500, cars100 (the models of bench/data/qel_cp; 100 cars from the car sequencing
//                     generator of the automatic search bench): the first solution, its time shown
// Generations per second of the multi-point search: its solver's generation count at its last
// solution over the time of that solution, "-" while no evolutionary solver runs the search. Goals printed: ft10 within
// 3 % of 930 at 10 s (when 10 s is among the times); on the generated job shops, worse than Gecode at the same time in
// at most 2 of 20.
//
//   kessor_multipoint_quality_bench <acceptance dir> <qel_cp dir> <scratch dir> [times (1,10,60)] [seed (131)]
//                                   [instances (all; names separated by commas)]
// The goals are judged over the instances run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kessor_bench_cars.h"
#include "kessor_bench_fjsp.h"
#include "qel_cp_run.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/solver/ea_solver.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

namespace {

// A job shop: per job its operations in order, each (machine, duration).
struct JobShop {
  std::string name;
  int machines = 0;
  std::vector<std::vector<std::pair<int, int>>> ops;
};

// The draw of the acceptance set's generated instances.
struct QualityDraw {
  std::uint64_t x;
  int operator()(int m) {
    x = (1103515245 * x + 12345) % 2147483648ULL;
    return static_cast<int>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

std::vector<JobShop> generatedJobShops(int count, int jobs, int machines, std::uint64_t seed) {
  QualityDraw draw{seed};
  std::vector<JobShop> shops;
  for (int k = 1; k <= count; ++k) {
    JobShop s;
    s.name = "js" + std::to_string(jobs) + "x" + std::to_string(machines) + "_" + std::to_string(k);
    s.machines = machines;
    for (int j = 0; j < jobs; ++j) {
      std::vector<int> order(static_cast<std::size_t>(machines));
      std::iota(order.begin(), order.end(), 0);
      for (int i = machines - 1; i > 0; --i) std::swap(order[i], order[draw(i + 1)]);
      std::vector<std::pair<int, int>> job;
      for (int m : order) job.push_back({m, 1 + draw(99)});
      s.ops.push_back(job);
    }
    shops.push_back(s);
  }
  return shops;
}

// The integers of a data file of `jobshop.mod` in their order: nbJobs, nbMchs, then the pairs.
JobShop readJobShop(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<int> numbers;
  const std::string s = text.str();
  for (std::size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      std::size_t used = 0;
      numbers.push_back(std::stoi(s.substr(i, 12), &used));
      i += used;
    } else {
      ++i;
    }
  }
  JobShop shop;
  shop.name = name;
  const int jobs = numbers.at(0);
  shop.machines = numbers.at(1);
  for (int j = 0; j < jobs; ++j) {
    std::vector<std::pair<int, int>> job;
    for (int o = 0; o < shop.machines; ++o) {
      const std::size_t at = 2 + 2 * static_cast<std::size_t>(j * shop.machines + o);
      job.push_back({numbers.at(at), numbers.at(at + 1)});
    }
    shop.ops.push_back(job);
  }
  return shop;
}

std::string jobShopData(const JobShop& s) {
  std::ostringstream os;
  os << "nbJobs = " << s.ops.size() << ";\nnbMchs = " << s.machines << ";\nOps = [";
  for (std::size_t j = 0; j < s.ops.size(); ++j) {
    os << (j ? ",\n  " : "") << "[";
    for (std::size_t o = 0; o < s.ops[j].size(); ++o)
      os << (o ? ", " : "") << "<" << s.ops[j][o].first << "," << s.ops[j][o].second << ">";
    os << "]";
  }
  os << "];\n";
  return os.str();
}

std::string carsData(const kessor_cars::CarSequencing& c) {
  std::ostringstream os;
  const auto list = [&os](const std::vector<int>& v) {
    os << "[";
    for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
    os << "];\n";
  };
  os << "nbCars = " << c.cars << ";\nnbClasses = " << c.demand.size() << ";\nnbOptions = " << c.p.size()
     << ";\ndemand = ";
  list(c.demand);
  os << "capacity = ";
  list(c.p);
  os << "block = ";
  list(c.q);
  os << "require = [";
  for (std::size_t k = 0; k < c.hasOption.size(); ++k) {
    os << (k ? ", " : "") << "[";
    for (std::size_t o = 0; o < c.hasOption[k].size(); ++o) os << (o ? "," : "") << c.hasOption[k][o];
    os << "]";
  }
  os << "];\n";
  return os.str();
}

// The solutions of one run: (seconds from the search's start, value); a first-solution run records
// its one solution with value 0.
struct Trace {
  std::vector<std::pair<double, double>> solutions;
  double generationsPerSecond = -1;
  // The best value found by the time t, or NaN.
  double at(double t, bool minimise) const {
    double best = std::nan("");
    for (const auto& [when, value] : solutions)
      if (when <= t && (std::isnan(best) || (minimise ? value < best : value > best))) best = value;
    return best;
  }
};

// One model through the language's road on one worker, up to the time limit.
Trace runOurs(const std::string& dir, const QelCpModel& row, const std::string& scratch, KivNum searchType,
              double limit) {
  Trace trace;
  BenchClock::time_point start;
  const QelCpParameters parameters = {
      {ZovParamSearchType, searchType}, {ZovParamWorkers, 1}, {ZovParamTimeLimit, limit}};
  runQelCp(
      dir, row, scratch, true, parameters, [&start](KivCP&) { start = BenchClock::now(); },
      [&](KivCP& cp) {
        const double now = secondsSince(start);
        trace.solutions.push_back({now, row.mode == QelCpMode::First ? 0.0 : cp.getObjValue()});
        if (const KivKSREASolverI* ea = cp.getImpl()->getCurrentEASolver(); ea && ea->generation > 0 && now > 0)
          trace.generationsPerSecond = static_cast<double>(ea->generation) / now;
        return true;
      });
  return trace;
}

#ifdef KIV_HAVE_GECODE
using kessor_bench::Branching;

// The branching of the restarts: the variable of the largest failure count per domain size, ties at
// random, smallest value first.
Branching qualityRestartBranching() { return {Gecode::INT_VAR_AFC_SIZE_MAX(0.99), Gecode::INT_VAL_MIN(), true, 1}; }

class JobShopSpace : public Gecode::IntMinimizeSpace {
public:
  explicit JobShopSpace(const JobShop& s) {
    int horizon = 0, n = 0;
    for (const auto& job : s.ops)
      for (const auto& op : job) horizon += op.second, ++n;
    start_ = Gecode::IntVarArray(*this, n, 0, horizon);
    makespan_ = Gecode::IntVar(*this, 0, horizon);
    std::vector<Gecode::IntVarArgs> onMachine(static_cast<std::size_t>(s.machines));
    std::vector<Gecode::IntArgs> durations(static_cast<std::size_t>(s.machines));
    int k = 0;
    for (const auto& job : s.ops)
      for (std::size_t o = 0; o < job.size(); ++o, ++k) {
        onMachine[static_cast<std::size_t>(job[o].first)] << start_[k];
        durations[static_cast<std::size_t>(job[o].first)] << job[o].second;
        if (o + 1 < job.size())
          Gecode::rel(*this, start_[k] + job[o].second <= start_[k + 1]);
        else
          Gecode::rel(*this, start_[k] + job[o].second <= makespan_);
      }
    for (int m = 0; m < s.machines; ++m)
      Gecode::unary(*this, onMachine[static_cast<std::size_t>(m)], durations[static_cast<std::size_t>(m)]);
    qualityRestartBranching().post(*this, start_);
    Gecode::branch(*this, makespan_, Gecode::INT_VAL_MIN());
  }
  JobShopSpace(JobShopSpace& other) : Gecode::IntMinimizeSpace(other) {
    start_.update(*this, other.start_);
    makespan_.update(*this, other.makespan_);
  }
  Gecode::Space* copy() override { return new JobShopSpace(*this); }
  Gecode::IntVar cost() const override { return makespan_; }

private:
  Gecode::IntVarArray start_;
  Gecode::IntVar makespan_;
};

// One start per operation and one 0-1 variable per mode, exactly one mode per operation, the
// operation's duration the chosen mode's; per machine a unary resource over its modes as optional
// tasks; the job chains and the makespan.
class FjspQualitySpace : public Gecode::IntMinimizeSpace {
public:
  explicit FjspQualitySpace(const kessor_fjsp::Fjsp& f) {
    const int ops = static_cast<int>(f.opModes.size());
    const int horizon = static_cast<int>(f.horizon);
    start_ = Gecode::IntVarArray(*this, ops, 0, horizon);
    chosen_ = Gecode::BoolVarArray(*this, static_cast<int>(f.modes.size()), 0, 1);
    makespan_ = Gecode::IntVar(*this, 0, horizon);
    std::vector<Gecode::IntVarArgs> starts(static_cast<std::size_t>(f.machines));
    std::vector<Gecode::IntArgs> durations(static_cast<std::size_t>(f.machines));
    std::vector<Gecode::BoolVarArgs> present(static_cast<std::size_t>(f.machines));
    for (int o = 0; o < ops; ++o) {
      Gecode::BoolVarArgs modes;
      Gecode::IntArgs length;
      for (int k : f.opModes[static_cast<std::size_t>(o)]) {
        const kessor_fjsp::FjspMode& md = f.modes[static_cast<std::size_t>(k)];
        modes << chosen_[k];
        length << md.duration;
        starts[static_cast<std::size_t>(md.machine)] << start_[o];
        durations[static_cast<std::size_t>(md.machine)] << md.duration;
        present[static_cast<std::size_t>(md.machine)] << chosen_[k];
      }
      Gecode::linear(*this, modes, Gecode::IRT_EQ, 1);
      Gecode::IntVar duration(*this, 0, horizon);
      Gecode::linear(*this, length, modes, Gecode::IRT_EQ, duration);
      if ((o + 1) % f.ops != 0)
        Gecode::rel(*this, start_[o] + duration <= start_[o + 1]);
      else
        Gecode::rel(*this, start_[o] + duration <= makespan_);
    }
    for (std::size_t m = 0; m < starts.size(); ++m)
      if (starts[m].size() > 0) Gecode::unary(*this, starts[m], durations[m], present[m]);
    Gecode::branch(*this, chosen_,
                   Gecode::tiebreak(Gecode::BOOL_VAR_AFC_MAX(0.99), Gecode::BOOL_VAR_RND(Gecode::Rnd(1))),
                   Gecode::BOOL_VAL_MAX());
    qualityRestartBranching().post(*this, start_);
    Gecode::branch(*this, makespan_, Gecode::INT_VAL_MIN());
  }
  FjspQualitySpace(FjspQualitySpace& other) : Gecode::IntMinimizeSpace(other) {
    start_.update(*this, other.start_);
    chosen_.update(*this, other.chosen_);
    makespan_.update(*this, other.makespan_);
  }
  Gecode::Space* copy() override { return new FjspQualitySpace(*this); }
  Gecode::IntVar cost() const override { return makespan_; }

private:
  Gecode::IntVarArray start_;
  Gecode::BoolVarArray chosen_;
  Gecode::IntVar makespan_;
};

// Restarts with the Luby cutoff up to the limit: every improving solution (a branch and bound) or
// the first one, each with its time from the engine's start.
template <class Space>
Trace gecodeRun(Space* root, bool optimise, double limit) {
  Gecode::Search::Options options;
  Gecode::Search::TimeStop stop(static_cast<unsigned long>(limit * 1000));
  options.stop = &stop;
  options.threads = 1;
  options.cutoff = Gecode::Search::Cutoff::luby(100);
  Trace trace;
  const BenchClock::time_point start = BenchClock::now();
  auto drive = [&](auto& engine) {
    while (Space* s = engine.next()) {
      double value = 0;
      if constexpr (std::is_base_of_v<Gecode::IntMinimizeSpace, Space>) value = s->cost().val();
      trace.solutions.push_back({secondsSince(start), value});
      delete s;
      if (!optimise) break;
    }
  };
  if (optimise) {
    Gecode::RBS<Space, Gecode::BAB> engine(root, options);
    delete root;
    drive(engine);
  } else {
    Gecode::RBS<Space, Gecode::DFS> engine(root, options);
    delete root;
    drive(engine);
  }
  return trace;
}
#endif

// One row of the table: an instance with the run of each engine.
struct Instance {
  std::string name;
  QelCpModel model;
  bool optimise;
  double optimum;  // known optimum, or NaN
  bool generated;  // one of the generated job shops
  std::function<Trace(double)> gecode;
};

std::string valueText(double v, bool optimise) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, optimise ? "%.0f" : "%.2fs", v);
  return text;
}

std::vector<double> parseTimes(const std::string& text) {
  std::vector<double> times;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) times.push_back(std::atof(item.c_str()));
  std::sort(times.begin(), times.end());
  if (times.empty() || times.front() <= 0) throw std::runtime_error("times are positive seconds, as in 1,10,60");
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: kessor_multipoint_quality_bench <acceptance dir> <qel_cp dir> <scratch dir> "
                 "[times (1,10,60)] [seed (131)] [instances (all)]\n");
    return 2;
  }
  try {
    const std::string acceptance = argv[1], qelDir = argv[2], scratch = argv[3];
    const std::vector<double> times = parseTimes(argc > 4 ? argv[4] : "1,10,60");
    const std::uint64_t seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 131;
    const std::string only = argc > 6 ? "," + std::string(argv[6]) + "," : "";
    const double limit = times.back();
    std::ofstream(scratch + "/jobshop.mod") << std::ifstream(acceptance + "/jobshop.mod").rdbuf();
    std::ofstream(scratch + "/flexjobshop.mod") << std::ifstream(acceptance + "/flexjobshop.mod").rdbuf();
    for (const char* stem : {"magic", "queens", "cars"})
      std::ofstream(scratch + "/" + stem + ".mod") << std::ifstream(qelDir + "/" + stem + ".mod").rdbuf();

    // The instances' data files go to the scratch directory; the instances keep their stems alive.
    static std::vector<std::string> stems;
    stems.reserve(64);
    std::vector<Instance> instances;
    const auto addJobShop = [&](const JobShop& shop, double optimum, bool generated) {
      stems.push_back(shop.name);
      std::ofstream(scratch + "/" + shop.name + ".dat") << jobShopData(shop);
      instances.push_back({shop.name,
                           {"jobshop", stems.back().c_str(), nullptr, QelCpMode::All},
                           true,
                           optimum,
                           generated,
#ifdef KIV_HAVE_GECODE
                           [shop](double t) { return gecodeRun(new JobShopSpace(shop), true, t); }
#else
                           nullptr
#endif
      });
    };
    const std::vector<std::pair<const char*, double>> known = {{"ft10", 930}, {"la01", 666}, {"la02", 655},
                                                               {"la03", 597}, {"la04", 590}, {"la05", 593}};
    for (const auto& [name, optimum] : known)
      addJobShop(readJobShop(acceptance + "/" + name + ".dat", name), optimum, false);
    for (const JobShop& shop : generatedJobShops(20, 15, 10, seed)) addJobShop(shop, std::nan(""), true);
    const kessor_fjsp::Fjsp fjsp = kessor_fjsp::generate(10, 5, 6);
    stems.push_back(fjsp.name);
    std::ofstream(scratch + "/" + fjsp.name + ".dat") << kessor_fjsp::dataText(fjsp);
    instances.push_back({fjsp.name,
                         {"flexjobshop", stems.back().c_str(), nullptr, QelCpMode::All},
                         true,
                         std::nan(""),
                         false,
#ifdef KIV_HAVE_GECODE
                         [&fjsp](double t) { return gecodeRun(new FjspQualitySpace(fjsp), true, t); }
#else
                         nullptr
#endif
    });
    const kessor_cars::CarSequencing cars = kessor_cars::makeCarSequencing(100, 20);
    std::ofstream(scratch + "/cars100.dat") << carsData(cars);
    instances.push_back(
        {"magic8",
         {"magic", nullptr, "n=8", QelCpMode::First},
         false,
         std::nan(""),
         false,
#ifdef KIV_HAVE_GECODE
         [](double t) { return gecodeRun(new kessor_bench::MagicSpace(8, qualityRestartBranching()), false, t); }
#else
         nullptr
#endif
        });
    instances.push_back(
        {"queens500",
         {"queens", nullptr, "n=500", QelCpMode::First},
         false,
         std::nan(""),
         false,
#ifdef KIV_HAVE_GECODE
         [](double t) {
           return gecodeRun(new kessor_bench::QueensSpace(500, Gecode::IPL_DEF, qualityRestartBranching()), false, t);
         }
#else
         nullptr
#endif
        });
    instances.push_back(
        {"cars100",
         {"cars", "cars100", nullptr, QelCpMode::First},
         false,
         std::nan(""),
         false,
#ifdef KIV_HAVE_GECODE
         [&cars](double t) { return gecodeRun(new kessor_cars::CarSpace(cars, qualityRestartBranching()), false, t); }
#else
         nullptr
#endif
        });

    std::printf("kessor_multipoint_quality_bench: times");
    for (double t : times) std::printf(" %gs", t);
    std::printf(", one thread, generated job shops seed %llu\n", static_cast<unsigned long long>(seed));
    std::printf(
        "values: the best makespan found by each time; first-solution models: the time of the first "
        "solution\n\n");
    std::printf("%-14s %-10s", "instance", "engine");
    for (double t : times) {
      char head[32];
      std::snprintf(head, sizeof head, "at %gs", t);
      std::printf(" %9s", head);
    }
    std::printf(" %10s %s\n", "gens/s", "note");

    int worseThanGecode[16] = {0};
    int generatedCompared = 0;
    double ft10At10 = std::nan("");
    for (const Instance& in : instances) {
      if (!only.empty() && only.find("," + in.name + ",") == std::string::npos) continue;
      struct Line {
        const char* engine;
        Trace trace;
      };
      std::vector<Line> lines;
      lines.push_back({"multipoint", runOurs(scratch, in.model, scratch, static_cast<KivNum>(ZovMultiPoint), limit)});
      lines.push_back({in.optimise ? "lns" : "auto",
                       runOurs(scratch, in.model, scratch, static_cast<KivNum>(ZovValueAuto), limit)});
      if (in.gecode) lines.push_back({"gecode", in.gecode(limit)});
      for (const Line& line : lines) {
        std::printf("%-14s %-10s", in.name.c_str(), line.engine);
        for (double t : times) {
          const double v = line.trace.at(t, true);
          const double shown = in.optimise || std::isnan(v) ? v : line.trace.solutions.front().first;
          std::printf(" %9s", valueText(shown, in.optimise).c_str());
        }
        std::string note;
        const bool ours = std::string(line.engine) != "gecode";
        char rate[32] = "-";
        if (ours && line.trace.generationsPerSecond >= 0)
          std::snprintf(rate, sizeof rate, "%.1f", line.trace.generationsPerSecond);
        std::printf(" %10s", rate);
        if (!std::isnan(in.optimum)) {
          const double best = line.trace.at(limit, true);
          note = "optimum " + valueText(in.optimum, true);
          if (!std::isnan(best) && best < in.optimum) note += " WRONG: below the optimum";
        }
        std::printf(" %s\n", note.c_str());
      }
      if (in.name == "ft10") ft10At10 = lines[0].trace.at(10, true);
      if (in.generated && lines.size() == 3) {
        ++generatedCompared;
        for (std::size_t i = 0; i < times.size() && i < 16; ++i) {
          const double ours = lines[0].trace.at(times[i], true), theirs = lines[2].trace.at(times[i], true);
          if (!std::isnan(theirs) && (std::isnan(ours) || ours > theirs)) ++worseThanGecode[i];
        }
      }
      std::fflush(stdout);
    }

    std::printf("\ngoals\n");
    if (std::find(times.begin(), times.end(), 10.0) != times.end())
      std::printf("ft10 at 10 s within 3 %% of 930 (at most 957): multipoint %s: %s\n",
                  valueText(ft10At10, true).c_str(), !std::isnan(ft10At10) && ft10At10 <= 957.9 ? "met" : "not met");
    else
      std::printf("ft10 at 10 s: not measured (10 s is not among the times)\n");
    if (generatedCompared > 0)
      for (std::size_t i = 0; i < times.size() && i < 16; ++i)
        std::printf("generated job shops at %gs: multipoint worse than gecode in %d of %d (goal: at most 2): %s\n",
                    times[i], worseThanGecode[i], generatedCompared, worseThanGecode[i] <= 2 ? "met" : "not met");
    else
      std::printf("generated job shops: no Gecode to compare with\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kessor_multipoint_quality_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
