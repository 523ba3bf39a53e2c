// The simplifier's rule of interval maps (isomorphisms and the internal multi-span form): entries
// of absent slaves take the absent value, and the presence counts of the two sets decide pairs,
// presences and absences.
#include <cstdint>
#include <vector>

#include "pass_support.h"
#include "simplifier_rules.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

// Gives null for an element that is not an interval variable, so callers test the result before
// using it. The exceptions are positions already known to hold an interval, such as a pick of
// countSet.
ZovLaIntervalVar* intervalAt(ZovLaObject* array, std::int64_t i) {
  ZovLaObject* o = array->getArgument(i);
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<ZovLaIntervalVar*>(o) : nullptr;
}

// Always present <= possible, since a present interval is counted in both. For absent, optional,
// present, optional: possible = 3, present = 1, pick = 2. The pick stays -1 only when possible is
// 0.
struct SetCount {
  std::int64_t possible = 0, present = 0;
  std::int64_t pick = -1;  // the last present interval, else the first optional one
};

SetCount countSet(ZovLaObject* array) {
  SetCount c;
  std::int64_t firstOptional = -1;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) {
    const ZovLaIntervalVar* v = intervalAt(array, i);
    if (!v || v->isAbsent()) continue;
    ++c.possible;
    if (v->isPresent()) {
      ++c.present;
      c.pick = i;
    } else if (firstOptional < 0) {
      firstOptional = i;
    }
  }
  if (c.pick < 0) c.pick = firstOptional;
  return c;
}

// An added equality of the entry with the constant v exists.
bool isTiedTo(const ZovLaObject* entry, double v) {
  // Looks through the users of the entry for an equality still posted at top level, with the
  // constant on either side. It keeps fixEntry and the pair case of run from posting the same
  // equality again.
  for (std::int64_t u = 0; u < entry->getUserCount(); ++u) {
    const ZovLaObject* e = entry->getUser(u);
    if (!isOp(e, ZovLaOp_Equal) || !e->isAdded()) continue;
    const ZovLaObject* other = e->getArgument(0) == entry ? e->getArgument(1) : e->getArgument(0);
    if (const ZovLaConstant* c = asConstant(other); c && c->getValue() == v) return true;
  }
  return false;
}

// Positions in set1 are the values of the map: entry i holds the position of the interval matched
// with slave i of set2, or z when that slave is absent.
struct MapRule {
  ZovLaSimplifier& s;
  ZovLaObject* o;
  ZovLaModel* model;
  ZovLaObject* set1;
  ZovLaObject* set2;
  ZovLaObject* map;  // one entry per interval of set2, or null
  std::int64_t z;

  ZovLaObject* entry(std::int64_t i) const { return map ? map->getArgument(i) : nullptr; }
  void tie(ZovLaObject* e, ZovLaObject* value) {
    model->addObject(ZovLaEqual::make(model, e, value));
    s.tellTraversal();
  }
  // The entry of slave i takes the absent value.
  void fixEntry(std::int64_t i) {
    // Without a map there is nothing to fix, so callers need not test for one.
    ZovLaObject* e = entry(i);
    if (!e || isTiedTo(e, static_cast<double>(z))) return;
    tie(e, ZovLaConstant::make(model, static_cast<double>(z)));
  }
  // Element i of set2 must be an interval variable: the result of intervalAt is used untested.
  void absentSlave(std::int64_t i) {
    intervalAt(set2, i)->setAbsent(o);
    fixEntry(i);
  }
  // The result is compacted: its positions are not those of the array, so they must not serve as
  // map values.
  std::vector<ZovLaObject*> possible(ZovLaObject* array) const {
    std::vector<ZovLaObject*> out;
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
      if (const ZovLaIntervalVar* v = intervalAt(array, i); v && !v->isAbsent()) out.push_back(array->getArgument(i));
    return out;
  }
  ZovLaObject* arrayOf(const std::vector<ZovLaObject*>& items) const {
    return ZovLaIntervalVarArray::make(model, static_cast<std::int64_t>(items.size()), items.data());
  }

  void run() {
    const std::int64_t n1 = set1->getArgumentCount(), n2 = set2->getArgumentCount();
    // Runs before the sub-kind test, so entries of slaves already absent are fixed for both forms,
    // and the later cases need not handle them.
    for (std::int64_t i = 0; i < n2; ++i)
      if (const ZovLaIntervalVar* v = intervalAt(set2, i); v && v->isAbsent()) fixEntry(i);
    if (o->getSubKind() == 0) return;
    const SetCount c1 = countSet(set1), c2 = countSet(set2);
    // The matching is one to one, so both sets end with the same number of present intervals: at
    // least the larger present count, at most the smaller possible count. With 2 present in set1
    // and 1 possible in set2, 1 < 2 and the model is inconsistent.
    if (std::min(c1.possible, c2.possible) < std::max(c1.present, c2.present)) {
      model->setInconsistent(o);
      return;
    }
    // The test above leaves no present interval in set1 here, so making them all absent
    // contradicts nothing.
    if (c2.possible == 0) {
      for (std::int64_t i = 0; i < n1; ++i)
        if (ZovLaIntervalVar* v = intervalAt(set1, i)) v->setAbsent(o);
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    if (c1.possible == 0) {
      for (std::int64_t i = 0; i < n2; ++i)
        if (intervalAt(set2, i)) absentSlave(i);
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // Both possible counts are now above 0, so both picks are valid positions of interval
    // variables.
    ZovLaIntervalVar* i1 = intervalAt(set1, c1.pick);
    ZovLaIntervalVar* i2 = intervalAt(set2, c2.pick);
    // One side has a single candidate and the other a single present interval, so these two must
    // match. With set1 {optional, present} and set2 {optional}, the slave becomes present, the
    // first interval absent, and the entry 1.
    if ((c2.possible == 1 && c1.present == 1) || (c2.present == 1 && c1.possible == 1)) {
      i1->setPresent(o);
      i2->setPresent(o);
      for (std::int64_t i = 0; i < n2; ++i)
        if (ZovLaIntervalVar* v = intervalAt(set2, i); v && v != i2 && !v->isAbsent()) absentSlave(i);
      for (std::int64_t i = 0; i < n1; ++i)
        if (ZovLaIntervalVar* v = intervalAt(set1, i); v && v != i1) v->setAbsent(o);
      if (map && !isTiedTo(entry(c2.pick), static_cast<double>(c1.pick)))
        tie(entry(c2.pick), ZovLaConstant::make(model, static_cast<double>(c1.pick)));
      i1->sameDomainAs(i2, true, true, o);
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // No slave is present here, as the pair case took that. Each possible slave either matches i1
    // or is absent.
    if (c1.possible == 1) {
      if (map) {
        for (std::int64_t i = 0; i < n2; ++i) {
          const ZovLaIntervalVar* l = intervalAt(set2, i);
          if (!l || l->isAbsent() || (c2.possible == 1 && i != c2.pick)) continue;
          ZovLaObject* value;
          // When the position equals z, both outcomes give the same entry and a constant is
          // enough.
          if (c1.pick == z) {
            value = ZovLaConstant::make(model, static_cast<double>(z));
          } else {
            // z + presenceOf(l) x (position of i1 - z)
            ZovLaObject* step =
                ZovLaTimes::make(model, ZovLaIntervalPresence::make(model, const_cast<ZovLaIntervalVar*>(l)),
                                 ZovLaConstant::make(model, static_cast<double>(c1.pick - z)));
            // With z = -1 and i1 at position 2, the step is 3 times the presence: a present slave
            // gives 2, an absent one -1.
            value = ZovLaPlus::make(model, ZovLaConstant::make(model, static_cast<double>(z)), step);
          }
          tie(entry(i), value);
        }
      }
      if (c2.possible == 1) {
        i1->sameDomainAs(i2, true, true, o);
      } else {
        model->addObject(ZovLaAlternative::make(model, i1, arrayOf(possible(set2)), nullptr));
      }
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // At least two intervals of set1 are possible here and none is present.
    if (c2.possible == 1) {
      if (map) {
        std::vector<ZovLaObject*> terms;
        for (std::int64_t i = 0; i < n1; ++i)
          if (ZovLaIntervalVar* l = intervalAt(set1, i); l && !l->isAbsent())
            terms.push_back(ZovLaTimes::make(model, ZovLaIntervalPresence::make(model, l),
                                             ZovLaConstant::make(model, static_cast<double>(i))));
        ZovLaObject* array = ZovLaObjectArray::make(model, static_cast<std::int64_t>(terms.size()), terms.data());
        tie(entry(c2.pick), ZovLaMax::make(model, array));
      }
      model->addObject(ZovLaAlternative::make(model, i2, arrayOf(possible(set1)), nullptr));
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // Each possible interval of set1 is needed to match a present slave. With 2 possible, 1
    // present in set1 and 3 possible, 2 present in set2, the third slave becomes absent and the
    // optional interval of set1 present.
    if (c1.possible == c2.present) {
      if (c1.possible < c2.possible)
        for (std::int64_t i = 0; i < n2; ++i)
          if (ZovLaIntervalVar* v = intervalAt(set2, i); v && v->isOptional()) absentSlave(i);
      if (c1.present < c2.present)
        for (std::int64_t i = 0; i < n1; ++i)
          if (ZovLaIntervalVar* v = intervalAt(set1, i); v && !v->isAbsent()) v->setPresent(o);
      s.tellTraversal();
      // The constraint stays, because the counts settle who is present but not who matches whom.
      return;
    }
    // The converse: every possible slave is needed, so the intervals of set1 that are not present
    // become absent and the optional slaves present. The constraint stays here too.
    if (c1.present == c2.possible) {
      if (c2.possible < c1.possible)
        for (std::int64_t i = 0; i < n1; ++i)
          if (ZovLaIntervalVar* v = intervalAt(set1, i); v && !v->isPresent()) v->setAbsent(o);
      if (c2.present < c1.present)
        for (std::int64_t i = 0; i < n2; ++i)
          if (ZovLaIntervalVar* v = intervalAt(set2, i); v && !v->isAbsent()) v->setPresent(o);
      s.tellTraversal();
    }
  }
};

}  // namespace

// The third argument, the map, is optional; the first plain integer of the constraint is the
// absent value z.
void zov_presolve::simplifyIntervalMap(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaObject* map = o->getArgumentCount() > 2 ? o->getArgument(2) : nullptr;
  MapRule rule{s, o, s.getModel(), o->getArgument(0), o->getArgument(1), map, o->getPlainInt(0)};
  rule.run();
}
