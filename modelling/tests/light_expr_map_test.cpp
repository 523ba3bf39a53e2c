// Tests of light expression maps: items made on demand through the expander, the table of items
// with constant subscripts, and the position iterators.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/linear_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/operators.h"
#include "kiv/variables.h"
#include "map_test_support.h"
#include "modelling_test_support.h"

namespace {

// Instantiates the generic expression as the constant 100 * first subscript + second subscript
// (0 for a subscript that is not a constant integer).
class InstantiatingExpander : public IdleExpander {
public:
  using IdleExpander::IdleExpander;
  // Matches the factory signature that setExpanderFactory takes, so the fixture can hand over this
  // function and the environment gets its expander from it.
  static KivAlgorithmI* Make(KivEnvI* env) { return new InstantiatingExpander(env); }
  static KivInt valueOf(const KivQelObject& v) { return v.getTag() == KivTagInt ? v.getInt() : 0; }
  // The item's value depends on the subscripts alone; the generic expression, the map and the
  // indexers are ignored. Each call is counted, so a test can tell a newly made item from one
  // found again.
  KivIntExprI* instantiateIntDExpr(KivExtractableI*, KivAbstractMapI*, const KivArray&, const KivQelObjectArray&,
                                   const KivQelObjectArray& subscripts) override {
    ++calls;
    KivInt value = 0;
    // Base-100 accumulation, first subscript most significant: (2, 1) gives 0 * 100 + 2 = 2, then
    // 2 * 100 + 1 = 201. Two keys stay distinct only while the later subscripts lie in 0..99.
    for (KivInt i = 0; i < subscripts.getSize(); ++i) value = value * 100 + valueOf(subscripts.get(i));
    return new (env_) KivIntLinTermI(env_, value);
  }
  KivNumExprI* instantiateNumDExpr(KivExtractableI* generic, KivAbstractMapI* map, const KivArray& indexers,
                                   const KivQelObjectArray& variables, const KivQelObjectArray& subscripts) override {
    return instantiateIntDExpr(generic, map, indexers, variables, subscripts);
  }
  // Static because the tests never hold the expander object; the count therefore outlives a test
  // and SetUp has to reset it.
  static inline int calls = 0;
};

class LightMapTest : public MapFixture {
protected:
  void SetUp() override {
    envI()->setExpanderFactory(&InstantiatingExpander::Make);
    InstantiatingExpander::calls = 0;
  }
  // Builds a map with one fresh index variable per indexer. The generic expression is the constant
  // 0, so a nonzero item value can only have come from the expander.
  KivIntExprMapLightI* lightMap(std::initializer_list<KivDiscreteDataCollectionI*> indexers) {
    KivArray sets(env, 0);
    KivQelObjectArray variables(envI(), 0);
    for (KivDiscreteDataCollectionI* c : indexers) {
      sets.add(c);
      variables.add(KivQelObject(KivIntIndex(env)));
    }
    auto* map = new (envI()) KivIntExprMapLightI(envI(), KivIntExpr(env, 0).getImpl(), sets, variables);
    // The tests use the map after both arrays are ended, so it must not rely on these handles.
    sets.end();
    variables.end();
    lights_.push_back(map);
    return map;
  }
  // Deletes every map registered in lights_, then runs the base teardown. A test that deletes a
  // registered map itself would cause a double delete.
  void TearDown() override {
    for (KivAbstractMapI* m : lights_) delete m;
    MapFixture::TearDown();
  }
  static KivIntDExprI* itemOf(const KivQelObject& value) {
    EXPECT_EQ(value.getTag(), KivTagIntExpr);
    return static_cast<KivIntDExprI*>(static_cast<KivExtractableI*>(value.getPointer()));
  }
  std::vector<KivAbstractMapI*> lights_;
};

// Keys made only of constants are looked up in the map's table, so three lookups of (2, 1) yield
// one item and one expander call.
TEST_F(LightMapTest, ConstantSubscriptsShareOneItem) {
  KivIntExprMapLightI* map = lightMap({range(1, 3), range(0, 1)});
  map->setName("d");
  KivIntDExprI* first = itemOf(map->getAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{1})})));
  KivIntDExprI* again = itemOf(map->getAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{1})})));
  // A constant linear term stands for its integer.
  KivIntDExprI* asTerm = itemOf(map->getAt(keys({KivQelObject(KivIntExpr(env, 2)), KivQelObject(KivInt{1})})));
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, asTerm);
  EXPECT_EQ(map->getItemCount(), 1);
  EXPECT_EQ(InstantiatingExpander::calls, 1);
  EXPECT_EQ(first->getOwner(), map);
  // An item from the table carries no subscripts of its own, unlike one made for an expression
  // subscript.
  EXPECT_TRUE(first->getSubscripts().isEmpty() || first->getSubscripts().getSize() == 0);
  EXPECT_EQ(first->getExpr()->getConstant(), 201);
  EXPECT_STREQ(first->getName(), "d");
  // The sizes come from the indexers, 3 * 2 = 6, and not from the single item made so far; getSize
  // counts the first dimension only.
  EXPECT_EQ(map->getTotalSize(), 6);
  EXPECT_EQ(map->getNbDefinedItems(), 6);
  EXPECT_EQ(map->getSize(), 3);

  // By positions: the same item.
  KivIntFixedArray positions(envI(), {1, 1});
  // Positions count from 0 within each indexer: position 1 of 1..3 is the value 2 and position 1
  // of 0..1 is the value 1, hence the key (2, 1) again.
  EXPECT_EQ(itemOf(map->getAt(positions)), first);
  positions.end();
}

TEST_F(LightMapTest, ExpressionSubscriptsMakeANewItemEachTime) {
  KivIntExprMapLightI* map = lightMap({range(1, 3), range(0, 1)});
  map->setName("d");
  KivIntVar x(env, 1, 3, "x");
  // The 9 lies outside 0..1, yet getAt accepts it: beside an expression subscript the key is not
  // refused as out of bounds.
  KivQelObjectArray k = keys({KivQelObject(KivIntExpr(x)), KivQelObject(KivInt{9})});
  KivIntDExprI* a = itemOf(map->getAt(k));
  KivIntDExprI* b = itemOf(map->getAt(k));
  EXPECT_NE(a, b);
  // Items that are not shared are counted too, one for each lookup.
  EXPECT_EQ(map->getItemCount(), 2);
  EXPECT_EQ(a->getSubscripts().getSize(), 2);
  EXPECT_EQ(a->getOwner(), map);
  EXPECT_EQ(displayed(a), "d[display of map item is not available][display of map item is not available] = " +
                              displayed(a->getExpr()));
}

TEST_F(LightMapTest, RefusalsAndTexts) {
  KivIntExprMapLightI* map = lightMap({range(1, 3)});
  EXPECT_THROW(map->getAt(keys({KivQelObject(KivInt{7})})), KivMapOutOfBoundException);
  // The bounds are checked before the expander is asked, so a refused key instantiates nothing.
  EXPECT_EQ(InstantiatingExpander::calls, 0);
  EXPECT_THROW_TEXT(map->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(KivInt{1})), KivWrongUsage,
                    "can not call KivIntExprMapLightI::setAt");
  EXPECT_THROW_TEXT(map->copyContent(map), KivWrongUsage, "Can not copy content for KivIntExprMapLightI");
  EXPECT_THROW_TEXT(map->makeQelClone(envI()), KivWrongUsage, "KivRttiEnvObjectI::makeQelClone not implemented");
  std::ostringstream generic;
  // The cast to a void pointer makes the stream print the address, which is how the map's display
  // shows its generic expression.
  generic << static_cast<const void*>(map->getGenericExpr());
  EXPECT_EQ(displayed(map), "KivIntExprMapLightI : array[display of map item is not available] = " + generic.str());
  map->setName("d");
  EXPECT_STREQ(map->getName(), "d");
  map->setName(nullptr);
  EXPECT_EQ(map->getName(), nullptr);

  KivArray sets(env, 0);
  sets.add(range(0, 1));
  KivQelObjectArray none(envI(), 0);
  // One indexer with no index variable to go with it: the constructor refuses the mismatch.
  EXPECT_THROW_TEXT(new (envI()) KivNumExprMapLightI(envI(), KivNumExpr(env, 0.0).getImpl(), sets, none), KivWrongUsage,
                    "KivNumExprMapLightI");
  sets.end();
  none.end();
}

// The number of items is the product of the indexer sizes; a product that does not fit an
// integer is refused when the map is made, not answered as a wrapped-around size.
TEST_F(LightMapTest, TotalSizeIsCheckedForOverflow) {
  // In 64 bits 2^32 * 2^32 would wrap to 0 and pass for an empty map, while 2^31 * 2^31 = 2^62
  // still fits and doubling that does not.
  const KivInt two31 = KivInt{1} << 31, two32 = KivInt{1} << 32;
  struct Case {
    std::vector<KivInt> sizes;
    KivInt total;  // -1: refused
  };
  // The product is taken from left to right, so a 0 reached before any overflow keeps the total at
  // 0 whatever follows.
  const std::vector<Case> cases = {
      {{two32, two32}, -1}, {{two31, two31}, KivInt{1} << 62}, {{two31, two31, 2}, -1}, {{two32, 0, two32}, 0},
      {{3, 5, 7}, 105},     {{two32, two32, 0}, -1},  // the overflow comes before the empty dimension
  };
  for (const Case& c : cases) {
    std::vector<KivDiscreteDataCollectionI*> indexers;
    // A size of 0 becomes range(0, -1), an empty indexer.
    for (KivInt size : c.sizes) indexers.push_back(range(0, size - 1));
    KivArray sets(env, 0);
    KivQelObjectArray variables(envI(), 0);
    for (KivDiscreteDataCollectionI* indexer : indexers) {
      sets.add(indexer);
      variables.add(KivQelObject(KivIntIndex(env)));
    }
    if (c.total < 0) {
      EXPECT_THROW(new (envI()) KivIntExprMapLightI(envI(), KivIntExpr(env, 0).getImpl(), sets, variables),
                   KivIntExpr::KivOverflowOccurred)
          << c.sizes.size();
    } else {
      auto* map = new (envI()) KivIntExprMapLightI(envI(), KivIntExpr(env, 0).getImpl(), sets, variables);
      // Made without lightMap, whose initializer list cannot be filled from a vector, so the map
      // must be registered here to be deleted.
      lights_.push_back(map);
      EXPECT_EQ(map->getTotalSize(), c.total);
    }
    sets.end();
    variables.end();
  }
}

TEST_F(LightMapTest, TheDefaultExpanderRefusesToInstantiate) {
  envI()->setExpanderFactory(&KivMakeDefaultExpander);
  KivIntExprMapLightI* map = lightMap({range(1, 3)});
  EXPECT_THROW_TEXT(map->getAt(keys({KivQelObject(KivInt{1})})), KivWrongUsage, "can not call expander");
  // A failed instantiation leaves no item behind in the map.
  EXPECT_EQ(map->getItemCount(), 0);
}

// Row-major means that the last position changes fastest. The iterator yields positions, not
// indexer values; the two coincide here because both ranges start at 0.
TEST_F(LightMapTest, IteratorsWalkThePositionsRowMajor) {
  KivIntExprMapLightI* map = lightMap({range(0, 1), range(0, 2)});
  KivIntMapLightIterator it(map);
  std::vector<std::pair<KivInt, KivInt>> seen;
  for (; it.ok(); it.next()) seen.emplace_back(it.getPositions()[0], it.getPositions()[1]);
  EXPECT_EQ(seen, (std::vector<std::pair<KivInt, KivInt>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_FALSE(it.next());
  // Walking the positions makes no items.
  EXPECT_EQ(InstantiatingExpander::calls, 0);

  KivIntExprMapLightI* empty = lightMap({range(1, 0)});
  EXPECT_EQ(empty->getTotalSize(), 0);
  KivIntMapLightIterator none(empty);
  // With an empty indexer the iterator is exhausted from the start, so ok must be tested before
  // the positions are read.
  EXPECT_FALSE(none.ok());
}

}  // namespace
