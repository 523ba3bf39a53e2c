/*
 * Checks the integer domain operations and the small helpers on model terms by running them on a
 * counting model and comparing what is left with plain sets and fixed answers. A domain is either
 * a range or a block of listed values, and the tests read both forms back as a set, so one
 * comparison serves for either. Narrowing goes through a view that writes into the fields of its
 * holder, a test struct here or a real variable. The model is the shared state: it records blocks
 * handed out, bytes freed and False constraints added, which is how leaks and inconsistency become
 * visible. Randomised rounds then compare mixed sequences of operations with a reference set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "la_test_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_domains.h"
#include "zovp/la/la_terms.h"

namespace {

using Values = std::vector<std::int64_t>;

// The domain fields of one variable of the model, as a variable holds them: a range, or a value
// block made by the variable's maker.
class TestDomain {
public:
  // The owner is made as a plain range from lo to hi, and the listed values go only into this
  // object's own block. The bounds stay as passed even when the list is narrower, so {1, 3, 7}
  // with bounds 0 and 10 starts with min 0 and max 10, not 1 and 7.
  TestDomain(ZovLaModel* model, std::int64_t lo, std::int64_t hi, const Values& list)
      : owner(ZovLaIntVar::make(model, lo, hi)), min(lo), max(hi) {
    // With an empty list, values stays null, and that null is what marks the domain as a range
    // everywhere below.
    if (!list.empty()) {
      std::int64_t distinct = 0;
      values = ZovLaIntVar::copyDomain(model, static_cast<std::int64_t>(list.size()), list.data(), distinct);
      count = static_cast<std::int32_t>(distinct);
    }
  }
  // The block returns to the model here, so the model has to outlive this object; each test
  // declares it first. Copying is deleted because two copies would hold the same block and drop it
  // twice.
  ~TestDomain() { view().dropValues(); }
  TestDomain(const TestDomain&) = delete;
  TestDomain& operator=(const TestDomain&) = delete;
  // Each call builds a new view, yet narrowing through it shows up in min, max, count and values.
  // Tests can therefore use a temporary view per operation and read the fields directly
  // afterwards.
  ZovLaIntDomain view() { return {min, max, count, values, owner}; }
  std::set<std::int64_t> enumerate() const {
    std::set<std::int64_t> out;
    // A block is read by its count alone and ignores the bounds, which may be wider. A range whose
    // max is below its min runs the other loop zero times, so an emptied domain comes back as the
    // empty set.
    if (values) {
      out.insert(values, values + count);
    } else {
      for (std::int64_t v = min; v <= max; ++v) out.insert(v);
    }
    return out;
  }

  ZovLaIntVar* owner;
  std::int64_t min, max;
  std::int32_t count = 0;
  std::int64_t* values = nullptr;
};

// The values of a La integer variable's domain, enumerated.
std::set<std::int64_t> domainOf(const ZovLaIntVar* x) {
  std::set<std::int64_t> out;
  if (x->getValues()) {
    out.insert(x->getValues(), x->getValues() + x->getValueCount());
  } else {
    for (std::int64_t v = x->getMin(); v <= x->getMax(); ++v) out.insert(v);
  }
  return out;
}

// An empty vector passes a count of zero, which the tests use to get a range variable from min to
// max.
ZovLaIntVar* makeVar(ZovLaModel* model, std::int64_t min, std::int64_t max, const Values& values) {
  return ZovLaIntVar::make(model, min, max, static_cast<std::int64_t>(values.size()), values.data());
}

// One operation on a domain and the values it must leave (empty: the model becomes inconsistent).
struct DomainCase {
  // The operation is a plain function pointer, so a lambda in the table cannot capture anything.
  // That is why the lists to intersect with are declared inside the lambdas.
  const char* what;
  std::int64_t min, max;
  Values initial;
  void (*apply)(const ZovLaIntDomain&);
  Values expected;
};

TEST(LaIntDomain, OperationsLeaveTheExpectedValues) {
  const DomainCase cases[] = {
      {"setMin into the values", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMin(5); }, {7}},
      {"setMin past the last value", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMin(8); }, {}},
      {"setMin below the domain", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMin(-4); }, {1, 3, 7}},
      {"setMin on a value", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMin(3); }, {3, 7}},
      {"setMax into the values", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMax(5); }, {1, 3}},
      {"setMax on a value", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMax(3); }, {1, 3}},
      {"setMax below the first value", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.setMax(0); }, {}},
      // The maker keeps the bounds it is given: they are wider than the values here.
      {"setMax between the values and the bound",
       0,
       10,
       {1, 3, 7},
       [](const ZovLaIntDomain& x) { x.setMax(8); },
       {1, 3, 7}},
      {"setMin of a range", 2, 6, {}, [](const ZovLaIntDomain& x) { x.setMin(5); }, {5, 6}},
      {"setMax of a range", 2, 6, {}, [](const ZovLaIntDomain& x) { x.setMax(1); }, {}},
      {"removeValue outside the domain", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.removeValue(9); }, {1, 3, 7}},
      {"removeValue of a hole", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.removeValue(4); }, {1, 3, 7}},
      {"removeValue of the first", 1, 7, {1, 3, 7}, [](const ZovLaIntDomain& x) { x.removeValue(1); }, {3, 7}},
      {"removeValue of the only value", 4, 4, {4}, [](const ZovLaIntDomain& x) { x.removeValue(4); }, {}},
      {"intersectValues keeps the common ones",
       1,
       9,
       {1, 3, 7, 9},
       [](const ZovLaIntDomain& x) {
         // The lists to intersect with are written in ascending order, and the random test also
         // sorts its lists before the call. Of these five, 3 and 9 are in {1, 3, 7, 9}; 0 and 12
         // lie outside the bounds and 4 falls in a hole.
         const std::int64_t list[] = {0, 3, 4, 9, 12};
         x.intersectValues(5, list);
       },
       {3, 9}},
      {"intersectValues keeping nothing",
       1,
       7,
       {1, 3, 7},
       [](const ZovLaIntDomain& x) {
         const std::int64_t list[] = {2, 4};
         x.intersectValues(2, list);
       },
       {}},
      {"intersectValues of a range",
       2,
       6,
       {},
       [](const ZovLaIntDomain& x) {
         // For the range 2 to 6, -1 and 8 are cut off by the bounds and 2 and 5 stay, so the
         // result has holes that a range could not express.
         const std::int64_t list[] = {-1, 2, 5, 8};
         x.intersectValues(4, list);
       },
       {2, 5}},
      {"intersectValues of a range keeping nothing",
       2,
       6,
       {},
       [](const ZovLaIntDomain& x) {
         const std::int64_t list[] = {0, 9};
         x.intersectValues(2, list);
       },
       {}},
  };
  for (const DomainCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own model, because the False count and the consistency flag belong to
    // the model and would carry over from a case that empties its domain.
    CountingModel model;
    TestDomain x(&model, c.min, c.max, c.initial);
    c.apply(x.view());
    std::set<std::int64_t> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(x.enumerate(), expected);
    if (expected.empty()) {
      // An emptied domain has no bounds left to read as values, and a False was added.
      EXPECT_LT(x.max, x.min);
      EXPECT_EQ(model.getAddedFalseCount(), 1);
      EXPECT_FALSE(model.isConsistent());
    } else {
      // Here the bounds need only enclose the values. With {1, 3, 7} held in 0 to 10, setMax(8)
      // removes nothing, and a max of either 7 or 8 would pass.
      EXPECT_EQ(model.getAddedFalseCount(), 0);
      EXPECT_LE(x.min, *expected.begin());
      EXPECT_GE(x.max, *expected.rbegin());
    }
  }
}

TEST(LaIntDomain, NarrowedBoundsAreTheFirstAndLastValues) {
  CountingModel model;
  TestDomain x(&model, 0, 10, {1, 3, 7});
  // The bound moves to the next value present, not to the one asked for: from {1, 3, 7}, setMin(2)
  // gives a min of 3. Removing 7 then pulls max down to 3, leaving one value.
  x.view().setMin(2);
  EXPECT_EQ(x.min, 3);
  x.view().removeValue(7);
  EXPECT_EQ(x.min, 3);
  EXPECT_EQ(x.max, 3);
  // A second emptying adds no second False.
  x.view().setMin(4);
  // The second domain belongs to the same model, which the first emptying has already made
  // inconsistent. Raising the min of 0 to 1 to 2 empties it too, and the count stays at one across
  // both.
  TestDomain y(&model, 0, 1, {});
  y.view().setMin(2);
  EXPECT_EQ(model.getAddedFalseCount(), 1);
}

// The view a variable hands out changes the variable itself: {1, 3, 7} from 5 up is {7}, from 8
// up nothing, and the model becomes inconsistent; a value outside changes nothing.
TEST(LaIntDomain, TheVariablesOwnViewChangesItsDomain) {
  CountingModel model;
  // The values are given out of order and inside wider bounds, so the later min of 7 has to come
  // from the values themselves and not from the first list entry kept or the bound requested.
  ZovLaIntVar* x = makeVar(&model, 0, 10, {7, 1, 3});
  x->domain().removeValue(5);
  EXPECT_EQ(domainOf(x), (std::set<std::int64_t>{1, 3, 7}));
  x->domain().setMin(5);
  EXPECT_EQ(domainOf(x), (std::set<std::int64_t>{7}));
  EXPECT_EQ(x->getMin(), 7);
  EXPECT_TRUE(model.isConsistent());
  x->domain().setMin(8);
  EXPECT_TRUE(domainOf(x).empty());
  EXPECT_LT(x->getMax(), x->getMin());
  EXPECT_FALSE(model.isConsistent());
}

TEST(LaIntDomain, LowerBoundPosition) {
  CountingModel model;
  TestDomain x(&model, 1, 9, {1, 3, 7, 9});
  // The position is that of the first value not below v: 2 gives 1, where 3 stands, and 8 gives 3,
  // where 9 stands. A v past the last value gives the count, 4, which is not a valid index into
  // the block.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{-5, 0}, {1, 0}, {2, 1}, {3, 1}, {8, 3}, {9, 3}, {10, 4}};
  for (auto [v, p] : cases) EXPECT_EQ(x.view().lowerBoundPosition(v), p) << v;
}

TEST(LaIntDomain, SetValuesAndDropValuesGiveTheirBlocksBack) {
  CountingModel model;
  TestDomain x(&model, 0, 10, {});
  // The block of the values, with its leading size word, as the model handed it out.
  auto block = [&]() -> std::uint64_t {
    // The size word sits one integer before the values, so the address the model knows is values -
    // 1. This works only while values is set; a block that is no longer live reports 0.
    auto it = model.live.find(x.values - 1);
    return it == model.live.end() ? 0 : it->second;
  };
  // The list is unsorted and holds 8 twice. Three distinct values and the size word make four
  // words, so the block is sized by the distinct count and not by the four entries passed in.
  const std::int64_t values[] = {8, 2, 8, 5};
  x.view().setValues(4, values);
  EXPECT_EQ(x.enumerate(), (std::set<std::int64_t>{2, 5, 8}));
  EXPECT_EQ(x.min, 2);
  EXPECT_EQ(x.max, 8);
  EXPECT_EQ(block(), 4 * sizeof(std::int64_t));
  // The address is kept before the drop, since values is null afterwards and the block could not
  // be looked up any more.
  std::int64_t* first = x.values - 1;
  x.view().dropValues();
  EXPECT_EQ(x.values, nullptr);
  EXPECT_EQ(x.count, 0);
  EXPECT_EQ(model.live.count(first), 0u);
  // Values given to a range domain twice: the second intersection works in the first block.
  const std::int64_t list[] = {1, 2, 3};
  x.view().intersectValues(3, list);
  first = x.values - 1;
  x.view().intersectValues(3, list);
  EXPECT_EQ(x.values - 1, first);
  // The range was [2, 8] after the values were dropped: 2 and 3 remain, after the size word.
  EXPECT_EQ(x.enumerate(), (std::set<std::int64_t>{2, 3}));
  EXPECT_EQ(block(), 3 * sizeof(std::int64_t));
  EXPECT_TRUE(model.isConsistent());
  // Both numbers are taken before the call, because setting no values leaves values null and
  // block() then has no address to start from.
  const std::uint64_t size = block();
  const std::uint64_t freedBefore = model.freedBytes;
  x.view().setValues(0, nullptr);
  // The values' block goes back (emptying the domain may give back other blocks too).
  EXPECT_GE(model.freedBytes - freedBefore, size);
  EXPECT_EQ(x.values, nullptr);
  EXPECT_FALSE(model.isConsistent());
}

// Random sequences of operations against a set of values.
TEST(LaIntDomain, RandomOperationsAgreeWithASetOfValues) {
  // A fixed seed makes a failure repeatable with the same standard library. The generator's
  // sequence is set by the standard, but the way the distribution maps it to a range is not.
  std::mt19937 rng(96);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto randomValues = [&](std::int64_t lo, std::int64_t hi) {
    Values v;
    // One to six draws, unsorted and possibly repeated, so the makers also get duplicates to
    // handle.
    for (int k = pick(1, 6); k > 0; --k) v.push_back(pick(static_cast<int>(lo), static_cast<int>(hi)));
    return v;
  };
  for (int round = 0; round < 400; ++round) {
    CountingModel model;
    std::int64_t lo = pick(-6, 0);
    std::int64_t hi = pick(0, 6);
    // The maker keeps its bounds as given: explicit values lie within them.
    TestDomain x(&model, lo, hi, pick(0, 1) ? randomValues(lo, hi) : Values{});
    std::set<std::int64_t> reference = x.enumerate();
    // The round ends once the reference is empty, so each step starts from a consistent model and
    // a non-empty domain.
    for (int step = 0; step < 8 && !reference.empty(); ++step) {
      const int op = pick(0, 4);
      const std::int64_t v = pick(-7, 7);
      switch (op) {
        case 0:
          x.view().setMin(v);
          // Erasing up to lower_bound keeps v itself, as setMin must; the setMax case uses
          // upper_bound for the same reason at the other end.
          reference.erase(reference.begin(), reference.lower_bound(v));
          break;
        case 1:
          x.view().setMax(v);
          reference.erase(reference.upper_bound(v), reference.end());
          break;
        case 2:
          // Only a value-block domain has holes to make.
          if (x.values) reference.erase(v);
          // On a range this must change nothing, even when v is one of its bounds: 0 to 4 without
          // 0 is still expected to be 0 to 4.
          x.view().removeValue(v);
          break;
        case 3: {
          Values list = randomValues(-7, 7);
          // Going through a set gives the ascending, duplicate-free list that is handed to
          // intersectValues.
          std::set<std::int64_t> sorted(list.begin(), list.end());
          Values ascending(sorted.begin(), sorted.end());
          x.view().intersectValues(static_cast<std::int64_t>(ascending.size()), ascending.data());
          std::set<std::int64_t> kept;
          for (std::int64_t w : reference)
            if (sorted.count(w)) kept.insert(w);
          reference = kept;
          break;
        }
        default: {
          // The two draws can cross, for example 2 and -2, which makes the other variable's domain
          // empty and so must empty x. The olo <= ohi test keeps such a pair from reaching the
          // distribution, which requires its lower limit not to exceed the upper.
          std::int64_t olo = pick(-6, 2), ohi = pick(-2, 6);
          Values otherValues = pick(0, 1) && olo <= ohi ? randomValues(olo, ohi) : Values{};
          ZovLaIntVar* other = makeVar(&model, olo, ohi, otherValues);
          // The other domain is copied before the intersection, so the reference does not depend
          // on anything the call might do to that variable.
          std::set<std::int64_t> otherDomain = domainOf(other);
          x.view().intersect(*other);
          std::set<std::int64_t> kept;
          for (std::int64_t w : reference)
            if (otherDomain.count(w)) kept.insert(w);
          reference = kept;
          break;
        }
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
      // These are fatal checks because once the domain and the reference differ, the later steps
      // would only repeat the same failure.
      ASSERT_EQ(x.enumerate(), reference);
      ASSERT_EQ(model.isConsistent(), !reference.empty());
    }
  }
}

TEST(LaTerms, HasAddedEqualityToComparesTheConstantOperand) {
  CountingModel model;
  ZovLaIntVar* x = makeVar(&model, 0, 10, {});
  ZovLaIntVar* y = makeVar(&model, 0, 10, {});
  ZovLaConstant* three = ZovLaConstant::make(&model, 3);
  ZovLaConstant* five = ZovLaConstant::make(&model, 5);
  model.addObject(ZovLaEqual::make(&model, three, x));  // the constant first, by index
  ZovLaEqual::make(&model, x, five);                    // not added
  model.addObject(ZovLaLess::make(&model, y, three));
  // This equality has no constant operand. Together with the added 3 == x it would imply y == 3,
  // yet the answer for y must stay false: the lookup does not reason across constraints.
  model.addObject(ZovLaEqual::make(&model, x, y));
  EXPECT_TRUE(ZovLaHasAddedEqualityTo(x, 3));
  EXPECT_FALSE(ZovLaHasAddedEqualityTo(x, 5));
  EXPECT_FALSE(ZovLaHasAddedEqualityTo(x, 10));
  EXPECT_FALSE(ZovLaHasAddedEqualityTo(y, 3));
}

TEST(LaTerms, ThirdArgumentBounds) {
  CountingModel model;
  ZovLaIntVar* a = makeVar(&model, 0, 1, {});
  ZovLaIntVar* delay = makeVar(&model, -2, 9, {});
  // The fraction shows the direction of rounding: -3.7 is read as -3, toward zero, where rounding
  // down would give -4.
  ZovLaConstant* c = ZovLaConstant::make(&model, -3.7);
  struct Case {
    ZovLaObject* call;
    std::int64_t max, min, value;
    bool constant;
  };
  // With no third argument the bounds are 0 and INT64_MAX, the value is 1 and it counts as
  // constant. A variable gives its own bounds but keeps the value 1. Any other expression, here a
  // sum, gets the bounds of a missing argument but is not constant.
  const Case cases[] = {
      {TestCall::make(&model, ZovLaOp_Precedence, {a, a}), INT64_MAX, 0, 1, true},
      {TestCall::make(&model, ZovLaOp_Precedence, {a, a, c}), -3, -3, -3, true},
      {TestCall::make(&model, ZovLaOp_Precedence, {a, a, delay}), 9, -2, 1, false},
      {TestCall::make(&model, ZovLaOp_Precedence, {a, a, TestCall::make(&model, ZovLaOp_Plus, {a, a})}), INT64_MAX, 0,
       1, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ZovLaThirdArgumentMax(k.call), k.max);
    EXPECT_EQ(ZovLaThirdArgumentMin(k.call), k.min);
    EXPECT_EQ(ZovLaThirdArgumentValue(k.call), k.value);
    EXPECT_EQ(ZovLaHasConstantThirdArgument(k.call), k.constant);
  }
}

TEST(LaTerms, ArrayUtilities) {
  CountingModel model;
  std::vector<ZovLaObject*> v;
  for (int i = 0; i < 4; ++i) v.push_back(makeVar(&model, 0, 1, {}));
  // The picks are positions in v, whose variables are made one after another, so a lower position
  // also means an earlier index in the comparisons below.
  auto array = [&](std::initializer_list<int> picks) {
    std::vector<ZovLaObject*> items;
    for (int p : picks) items.push_back(v[p]);
    return ZovLaObjectArray::make(&model, static_cast<std::int64_t>(items.size()), items.data());
  };
  ZovLaObject* empty = array({});
  ZovLaObject* a = array({2, 0, 1});
  ZovLaObject* b = array({0, 1, 2});
  ZovLaObject* twice = array({0, 1, 0});
  ZovLaObject* wider = array({3, 2, 1, 0});
  EXPECT_TRUE(ZovLaAllDistinct(empty));
  EXPECT_TRUE(ZovLaAllDistinct(a));
  EXPECT_FALSE(ZovLaAllDistinct(twice));
  EXPECT_TRUE(ZovLaContainsAll(a, wider));
  EXPECT_FALSE(ZovLaContainsAll(wider, a));
  EXPECT_TRUE(ZovLaSameElements(a, b));
  EXPECT_FALSE(ZovLaSameElements(a, wider));
  // Counts and containment only: a repeated element is not told apart.
  EXPECT_TRUE(ZovLaSameElements(twice, a));
  EXPECT_EQ(ZovLaCompareArrays(a, b), 1);  // v2 after v0
  EXPECT_EQ(ZovLaCompareArrays(b, a), -1);
  EXPECT_EQ(ZovLaCompareArrays(a, a), 0);
  EXPECT_EQ(ZovLaCompareArrays(wider, a), 1);
  EXPECT_EQ(ZovLaCompareIndex(v[1], v[3]), -1);

  ZovLaPtrArray list(&model);
  for (int p : {1, 2, 1, 3, 2, 1}) list.push(v[p]);
  EXPECT_EQ(ZovLaRemoveDuplicates(list), 3);
  // Each repeat takes the last element's place: [1 2 1 3 2 1] -> [1 2 1 3 2] -> [1 2 2 3] -> [1 2 3].
  EXPECT_EQ((std::vector<ZovLaObject*>(list.begin(), list.end())), (std::vector<ZovLaObject*>{v[1], v[2], v[3]}));

  ZovLaObject* order[] = {v[3], v[0], v[2], v[1]};
  // Sorting by index must restore the order of creation, which is the order of v.
  ZovLaSortByIndex(order, 4);
  EXPECT_EQ(std::vector<ZovLaObject*>(order, order + 4), v);
}

TEST(LaTerms, NumbersOpCodeNamesAndBuffers) {
  // Values beyond the integer range saturate, and symmetrically: the lower limit is -INT64_MAX and
  // not INT64_MIN, so negating a result cannot overflow.
  EXPECT_EQ(ZovLaTruncate(-2.7), -2);
  EXPECT_EQ(ZovLaTruncate(1e300), INT64_MAX);
  EXPECT_EQ(ZovLaTruncate(-1e300), -INT64_MAX);
  EXPECT_STREQ(ZovLaOpCodeName(0), "No");
  EXPECT_STREQ(ZovLaOpCodeName(138), "CustomConstraint");
  // A code past the last known one gives null and not an empty name, so a caller has to check
  // before printing it.
  EXPECT_EQ(ZovLaOpCodeName(139), nullptr);
  double lo = 0, hi = 0;
  // Both outputs start at 0, so the call passes only if it writes them; a null expression means
  // unbounded on both sides.
  ZovLaFloatBounds(nullptr, lo, hi);
  EXPECT_TRUE(std::isinf(lo) && lo < 0 && std::isinf(hi) && hi > 0);
  CountingModel model;
  // The model may already hold memory of its own, so the buffer's use is measured as a difference
  // from this base.
  const std::uint64_t base = model.outstanding();
  {
    ZovLaIntBuffer buffer(&model);
    buffer.resize(5);
    EXPECT_EQ(buffer.size(), 5);
    EXPECT_EQ(model.outstanding(), base + 5 * sizeof(std::int64_t));
    buffer.resize(2);
    EXPECT_EQ(model.outstanding(), base + 2 * sizeof(std::int64_t));
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    // Growing again after the buffer was emptied leaves it holding a block when the scope ends, so
    // the last check also covers the destructor's release.
    buffer.resize(3);
  }
  EXPECT_EQ(model.outstanding(), base);
}

}  // namespace
