// Scheduling models whose intervals are tied at a fixed delay and meet on a resource, and spans
// whose owner is tied to a member, through the language's CP road, at three sizes a factor 4
// apart: the first solution of the default search, and the optimum by depth first and by the
// default search, each within a time limit. Printed per run: the objective found (the first
// solution's for the first; -1: none),
// whether it was proved, the search's wall time, branches and fails. Two builds of the engine are
// compared by running this program from each.
//
// Families (x := (1103515245 x + 12345) mod 2^31, a draw in [0, m) is (x >> 16) mod m, x0 = 1931):
// - cumul: n pairs a[p], b[p] on one cumul of capacity 10, durations 1 + draw(10), heights
//   1 + draw(5); pair p tied by startAtStart, endAtEnd or endAtStart(a, b, -1) (p mod 3); every
//   pair after the first starts after 1 + draw(2) earlier pairs' b; makespan.
// - nowait: J jobs of 2J operations over J machines, the operations in pairs (2k, 2k + 1) without
//   a wait (endAtStart), the pair's second on the first's machine one time in two, the others on a
//   machine drawn; operations of a job in order, durations 1 + draw(9); makespan.
// - span: J x J job shop (machines of a job a drawn permutation, durations 1 + draw(20)), each job
//   an interval spanning its operations and starting at its first (startAtStart); makespan.
//
//   kessor_sched_tied_bench <scratch dir> [time limit s (20)] [families (cumul,nowait,span)]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "qel_cp_run.h"

namespace {

struct Draw {
  std::uint64_t x = 1931;
  int operator()(int m) {
    x = (1103515245 * x + 12345) % 2147483648ULL;
    return static_cast<int>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

std::string list(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + "]";
}

std::string matrix(const std::vector<std::vector<int>>& rows) {
  std::string s = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ", " : "") + list(rows[i]);
  return s + "]";
}

const char* const CumulModel = R"(using CP;
int n = ...;
range P = 1..n;
int da[P] = ...;
int db[P] = ...;
int ha[P] = ...;
int hb[P] = ...;
tuple Prec { int before; int after; };
{Prec} precs = ...;
dvar interval a[p in P] size da[p];
dvar interval b[p in P] size db[p];
cumulFunction use = sum(p in P) pulse(a[p], ha[p]) + sum(p in P) pulse(b[p], hb[p]);
minimize maxl(max(p in P) endOf(a[p]), max(p in P) endOf(b[p]));
subject to {
  use <= 10;
  forall(p in P : p mod 3 == 0) startAtStart(a[p], b[p]);
  forall(p in P : p mod 3 == 1) endAtEnd(a[p], b[p]);
  forall(p in P : p mod 3 == 2) endAtStart(a[p], b[p], -1);
  forall(q in precs) endBeforeStart(b[q.before], a[q.after]);
}
)";

void writeCumul(const std::string& path, int n, Draw& draw) {
  std::vector<int> da, db, ha, hb;
  std::string precs;
  for (int p = 1; p <= n; ++p) {
    da.push_back(1 + draw(10));
    db.push_back(1 + draw(10));
    ha.push_back(1 + draw(5));
    hb.push_back(1 + draw(5));
    if (p == 1) continue;
    const int arcs = 1 + draw(2);
    std::vector<int> seen;
    for (int k = 0; k < arcs; ++k) {
      const int q = p - 1 - draw(std::min(p - 1, 6));
      if (std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
      seen.push_back(q);
      precs += (precs.empty() ? "<" : ", <") + std::to_string(q) + "," + std::to_string(p) + ">";
    }
  }
  std::ofstream(path) << "n = " << n << ";\nda = " << list(da) << ";\ndb = " << list(db) << ";\nha = " << list(ha)
                      << ";\nhb = " << list(hb) << ";\nprecs = {" << precs << "};\n";
}

const char* const NoWaitModel = R"(using CP;
int nbJobs = ...;
int nbOps = ...;
int nbMchs = ...;
range Jobs = 1..nbJobs;
range Ops = 1..nbOps;
range Mchs = 1..nbMchs;
int mch[Jobs][Ops] = ...;
int pt[Jobs][Ops] = ...;
dvar interval op[j in Jobs][o in Ops] size pt[j][o];
minimize max(j in Jobs) endOf(op[j][nbOps]);
subject to {
  forall(m in Mchs) noOverlap(all(j in Jobs, o in Ops : mch[j][o] == m) op[j][o]);
  forall(j in Jobs, o in 1..nbOps-1 : o mod 2 == 1) endAtStart(op[j][o], op[j][o+1]);
  forall(j in Jobs, o in 1..nbOps-1 : o mod 2 == 0) endBeforeStart(op[j][o], op[j][o+1]);
}
)";

void writeNoWait(const std::string& path, int jobs, Draw& draw) {
  const int ops = 2 * jobs;
  std::vector<std::vector<int>> mch(jobs), pt(jobs);
  for (int j = 0; j < jobs; ++j)
    for (int o = 0; o < ops; ++o) {
      mch[j].push_back(o % 2 == 1 && draw(2) == 0 ? mch[j].back() : 1 + draw(jobs));
      pt[j].push_back(1 + draw(9));
    }
  std::ofstream(path) << "nbJobs = " << jobs << ";\nnbOps = " << ops << ";\nnbMchs = " << jobs
                      << ";\nmch = " << matrix(mch) << ";\npt = " << matrix(pt) << ";\n";
}

const char* const SpanModel = R"(using CP;
int n = ...;
range Jobs = 1..n;
range Ops = 1..n;
int mch[Jobs][Ops] = ...;
int pt[Jobs][Ops] = ...;
dvar interval op[j in Jobs][o in Ops] size pt[j][o];
dvar interval job[j in Jobs];
minimize max(j in Jobs) endOf(job[j]);
subject to {
  forall(m in Ops) noOverlap(all(j in Jobs, o in Ops : mch[j][o] == m) op[j][o]);
  forall(j in Jobs, o in 1..n-1) endBeforeStart(op[j][o], op[j][o+1]);
  forall(j in Jobs) span(job[j], all(o in Ops) op[j][o]);
  forall(j in Jobs) startAtStart(job[j], op[j][1]);
}
)";

void writeSpan(const std::string& path, int n, Draw& draw) {
  std::vector<std::vector<int>> mch(n), pt(n);
  for (int j = 0; j < n; ++j) {
    mch[j].resize(n);
    std::iota(mch[j].begin(), mch[j].end(), 1);
    for (int k = n - 1; k > 0; --k) std::swap(mch[j][k], mch[j][draw(k + 1)]);
    for (int o = 0; o < n; ++o) pt[j].push_back(1 + draw(20));
  }
  std::ofstream(path) << "n = " << n << ";\nmch = " << matrix(mch) << ";\npt = " << matrix(pt) << ";\n";
}

struct Family {
  const char* name;
  const char* model;
  void (*write)(const std::string&, int, Draw&);
  int sizes[3];
  const char* unit;
};

const Family Families[] = {
    {"cumul", CumulModel, writeCumul, {4, 16, 64}, "pairs"},
    {"nowait", NoWaitModel, writeNoWait, {2, 4, 8}, "jobs"},
    {"span", SpanModel, writeSpan, {4, 8, 16}, "jobs"},
};

struct Search {
  const char* name;
  QelCpMode mode;
  bool depthFirst;
};

const Search Searches[] = {{"first", QelCpMode::First, false},
                           {"opt DF", QelCpMode::Optimise, true},
                           {"opt default", QelCpMode::Optimise, false}};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch dir> [time limit s (20)] [families (cumul,nowait,span)]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const double limit = argc > 2 ? std::atof(argv[2]) : 20.0;
  const std::string wanted = argc > 3 ? argv[3] : "cumul,nowait,span";
  std::printf("time limit %.0f s, one worker\n", limit);
  std::printf("%-7s %5s %-12s %8s %6s %9s %11s %10s\n", "family", "size", "search", "found", "proved", "seconds",
              "branches", "fails");
  for (const Family& f : Families) {
    if (wanted.find(f.name) == std::string::npos) continue;
    std::ofstream(dir + "/" + f.name + ".mod") << f.model;
    Draw draw;
    for (int size : f.sizes) {
      const std::string data = std::string(f.name) + "_" + std::to_string(size);
      f.write(dir + "/" + data + ".dat", size, draw);
      for (const Search& s : Searches) {
        const QelCpModel row{f.name, data.c_str(), nullptr, s.mode};
        double first = -1;
        const QelCpStages r = runQelCp(
            dir, row, dir, true, {},
            [&](KivCP& cp) {
              cp.setParameter("Workers", 1);
              cp.setParameter("TimeLimit", limit);
              if (s.depthFirst) cp.setParameter("SearchType", "DepthFirst");
            },
            [&](KivCP& cp) {
              first = cp.getObjValue();
              return true;
            });
        std::printf("%-7s %3d %s %-12s %8.0f %6s %9.2f %11lld %10lld\n", f.name, size, f.unit[0] == 'p' ? "p" : "j",
                    s.name, s.mode == QelCpMode::First ? first : r.result, r.optimal ? "yes" : "no", r.search,
                    r.branches, r.fails);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
