// Branch, node and incumbent callbacks, node data, and goal searches (goals, cut goals, node
// evaluators, node cuts): every optimum is checked against enumeration of the 0-1 problem.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_goals.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// Solves one small 0-1 knapsack through the solver object while test callbacks or goals steer the
// search, and compares the objective with a brute-force optimum over the item subsets. Knapsack
// holds the data and enumerates; the fixture builds the model from it and keeps the variables in
// x, which callbacks and goals reach through a pointer. A goal passes control on by returning the
// next goal, by pushing one on the node, or by branching into children that carry further goals.
// Where goals, cut goals and evaluators count, they do so through pointers to test locals, so
// clones add to the same totals. The last test drives nodes by hand, without a solve.
constexpr KivNum SorvoGoalsInf = std::numeric_limits<KivNum>::infinity();

// Two knapsack rows over a few items (maximise value), with its enumeration.
struct Knapsack {
  std::vector<double> value, w1, w2;
  double cap1 = 0, cap2 = 0;
  // Needs at least two items, because the first two values are overwritten at the end. The fixed
  // seed gives the same instance on each run with the same standard library.
  explicit Knapsack(int items) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> weight(10, 40);
    for (int j = 0; j < items; ++j) {
      w1.push_back(weight(rng));
      w2.push_back(weight(rng));
      // The value follows the combined weight plus 2.5 to 10, so it lies between 22.5 and 90 and
      // no item is far better per unit of load than another.
      value.push_back(w1.back() + w2.back() + weight(rng) / 4.0);
      cap1 += w1.back();
      cap2 += w2.back();
    }
    // Weights are whole numbers, so rounding down keeps the feasible set: a total of 225 gives
    // 112.5, and a load can reach 112 but not 113 under either figure.
    cap1 = std::floor(cap1 / 2);
    cap2 = std::floor(cap2 / 2);
    value[0] = value[1] = 200;  // the pair is attractive, so excluding it matters
  }
  int size() const { return static_cast<int>(value.size()); }
  // Tries each subset as a bit mask, bit j standing for item j; 9 items make 512 masks. Only
  // subsets that fit both capacities and pass accept compete. The result is -1 if none does, and
  // at least 0 once the empty set is accepted. The cost doubles with each item, and the shift
  // needs fewer items than an unsigned has bits.
  template <class Accept>
  double best(Accept accept) const {
    double best = -1;
    for (unsigned mask = 0; mask < (1u << size()); ++mask) {
      double v = 0, a = 0, b = 0;
      for (int j = 0; j < size(); ++j)
        if (mask & (1u << j)) {
          v += value[static_cast<size_t>(j)];
          a += w1[static_cast<size_t>(j)];
          b += w2[static_cast<size_t>(j)];
        }
      if (a <= cap1 && b <= cap2 && accept(mask) && v > best) best = v;
    }
    return best;
  }
};

// Refuses a subset only when bits 0 and 1 are both set: mask 5 (items 0 and 2) passes, mask 7 does
// not.
bool notBoth(unsigned mask) { return (mask & 3u) != 3u; }
bool all(unsigned) { return true; }

class SorvoGoalsTest : public SorvoEnvTest {
protected:
  Knapsack k{9};
  KivBoolVarArray x{env_, 0};

  // Appends the variables to the fixture's x, so call it once per test and before anything that
  // indexes x. A second call would append nine more variables while the new rows still used the
  // first nine.
  KivModel model() {
    KivExpr worth(KivNumExprArg(env_, 0.0));
    KivExpr load1(KivNumExprArg(env_, 0.0));
    KivExpr load2(KivNumExprArg(env_, 0.0));
    for (int j = 0; j < k.size(); ++j) {
      x.addPointer(KivBoolVar(env_).getImpl());
      worth += k.value[static_cast<size_t>(j)] * x[j];
      load1 += k.w1[static_cast<size_t>(j)] * x[j];
      load2 += k.w2[static_cast<size_t>(j)] * x[j];
    }
    KivModel m(env_);
    m.add(load1 <= k.cap1);
    m.add(load2 <= k.cap2);
    m.add(KivMaximize(env_, worth));
    return m;
  }
  static void quiet(KivSorvoI* s) {
    s->setIntParam(SVO_PARAM_CUTS, -1);
    s->setIntParam(SVO_PARAM_HEURISTICS, -1);
  }
};

// ---- branch callback and node data -----------------------------------------------------------------

struct Counted : KivSorvo::MIPCallbackI::NodeData {
  // The counter rises here and falls in the destructor, so it reads zero exactly when each object
  // made this way has been destroyed. It must outlive them all.
  explicit Counted(int* live, KivInt depth) : live_(live), depth(depth) { ++*live_; }
  ~Counted() override { --*live_; }
  int* live_;
  KivInt depth;
};

class OwnBranches : public KivSorvo::BranchCallbackI {
public:
  OwnBranches(KivEnvI* env, const KivBoolVarArray* x, int* live) : BranchCallbackI(env), x_(x), live_(live) {}
  // A clone shares the variables and the live counter but starts with its own zero calls, made and
  // dataMissing; the test reads those of the object it installed.
  KivSorvo::CallbackI* makeClone() const override { return new OwnBranches(getEnv(), x_, live_); }
  void run() override {
    ++calls;
    const KivInt depth = getCurrentNodeInfo();
    auto* data = dynamic_cast<Counted*>(getCurrentNodeData());
    // Children are created below with data holding depth + 1, so a node below the root must show
    // data equal to its own depth. The root is exempt, since no branch created it.
    if (depth > 0 && (data == nullptr || data->depth != depth)) dataMissing = true;
    int j = -1;
    // Picks the first variable that is fractional by more than 1e-6: 0.5 qualifies, 0.9999999
    // counts as 1. If there is none, j stays -1 and no branch is made.
    for (KivInt i = 0; i < x_->getSize() && j < 0; ++i) {
      const double v = getValue((*x_)[i].getImpl());
      if (v > 1e-6 && v < 1 - 1e-6) j = static_cast<int>(i);
    }
    if (j < 0) return;
    KivEnv env(getEnv());
    for (int side = 0; side < 2; ++side) {
      KivExtractableArray constraints(env, 0);
      // The two sides x_j <= 0 and x_j >= 1 cut off the fractional value but lose no 0-1 point,
      // which keeps the enumerated optimum reachable.
      KivConstraintI* c = side == 0 ? ((*x_)[j] <= 0).getImpl() : ((*x_)[j] >= 1).getImpl();
      constraints.addPointer(c);
      // The array and the constraint are ended right after this call, so they serve only while it
      // runs. The node data is not deleted here; the test's live counter shows whether it gets
      // released.
      branchOnConstraints(constraints, getNodeObjValue(), new Counted(live_, depth + 1));
      constraints.end();
      c->end();
      ++made;
    }
  }
  int calls = 0;
  int made = 0;
  bool dataMissing = false;

private:
  const KivBoolVarArray* x_;
  int* live_;
};

TEST_F(SorvoGoalsTest, BranchCallbackMakesChildrenWhoseDataIsVisibleAndReleased) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  int live = 0;
  OwnBranches branches(env_.getImpl(), &x, &live);
  s->use(&branches);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(sorvo.getObjValue(), k.best(all), 1e-6);
  // A call makes either no child or two, so more than two means that at least two calls branched.
  EXPECT_GT(branches.made, 2);
  EXPECT_FALSE(branches.dataMissing);
  // Checked before the callback is removed, so the node data has to be gone by the end of the
  // solve itself.
  EXPECT_EQ(live, 0);
  // The callback is a local declared after sorvo and is destroyed first, so it is taken out while
  // both still exist.
  s->remove(&branches);
}

// ---- incumbent callback --------------------------------------------------------------------------------

class NoPair : public KivSorvo::IncumbentCallbackI {
public:
  NoPair(KivEnvI* env, const KivBoolVarArray* x) : IncumbentCallbackI(env), x_(x) {}
  KivSorvo::CallbackI* makeClone() const override { return new NoPair(getEnv(), x_); }
  void run() override {
    ++calls;
    KivExpr pair = (*x_)[0] + (*x_)[1];
    // The sum of two 0-1 variables is 2 only if both are taken; a limit of 1.5 separates that from
    // 1 despite small rounding in the values.
    if (evaluate(pair.getImpl()) > 1.5) {
      reject();
      ++rejected;
    }
    EXPECT_EQ(evaluate(nullptr), 0);
  }
  int calls = 0;
  int rejected = 0;

private:
  const KivBoolVarArray* x_;
};

TEST_F(SorvoGoalsTest, IncumbentCallbackRejectionsLeaveTheBestAcceptedSolution) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  // If both optima were equal, the objective check below could pass even with rejections that had
  // no effect.
  ASSERT_LT(k.best(notBoth), k.best(all));
  NoPair check(env_.getImpl(), &x);
  s->use(&check);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(sorvo.getObjValue(), k.best(notBoth), 1e-6);
  EXPECT_FALSE(sorvo.getValue(x[0]) > 0.5 && sorvo.getValue(x[1]) > 0.5);
  EXPECT_GT(check.rejected, 0);
  s->remove(&check);
}

// ---- goals ------------------------------------------------------------------------------------------------

// Adds a new constraint made by its factory to the node's branch (kind 1).
using Factory = std::function<KivConstraintI*()>;

class ConstraintGoal : public SvoGoalI {
public:
  // Stores a factory rather than a constraint, so each execution, including that of a clone, puts
  // a newly made constraint on its node.
  explicit ConstraintGoal(Factory make) : make_(std::move(make)) {}
  SvoGoalI* execute(SvoNodeI* node) override {
    node->addBranchConstraint(make_());
    return nullptr;
  }
  SvoGoalI* makeClone() override { return new ConstraintGoal(make_); }
  int getGoalKind() const override { return 1; }

private:
  Factory make_;
};

// Runs both goals, the first first (kind 1).
class AndGoal : public SvoGoalI {
public:
  // Holds a lock on both goals for its own lifetime, paired with the unlocks in the destructor.
  AndGoal(SvoGoalI* a, SvoGoalI* b) : a_(a), b_(b) {
    a_->lock();
    b_->lock();
  }
  ~AndGoal() override {
    a_->unlock();
    b_->unlock();
  }
  SvoGoalI* execute(SvoNodeI* node) override {
    // The second goal waits on the node's stack while the first is returned to run next. FixAll
    // relies on this order: the child's fixing is added before the goal that branches further.
    node->pushGoal(b_);
    return a_;
  }
  // Clones both parts, so the two trees of goals share no AndGoal or sub-goal object; AddToNode,
  // in contrast, shares its cut goal and evaluator.
  SvoGoalI* makeClone() override { return new AndGoal(a_->makeClone(), b_->makeClone()); }
  int getGoalKind() const override { return 1; }

private:
  SvoGoalI* a_;
  SvoGoalI* b_;
};

// Fixes x_j to 0 in one child and to 1 in the other, then goes on with j + 1 (kind 0).
class FixAll : public SvoGoalI {
public:
  FixAll(const KivBoolVarArray* x, int j, int* runs) : x_(x), j_(j), runs_(runs) {}
  SvoGoalI* execute(SvoNodeI* node) override {
    ++*runs_;
    // Past the last variable there is nothing left to fix, so the goal ends without children. With
    // 9 items that is j = 9, at most 512 leaves if nothing is pruned.
    if (j_ >= x_->getSize()) return nullptr;
    for (int side = 0; side < 2; ++side) {
      // Local copies let the lambda capture plain values. Naming the members inside it would
      // capture this, and the factory lives on in the child's goal, which may run after this goal
      // is gone.
      const KivBoolVarArray* x = x_;
      const int j = j_;
      Factory make = [x, j, side]() -> KivConstraintI* {
        return side == 0 ? ((*x)[j] <= 0).getImpl() : ((*x)[j] >= 1).getImpl();
      };
      node->branch(new AndGoal(new ConstraintGoal(make), new FixAll(x_, j_ + 1, runs_)), SorvoGoalsInf);
    }
    return nullptr;
  }
  SvoGoalI* makeClone() override { return new FixAll(x_, j_, runs_); }
  int getGoalKind() const override { return 0; }

private:
  const KivBoolVarArray* x_;
  int j_;
  int* runs_;
};

// Adds a cut goal, a node cut or a node evaluator to the node (kind 1).
class AddToNode : public SvoGoalI {
public:
  // Each of the three parts may be absent: a null pointer for the cut goal or evaluator, and
  // nullptr for the factory, which makes an empty std::function that execute skips.
  AddToNode(SvoCutGoalI* cutGoal, Factory cut, SvoNodeEvaluatorI* evaluator)
      : cutGoal_(cutGoal), cut_(std::move(cut)), evaluator_(evaluator) {
    if (cutGoal_ != nullptr) cutGoal_->lock();
    if (evaluator_ != nullptr) evaluator_->lock();
  }
  ~AddToNode() override {
    if (cutGoal_ != nullptr) cutGoal_->unlock();
    if (evaluator_ != nullptr) evaluator_->unlock();
  }
  SvoGoalI* execute(SvoNodeI* node) override {
    if (cutGoal_ != nullptr) node->addCutGoal(cutGoal_);
    if (cut_) node->addNodeCut(cut_());
    if (evaluator_ != nullptr) node->addEvaluator(evaluator_);
    return nullptr;
  }
  // The clone gets the same cut goal and evaluator, and its constructor locks them again, so each
  // copy holds its own reference.
  SvoGoalI* makeClone() override { return new AddToNode(cutGoal_, cut_, evaluator_); }
  int getGoalKind() const override { return 1; }

private:
  SvoCutGoalI* cutGoal_;
  Factory cut_;
  SvoNodeEvaluatorI* evaluator_;
};

class Firing : public SvoCutGoalI {
public:
  Firing(bool fire, int* tests) : fire_(fire), tests_(tests) {}
  SvoCutGoalI* makeClone() override { return new Firing(fire_, tests_); }
  int test(SvoNodeI*) override {
    ++*tests_;
    return fire_ ? 1 : 0;
  }

private:
  bool fire_;
  int* tests_;
};

// Ranks open nodes by their index: the most recently opened first.
class Deeper : public SvoNodeEvaluatorI {
public:
  explicit Deeper(int* calls) : calls_(calls) {}
  KivNum evaluate() override {
    ++*calls_;
    return static_cast<KivNum>(getNodeNumber());
  }
  bool isBetter(KivNum a, KivNum b) override { return a > b; }
  SvoNodeEvaluatorI* makeClone() override { return new Deeper(calls_); }

private:
  int* calls_;
};

TEST_F(SorvoGoalsTest, GoalSearchReachesThePlainOptimum) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  int runs = 0;
  s->setGoal(new FixAll(&x, 0, &runs));
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(sorvo.getObjValue(), k.best(all), 1e-6);
  // A single run would mean that the goal was executed once and none of its successors was
  // reached.
  EXPECT_GT(runs, 1);
  // The goal lasts one solve; a plain solve afterwards gives the same optimum.
  EXPECT_FALSE(s->hasGoal());
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), k.best(all), 1e-6);
}

TEST_F(SorvoGoalsTest, ConstraintGoalsAndNodeCutsNarrowTheSearch) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  int runs = 0;
  // x0 = 0 on the branch of the root: the optimum of the points without item 0.
  const KivBoolVarArray* items = &x;
  // The lambdas copy the pointer items, which refers to the fixture's array and so stays valid
  // through both solves.
  s->setGoal(
      new AndGoal(new ConstraintGoal([items] { return ((*items)[0] <= 0).getImpl(); }), new FixAll(&x, 0, &runs)));
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), k.best([](unsigned mask) { return (mask & 1u) == 0; }), 1e-6);

  // A node cut x0 + x1 <= 1: handed to the library as a cut, the candidates must satisfy it.
  s->setGoal(new AndGoal(new AddToNode(
                             nullptr, [items] { return ((*items)[0] + (*items)[1] <= 1).getImpl(); }, nullptr),
                         new FixAll(&x, 0, &runs)));
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), k.best(notBoth), 1e-6);
  EXPECT_FALSE(sorvo.getValue(x[0]) > 0.5 && sorvo.getValue(x[1]) > 0.5);
}

TEST_F(SorvoGoalsTest, CutGoalsAndNodeEvaluators) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  int runs = 0, tests = 0;
  // A cut goal that never fires is tested at the nodes; the optimum stays.
  s->setGoal(new AndGoal(new AddToNode(new Firing(false, &tests), nullptr, nullptr), new FixAll(&x, 0, &runs)));
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), k.best(all), 1e-6);
  // The counter is reached by pointer, so tests made on clones of the cut goal count too.
  EXPECT_GT(tests, 0);

  // Node selection by evaluators: deeper nodes first; the optimum stays.
  int evaluations = 0;
  s->setGoal(new AndGoal(new AddToNode(nullptr, nullptr, new Deeper(&evaluations)), new FixAll(&x, 0, &runs)));
  s->setNodeSelection(true);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), k.best(all), 1e-6);
  EXPECT_GT(evaluations, 0);
  // Like the goal, the node selection switch is off again after one solve.
  EXPECT_FALSE(s->isNodeSelection());
}

TEST_F(SorvoGoalsTest, NodeOperations) {
  KivModel m = model();
  KivSorvo sorvo(env_);
  sorvo.extract(m);
  KivSorvoI* s = sorvo.getImpl();
  int runs = 0;
  {
    // No goals and no branch constraints: no child.
    SvoNodeI node(s, SorvoGoalsInf);
    node.resetChildren();
    // With nothing to run, the node makes no child, counts as not better than no node at all, and
    // passes its cut goals check, since there is none to fire.
    node.runGoals();
    EXPECT_EQ(node.getChildrenCount(), 0);
    EXPECT_TRUE(node.isNotBetterThan(nullptr));
    EXPECT_TRUE(node.checkCutGoals());
  }
  {
    // The first child shares the node's goals, the second gets clones.
    SvoNodeI node(s, SorvoGoalsInf);
    // This goal is never executed here; only its address matters, to tell the shared goal from a
    // clone.
    auto* goal = new FixAll(&x, 5, &runs);
    node.pushGoal(goal);
    node.resetChildren();
    SvoNodeI* first = node.branch(nullptr, 1);
    SvoNodeI* second = node.branch(nullptr, 2);
    // The caller unlocks what popGoal returns and deletes the children that branch returns.
    // Passing a null goal to branch adds nothing on top, so the first pop already yields the
    // node's own goal.
    SvoGoalI* a = first->popGoal();
    SvoGoalI* b = second->popGoal();
    EXPECT_EQ(a, goal);
    EXPECT_NE(b, goal);
    EXPECT_EQ(node.getChildCount(), 2);
    a->unlock();
    b->unlock();
    delete first;
    delete second;
  }
  {
    // A cut goal that fires abandons the node, and stays fired.
    SvoNodeI node(s, SorvoGoalsInf);
    int tests = 0;
    node.addCutGoal(new Firing(true, &tests));
    EXPECT_FALSE(node.checkCutGoals());
    EXPECT_FALSE(node.checkCutGoals());
    // The second check returned the stored outcome without calling test again.
    EXPECT_EQ(tests, 1);
  }
  {
    // An evaluator at +infinity prunes the node; later evaluations return at once. Equal first
    // values are decided by the second evaluators.
    class Fixed : public SvoNodeEvaluatorI {
    public:
      Fixed(KivNum v, int* calls) : v_(v), calls_(calls) {}
      KivNum evaluate() override {
        ++*calls_;
        return v_;
      }
      // Smaller is better here, the reverse of Deeper.
      bool isBetter(KivNum a, KivNum b) override { return a < b; }
      SvoNodeEvaluatorI* makeClone() override { return new Fixed(v_, calls_); }

    private:
      KivNum v_;
      int* calls_;
    };
    int calls = 0;
    SvoNodeI pruned(s, SorvoGoalsInf);
    pruned.addEvaluator(new Fixed(SorvoGoalsInf, &calls));
    pruned.evaluate(0);
    pruned.evaluate(1);
    EXPECT_TRUE(pruned.isPruned());
    // The second evaluate call did not reach the evaluator.
    EXPECT_EQ(calls, 1);
    SvoNodeI a(s, SorvoGoalsInf), b(s, SorvoGoalsInf);
    a.addEvaluator(new Fixed(1, &calls));
    a.addEvaluator(new Fixed(2, &calls));
    b.addEvaluator(new Fixed(1, &calls));
    b.addEvaluator(new Fixed(3, &calls));
    a.evaluate(0);
    b.evaluate(1);
    // Both nodes tie at 1 on the first evaluator, then 2 < 3 on the second makes a the better one,
    // so the answers for the two directions differ.
    EXPECT_FALSE(a.isNotBetterThan(&b));
    EXPECT_TRUE(b.isNotBetterThan(&a));
  }
}

}  // namespace
