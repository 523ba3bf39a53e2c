// The simplifier's rules for scheduling objects: one table of cases per group, each model built,
// simplified and read back as its top-level objects (intervals left out) and the domains of its
// variables; implications between two intervals against the presence assignments they allow,
// enumerated.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kiv/scheduling/piecewise_function.h"
#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

// The values are those of ZovLaIntervalVar, so a status read with getStatus() casts straight to
// this type. The implications test also casts a counter running over 0, 1 and 2, which covers the
// three statuses as long as they are numbered that way.
enum PresenceStatus { P = ZovLaIntervalVar::Present, O = ZovLaIntervalVar::Optional, A = ZovLaIntervalVar::Absent };

// A model with three helper variables and short builders for intervals. variables() has to run
// before holder() or before a case reads x, w or z, since these are null until then; a test that
// needs intervals alone can leave it out.
struct SchedulingWorld : PresolveWorld {
  ZovLaIntVar* x = nullptr;
  ZovLaIntVar* w = nullptr;
  ZovLaIntVar* z = nullptr;
  void variables() {
    // x and w reach below zero, so a case can see a lower bound raised to 0 or an index fixed at
    // -1. w and z also fill the second and third place of each holder.
    x = var("x", -50, 50);
    w = var("w", -100, 100);
    z = var("z", 0, 3);
  }
  // An interval of the given status over start [s0, s1], end [e0, e1] and length (= size) [l0, l1].
  ZovLaIntervalVar* itv(const char* name, PresenceStatus status, std::int64_t s0, std::int64_t s1, std::int64_t e0,
                        std::int64_t e1, std::int64_t l0, std::int64_t l1) {
    // The length range is passed twice, once for the length and once for the size. The status
    // becomes two flags, must be present and may be present: O gives false and true, A gives false
    // and false.
    return ZovLaIntervalVar::make(&m, s0, s1, e0, e1, l0, l1, l0, l1, status == P, status != A, nullptr, 100, name);
  }
  // Fixed at [s, e).
  ZovLaIntervalVar* fixed(const char* name, PresenceStatus status, std::int64_t s, std::int64_t e) {
    // Start and end ranges are single points, so the length is known too: [3, 7) has length 4.
    return itv(name, status, s, s, e, e, e - s, e - s);
  }
  ZovLaIntervalVar* open(const char* name, PresenceStatus status) { return itv(name, status, 0, 100, 0, 100, 0, 100); }
  // A segmented function named f: 1 before 5, 2 from 5 on.
  ZovLaObject* function() {
    // This local array hides the member x. One breakpoint needs two values, one for each side of
    // it.
    KivNumArray x(env, 1);
    x[0] = 5.0;
    KivNumArray values(env, 2);
    values[0] = 1.0;
    values[1] = 2.0;
    auto* f = new (env.getImpl()) KivAdvPiecewiseFunctionI(env.getImpl(), x, values, "steps");
    ZovLaObject* la = ZovLaSegmentedFunction::make(&m, f->getSegmentedFunction());
    // The name set here is the one that expected texts show, as in IntervalEval(a, f), and not the
    // name "steps" given to the function above.
    m.setName(la, "f");
    return la;
  }
  // An all-different over three terms keeps what it holds: the simplified term shows.
  ZovLaObject* holder(ZovLaObject* e) { return add(ZovLaAlldiff::make(&m, array({e, w, z}))); }
  // The added objects other than variables, intervals and functions, in index order.
  std::vector<std::string> tops() const {
    // Variables, intervals and functions are part of nearly any model here; leaving them out means
    // an empty list reads as "no constraint is left".
    static const int skipped[] = {ZovLaOp_IntVar,       ZovLaOp_FloatVar,      ZovLaOp_IntervalVar,
                                  ZovLaOp_StepFunction, ZovLaOp_StateFunction, ZovLaOp_SegmentedFunction,
                                  ZovLaOp_SequenceVar};
    std::vector<std::string> out;
    for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it)
      if (std::find(std::begin(skipped), std::end(skipped), (*it)->getOpCode()) == std::end(skipped))
        out.push_back(describe(*it));
    return out;
  }
};

// One model and what should be left of it: build fills a fresh world, expected lists what tops()
// returns after the run, and consistent tells whether the model may still have a solution.
struct SchedulingRuleCase {
  const char* what;
  std::function<void(SchedulingWorld&)> build;
  std::vector<std::string> expected;
  bool consistent = true;
  // Checked after the run (domains, statuses).
  std::function<void(SchedulingWorld&)> after = nullptr;
};

void checkSchedulingRules(const std::vector<SchedulingRuleCase>& cases) {
  for (const SchedulingRuleCase& c : cases) {
    // A fresh world per case keeps names, domains and an infeasible outcome from reaching the next
    // one. The variables come first because build may use them.
    SchedulingWorld t;
    t.variables();
    c.build(t);
    t.run<ZovLaSimplifier>();
    // The texts show which constraints are left but not what a rule did to a domain or a presence;
    // cases where that matters check it in after.
    EXPECT_EQ(t.tops(), c.expected) << c.what;
    EXPECT_EQ(t.m.isConsistent(), c.consistent) << c.what;
    if (c.after) c.after(t);
  }
}

using L = std::vector<std::string>;
using W = SchedulingWorld;

TEST(SimplifierSchedulingRules, PresenceAndTimes) {
  // A presence or time is put in a holder, so that its simplified form shows as the first term of
  // the all-different. What decides is whether the term has one value in each state the interval
  // may still take.
  checkSchedulingRules({
      {"presenceOf a present interval", [](W& t) { t.holder(ZovLaIntervalPresence::make(&t.m, t.open("a", P))); },
       L{"Alldiff((True(), w, z))"}},
      {"presenceOf an absent interval", [](W& t) { t.holder(ZovLaIntervalPresence::make(&t.m, t.open("a", A))); },
       L{"Alldiff((False(), w, z))"}},
      {"presenceOf an optional interval stays",
       [](W& t) { t.holder(ZovLaIntervalPresence::make(&t.m, t.open("a", O))); },
       L{"Alldiff((IntervalPresence(a), w, z))"}},
      {"startOf an absent interval is its absent value",
       [](W& t) { t.holder(ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, t.open("a", A), -7)); },
       L{"Alldiff((-7, w, z))"}},
      {"times of a fixed present interval",
       [](W& t) {
         // Four terms over the same interval, in the order of the expected texts: start 3, end 7,
         // then length and size, both 7 - 3 = 4.
         ZovLaIntervalVar* a = t.fixed("a", P, 3, 7);
         for (int kind :
              {ZovLaIntervalExpr::Start, ZovLaIntervalExpr::End, ZovLaIntervalExpr::Length, ZovLaIntervalExpr::Size})
           t.holder(ZovLaIntervalExpr::make(&t.m, kind, a, 0));
       },
       L{"Alldiff((3, w, z))", "Alldiff((7, w, z))", "Alldiff((4, w, z))", "Alldiff((4, w, z))"}},
      {"an optional fixed interval: only a time equal to the absent value folds",
       [](W& t) {
         // The interval may still be absent, so a time folds when both states agree. The start is
         // 3 when present and 0 when absent, so it stays; the end is 7 either way, so it becomes
         // 7.
         ZovLaIntervalVar* a = t.fixed("a", O, 3, 7);
         t.holder(ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, a, 0));
         t.holder(ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::End, a, 7));
       },
       L{"Alldiff((IntervalExpr(a), w, z))", "Alldiff((7, w, z))"}},
      {"an open start stays",
       [](W& t) { t.holder(ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, t.open("a", P), 0)); },
       L{"Alldiff((IntervalExpr(a), w, z))"}},
  });
}

TEST(SimplifierSchedulingRules, ModuloOfATime) {
  checkSchedulingRules({
      {"startOf(a) % 7 with a's earliest start 0",
       [](W& t) {
         // Both the time expression and the modulo are replaced by one object that holds the
         // modulus and the absent value already reduced by it: -3 becomes -3 + 7 = 4.
         t.holder(
             ZovLaMod::make(&t.m, ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, t.open("a", P), -3), t.c(7)));
       },
       L{"Alldiff((IntervalModuloExpr(a), w, z))"}, true,
       [](W& t) {
         // The modulus and the absent value -3 made non-negative.
         for (ZovLaModel::ObjectIterator it(t.m, ZovLaOp_IntervalModuloExpr); it.ok(); ++it) {
           // The modulo expression is nested in the all-different, so it is found through the
           // iterator over objects of one op code and not among the top-level objects. The
           // expected text above already proves that there is one to check.
           const auto* mod = static_cast<const ZovLaIntervalModuloExpr*>(*it);
           EXPECT_EQ(mod->getFirst(), 7);
           EXPECT_EQ(mod->getSecond(), 4);
         }
       }},
      {"a start that may be negative stays",
       [](W& t) {
         // With an earliest start of -5 the time may be negative, and the general Mod over the
         // time expression is kept.
         ZovLaIntervalVar* a = t.itv("a", P, -5, 10, 0, 20, 0, 20);
         t.holder(ZovLaMod::make(&t.m, ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, a, 0), t.c(7)));
       },
       L{"Alldiff((Mod(IntervalExpr(a), 7), w, z))"}},
      {"a modulus of 1 stays",
       [](W& t) {
         // The start is not negative here, so it is the modulus of 1 that keeps the general form.
         t.holder(
             ZovLaMod::make(&t.m, ZovLaIntervalExpr::make(&t.m, ZovLaIntervalExpr::Start, t.open("a", P), 0), t.c(1)));
       },
       L{"Alldiff((Mod(IntervalExpr(a), 1), w, z))"}},
  });
}

TEST(SimplifierSchedulingRules, OverlapsAndEvaluations) {
  // Two fixed intervals overlap by the smaller end less the larger start, cut at 0: [0, 4) and [2,
  // 6) give 4 - 2 = 2, while [0, 4) and [5, 9) give 4 - 5, hence 0. A window counts as the other
  // interval: [5, 20) over [3, 7) gives 7 - 5 = 2. If a side is optional, the value is 2 or the
  // absent value -1, so nothing can be folded.
  checkSchedulingRules({
      {"overlapLength(a, a, z) is lengthOf(a, z)",
       [](W& t) {
         // An interval overlaps itself over its whole length, so the term turns into a time
         // expression on a, with the absent value 2 carried over.
         ZovLaIntervalVar* a = t.open("a", P);
         t.holder(ZovLaOverlapLength::make(&t.m, a, a, 2));
       },
       L{"Alldiff((IntervalExpr(a), w, z))"}},
      {"fixed [0, 4) and [2, 6) overlap by 2",
       [](W& t) { t.holder(ZovLaOverlapLength::make(&t.m, t.fixed("a", P, 0, 4), t.fixed("b", P, 2, 6), -1)); },
       L{"Alldiff((2, w, z))"}},
      {"fixed [0, 4) and [5, 9) do not overlap",
       [](W& t) { t.holder(ZovLaOverlapLength::make(&t.m, t.fixed("a", P, 0, 4), t.fixed("b", P, 5, 9), -1)); },
       L{"Alldiff((0, w, z))"}},
      {"an absent side gives the absent value",
       [](W& t) { t.holder(ZovLaOverlapLength::make(&t.m, t.open("a", P), t.open("b", A), 9)); },
       L{"Alldiff((9, w, z))"}},
      {"an optional side keeps a fixed overlap other than the absent value",
       [](W& t) { t.holder(ZovLaOverlapLength::make(&t.m, t.fixed("a", O, 0, 4), t.fixed("b", P, 2, 6), -1)); },
       L{"Alldiff((OverlapLength(a, b), w, z))"}},
      {"a window [5, 20) over a fixed [3, 7)",
       [](W& t) { t.holder(ZovLaOverlapLength::makeWithRange(&t.m, t.fixed("a", P, 3, 7), 5, 20, -1)); },
       L{"Alldiff((2, w, z))"}},
      {"an open interval's overlap stays",
       [](W& t) { t.holder(ZovLaOverlapLength::makeWithRange(&t.m, t.open("a", P), 5, 20, -1)); },
       L{"Alldiff((OverlapLength(a), w, z))"}},
      {"sizeEval without intensity is lengthEval; an absent interval gives the absent value",
       [](W& t) {
         // Both evaluations share one function, so the first keeps its reference to f while the
         // second is folded away.
         ZovLaObject* f = t.function();
         t.add(ZovLaGreaterOrEqual::make(&t.m, ZovLaIntervalEval::make(&t.m, 3, t.open("a", P), f, 0), t.x));
         // The interval b is absent, so its evaluation is the absent value 2.5. The comparison
         // becomes 2.5 >= x, which is a bound on the integer x and leaves no constraint behind.
         t.add(ZovLaGreaterOrEqual::make(&t.m, ZovLaIntervalEval::make(&t.m, 0, t.open("b", A), f, 2.5), t.x));
       },
       L{"GreaterOrEqual(IntervalEval(a, f), x)"}, true,
       [](W& t) {
         // The bound 2.5 is rounded down to 2 for the integer x; the lower end -50 is untouched.
         EXPECT_EQ(W::domain(t.x), "[-50..2]");
         // An evaluation that was replaced may still be met by this iterator, so those without
         // users are skipped and the one still in the model is checked.
         for (ZovLaModel::ObjectIterator it(t.m, ZovLaOp_IntervalEval); it.ok(); ++it)
           if ((*it)->getUserCount() > 0) {
             // The evaluation was built with kind 3; as the interval has no intensity it is
             // expected to end as kind 2.
             EXPECT_EQ((*it)->getSubKind(), 2);
           }
       }},
  });
}

TEST(SimplifierSchedulingRules, Precedences) {
  // A precedence is decided by comparing extremes. If the latest end plus the largest delay is no
  // later than the earliest start, it holds; if the earliest end plus the smallest delay is past
  // the latest start, both intervals cannot be present together.
  checkSchedulingRules({
      {"a precedence on an absent interval holds",
       [](W& t) {
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.open("a", A), t.open("b", P), nullptr));
       },
       L{}},
      {"a ends at 5, b starts in [10, 20]: always holds",
       [](W& t) {
         // The end 5 plus the delay 5 is 10, exactly the earliest start of b. Equality is enough,
         // so this case sits on the edge of the rule.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.fixed("a", P, 0, 5),
                                     t.itv("b", P, 10, 20, 10, 30, 0, 10), t.c(5)));
       },
       L{}},
      {"a ends at 5, b starts by 3, both present: never, the model is infeasible",
       [](W& t) {
         // The end 5 with no delay is already past the latest start 3. Neither interval can be
         // left out, so no solution remains.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.fixed("a", P, 0, 5),
                                     t.itv("b", P, 0, 3, 0, 13, 0, 10), t.c(0)));
       },
       L{"False()"}, false},
      {"... with b optional: b becomes absent",
       [](W& t) {
         // The times are those of the case above, but b may be absent. That is the one way to
         // satisfy the precedence, so the model stays consistent and the constraint goes.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.fixed("a", P, 0, 5),
                                     t.itv("b", O, 0, 3, 0, 13, 0, 10), t.c(0)));
       },
       L{}, true,
       [](W& t) {
         // An absent interval does not show in tops(), so b is searched by its name and its status
         // is read directly.
         for (ZovLaModel::ObjectIterator it(t.m, ZovLaOp_IntervalVar); it.ok(); ++it)
           if (std::string(t.m.getName(**it)) == "b") {
             EXPECT_TRUE(static_cast<ZovLaIntervalVar*>(*it)->isAbsent());
           }
       }},
      {"without a delay argument the delay counts as unknown: the precedence stays",
       [](W& t) {
         // These are the times that hold with a delay of 5 above. With a null delay between two
         // different intervals the rule does not take it as 0, and the text has no third argument.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.fixed("a", P, 0, 5),
                                     t.itv("b", P, 10, 20, 10, 30, 0, 10), nullptr));
       },
       L{"Precedence(a, b)"}},
      {"a delay that may be too long keeps the precedence",
       [](W& t) {
         // x goes from -50 to 50. With a delay of 5 the precedence holds for any start of b, with
         // 50 it would need a start of 55, beyond 20, so it cannot be decided.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeStart, t.fixed("a", P, 0, 5),
                                     t.itv("b", P, 10, 20, 10, 30, 0, 10), t.x));
       },
       L{"Precedence(a, b, x)"}},
      {"startAtStart with b's start fixed to 5 and a's start open stays",
       [](W& t) {
         // The start of a may be anything in [0, 10], which includes 5 but also values that break
         // the equality.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::StartAtStart, t.itv("a", P, 0, 10, 0, 20, 0, 10),
                                     t.itv("b", P, 5, 5, 5, 15, 0, 10), nullptr));
       },
       L{"Precedence(a, b)"}},
      {"startAtStart with both starts fixed and apart: never",
       [](W& t) {
         // The starts 2 and 5 differ and the delay is 0, so a and b cannot both be present. As b
         // is optional, the model stays consistent and no constraint remains.
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::StartAtStart, t.fixed("a", P, 2, 4), t.fixed("b", O, 5, 6),
                                     t.c(0)));
       },
       L{}},
      {"an interval before itself without delay holds",
       [](W& t) {
         // With the same interval on both sides a null delay does not keep the constraint, unlike
         // between two different intervals.
         ZovLaIntervalVar* a = t.open("a", P);
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::StartBeforeStart, a, a, nullptr));
       },
       L{}},
      {"an interval before itself with a delay bounds the delay while it is there",
       [](W& t) {
         // When a is present its presence is 1 and the constraint reads x <= 0; when a is absent
         // the product is 0 and 0 <= 0 holds for any x. The product thus states the condition
         // without a disjunction.
         ZovLaIntervalVar* a = t.open("a", O);
         t.add(ZovLaPrecedence::make(&t.m, ZovLaPrecedence::EndBeforeEnd, a, a, t.x));
       },
       L{"LessOrEqual(Times(x, IntervalPresence(a)), 0)"}},
  });
}

TEST(SimplifierSchedulingRules, OtherIntervalConstraints) {
  checkSchedulingRules({
      {"same domain with an absent interval holds",
       [](W& t) { t.add(ZovLaSameItvDomain::make(&t.m, t.open("a", A), t.open("b", O))); }, L{}},
      {"same domain of one interval holds",
       [](W& t) {
         // The same object is passed twice, so the rule can decide by identity although the times
         // and the presence of the interval are open.
         ZovLaIntervalVar* a = t.open("a", O);
         t.add(ZovLaSameItvDomain::make(&t.m, a, a));
       },
       L{}},
      {"same domain of two open intervals stays",
       [](W& t) { t.add(ZovLaSameItvDomain::make(&t.m, t.open("a", O), t.open("b", O))); }, L{"SameItvDomain(a, b)"}},
      {"forbidden times of an absent interval hold",
       [](W& t) {
         // One breakpoint at 5 splits the time line into two steps, with the values 0 and 100. The
         // shape plays no part in the outcome, since a is absent.
         std::int64_t points[] = {5};
         std::int64_t values[] = {0, 100};
         ZovLaObject* f = ZovLaStepFunction::make(&t.m, 1, points, values, "f");
         t.add(ZovLaForbidTimes::make(&t.m, 0, t.open("a", A), f));
       },
       L{}},
      {"synchronize of a present master relates it to each non-absent interval",
       [](W& t) {
         // The master is present, so the synchronization splits into one same-domain constraint
         // per interval that may be present: s1 gets one, while s2 is absent and gets none.
         ZovLaIntervalVar* s1 = t.open("s1", O);
         ZovLaIntervalVar* s2 = t.open("s2", A);
         std::vector<ZovLaObject*> all{s1, s2};
         t.add(ZovLaSynchronize::make(&t.m, t.open("m", P), ZovLaIntervalVarArray::make(&t.m, 2, all.data())));
       },
       L{"SameItvDomain(m, s1)"}},
      {"the index of a choice over 3 intervals",
       [](W& t) {
         // Elements of a brace list are evaluated from left to right, so c0, c1 and c2 are made in
         // this order, the one the expected texts show.
         std::vector<ZovLaObject*> all{t.open("c0", O), t.open("c1", O), t.open("c2", O)};
         ZovLaObject* array = ZovLaIntervalVarArray::make(&t.m, 3, all.data());
         // The three choices share one array but differ in the status of their master and in their
         // index variable, so that the effect on x, w and z can be read apart.
         t.add(ZovLaChoice::make(&t.m, t.open("present", P), t.x, array, -1));
         t.add(ZovLaChoice::make(&t.m, t.open("gone", A), t.w, array, -1));
         t.add(ZovLaChoice::make(&t.m, t.open("maybe", O), t.z, array, 7));
       },
       L{"Choice(present, x, IntervalVarArray(c0, c1, c2))", "Choice(gone, w, IntervalVarArray(c0, c1, c2))",
         "Choice(maybe, z, IntervalVarArray(c0, c1, c2))"},
       true,
       [](W& t) {
         // The master is present, so the absent value -1 does not count and the negative part of x
         // goes.
         EXPECT_EQ(W::domain(t.x), "[0..3]");
         // The master is absent, so the index can be nothing but the absent value, and w is fixed
         // at -1.
         EXPECT_EQ(W::domain(t.w), "[-1..-1]");
         // z started as 0..3, and the master may be present or absent; the rule leaves the domain
         // as it was.
         EXPECT_EQ(W::domain(t.z), "[0..3]");
       }},
  });
}

// The presence assignments (a present, b present) an implication of the kind allows.
bool allows(int kind, bool pa, bool pb) {
  // The reference that the simplifier is measured against, written as plain logic on two booleans.
  // The default branch stands for Or, the last kind of the loop that calls this.
  switch (kind) {
    case ZovLaItvImplication::Implies:
      return !pa || pb;
    case ZovLaItvImplication::ImpliesNot:
      return !pa || !pb;
    case ZovLaItvImplication::Equivalence:
      return pa == pb;
    case ZovLaItvImplication::Opposite:
      return pa != pb;
    default:
      return pa || pb;
  }
}

// The presences a status leaves open. An optional interval gives both values, so two optional
// intervals give four pairs.
std::vector<bool> presences(PresenceStatus s) {
  if (s == P) return {true};
  if (s == A) return {false};
  return {false, true};
}

// Every kind on every pair of statuses (and on one interval with itself): the presence assignments
// the statuses and what stays of the constraint allow afterwards are exactly those the constraint
// allowed before; an infeasible model is left only when it allowed none.
TEST(SimplifierSchedulingRules, ImplicationsKeepExactlyTheAllowedPresences) {
  // The loop counts through the kinds from Implies to Or, so it relies on their values following
  // one another.
  for (int kind = ZovLaItvImplication::Implies; kind <= ZovLaItvImplication::Or; ++kind) {
    for (PresenceStatus sa : {P, O, A}) {
      for (int second = 0; second < 4; ++second) {
        // The fourth case puts a on both sides.
        const bool self = second == 3;
        const PresenceStatus sb = self ? sa : static_cast<PresenceStatus>(second);
        SCOPED_TRACE("kind " + std::to_string(kind) + " a " + std::to_string(sa) + " b " +
                     (self ? std::string("= a") : std::to_string(sb)));
        // What the constraint allows, worked out from the statuses alone before a model exists.
        // For Implies with a present and b optional this is just (true, true). With a on both
        // sides the second presence is the first, so mixed pairs do not occur.
        std::set<std::pair<bool, bool>> before;
        for (bool pa : presences(sa))
          for (bool pb : self ? std::vector<bool>{pa} : presences(sb))
            if ((self ? allows(kind, pa, pa) : allows(kind, pa, pb))) before.insert({pa, pb});
        // variables() is not called, so x, w and z are null here and holder() cannot be used.
        SchedulingWorld t;
        ZovLaIntervalVar* a = t.open("a", sa);
        ZovLaIntervalVar* b = self ? a : t.open("b", sb);
        t.add(ZovLaItvImplication::make(&t.m, kind, a, b));
        t.run<ZovLaSimplifier>();
        // An infeasible model has no presences to read back, so the check is that none were
        // allowed in the first place.
        if (!t.m.isConsistent()) {
          EXPECT_TRUE(before.empty());
          continue;
        }
        // The implication is the one constraint in the model. If something is left at top level,
        // it is judged as the same kind over a and b; if nothing is left, the statuses alone must
        // carry the meaning.
        const bool kept = !t.tops().empty();
        std::set<std::pair<bool, bool>> after;
        for (bool pa : presences(static_cast<PresenceStatus>(a->getStatus())))
          for (bool pb : self ? std::vector<bool>{pa} : presences(static_cast<PresenceStatus>(b->getStatus())))
            if (!kept || allows(kind, pa, pb)) after.insert({pa, pb});
        // Equality tests both directions: a missing pair means the rule cut off a solution, an
        // extra pair means it dropped the constraint too early. For Implies with a present, b must
        // have become present before the constraint may go.
        EXPECT_EQ(after, before);
      }
    }
  }
}

TEST(SimplifierSchedulingRules, CumulRangesAndStateConditions) {
  checkSchedulingRules({
      {"a cumul range with its high bound under its low one is infeasible",
       [](W& t) { t.add(ZovLaCumulRange::make(&t.m, ZovLaConstCumulAtom::make(&t.m, 0, 10, 2), t.c(5), t.c(3))); },
       L{"False()"}, false},
      {"a cumul range over every height holds",
       [](W& t) {
         // The range from 0 to the largest interval value excludes no height, so the constraint
         // has nothing to say.
         t.add(ZovLaCumulRange::make(&t.m, ZovLaConstCumulAtom::make(&t.m, 0, 10, 2), t.c(0),
                                     t.c(static_cast<double>(ZovLaIntervalMax))));
       },
       L{}},
      {"variable bounds of a cumul range are narrowed to each other",
       [](W& t) {
         // The low bound may not exceed the high one, so lo loses 31..40 and ends at 30. The high
         // bound may not lie under 0, so hi starts at 0; this does not come from lo, whose minimum
         // stays -20.
         ZovLaIntVar* lo = t.var("lo", -20, 40);
         ZovLaIntVar* hi = t.var("hi", -20, 30);
         t.add(ZovLaCumulRange::make(&t.m, ZovLaConstCumulAtom::make(&t.m, 0, 10, 2), lo, hi));
       },
       L{"CumulRange(ConstCumulAtom(), lo, hi)"}, true,
       [](W& t) {
         // lo and hi are local to build, so they are found again by name among the integer
         // variables, which also include x, w and z.
         for (ZovLaModel::ObjectIterator it(t.m, ZovLaOp_IntVar); it.ok(); ++it) {
           const std::string name = t.m.getName(**it);
           if (name == "lo") {
             EXPECT_EQ(W::domain(static_cast<ZovLaIntVar*>(*it)), "[-20..30]");
           }
           if (name == "hi") {
             EXPECT_EQ(W::domain(static_cast<ZovLaIntVar*>(*it)), "[0..30]");
           }
         }
       }},
      {"a state condition over an empty window or an absent interval holds",
       [](W& t) {
         // The window from 10 to 10 contains no time point, and an absent interval has no times
         // either. Both conditions hang on the same function, and both go.
         ZovLaObject* f = ZovLaStateFunction::make(&t.m, nullptr, "f");
         t.add(ZovLaStateCondition::makeForState(&t.m, f, 10, 10, true, false, 1, 1, false, false));
         t.add(ZovLaStateCondition::make(&t.m, f, t.open("a", A), true, false, 1, 1, false, false));
       },
       L{}},
      {"a state condition over a window stays",
       [](W& t) {
         ZovLaObject* f = ZovLaStateFunction::make(&t.m, nullptr, "f");
         t.add(ZovLaStateCondition::makeForState(&t.m, f, 0, 10, true, false, 1, 1, false, false));
       },
       L{"StateCondition(f)"}},
  });
}

// Builds an interval array from a brace list. The count is taken from the vector, so lists of
// different lengths can be passed.
ZovLaObject* intervals(W& t, std::vector<ZovLaObject*> items) {
  return ZovLaIntervalVarArray::make(&t.m, static_cast<std::int64_t>(items.size()), items.data());
}

// Finds an interval by name after the run, since the pointers made in build are out of reach
// there. Intervals without a name are passed over. The callers use the result at once, so the name
// must be one that the case has made.
ZovLaIntervalVar* named(W& t, const char* name) {
  for (ZovLaModel::ObjectIterator it(t.m, ZovLaOp_IntervalVar); it.ok(); ++it)
    if (const char* n = t.m.getName(**it); n && std::string(n) == name) return static_cast<ZovLaIntervalVar*>(*it);
  return nullptr;
}

TEST(SimplifierSchedulingRules, AlternativesAndSpans) {
  // An alternative ties the presence of the master to that of its alternatives: the master is
  // present exactly when one of them is chosen. Statuses therefore travel both ways, and the
  // constraint goes once nothing is left to choose.
  checkSchedulingRules({
      {"an alternative whose alternatives are all absent makes its master absent",
       [](W& t) {
         t.add(ZovLaAlternative::make(&t.m, t.open("m", O), intervals(t, {t.open("a", A), t.open("b", A)}), nullptr));
       },
       L{}, true, [](W& t) { EXPECT_TRUE(named(t, "m")->isAbsent()); }},
      {"an alternative with a present alternative makes its master present",
       [](W& t) {
         t.add(ZovLaAlternative::make(&t.m, t.open("m", O), intervals(t, {t.open("a", P), t.open("b", O)}), nullptr));
       },
       L{"Alternative(m, IntervalVarArray(a, b))"}, true, [](W& t) { EXPECT_TRUE(named(t, "m")->isPresent()); }},
      {"two present alternatives cannot both be chosen: the walk stops on the inconsistent model",
       [](W& t) {
         // The expected list still has the alternative next to False(): the contradiction is
         // recorded first, and the constraint itself is no longer rewritten.
         t.add(ZovLaAlternative::make(&t.m, t.open("m", O), intervals(t, {t.open("a", P), t.open("b", P)}), nullptr));
       },
       L{"Alternative(m, IntervalVarArray(a, b))", "False()"}, false},
      {"a master among its alternatives excludes the others",
       [](W& t) {
         // The master takes the one place itself: if m is present, m is the chosen alternative, so
         // b cannot be present as well. With b absent the constraint has nothing left to say.
         ZovLaIntervalVar* m = t.open("m", O);
         t.add(ZovLaAlternative::make(&t.m, m, intervals(t, {m, t.open("b", O)}), nullptr));
       },
       L{}, true, [](W& t) { EXPECT_TRUE(named(t, "b")->isAbsent()); }},
      {"a cardinality of at most one becomes a presence equality",
       [](W& t) {
         // With k in 0..1 the number of chosen alternatives is 1 when m is present and 0 when it
         // is absent. That is k == presenceOf(m), so the alternative stays without its cardinality
         // argument.
         t.add(ZovLaAlternative::make(&t.m, t.open("m", O), intervals(t, {t.open("a", O), t.open("b", O)}),
                                      t.var("k", 0, 1)));
       },
       L{"Equal(k, IntervalPresence(m))", "Alternative(m, IntervalVarArray(a, b))"}},
      {"a span with one possible interval is an alternative over the same array",
       [](W& t) {
         // b is absent, so the span can cover a alone, which is the same as choosing a. The absent
         // b still shows in the text, as the array is taken over unchanged.
         t.add(ZovLaSpan::make(&t.m, t.open("m", O), intervals(t, {t.open("a", O), t.open("b", A)})));
       },
       L{"Alternative(m, IntervalVarArray(a, b))"}},
      {"a span over absent intervals makes its master absent",
       [](W& t) { t.add(ZovLaSpan::make(&t.m, t.open("m", O), intervals(t, {t.open("a", A)}))); }, L{}, true,
       [](W& t) { EXPECT_TRUE(named(t, "m")->isAbsent()); }},
  });
}

TEST(SimplifierSchedulingRules, SequenceConstraintsAndExpressions) {
  // The sequence is named, so it shows as s in the texts. The cases capture this lambda by
  // reference, which holds because they run inside the call below.
  auto sequence = [](W& t, std::vector<ZovLaObject*> items) {
    return ZovLaSequenceVar::make(&t.m, intervals(t, std::move(items)), nullptr, 0, "s");
  };
  checkSchedulingRules({
      {"no overlap over one possible interval holds",
       [&](W& t) {
         // Two of the three intervals are absent, so a has no other interval to overlap with.
         t.add(ZovLaNoOverlap::make(&t.m, sequence(t, {t.open("a", P), t.open("b", A), t.open("c", A)}), nullptr, 0));
       },
       L{}},
      {"no overlap over two possible intervals stays",
       [&](W& t) {
         t.add(ZovLaNoOverlap::make(&t.m, sequence(t, {t.open("a", O), t.open("b", O)}), nullptr, 0));
       },
       L{"NoOverlap(s)"}},
      {"first of an absent interval holds",
       [&](W& t) {
         ZovLaIntervalVar* a = t.open("a", O);
         ZovLaIntervalVar* b = t.open("b", A);
         t.add(ZovLaSequenceFirstLast::make(&t.m, 0, sequence(t, {a, t.open("c", O)}), b));
       },
       L{}},
      {"an interval before itself in a sequence is absent",
       [&](W& t) {
         // No interval comes before itself, so the constraint can hold only if a is absent. a is
         // optional, so that is what the rule makes it.
         ZovLaIntervalVar* a = t.open("a", O);
         t.add(ZovLaSequencePrec::make(&t.m, 0, sequence(t, {a, t.open("b", O)}), a, a));
       },
       L{}, true, [](W& t) { EXPECT_TRUE(named(t, "a")->isAbsent()); }},
      {"the neighbour of an absent interval is its absent value; of the only one, the last value",
       [&](W& t) {
         // a is the one possible interval of the sequence, so it has no neighbour and its
         // expression is the last value 7. The other interval is absent, so its expression is the
         // absent value -4; the holders are added in the order of the texts.
         ZovLaIntervalVar* a = t.open("a", P);
         ZovLaIntervalVar* gone = t.open("gone", A);
         ZovLaObject* s = sequence(t, {a, gone});
         t.holder(ZovLaSequenceExpr::make(&t.m, 1, s, gone, 7, -4));
         t.holder(ZovLaSequenceExpr::make(&t.m, 1, s, a, 7, -4));
       },
       L{"Alldiff((-4, w, z))", "Alldiff((7, w, z))"}},
  });
}

TEST(SimplifierSchedulingRules, SameCumulAtoms) {
  // Two pulses of one interval.
  auto atoms = [](W& t, std::int64_t lo1, std::int64_t hi1, std::int64_t lo2, std::int64_t hi2) {
    // Both atoms lie over the same optional interval, so whatever is learned about their heights
    // can decide its presence. They are returned so that a test can read the narrowed heights from
    // the same objects after the run.
    ZovLaIntervalVar* a = t.open("a", O);
    ZovLaObject* first = ZovLaVarCumulAtom::make(&t.m, ZovLaVarCumulAtom::Pulse, a, lo1, hi1);
    ZovLaObject* second = ZovLaVarCumulAtom::make(&t.m, ZovLaVarCumulAtom::Pulse, a, lo2, hi2);
    t.add(t.m.makeSameCumulAtom(first, second));
    return std::make_pair(static_cast<ZovLaVarCumulAtom*>(first), static_cast<ZovLaVarCumulAtom*>(second));
  };
  {
    // 2..5 and 6..9 do not meet: the interval is absent.
    W t;
    t.variables();
    atoms(t, 2, 5, 6, 9);
    t.run<ZovLaSimplifier>();
    // No height lies in both ranges, so the interval cannot be present; as it is optional the
    // model stays feasible and the constraint is dropped.
    EXPECT_TRUE(named(t, "a")->isAbsent());
    EXPECT_EQ(t.m.getOpCodeCount(ZovLaOp_SameCumulAtom), 0u);
  }
  {
    // 2..5 and 4..9 meet on 4..5, which both keep.
    W t;
    t.variables();
    auto [first, second] = atoms(t, 2, 5, 4, 9);
    t.run<ZovLaSimplifier>();
    EXPECT_EQ(first->getHeightMin(), 4);
    EXPECT_EQ(first->getHeightMax(), 5);
    EXPECT_EQ(second->getHeightMin(), 4);
    EXPECT_EQ(second->getHeightMax(), 5);
    // Equal ranges do not make equal heights: one atom could still be 4 and the other 5, so the
    // constraint has to stay.
    EXPECT_EQ(t.m.getOpCodeCount(ZovLaOp_SameCumulAtom), 1u);
  }
}

}  // namespace
