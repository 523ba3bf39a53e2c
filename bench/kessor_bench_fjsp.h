// The generated flexible job shops of the CP benchmarks: the acceptance set's generator
// (x := (1103515245 x + 12345) mod 2^31, draw(m) = (x >> 16) mod m; per operation 2 + draw(2)
// distinct machines, each drawn as draw(machines) until enough are found, sorted, each with duration
// 3 + draw(8)), seed 2025, and the data text of `flexjobshop.mod`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kessor_fjsp {

constexpr std::uint64_t FjspSeed = 2025;

// A mode: operation (job-major index), machine (from 0) and duration.
struct FjspMode {
  int op;
  int machine;
  int duration;
};

struct Fjsp {
  std::string name;
  int jobs = 0, ops = 0, machines = 0;
  std::vector<FjspMode> modes;            // in the data's order (job, op, machine)
  std::vector<std::vector<int>> opModes;  // per operation, its modes
  std::int64_t horizon = 0;
};

struct FjspDraw {
  std::uint64_t x;
  int next(int m) {
    x = (1103515245 * x + 12345) % (std::uint64_t{1} << 31);
    return static_cast<int>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

inline Fjsp generate(int jobs, int ops, int machines) {
  Fjsp f;
  f.name = "fjsp_" + std::to_string(jobs) + "x" + std::to_string(ops) + "x" + std::to_string(machines);
  f.jobs = jobs;
  f.ops = ops;
  f.machines = machines;
  FjspDraw r{FjspSeed};
  for (int j = 0; j < jobs; ++j)
    for (int o = 0; o < ops; ++o) {
      const int k = 2 + r.next(2);
      std::vector<int> ms;
      while (static_cast<int>(ms.size()) < k) {
        int m = r.next(machines);
        if (std::find(ms.begin(), ms.end(), m) == ms.end()) ms.push_back(m);
      }
      std::sort(ms.begin(), ms.end());
      std::vector<int> list;
      int longest = 0;
      for (int m : ms) {
        const int d = 3 + r.next(8);
        list.push_back(static_cast<int>(f.modes.size()));
        f.modes.push_back({j * ops + o, m, d});
        longest = std::max(longest, d);
      }
      f.opModes.push_back(list);
      f.horizon += longest;
    }
  return f;
}

inline std::string dataText(const Fjsp& f) {
  std::ostringstream os;
  os << "nbJobs = " << f.jobs << ";\nnbOps = " << f.ops << ";\nnbMachines = " << f.machines << ";\nModes = {";
  for (std::size_t k = 0; k < f.modes.size(); ++k) {
    const FjspMode& md = f.modes[k];
    os << (k ? ", " : "") << "<" << md.op / f.ops + 1 << "," << md.op % f.ops + 1 << "," << md.machine + 1 << ","
       << md.duration << ">";
  }
  os << "};\n";
  return os.str();
}

}  // namespace kessor_fjsp
