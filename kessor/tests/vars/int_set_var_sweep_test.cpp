// Random models over several integer set variables, searched to the end and compared with the
// enumeration of every subset of their universes. Universes have holes, negative values, values
// near the engine's limits and may be empty. The relations between the sets (subset, equality,
// disjointness, union, intersection, difference, and links between two values of one set) are
// propagators of this test that read only the variables' deltas, so that every change a variable
// fails to report leaves a wrong solution; the cardinalities meet the engine's comparisons, its
// membership constraints and their truth values. Constraints are posted at the root, in edit mode
// or by a goal inside the search; the search branches on values and on cardinalities.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "solver/random_cp_models.h"
#include "test_sizes.h"
#include "test_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/set/member.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_set_var.h"
#include "zovp/vars/int_var_goals.h"

namespace int_set_var_sweep {

using Values = std::vector<std::int64_t>;

// ---- the models ---------------------------------------------------------------------------------

enum class Kind {
  Relation,     // for every v: the bits (v + shift_i in set_i) form an allowed pattern
  Fixed,        // value required, value removed or range removed
  CardRange,    // |A| in [lo, hi]
  CardCompare,  // |A| == |B|, |A| <= |B|, |A| != |B|
  CardMember,   // |A| in values, or not in them
  Reified       // truth(first) == truth(second), or !=, of two cardinality conditions
};

struct Condition {
  int kind = 0;  // 0 member, 1 not member, 2 range
  int set = 0;
  Values values;  // member: the list (repeats allowed); range: lo, hi
};

struct Constraint {
  Kind kind = Kind::Relation;
  std::vector<int> sets;
  Values shifts;
  std::uint32_t allowed = 0;  // relation: bit p set when pattern p (bit i for literal i) is allowed
  std::string name;
  int op = 0;  // fixed: 0 require, 1 remove, 2 remove range; compare: 0 ==, 1 <=, 2 !=; reified: 0 ==, 1 !=
  Values values;
  Condition first, second;
};

struct Model {
  std::vector<Values> universes;  // sorted, distinct
  std::vector<Constraint> constraints;
};

using Assignment = std::vector<Values>;  // one sorted subset per set variable

bool contains(const Values& s, std::int64_t v) { return std::binary_search(s.begin(), s.end(), v); }

bool conditionHolds(const Condition& c, const Assignment& a) {
  const auto n = static_cast<std::int64_t>(a[static_cast<std::size_t>(c.set)].size());
  if (c.kind == 2) return c.values[0] <= n && n <= c.values[1];
  const bool in = std::find(c.values.begin(), c.values.end(), n) != c.values.end();
  return c.kind == 0 ? in : !in;
}

// The keys v at which a relation may see a member: v + shift_i in set i.
Values relationKeys(const Model& m, const Constraint& c) {
  std::set<std::int64_t> keys;
  for (std::size_t i = 0; i < c.sets.size(); ++i)
    for (std::int64_t v : m.universes[static_cast<std::size_t>(c.sets[i])]) keys.insert(v - c.shifts[i]);
  return Values(keys.begin(), keys.end());
}

bool holds(const Model& m, const Constraint& c, const Assignment& a) {
  auto set = [&](int i) -> const Values& { return a[static_cast<std::size_t>(i)]; };
  auto size = [&](int i) { return static_cast<std::int64_t>(set(i).size()); };
  switch (c.kind) {
    case Kind::Relation:
      for (std::int64_t v : relationKeys(m, c)) {
        std::uint32_t p = 0;
        for (std::size_t i = 0; i < c.sets.size(); ++i)
          if (contains(set(c.sets[i]), v + c.shifts[i])) p |= 1u << i;
        if (!(c.allowed >> p & 1)) return false;
      }
      return true;
    case Kind::Fixed:
      if (c.op == 0) return contains(set(c.sets[0]), c.values[0]);
      if (c.op == 1) return !contains(set(c.sets[0]), c.values[0]);
      return std::none_of(set(c.sets[0]).begin(), set(c.sets[0]).end(),
                          [&](std::int64_t v) { return c.values[0] <= v && v <= c.values[1]; });
    case Kind::CardRange:
      return c.values[0] <= size(c.sets[0]) && size(c.sets[0]) <= c.values[1];
    case Kind::CardCompare:
      return c.op == 0   ? size(c.sets[0]) == size(c.sets[1])
             : c.op == 1 ? size(c.sets[0]) <= size(c.sets[1])
                         : size(c.sets[0]) != size(c.sets[1]);
    case Kind::CardMember:
      return conditionHolds(c.first, a);
    case Kind::Reified:
      return (conditionHolds(c.first, a) == conditionHolds(c.second, a)) == (c.op == 0);
  }
  return false;
}

std::set<Assignment> enumerate(const Model& m) {
  std::set<Assignment> out;
  Assignment a(m.universes.size());
  auto walk = [&](auto&& self, std::size_t i) -> void {
    if (i == a.size()) {
      if (std::all_of(m.constraints.begin(), m.constraints.end(), [&](const Constraint& c) { return holds(m, c, a); }))
        out.insert(a);
      return;
    }
    const Values& u = m.universes[i];
    for (std::uint32_t bits = 0; bits < (1u << u.size()); ++bits) {
      a[i].clear();
      for (std::size_t k = 0; k < u.size(); ++k)
        if (bits >> k & 1) a[i].push_back(u[k]);
      self(self, i + 1);
    }
  };
  walk(walk, 0);
  return out;
}

using random_cp_models::Gen;

// The relations between the sets: for two literals, bit 0 is the first and bit 1 the second; for
// three, bit 2 is the third (the result).
struct RelationKind {
  const char* name;
  int literals;
  std::uint32_t allowed;
};
const RelationKind relationKinds[] = {
    {"subset", 2, 0b1011},                  // a <= b
    {"equal", 2, 0b1001},                   // a == b
    {"disjoint", 2, 0b0111},                // !(a && b)
    {"union", 3, 0b10101001},               // c == a || b
    {"intersection", 3, 0b10000111},        // c == a && b
    {"difference", 3, 0b01001101},          // c == a && !b
    {"exactly one or none", 3, 0b00010111}  // at most one of three
};

// Values of the universes: small ones with holes, negative ones, and some near the engine's
// limits, so that shifted literals and ranges meet the ends.
const std::int64_t bigValues[] = {9007199254740990, -9007199254740990, 1LL << 40, -(1LL << 40) - 1};

Model randomModel(std::uint64_t seed, int maxBits) {
  Gen g(seed);
  Model m;
  const int n = static_cast<int>(g.in(1, 3));
  Values pool;
  for (std::int64_t v = -4; v <= 5; ++v)
    if (g.chance(60)) pool.push_back(v);
  if (g.chance(30)) pool.push_back(bigValues[g.in(0, 3)]);
  if (pool.empty()) pool.push_back(0);
  std::sort(pool.begin(), pool.end());
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    Values u;
    const int room = std::max(0, std::min<int>(5, (maxBits - bits) / (n - i)));
    if (!g.chance(8))
      for (std::int64_t v : pool)
        if (static_cast<int>(u.size()) < room && g.chance(55)) u.push_back(v);
    bits += static_cast<int>(u.size());
    m.universes.push_back(u);
  }
  auto anySet = [&] { return static_cast<int>(g.in(0, n - 1)); };
  auto anyValue = [&] {
    return g.chance(85) ? pool[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(pool.size()) - 1))]
                        : g.in(-6, 7);
  };
  auto condition = [&] {
    Condition c;
    c.kind = static_cast<int>(g.in(0, 2));
    c.set = anySet();
    const auto top = static_cast<std::int64_t>(m.universes[static_cast<std::size_t>(c.set)].size());
    if (c.kind == 2) {
      c.values = {g.in(-1, top + 1), 0};
      c.values[1] = c.values[0] + g.in(-1, 2);
    } else {
      for (std::int64_t k = 0, count = g.in(0, 3); k < count; ++k) c.values.push_back(g.in(-1, top + 1));
    }
    return c;
  };
  const int count = static_cast<int>(g.in(1, 4));
  for (int k = 0; k < count; ++k) {
    Constraint c;
    const std::int64_t pick = g.in(0, 99);
    if (pick < 45) {
      c.kind = Kind::Relation;
      const RelationKind& r = relationKinds[g.in(0, std::size(relationKinds) - 1)];
      c.name = r.name;
      c.allowed = r.allowed;
      for (int i = 0; i < r.literals; ++i) {
        c.sets.push_back(anySet());
        c.shifts.push_back(g.chance(75) ? 0 : g.in(-2, 2));
      }
      // Two literals of one set at one shift would be one literal.
      bool same = false;
      for (std::size_t i = 0; i < c.sets.size(); ++i)
        for (std::size_t j = i + 1; j < c.sets.size(); ++j)
          same = same || (c.sets[i] == c.sets[j] && c.shifts[i] == c.shifts[j]);
      if (same) c.shifts.back() += c.shifts.back() >= 0 ? 3 : -3;
    } else if (pick < 55) {
      c.kind = Kind::Fixed;
      c.op = static_cast<int>(g.in(0, 2));
      c.sets = {anySet()};
      c.values = {anyValue()};
      if (c.op == 2) c.values.push_back(std::min<std::int64_t>(c.values[0] + g.in(0, 3), ZovIntMax));
      // Now and then a range reaching an end of the engine's integers.
      if (c.op == 2 && g.chance(25)) c.values[g.in(0, 1)] = g.chance(50) ? -ZovIntMax : ZovIntMax;
      if (c.op == 2 && c.values[0] > c.values[1]) std::swap(c.values[0], c.values[1]);
    } else if (pick < 65) {
      c.kind = Kind::CardRange;
      c.sets = {anySet()};
      const auto top = static_cast<std::int64_t>(m.universes[static_cast<std::size_t>(c.sets[0])].size());
      c.values = {g.in(-1, top), 0};
      c.values[1] = c.values[0] + g.in(0, 2);
    } else if (pick < 75) {
      c.kind = Kind::CardCompare;
      c.sets = {anySet(), anySet()};
      c.op = static_cast<int>(g.in(0, 2));
    } else if (pick < 87) {
      c.kind = Kind::CardMember;
      c.first = condition();
      if (c.first.kind == 2) c.first.kind = 0;
    } else {
      c.kind = Kind::Reified;
      c.op = static_cast<int>(g.in(0, 1));
      c.first = condition();
      c.second = condition();
    }
    m.constraints.push_back(c);
  }
  return m;
}

std::string describe(const Model& m) {
  std::ostringstream os;
  for (std::size_t i = 0; i < m.universes.size(); ++i) {
    os << "S" << i << " over {";
    for (std::int64_t v : m.universes[i]) os << " " << v;
    os << " }\n";
  }
  auto condition = [&](const Condition& c) {
    std::ostringstream cs;
    cs << "|S" << c.set << "| " << (c.kind == 0 ? "in" : c.kind == 1 ? "not in" : "in range");
    for (std::int64_t v : c.values) cs << " " << v;
    return cs.str();
  };
  for (const Constraint& c : m.constraints) {
    switch (c.kind) {
      case Kind::Relation:
        os << c.name << " of";
        for (std::size_t i = 0; i < c.sets.size(); ++i) os << " S" << c.sets[i] << "(v+" << c.shifts[i] << ")";
        break;
      case Kind::Fixed:
        os << (c.op == 0 ? "require" : c.op == 1 ? "remove" : "remove range") << " S" << c.sets[0];
        for (std::int64_t v : c.values) os << " " << v;
        break;
      case Kind::CardRange:
        os << "|S" << c.sets[0] << "| in [" << c.values[0] << ", " << c.values[1] << "]";
        break;
      case Kind::CardCompare:
        os << "|S" << c.sets[0] << "| " << (c.op == 0 ? "==" : c.op == 1 ? "<=" : "!=") << " |S" << c.sets[1] << "|";
        break;
      case Kind::CardMember:
        os << condition(c.first);
        break;
      case Kind::Reified:
        os << "truth(" << condition(c.first) << ") " << (c.op == 0 ? "==" : "!=") << " truth(" << condition(c.second)
           << ")";
        break;
    }
    os << "\n";
  }
  return os.str();
}

// ---- the engine side ----------------------------------------------------------------------------

using Sets = std::vector<ZovKSRIntSetVarI*>;

// The relation of one constraint, propagated value by value: the literals of a key take the values
// of the allowed patterns that agree with what is decided. A demon per literal reads the changes
// of its set from the deltas and propagates the keys they touch.
class SetRelationI : public ZovKSRConstraintI {
public:
  // The arrays are copied onto the manager's heap (engine objects are never destroyed).
  SetRelationI(ZovManagerI* m, const Sets& sets, const Values& shifts, std::uint32_t allowed, const Values& keys)
      : ZovKSRConstraintI(m),
        n_(sets.size()),
        sets_(copy(m, sets)),
        shifts_(copy(m, shifts)),
        allowed_(allowed),
        keyCount_(keys.size()),
        keys_(copy(m, keys)) {}
  template <class T>
  static T* copy(ZovManagerI* m, const std::vector<T>& v) {
    auto* out = static_cast<T*>(m->alloc(std::max<std::size_t>(1, v.size()) * sizeof(T)));
    std::copy(v.begin(), v.end(), out);
    return out;
  }
  void post() override;
  // Every key once, at posting.
  void propagate() override {
    for (std::size_t k = 0; k < keyCount_; ++k) propagateKey(keys_[k]);
  }
  void propagateKey(std::int64_t v) {
    const std::size_t n = n_;
    std::uint32_t can0 = 0, can1 = 0;
    for (std::uint32_t p = 0; p < (1u << n); ++p) {
      if (!(allowed_ >> p & 1)) continue;
      bool agrees = true;
      for (std::size_t i = 0; i < n && agrees; ++i) {
        const bool bit = p >> i & 1;
        const std::int64_t w = v + shifts_[i];
        agrees = bit ? sets_[i]->isPossible(w) : !sets_[i]->isRequired(w);
      }
      if (!agrees) continue;
      can1 |= p;
      can0 |= ~p & ((1u << n) - 1);
    }
    if (can0 == 0 && can1 == 0) manager_->fail();
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t w = v + shifts_[i];
      if (!(can1 >> i & 1))
        sets_[i]->removePossible(w);
      else if (!(can0 >> i & 1))
        sets_[i]->addRequired(w);
    }
  }
  // The keys that the changes of literal i's set touch, propagated while the deltas are read
  // (nothing held on the heap: a failure leaves by a jump). A change this makes to the set itself
  // is deferred by the set until its demons have run, so the deltas stay as they are.
  void changed(std::size_t i) {
    std::int64_t w;
    ZovKSRIntDeltaPossibleIterator removed(sets_[i]);
    while (removed.next(w)) propagateKey(w - shifts_[i]);
    ZovKSRIntDeltaRequiredIterator added(sets_[i]);
    while (added.next(w)) propagateKey(w - shifts_[i]);
  }

private:
  std::size_t n_;
  ZovKSRIntSetVarI** sets_;
  std::int64_t* shifts_;
  std::uint32_t allowed_;
  std::size_t keyCount_;
  std::int64_t* keys_;
};

class SetLiteralDemonI : public ZovKSRDemonI {
public:
  SetLiteralDemonI(SetRelationI* owner, std::size_t i) : ZovKSRDemonI(owner->getManager()), owner_(owner), i_(i) {}
  void propagate() override { owner_->changed(i_); }

private:
  SetRelationI* owner_;
  std::size_t i_;
};

void SetRelationI::post() {
  for (std::size_t i = 0; i < n_; ++i) sets_[i]->whenDomain(manager_->make<SetLiteralDemonI>(this, i));
}

// A value required or removed, or a range removed, when the constraint is posted.
class SetFixI : public ZovKSRConstraintI {
public:
  SetFixI(ZovKSRIntSetVarI* s, int op, std::int64_t a, std::int64_t b)
      : ZovKSRConstraintI(s->getManager()), s_(s), op_(op), a_(a), b_(b) {}
  void post() override {}
  void propagate() override {
    if (op_ == 0)
      s_->addRequired(a_);
    else if (op_ == 1)
      s_->removePossible(a_);
    else
      s_->removePossibleRange(a_, b_);
  }

private:
  ZovKSRIntSetVarI* s_;
  int op_;
  std::int64_t a_, b_;
};

ZovKSRIntArray arrayOf(ZovManagerI& m, const Values& v) {
  return ZovKSRIntArray(&m, static_cast<std::int64_t>(v.size()), v.data());
}

ZovKSRConstraintI* conditionOf(ZovManagerI& m, const Sets& s, const Condition& c) {
  ZovKSRIntVarI* card = s[static_cast<std::size_t>(c.set)]->getCardinality();
  if (c.kind == 2) return ZovKSRRange(card, c.values[0], c.values[1]);
  return c.kind == 0 ? ZovKSRMakeMember(card, arrayOf(m, c.values)) : ZovKSRMakeNotMember(card, arrayOf(m, c.values));
}

// The model's constraints into out, which the caller holds (a failure inside a search leaves by a
// jump).
void post(ZovManagerI& m, const Sets& s, const Model& model, std::vector<ZovKSRConstraintI*>& out) {
  auto card = [&](int i) { return s[static_cast<std::size_t>(i)]->getCardinality(); };
  for (const Constraint& c : model.constraints) {
    switch (c.kind) {
      case Kind::Relation: {
        Sets sets;
        for (int i : c.sets) sets.push_back(s[static_cast<std::size_t>(i)]);
        out.push_back(m.make<SetRelationI>(&m, sets, c.shifts, c.allowed, relationKeys(model, c)));
        break;
      }
      case Kind::Fixed:
        out.push_back(m.make<SetFixI>(s[static_cast<std::size_t>(c.sets[0])], c.op, c.values[0],
                                      c.values.size() > 1 ? c.values[1] : c.values[0]));
        break;
      case Kind::CardRange:
        out.push_back(ZovKSRRange(card(c.sets[0]), c.values[0], c.values[1]));
        break;
      case Kind::CardCompare:
        out.push_back(c.op == 0   ? ZovKSREq(card(c.sets[0]), card(c.sets[1]))
                      : c.op == 1 ? ZovKSRLe(card(c.sets[0]), card(c.sets[1]))
                                  : ZovKSRNeq(card(c.sets[0]), card(c.sets[1])));
        break;
      case Kind::CardMember:
        out.push_back(conditionOf(m, s, c.first));
        break;
      case Kind::Reified: {
        ZovKSRIntVarI* a = conditionOf(m, s, c.first)->getBooleanVar();
        ZovKSRIntVarI* b = conditionOf(m, s, c.second)->getBooleanVar();
        out.push_back(c.op == 0 ? ZovKSREq(a, b) : ZovKSRNeq(a, b));
        break;
      }
    }
  }
}

Values members(const ZovKSRIntSetVarI* s, bool required) {
  Values out;
  const ZovKSRIntSetI* u = s->getUniverse();
  for (std::int64_t i = 0; i < u->getCount(); ++i) {
    const std::int64_t v = u->valueAt(i);
    if (required ? s->isRequired(v) : s->isPossible(v)) out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The search: a random open value of a random set is required or removed first, or now and then a
// cardinality is split at its minimum; the first `decisions` choices only when `decisions` is
// positive, then the goal ends (the rest is another goal's). Solutions are recorded when every set
// is bound.
struct SearchState {
  Sets* sets;
  std::mt19937_64* rng;
  std::vector<Assignment>* found;
};

class LabelSetsI : public ZovKSRGoalI {
public:
  LabelSetsI(ZovManagerI* m, SearchState* state, int decisions)
      : ZovKSRGoalI(m), state_(state), decisions_(decisions) {}
  ZovKSRGoalI* execute() override {
    std::mt19937_64& rng = *state_->rng;
    std::vector<std::pair<ZovKSRIntSetVarI*, std::int64_t>> open;
    std::vector<ZovKSRIntVarI*> cards;
    for (ZovKSRIntSetVarI* s : *state_->sets) {
      if (!s->getCardinality()->isFixed()) cards.push_back(s->getCardinality());
      for (std::int64_t v : members(s, false))
        if (!s->isRequired(v)) open.emplace_back(s, v);
    }
    if (decisions_ > 0 && (open.empty() || decisions_ == 1)) return nullptr;
    if (open.empty()) {
      Assignment a;
      for (ZovKSRIntSetVarI* s : *state_->sets) {
        EXPECT_TRUE(s->isBound());
        EXPECT_TRUE(s->getCardinality()->isFixed());
        a.push_back(members(s, true));
        EXPECT_EQ(static_cast<std::int64_t>(a.back().size()), s->getCardinality()->getMin());
      }
      state_->found->push_back(a);
      return nullptr;
    }
    ZovKSRGoalI* again = manager_->make<LabelSetsI>(manager_, state_, decisions_ > 0 ? decisions_ - 1 : 0);
    ZovKSRGoalI *left, *right;
    if (!cards.empty() && rng() % 4 == 0) {
      ZovKSRIntVarI* c = cards[rng() % cards.size()];
      left = ZovKSRSetValue(c, c->getMin());
      right = ZovKSRRemoveValue(c, c->getMin());
    } else {
      auto [s, v] = open[rng() % open.size()];
      left = makeDecision(s, v, true);
      right = makeDecision(s, v, false);
    }
    if (rng() % 2) std::swap(left, right);
    return ZovOr(ZovAnd(left, again), ZovAnd(right, again));
  }
  ZovKSRGoalI* makeDecision(ZovKSRIntSetVarI* s, std::int64_t v, bool require);

private:
  SearchState* state_;
  int decisions_;
};

class DecideI : public ZovKSRGoalI {
public:
  DecideI(ZovKSRIntSetVarI* s, std::int64_t v, bool require)
      : ZovKSRGoalI(s->getManager()), s_(s), v_(v), require_(require) {}
  ZovKSRGoalI* execute() override {
    if (require_)
      s_->addRequired(v_);
    else
      s_->removePossible(v_);
    return nullptr;
  }

private:
  ZovKSRIntSetVarI* s_;
  std::int64_t v_;
  bool require_;
};

ZovKSRGoalI* LabelSetsI::makeDecision(ZovKSRIntSetVarI* s, std::int64_t v, bool require) {
  return manager_->make<DecideI>(s, v, require);
}

// The sets made at the root and their constraints posted at the root, in edit mode or by a goal
// inside the search, or the sets and their constraints made by a goal.
enum class Posting { Root, EditMode, InSearch, MadeInSearch };
const char* nameOf(Posting p) {
  static const char* names[] = {"at the root", "in edit mode", "in search", "sets made in search"};
  return names[static_cast<int>(p)];
}

struct Run {
  std::vector<Assignment> found;
  bool rootFailed = false;
  // After the first propagation of a root posting: each set's required and possible values.
  std::vector<std::pair<Values, Values>> rootSets;
};

Run solve(const Model& model, Posting posting, std::uint64_t seed) {
  ZovManagerI m;
  if (posting != Posting::EditMode) m.leaveEditMode();
  Sets sets;
  std::mt19937_64 rng(seed);
  // The universe's values given in any order, one of them now and then twice.
  std::vector<Values> given;
  for (const Values& u : model.universes) {
    given.push_back(u);
    std::shuffle(given.back().begin(), given.back().end(), rng);
    if (!u.empty() && rng() % 4 == 0) given.back().push_back(u[rng() % u.size()]);
  }
  auto makeSets = [](ZovManagerI& mm, const std::vector<Values>& universes, Sets& out) {
    out.clear();
    for (const Values& u : universes)
      out.push_back(mm.make<ZovKSRIntSetVarI>(&mm, static_cast<std::int64_t>(u.size()), u.data()));
  };
  if (posting != Posting::MadeInSearch) makeSets(m, given, sets);
  Run run;
  SearchState state{&sets, &rng, &run.found};
  if (posting == Posting::Root || posting == Posting::EditMode) {
    try {
      std::vector<ZovKSRConstraintI*> made;
      post(m, sets, model, made);
      for (ZovKSRConstraintI* c : made) m.add(c);
      if (posting == Posting::EditMode) m.leaveEditMode();
    } catch (ZovKSRFailException&) {
      run.rootFailed = true;
      return run;
    }
    for (ZovKSRIntSetVarI* s : sets) run.rootSets.emplace_back(members(s, true), members(s, false));
  }
  // The constraints made inside the search are held outside it: a failure leaves by a jump.
  struct Context {
    const Model* model;
    Sets* sets;
    std::vector<ZovKSRConstraintI*> made;
    const std::vector<Values>* universes;
    void (*makeSets)(ZovManagerI&, const std::vector<Values>&, Sets&);
  } context{&model, &sets, {}, posting == Posting::MadeInSearch ? &given : nullptr, makeSets};
  auto postGoal = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto* c = static_cast<Context*>(data);
    if (c->universes) c->makeSets(*mm, *c->universes, *c->sets);
    c->made.clear();
    post(*mm, *c->sets, *c->model, c->made);
    for (ZovKSRConstraintI* k : c->made) mm->add(k);
    return nullptr;
  };
  ZovKSRGoalI* goal = m.make<LabelSetsI>(&m, &state, 0);
  if (posting == Posting::InSearch)
    goal =
        ZovAnd3(m.make<LabelSetsI>(&m, &state, 1 + static_cast<int>(seed % 3)), makeGoal(&m, postGoal, &context), goal);
  if (posting == Posting::MadeInSearch) goal = ZovAnd(makeGoal(&m, postGoal, &context), goal);
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next()) {
  }
  s->end();
  return run;
}

std::string describe(const Assignment& a) {
  std::ostringstream os;
  for (const Values& s : a) {
    os << "{";
    for (std::int64_t v : s) os << " " << v;
    os << " }";
  }
  return os.str();
}

std::string describe(const std::set<Assignment>& all) {
  std::ostringstream os;
  os << all.size() << " solutions:";
  int shown = 0;
  for (const Assignment& a : all) {
    if (++shown > 8) {
      os << " ...";
      break;
    }
    os << " " << describe(a);
  }
  return os.str();
}

int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// One model under every posting: each solution once, the enumeration's; after a root posting no
// value that some solution takes is removed, and none that some solution lacks is required.
void check(const Model& model, std::uint64_t seed) {
  SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(model));
  const std::set<Assignment> expected = enumerate(model);
  for (Posting p : {Posting::Root, Posting::EditMode, Posting::InSearch, Posting::MadeInSearch}) {
    SCOPED_TRACE(nameOf(p));
    const int before = failures();
    const Run run = solve(model, p, seed);
    const std::set<Assignment> distinct(run.found.begin(), run.found.end());
    EXPECT_EQ(distinct.size(), run.found.size()) << "a solution came twice";
    EXPECT_EQ(distinct, expected) << "found " << describe(distinct) << "\nexpected " << describe(expected);
    if (run.rootFailed) {
      EXPECT_TRUE(expected.empty()) << "the root propagation failed a feasible model";
    }
    if (!run.rootFailed && (p == Posting::Root || p == Posting::EditMode) && !expected.empty()) {
      // The first propagation never removes a value some solution takes, nor requires one some
      // solution lacks.
      for (std::size_t i = 0; i < model.universes.size(); ++i) {
        for (std::int64_t v : run.rootSets[i].first)
          for (const Assignment& a : expected) {
            EXPECT_TRUE(contains(a[i], v)) << "S" << i << " requires " << v;
          }
        for (const Assignment& a : expected)
          for (std::int64_t v : a[i]) {
            EXPECT_TRUE(contains(run.rootSets[i].second, v)) << "S" << i << " lost " << v;
          }
      }
    }
    if (failures() > before) return;
  }
}

TEST(IntSetVarSweep, SolutionsAgreeWithEnumeration) {
  const int models = sized(2000, 20000);
  for (int k = 0; k < models && !HasFailure(); ++k)
    check(randomModel(4400 + static_cast<std::uint64_t>(k), 11), 4400 + static_cast<std::uint64_t>(k));
}

}  // namespace int_set_var_sweep
