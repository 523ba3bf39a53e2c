// The rows of the LP temporal relaxation. Every row holds for every schedule within the current
// domains; a row that needs a big-M value above 1000000 is left out (the relaxation is then
// weaker, never wrong).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>
#include <utility>
#include <vector>

#include "kiv/scheduling/saved_prec_graph.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "search/relaxation/relaxation_builder.h"
#include "solver/solution_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_codes.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"
#include "zovp/sched/transition_time.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {

// The largest magnitude used as a starting value for the running minima and maxima over node
// times. Doubles hold whole numbers of this size exactly, so adding or subtracting ordinary
// integer delays does not round.
constexpr double RowsTimeBound = 4503599627370494.0;  // 2^52 - 2
// Marks an unbounded side of an LP column. Bounds taken from the objective or from an oracle are
// clipped to it before they reach the LP.
constexpr double RowsLpInfinity = 1e20;
constexpr double RowsBigM = 1000000.0;

// The limit itself is still accepted, and so is a zero or negative M, which merely tightens a row
// when its literal is false. Callers leave the row out on a false result.
bool rowsBigMOk(double m) { return m <= RowsBigM; }

// Returns nullptr for a node that is not an interval's start or end. Callers skip such nodes, so
// they get no time column and no arc rows.
const ZovsIntervalVarI* rowsIntervalOf(const ZovsTimeNetNodeI* node) {
  return node->isIntervalNode() ? static_cast<const ZovsIntervalTNodeI*>(node)->getInterval() : nullptr;
}

double rowsMin(const ZovsTimeNetNodeI* n) { return static_cast<double>(n->getMin()); }
double rowsMax(const ZovsTimeNetNodeI* n) { return static_cast<double>(n->getMax()); }

}  // namespace

// The pointer is cast without a check, so a non-null argument has to be a ZovsAlternativeI.
const ZovsIntervalVarI* ZovsRelaxationAlternativeMaster(void* alternative) {
  return alternative ? static_cast<ZovsAlternativeI*>(alternative)->getMaster() : nullptr;
}

// The methods build into the one subproblem of the relaxation and meet through column keys: a node
// pointer for a time, presenceKey and lengthKey for an interval, newKey for auxiliary columns. Two
// methods that use the same key talk about the same column.
ZovsRelaxationBuilder::ZovsRelaxationBuilder(KivsLPTemporalRelaxationI* r, ZovsSchedulerI* s, KivCPI* cp)
    : relaxation(r), scheduler(s), solver(cp), lp(r->getSubProblem()) {}

double ZovsRelaxationBuilder::absentDefault(const ZovsTimeNetNodeI* node) const {
  // A node outside the table reads 0, the same value that computeAbsentDefaults leaves for nodes
  // that are absent or present. Only nodes of undecided intervals get a computed default, so the
  // table has to be filled before a row's big-M is derived from it.
  if (node->index < 0 || node->index >= relaxation->absentDefaultCapacity_) return 0;
  return relaxation->absentDefault_[node->index];
}

const void* ZovsRelaxationBuilder::execKey(const ZovsIntervalVarI* x) const {
  return KivsLPTemporalRelaxationI::presenceKey(x);
}

// ---- time columns, absent defaults, interval rows and arcs -------------------------------------------

void ZovsRelaxationBuilder::computeAbsentDefaults(ZovsTimeNetNodeI** nodes, std::int64_t n) {
  ZovsLinearizerI* linearizer = scheduler->getLinearizer();
  // Without a linearizer this is false, and the balanced default below is used. With a monotone
  // objective that does not depend on lengths, the earliest time of the node is taken instead.
  const bool monotone = linearizer && linearizer->objectiveMonotone && !linearizer->objectiveInvolvesLength();
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsTimeNetNodeI* node = nodes[i];
    // Clears the entry before the early exits below, so a value from an earlier build cannot
    // survive for a node that has since become absent or present.
    if (node->index >= 0 && node->index < relaxation->absentDefaultCapacity_)
      relaxation->absentDefault_[node->index] = 0;
    const ZovsIntervalVarI* x = rowsIntervalOf(node);
    if (!x || x->isAbsent()) continue;
    const double lo = rowsMin(node);
    const double hi = rowsMax(node);
    lp->addColumn(node, lo, hi);
    if (x->isPresent()) continue;
    double value = lo;
    if (!monotone) {
      // For a default v, the incoming arcs need a big-M of about g - v and the outgoing ones about
      // l + v. Both are equal at v = (g - l) / 2, which keeps the larger of them smallest. With g
      // = 100 and l = 20, v is 40 and both come to 60.
      double g = -RowsTimeBound;
      double l = -RowsTimeBound;
      for (std::int64_t k = 0; k < node->incoming().size(); ++k) {
        auto* arc = static_cast<ZovsTimeNetArcI*>(node->incoming()[k]);
        g = std::max(g, rowsMax(arc->source) + static_cast<double>(arc->getDelayMax()));
      }
      // With no arcs on one side, g or l keeps its starting value and pushes the midpoint far out,
      // so the clamp below decides: only incoming arcs give a late default, only outgoing arcs the
      // earliest time.
      for (std::int64_t k = 0; k < node->outgoing().size(); ++k) {
        auto* arc = static_cast<ZovsTimeNetArcI*>(node->outgoing()[k]);
        l = std::max(l, static_cast<double>(arc->getDelayMax()) - rowsMin(arc->target));
      }
      const double m = (g - l) * 0.5;
      // The default has to lie within the node's own range, because the column bounds also hold
      // while the interval is absent. The cap at lo + RowsBigM keeps a node with a huge range from
      // getting a default that makes the big-M values of its outgoing arcs too large.
      value = m < lo ? lo : std::min(m, std::min(hi, lo + RowsBigM));
    }
    if (node->index >= 0 && node->index < relaxation->absentDefaultCapacity_)
      relaxation->absentDefault_[node->index] = value;
  }
}

void ZovsRelaxationBuilder::addIntervalRows() {
  const std::int64_t n = scheduler->getNumberOfIntervals();
  std::vector<ZovsIntervalVarI*> order(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = scheduler->getInterval(i);
  KivRandomBaseI* random = solver->getRandom();
  // Shuffles the order in which intervals reach the LP, not the set of rows. It draws n numbers
  // from the solver's generator, so another number of draws here would shift what later users of
  // that generator receive.
  for (std::int64_t i = 0; i < n; ++i) std::swap(order[static_cast<std::size_t>(i)], order[random->getInt(n)]);
  for (ZovsIntervalVarI* x : order) {
    if (x->isAbsent()) continue;
    const void* s = x->getStartNode();
    const void* e = x->getEndNode();
    const double lmin = static_cast<double>(x->getLengthMin());
    const double lmax = static_cast<double>(x->getLengthMax());
    if (x->isPresent()) {
      // A present interval of fixed length needs no length column: end - start = length is enough.
      // Other methods must therefore ask hasColumn before they use its lengthKey.
      if (lmin == lmax) {
        lp->addEq2(e, s, 1, -1, lmin);
      } else {
        lp->addColumn(KivsLPTemporalRelaxationI::lengthKey(x), lmin, lmax);
        lp->addEq3(e, s, KivsLPTemporalRelaxationI::lengthKey(x), 1, -1, -1, 0);
      }
      continue;
    }
    // An undecided interval keeps its time columns even when absent. The presence column then pins
    // start and end to their defaults, so the big-M of an arc can be computed from one known value
    // instead of the whole range.
    const void* exec = execKey(x);
    lp->addBinaryColumn(exec);
    const double ds = absentDefault(x->getStartNode());
    const double de = absentDefault(x->getEndNode());
    lp->addValueIfFalse(exec, s, ds, static_cast<double>(x->getStartMin()), static_cast<double>(x->getStartMax()));
    lp->addValueIfFalse(exec, e, de, static_cast<double>(x->getEndMin()), static_cast<double>(x->getEndMax()));
    // The length the LP sees while the interval is absent. It need not be a legal length, so the
    // range is widened to include it. With lengths 5 to 8, ds = 0 and de = 3, d is 3 and the range
    // becomes 3 to 8; without this, presence 0 would be infeasible.
    const double d = de - ds;
    const double lo = std::min(lmin, d);
    const double hi = std::max(lmax, d);
    // Equal only when lmin, lmax and d coincide, so one equation holds both for the present and
    // for the absent interval.
    if (lo == hi) {
      lp->addEq2(e, s, 1, -1, lo);
    } else {
      const void* length = KivsLPTemporalRelaxationI::lengthKey(x);
      lp->addColumn(length, lo, hi);
      lp->addEq3(e, s, length, 1, -1, -1, 0);
      // Ties the length to d when the interval is absent; while it is present, the column may move
      // within lo to hi.
      lp->addValueIfFalse(exec, length, d, lo, hi);
    }
  }
}

// Adds the row source + delay <= target for the arcs between interval nodes. Returns false when
// the row limit stops it early; the rows added until then stay, which is valid because fewer rows
// only weaken the relaxation.
bool ZovsRelaxationBuilder::addArcs(bool checks) {
  ZovsTimeNetI* net = scheduler->getTimeNet();
  ZovsLogNetI* logNet = scheduler->getLogNet();
  const std::int64_t count = net->getNodeCount();
  for (std::int64_t i = 0; i < count; ++i) {
    // Tested once per source node, so the arcs of one node are handled together and the limit may
    // be noticed a little late.
    if (checks && !lp->checkRowLimit()) return false;
    ZovsTimeNetNodeI* t = net->getNode(i);
    if (!t) continue;
    const ZovsIntervalVarI* tx = rowsIntervalOf(t);
    if (!tx || tx->isAbsent()) continue;
    // Walking only the outgoing lists visits an arc once, at its source.
    for (std::int64_t k = 0; k < t->outgoing().size(); ++k) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(t->outgoing()[k]);
      // Length arcs are already expressed by the equations of addIntervalRows.
      if (arc->isLengthArc() || (arc->flags & ZovsTimeNetArcI::False)) continue;
      ZovsTimeNetNodeI* w = arc->target;
      const ZovsIntervalVarI* wx = rowsIntervalOf(w);
      if (!wx || wx->isAbsent()) continue;
      // b is the smallest and c the largest delay. A row without a delay column uses b, while the
      // big-M values use c so that they cover the largest delay a column can take.
      const double b = static_cast<double>(arc->getDelayMin());
      const double c = static_cast<double>(arc->getDelayMax());
      const double tmax = rowsMax(t);
      const double wmin = rowsMin(w);
      const void* delay = nullptr;
      if (ZovKSRIntExpI* expr = arc->getDelayExpr()) {
        double lo = static_cast<double>(expr->getMin());
        double hi = static_cast<double>(expr->getMax());
        // An arc from a present node to itself demands delay <= 0. The delay is the expression
        // itself, or its negation on a reversed arc, so the demand becomes an upper bound of 0 or
        // a lower bound of 0 on the expression. That is why no row follows for this case further
        // down.
        if (t == w && tx->isPresent()) {
          if (arc->isReversed() && lo < 0) lo = 0;
          if (!arc->isReversed() && hi > 0) hi = 0;
        }
        lp->addColumn(expr, lo, hi);
        delay = expr;
        if (arc->isReversed()) {
          // On a reversed arc the delay is the negated expression. The equation expr + h = 0 gives
          // it a column of its own, with the arc's delay range as bounds, so the rows below treat
          // both directions alike.
          const void* h = lp->newKey();
          lp->addColumn(h, b, c);
          lp->addEq2(expr, h, 1, 1, 0);
          delay = h;
        }
      }
      if (t == w) {
        if (tx->isPresent()) continue;
        const void* xt = execKey(tx);
        if (!delay) {
          // t + b <= t cannot hold for a positive b, so the interval has to be absent.
          if (b > 0) lp->fixColumn(xt, 0);
        } else if (c > 0) {
          // Reads delay + c * x <= c. Presence 1 forces delay <= 0, and presence 0 leaves delay <=
          // c, which the column satisfies anyway. With c = 7, a delay of 3 limits x to 4/7 in the
          // LP.
          lp->addLe2(delay, xt, 1, c, c);
        }
        continue;
      }
      const bool tp = tx->isPresent();
      const bool wp = wx->isPresent();
      // Adds the arc's row under one presence literal: with the literal at 0, m has to cover the
      // largest possible violation. Too large an m drops the row for this arc only.
      auto single = [&](double m, const void* literal) {
        if (!rowsBigMOk(m)) return;
        if (delay)
          lp->addCondLe(t, w, delay, m, literal);
        else
          lp->addCondLeCst(t, w, b, m, literal);
      };
      // No literal is involved, so the row is exact: t - w + delay <= 0, or t - w <= -b with a
      // constant delay.
      if (tp && wp) {
        if (delay)
          lp->addLe3(t, w, delay, 1, -1, 1, 0);
        else
          lp->addLe2(t, w, 1, -1, -b);
        continue;
      }
      if (tp) {
        // If w is absent, its column sits at its default, and the worst case is t at its latest
        // with the largest delay. With tmax = 50, c = 5 and a default of 10, m is 45.
        single(tmax + c - absentDefault(w), execKey(wx));
        continue;
      }
      if (wp) {
        // The mirrored case: t sits at its default while w may be as early as wmin.
        single(c - wmin + absentDefault(t), execKey(tx));
        continue;
      }
      // Both undecided: the relation of their presences decides.
      const int code = tx == wx ? ZovsLogNetI::Equivalent
                       : tx->getLiteral() >= 0 && wx->getLiteral() >= 0
                           ? logNet->getRelation(tx->getLiteral(), wx->getLiteral())
                           : ZovsLogNetI::None;
      // The two intervals cannot both be present, so the arc restricts no schedule.
      if (code == ZovsLogNetI::AtMostOne || code == ZovsLogNetI::Opposite) continue;
      if (code == ZovsLogNetI::Equivalent) {
        // Both are present or both absent, so one literal suffices. When absent, both columns sit
        // at their defaults, and m is exactly the violation that leaves.
        single(c + absentDefault(t) - absentDefault(w), execKey(tx));
        continue;
      }
      // With two literals the row is relaxed by m1 when t's interval is absent and by m2 when w's
      // is, and by m1 + m2 when both are. The relation rules out some of these combinations, so
      // each case only has to cover the ones that remain.
      double m1 = 0;
      double m2 = 0;
      switch (code) {
        case ZovsLogNetI::BImpliesA:
          // t cannot be absent while w is present, so m1 matters only together with m2 and may be
          // negative. With tmax = 100, c = 5 and defaults 40 for t and 30 for w, m1 = -60 and m2 =
          // 75; their sum 15 is 40 + 5 - 30, the violation with both absent.
          m1 = absentDefault(t) - tmax;
          m2 = tmax + c - absentDefault(w);
          break;
        case ZovsLogNetI::AtLeastOne:
          // Both absent is impossible, so each value only has to cover its own interval being
          // absent.
          m1 = c - wmin + absentDefault(t);
          m2 = tmax + c - absentDefault(w);
          break;
        case ZovsLogNetI::AImpliesB:
          m1 = c - wmin + absentDefault(t);
          // w cannot be absent while t is present, so m2 only corrects m1 for the case of both
          // absent: the sum is c plus the default of t minus the default of w.
          m2 = wmin - absentDefault(w);
          break;
        default:
          m1 = c - wmin + absentDefault(t);
          // Here both may be absent as well. The default of w is not below wmin, so m1 alone
          // already covers that case, and m2 must only not take anything away, hence the floor at
          // 0.
          m2 = std::max(0.0, tmax + c - absentDefault(w));
          break;
      }
      // One value over the limit drops the whole row, since the row is valid only with both terms.
      if (!rowsBigMOk(m1) || !rowsBigMOk(m2)) continue;
      if (delay)
        lp->addCond2Le(t, w, delay, m1, execKey(tx), m2, execKey(wx));
      else
        lp->addCond2LeCst(t, w, b, m1, execKey(tx), m2, execKey(wx));
    }
  }
  return true;
}

// The steps depend on each other: the default table is sized, computeAbsentDefaults creates the
// time columns and fills the table, addIntervalRows creates the presence and length columns, and
// addArcs reads all of these. An early return leaves a valid but weaker LP.
void ZovsRelaxationBuilder::addTimeNetwork(bool checks) {
  ZovsTimeNetI* net = scheduler->getTimeNet();
  const std::int64_t n = net->getNodeCount();
  if (relaxation->absentDefaultCapacity_ < n) {
    // Capacity doubles until it fits: from 8, a network of 20 nodes leads to 32. The old contents
    // are not copied, because the defaults are computed anew below. The relaxation owns the array.
    std::int64_t capacity = relaxation->absentDefaultCapacity_ > 0 ? relaxation->absentDefaultCapacity_ : 1;
    while (capacity < n) capacity *= 2;
    delete[] relaxation->absentDefault_;
    relaxation->absentDefault_ = new double[static_cast<std::size_t>(capacity)]();
    relaxation->absentDefaultCapacity_ = capacity;
  }
  // Unlike the later tests, this one does not depend on checks. When it fails, not even the time
  // columns are created here.
  if (!lp->checkRowLimitFor(n)) return;
  std::vector<ZovsTimeNetNodeI*> nodes;
  nodes.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    if (ZovsTimeNetNodeI* node = net->getNode(i)) nodes.push_back(node);
  const auto m = static_cast<std::int64_t>(nodes.size());
  KivRandomBaseI* random = solver->getRandom();
  for (std::int64_t i = 0; i < m; ++i) std::swap(nodes[static_cast<std::size_t>(i)], nodes[random->getInt(m)]);
  computeAbsentDefaults(nodes.data(), m);
  addIntervalRows();
  if (checks && !lp->checkRowLimit()) return;
  if (relaxation->naming_ == 1) {
    for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
      ZovsIntervalVarI* x = scheduler->getInterval(i);
      const char* name = x->getName();
      if (x->isAbsent() || !name) continue;
      lp->setColumnName(x->getStartNode(), "start", name);
      lp->setColumnName(x->getEndNode(), "end", name);
      // Present intervals of fixed length have no length column to name.
      if (lp->hasColumn(KivsLPTemporalRelaxationI::lengthKey(x)))
        lp->setColumnName(KivsLPTemporalRelaxationI::lengthKey(x), "length", name);
      if (!x->isPresent()) lp->setColumnName(execKey(x), "exec", name);
    }
  }
  addArcs(checks);
}

// ---- presence logic -------------------------------------------------------------------------------------

void ZovsRelaxationBuilder::addPresenceLogic() {
  ZovsLogNetI* net = scheduler->getLogNet();
  const ZovsLiteralInterfaceI* face = scheduler->getTimeInterface();
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    // Only undecided intervals that have a literal take part; for a fixed status there is nothing
    // left to relate.
    if (x->isStatusFixed() || x->getLiteral() < 0) continue;
    ZovsLitEqPart* part = net->getRoot(x->getLiteral());
    if (!part) continue;
    const std::int64_t own = x->getRegistryIndex();
    const void* self = execKey(x);
    auto eligible = [&](void* object) -> ZovsIntervalVarI* {
      auto* y = static_cast<ZovsIntervalVarI*>(object);
      // A pair is met from both of its intervals. Keeping only partners with a higher registry
      // index writes its rows once. The partner also needs a presence column already, so
      // addIntervalRows has to run first.
      if (y == x || y->getRegistryIndex() <= own || y->isStatusFixed() || !lp->hasColumn(execKey(y))) return nullptr;
      return y;
    };
    net->forEachObject(part, face, [&](void* object) {
      if (ZovsIntervalVarI* y = eligible(object)) {
        // Equivalent presences: the two inequalities together mean that both columns are equal.
        lp->addLe2(self, execKey(y), 1, -1, 0);
        lp->addLe2(self, execKey(y), -1, 1, 0);
      }
    });
    net->forEachRelation(part, [&](ZovsLitEqPart* other, int code) {
      net->forEachObject(other, face, [&](void* object) {
        ZovsIntervalVarI* y = eligible(object);
        if (!y) return;
        const void* o = execKey(y);
        // The code is read with x as A and y as B. An implication becomes "the implying presence
        // is not greater than the implied one".
        switch (code) {
          case ZovsLogNetI::BImpliesA:
            lp->addLe2(o, self, 1, -1, 0);
            break;
          case ZovsLogNetI::AtMostOne:
            lp->addLe2(self, o, 1, 1, 1);
            break;
          case ZovsLogNetI::AtLeastOne:
            // The negated form of x + y >= 1, because the row type is less-or-equal.
            lp->addLe2(self, o, -1, -1, -1);
            break;
          case ZovsLogNetI::AImpliesB:
            lp->addLe2(self, o, 1, -1, 0);
            break;
          case ZovsLogNetI::Opposite:
            // At most one and at least one together give x + y = 1.
            lp->addLe2(self, o, 1, 1, 1);
            lp->addLe2(self, o, -1, -1, -1);
            break;
          default:
            break;
        }
      });
    });
  }
}

// ---- spans and alternatives -------------------------------------------------------------------------------

void ZovsRelaxationBuilder::addSpans() {
  const ZovRevPtrStack& spans = scheduler->getRegistry(ZovsSchedulerI::Spans);
  for (std::int64_t i = 0; i < spans.size(); ++i) {
    auto* span = static_cast<ZovsSpanGroup*>(spans[i]);
    ZovsIntervalVarI* master = span->getOwner();
    if (master->isAbsent()) continue;
    // Each member gets two selectors between 0 and 1: one for the member whose start the master
    // takes, one for the member whose end it takes.
    std::vector<const void*> firsts;
    std::vector<const void*> lasts;
    for (std::int64_t k = 0; k < span->getMemberCount(); ++k) {
      ZovsIntervalVarI* e = span->getMember(k);
      if (e->isAbsent()) continue;
      const void* f = lp->newKey();
      const void* g = lp->newKey();
      lp->addColumn(f, 0, 1);
      lp->addColumn(g, 0, 1);
      if (!e->isPresent()) {
        // An undecided member can be selected only as far as it is present.
        lp->addLe2(f, execKey(e), 1, -1, 0);
        lp->addLe2(g, execKey(e), 1, -1, 0);
      }
      // With the selector at 1, the master must not start before the member does. At 0, m1 is the
      // largest gap possible: a member start of at most 30 and a master start of at least 10 give
      // 20. It holds for absent intervals too, since their defaults lie within the same ranges.
      const double m1 = static_cast<double>(e->getStartMax() - master->getStartMin());
      if (rowsBigMOk(m1)) lp->addCondLeCst(e->getStartNode(), master->getStartNode(), 0, m1, f);
      // The same for ends: the selected member must not end before the master.
      const double m2 = static_cast<double>(master->getEndMax() - e->getEndMin());
      if (rowsBigMOk(m2)) lp->addCondLeCst(master->getEndNode(), e->getEndNode(), 0, m2, g);
      // The selector is counted even if its big-M row was left out. Leaving it out of the sum
      // would force the choice onto the other members and could cut off valid schedules.
      firsts.push_back(f);
      lasts.push_back(g);
    }
    if (firsts.empty()) continue;
    const auto n = static_cast<double>(firsts.size());
    // A present master has exactly one starting and one ending selector in total; for an undecided
    // master the sums equal its presence, so an absent master selects none.
    if (master->isPresent()) {
      lp->addSumEq(n, firsts.data(), 1);
      lp->addSumEq(n, lasts.data(), 1);
    } else {
      lp->addSumDefine(n, firsts.data(), execKey(master));
      lp->addSumDefine(n, lasts.data(), execKey(master));
    }
  }
}

void ZovsRelaxationBuilder::addAlternatives() {
  const ZovRevPtrStack& alternatives = scheduler->getRegistry(ZovsSchedulerI::Alternatives);
  for (std::int64_t i = 0; i < alternatives.size(); ++i) {
    auto* alt = static_cast<ZovsAlternativeI*>(alternatives[i]);
    ZovsIntervalVarI* master = alt->getMaster();
    const std::int64_t n = alt->getMaxCardinality();
    if (master->isAbsent() || n == 0 || n == alt->getMemberCount()) continue;
    // k collects the members already known to be present. The rows below speak only about the
    // undecided ones, so k moves to the right-hand side.
    double k = 0;
    std::vector<const ZovsIntervalVarI*> open;
    for (std::int64_t j = 0; j < alt->getMemberCount(); ++j) {
      const ZovsIntervalVarI* m = alt->getMember(j);
      if (m->isAbsent()) continue;
      if (m->isPresent()) {
        k += 1;
        continue;
      }
      open.push_back(m);
    }
    // Repeated members count with their multiplicity; the master among them counts as present
    // whenever the alternative applies.
    std::sort(open.begin(), open.end());
    std::vector<const void*> keys;
    std::vector<double> coefficients;
    // Equal pointers are adjacent after the sort, so each run becomes one column with the run's
    // length as its coefficient, instead of the same column appearing twice in a row.
    for (std::size_t j = 0; j < open.size();) {
      std::size_t e = j;
      while (e < open.size() && open[e] == open[j]) ++e;
      const auto multiplicity = static_cast<double>(e - j);
      if (open[j] == master)
        k += multiplicity;
      else {
        keys.push_back(execKey(open[j]));
        coefficients.push_back(multiplicity);
      }
      j = e;
    }
    if (keys.empty()) continue;
    const auto count = static_cast<double>(keys.size());
    const double l = static_cast<double>(alt->getMinCardinality());
    const double nn = static_cast<double>(n);
    const void* xm = master->isPresent() ? nullptr : execKey(master);
    // With a fixed cardinality no cardinality column is needed. For n = 3 and one present member,
    // the open members must sum to 2, or to 2 times the master's presence while that is undecided.
    if (l == nn) {
      if (xm)
        lp->addEqNMinus(count, coefficients.data(), keys.data(), nn - k, xm);
      else
        lp->addEqN(count, coefficients.data(), keys.data(), nn - k);
      continue;
    }
    const void* card = nullptr;
    // The model's own cardinality variable serves as the column when there is one, so other rows
    // using that variable share it.
    if (ZovKSRIntVarI* v = alt->getCardinalityVar()) {
      card = v;
      lp->addColumn(card, static_cast<double>(v->getMin()), static_cast<double>(v->getMax()));
    } else {
      card = lp->newKey();
      lp->addColumn(card, l, nn);
    }
    if (xm) {
      // For an undecided master both cardinality limits are scaled by its presence, so an absent
      // master allows no members. Only sum + k <= card links the cardinality column: its lower
      // bound may be positive while the master is absent, and an equality would then force members
      // to be present.
      lp->addLeNMinusRhs(count, coefficients.data(), keys.data(), nn, xm, -k);
      lp->addGeNMinusRhs(count, coefficients.data(), keys.data(), l, xm, -k);
      lp->addLeNMinusRhs(count, coefficients.data(), keys.data(), 1, card, -k);
    } else {
      // With a present master the cardinality is exact: open members plus k equal card.
      lp->addEqNMinusRhs(count, coefficients.data(), keys.data(), 1, card, -k);
    }
  }
}

// ---- resources -----------------------------------------------------------------------------------------

void ZovsRelaxationBuilder::addResources(bool completionTimes) {
  const ZovRevPtrStack& resources = scheduler->getRegistry(ZovsSchedulerI::Resources);
  // The envelope rows are the default, and any value other than 1 selects the plain energy rows.
  const bool envelopes = ZovParameterValue(solver, ZovParamTemporalRelaxationUsesEnergyEnvelopes, 1) == 1;
  for (std::int64_t i = 0; i < resources.size(); ++i) {
    auto* r = static_cast<ZovsResourceI*>(resources[i]);
    addPrecedenceGraphRows(r);
    // A no-overlap resource is a unit capacity with unit heights; the other resources whose
    // demands all add to (or all take from) the level bound their demands' energy by their
    // capacity.
    if (r->getFlags() & ZovsResourceI::Unary) {
      if (envelopes)
        addEnvelopeEnergyRows(r);
      else
        addEnergyRows(r);
      // The completion-time bound is derived for a machine doing one job at a time, so it is added
      // for no-overlap resources only.
      if (completionTimes) addCompletionTimeRow(r);
    } else if (r->getFlags() & (ZovsResourceI::AllAdded | ZovsResourceI::AllSubtracted)) {
      if (envelopes)
        addEnvelopeEnergyRows(r);
      else
        addCumulativeEnergyRows(r);
    }
  }
}

void ZovsRelaxationBuilder::addCumulativeEnergyRows(ZovsResourceI* resource) {
  // The demands whose energy lies inside [Tmin, Tmax]: pulses, and steps at start (from the start
  // to Tmax, at least the height times the length). A step at end may leave no energy before Tmax:
  // it is left out.
  struct Counted {
    ZovsIntervalVarI* interval;
    // The smallest height, so that the energy derived from it is a lower bound for every height
    // the demand may take.
    double height;
  };
  const ZovRevPtrStack& demands = resource->getIntervalContributions();
  double tmin = RowsTimeBound;
  double tmax = -RowsTimeBound;
  double fixed = 0;
  std::vector<Counted> counted;
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    ZovsIntervalVarI* x = d->getInterval();
    if (!x || x->isAbsent() || d->isNull() || d->getHeightMax() <= 0) continue;
    if (!d->isPulse() && !d->isStepAtStart()) continue;
    // The window is stretched by the fixed demands too, since their energy is taken from the same
    // total.
    tmin = std::min(tmin, static_cast<double>(x->getStartMin()));
    tmax = std::max(tmax, static_cast<double>(x->getEndMax()));
    const double h = static_cast<double>(d->getHeightMin());
    if (x->isPresent() && x->getLengthMin() == x->getLengthMax() && d->getHeightMin() == d->getHeightMax())
      fixed += static_cast<double>(x->getLengthMin()) * h;
    else
      counted.push_back({x, h});
  }
  if (counted.empty()) return;
  std::vector<const void*> energies;
  for (const Counted& c : counted) {
    const void* e = lp->newKey();
    // The energy column starts at 0 and is only bounded from below by the rows that follow; an
    // absent interval may thus use none.
    lp->addColumn(e, 0, RowsLpInfinity);
    energies.push_back(e);
    ZovsIntervalVarI* x = c.interval;
    const double lmin = static_cast<double>(x->getLengthMin());
    if (!x->isPresent()) {
      // Presence times the smallest energy is a lower bound for the energy, so a fractional
      // presence claims its share.
      if (lmin > 0 && c.height > 0) lp->addLe2(execKey(x), e, c.height * lmin, -1, 0);
    } else if (c.height > 0 && lp->hasColumn(KivsLPTemporalRelaxationI::lengthKey(x))) {
      // The length column exists only for a present interval of variable length, hence the test
      // above before the row is written.
      lp->addLe2(KivsLPTemporalRelaxationI::lengthKey(x), e, c.height, -1, 0);
    }
  }
  const double capacity = std::min(static_cast<double>(resource->getCapacity()), RowsLpInfinity);
  const void* total = lp->newKey();
  // The counted energies must fit into window times capacity less the fixed part. A window of 0 to
  // 10 with capacity 5 and fixed energy 12 leaves 38. The floor at 0 keeps the column's bounds
  // from crossing.
  lp->addColumn(total, 0, std::min(RowsLpInfinity, std::max(0.0, (tmax - tmin) * capacity - fixed)));
  lp->addSumDefine(static_cast<double>(energies.size()), energies.data(), total);
}

// The scheme of addCumulativeEnergyRows with all heights 1, so the energy of an interval is its
// length.
void ZovsRelaxationBuilder::addEnergyRows(ZovsResourceI* resource) {
  const ZovRevPtrStack& demands = resource->getIntervalDemands();
  double tmin = RowsTimeBound;
  double tmax = -RowsTimeBound;
  double fixed = 0;
  std::vector<ZovsIntervalVarI*> counted;
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    ZovsIntervalVarI* x = static_cast<ZovsDemandI*>(demands[i])->getInterval();
    if (!x || x->isAbsent()) continue;
    tmin = std::min(tmin, static_cast<double>(x->getStartMin()));
    tmax = std::max(tmax, static_cast<double>(x->getEndMax()));
    // A no-overlap resource is a unit capacity with unit heights.
    if (x->isPresent() && x->getLengthMin() == x->getLengthMax())
      fixed += static_cast<double>(x->getLengthMin());
    else
      counted.push_back(x);
  }
  if (counted.empty()) return;
  std::vector<const void*> energies;
  for (ZovsIntervalVarI* x : counted) {
    const void* e = lp->newKey();
    lp->addColumn(e, 0, RowsLpInfinity);
    energies.push_back(e);
    const double lmin = static_cast<double>(x->getLengthMin());
    if (!x->isPresent()) {
      // An undecided interval contributes at least lmin times its presence.
      if (lmin > 0) lp->addLe2(execKey(x), e, lmin, -1, 0);
    } else if (lp->hasColumn(KivsLPTemporalRelaxationI::lengthKey(x))) {
      lp->addLe2(KivsLPTemporalRelaxationI::lengthKey(x), e, 1, -1, 0);
    }
  }
  const void* total = lp->newKey();
  // In a window of 0 to 20 with capacity 1 and fixed lengths totalling 8, the open intervals may
  // use 12.
  lp->addColumn(total, 0, std::max(0.0, (tmax - tmin) * static_cast<double>(resource->getCapacity()) - fixed));
  lp->addSumDefine(static_cast<double>(energies.size()), energies.data(), total);
}

// ---- precedence graphs ------------------------------------------------------------------------------

namespace {

// The order of a sparse graph's present nodes: ranked first by rank, the unranked, then ranked last
// (a larger last rank comes earlier).
struct RowsGraphNodeOrder {
  // 0 for ranked first, 1 for unranked, 2 for ranked last.
  int group;
  // The rank in group 0 and the negated rank in group 2, so that ascending order is time order in
  // both. Unranked nodes share the key 0 and are ordered by node number alone.
  std::int64_t key;
  std::int64_t node;
  bool operator<(const RowsGraphNodeOrder& o) const {
    return group != o.group ? group < o.group : key != o.key ? key < o.key : node < o.node;
  }
};

}  // namespace

void ZovsRelaxationBuilder::addPrecedenceGraphRows(ZovsResourceI* resource) {
  auto* graph = static_cast<ZovsPrecGraphI*>(resource->getPrecGraph());
  auto* ct = static_cast<ZovsPrecGraphCtI*>(resource->getConstraint(ZovsResourceI::PrecGraphSlot));
  // Rows are added only when the resource has a graph and a constraint that works on this same
  // graph.
  if (!graph || !ct || ct->isGraphOnly() || ct->getGraph() != graph) return;
  // The transition time between two ordered demands that need not be adjacent: the any-successor
  // times, else the direct ones where they obey the triangle inequality, else none.
  const auto* any = static_cast<const ZovsTransitionTimeI*>(resource->getAnySuccessorTransition());
  const auto* direct = static_cast<const ZovsTransitionTimeI*>(resource->getDirectTransition());
  const ZovsTransitionTimeI* times = any ? any : (!ct->isTriangleUnsafe() ? direct : nullptr);
  auto presentDemand = [&](std::int64_t node) -> ZovsDemandI* {
    // Ids up to EndNode and ids beyond the last node stand for no demand. An undecided interval
    // also gives nullptr, because the rows below carry no presence literal and would wrongly bind
    // an absent one.
    if (node <= ZovsPrecGraphI::EndNode || node >= graph->getNodeCount() + 2) return nullptr;
    ZovsDemandI* d = ct->getNodeDemand(node);
    return d && d->getInterval() && d->getInterval()->isPresent() ? d : nullptr;
  };
  // recorded: an arc of the graph's successor lists; the others are checked against the graph.
  auto arc = [&](std::int64_t from, std::int64_t to, bool recorded = false) {
    ZovsDemandI* a = presentDemand(from);
    ZovsDemandI* b = presentDemand(to);
    if (!a || !b || a == b || (!recorded && !graph->isKnownBefore(from, to))) return;
    ZovsIntervalVarI* x = a->getInterval();
    ZovsIntervalVarI* y = b->getInterval();
    // Two demands of the same interval say nothing about an order between intervals.
    if (x == y) return;
    const void* after = (b->getFlags() & ZovsDemandFlags::AtStart) ? static_cast<const void*>(y->getStartNode())
                                                                   : static_cast<const void*>(y->getEndNode());
    // The row reads end of x + tt <= the successor's node. With a transition time of 3, end -
    // after <= -3.
    const double tt = times ? static_cast<double>(times->getDistance(a, b)) : 0.0;
    lp->addLe2(x->getEndNode(), after, 1, -1, -tt);
  };
  const std::int64_t count = graph->getNodeCount() + 2;
  // A dense graph lists the successors in its rows, so these are read directly and the ranking
  // step below is not needed.
  if (graph->isDense()) {
    for (std::int64_t i = 2; i < count; ++i) {
      if (!presentDemand(i) || !graph->row(i)) continue;
      ZovsPrecGraphNodeRef ref;
      for (ref.init(graph, i); ref.ok(); ref.next()) arc(i, ref.current, true);
    }
    return;
  }
  // The recorded arcs, then the ranked chains with the unranked nodes between them.
  std::vector<RowsGraphNodeOrder> order;
  for (std::int64_t i = 2; i < count; ++i) {
    if (!presentDemand(i)) continue;
    const ZovsPrecGraphNode* n = graph->node(i);
    for (const ZovsPrecGraphList::Cell* c = n->successors.head; c; c = c->next) arc(i, c->node, true);
    if (n->isRankedFirst())
      order.push_back({0, n->rank(), i});
    else if (n->isRankedLast())
      order.push_back({2, -n->rank(), i});
    else if (!n->isRanked())
      order.push_back({1, 0, i});
  }
  std::sort(order.begin(), order.end());
  const std::size_t m = order.size();
  // Neighbouring pairs are enough, as later pairs follow through the chain. For first-ranked F1
  // F2, unranked U1 U2 and last-ranked L1 L2 the pairs are F1-F2, F2-U1, F2-U2, U1-L1, U2-L1 and
  // L1-L2. Each is still checked against the graph before its row is added.
  for (std::size_t k = 0; k + 1 < m; ++k) {
    const RowsGraphNodeOrder& a = order[k];
    if (a.group == 1) {
      // An unranked node precedes the first ranked-last one.
      std::size_t j = k + 1;
      while (j < m && order[j].group == 1) ++j;
      if (j < m) arc(a.node, order[j].node);
      continue;
    }
    const RowsGraphNodeOrder& b = order[k + 1];
    // Covers steps inside a ranked chain, and the step from the last ranked-first node straight to
    // the first ranked-last one when no unranked node lies between.
    if (a.group == b.group || b.group == 2) {
      arc(a.node, b.node);
      continue;
    }
    // The last ranked-first node precedes every unranked one.
    for (std::size_t j = k + 1; j < m && order[j].group == 1; ++j) arc(a.node, order[j].node);
  }
}

// Runs the jobs on one machine by shortest remaining work, interrupting at releases. With
// preemption allowed this gives the smallest sum of completion times, hence a lower bound for
// schedules without it. Releases 0 and 1 with works 5 and 2: the second job ends at 3, the first
// at 7, sum 10. Returns 0 for no jobs.
double KivsLPTemporalRelaxationI::preemptiveCompletionSum(const std::int64_t* releases, const std::int64_t* works,
                                                          std::int64_t n) {
  if (n <= 0) return 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> jobs;
  for (std::int64_t i = 0; i < n; ++i) jobs.emplace_back(releases[i], works[i]);
  std::sort(jobs.begin(), jobs.end(),
            [](const std::pair<std::int64_t, std::int64_t>& a, const std::pair<std::int64_t, std::int64_t>& b) {
              return a.first < b.first;
            });
  // A min-heap of remaining works.
  std::priority_queue<double, std::vector<double>, std::greater<double>> heap;
  std::size_t next = 0;
  // Starting at the earliest release guarantees that the first release() call puts at least one
  // job on the heap; an empty heap would end the loop at once.
  double t = static_cast<double>(jobs[0].first);
  double total = 0;
  auto release = [&]() {
    while (next < jobs.size() && static_cast<double>(jobs[next].first) <= t) {
      heap.push(static_cast<double>(jobs[next].second));
      ++next;
    }
  };
  release();
  while (!heap.empty()) {
    const double w = heap.top();
    const double d = std::trunc(t + w);
    // The next moment at which a shorter job could appear. After the last release a value beyond
    // the expected times is used, so the remaining jobs run to completion.
    const double c = next < jobs.size() ? static_cast<double>(jobs[next].first) : 9007199254740991.0;
    if (c < d) {
      // The running job is interrupted: it goes back with the work it still has, d - c, and
      // competes again with the jobs released at c.
      heap.pop();
      heap.push(d - c);
      t = c;
    } else {
      heap.pop();
      total += d;
      // With nothing waiting, the clock jumps over the idle time to the next release. After the
      // last job no release is left, the heap stays empty and the loop ends.
      t = heap.empty() ? c : d;
    }
    release();
  }
  return total;
}

// Bounds the sum of end times on a no-overlap resource from below by the preemptive relaxation of
// its present intervals.
void ZovsRelaxationBuilder::addCompletionTimeRow(ZovsResourceI* resource) {
  const ZovRevPtrStack& demands = resource->getIntervalDemands();
  std::vector<std::int64_t> releases;
  std::vector<std::int64_t> works;
  std::vector<const void*> ends;
  double fixed = 0;
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    ZovsIntervalVarI* x = static_cast<ZovsDemandI*>(demands[i])->getInterval();
    // Undecided intervals are left out because the bound has to hold when they are absent. Jobs
    // without work are not counted either.
    if (!x || !x->isPresent() || x->getLengthMin() <= 0) continue;
    releases.push_back(x->getStartMin());
    works.push_back(x->getLengthMin());
    // All counted jobs enter the bound, but only ends that are still open get into the row; the
    // fixed ones are subtracted as a number.
    if (x->getEndMin() != x->getEndMax())
      ends.push_back(x->getEndNode());
    else
      fixed += static_cast<double>(x->getEndMin());
  }
  if (ends.empty()) return;
  const double v = KivsLPTemporalRelaxationI::preemptiveCompletionSum(releases.data(), works.data(),
                                                                      static_cast<std::int64_t>(releases.size()));
  const void* c = lp->newKey();
  // With a bound of 10 and one end fixed at 3, the open ends must sum to at least 7.
  lp->addColumn(c, v - fixed, RowsLpInfinity);
  lp->addSumDefine(static_cast<double>(ends.size()), ends.data(), c);
}

// ---- the fixed parts of a partial solution -----------------------------------------------------------------

namespace {

constexpr KivInt RowsSavedPresence = KivSavedIntervalI::PresenceBit;
constexpr KivInt RowsSavedStart = KivSavedIntervalI::StartBit;
constexpr KivInt RowsSavedEnd = KivSavedIntervalI::EndBit;
// The marks of a saved sequence's nodes: a node whose successions are kept, and the two ends of a
// kept succession (the same-type marks 0x100 and 0x80 alone keep none).
constexpr KivInt RowsSavedNodeMarks = 0x100 | 0x40;
constexpr KivInt RowsSavedKeptSource = 0x40;
constexpr KivInt RowsSavedKeptTarget = 0x20;

// Returns the first demand of x on the resource, or nullptr if there is none; the caller then uses
// a transition time of 0. The search is linear in the number of demands.
ZovsDemandI* rowsDemandOn(ZovsResourceI* resource, const ZovsIntervalVarI* x) {
  const ZovRevPtrStack& demands = resource->getIntervalDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    if (d->getInterval() == x) return d;
  }
  return nullptr;
}

}  // namespace

void ZovsRelaxationBuilder::addFragment(const KivSolutionI* fragment) {
  // The saved intervals by engine interval, then the scheduler's intervals in order. A column that
  // exists keeps its bounds.
  std::vector<const KivSavedIntervalI*> savedOf(static_cast<std::size_t>(scheduler->getNumberOfIntervals()), nullptr);
  // Elements of other kinds fail the cast and are skipped, as are intervals the engine does not
  // know. If an interval is saved twice, the first entry wins.
  for (KivSolutionElementListI* n = fragment->getFirst(); n; n = n->next) {
    auto* saved = dynamic_cast<KivSavedIntervalI*>(n->element);
    ZovsIntervalVarI* x = saved ? solver->findEngineInterval(saved->getInterval()) : nullptr;
    const std::int64_t i = x ? x->getRegistryIndex() : -1;
    if (i >= 0 && i < static_cast<std::int64_t>(savedOf.size()) && !savedOf[static_cast<std::size_t>(i)])
      savedOf[static_cast<std::size_t>(i)] = saved;
  }
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    const std::int64_t r = x->getRegistryIndex();
    const KivSavedIntervalI* saved =
        r >= 0 && r < static_cast<std::int64_t>(savedOf.size()) ? savedOf[static_cast<std::size_t>(r)] : nullptr;
    if (!saved || x->isAbsent()) continue;
    const KivInt mask = saved->getMask();
    // An existing column keeps its bounds, so the fixed presence takes effect only if this runs
    // before addIntervalRows creates the same column. A saved interval that is neither present nor
    // absent adds none.
    if (mask & RowsSavedPresence) {
      if (saved->isPresent())
        lp->addColumn(execKey(x), 1, 1);
      else if (saved->isAbsent())
        lp->addColumn(execKey(x), 0, 0);
    }
    // The bounds come from the engine's current domain, not from the saved value.
    if (mask & RowsSavedStart)
      lp->addColumn(x->getStartNode(), static_cast<double>(x->getStartMin()), static_cast<double>(x->getStartMax()));
    if (mask & RowsSavedEnd)
      lp->addColumn(x->getEndNode(), static_cast<double>(x->getEndMin()), static_cast<double>(x->getEndMax()));
  }
  for (KivSolutionElementListI* n = fragment->getFirst(); n; n = n->next) {
    auto* sequence = dynamic_cast<KivSavedSequenceI*>(n->element);
    const KivSavedPrecGraphI* graph = sequence ? sequence->getGraph() : nullptr;
    if (!graph) continue;
    auto* model = static_cast<const KivIntervalSequenceVarI*>(sequence->getExtractable());
    auto* engine = zov_solution::convertedObject<ZovsSequenceI>(solver, model, ZovLaType_SequenceVar);
    // A sequence that was not converted for this engine, or has no resource, gives no rows.
    if (!engine || !engine->getResource()) continue;
    ZovsResourceI* resource = engine->getResource();
    auto engineOf = [&](const KivExtractableI* interval) {
      return zov_solution::sequenceEngineInterval(solver, model, interval);
    };
    const auto* direct = static_cast<const ZovsTransitionTimeI*>(resource->getDirectTransition());
    const auto* any = static_cast<const ZovsTransitionTimeI*>(resource->getAnySuccessorTransition());
    for (KivInt k = 0; k < graph->getNodeCount(); ++k) {
      const KivSavedPrecGraphI::NodeI* source = graph->getNodeAt(k);
      // Both ends have to be marked: the source as a kept source here, the target as a kept target
      // below. Otherwise the succession may change and must not be fixed by a row.
      if ((source->value & RowsSavedNodeMarks) == 0 || (source->value & RowsSavedKeptSource) == 0) continue;
      for (KivInt j = 0; j < source->getOutArcCount(); ++j) {
        const KivSavedPrecGraphI::ArcI* arc = source->getOutArc(j);
        if ((arc->target->value & RowsSavedKeptTarget) == 0) continue;
        ZovsIntervalVarI* a = engineOf(source->interval);
        ZovsIntervalVarI* b = engineOf(arc->target->interval);
        // Only between intervals present in the engine: an undecided one may still be absent.
        if (!a || !b || a == b || !a->isPresent() || !b->isPresent()) continue;
        // An immediate succession waits the direct transition time, any other the time between
        // any two successors (none without a matrix).
        const ZovsTransitionTimeI* times = (arc->kind & KivSavedPrecGraphI::NextArc) ? direct : any;
        ZovsDemandI* da = times ? rowsDemandOn(resource, a) : nullptr;
        ZovsDemandI* db = times ? rowsDemandOn(resource, b) : nullptr;
        const double tt = da && db ? static_cast<double>(times->getDistance(da, db)) : 0.0;
        // a ends, the transition time passes, then b starts. Without demands or matrix the row is
        // plain end before start.
        lp->addLe2(a->getEndNode(), b->getStartNode(), 1, -1, -tt);
      }
    }
  }
}

// ---- another oracle's ranges --------------------------------------------------------------------------------

void ZovsRelaxationBuilder::addOracleBounds(const KivsOracleI* oracle) {
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (x->isAbsent()) continue;
    // Only undecided intervals have a presence column, unless addFragment created one, so
    // fixColumn is called only where the key exists.
    const bool open = lp->hasColumn(execKey(x));
    // The time ranges are skipped for an interval the oracle rules out: its columns have to take
    // the absent defaults, which may lie outside the oracle's ranges.
    if (oracle->getPresenceMax(x) == 0) {
      if (open) lp->fixColumn(execKey(x), 0);
      continue;
    }
    if (oracle->getPresenceMin(x) == 1 && open) lp->fixColumn(execKey(x), 1);
    // Infinite or very large oracle bounds are mapped to the LP's own infinity.
    auto clip = [](double v) {
      return v < -RowsLpInfinity ? -RowsLpInfinity : v > RowsLpInfinity ? RowsLpInfinity : v;
    };
    lp->restrictColumn(x->getStartNode(), clip(oracle->getStartMin(x)), clip(oracle->getStartMax(x)));
    lp->restrictColumn(x->getEndNode(), clip(oracle->getEndMin(x)), clip(oracle->getEndMax(x)));
  }
}

// ---- the objective ---------------------------------------------------------------------------------------------

void ZovsRelaxationBuilder::addObjective() {
  ZovsLinearizerI* linearizer = scheduler->getLinearizer();
  // Without a linearizer the LP still needs a direction, and it is minimized.
  const bool minimize = !linearizer || linearizer->minimize == 1;
  const void* cost = nullptr;
  double b = -RowsLpInfinity;
  double a = RowsLpInfinity;
  if (const ZovKSRObjective* objective = linearizer ? solver->getObjective() : nullptr)
    ZovsRelaxationObjectiveBounds(objective, b, a);
  // A finite bound of the objective at or beyond the LP's infinity: the LP cannot hold the
  // objective's values (its cost would sit at an infinite bound, or the bounds would cross), so
  // the relaxation is solved without the objective.
  auto beyond = [](double v) { return std::isfinite(v) && std::fabs(v) >= RowsLpInfinity; };
  relaxation->objectiveInLp_ = linearizer && !beyond(b) && !beyond(a);
  if (!relaxation->objectiveInLp_) {
    cost = lp->newKey();
    // The column fixed at 0 keeps the final equation valid without an objective; only the
    // tie-breaker is then optimized.
    lp->addColumn(cost, 0, 0);
  } else {
    b = std::max(b, -RowsLpInfinity);
    a = std::min(a, RowsLpInfinity);
    // The level stays 0 unless the temporal relaxation parameter is on, and a level below 5 sets
    // the last argument of linearizeObjective.
    double level = 0;
    double on = 0;
    if (solver->kernelParameterValue(ZovParamTemporalRelaxation, on) && on != 0)
      solver->kernelParameterValue(ZovParamTemporalRelaxationLevel, level);
    double c = 0;
    const void* column = nullptr;
    linearizer->linearizeObjective(relaxation, c, column, level < 5);
    // The objective comes back as column plus constant c. With both, cost = column + c gets its
    // own column: a column value of 30 and c = 12 give cost 42.
    if (column && c != 0) {
      cost = lp->newKey();
      lp->addColumn(cost, b, a);
      lp->addEq2(column, cost, 1, -1, -c);
    } else if (column) {
      // With no constant the returned column is the cost itself, so it is narrowed to the
      // objective's bounds instead of duplicated.
      lp->restrictColumn(column, b, a);
      cost = column;
    } else {
      cost = lp->newKey();
      // Without a column the objective is a constant, held by a column fixed at c.
      lp->addColumn(cost, c, c);
    }
    if (relaxation->naming_ == 1 && !(column && c != 0)) lp->setColumnName(cost, "cost", nullptr);
  }
  relaxation->costColumn_ = cost;

  // The left-shift tie-breaker: earlier times and fewer present undecided intervals, of total
  // weight at most 0.75 eps.
  double smax = 0;
  double smin = 0;
  std::int64_t undecided = 0;
  std::vector<const void*> times;
  std::vector<const void*> execs;
  for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (x->isAbsent()) continue;
    // Fixed times cannot shift and would only add a constant, so they stay out of the sums.
    if (x->getStartMin() != x->getStartMax()) {
      smax += static_cast<double>(x->getStartMax());
      smin += static_cast<double>(x->getStartMin());
      times.push_back(x->getStartNode());
    }
    if (x->getEndMin() != x->getEndMax()) {
      smax += static_cast<double>(x->getEndMax());
      smin += static_cast<double>(x->getEndMin());
      times.push_back(x->getEndNode());
    }
    if (!x->isPresent()) {
      ++undecided;
      execs.push_back(execKey(x));
    }
  }
  const double eps = relaxation->eps_ > 0 ? relaxation->eps_ : 0;
  // e is chosen so that the time sum, which moves by at most smax - smin, contributes at most eps
  // / 4. For eps = 1 and a spread of 50, e is 0.005 and the part at most 0.25. With no open times
  // it is 0, which avoids the division by zero.
  const double e = smax > smin ? eps / ((smax - smin) * 4) : 0;
  // All undecided intervals together contribute at most eps / 2: with eps = 1 and 4 of them, f is
  // 0.125.
  const double f = undecided > 0 ? eps / (static_cast<double>(undecided) * 2) : 0;
  const void* leftShift = lp->newKey();
  const void* sumt = lp->newKey();
  lp->addColumn(leftShift, -RowsLpInfinity, RowsLpInfinity);
  lp->addColumn(sumt, -RowsLpInfinity, RowsLpInfinity);
  lp->addSumDefine(static_cast<double>(times.size()), times.data(), sumt);
  if (undecided > 0) {
    const void* sums = lp->newKey();
    lp->addColumn(sums, -RowsLpInfinity, RowsLpInfinity);
    lp->addSumDefine(static_cast<double>(execs.size()), execs.data(), sums);
    // When minimizing, the constant shifts the term into the range from -0.75 eps to 0, so obj is
    // at most cost. When maximizing, the term starts at 0 and grows with later times and more
    // present intervals.
    const double rhs = minimize ? static_cast<double>(undecided) * f + e * smax : e * smin;
    lp->addEq3(sumt, sums, leftShift, e, f, -1, rhs);
  } else {
    lp->addEq2(sumt, leftShift, e, -1, minimize ? e * smax : e * smin);
  }
  const void* obj = lp->newKey();
  lp->setObjective(obj, -RowsLpInfinity, RowsLpInfinity, minimize ? 1 : 0);
  // obj = cost + leftShift when minimizing and cost - leftShift when maximizing, so in both
  // directions a better obj means earlier times and fewer present intervals among solutions of
  // equal cost.
  lp->addEq3(cost, leftShift, obj, 1, minimize ? 1 : -1, -1, 0);
}
