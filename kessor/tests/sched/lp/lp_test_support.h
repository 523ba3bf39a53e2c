// Helpers of the LP sub-problem and linearizer tests: a Sorvo environment, rows read back from the
// library, a solver link with chosen parameters, and a relaxation context over test columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorvo/sorvo.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/lp/lp_subproblem.h"

struct LpTestEnv {
  SVOENV env = nullptr;
  LpTestEnv() {
    int status = 0;
    env = SVOLopenSORVO(&status);
  }
  ~LpTestEnv() { SVOLcloseSORVO(&env); }
  LpTestEnv(const LpTestEnv&) = delete;
  LpTestEnv& operator=(const LpTestEnv&) = delete;
};

// One row of the problem: column index to coefficient, sense and right-hand side.
struct LpTestRow {
  std::map<int, double> coefs;
  char sense = 0;
  double rhs = 0;
};

inline LpTestRow lpTestRow(SVOENV env, SVOPROB lp, int i) {
  LpTestRow row;
  SVOSIZE nz = 0, beg = 0, surplus = 0;
  int ind[64];
  double val[64];
  SVOLgetrows(env, lp, &nz, &beg, ind, val, 64, &surplus, i, i);
  for (SVOSIZE k = 0; k < nz; ++k) row.coefs[ind[k]] = val[k];
  SVOLgetsense(env, lp, &row.sense, i, i);
  SVOLgetrhs(env, lp, &row.rhs, i, i);
  return row;
}

inline double lpTestBound(SVOENV env, SVOPROB lp, int j, bool upper) {
  double v = 0;
  if (upper)
    SVOLgetub(env, lp, &v, j, j);
  else
    SVOLgetlb(env, lp, &v, j, j);
  return v;
}

// Solves an LP file with cbc and returns its objective value (NaN when cbc reports none).
inline double lpTestCbcObjective(const std::string& file) {
  std::string out = file + ".sol";
  std::string cmd = "cbc " + file + " solve solu " + out + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nan("");
  std::ifstream in(out);
  std::string line;
  double value = std::nan("");
  if (std::getline(in, line)) {
    auto p = line.find("objective value");
    if (line.rfind("Optimal", 0) == 0 && p != std::string::npos) value = std::stod(line.substr(p + 15));
  }
  std::remove(out.c_str());
  return value;
}

// A solver link that answers the relaxation parameters and the search configuration.
class LpTestSolverLink final : public ZovKernelSolverI {
public:
  double relaxation = 1;
  double level = 3;
  std::int64_t configuration = 0;
  KivEnvI* kernelEnv() const override { return nullptr; }
  bool kernelTimeLimitReached() const override { return false; }
  KivCPExternalStopI* kernelExternalStop() const override { return nullptr; }
  const ZovKSRObjective* kernelObjective() const override { return nullptr; }
  ZovAllocator* kernelObjectiveAllocator() const override { return nullptr; }
  void kernelResetSearchState() override {}
  std::int32_t kernelInferenceLevel(std::int32_t) const override { return 0; }
  std::int64_t kernelInferenceParameter(std::int64_t) const override { return 0; }
  std::ostream& kernelWarning() const override;
  bool kernelReplaying() const override { return false; }
  bool kernelParameterValue(std::int64_t id, double& value) const override {
    if (id == 44)
      value = relaxation;
    else if (id == 45)
      value = level;
    else
      return false;
    return true;
  }
  bool kernelSearchConfiguration(std::int64_t mask) const override { return (configuration & mask) != 0; }
};

inline std::ostream& LpTestSolverLink::kernelWarning() const {
  static std::ostringstream sink;
  return sink;
}

class LpTestAllocator final : public ZovAllocator {
public:
  void* allocate(std::uint64_t bytes) override { return bytes ? std::malloc(bytes) : nullptr; }
  void free(void* block, std::uint64_t) override { std::free(block); }
};

// A context whose interval columns are made on demand: time columns over the interval's ranges,
// the presence column 0-1, absent defaults 0.
class LpTestContext final : public ZovsLinearizerContextI {
public:
  explicit LpTestContext(ZovsLPSubProblemI* lp) : lp_(lp) {}
  ZovsLPSubProblemI* getSubProblem() override { return lp_; }
  const void* getIntervalKey(ZovsIntervalVarI* interval, ColumnKind kind) override;
  double getAbsentDefault(ZovsIntervalVarI*, ColumnKind) override { return 0; }

private:
  ZovsLPSubProblemI* lp_;
};

inline const void* LpTestContext::getIntervalKey(ZovsIntervalVarI* x, ColumnKind kind) {
  const void* key = reinterpret_cast<const char*>(x) + kind;
  double lo = 0, hi = 1;
  if (kind == Start) {
    lo = static_cast<double>(x->getStartMin());
    hi = static_cast<double>(x->getStartMax());
  } else if (kind == End) {
    lo = static_cast<double>(x->getEndMin());
    hi = static_cast<double>(x->getEndMax());
  } else if (kind == Length) {
    lo = static_cast<double>(x->getLengthMin());
    hi = static_cast<double>(x->getLengthMax());
  }
  if (kind != Presence && !x->isPresent()) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  lp_->addColumn(key, lo, hi);
  return key;
}
