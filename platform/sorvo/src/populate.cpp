// Populate: the optimum, then further solutions, each the best one left, that differ from every
// solution found in the value of some integer column.
//
// The integer points not yet found are kept as disjoint boxes of bounds: a box whose best point v
// becomes a solution is split into the boxes that hold every other point of it (over the integer
// columns c1..cm in order, the points with c1..ck-1 at v and ck below or above v_k). Each box is
// solved when its bound, the objective of the box it was cut from, is the best left, so boxes
// that cannot beat the solutions taken stay unsolved. No rows are added, and general integers
// with any bounds are handled as binaries are.
#include "params.h"
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

using sorvo::onProblem;

namespace {

// A box of integer points: its parent's box, with the integer columns before `split` at the
// parent's solution and column `split` below (side -1) or above (side 1) it.
struct Box {
  std::shared_ptr<const Box> parent;
  std::shared_ptr<const std::vector<double>> around;  // the parent's solution (integer values)
  size_t split = 0;
  int side = 0;
};

struct OpenBox {
  std::shared_ptr<const Box> box;
  double key = 0;  // minimisation form: the box's optimum when solved, else its bound
  bool solved = false;
  long long order = 0;  // earlier boxes first among equal keys
  std::vector<double> x;
};

struct Later {
  bool operator()(const OpenBox& a, const OpenBox& b) const {
    if (a.key != b.key) return a.key > b.key;
    if (a.solved != b.solved) return !a.solved;
    return a.order > b.order;
  }
};

// Bounds of the integer columns in box b (the problem's own bounds intersected with every split
// above it).
void boundsOf(const Box* b, const std::vector<int>& ints, std::vector<double>& lo, std::vector<double>& hi) {
  for (; b != nullptr && b->around; b = b->parent.get()) {
    const std::vector<double>& v = *b->around;
    for (size_t k = 0; k < b->split; ++k) {
      const size_t j = static_cast<size_t>(ints[k]);
      lo[j] = std::max(lo[j], v[k]);
      hi[j] = std::min(hi[j], v[k]);
    }
    const size_t j = static_cast<size_t>(ints[b->split]);
    if (b->side < 0)
      hi[j] = std::min(hi[j], v[b->split] - 1);
    else
      lo[j] = std::max(lo[j], v[b->split] + 1);
  }
}

// Statuses after which populate looks no further: a stop asked for, a limit reached or a failure.
bool endsPopulate(int stat) {
  switch (stat) {
    case SVO_MIP_ABORT_FEAS:
    case SVO_MIP_ABORT_INFEAS:
    case SVO_MIP_TIME_LIM_FEAS:
    case SVO_MIP_TIME_LIM_INFEAS:
    case SVO_MIP_FAIL_FEAS:
    case SVO_MIP_FAIL_INFEAS:
      return true;
    default:
      return false;
  }
}

// The status of the whole populate once a sub-solve ended it (solutions are in the pool).
int withSolutions(int stat) {
  switch (stat) {
    case SVO_MIP_ABORT_INFEAS:
      return SVO_MIP_ABORT_FEAS;
    case SVO_MIP_TIME_LIM_INFEAS:
      return SVO_MIP_TIME_LIM_FEAS;
    case SVO_MIP_FAIL_INFEAS:
      return SVO_MIP_FAIL_FEAS;
    default:
      return stat;
  }
}

std::vector<double> integerValues(const std::vector<int>& ints, const std::vector<double>& x) {
  std::vector<double> v;
  v.reserve(ints.size());
  for (int j : ints) v.push_back(std::round(x[static_cast<size_t>(j)]));
  return v;
}

int populate(SvoProblem& p) {
  int rc = sorvo::optimizeMip(p);
  if (rc || !p.sol.mip || !p.sol.hasx || endsPopulate(p.sol.stat)) return rc;
  const auto limit = static_cast<size_t>(p.env->params->getInt(SVO_PARAM_POPULATELIM));
  std::vector<int> ints;
  for (size_t j = 0; j < p.ctype.size(); ++j)
    if (p.ctype[j] == 'B' || p.ctype[j] == 'I') ints.push_back(static_cast<int>(j));
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  std::vector<sorvo::PoolSolution> found = std::move(p.sol.pool);
  std::vector<sorvo::PoolSolution> pool;
  // Takes s into the pool unless a pool filter refuses it.
  auto take = [&](sorvo::PoolSolution s) {
    std::vector<sorvo::PoolSolution> one{std::move(s)};
    sorvo::applyPoolFilters(p, one);
    if (!one.empty()) pool.push_back(std::move(one.front()));
  };
  auto known = [&](const sorvo::PoolSolution& s) {
    std::vector<double> v = integerValues(ints, s.x);
    return std::any_of(pool.begin(), pool.end(), [&](const sorvo::PoolSolution& o) {
      return ints.empty() ? o.x == s.x : integerValues(ints, o.x) == v;
    });
  };

  if (!ints.empty() && limit > 0) {
    SvoProblem q(p.env);
    sorvo::copyProblem(p, q);
    const std::vector<double> lb(p.lb.begin(), p.lb.end()), ub(p.ub.begin(), p.ub.end());
    std::vector<double> lo = lb, hi = ub;
    sorvo::SolveContext ctx(p.env);
    std::priority_queue<OpenBox, std::vector<OpenBox>, Later> open;
    long long order = 0;
    open.push(OpenBox{std::make_shared<const Box>(), dir * p.sol.objval, true, order++, p.sol.x});
    while (pool.size() < limit && !open.empty()) {
      if (ctx.stopRequested() || ctx.timeUp()) {
        p.sol.stat = ctx.stopRequested() ? SVO_MIP_ABORT_FEAS : SVO_MIP_TIME_LIM_FEAS;
        break;
      }
      OpenBox b = open.top();
      open.pop();
      lo = lb;
      hi = ub;
      boundsOf(b.box.get(), ints, lo, hi);
      if (!b.solved) {
        for (int j : ints) {
          q.lb[static_cast<size_t>(j)] = lo[static_cast<size_t>(j)];
          q.ub[static_cast<size_t>(j)] = hi[static_cast<size_t>(j)];
        }
        q.changed();
        rc = sorvo::optimizeMip(q);
        if (rc) return rc;
        p.sol.nodecnt += q.sol.nodecnt;
        p.sol.itcnt += q.sol.itcnt;
        if (endsPopulate(q.sol.stat)) {
          p.sol.stat = withSolutions(q.sol.stat);
          break;
        }
        if (!q.sol.hasx || q.sol.x.size() != static_cast<size_t>(p.ncols())) continue;
        b.solved = true;
        b.x = q.sol.x;
        b.key = dir * p.objectiveAt(b.x.data(), false);
        b.order = order++;
        open.push(std::move(b));
        continue;
      }
      auto around = std::make_shared<const std::vector<double>>(integerValues(ints, b.x));
      take(sorvo::PoolSolution{p.objectiveAt(b.x.data(), false), std::move(b.x)});
      // The rest of the box: for each integer column, the points that agree with the solution
      // before it and lie below or above it there.
      for (size_t k = 0; k < ints.size(); ++k) {
        const size_t j = static_cast<size_t>(ints[k]);
        const double v = (*around)[k];
        for (int side : {-1, 1}) {
          if (side < 0 ? v - 1 < lo[j] - 0.5 : v + 1 > hi[j] + 0.5) continue;
          open.push(OpenBox{std::make_shared<const Box>(Box{b.box, around, k, side}), b.key, false, order++, {}});
        }
      }
    }
  }
  // Solutions of the first search not met on the way (a populate ended early or over no integer
  // columns) fill what room is left.
  for (sorvo::PoolSolution& s : found)
    if (pool.size() < limit && !known(s)) take(std::move(s));
  std::stable_sort(pool.begin(), pool.end(), [dir](const sorvo::PoolSolution& a, const sorvo::PoolSolution& b) {
    return dir * a.objval < dir * b.objval;
  });
  p.sol.pool = std::move(pool);
  return 0;
}

}  // namespace

extern "C" int SVOLpopulate(SVOENV env, SVOPROB lp) { return onProblem(env, lp, populate); }
