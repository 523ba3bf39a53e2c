// Element pairs and their lists, and the LP/MIP basis and start vectors read and applied over
// pairs or over the whole problem.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/map_exceptions.h"
#include "kiv/modelling.h"
#include "kivqel/element_pairs.h"
#include "kivqel/private/flatten_indices.h"

namespace {

class ElementPairsTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)();
    env_.end();
  }

  KivIntRangeI* range(KivInt lb, KivInt ub) {
    auto* r = new (env_.getImpl()) KivIntRangeI(env_.getImpl(), lb, ub);
    owned_.push_back([r] { delete r; });
    return r;
  }

  // A map over 1..n (and 1..m when m > 0) with the leaf tag.
  KivMapI* map(KivInt n, KivInt m, std::int32_t tag) {
    KivArray indexers(env_, 0);
    indexers.add(range(1, n));
    if (m > 0) indexers.add(range(1, m));
    KivMapI* made = KivMapI::makeFromIndexSets(env_.getImpl(), indexers, tag);
    indexers.end();
    owned_.push_back([made] { delete made; });
    return made;
  }

  // The leaf items of a one- or two-dimensional map in row-major order.
  template <class T>
  static std::vector<T*> leaves(KivMapI* m) {
    std::vector<T*> items;
    KivMap<T> handle(m);
    for (KivInt i = 0; i < m->getSize(); ++i) {
      if (m->getNbDim() == 1) {
        items.push_back(&handle.eltAtAbsoluteIndex(i));
      } else {
        KivMap<T> row = handle.getAtAbsoluteIndex(i);
        for (KivInt j = 0; j < row.getMapImpl()->getSize(); ++j) items.push_back(&row.eltAtAbsoluteIndex(j));
      }
    }
    return items;
  }

  // max sum of (k+1) x_k with x_k in [0, 10 - k] and sum x <= 100: every x at its upper bound.
  KivMapI* variableMap(KivInt n, KivInt m, bool integer) {
    KivMapI* vars = map(n, m, integer ? KivTagIntExpr : KivTagNumExpr);
    KivNumExprArray sum(env_, 0);
    KivNumExprArray objective(env_, 0);
    KivInt k = 0;
    for (KivExtractable* slot : leaves<KivExtractable>(vars)) {
      KivNumVar x = integer ? KivNumVar(KivIntVar(env_, 0, 10 - k)) : KivNumVar(env_, 0.0, 10.0 - k);
      *slot = x;
      variables_.push_back(x);
      sum.add(x);
      objective.add(static_cast<KivNum>(k + 1) * x);
      ++k;
    }
    model_.add(KivSum(sum) <= 100.0);
    model_.add(KivMaximize(env_, KivSum(objective)));
    sum.end();
    objective.end();
    return vars;
  }

  KivEnv env_;
  KivModel model_{env_};
  std::vector<KivNumVar> variables_;
  std::vector<std::function<void()>> owned_;
};

TEST_F(ElementPairsTest, PairsCompareOnlyDimensionsAndTotalSize) {
  KivMapI* constraints = map(2, 3, KivTagConstraint);
  // 2x3 with 3x2 is accepted.
  KivQelElementPairConstraintMapNumMapI accepted(env_.getImpl(), KivExtractableMap(constraints),
                                                 KivNumMap(map(3, 2, KivTagNum)));
  EXPECT_EQ(accepted.getFirst().getMapImpl(), constraints);
  // 2x3 with six cells in one dimension is not.
  EXPECT_THROW(KivQelElementPairConstraintMapNumMapI(env_.getImpl(), KivExtractableMap(constraints),
                                                     KivNumMap(map(6, 0, KivTagNum))),
               KivMapsDimensionException);
  EXPECT_THROW(KivQelElementPairConstraintMapIntMapI(env_.getImpl(), KivExtractableMap(constraints), KivIntMap()),
               KivWrongUsage);
}

// Counts the pairs it sees and refuses the second one.
class CountingVisitor : public KivQelElementPairRefusingVisitor {
public:
  bool visitConstraintNum(KivQelElementPairConstraintNumI&) override { return ++seen != 2; }
  int seen = 0;
};

TEST_F(ElementPairsTest, AListVisitsInOrderAndStopsAtTheFirstRefusal) {
  auto* list = new (env_.getImpl()) KivQelElementPairListI(env_.getImpl());
  for (int i = 0; i < 3; ++i)
    list->add(new (env_.getImpl()) KivQelElementPairConstraintNumI(env_.getImpl(), nullptr, i));
  CountingVisitor visitor;
  EXPECT_FALSE(list->accept(visitor));
  EXPECT_EQ(visitor.seen, 2);
  delete list;  // deletes its pairs
}

TEST_F(ElementPairsTest, VectorsReadTheSolutionIntoMapsRowByRow) {
  KivMapI* vars = variableMap(2, 3, false);
  KivSorvo sorvo(env_);
  sorvo.extract(model_);
  ASSERT_TRUE(sorvo.solve());
  KivMapI* values = map(2, 3, KivTagNum);
  KivQelSorvoVectorsI vectors(env_.getImpl());
  vectors.addNumPair(KivExtractableMap(vars), KivNumMap(values));
  EXPECT_TRUE(vectors.getVectors(sorvo.getImpl()));
  std::vector<KivNum> read;
  for (KivNum* v : leaves<KivNum>(values)) read.push_back(*v);
  EXPECT_EQ(read, (std::vector<KivNum>{10, 9, 8, 7, 6, 5}));
}

TEST_F(ElementPairsTest, BasisIsReadAppliedAndRefusedForAnotherShape) {
  KivMapI* vars = variableMap(3, 0, false);
  KivSorvo sorvo(env_);
  KivQelSorvoBasisI empty(env_.getImpl());
  EXPECT_FALSE(empty.getBasis(sorvo.getImpl()));  // neither rows nor columns
  EXPECT_EQ(empty.getStatus(), -2);
  EXPECT_EQ(empty.getColStatuses(), nullptr);
  EXPECT_FALSE(empty.apply(sorvo.getImpl()));  // nothing stored
  EXPECT_EQ(empty.getStatus(), -2);

  sorvo.extract(model_);
  ASSERT_TRUE(sorvo.solve());
  KivQelSorvoBasisI whole(env_.getImpl());
  ASSERT_TRUE(whole.getBasis(sorvo.getImpl()));
  EXPECT_EQ(whole.getNumRows(), 1);
  EXPECT_EQ(whole.getNumCols(), 3);
  EXPECT_TRUE(whole.apply(sorvo.getImpl()));
  EXPECT_EQ(whole.getStatus(), 0);

  // The statuses of the variables through a pair, and back.
  KivMapI* statuses = map(3, 0, KivTagInt);
  KivQelSorvoBasisI paired(env_.getImpl());
  paired.addPair(KivExtractableMap(vars), KivIntMap(statuses));
  EXPECT_TRUE(paired.getBasis(sorvo.getImpl()));
  std::vector<KivInt> read;
  for (KivInt* s : leaves<KivInt>(statuses)) read.push_back(*s);
  EXPECT_EQ(read, (std::vector<KivInt>{2, 2, 2}));  // at their upper bounds
  EXPECT_TRUE(paired.apply(sorvo.getImpl()));

  // Another column: the stored basis no longer fits.
  model_.add(KivNumVar(env_, 0.0, 1.0) <= 1.0);
  sorvo.extract(model_);
  EXPECT_FALSE(whole.apply(sorvo.getImpl()));
  EXPECT_EQ(whole.getStatus(), -3);
}

TEST_F(ElementPairsTest, MipStartsFromPairsReplaceTheEarlierOnesAndAreReadBack) {
  KivMapI* vars = variableMap(2, 0, true);
  KivMapI* more = map(1, 0, KivTagIntExpr);
  KivIntVar extra(env_, 0, 4);
  KivMap<KivExtractable>(more).eltAtAbsoluteIndex(0) = extra;
  model_.add(extra <= 4);
  KivSorvo sorvo(env_);
  sorvo.extract(model_);
  KivSorvoI* solver = sorvo.getImpl();

  KivQelSorvoVectorsI stored(env_.getImpl());
  EXPECT_FALSE(stored.getVectors(solver));  // no MIP start
  EXPECT_EQ(stored.getStatus(), -2);
  EXPECT_EQ(stored.getCount(), 0);
  EXPECT_FALSE(stored.apply(solver));
  EXPECT_EQ(stored.getStatus(), -2);

  KivMapI* values = map(2, 0, KivTagInt);
  for (KivInt* v : leaves<KivInt>(values)) *v = 1;
  KivMapI* extraValue = map(1, 0, KivTagInt);
  KivIntMap(extraValue).eltAtAbsoluteIndex(0) = 3;
  KivQelSorvoVectorsI given(env_.getImpl());
  given.addIntPair(KivExtractableMap(vars), KivIntMap(values));
  given.addIntPair(KivExtractableMap(more), KivIntMap(extraValue));
  ASSERT_TRUE(given.apply(solver));
  ASSERT_TRUE(given.apply(solver));
  EXPECT_EQ(solver->getNMIPStarts(), 1);  // the second call deleted the first start

  // The start holds every pair's entries: the later pair first.
  ASSERT_TRUE(stored.getVectors(solver));
  ASSERT_EQ(stored.getCount(), 3);
  EXPECT_EQ(stored.getValues()[0], 3.0);
  EXPECT_EQ(stored.getValues()[1], 1.0);
  EXPECT_EQ(stored.getValues()[2], 1.0);
  // Read back and given again as arrays: a second start.
  EXPECT_TRUE(stored.apply(solver));
  EXPECT_EQ(solver->getNMIPStarts(), 2);
}

TEST_F(ElementPairsTest, IndexValuesFlattenToEachModellingObjectOnce) {
  KivMapI* vars = variableMap(2, 2, false);
  KivNumVar x = KivNumVar(env_, 0.0, 1.0);
  KivQelObject first = KivQelObject(leaves<KivExtractable>(vars).front()->getImpl());
  std::vector<KivQelObject> values = {KivQelObject(x.getImpl()), KivQelObject(static_cast<KivAbstractMapI*>(vars)),
                                      KivQelObject(KivInt{3})};
  // A plain object is not an index value: it is skipped; the map lists its four variables.
  KivQelFlattenIndicesVisitor visitor;
  std::vector<KivQelObject> out = {KivQelObject(KivInt{9})};
  visitor.run(values, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out.front().getPointer(), first.getPointer());
  // The same map twice lists its objects once; a run starts afresh.
  values.push_back(values[1]);
  visitor.run(values, out);
  EXPECT_EQ(out.size(), 4u);
  visitor.run({}, out);
  EXPECT_TRUE(out.empty());
  // An index value without modelling object is refused.
  try {
    visitor.run({KivQelObject(KivTagIndex, 5)}, out);
    ADD_FAILURE() << "nothing raised";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Map Item is not an extractable.");
  }
}

}  // namespace
