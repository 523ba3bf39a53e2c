// The expander: foralls expanded into a target model, copies with bound indexes replaced by their
// values, budgets restored when an expansion fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval_nodes.h"
#include "expand/reset_extract_visitor.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/light_expr_map.h"
#include "kiv/map_exceptions.h"
#include "kiv/map_handles.h"
#include "kiv/map_index.h"
#include "kiv/map_item_expr.h"
#include "kiv/modelling.h"
#include "kiv/qel_display.h"
#include "kiv/sub_map_expr.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/private/expander.h"

namespace {

// Builds small models on a fresh environment, has the expander copy or unroll them, and compares
// the displayed text, the returned counts and the expander's state with expected values. SetUp()
// installs the expander factory and the evaluator before it asks for the expander, and TearDown()
// ends the environment with all that was allocated on it. Most tests make a comprehension with
// over(), wrap a body in a forall, expand it into an empty model and read the result through
// members(). State such as budgets, limits and the expanding flag lives in the expander, so tests
// check that it is back in place after success and after an exception.
class ExpanderTest : public ::testing::Test {
protected:
  void SetUp() override {
    env_.getImpl()->setExpanderFactory(&KivQelMakeExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    // The dynamic_cast gives null if the environment returns another kind of expander; the
    // assertion then stops the test before expander_ is used.
    expander_ = dynamic_cast<KivAdvExpanderI*>(env_.getImpl()->getExpander());
    ASSERT_NE(expander_, nullptr);
  }
  void TearDown() override { env_.end(); }
  KivEnvI* env() const { return env_.getImpl(); }

  // i in the values.
  KivComprehensionI* over(const KivIntIndex& index, std::vector<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    auto* generator = index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1));
    KivExtractableArray generators(env_, 1);
    generators[0] = KivExtractable(generator);
    return new (env()) KivComprehensionI(env(), generators);
  }
  static std::string shown(KivExtractableI* object) {
    std::ostringstream os;
    object->display(os);
    return os.str();
  }
  // Walks the model's linked list from its first node, so the strings come out in the order in
  // which the members were added, and tests may index them by instance.
  std::vector<std::string> members(KivModelI* model) {
    std::vector<std::string> out;
    for (auto* node = model->getMembers().getFirst(); node != nullptr; node = node->next)
      out.push_back(shown(node->member));
    return out;
  }

  KivEnv env_;
  KivAdvExpanderI* expander_ = nullptr;
};

TEST_F(ExpanderTest, ForallIntoItsInstances) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i);
  auto* forall = new (env()) KivForAllI(env(), over(i, {0, 1, 2}), body.getImpl(), "c");
  KivModel target(env_);
  // The return value counts the instances added: the values 0, 1 and 2 give three.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 3);
  // The index is replaced by its value in each instance.
  std::vector<std::string> instances = members(target.getImpl());
  // A fatal assertion, because the loop below indexes the vector up to position 2.
  ASSERT_EQ(instances.size(), 3u);
  for (KivInt k = 0; k < 3; ++k) {
    const std::string& text = instances[std::size_t(k)];
    // Cutting the text at "<=" leaves out how the unnamed variable is displayed. For k = 2 the
    // rest must be "<= 2 ", with the trailing blank that display writes. Were "<=" absent, find()
    // would give npos and substr() would throw.
    EXPECT_EQ(text.substr(text.find("<=")), "<= " + std::to_string(k) + " ") << text;
  }
  EXPECT_FALSE(expander_->isExpanding());
  // The budget reads 1 again once the expansion is over, so a second call on the same expander
  // starts from the same state.
  EXPECT_EQ(expander_->forallBudget, 1);
  // An empty comprehension adds nothing.
  KivModel empty(env_);
  auto* none = new (env()) KivForAllI(env(), over(i, {}), body.getImpl());
  EXPECT_EQ(expander_->expandInto(empty.getImpl(), none, nullptr, nullptr), 0);
  EXPECT_TRUE(members(empty.getImpl()).empty());
}

// Receives a streamed expansion: what each object shows and how many objects live meanwhile;
// keeps the objects it is told to.
class RecordingSink : public KivExpansionSink {
public:
  RecordingSink(KivEnvI* env, bool keeping) : env_(env), keeping_(keeping) {}
  // The answer decides what becomes of the object. With false, expandEach() ends it after this
  // call; with true, the object stays alive and is handed to keep(), whose receiver must end it.
  bool receive(KivExtractableI* object) override {
    std::ostringstream os;
    object->display(os);
    shown.push_back(os.str());
    // Counted inside the call, while the received object still exists, so each figure includes
    // that instance.
    live.push_back(liveObjects(env_));
    return keeping_;
  }
  void keep(KivExtractableI* copy) override { kept.push_back(copy); }

  // Scans the id table from 0 up to, but not including, the high water mark and counts the slots
  // that hold an object. Slots that give null are skipped, so the result falls when objects end
  // even if the mark does not.
  static KivInt liveObjects(KivEnvI* env) {
    KivInt n = 0;
    for (KivInt id = 0; id < env->getIdTable()->getHighWater(); ++id)
      if (env->getIdTable()->get(id) != nullptr) ++n;
    return n;
  }

  std::vector<std::string> shown;
  std::vector<KivInt> live;
  std::vector<KivExtractableI*> kept;

private:
  KivEnvI* env_;
  bool keeping_;
};

TEST_F(ExpanderTest, StreamedExpansionEndsEachInstanceOnceReceived) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i);
  auto* forall = new (env()) KivForAllI(env(), over(i, {0, 1, 2}), body.getImpl(), "c");
  // Taken after the forall and its body are built, so that any later difference comes from the
  // expansion alone.
  const KivInt before = RecordingSink::liveObjects(env());
  RecordingSink sink(env(), false);
  EXPECT_EQ(expander_->expandEach(forall, sink), 3);
  ASSERT_EQ(sink.shown.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NE(sink.shown[k].find(std::to_string(k)), std::string::npos) << sink.shown[k];
    // Only the instance received lives beside what lived before.
    EXPECT_GT(sink.live[k], before);
    // Equal counts at each call show that the instances do not pile up: if the first one were
    // still alive during the second call, live[1] would exceed live[0].
    EXPECT_EQ(sink.live[k], sink.live[0]);
  }
  EXPECT_TRUE(sink.kept.empty());
  EXPECT_EQ(RecordingSink::liveObjects(env()), before);
  EXPECT_FALSE(expander_->isExpanding());
  // Ending the instances must not touch what they were copied from: the forall and its body still
  // have valid ids and are expanded again below.
  EXPECT_GE(forall->getId(), 0);
  EXPECT_GE(body.getImpl()->getId(), 0);
  // Kept instances live until the receiver ends them; a second expansion gives the same objects.
  RecordingSink keeping(env(), true);
  EXPECT_EQ(expander_->expandEach(forall, keeping), 3);
  // Both runs must show the same text, so ending the instances of the first run has not altered
  // the forall.
  EXPECT_EQ(keeping.shown, sink.shown);
  ASSERT_EQ(keeping.kept.size(), 3u);
  EXPECT_GT(RecordingSink::liveObjects(env()), before);
  // The test is the receiver here and ends each copy through the expander. The count then has to
  // fall back to its starting value, which shows that a copy's parts go with it.
  for (KivExtractableI* copy : keeping.kept) expander_->endCopy(copy);
  EXPECT_EQ(RecordingSink::liveObjects(env()), before);
  // Any other object: its copy, ended once received; the object itself stays.
  RecordingSink other(env(), false);
  // The body is no forall, so the sink receives one object and the result is 1, although i has no
  // value at this point.
  EXPECT_EQ(expander_->expandEach(body.getImpl(), other), 1);
  ASSERT_EQ(other.shown.size(), 1u);
  EXPECT_EQ(RecordingSink::liveObjects(env()), before);
  EXPECT_GE(body.getImpl()->getId(), 0);
}

// Elements of constant arrays at a bound index become the selected value.
TEST_F(ExpanderTest, ConstantArrayElementsBecomeTheirValues) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivNumArray cap(env_, 3);
  KivIntArray extra(env_, 3);
  // Fills cap with 1.5, 2.5, 3.5 and extra with 0, 10, 20, so each index value selects a pair that
  // no other value gives.
  for (KivInt k = 0; k < 3; ++k) {
    cap[k] = 1.5 + KivNum(k);
    extra[k] = 10 * k;
  }
  KivConstraint body = v <= KivElement(cap, KivIntExprArg(i)) + KivElement(extra, KivIntExprArg(i));
  auto* forall = new (env()) KivForAllI(env(), over(i, {0, 1, 2}), body.getImpl(), "c");
  KivModel target(env_);
  EXPECT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 3);
  std::vector<std::string> instances = members(target.getImpl());
  ASSERT_EQ(instances.size(), 3u);
  // The expected pieces include the blanks that display writes. For i = 1 the elements are 2.5 and
  // 10, and they stay two terms: the sum is not folded into 12.5.
  const char* expected[] = {"<= 1.5  + 0 ", "<= 2.5  + 10 ", "<= 3.5  + 20 "};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NE(instances[k].find(expected[k]), std::string::npos) << instances[k];
}

// Shows an extractable by its name.
class NameDisplay : public KivQelDisplayI {
public:
  using KivQelDisplayI::KivQelDisplayI;
  // Returns the text in a new[] array that this object does not keep. It is one character longer
  // than the name to hold the terminating zero, and an object without a name shows as "?".
  char* display(const KivExtractableI* extractable) override {
    const std::string name = extractable->getName() != nullptr ? extractable->getName() : "?";
    char* text = new char[name.size() + 1];
    std::copy(name.begin(), name.end() + 1, text);
    return text;
  }
};

TEST_F(ExpanderTest, InstancesAreNamedAndStopAtTheLimit) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i);
  auto* forall = new (env()) KivForAllI(env(), over(i, {4, 5, 6}), body.getImpl(), "c");
  expander_->nameInstances = true;
  KivModel unnamed(env_);
  // Without a display object the instances cannot be named.
  EXPECT_THROW(expander_->expandInto(unnamed.getImpl(), forall, nullptr, nullptr), KivWrongUsage);
  // The refusal is an exception thrown during the expansion, so the flag must have been cleared on
  // the way out; otherwise the next expandInto() would start on an expander that still counts as
  // busy.
  EXPECT_FALSE(expander_->isExpanding());
  // Registered for the whole environment, which is why the same forall that was refused above can
  // be expanded with names from here on.
  KivQelDisplayI::Register(env(), new (env()) NameDisplay(env()));
  KivModel named(env_);
  ASSERT_EQ(expander_->expandInto(named.getImpl(), forall, nullptr, nullptr), 3);
  std::vector<std::string> names;
  for (auto* node = named.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    names.push_back(node->member->getName());
  // Each name joins the forall's own name with the index and its value, so "c" at i = 4 becomes
  // "c(i = 4)".
  EXPECT_EQ(names, (std::vector<std::string>{"c(i = 4)", "c(i = 5)", "c(i = 6)"}));
  expander_->nameInstances = false;
  // Three values are on offer, but the expansion stops after two instances and returns 2. Reaching
  // the limit is a normal end, not an exception.
  expander_->instanceLimit = 2;
  KivModel limited(env_);
  EXPECT_EQ(expander_->expandInto(limited.getImpl(), forall, nullptr, nullptr), 2);
  expander_->instanceLimit = 9007199254740991LL;
}

TEST_F(ExpanderTest, AndBodiesGiveTheirMembers) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  // The conjunction has two members, v <= i and v >= i - 1, which the expansion has to separate.
  KivConstraint both = (v <= KivIntExprArg(i)) && (v >= KivIntExprArg(i) - 1);
  auto* forall = new (env()) KivForAllI(env(), over(i, {1, 2, 3}), both.getImpl());
  KivModel target(env_);
  // Three index values times two members give 6: the result counts the constraints added, not the
  // values of the index.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 6);
  for (auto* node = target.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    EXPECT_FALSE(node->member->isType(KivAndI::GetTypeInfo()));
}

TEST_F(ExpanderTest, CopiesOutsideAnIterationKeepIndexesAndVariables) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i) * 2;
  KivModel target(env_);
  // Not a forall: its copy is added and nothing was unrolled.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), body.getImpl(), nullptr, nullptr), 0);
  ASSERT_EQ(members(target.getImpl()).size(), 1u);
  EXPECT_NE(members(target.getImpl())[0].find("i"), std::string::npos);
}

TEST_F(ExpanderTest, RangesOverBoundBoundsAndSharedVariables) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  // Constant bounds: a new range over two constants; an unbound index keeps the range a copy.
  auto* fixed = KivIntRangeExpr(KivIntExprArg(new (env()) KivIntLinTermI(env(), 2)),
                                KivIntExprArg(new (env()) KivIntLinTermI(env(), 3)) + 1)
                    .getImpl();
  // The upper bound is the expression 3 + 1. As both operands are constants, the copy holds the
  // computed 4, while the original range is left as it was and remains another object.
  KivExtractableI* copy = env()->getCopyWithExpander(fixed);
  ASSERT_NE(copy, fixed);
  EXPECT_EQ(shown(copy), "range( 2 , 4 ) ");
  KivExtractableI* open = KivIntRangeExpr(KivIntExprArg(i), 5).getImpl();
  // With i bound to nothing, the lower bound cannot be computed, so the copy still displays the
  // index.
  EXPECT_NE(shown(env()->getCopyWithExpander(open)).find("i"), std::string::npos);
  // Decision variables are never copied.
  EXPECT_EQ(env()->getCopyWithExpander(v.getImpl()), v.getImpl());
}

TEST_F(ExpanderTest, AFailedExpansionRestoresTheExpander) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  // 6 / i with i = 0: an invalid expression while the instance is copied.
  KivConstraint body =
      v <= KivIntExprArg(new (env()) KivIntDivI(env(), new (env()) KivIntLinTermI(env(), 6), i.getImpl()));
  // The order of the values matters: 6 / 2 gives a good first instance, then 6 / 0 throws. The
  // failure therefore comes in the middle of an expansion, with state already changed that has to
  // be put back.
  auto* forall = new (env()) KivForAllI(env(), over(i, {2, 0}), body.getImpl());
  KivModel target(env_);
  EXPECT_THROW(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), KivInvalidExpression);
  EXPECT_FALSE(expander_->isExpanding());
  EXPECT_EQ(expander_->forallBudget, 1);
  // The count is back at 0 even though the instance for i = 2 was completed before the exception.
  EXPECT_EQ(expander_->expansionCount, 0);
}

TEST_F(ExpanderTest, AggregatesUnrolledWithinTheirBudget) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex j(env_, "j");
  // Stands for 1*v + 2*v + 3*v once unrolled; until then the terms exist only as the body j * v
  // and the comprehension over j.
  auto* sum = new (env())
      KivNumAggregateExprI(env(), over(j, {1, 2, 3}), KivAggregateSum, (KivIntExprArg(j) * KivNumExprArg(v)).getImpl());
  KivConstraint limit = KivNumExprArg(sum) <= 10;
  // With a budget of 1 the sum becomes an explicit sum of its three terms.
  expander_->aggregateBudget = 1;
  KivModel target(env_);
  // The constraint is no forall, yet the result is 3 rather than 0: the terms of the unrolled sum
  // are counted too, while the model receives one member.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), limit.getImpl(), nullptr, nullptr), 3);
  EXPECT_EQ(expander_->aggregateBudget, 1);
  ASSERT_EQ(members(target.getImpl()).size(), 1u);
  // No trace of j may remain in the text, since each term now carries its value in place of the
  // index.
  EXPECT_EQ(members(target.getImpl())[0].find("j"), std::string::npos) << members(target.getImpl())[0];
  // Without budget, aggregates over nothing become their default values.
  expander_->aggregateBudget = 0;
  struct Case {
    KivInt code;
    const char* text;
  };
  // Two aggregates over an empty set: the sum becomes 0, and the aggregate with code 2 becomes
  // 9007199254740991. The body j is never given a value in either case.
  for (const Case& c : {Case{KivAggregateSum, "0"}, Case{2, "9007199254740991"}}) {
    auto* empty = new (env()) KivIntAggregateExprI(env(), over(j, {}), std::int32_t(c.code), j.getImpl());
    KivExtractableI* copy = env()->getCopyWithExpander(empty);
    // The type is asserted first because the static_cast below does not check it.
    ASSERT_TRUE(copy->isType(KivIntLinTermI::GetTypeInfo())) << shown(copy);
    EXPECT_EQ(static_cast<KivIntLinTermI*>(copy)->getConstant(), std::stoll(c.text));
  }
}

TEST_F(ExpanderTest, NestedForallsStayOneBodyAndTheFlatteningSwitchComesBack) {
  auto* evaluator = dynamic_cast<KivQelModelEvaluatorI*>(expander_->getEvaluator());
  ASSERT_NE(evaluator, nullptr);
  // Switched on beforehand, so that the later checks can tell a restored switch from one that was
  // left off.
  evaluator->setMergingAggregates(true);
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivConstraint inner = v <= KivIntExprArg(i) + KivIntExprArg(j);
  auto* nested = new (env()) KivForAllI(env(), over(j, {5, 6}), inner.getImpl());
  auto* outer = new (env()) KivForAllI(env(), over(i, {1, 2, 3}), nested);
  KivModel target(env_);
  // One forall over j per value of i, i replaced by its value.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), outer, nullptr, nullptr), 3);
  for (auto* node = target.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    EXPECT_TRUE(node->member->isType(KivForAllI::GetTypeInfo())) << shown(node->member);
  EXPECT_TRUE(evaluator->isMergingAggregates());
  // Also when the expansion fails.
  KivConstraint failing =
      v <= KivIntExprArg(new (env()) KivIntDivI(env(), new (env()) KivIntLinTermI(env(), 6), i.getImpl()));
  // The single value 0 makes 6 / i fail on the first instance, so the exception leaves
  // expandInto() before any instance is finished.
  auto* broken = new (env()) KivForAllI(env(), over(i, {0}), failing.getImpl());
  KivModel other(env_);
  EXPECT_THROW(expander_->expandInto(other.getImpl(), broken, nullptr, nullptr), KivInvalidExpression);
  EXPECT_TRUE(evaluator->isMergingAggregates());
}

TEST_F(ExpanderTest, MapAccessesWithBoundKeysBecomeTheirItems) {
  KivIntIndex i(env_, "i");
  auto* keys = new (env()) KivIntSetI(env(), false);
  for (KivInt k : {1, 2}) keys->add(k);
  KivIntMap values = KivMakeIntMap(env_, KivDiscreteDataCollection(keys));
  // setAt() takes a position in the key set, not a key: position 0 belongs to key 1 and holds 10,
  // position 1 belongs to key 2 and holds 20.
  values.getMapImpl()->setAt(0, KivQelObject(KivInt{10}));
  values.getMapImpl()->setAt(1, KivQelObject(KivInt{20}));
  KivNumVar v(env_, 0, 100);
  auto* access = new (env()) KivIntSubMapRootI(env(), KivMakeMapIndex(KivIntExprArg(i)), values.getMapImpl());
  KivConstraint body = v >= KivIntExprArg(access);
  // The values run against the order of the keys, so the first instance must show 20 and the
  // second 10. A mix-up of key and position would show here.
  auto* forall = new (env()) KivForAllI(env(), over(i, {2, 1}), body.getImpl());
  KivModel target(env_);
  ASSERT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 2);
  std::vector<std::string> shownMembers = members(target.getImpl());
  EXPECT_NE(shownMembers[0].find("20"), std::string::npos) << shownMembers[0];
  EXPECT_NE(shownMembers[1].find("10"), std::string::npos) << shownMembers[1];
  // Outside an iteration the index is tied to no generator: the access is copied with it.
  KivExtractableI* outside = env()->getCopyWithExpander(access);
  EXPECT_NE(outside, access);
  EXPECT_EQ(shown(outside), "ints[i]");
  // The map is deleted by hand, after the last access that reads or displays it.
  delete values.getMapImpl();
}

TEST_F(ExpanderTest, BoundObjectSubscriptsByTheirValueKind) {
  auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
  schema->addSymbolColumn("name");
  schema->addIntColumn("size");
  auto* set = new (env()) KivTupleSetI(env(), schema);
  for (auto [name, size] : {std::pair{"x", 1}, std::pair{"y", 2}}) {
    auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
    row->add(KivTupleCell::makeAny(env()->makeSymbol(name)));
    row->add(KivTupleCell::makeInt(size));
    set->addCells(row, 1);
    // The row serves to pass one line of cells to the set and is deleted within the same turn of
    // the loop.
    delete row;
  }
  auto* arcs = new (env()) KivTupleSetConstI(env(), set, 1);
  KivAdvModelEvaluatorI* evaluator = expander_->getEvaluator();
  void* second =
      static_cast<KivEvalAnyExprI*>(evaluator->getOrExtractEvalExpr(KivLast(KivTupleSetExprArg(arcs)).getImpl()))
          ->getValueOrNull();
  ASSERT_NE(second, nullptr);
  // A bound tuple index (tuple-valued): a tuple subscript over a tuple of its own at the same row.
  KivTupleIndex t(env_, "t");
  // The index needs its evaluator node before a value can be put into it, so extraction comes
  // before the substitution.
  evaluator->extractOne(t.getImpl());
  KivEvalSubstituteObjectIndex(evaluator->getEvalExpr(t.getImpl()), second);
  KivExtractableI* byTuple = expander_->substitute(new (env()) KivMapAnyExprIndexI(env(), t.getImpl()));
  ASSERT_NE(byTuple, nullptr);
  ASSERT_TRUE(byTuple->isType(KivMapTupleIndexI::GetTypeInfo())) << shown(byTuple);
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivMapAnyIndexI*>(byTuple)->getAnyIndex());
  // The subscript must hold a tuple separate from the evaluator's value; the two checks that
  // follow tie it to the same set and to row 1, counted from 0.
  EXPECT_NE(tuple, second);
  EXPECT_EQ(tuple->getCollection(), set);
  EXPECT_EQ(tuple->getIndex(), 1);
  // A bound symbol index: a symbol subscript.
  KivSymbolIndex s(env_, "s");
  evaluator->extractOne(s.getImpl());
  // The same kind of subscript expression is used as for the tuple, so the replacement class has
  // to be chosen by the kind of the bound value.
  KivEvalSubstituteObjectIndex(evaluator->getEvalExpr(s.getImpl()), env()->makeSymbol("y"));
  KivExtractableI* bySymbol = expander_->substitute(new (env()) KivMapAnyExprIndexI(env(), s.getImpl()));
  ASSERT_NE(bySymbol, nullptr);
  EXPECT_TRUE(bySymbol->isType(KivMapSymbolIndexI::GetTypeInfo())) << shown(bySymbol);
  // An unbound one is not replaced.
  KivTupleIndex u(env_, "u");
  // A null result means that nothing was replaced; u has neither been extracted nor given a value.
  EXPECT_EQ(expander_->substitute(new (env()) KivMapAnyExprIndexI(env(), u.getImpl())), nullptr);
}

TEST_F(ExpanderTest, TheResetVisitorMakesTheEvaluatorRecomputeAnObjectAndItsParts) {
  KivIntIndex i(env_, "i");
  KivIntExprArg sum = KivIntExprArg(i) + 1;
  KivIntExprArg product = sum * 3;
  KivAdvModelEvaluatorI* evaluator = expander_->getEvaluator();
  evaluator->extractOne(i.getImpl());
  static_cast<KivEvalIntIndexI*>(evaluator->getEvalExpr(i.getImpl()))->substituteTo(4);
  evaluator->extractOne(product.getImpl());
  auto* node = static_cast<KivEvalIntExprI*>(evaluator->getEvalExpr(product.getImpl()));
  ASSERT_NE(node, nullptr);
  // With i = 4 the product is (4 + 1) * 3 = 15. Reading it also computes the sum below it, which
  // gives both nodes a stamp.
  EXPECT_EQ(node->getIntMin(), 15);
  std::vector<KivEvalExprI*> nodes{node, evaluator->getEvalExpr(sum.getImpl())};
  // A nonzero stamp is required first; otherwise the zeros expected after the reset would prove
  // nothing.
  for (KivEvalExprI* n : nodes) ASSERT_NE(n->getStamp(), 0);
  // Called on the product alone, the visitor must also reach the sum inside it.
  KivResetExtractVisitor(evaluator).reset(product.getImpl());
  for (KivEvalExprI* n : nodes) EXPECT_EQ(n->getStamp(), 0);
  // The index is still bound to 4, so computing again gives the same value.
  EXPECT_EQ(node->getIntMin(), 15);
  static_cast<KivEvalIntIndexI*>(evaluator->getEvalExpr(i.getImpl()))->unsubstitute();
}

// Adds light maps, whose items are made on demand from a template. getAt() binds the formal index
// to the actual subscript, has the expander copy the template, and wraps the result in a
// KivIntDExprI. The subscript arrays are kept until TearDown().
class DExprInstantiationTest : public ExpanderTest {
protected:
  // A light map over {1, 2, 3} whose template is made over its formal index.
  KivIntExprMapLightI* lightMap(const KivIntIndex& formal, KivIntExprI* generic) {
    auto* keys = new (env()) KivIntSetI(env(), false);
    for (KivInt k : {1, 2, 3}) keys->add(k);
    KivArray sets(env_, 0);
    sets.add(keys);
    KivQelObjectArray formals(env(), 0);
    // The formal must be the very index used in the template, since its occurrences there are what
    // the actual value replaces.
    formals.add(KivQelObject(formal));
    auto* map = new (env()) KivIntExprMapLightI(env(), generic, sets, formals);
    sets.end();
    formals.end();
    return map;
  }
  KivQelObjectArray subscripts(const KivQelObject& value) {
    KivQelObjectArray array(env(), 0);
    array.add(value);
    // Keeps a handle to the array, so callers can pass the result straight to getAt() without
    // ending it themselves.
    held_.push_back(array);
    return array;
  }
  // The arrays are ended before the base class ends the environment they were made on.
  void TearDown() override {
    for (KivQelObjectArray& a : held_) a.end();
    ExpanderTest::TearDown();
  }
  std::vector<KivQelObjectArray> held_;
};

TEST_F(DExprInstantiationTest, ItemsAreTheTemplateWithTheFormalBound) {
  KivIntIndex i(env_, "i");
  // The template is the formal itself: the constant survives the instantiation.
  KivIntExprMapLightI* itself = lightMap(i, i.getImpl());
  KivQelObject item = itself->getAt(subscripts(KivQelObject(KivInt{2})));
  auto* dexpr = static_cast<KivIntDExprI*>(item.getExtractable());
  // The formal itself is the whole template, so the instance is the constant made for the actual
  // value. It has to outlive the cleanup that follows the instantiation.
  ASSERT_TRUE(dexpr->getExpr()->isType(KivIntLinTermI::GetTypeInfo())) << shown(dexpr->getExpr());
  EXPECT_EQ(dexpr->getExpr()->getConstant(), 2);
  // Two instantiations in a row are independent; the formal is bound to nothing afterwards.
  KivIntExprMapLightI* scaled = lightMap(i, (KivIntExprArg(i) * 10).getImpl());
  std::string three =
      shown(static_cast<KivIntDExprI*>(scaled->getAt(subscripts(KivQelObject(KivInt{3}))).getExtractable())->getExpr());
  std::string one =
      shown(static_cast<KivIntDExprI*>(scaled->getAt(subscripts(KivQelObject(KivInt{1}))).getExtractable())->getExpr());
  // The text is compared after the second instantiation has been made: "3" in one and "1" in the
  // other shows that neither item sees the other's binding.
  EXPECT_EQ(three, "3  * 10");
  EXPECT_EQ(one, "1  * 10");
  EXPECT_FALSE(expander_->isExpanding());
  EXPECT_FALSE(expander_->instantiatingDExpr);
}

TEST_F(DExprInstantiationTest, ActualsOutsideTheIndexerAreRefused) {
  KivIntIndex i(env_, "i");
  KivIntExprMapLightI* map = lightMap(i, (KivIntExprArg(i) + 1).getImpl());
  // An actual expression whose value (7) is not a key.
  KivIntExprArg seven(
      new (env()) KivIntDivI(env(), new (env()) KivIntLinTermI(env(), 14), new (env()) KivIntLinTermI(env(), 2)));
  // 14 / 2 gives 7, while the keys are 1, 2 and 3. The actual is an expression, so its value must
  // be computed before the lookup can refuse it.
  EXPECT_THROW(map->getAt(subscripts(KivQelObject(seven))), KivMapOutOfBoundException);
  EXPECT_FALSE(expander_->isExpanding());
  EXPECT_FALSE(expander_->instantiatingDExpr);
  // Nothing of the failed binding survives: the map still works afterwards.
  KivQelObject two = map->getAt(subscripts(KivQelObject(KivInt{2})));
  EXPECT_EQ(shown(static_cast<KivIntDExprI*>(two.getExtractable())->getExpr()), "2  + 1 ");
}

TEST_F(DExprInstantiationTest, FoldedInstancesInARowLeaveNoBindingBehind) {
  KivIntIndex i(env_, "i");
  // (i + 1) * (i + 2): the product is folded to a constant; the constants made for the actuals
  // are ended after the expander is reset (an expanding expander refuses their removal).
  KivIntExprMapLightI* map = lightMap(i, ((KivIntExprArg(i) + 1) * (KivIntExprArg(i) + 2)).getImpl());
  // The expected values are 2 * 3 = 6, 4 * 5 = 20 and 3 * 4 = 12. Going from 1 to 3 and back to 2
  // would expose a value left over from the call before.
  for (auto [actual, expected] :
       {std::pair{KivInt{1}, "6 "}, std::pair{KivInt{3}, "20 "}, std::pair{KivInt{2}, "12 "}}) {
    KivQelObject item = map->getAt(subscripts(KivQelObject(actual)));
    EXPECT_EQ(shown(static_cast<KivIntDExprI*>(item.getExtractable())->getExpr()), expected) << actual;
  }
}

}  // namespace
