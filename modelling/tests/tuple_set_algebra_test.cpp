/*
 * Builds new tuple sets from two operand sets by symmetric difference, union, intersection and
 * difference, and checks their rows, schema, order and refusals. The fixture makes schemas and
 * operands in the test's environment and turns a result back into "a:b" strings. The integer
 * passed to each operation is the sort kind of the result: 10 plain, 11 ascending, 12 or 0
 * descending. Results are held by KivOwned, while operands and schemas are not deleted here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/data_collection.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_tuple_set.h"
#include "tuple_test_support.h"

namespace {

class TupleSetAlgebraTest : public TupleTest {
protected:
  // With the key on a alone, 1:x and 1:y collide; without it they are two distinct tuples.
  KivTupleSchemaI* schema(bool keyed) {
    auto* s = new (envI()) KivTupleSchemaI(envI(), nullptr);
    s->addIntColumn("a");
    s->addSymbolColumn("b");
    if (keyed) s->setKeyProperty("a");
    return s;
  }
  KivTupleSetI* set(KivTupleSchemaI* s, std::initializer_list<std::pair<int, const char*>> rows) {
    auto* t = new (envI()) KivTupleSetI(envI(), s);
    for (const auto& [a, b] : rows) add(t, {a, b});
    return t;
  }
  // The tuples in position order, as "a:b".
  static std::vector<std::string> rows(KivTupleSetI* t) {
    std::vector<std::string> out;
    for (KivInt i = 0; i < t->getSize(); ++i) {
      // In a sorted set a position is not a row number, so it is mapped first: the descending
      // union has 3:z at position 0. The casts below hold only for an integer column followed by a
      // symbol column.
      KivTupleCellArrayI* cells = t->getTupleCellsCached(t->positionToRow(i));
      out.push_back(std::to_string((*cells)[0].getWord()) + ":" +
                    static_cast<KivSymbolI*>((*cells)[1].getObject())->getText());
    }
    return out;
  }
  using Strings = std::vector<std::string>;
};

TEST_F(TupleSetAlgebraTest, PlainOperationsKeepOperandOrder) {
  KivTupleSchemaI* s = schema(false);
  KivTupleSetI* l = set(s, {{1, "x"}, {2, "y"}});
  KivTupleSetI* r = set(s, {{2, "y"}, {3, "z"}});
  struct Case {
    KivTupleSetI* (KivDiscreteDataCollectionI::*op)(KivDiscreteDataCollectionI*, int);
    Strings expected;
  };
  // Only 2:y is in both operands. Rows from the left operand come before those only the right one
  // holds.
  const Case cases[] = {
      {&KivDiscreteDataCollectionI::makeTupleSymExclude, {"1:x", "3:z"}},
      {&KivDiscreteDataCollectionI::makeTupleUnion, {"1:x", "2:y", "3:z"}},
      {&KivDiscreteDataCollectionI::makeTupleInter, {"2:y"}},
      {&KivDiscreteDataCollectionI::makeTupleExclude, {"1:x"}},
  };
  for (const Case& c : cases) {
    KivOwned<KivTupleSetI> result((l->*c.op)(r, 10));
    EXPECT_EQ(rows(result.get()), c.expected);
    EXPECT_EQ(getSortKind(result.get()), 10);
  }
  // Sorted forms: sort kind 0 is descending.
  KivOwned<KivTupleSetI> descending(l->makeTupleUnion(r, 0));
  EXPECT_EQ(rows(descending.get()), (Strings{"3:z", "2:y", "1:x"}));
  EXPECT_TRUE(descending->isDescSorted());
  KivOwned<KivTupleSetI> empty(l->makeTupleInter(set(s, {}), 11));
  EXPECT_EQ(empty->getSize(), 0);
  EXPECT_TRUE(empty->isAscSorted());
}

TEST_F(TupleSetAlgebraTest, SchemaOfTheResult) {
  KivTupleSchemaI* keyed = schema(true);
  KivTupleSchemaI* plain = schema(false);
  KivTupleSetI* l = set(keyed, {{1, "x"}, {2, "y"}});
  KivTupleSetI* r = set(plain, {{2, "y"}});
  KivOwned<KivTupleSetI> difference(l->makeTupleExclude(r, 10));
  // The plain difference takes the right operand's schema although its tuples come from the left;
  // the ascending one below keeps the left's.
  EXPECT_EQ(difference->getSchema(), plain);
  EXPECT_EQ(rows(difference.get()), (Strings{"1:x"}));
  KivOwned<KivTupleSetI> sorted(l->makeTupleExclude(r, 11));
  EXPECT_EQ(sorted->getSchema(), keyed);
  KivOwned<KivTupleSetI> unite(r->makeTupleUnion(l, 10));
  EXPECT_EQ(unite->getSchema(), plain);
}

TEST_F(TupleSetAlgebraTest, UnionRefusesAKeyWithOtherCellsAndMissingOperands) {
  KivTupleSchemaI* keyed = schema(true);
  KivTupleSetI* l = set(keyed, {{1, "x"}});
  KivTupleSetI* r = set(keyed, {{1, "y"}});
  EXPECT_THROW(l->makeTupleUnion(r, 10), KivTupleCollection::DuplicatedKey);
  // The result made so far is gone when the error is caught: the error names the left operand,
  // which holds the key, in every sort kind.
  for (int kind : {10, 11, 12}) {
    // A try block is used because the caught error itself is inspected; reaching the line after
    // the union is a failure.
    try {
      l->makeTupleUnion(r, kind);
      ADD_FAILURE() << kind;
    } catch (const KivTupleCollection::DuplicatedKey& e) {
      EXPECT_EQ(e.getCollection(), l) << kind;
      // Fatal on null, since the next line dereferences the cells.
      ASSERT_NE(e.getCells(), nullptr);
      EXPECT_EQ((*e.getCells())[0].getWord(), 1) << kind;
    }
  }
  EXPECT_THROW_TEXT(l->makeTupleUnion(nullptr, 10), KivEmptyHandleException, "KivTupleSet: Using empty handle");
}

}  // namespace
