// Tests of cumul function expressions: atoms and their flags, sums and negations, the walk of the
// leaves with their signs, displays, copies, the end of atoms with their intervals and the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cumul_test_support.h"
#include "kiv/algorithm.h"
#include "kiv/copy_table.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

using Recorder = LeafRecorder;

// A language-runtime atom as the runtime's data classes make them.
class TestAdvAtom : public KivAdvCumulAtomI {
public:
  using KivAdvCumulAtomI::KivAdvCumulAtomI;
  // Fixed answers that make the class concrete. They take no account of the height or of any flag.
  bool isPulse() const override { return true; }
  bool isStep() const override { return false; }
  // Hands out the very expression given to the constructor, so a test can compare it by pointer.
  // It is null for the atoms built with a null height.
  KivNumExprArg getHeight() const override { return getHeightExpr(); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    // The base visit reports the height as a child. Wrapping it here puts that report between one
    // begin and one end event.
    visitor->beginVisit(this);
    KivAdvCumulAtomI::visitSubExtractables(visitor);
    visitor->endVisit(this);
  }
};

class CumulFunctionTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  // A pulse on fixed positions: no interval is given, and one height serves as both the least and
  // the greatest.
  KivCumulAtomI* pulse(KivInt start, KivInt end, KivInt height, const char* name = nullptr) {
    return new (impl()) KivCumulAtomI(impl(), start, end, height, false, false, name);
  }
  // An atom whose height may range over lo..hi. A null interval is allowed and gives a fixed atom
  // whose start and end are both 0.
  KivCumulAtomI* on(KivIntervalVarI* interval, KivInt lo, KivInt hi, bool isStep, bool atStart,
                    const char* name = nullptr) {
    return new (impl()) KivCumulAtomI(impl(), interval, lo, hi, isStep, atStart, name);
  }
  // The sign is taken by reference, so a caller can check after the walk that it has the value it
  // had before.
  static std::vector<Recorder::Visit> walk(const KivCumulFunctionExpr& f, KivInt& sign) {
    Recorder recorder;
    f.getImpl()->visitAtoms(recorder, sign);
    return recorder.seen;
  }
  static std::vector<Recorder::Visit> walk(const KivCumulFunctionExpr& f) {
    KivInt sign = 1;
    return walk(f, sign);
  }
  struct Chains {
    KivCumulFunctionExpr left, right, negations;
  };
  // n sums of the leaf nested to the left and to the right (every other right operand negated when
  // asked), and n negations of it.
  static Chains longChains(KivCumulAtomI* leaf, int n, bool negatingRight) {
    // All three chains start as the bare leaf and share it throughout, so after n rounds left and
    // right have n sums and n + 1 leaf positions but a single atom.
    Chains c{leaf, leaf, leaf};
    for (int i = 0; i < n; ++i) {
      c.left = c.left + KivCumulFunctionExpr(leaf);
      // With negation asked for, odd rounds flip the signs of everything nested so far. Round 0
      // gives +, +; round 1 gives +, -, -; round 2 gives +, +, -, -. The signs then tell one
      // position of the shared leaf from another.
      c.right = KivCumulFunctionExpr(leaf) + (negatingRight && i % 2 != 0 ? -c.right : c.right);
      c.negations = -c.negations;
    }
    return c;
  }
  static std::string id(const KivExtractableI* x) { return "(" + std::to_string(x->getId()) + ")"; }
};

TEST_F(CumulFunctionTest, AtomsRecordTheirKindPositionsAndHeights) {
  // This is -(2^53 - 1), the end reported by atoms on an interval, which have no fixed end of
  // their own. The copy test reads the same end as KivCumulAtomI::NoEnd.
  const KivInt NoEnd = -9007199254740991LL;
  struct Case {
    KivCumulAtomI* atom;
    KivExtractableI* interval;
    KivInt start, end, lo, hi, flags;
  } cases[] = {
      {on(a, 1, 3, false, false), a, 0, NoEnd, 1, 3, 0x1400},
      {on(a, 2, 2, true, true), a, 0, NoEnd, 2, 2, 0x1100},
      {on(a, 2, 5, true, false), a, 0, NoEnd, 2, 5, 0x1080},
      {on(nullptr, 4, 4, false, false), nullptr, 0, 0, 4, 4, 0x1401},
      {pulse(5, 9, 7), nullptr, 5, 9, 7, 7, 0x1401},
      {new (impl()) KivCumulAtomI(impl(), 5, 9, -2, true, true), nullptr, 5, 9, -2, -2, 0x1101},
      {new (impl()) KivCumulAtomI(impl(), 5, 9, -2, true, false), nullptr, 5, 9, -2, -2, 0x1081},
      {new (impl()) KivCumulAtomI(impl(), a, 5, 9, 0, 1, 0x2, "g"), a, 0, NoEnd, 0, 1, 0x2},
      {new (impl()) KivCumulAtomI(impl(), nullptr, 5, 9, 0, 1, 0x2, "g"), nullptr, 5, 9, 0, 1, 0x2},
  };
  // The flags are best read by comparing rows: a pulse on a gives 0x1400 and a fixed pulse 0x1401,
  // while steps give 0x1100 at the start and 0x1080 at the end. Flags passed directly, as 0x2, are
  // kept unchanged. An atom on an interval drops the positions passed to it, so 5 and 9 become 0
  // and NoEnd.
  for (const Case& c : cases) {
    SCOPED_TRACE(displayed(c.atom));
    EXPECT_EQ(c.atom->getInterval(), c.interval);
    EXPECT_EQ(c.atom->getStart(), c.start);
    EXPECT_EQ(c.atom->getEnd(), c.end);
    EXPECT_EQ(c.atom->getHeightMin(), c.lo);
    EXPECT_EQ(c.atom->getHeightMax(), c.hi);
    EXPECT_EQ(c.atom->getFlags(), c.flags);
    EXPECT_TRUE(c.atom->isAtom());
    EXPECT_TRUE(c.atom->hasDecisionVar());
  }
  // The empty function is a fixed pulse of height 0 over the whole range of positions, which is
  // what makes it zero.
  KivCumulFunctionExpr empty(env, "empty");
  auto* atom = static_cast<KivCumulAtomI*>(empty.getImpl());
  EXPECT_EQ(atom->getFlags(), 0x1401);
  EXPECT_EQ(atom->getStart(), KivIntervalMin);
  EXPECT_EQ(atom->getEnd(), KivIntervalMax);
  EXPECT_EQ(atom->getHeightMin(), 0);
  EXPECT_EQ(atom->getHeightMax(), 0);
  EXPECT_STREQ(atom->getName(), "empty");
  EXPECT_TRUE(atom->isZero());
  // A height range of 0..0 is not enough to be zero: an atom on an interval stays a real leaf, and
  // so does a fixed atom with a height.
  EXPECT_FALSE(on(a, 0, 0, false, false)->isZero());
  EXPECT_FALSE(pulse(0, 1, 1)->isZero());
  EXPECT_THROW(KivCumulFunctionExpr(KivEnv(nullptr)), KivEmptyHandleException);
}

TEST_F(CumulFunctionTest, WalkingTheLeavesGivesEachItsSign) {
  // These three atoms differ in kind and in height, yet each is reported at step 5. The last has
  // height 0 and must still be reported because it is on an interval.
  KivCumulFunctionExpr f = on(a, 1, 1, false, false), g = pulse(0, 5, 2), h = on(a, 0, 0, true, true);
  KivCumulFunctionExpr empty(env);
  auto v5 = [](const KivCumulFunctionExpr& x, KivInt sign) { return Recorder::Visit{5, x.getImpl(), sign}; };
  using Visits = std::vector<Recorder::Visit>;
  struct Case {
    KivCumulFunctionExpr expr;
    Visits expected;
  } cases[] = {
      {empty, {}},
      {empty + g, {v5(g, 1)}},
      {-(-f), {v5(f, 1)}},
      {f - g, {v5(f, 1), v5(g, -1)}},
      {-(f - g) + h, {v5(f, -1), v5(g, 1), v5(h, 1)}},
      {(f + g) + (h - -(f + h)), {v5(f, 1), v5(g, 1), v5(h, 1), v5(f, 1), v5(h, 1)}},
      // An interval atom of height 0 is not zero.
      {h, {v5(h, 1)}},
  };
  // Signs multiply on the way down. In -(f - g) + h the outer negation gives f the sign -1, g
  // passes through a second negation and gets 1, and h is outside both. A leaf used twice is
  // reported twice, and a zero atom is not reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(displayed(c.expr.getImpl()));
    KivInt sign = 1;
    EXPECT_EQ(walk(c.expr, sign), c.expected);
    // The walk changes the sign while it is below a negation, so the caller's variable must be
    // back at its own value on return.
    EXPECT_EQ(sign, 1);
    // A caller's negative sign is passed down and kept.
    sign = -1;
    Visits negated = walk(c.expr, sign);
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(negated.size(), c.expected.size());
    for (std::size_t i = 0; i < negated.size(); ++i) EXPECT_EQ(negated[i].sign, -c.expected[i].sign);
    EXPECT_EQ(sign, -1);
  }
  // A language-runtime atom reaches step 4 whatever its content.
  KivCumulFunctionExpr adv = new (impl()) TestAdvAtom(impl(), nullptr);
  // The null height does not make this atom zero: it is still reported, with the sign from the
  // subtraction.
  EXPECT_EQ(walk(f - adv), (Visits{v5(f, 1), {4, adv.getImpl(), -1}}));
}

TEST_F(CumulFunctionTest, AFailingVisitorLeavesTheSignAsItWas) {
  KivCumulAtomI* f = pulse(0, 1, 1);
  KivCumulAtomI* g = pulse(0, 1, 2);
  // Three negations stand above g, two written out and one from the subtraction, so the sign is -1
  // at the moment the visitor throws. The sign must be restored on the way out through all three.
  KivCumulFunctionExpr expr = KivCumulFunctionExpr(f) - (-(-KivCumulFunctionExpr(g)));
  Recorder recorder;
  recorder.failOn = g;
  KivInt sign = 1;
  EXPECT_THROW(expr.getImpl()->visitAtoms(recorder, sign), KivException);
  EXPECT_EQ(sign, 1);
}

TEST_F(CumulFunctionTest, LongChainsAreWalkedAndDisplayedWithoutDeepRecursion) {
  // At this depth one stack frame per link could exhaust the stack, so the walk and the display
  // have to work without nesting calls that deep.
  const int n = 100000;
  KivCumulAtomI* leaf = pulse(0, 1, 1, "p");
  auto [left, right, negations] = longChains(leaf, n, false);
  EXPECT_EQ(walk(left).size(), std::size_t(n + 1));
  EXPECT_EQ(walk(right).size(), std::size_t(n + 1));
  std::vector<Recorder::Visit> one = walk(negations);
  ASSERT_EQ(one.size(), 1u);
  // An even number of negations cancels out, and n is even.
  EXPECT_EQ(one[0].sign, 1);
  // The operand that is itself a long chain is cut to dots, while the short one keeps its name.
  // The text therefore stays small for sums of this length.
  EXPECT_EQ(displayed(left.getImpl()), "[( ... + ...) + p]");
  EXPECT_EQ(displayed(right.getImpl()), "[p + ( ... + ...)]");
  std::string shown = displayed(negations.getImpl());
  // Nested negations are not cut. Each adds three characters in front and one bracket behind,
  // which makes 4n, and the name p adds 1.
  EXPECT_EQ(shown.size(), std::size_t(n) * 4 + 1);
  EXPECT_EQ(shown.substr(0, 8), "[- [- [-");
  // The last opening starts at 3(n - 1), which is 3n - 3, and is followed by p and the first two
  // closing brackets.
  EXPECT_EQ(shown.substr(std::size_t(n) * 3 - 3, 6), "[- p]]");
}

// Copies of long chains (left-deep, right-deep, nested negations) go without a nested request per
// link; the copy has the source's shape.
TEST_F(CumulFunctionTest, LongChainsAreCopiedWithoutDeepRecursion) {
  KivCumulAtomI* leaf = pulse(0, 1, 1, "p");
  auto [left, right, negations] = longChains(leaf, 100000, true);
  KivEnv other;
  KivEnvI* o = other.getImpl();
  // Each pass is a separate copy operation, so each chain gets its own copy of the leaf.
  for (const KivCumulFunctionExpr* chain : {&left, &right, &negations}) {
    auto* copy = static_cast<KivCumulFunctionExprI*>(o->getCopy(chain->getImpl()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getEnv(), o);
    // The record of what has been copied is empty again once the outermost request returns.
    EXPECT_EQ(o->getCopyCount(), 0);
    KivInt sourceSign = 1;
    KivInt copySign = 1;
    Recorder fromSource;
    Recorder fromCopy;
    chain->getImpl()->visitAtoms(fromSource, sourceSign);
    copy->visitAtoms(fromCopy, copySign);
    ASSERT_EQ(fromCopy.seen.size(), fromSource.seen.size());
    // Comparing signs by position also checks the negations inside the right chain, which a
    // comparison of sizes would miss.
    for (std::size_t i = 0; i < fromCopy.seen.size(); ++i) ASSERT_EQ(fromCopy.seen[i].sign, fromSource.seen[i].sign);
    // The one leaf is copied once: it is shared in the copy as in the source.
    EXPECT_EQ(fromCopy.seen.front().leaf, fromCopy.seen.back().leaf);
    // The leaf must belong to the copy. Finding the source leaf here would tie the two
    // environments together.
    EXPECT_NE(fromCopy.seen.front().leaf, leaf);
    EXPECT_EQ(displayed(copy), displayed(chain->getImpl()));
  }
  // Asked outside a copy operation, a link's own makeClone copies through one.
  auto* direct = static_cast<KivCumulFunctionExprI*>(left.getImpl()->makeClone(o));
  EXPECT_EQ(direct->getEnv(), o);
  EXPECT_FALSE(o->copies->isBusy());
  EXPECT_EQ(o->getCopyCount(), 0);
  other.end();
}

// The copies are made in the order of nested copy requests (right operand first, each object
// when its last operand is done, a shared object once), the copy manager is asked once per object
// and an object it substitutes is not walked into.
TEST_F(CumulFunctionTest, ChainCopiesKeepTheOrderOfNestedRequests) {
  std::vector<KivCumulFunctionExprI*> atoms;
  for (int i = 0; i < 4; ++i) atoms.push_back(pulse(i, i + 1, 1));
  // This sum is used twice in the tree, and atoms[1] is used both inside it and directly, so the
  // tree has sharing at two levels.
  KivCumulFunctionExprI* shared = (KivCumulFunctionExpr(atoms[0]) + KivCumulFunctionExpr(atoms[1])).getImpl();
  KivCumulFunctionExprI* replaced = (-KivCumulFunctionExpr(atoms[3])).getImpl();
  KivCumulFunctionExpr tree = (KivCumulFunctionExpr(shared) + -KivCumulFunctionExpr(atoms[2])) +
                              ((KivCumulFunctionExpr(replaced) + KivCumulFunctionExpr(shared)) + atoms[1]);
  // The order nested requests copy in.
  std::vector<KivExtractableI*> expected;
  // Lists operands before their user, right before left, and each object once. For this tree it
  // gives atoms[1], atoms[0], shared, the sum of replaced and shared, the right half, atoms[2],
  // its negation, the left half and then the tree.
  std::function<void(KivExtractableI*)> order = [&](KivExtractableI* x) {
    if (std::find(expected.begin(), expected.end(), x) != expected.end()) return;
    // A substituted object gets no copy, so neither it nor atoms[3] below it belongs in the
    // expected order.
    if (x == replaced) return;
    if (auto* sum = dynamic_cast<KivAddCumulFunctionsI*>(x)) {
      order(sum->getRight());
      order(sum->getLeft());
    } else if (auto* negation = dynamic_cast<KivNegateCumulFunctionI*>(x)) {
      order(negation->getOperand());
    }
    expected.push_back(x);
  };
  order(tree.getImpl());

  class Manager : public KivCopyManagerI {
  public:
    // A non-null answer is used in place of a copy. Null lets the object be copied in the usual
    // way. The count shows how often each object was asked about.
    KivExtractableI* substitute(KivExtractableI* e) override {
      ++asked[e];
      return e == replaced ? replacement : nullptr;
    }
    std::map<KivExtractableI*, int> asked;
    KivExtractableI* replaced = nullptr;
    KivExtractableI* replacement = nullptr;
  } manager;
  KivEnv other;
  KivEnvI* o = other.getImpl();
  manager.replaced = replaced;
  manager.replacement = new (o) KivCumulAtomI(o, KivInt(0), KivInt(9), KivInt(9), false, false, "replacement");
  // The manager is set on the table, so the table must exist first. This copy is made before the
  // manager is in place and is not counted, and the later copy of the tree does not reuse it: its
  // lower identity would put atoms[0] first.
  o->getCopy(atoms[0]);  // makes the table
  o->copies->setCopyManager(&manager);
  // Each copy records its source: the copies' identities grow in the order they were made.
  std::vector<std::pair<KivInt, KivExtractableI*>> made;
  // Goes down the source and its copy side by side and notes which copy belongs to which source.
  // Shared objects are met several times and give repeated entries.
  std::function<void(KivExtractableI*, KivExtractableI*)> pair = [&](KivExtractableI* from, KivExtractableI* to) {
    if (from == replaced) {
      // The copy holds the replacement itself, not a copy of it, and the descent stops here
      // because the two sides no longer have the same shape.
      EXPECT_EQ(to, manager.replacement);
      return;
    }
    made.emplace_back(to->getId(), from);
    if (auto* sum = dynamic_cast<KivAddCumulFunctionsI*>(from)) {
      auto* copy = dynamic_cast<KivAddCumulFunctionsI*>(to);
      ASSERT_NE(copy, nullptr);
      pair(sum->getLeft(), copy->getLeft());
      pair(sum->getRight(), copy->getRight());
    } else if (auto* negation = dynamic_cast<KivNegateCumulFunctionI*>(from)) {
      auto* copy = dynamic_cast<KivNegateCumulFunctionI*>(to);
      ASSERT_NE(copy, nullptr);
      pair(negation->getOperand(), copy->getOperand());
    }
  };
  pair(tree.getImpl(), o->getCopy(tree.getImpl()));
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Equal entries are next to each other after the sort and collapse into one. If a shared object
  // had been copied twice, its two identities would differ, both entries would stay and the
  // comparison below would fail.
  made.erase(std::unique(made.begin(), made.end()), made.end());
  std::vector<KivExtractableI*> actual;
  for (const auto& m : made) actual.push_back(m.second);
  EXPECT_EQ(actual, expected);
  for (const auto& [object, times] : manager.asked) EXPECT_EQ(times, 1) << displayed(object);
  // The operand below a substituted object is never reached, so the manager is not asked about it.
  EXPECT_EQ(manager.asked.count(atoms[3]), 0u);
  other.end();
}

TEST_F(CumulFunctionTest, Displays) {
  KivIntervalVarI* unnamed = KivIntervalVar(env).getImpl();
  std::vector<std::pair<KivExtractableI*, std::string>> cases;
  auto add = [&](KivExtractableI* x, const std::string& text) { cases.emplace_back(x, text); };
  // An unnamed atom shows its identity after the class word, and that number is known only once
  // the atom exists, so the expected text is built from the object.
  auto unnamedAtom = [&](KivCumulAtomI* x, const std::string& body) { add(x, "KivCumulAtom" + id(x) + body); };
  // A fixed change shows its start but not its end, 10 here. Equal least and greatest heights are
  // written as one level rather than as a range.
  unnamedAtom(pulse(0, 10, 3), "[cumul::change:0:pulse:level:3]");
  unnamedAtom(on(a, 1, 2, true, true), "[cumul::change:a:step:start:level:1..2]");
  add(on(a, 4, 4, true, false, "s"), "s[cumul::change:a:step:end:level:4]");
  unnamedAtom(new (impl()) KivCumulAtomI(impl(), 5, 8, -2, true, true), "[cumul::change:5:step:level:-2]");
  // An interval without a name is shown by its own display text inside the brackets.
  unnamedAtom(on(unnamed, 1, 1, false, false), "[cumul::change:" + displayed(unnamed) + ":pulse:level:1]");
  const KivInt fixedCondition = KivCumulAtomI::Fixed | KivCumulAtomI::Condition | KivCumulAtomI::Cumul;
  // A condition shows its positions as a range, unlike a change. The next row has equal positions,
  // and these shrink to the single number 3.
  add(new (impl()) KivCumulAtomI(impl(), nullptr, 3, 7, 1, 1, fixedCondition, "c"), "c[cumul::condition:3..7:level:1]");
  add(new (impl()) KivCumulAtomI(impl(), nullptr, 3, 3, 1, 2, fixedCondition, "c"), "c[cumul::condition:3:level:1..2]");
  add(new (impl()) KivCumulAtomI(impl(), a, 0, 0, 0, 2, KivCumulAtomI::Ramp | KivCumulAtomI::Cumul, "r"),
      "r[cumul::change:a:ramp:level:0..2]");
  // With no flags there is no kind to write, and the level is left out with it.
  add(new (impl()) KivCumulAtomI(impl(), a, 0, 0, 0, 2, 0, "bare"), "bare[cumul::change:a]");
  // State bits, which no constructor sets.
  const KivInt state = KivCumulAtomI::State | KivCumulAtomI::Fixed;
  const KivInt align = state | KivCumulAtomI::Align;
  struct StateCase {
    KivInt flags;
    const char* text;
  } states[] = {
      {state, "t[state::change:4]"},
      {state | KivCumulAtomI::NoState | KivCumulAtomI::Align, "t[state::change:4:no]"},
      {align, "t[state::change:4:align]"},
      {align | KivCumulAtomI::AlignStart, "t[state::change:4:align:start]"},
      {align | KivCumulAtomI::AlignEnd, "t[state::change:4:align:end]"},
      {align | KivCumulAtomI::AlignStart | KivCumulAtomI::AlignEnd, "t[state::change:4:align:start-end]"},
      {state | KivCumulAtomI::Range, "t[state::change:4:range:1..9]"},
      {state | KivCumulAtomI::Condition, "t[state::condition:4..9]"},
  };
  // The same numbers 4, 9, 1 and 3 go into each row, so only the flags change the text. A change
  // shows 4, a condition 4..9, and the range row takes 1 from the least height and 9 from the end.
  // With NoState set, the align part is not written.
  for (const StateCase& s : states) add(new (impl()) KivCumulAtomI(impl(), nullptr, 4, 9, 1, 3, s.flags, "t"), s.text);
  // Sums and negations.
  KivCumulFunctionExpr h = pulse(0, 1, 1, "h"), k = pulse(0, 1, 2, "k");
  KivCumulAtomI* u = pulse(2, 3, 4);
  const std::string uText = displayed(u);
  add((-h).getImpl(), "[- h]");
  add((h + k).getImpl(), "[h + k]");
  // There is no separate form for a difference: it appears as a sum whose right operand is a
  // negation.
  add((h - k).getImpl(), "[h + [- k]]");
  add((h + KivCumulFunctionExpr(u)).getImpl(), "[h + " + uText + "]");
  add((-(h + k)).getImpl(), "[- [h + k]]");
  KivCumulFunctionExpr named = h + k;
  // Once a sum has a name, it is shown by that name wherever it is an operand, and its own
  // operands are not written.
  named.setName("hk");
  add((named + -named).getImpl(), "[hk + [- hk]]");
  // An operand is written out while its operands are within 24 levels of sums.
  KivCumulFunctionExpr chain = k;
  std::string w24 = "k";
  // After the loop chain holds 24 sums over k, and w24 is its full text.
  for (int i = 0; i < 24; ++i) {
    chain = h + chain;
    w24 = "[h + " + w24 + "]";
  }
  const std::string w25 = "[h + " + w24 + "]";
  // These two lie on either side of the limit. As an operand, chain25 has chain below it with 24
  // levels and is written out, while chain26 has chain25 below it with 25 and is cut to dots.
  KivCumulFunctionExpr chain25 = h + chain, chain26 = h + chain25;
  add((h + chain25).getImpl(), "[h + " + w25 + "]");
  add((h + chain26).getImpl(), "[h + ( ... + ...)]");
  add((chain25 + h).getImpl(), "[" + w25 + " + h]");
  add((chain26 + h).getImpl(), "[( ... + ...) + h]");
  // A negation does not count as a level: over chain26 it is cut just as chain26 itself would be,
  // with round brackets, and over chain25 it is still written in full.
  add((h + -chain26).getImpl(), "[h + (- ( ... + ...))]");
  add((h + -chain25).getImpl(), "[h + [- " + w25 + "]]");
  // A negation writes its operand itself.
  add((-chain26).getImpl(), "[- [h + " + w25 + "]]");
  for (auto& [object, text] : cases) EXPECT_EQ(displayed(object), text);
  // The root and the language-runtime atoms keep the base display.
  auto* adv = new (impl()) TestAdvAtom(impl(), nullptr);
  EXPECT_EQ(displayed(adv), "KivExtractable unknow" + std::to_string(adv->getId()) + "\n");
}

TEST_F(CumulFunctionTest, OperatorsBuildInTheLeftOperandsEnvironment) {
  KivCumulFunctionExpr f = pulse(0, 1, 1), g = on(a, 1, 1, false, false);
  KivCumulFunctionExpr sum = f - g;
  auto* add = dynamic_cast<KivAddCumulFunctionsI*>(sum.getImpl());
  ASSERT_NE(add, nullptr);
  auto* negation = dynamic_cast<KivNegateCumulFunctionI*>(add->getRight());
  ASSERT_NE(negation, nullptr);
  EXPECT_EQ(add->getLeft(), f.getImpl());
  EXPECT_EQ(negation->getOperand(), g.getImpl());
  // The negation is made first.
  EXPECT_LT(negation->getId(), add->getId());
  EXPECT_EQ(add->getName(), nullptr);
  for (KivCumulFunctionExprI* x :
       {static_cast<KivCumulFunctionExprI*>(add), static_cast<KivCumulFunctionExprI*>(negation)}) {
    EXPECT_EQ(x->getEnv(), impl());
    EXPECT_FALSE(x->isAtom());
    EXPECT_FALSE(x->isZero());
    EXPECT_TRUE(x->hasDecisionVar());
  }
  KivCumulFunctionExpr zeros = KivCumulFunctionExpr(env) + KivCumulFunctionExpr(env);
  // A sum is not zero even when both operands are, so isZero cannot tell that an expression has no
  // leaves. The walk can, as it reports nothing here.
  EXPECT_FALSE(zeros.getImpl()->isZero());
  EXPECT_TRUE(walk(zeros).empty());
}

TEST_F(CumulFunctionTest, CopiesIntoAnotherEnvironment) {
  // One atom has fixed positions and the other is on an interval, so the copy must carry over
  // plain numbers in one case and follow a reference in the other.
  KivCumulAtomI* fixed = new (impl()) KivCumulAtomI(impl(), 7, 12, 3, true, true, "fixed");
  KivCumulAtomI* onA = on(a, 1, 4, false, false);
  KivCumulFunctionExpr tree = KivCumulFunctionExpr(fixed) - KivCumulFunctionExpr(onA);
  KivEnv other;
  KivEnvI* o = other.getImpl();
  auto* fixedCopy = static_cast<KivCumulAtomI*>(o->getCopy(fixed));
  EXPECT_EQ(fixedCopy->getEnv(), o);
  EXPECT_EQ(fixedCopy->getStart(), 7);
  EXPECT_EQ(fixedCopy->getEnd(), 12);
  EXPECT_EQ(fixedCopy->getFlags(), fixed->getFlags());
  EXPECT_STREQ(fixedCopy->getName(), "fixed");
  auto* treeCopy = dynamic_cast<KivAddCumulFunctionsI*>(o->getCopy(tree.getImpl()));
  ASSERT_NE(treeCopy, nullptr);
  EXPECT_EQ(treeCopy->getEnv(), o);
  EXPECT_EQ(static_cast<KivCumulAtomI*>(treeCopy->getLeft())->getStart(), 7);
  auto* negationCopy = dynamic_cast<KivNegateCumulFunctionI*>(treeCopy->getRight());
  ASSERT_NE(negationCopy, nullptr);
  auto* onACopy = static_cast<KivCumulAtomI*>(negationCopy->getOperand());
  EXPECT_EQ(onACopy->getEnv(), o);
  // The interval is copied along with its atom. An atom in the new environment that still pointed
  // at a would depend on an object of the old one.
  ASSERT_NE(onACopy->getInterval(), nullptr);
  EXPECT_NE(onACopy->getInterval(), a);
  EXPECT_EQ(onACopy->getInterval()->getEnv(), o);
  EXPECT_EQ(onACopy->getEnd(), KivCumulAtomI::NoEnd);
  EXPECT_EQ(onACopy->getHeightMin(), 1);
  EXPECT_EQ(onACopy->getHeightMax(), 4);
  EXPECT_EQ(onACopy->getFlags(), onA->getFlags());
  // The root and the language-runtime atoms cannot be copied.
  auto* adv = new (impl()) TestAdvAtom(impl(), nullptr);
  // The request throws rather than returning null, so a caller cannot mistake it for an empty
  // copy.
  EXPECT_THROW_TEXT(adv->makeClone(o), KivExtractable::NoCloneMechanismException,
                    "Extractable do not have clone mechanism");
  other.end();
}

TEST_F(CumulFunctionTest, EndingAnIntervalEndsItsAtoms) {
  KivCumulAtomI* onA = on(a, 1, 1, false, false);
  KivCumulAtomI* stepOnA = on(a, 1, 1, true, false);
  KivCumulAtomI* fixed = pulse(0, 3, 1);
  KivCumulAtomI* empty = static_cast<KivCumulAtomI*>(KivCumulFunctionExpr(env).getImpl());
  // The sum has one operand that ends with a and one that does not, and losing one is enough to
  // end it. The operand fixed stays alive, and so does the negation over it.
  KivCumulFunctionExpr sum = KivCumulFunctionExpr(fixed) + KivCumulFunctionExpr(onA);
  KivCumulFunctionExpr kept = -KivCumulFunctionExpr(fixed);
  // The identities are collected before a ends, because the pointers to these objects are no
  // longer valid afterwards.
  std::vector<KivInt> gone = {onA->getId(), stepOnA->getId(), sum.getImpl()->getId()};
  a->end();
  KivEnvIdTable* table = impl()->getIdTable();
  for (KivInt i : gone) EXPECT_EQ(table->get(i), nullptr) << i;
  for (KivExtractableI* x : {static_cast<KivExtractableI*>(fixed), static_cast<KivExtractableI*>(empty),
                             static_cast<KivExtractableI*>(kept.getImpl())})
    EXPECT_EQ(table->get(x->getId()), x);
}

TEST_F(CumulFunctionTest, LanguageRuntimeAtomsHoldTheirHeight) {
  KivIntExpr height = intVar(0, 5, "x") + 1;
  // The visitor below turns the child's name into a string, which needs a name that is not null.
  height.setName("height");
  auto* heightImpl = static_cast<KivNumExprI*>(height.getImpl());
  // The count is taken as a starting point, so the checks show only what the atom adds and gives
  // back.
  const KivInt before = heightImpl->getReferenceCount();
  auto* adv = new (impl()) TestAdvAtom(impl(), heightImpl, "adv");
  EXPECT_EQ(heightImpl->getReferenceCount(), before + 1);
  EXPECT_EQ(adv->getHeight().getImpl(), heightImpl);
  EXPECT_TRUE(adv->isAtom());
  EXPECT_FALSE(adv->isZero());
  EXPECT_TRUE(adv->hasDecisionVar());
  struct Collect : KivExtractableVisitor {
    std::vector<std::string> events;
    void beginVisit(KivExtractableI*) override { events.push_back("begin"); }
    void endVisit(KivExtractableI*) override { events.push_back("end"); }
    void visitChild(KivExtractableI*, KivExtractableI* child) override { events.push_back(child->getName()); }
  } collect;
  adv->visitSubExtractables(&collect);
  // The height is the one child reported. With a null height expression there would be no name to
  // read.
  EXPECT_EQ(collect.events, (std::vector<std::string>{"begin", "height", "end"}));
  adv->end();
  EXPECT_EQ(heightImpl->getReferenceCount(), before);
}

TEST_F(CumulFunctionTest, HooksAndRunTimeTypes) {
  KivCumulFunctionExpr f = pulse(0, 1, 1);
  // One object of each concrete kind: an atom, a sum, a negation and a language-runtime atom. The
  // loop expects the same hooks and the same parent type from all four.
  KivCumulFunctionExpr objects[] = {f, f + f, -f, new (impl()) TestAdvAtom(impl(), nullptr)};
  for (const KivCumulFunctionExpr& x : objects) {
    EXPECT_THROW(x.getImpl()->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
    EXPECT_THROW(x.getImpl()->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_THROW(x.getImpl()->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_TRUE(x.getImpl()->isType(KivCumulFunctionExprI::GetTypeInfo()));
    EXPECT_EQ(x.getImpl()->getParentTypeInfo(), KivCumulFunctionExprI::GetTypeInfo());
  }
  EXPECT_STREQ(objects[0].getImpl()->getClassName(), "KivCumulAtomI");
  EXPECT_STREQ(objects[1].getImpl()->getClassName(), "KivAddCumulFunctionsI");
  EXPECT_STREQ(objects[2].getImpl()->getClassName(), "KivNegateCumulFunctionI");
  // Calling the token of a type gives its parent type: cumul functions come directly below the
  // extractables, while the min-max expressions belong to the integer expressions.
  EXPECT_EQ(KivCallTypeToken(KivCumulFunctionExprI::GetTypeInfo()), KivExtractableI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivCumulMinMaxExprI::GetTypeInfo()), KivIntExprI::GetTypeInfo());
  EXPECT_GT(KivCumulMinMaxExprI::GetTypeIndex(), 0);
  EXPECT_GT(KivCumulHeightExprI::GetTypeIndex(), 0);
  // Distinct indices keep the two expression types apart wherever a type is looked up by its
  // index.
  EXPECT_NE(KivCumulMinMaxExprI::GetTypeIndex(), KivCumulHeightExprI::GetTypeIndex());
}

}  // namespace
