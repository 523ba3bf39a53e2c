// Presolve passes over interval variables: consistent interval domains, forbidden times as lists of
// time windows (merged per interval and kind), presence logic as presence relations, forbidden
// times passed from a master to its alternatives, and weighted sums of the presences of one
// alternative's members as an alternative expression.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/functions.h"

namespace {

constexpr std::int64_t intervalTransformersH = ZovLaIntervalMax;
constexpr double IntegralLimit = 9007199254740991.0;

bool intervalIsOp(const ZovLaObject* o, int op) { return o && o->getOpCode() == op; }

// A constraint that nothing needs any more: off the model when it was added and is unused, else
// replaced by true.
void retire(ZovLaModel& model, ZovLaObject* c) {
  if (c->isAdded() && c->getUserCount() == 0) {
    model.removeObject(c);
    return;
  }
  ZovLaObject* t = ZovLaTrue::make(&model);
  model.replace(c, t);
  if (t->isAdded()) model.removeObject(t);
}

// The (start, end) pairs of an interval array.
std::vector<std::pair<std::int64_t, std::int64_t>> pairsOf(const ZovLaObject* array) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  const ZovsIntervalArrayI* a = static_cast<const ZovLaIntervalArray*>(array)->getFunction();
  if (!a) return out;
  for (std::int64_t i = 0; i < a->getCount(); ++i) out.emplace_back(a->getRecord(i).start, a->getRecord(i).end);
  return out;
}

ZovLaObject* makeArray(ZovLaModel& model, const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
  std::vector<std::int64_t> values;
  for (const auto& p : pairs) {
    values.push_back(p.first);
    values.push_back(p.second);
  }
  return ZovLaIntervalArray::make(&model, static_cast<std::int64_t>(pairs.size()), values.data());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interval domains

void ZovLaIntervalVarDomainUpdater::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_IntervalVar) == 0) return;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntervalVar); it.ok(); ++it) {
    static_cast<ZovLaIntervalVar*>(*it)->normalize(nullptr);
    if (!model.isConsistent()) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Forbidden times

std::vector<std::pair<std::int64_t, std::int64_t>> ZovLaForbidTimesTransformer::zeroSteps(const ZovsStepFunctionI& f) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (std::int64_t i = 0; i < f.getCount(); ++i) {
    if (f.getValue(i) != 0) continue;
    std::int64_t end = i + 1 < f.getCount() ? f.getPoint(i + 1) : intervalTransformersH;
    if (end > intervalTransformersH) end -= 1;
    if (end > f.getPoint(i)) out.emplace_back(f.getPoint(i), end);
  }
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> ZovLaForbidTimesTransformer::merge(
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& p : pairs) {
    if (!out.empty() && p.first <= out.back().second)
      out.back().second = std::max(out.back().second, p.second);
    else
      out.push_back(p);
  }
  return out;
}

void ZovLaForbidTimesTransformer::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_ForbidTimes) == 0) return;
  // Step functions: their zero steps, once per function.
  std::unordered_map<const ZovLaObject*, ZovLaObject*> arrays;
  std::vector<ZovLaObject*> constraints;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_ForbidTimes); it.ok(); ++it) constraints.push_back(*it);
  for (ZovLaObject* c : constraints) {
    ZovLaObject* f = c->getArgument(1);
    if (!intervalIsOp(f, ZovLaOp_StepFunction)) continue;
    auto found = arrays.find(f);
    if (found == arrays.end()) {
      const ZovsStepFunctionI* engine = static_cast<ZovLaStepFunction*>(f)->getFunction();
      auto pairs = engine ? zeroSteps(*engine) : std::vector<std::pair<std::int64_t, std::int64_t>>{};
      found = arrays.emplace(f, pairs.empty() ? nullptr : makeArray(model, pairs)).first;
    }
    if (found->second)
      model.replace(c,
                    ZovLaForbidTimes::makeForIntervalArray(&model, c->getSubKind(), c->getArgument(0), found->second));
    else
      retire(model, c);
  }
  model.collectGarbage();
  // Several constraints of one kind on one interval: one over the union of their lists.
  struct Entry {
    ZovLaObject* constraint;
    ZovLaObject* interval;
    int kind;
  };
  std::vector<Entry> entries;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_ForbidTimes); it.ok(); ++it)
    if (intervalIsOp((*it)->getArgument(1), ZovLaOp_IntervalArray))
      entries.push_back({*it, (*it)->getArgument(0), (*it)->getSubKind()});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.interval != b.interval) return a.interval->getIndex() < b.interval->getIndex();
    return a.kind < b.kind;
  });
  // Groups with the same list of arrays share one union.
  std::map<std::vector<const ZovLaObject*>, ZovLaObject*> unions;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    std::vector<ZovLaObject*> group;
    std::vector<const ZovLaObject*> lists;
    while (j < entries.size() && entries[j].interval == entries[i].interval && entries[j].kind == entries[i].kind) {
      if (std::find(group.begin(), group.end(), entries[j].constraint) == group.end()) {
        group.push_back(entries[j].constraint);
        lists.push_back(entries[j].constraint->getArgument(1));
      }
      ++j;
    }
    if (group.size() >= 2) {
      std::sort(lists.begin(), lists.end(),
                [](const ZovLaObject* a, const ZovLaObject* b) { return a->getIndex() < b->getIndex(); });
      lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
      ZovLaObject*& shared = unions[lists];
      if (!shared) {
        std::vector<std::pair<std::int64_t, std::int64_t>> all;
        for (const ZovLaObject* list : lists)
          for (const auto& p : pairsOf(list)) all.push_back(p);
        shared = makeArray(model, merge(all));
      }
      model.addObject(ZovLaForbidTimes::makeForIntervalArray(&model, entries[i].kind, entries[i].interval, shared));
      getStatistics().generated() += 1;
      for (ZovLaObject* c : group) {
        getStatistics().eliminated() += 1;
        retire(model, c);
      }
    }
    i = j;
  }
}

// ---------------------------------------------------------------------------------------------
// Presence logic

namespace {

// The interval of a presence under a chain of negations; odd tells whether their number is odd.
ZovLaObject* presenceUnder(ZovLaObject* e, bool& odd) {
  odd = false;
  while (intervalIsOp(e, ZovLaOp_Not)) {
    odd = !odd;
    e = e->getArgument(0);
  }
  return intervalIsOp(e, ZovLaOp_IntervalPresence) ? e->getArgument(0) : nullptr;
}

using intervalTransformersKind = int;
constexpr intervalTransformersKind Implies = ZovLaItvImplication::Implies, ImpliesNot = ZovLaItvImplication::ImpliesNot,
                                   Equivalence = ZovLaItvImplication::Equivalence,
                                   Opposite = ZovLaItvImplication::Opposite, Or = ZovLaItvImplication::Or;

// a >= b over presences (nA, nB the negations), as (kind, first is a).
std::pair<intervalTransformersKind, bool> atLeast(bool na, bool nb) {
  if (!na && !nb) return {Implies, false};    // b implies a
  if (na && !nb) return {ImpliesNot, false};  // b implies not a
  if (!na && nb) return {Or, false};          // b or a
  return {Implies, true};                     // a implies b
}
std::pair<intervalTransformersKind, bool> either(bool na, bool nb) {
  if (!na && !nb) return {Or, true};
  if (na && !nb) return {Implies, true};
  if (!na && nb) return {Implies, false};
  return {ImpliesNot, true};
}

ZovLaObject* presenceRelation(ZovLaModel& model, ZovLaObject* c) {
  ZovLaObject* x;
  bool odd;
  if (intervalIsOp(c, ZovLaOp_IntervalPresence) ||
      (intervalIsOp(c, ZovLaOp_Not) && intervalIsOp(c->getArgument(0), ZovLaOp_IntervalPresence))) {
    x = presenceUnder(c, odd);
    auto* v = static_cast<ZovLaIntervalVar*>(x);
    if (odd)
      v->setAbsent(c);
    else
      v->setPresent(c);
    return ZovLaTrue::make(&model);
  }
  const int op = c->getOpCode();
  if (op != ZovLaOp_Equal && op != ZovLaOp_Diff && op != ZovLaOp_GreaterOrEqual && op != ZovLaOp_LessOrEqual &&
      op != ZovLaOp_Or && op != ZovLaOp_IfThen)
    return nullptr;
  if (c->getArgumentCount() != 2) return nullptr;
  ZovLaObject* a = c->getArgument(0);
  ZovLaObject* b = c->getArgument(1);
  if (a->getTypeCode() != ZovLaType_BoolExpr || b->getTypeCode() != ZovLaType_BoolExpr) return nullptr;
  bool na, nb;
  ZovLaObject* A = presenceUnder(a, na);
  ZovLaObject* B = presenceUnder(b, nb);
  if (!A || !B) return nullptr;
  std::pair<intervalTransformersKind, bool> r;
  switch (op) {
    case ZovLaOp_Equal:
      r = {na == nb ? Equivalence : Opposite, true};
      break;
    case ZovLaOp_Diff:
      r = {na == nb ? Opposite : Equivalence, true};
      break;
    case ZovLaOp_GreaterOrEqual:
      r = atLeast(na, nb);
      break;
    case ZovLaOp_Or:
      r = either(na, nb);
      break;
    default:  // a <= b and a implies b: a >= b with the two sides exchanged
      r = atLeast(nb, na);
      r.second = !r.second;
      break;
  }
  return r.second ? ZovLaItvImplication::make(&model, r.first, A, B) : ZovLaItvImplication::make(&model, r.first, B, A);
}

}  // namespace

void ZovLaLogNetAggregator::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_IntervalPresence) == 0) return;
  std::vector<ZovLaObject*> added;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) added.push_back(*it);
  for (ZovLaObject* c : added) {
    if (!c->isAdded()) continue;
    ZovLaObject* by = presenceRelation(model, c);
    if (!by) continue;
    model.replaceWhereAccepted(c, by, nullptr);
    getStatistics().eliminated() += 1;
    if (by->getOpCode() == ZovLaOp_True && by->isAdded()) model.removeObject(by);
    if (!model.isConsistent()) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Forbidden times of masters passed to their alternatives

void ZovLaAlternativeWithForbidTransformer::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_Alternative) == 0 || model.getOpCodeCount(ZovLaOp_ForbidTimes) == 0) return;
  std::unordered_map<const ZovLaObject*, std::int64_t> pending;
  std::unordered_map<const ZovLaObject*, bool> master;
  std::vector<ZovLaObject*> alternatives;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_Alternative); it.ok(); ++it) {
    ZovLaObject* a = *it;
    alternatives.push_back(a);
    master[a->getArgument(0)] = true;
    ZovLaObject* members = a->getArgument(1);
    for (std::int64_t i = 0; i < members->getArgumentCount(); ++i) ++pending[members->getArgument(i)];
  }
  std::vector<ZovLaObject*> ready;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntervalVar); it.ok(); ++it)
    if (master.count(*it) && pending[*it] == 0) ready.push_back(*it);
  // The forbidden-times argument of x per kind (the last in its users), or null.
  auto forbids = [](const ZovLaObject* x, ZovLaObject*(&by)[3]) {
    by[0] = by[1] = by[2] = nullptr;
    for (std::int64_t u = 0; u < x->getUserCount(); ++u) {
      ZovLaObject* f = x->getUser(u);
      if (intervalIsOp(f, ZovLaOp_ForbidTimes) && f->getArgument(0) == x && f->getSubKind() >= 0 && f->getSubKind() < 3)
        by[f->getSubKind()] = f->getArgument(1);
    }
  };
  while (!ready.empty()) {
    ZovLaObject* m = ready.back();
    ready.pop_back();
    ZovLaObject* mine[3];
    forbids(m, mine);
    for (ZovLaObject* a : alternatives) {
      if (a->getArgument(0) != m) continue;
      ZovLaObject* members = a->getArgument(1);
      for (std::int64_t i = 0; i < members->getArgumentCount(); ++i) {
        ZovLaObject* x = members->getArgument(i);
        ZovLaObject* theirs[3];
        forbids(x, theirs);
        for (int k = 0; k < 3; ++k)
          if (mine[k] && !theirs[k]) {
            model.addObject(ZovLaForbidTimes::makeForIntervalArray(&model, k, x, mine[k]));
            getStatistics().generated() += 1;
          }
        if (--pending[x] == 0 && master.count(x)) ready.push_back(x);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Weighted presences of one alternative's members

namespace {

bool isSumLike(const ZovLaObject* o) {
  int op = o->getOpCode();
  if (op == ZovLaOp_Sum || op == ZovLaOp_ScalProd) return true;
  int t = o->getTypeCode();
  return (op == ZovLaOp_Plus || op == ZovLaOp_Minus) && t >= 1 && t <= 7;
}

// Some user of e is not itself a sum (an object array counts as one when all its users are sums).
bool isTopSum(const ZovLaObject* e) {
  for (std::int64_t u = 0; u < e->getUserCount(); ++u) {
    const ZovLaObject* user = e->getUser(u);
    if (isSumLike(user)) continue;
    if (intervalIsOp(user, ZovLaOp_ObjectArray)) {
      bool allSums = user->getUserCount() > 0;
      for (std::int64_t k = 0; k < user->getUserCount(); ++k) allSums = allSums && isSumLike(user->getUser(k));
      if (allSums) continue;
    }
    return true;
  }
  return false;
}

// The cardinality of an alternative is 1 (no argument, or bounds 1 and 1).
bool cardinalityOne(const ZovLaObject* a) {
  if (a->getArgumentCount() < 3) return true;
  const ZovLaObject* k = a->getArgument(2);
  if (intervalIsOp(k, ZovLaOp_Constant)) return static_cast<const ZovLaConstant*>(k)->getValue() == 1.0;
  if (intervalIsOp(k, ZovLaOp_IntVar)) {
    const auto* v = static_cast<const ZovLaIntVar*>(k);
    return v->getMin() == 1 && v->getMax() == 1;
  }
  return false;
}

}  // namespace

void ZovLaAlternativeExprSeeker::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_IntervalPresence) == 0 || model.getOpCodeCount(ZovLaOp_Alternative) == 0) return;
  std::vector<ZovLaObject*> alternatives;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_Alternative); it.ok(); ++it) alternatives.push_back(*it);
  std::vector<ZovLaObject*> candidates;
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it)
    if (isSumLike(*it) && isTopSum(*it)) candidates.push_back(*it);
  ZovLaLinearExpr form;
  std::unordered_map<const ZovLaObject*, double> weight;
  for (ZovLaObject* e : candidates) {
    std::fesetround(FE_TONEAREST);
    form.clear();
    form.add(1, e);
    weight.clear();
    std::int64_t weighted = 0;
    for (std::int64_t i = 0; i < form.getTermCount(); ++i) {
      const ZovLaLinearExpr::Term& t = form.getTerm(i);
      if (!intervalIsOp(t.object, ZovLaOp_IntervalPresence)) continue;
      double& w = weight[t.object->getArgument(0)];
      if (w == 0 && t.coefficient != 0) ++weighted;
      w += t.coefficient;
    }
    if (weighted < 2) continue;
    bool changed = false;
    for (ZovLaObject* a : alternatives) {
      if (!cardinalityOne(a)) continue;
      ZovLaObject* members = a->getArgument(1);
      std::int64_t n = members->getArgumentCount(), nonZero = 0;
      std::vector<double> w(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) {
        auto found = weight.find(members->getArgument(i));
        w[i] = found == weight.end() ? 0 : found->second;
        nonZero += w[i] != 0 ? 1 : 0;
      }
      if (nonZero <= 1) continue;
      bool integral =
          std::all_of(w.begin(), w.end(), [](double x) { return std::floor(x) == x && std::fabs(x) <= IntegralLimit; });
      ZovLaObject* values;
      if (integral) {
        std::vector<std::int64_t> iw(w.begin(), w.end());
        values = ZovLaIntArray::make(&model, n, iw.data());
      } else {
        values = ZovLaFloatArray::make(&model, n, w.data());
      }
      ZovLaObject* expr =
          integral ? static_cast<ZovLaObject*>(ZovLaAlternativeExpr::make(&model, a->getArgument(0), members, values))
                   : ZovLaAlternativeExpr::makeFloat(&model, a->getArgument(0), members, values);
      form.appendRawTerm(1, expr);
      for (std::int64_t i = 0; i < n; ++i) weight[members->getArgument(i)] = 0;
      changed = true;
    }
    if (!changed) continue;
    ZovLaLinearExpr kept;
    kept.setConstant(form.getConstant());
    for (std::int64_t i = 0; i < form.getTermCount(); ++i) {
      const ZovLaLinearExpr::Term& t = form.getTerm(i);
      if (intervalIsOp(t.object, ZovLaOp_IntervalPresence)) {
        auto found = weight.find(t.object->getArgument(0));
        if (found != weight.end() && found->second == 0) continue;
      }
      kept.appendRawTerm(t.coefficient, t.object);
    }
    if (ZovLaObject* by = kept.makeExpr(&model)) model.replace(e, by);
  }
}
