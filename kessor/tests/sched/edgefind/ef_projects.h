// Resource-constrained projects of 30 tasks on 4 renewable resources for the end-to-end tests of
// the energy reasoning, generated from a seed with the linear congruential draw of the scheduling
// benchmarks: x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m. The rule, from x0:
//   capacities   4 + draw(7) for each of the 4 resources;
//   durations    1 + draw(8) for tasks 1..30;
//   demands      per task a first resource r = draw(4) with 1 + draw(capacity r), then with
//                draw(2) = 1 a second resource r' = draw(4) (none when r' = r) with
//                1 + draw(capacity r');
//   precedences  for tasks j = 2..30, draw(3) predecessors i = 1 + draw(j - 1) (a repeat is
//                skipped), recorded as <i, j>.
// The optima were computed once from the files the test EfProjects.ExportsTheReferenceInputs
// writes: by Gecode 6.2 on the acceptance references' cumulative model (rcpspw.mzn, dom_w_deg,
// proves all ten within 0.2 s; rcpsp.mzn, smallest/min, proves all but 3, 4 and 9 within 60 s and
// agrees where it does) and by cbc on writeTimeIndexed's model (proves all but project 4, equal to
// Gecode's optimum; on project 4 it found no schedule of 80 within 1,200 s, and Gecode's 80 is
// reached by the engine's searches too).
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ef_projects {

struct Project {
  std::vector<int> capacity;
  std::vector<int> duration;
  std::vector<std::vector<int>> demand;          // [task][resource]
  std::vector<std::pair<int, int>> precedences;  // <before, after>, tasks numbered from 1

  std::size_t size() const { return duration.size(); }
  // Whether a schedule meets every precedence and every capacity at every time.
  bool holds(const std::vector<std::int64_t>& s) const {
    for (const auto& [a, b] : precedences)
      if (s[a - 1] + duration[a - 1] > s[b - 1]) return false;
    std::int64_t horizon = 0;
    for (std::size_t t = 0; t < size(); ++t) horizon = std::max(horizon, s[t] + duration[t]);
    for (std::size_t r = 0; r < capacity.size(); ++r)
      for (std::int64_t time = 0; time < horizon; ++time) {
        int level = 0;
        for (std::size_t t = 0; t < size(); ++t)
          if (s[t] <= time && time < s[t] + duration[t]) level += demand[t][r];
        if (level > capacity[r]) return false;
      }
    return true;
  }
  // The makespan of the serial schedule of the tasks in index order (each at its earliest time
  // after its predecessors where every resource has room): an upper bound of the optimum.
  std::int64_t serialMakespan() const {
    std::vector<std::int64_t> start(size(), 0);
    std::vector<std::vector<int>> used(capacity.size());
    std::int64_t end = 0;
    for (std::size_t t = 0; t < size(); ++t) {
      std::int64_t s = 0;
      for (const auto& [a, b] : precedences)
        if (static_cast<std::size_t>(b - 1) == t) s = std::max(s, start[a - 1] + duration[a - 1]);
      for (;; ++s) {
        bool fits = true;
        for (std::size_t r = 0; r < capacity.size() && fits; ++r)
          for (std::int64_t u = s; u < s + duration[t] && fits; ++u)
            fits = (static_cast<std::size_t>(u) < used[r].size() ? used[r][u] : 0) + demand[t][r] <= capacity[r];
        if (fits) break;
      }
      start[t] = s;
      for (std::size_t r = 0; r < capacity.size(); ++r) {
        if (used[r].size() < static_cast<std::size_t>(s + duration[t])) used[r].resize(s + duration[t], 0);
        for (std::int64_t u = s; u < s + duration[t]; ++u) used[r][u] += demand[t][r];
      }
      end = std::max(end, s + duration[t]);
    }
    return end;
  }
};

struct ProjectDraw {
  std::uint64_t x;
  int operator()(int m) {
    x = (1103515245ULL * x + 12345ULL) % 2147483648ULL;
    return static_cast<int>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

inline Project generate(std::uint64_t seed, int tasks = 30, int resources = 4) {
  ProjectDraw draw{seed};
  Project p;
  for (int r = 0; r < resources; ++r) p.capacity.push_back(6 + draw(5));
  for (int t = 0; t < tasks; ++t) p.duration.push_back(1 + draw(8));
  for (int t = 0; t < tasks; ++t) {
    std::vector<int> row(static_cast<std::size_t>(resources), 0);
    int r = draw(resources);
    row[r] = 1 + draw(6);
    if (draw(2) == 0) {
      int q = draw(resources);
      if (q != r) row[q] = 1 + draw(6);
    }
    p.demand.push_back(row);
  }
  for (int j = 2; j <= tasks; ++j) {
    int k = 1 + draw(2);
    for (int c = 0; c < k; ++c) {
      int i = j - 1 - draw(std::min(j - 1, 6));
      if (std::find(p.precedences.begin(), p.precedences.end(), std::make_pair(i, j)) == p.precedences.end())
        p.precedences.emplace_back(i, j);
    }
  }
  return p;
}

// The seeds of the ten generated projects.
inline std::uint64_t seedOf(int k) { return 12700 + static_cast<std::uint64_t>(k); }

// The optima of the ten generated projects (Gecode and cbc agree), indexed by k of seedOf.
inline constexpr int kOptima[10] = {71, 77, 60, 73, 80, 68, 43, 58, 65, 85};

// The MiniZinc data of a project for the acceptance references' cumulative model.
inline void writeDzn(const Project& p, std::ostream& os) {
  os << "n = " << p.size() << "; nr = " << p.capacity.size() << "; np = " << p.precedences.size() << ";\ncap = [";
  for (std::size_t r = 0; r < p.capacity.size(); ++r) os << (r ? ", " : "") << p.capacity[r];
  os << "];\nd = [";
  for (std::size_t t = 0; t < p.size(); ++t) os << (t ? ", " : "") << p.duration[t];
  os << "];\nrr = [|";
  for (std::size_t t = 0; t < p.size(); ++t) {
    for (std::size_t r = 0; r < p.capacity.size(); ++r) os << (r ? ", " : " ") << p.demand[t][r];
    os << " |";
  }
  os << "];\npred = [";
  for (std::size_t k = 0; k < p.precedences.size(); ++k) os << (k ? ", " : "") << p.precedences[k].first;
  os << "];\nsuc = [";
  for (std::size_t k = 0; k < p.precedences.size(); ++k) os << (k ? ", " : "") << p.precedences[k].second;
  os << "];\n";
}

// The time-indexed model of a project in LP format: x_j_t = 1 when task j starts at t, within the
// window its predecessor and successor chains leave under the serial makespan; each task starts
// once, a successor starts after its predecessor's end, every resource stays within capacity at
// every time, and the makespan M bounds every end. Precedences are written per time (a successor
// has started by t only if its predecessor started by t - d), the strong form of the model.
inline void writeTimeIndexed(const Project& p, std::ostream& os) {
  const std::size_t n = p.size();
  const std::int64_t horizon = p.serialMakespan();
  std::vector<std::int64_t> es(n, 0), tail(n, 0);
  for (std::size_t t = 0; t < n; ++t)
    for (const auto& [a, b] : p.precedences)
      if (static_cast<std::size_t>(b - 1) == t) es[t] = std::max(es[t], es[a - 1] + p.duration[a - 1]);
  for (std::size_t t = n; t-- > 0;) {
    tail[t] = p.duration[t];
    for (const auto& [a, b] : p.precedences)
      if (static_cast<std::size_t>(a - 1) == t) tail[t] = std::max(tail[t], p.duration[t] + tail[b - 1]);
  }
  auto ls = [&](std::size_t t) { return horizon - tail[t]; };
  auto var = [](std::size_t t, std::int64_t u) { return "x_" + std::to_string(t + 1) + "_" + std::to_string(u); };
  os << "Minimize\n obj: M\nSubject To\n";
  for (std::size_t t = 0; t < n; ++t) {
    os << " once_" << t + 1 << ":";
    for (std::int64_t u = es[t]; u <= ls(t); ++u) os << " + " << var(t, u);
    os << " = 1\n";
    os << " end_" << t + 1 << ": M";
    for (std::int64_t u = es[t]; u <= ls(t); ++u) os << " - " << u + p.duration[t] << " " << var(t, u);
    os << " >= 0\n";
  }
  // A successor has started by t only if its predecessor started by t - d.
  for (std::size_t k = 0; k < p.precedences.size(); ++k) {
    std::size_t a = static_cast<std::size_t>(p.precedences[k].first - 1);
    std::size_t b = static_cast<std::size_t>(p.precedences[k].second - 1);
    for (std::int64_t time = es[b]; time <= ls(b); ++time) {
      os << " prec_" << k + 1 << "_" << time << ":";
      for (std::int64_t u = es[b]; u <= time; ++u) os << " + " << var(b, u);
      for (std::int64_t u = es[a]; u <= std::min(ls(a), time - p.duration[a]); ++u) os << " - " << var(a, u);
      os << " <= 0\n";
    }
  }
  for (std::size_t r = 0; r < p.capacity.size(); ++r)
    for (std::int64_t time = 0; time < horizon; ++time) {
      std::string row;
      for (std::size_t t = 0; t < n; ++t) {
        if (p.demand[t][r] == 0) continue;
        for (std::int64_t u = std::max(es[t], time - p.duration[t] + 1); u <= std::min(ls(t), time); ++u)
          row += " + " + std::to_string(p.demand[t][r]) + " " + var(t, u);
      }
      if (!row.empty()) os << " cap_" << r + 1 << "_" << time << ":" << row << " <= " << p.capacity[r] << "\n";
    }
  os << "Binary\n";
  for (std::size_t t = 0; t < n; ++t)
    for (std::int64_t u = es[t]; u <= ls(t); ++u) os << " " << var(t, u) << "\n";
  os << "End\n";
}

}  // namespace ef_projects
