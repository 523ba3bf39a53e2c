// The generated transportation problem the runner's timing programs share: its costs, the data file
// of its QEL form, the same problem built through the C++ API, and the peak memory they report.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"

inline double costOf(long p, long m) { return static_cast<double>(1 + (p * 7 + m * 13) % 17); }

// The supply, demand and cost statements of the data file (plants supply 10 per market, markets
// demand 5 per plant).
inline void writeTransportArrays(std::ostream& out, long plants, long markets) {
  out << "supply = [";
  for (long p = 0; p < plants; ++p) out << (p ? " " : "") << markets * 10;
  out << "];\ndemand = [";
  for (long m = 0; m < markets; ++m) out << (m ? " " : "") << plants * 5;
  out << "];\ncost = [";
  for (long p = 0; p < plants; ++p) {
    out << "\n[";
    for (long m = 0; m < markets; ++m) out << (m ? " " : "") << costOf(p, m);
    out << "]";
  }
  out << "];\n";
}

// The same problem added to a model through the C++ API.
inline void addTransportProblem(KivEnv env, KivModel model, long plants, long markets) {
  std::vector<KivNumVar> x;
  x.reserve(static_cast<std::size_t>(plants * markets));
  for (long i = 0; i < plants * markets; ++i) x.emplace_back(env, 0.0, KivInfinity);
  auto at = [&](long p, long m) -> const KivNumVar& { return x[static_cast<std::size_t>(p * markets + m)]; };
  // The objective is summed in place: each c * x is taken into the sum and ends there. An array of
  // the products would hold a reference on each and keep them all alive after the sum (until the
  // array gives them back with releaseAll).
  KivNumExpr cost(env, 0.0);
  for (long p = 0; p < plants; ++p)
    for (long m = 0; m < markets; ++m) cost += costOf(p, m) * at(p, m);
  model.add(KivMinimize(env, cost));
  for (long p = 0; p < plants; ++p) {
    KivNumExprArray row(env, 0);
    for (long m = 0; m < markets; ++m) row.add(at(p, m));
    model.add(KivSum(row) <= static_cast<double>(markets * 10));
    row.end();
  }
  for (long m = 0; m < markets; ++m) {
    KivNumExprArray column(env, 0);
    for (long p = 0; p < plants; ++p) column.add(at(p, m));
    model.add(KivSum(column) >= static_cast<double>(plants * 5));
    column.end();
  }
}

// The process's peak resident memory so far, in megabytes.
inline double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0.0;
}
