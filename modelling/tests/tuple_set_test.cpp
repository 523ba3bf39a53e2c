#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/ordered_set.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_set.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_change_listener.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "stack_thread_test_support.h"
#include "tuple_test_support.h"

namespace {

class TupleSetTest : public TupleTest {
protected:
  // (name symbol key, value int)
  KivTupleSchemaI* keyedSchema() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addSymbolColumn("name");
    schema->addIntColumn("value");
    schema->setKeyProperty("name");
    return schema;
  }
  // Fields f0, f1, ... of the kinds (i integer, n number, s text); f0 is the key when keyed.
  KivTupleSchemaI* schemaOfKinds(const std::string& kinds, bool keyed) {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    for (std::size_t f = 0; f < kinds.size(); ++f) {
      const std::string name = "f" + std::to_string(f);
      if (kinds[f] == 'i') schema->addIntColumn(name.c_str());
      if (kinds[f] == 'n') schema->addNumColumn(name.c_str());
      if (kinds[f] == 's') schema->addSymbolColumn(name.c_str());
    }
    if (keyed) schema->setKeyProperty("f0");
    return schema;
  }
  // A level (k at the top, q of the target's schema, x) at depth 0, or nested in n of a level keyed
  // on k at depth 1, or in m (beside y) within n at depth 2.
  KivTupleSchemaI* schemaHoldingQAtDepth(KivTupleSchemaI* targetSchema, int depth) {
    auto* levelSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    if (depth == 0) levelSchema->addIntColumn("k");
    levelSchema->addTupleColumn(targetSchema, "q");
    levelSchema->addIntColumn("x");
    KivTupleSchemaI* schema = levelSchema;
    if (depth == 2) {
      schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
      schema->addTupleColumn(levelSchema, "m");
      schema->addIntColumn("y");
    }
    if (depth > 0) {
      auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
      outer->addIntColumn("k");
      outer->addTupleColumn(schema, "n");
      schema = outer;
    }
    return schema;
  }
  // A set "T" (k key, v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2; its schema in `schema`.
  KivTupleSetI* referencedTarget(KivTupleSchemaI*& schema) {
    schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("k");
    schema->addIntColumn("v");
    schema->setKeyProperty("k");
    KivOwned<KivTupleSetI> target(new (envI()) KivTupleSetI(envI(), schema));
    target->setName("T");
    for (KivInt k : {3, 1, 2}) add(target.get(), {k, 10 * k});
    return target.release();
  }
  // (a int, b symbol) without keys
  KivTupleSchemaI* plainSchema() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addSymbolColumn("b");
    return schema;
  }
  // A schema `depth` levels deep: each level holds the sub-tuple of the next, and every `every`th
  // level an integer too, before the sub-tuple or after it; `width` is the flat width. No tables
  // built.
  KivTupleSchemaI* deepSchema(int depth, bool subTupleFirst, KivInt& width, int every = 100) {
    KivTupleSchemaI* schema = nullptr;
    width = 0;
    for (int level = depth; level >= 0; --level) {
      auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
      const bool integer = level % every == 0;
      if (integer && !subTupleFirst) outer->addIntColumn("a");
      if (schema) outer->addTupleColumn(schema, "s");
      if (integer && subTupleFirst) outer->addIntColumn("a");
      width += integer ? 1 : 0;
      schema = outer;
    }
    return schema;
  }
  // The cells of row `row` of a deep collection of that flat width (owned by the caller).
  KivTupleCellArrayI* deepRow(KivInt width, KivInt row) {
    KivTupleCellArrayI* c = cells({});
    for (KivInt f = 0; f < width; ++f) c->add(KivTupleCell::makeInt(1000 * row + f));
    return c;
  }
  // A schema `depth` levels deep whose first `referencing` levels each hold a sub-tuple "r" over
  // `target` (to become a reference to it) before the sub-tuple "s" of the next level; the deepest
  // level holds an integer "a". The flat width is referencing + 1.
  KivTupleSchemaI* deepReferencingSchema(int depth, int referencing, KivTupleSchemaI* target) {
    KivTupleSchemaI* schema = nullptr;
    for (int level = depth; level >= 0; --level) {
      auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
      if (level < referencing) outer->addTupleColumn(target, "r");
      if (schema)
        outer->addTupleColumn(schema, "s");
      else
        outer->addIntColumn("a");
      schema = outer;
    }
    return schema;
  }
  // Turns the column "r" of each referencing level of such a collection into a reference to
  // `referenced`, from the deepest level up (each level's flat view is built from its nested one's).
  void referToTarget(KivTupleCollectionI* collection, int referencing, KivTupleSetI* referenced) {
    std::vector<KivTupleCollectionI*> levels{collection};
    for (int level = 1; level < referencing; ++level) levels.push_back(levels.back()->getTupleColumn(1));
    KivIntArray column(env, 1, 0);
    KivArray target(env, 1);
    target[0] = static_cast<KivDataCollectionI*>(referenced);
    for (std::size_t k = levels.size(); k-- > 0;) levels[k]->setTupleReferences(column, target);
    column.end();
    target.end();
  }
  // The cells of a row of such a collection: the key k of every reference, then the integer.
  KivTupleCellArrayI* referencingRow(int referencing, const std::vector<KivInt>& keys, KivInt a) {
    KivTupleCellArrayI* c = cells({});
    for (int level = 0; level < referencing; ++level) c->add(KivTupleCell::makeInt(keys[level % keys.size()]));
    c->add(KivTupleCell::makeInt(a));
    return c;
  }
  // Each row of a collection as text.
  static std::vector<std::string> rowsOf(const KivTupleCollectionI* c) {
    std::vector<std::string> rows;
    for (KivInt row = 0; row < c->getSize(); ++row) {
      KivOwned<KivTupleCellArrayI> cellsOfRow(c->getTupleCells(row));
      rows.push_back(shown(*cellsOfRow));
    }
    return rows;
  }
};

TEST_F(TupleSetTest, KeyedAddReturnsPresentRowOrRaisesDuplicatedKey) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  EXPECT_EQ(set->hasKeys(), 1);
  EXPECT_EQ(add(set, {"a", 1}), 0);
  EXPECT_EQ(add(set, {"a", 1}), 0);
  EXPECT_EQ(set->getSize(), 1);
  EXPECT_EQ(add(set, {"b", 7}), 1);
  try {
    add(set, {"a", 2});
    ADD_FAILURE() << "no duplicated key";
  } catch (const KivTupleCollection::DuplicatedKey& e) {
    EXPECT_STREQ(e.getMessage(), "Duplicated key for set of tuple");
    EXPECT_EQ(e.getIndex(), 0);
    EXPECT_EQ(e.getCollection(), set);
    ASSERT_EQ(e.getCells()->getSize(), 1);
    EXPECT_EQ((*e.getCells())[0].getObject(), sym("a"));
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(),
              "Duplicate in:unamed set with schema:<(key)Symbol:name, Int:value> index=0  tuple = {any:a }\n");
    // The copy keeps its own cells.
    KivTupleCollection::DuplicatedKey copy(e);
    EXPECT_NE(copy.getCells(), e.getCells());
    EXPECT_TRUE(copy.getCells()->isEqual(*e.getCells()));
  }
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(set->getNormalizedCells(), nullptr);
  set->setName("S");
  try {
    add(set, {"b", 8});
    ADD_FAILURE() << "no duplicated key";
  } catch (const KivTupleCollection::DuplicatedKey& e) {
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "Duplicate in: S index=1  tuple = {any:b }\n");
  }
  delete set;
}

TEST_F(TupleSetTest, SetWithoutKeysNeverRaisesAndCheckOffAppends) {
  auto* set = new (envI()) KivTupleSetI(envI(), plainSchema());
  EXPECT_EQ(set->hasKeys(), 0);
  EXPECT_EQ(add(set, {1, "x"}), 0);
  EXPECT_EQ(add(set, {1, "x"}), 0);
  EXPECT_EQ(add(set, {1, "y"}), 1);
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(add(set, {1, "x"}, 0), 2);
  EXPECT_EQ(set->getSize(), 3);
  delete set;
}

TEST_F(TupleSetTest, FindByKeyAndByWholeTuple) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addSymbolColumn("b");
  schema->setKeyProperty("a");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  EXPECT_EQ(find(set, {1}), -1);  // empty: no index is built
  EXPECT_EQ(set->getKeyIndex(), nullptr);
  add(set, {1, "x"});
  add(set, {2, "y"});
  EXPECT_EQ(find(set, {1}), 0);
  EXPECT_EQ(find(set, {1, "x"}), 0);
  EXPECT_EQ(find(set, {1, "y"}), -1);
  EXPECT_EQ(find(set, {2, "y"}), 1);
  EXPECT_EQ(find(set, {3}), -1);
  // A number cell in the int key column is adapted before the lookup.
  EXPECT_EQ(find(set, {2.0}), 1);

  auto* noKeys = new (envI()) KivTupleSetI(envI(), plainSchema());
  add(noKeys, {1, "x"});
  EXPECT_EQ(find(noKeys, {1, "x"}), 0);
  EXPECT_RAISES(find(noKeys, {1}), KivWrongUsage, "Missing components in the tuple");
  EXPECT_EQ(noKeys->getNormalizedCells(), nullptr);
  delete set;
  delete noKeys;
}

// A find told a guessed row answers as find does whatever the guess: sets of integer pairs, of
// number and text fields, keyed by an integer (key-only probes), probes present and absent, a
// number cell for an integer field, -0.0 for 0.0, and guesses before, inside and past the rows.
TEST_F(TupleSetTest, FindNearAnswersAsFindForEveryGuess) {
  struct Case {
    const char* kinds;
    bool keyed;
    std::vector<std::vector<In>> rows;
    std::vector<std::vector<In>> probes;
  };
  const std::vector<Case> cases = {
      {"ii",
       false,
       {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}},
       {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {3, 3}, {2.0, 1}, {2.5, 1}}},
      {"ns", false, {{0.0, "a"}, {1.5, "a"}, {1.5, "b"}}, {{-0.0, "a"}, {1.5, "b"}, {1.5, "c"}, {2.0, "a"}}},
      {"ins", true, {{7, 1.0, "x"}, {3, 2.0, "y"}, {5, 3.0, "z"}}, {{3}, {5}, {4}, {7.0}}},
  };
  for (const Case& c : cases) {
    auto* set = new (envI()) KivTupleSetI(envI(), schemaOfKinds(c.kinds, c.keyed));
    for (const auto& row : c.rows) {
      KivTupleCellArrayI* added = cells({});
      for (const In& v : row) added->add(v.text ? KivTupleCell::makeAny(sym(v.text)) : v.cell);
      set->addCells(added, 1);
      delete added;
    }
    for (const auto& probe : c.probes) {
      for (KivInt guess = -1; guess <= set->getSize(); ++guess) {
        KivTupleCellArrayI* p = cells({});
        KivTupleCellArrayI* q = cells({});
        for (const In& v : probe) {
          const KivTupleCell cell = v.text ? KivTupleCell::makeAny(sym(v.text)) : v.cell;
          p->add(cell);
          q->add(cell);
        }
        EXPECT_EQ(set->findNear(p, guess), set->find(q)) << c.kinds << " guess " << guess;
        delete p;
        delete q;
      }
    }
    delete set;
  }
}

// Tuples added, found and removed at random, against a set of the same tuples: sets of integer
// pairs, of mixed integer, number and text fields (their key indexes keep hash words), of a number
// and a text (an index without words) and keyed by an integer. Probes absent from the set, number
// cells for integer fields and finds after removals are among them.
TEST_F(TupleSetTest, RandomAddsFindsAndRemovalsAgreeWithAReference) {
  struct Form {
    const char* kinds;  // i integer, n number, s text; the first field is the key when keyed
    bool keyed;
  };
  const Form forms[] = {{"ii", false}, {"ins", false}, {"ns", false}, {"is", true}};
  std::mt19937 rng(46);
  for (const Form& form : forms) {
    SCOPED_TRACE(form.kinds);
    const std::string kinds = form.kinds;
    KivTupleSchemaI* schema = schemaOfKinds(kinds, form.keyed);
    auto* set = new (envI()) KivTupleSetI(envI(), schema);
    const char* const texts[] = {"a", "b", "c"};
    // A tuple as values 0 .. 11 per field; a keyed set's text follows its key.
    auto makeCells = [&](const std::vector<int>& values) {
      KivTupleCellArrayI* c = cells({});
      for (std::size_t f = 0; f < kinds.size(); ++f) {
        const int v = form.keyed && f > 0 ? values[0] : values[f];
        if (kinds[f] == 'i') c->add(KivTupleCell::makeInt(v - 6));
        if (kinds[f] == 'n') c->add(KivTupleCell::makeNum(0.5 * v));
        if (kinds[f] == 's') c->add(KivTupleCell::makeAny(sym(texts[v % 3])));
      }
      return c;
    };
    auto key = [&](const std::vector<int>& values) {
      std::vector<int> k = values;
      for (std::size_t f = 0; f < kinds.size(); ++f) {
        if (form.keyed && f > 0) k[f] = values[0];
        if (kinds[f] == 's') k[f] %= 3;
      }
      return k;
    };
    std::set<std::vector<int>> model;
    std::uniform_int_distribution<int> value(0, 11);
    for (int step = 0; step < 3000; ++step) {
      std::vector<int> values(kinds.size());
      for (int& v : values) v = value(rng);
      KivTupleCellArrayI* c = makeCells(values);
      const int op = step % 6;
      if (op < 2) {
        set->addCells(c, 1);
        model.insert(key(values));
      } else if (op == 2 && set->getSize() > 0) {
        const KivInt row = static_cast<KivInt>(rng() % static_cast<unsigned>(set->getSize()));
        KivTupleCellArrayI* stored = set->getTupleCells(row);
        std::vector<int> removed(kinds.size());
        for (std::size_t f = 0; f < kinds.size(); ++f) {
          const KivTupleCell& cell = (*stored)[static_cast<KivInt>(f)];
          if (kinds[f] == 'i') removed[f] = static_cast<int>(cell.getIntValue()) + 6;
          if (kinds[f] == 'n') removed[f] = static_cast<int>(2 * cell.getNumValue());
          if (kinds[f] == 's')
            for (int t = 0; t < 3; ++t)
              if (cell.getObject() == sym(texts[t])) removed[f] = t;
        }
        delete stored;
        set->removeRow(row);
        ASSERT_EQ(model.erase(key(removed)), 1u);
      } else {
        // An integer field probed with a number cell of the same value.
        if (kinds[0] == 'i' && op == 3) (*c)[0] = KivTupleCell::makeNum(static_cast<double>(values[0] - 6));
        const KivInt row = set->find(c);
        if (kinds[0] == 'i' && op == 3) (*c)[0] = KivTupleCell::makeInt(values[0] - 6);
        if (model.count(key(values)) == 0) {
          ASSERT_EQ(row, -1);
        } else {
          ASSERT_GE(row, 0);
          KivTupleCellArrayI* stored = set->getTupleCells(row);
          EXPECT_TRUE(stored->isEqual(*c));
          delete stored;
        }
      }
      delete c;
      ASSERT_EQ(set->getSize(), static_cast<KivInt>(model.size()));
    }
    delete set;
  }
}

TEST_F(TupleSetTest, TakenCellsAddAsCopiedCellsDo) {
  // The same tuples fed to one set through addCells (the set copies them) and to another through
  // addTakenCells (a set keyed by the whole tuple keeps them): the same answers and refusals, the
  // same rows in the same order. Integer fields are sometimes given as numbers and number fields
  // as integers.
  struct Form {
    const char* kinds;  // i integer, n number, s text; the first field is the key when keyed
    bool keyed;
    std::int32_t sortKind;  // 10 plain, 11 ascending, 12 descending
  };
  const Form forms[] = {{"ii", false, 10}, {"in", false, 10}, {"nis", false, 10}, {"is", true, 10},
                        {"ii", false, 11}, {"in", false, 12}, {"is", true, 11}};
  std::mt19937 rng(4646);
  std::uniform_int_distribution<int> value(0, 7);
  const char* const texts[] = {"a", "b", "c"};
  for (const Form& form : forms) {
    SCOPED_TRACE(std::string(form.kinds) + (form.keyed ? " keyed, sort " : ", sort ") + std::to_string(form.sortKind));
    const std::string kinds = form.kinds;
    KivTupleSchemaI* schema = schemaOfKinds(kinds, form.keyed);
    KivTupleSetI* copied = KivMakeTupleSet(env, KivTupleSchema(schema), form.sortKind).getImpl();
    KivTupleSetI* taken = KivMakeTupleSet(env, KivTupleSchema(schema), form.sortKind).getImpl();
    auto outcome = [](const auto& step) {
      try {
        return std::to_string(step());
      } catch (const KivException& e) {
        return std::string("raised: ") + e.getMessage();
      }
    };
    for (int step = 0; step < 600; ++step) {
      const bool swapKinds = step % 3 == 0;
      auto makeCells = [&, a = value(rng), b = value(rng), t = value(rng) % 3]() {
        KivTupleCellArrayI* c = cells({});
        for (std::size_t f = 0; f < kinds.size(); ++f) {
          const int v = f == 0 ? a : b;
          if (kinds[f] == 'i') c->add(swapKinds ? KivTupleCell::makeNum(v) : KivTupleCell::makeInt(v));
          if (kinds[f] == 'n') c->add(swapKinds ? KivTupleCell::makeInt(v) : KivTupleCell::makeNum(v + 0.5));
          if (kinds[f] == 's') c->add(KivTupleCell::makeAny(sym(texts[t])));
        }
        return c;
      };
      KivTupleCellArrayI* first = makeCells();
      KivTupleCellArrayI* second = first->makeCopy();
      const std::string expected = outcome([&] { return copied->addCells(first, 1); });
      ASSERT_EQ(outcome([&] { return taken->addTakenCells(second); }), expected);
      ASSERT_EQ(outcome([&] { return taken->find(first); }), outcome([&] { return copied->find(first); }));
      delete first;
    }
    ASSERT_EQ(taken->getSize(), copied->getSize());
    for (KivInt position = 0; position < copied->getSize(); ++position) {
      KivTupleCellArrayI* want = copied->getTupleCells(copied->positionToRow(position));
      KivTupleCellArrayI* got = taken->getTupleCells(taken->positionToRow(position));
      EXPECT_TRUE(got->isEqual(*want)) << "position " << position;
      EXPECT_EQ(taken->find(want), copied->find(want));
      delete want;
      delete got;
    }
    delete taken;
    delete copied;
  }
}

TEST_F(TupleSetTest, NewTuplesLeftOutOfTheKeyIndexAnswerAsIndexedOnes) {
  // Distinct tuples fed to one set through addCells (each key searched and indexed) and to another
  // through addTakenCells(cells, 0) (a set without keys leaves them out of its key index): finds
  // of present and absent tuples (many, past the rows the set reads before indexing), repeated
  // tuples added afterwards, removals and the key index agree. A third set takes the same tuples
  // through appendNewRow from one array the caller rewrites for every tuple (written straight into
  // the columns of a plain set without keys, copied and added by the others).
  struct Form {
    const char* kinds;  // i integer, n number, s text; the first field is the key when keyed
    bool keyed;
    std::int32_t sortKind;  // 10 plain, 11 ascending, 12 descending
  };
  const Form forms[] = {{"ii", false, 10}, {"in", false, 10}, {"nis", false, 10},
                        {"is", true, 10},  {"ii", false, 11}, {"in", false, 12}};
  const char* const texts[] = {"a", "b", "c"};
  for (const Form& form : forms) {
    SCOPED_TRACE(std::string(form.kinds) + (form.keyed ? " keyed, sort " : ", sort ") + std::to_string(form.sortKind));
    const std::string kinds = form.kinds;
    KivTupleSchemaI* schema = schemaOfKinds(kinds, form.keyed);
    KivTupleSetI* indexed = KivMakeTupleSet(env, KivTupleSchema(schema), form.sortKind).getImpl();
    KivTupleSetI* waiting = KivMakeTupleSet(env, KivTupleSchema(schema), form.sortKind).getImpl();
    KivTupleSetI* appended = KivMakeTupleSet(env, KivTupleSchema(schema), form.sortKind).getImpl();
    EXPECT_EQ(appended->appendsNewRows(), !form.keyed && form.sortKind == 10);
    KivOwned<KivTupleCellArrayI> row(cells({}));
    // Cells of combination k of 40 x 3 values (integer fields sometimes given as numbers).
    auto makeCells = [&](int k, bool swapKinds) {
      KivTupleCellArrayI* c = cells({});
      for (std::size_t f = 0; f < kinds.size(); ++f) {
        const int v = f == 0 ? k / 3 : k % 3;
        if (kinds[f] == 'i') c->add(swapKinds ? KivTupleCell::makeNum(v) : KivTupleCell::makeInt(v));
        if (kinds[f] == 'n') c->add(KivTupleCell::makeNum(v + 0.5));
        if (kinds[f] == 's') c->add(KivTupleCell::makeAny(sym(texts[k % 3])));
      }
      return c;
    };
    auto outcome = [](const auto& step) {
      try {
        return std::to_string(step());
      } catch (const KivException& e) {
        return std::string("raised: ") + e.getMessage();
      }
    };
    std::mt19937 rng(4647);
    std::vector<int> order(120);
    for (int k = 0; k < 120; ++k) order[static_cast<std::size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), rng);
    // A keyed set takes only distinct keys as new tuples.
    const int count = form.keyed ? 40 : 90;
    for (int i = 0, added = 0; added < count; ++i) {
      const int k = form.keyed ? 3 * i : order[static_cast<std::size_t>(i)];
      KivTupleCellArrayI* first = makeCells(k, i % 3 == 0);
      KivTupleCellArrayI* second = first->makeCopy();
      const std::string expected = outcome([&] { return indexed->addCells(first, 1); });
      ASSERT_EQ(outcome([&] { return waiting->addTakenCells(second, 0); }), expected);
      row->clear();
      row->append(*first);
      ASSERT_EQ(outcome([&] { return appended->appendNewRow(row.get()); }), expected);
      delete first;
      ++added;
    }
    ASSERT_EQ(waiting->getSize(), indexed->getSize());
    ASSERT_EQ(appended->getSize(), indexed->getSize());
    // Finds of every combination, present or not, three times over: the later ones past the rows
    // read before the key index is made.
    for (int round = 0; round < 3; ++round) {
      for (int k = 0; k < 120; ++k) {
        KivTupleCellArrayI* probe = makeCells(k, (k + round) % 2 == 0);
        const std::string expected = outcome([&] { return indexed->find(probe); });
        ASSERT_EQ(outcome([&] { return waiting->find(probe); }), expected) << "round " << round << " combination " << k;
        ASSERT_EQ(outcome([&] { return appended->find(probe); }), expected)
            << "round " << round << " combination " << k;
        delete probe;
      }
    }
    for (KivInt position = 0; position < indexed->getSize(); ++position) {
      KivTupleCellArrayI* want = indexed->getTupleCells(indexed->positionToRow(position));
      KivTupleCellArrayI* got = waiting->getTupleCells(waiting->positionToRow(position));
      KivTupleCellArrayI* direct = appended->getTupleCells(appended->positionToRow(position));
      EXPECT_TRUE(got->isEqual(*want)) << "position " << position;
      EXPECT_TRUE(direct->isEqual(*want)) << "position " << position;
      delete want;
      delete got;
      delete direct;
    }
    // Tuples added again, checked: the rows already there.
    for (int k = 0; k < 120; k += 7) {
      KivTupleCellArrayI* first = makeCells(k, false);
      KivTupleCellArrayI* second = first->makeCopy();
      const std::string expected = outcome([&] { return indexed->addCells(first, 1); });
      ASSERT_EQ(outcome([&] { return waiting->addCells(second, 1); }), expected) << "combination " << k;
      ASSERT_EQ(outcome([&] { return appended->addCells(second, 1); }), expected) << "combination " << k;
      delete first;
      delete second;
    }
    // Removals renumber the rows alike.
    for (int k = 0; k < 120; k += 11) {
      KivTupleCellArrayI* probe = makeCells(k, false);
      waiting->removeCells(probe);
      indexed->removeCells(probe);
      appended->removeCells(probe);
      delete probe;
    }
    ASSERT_EQ(waiting->getSize(), indexed->getSize());
    ASSERT_EQ(appended->getSize(), indexed->getSize());
    for (int k = 0; k < 120; ++k) {
      KivTupleCellArrayI* probe = makeCells(k, false);
      const std::string expected = outcome([&] { return indexed->find(probe); });
      ASSERT_EQ(outcome([&] { return waiting->find(probe); }), expected) << "after removals, combination " << k;
      ASSERT_EQ(outcome([&] { return appended->find(probe); }), expected) << "after removals, combination " << k;
      delete probe;
    }
    EXPECT_EQ(waiting->getOrBuildKeyIndex()->getEntryCount(), waiting->getSize());
    EXPECT_EQ(appended->getOrBuildKeyIndex()->getEntryCount(), appended->getSize());
    delete appended;
    delete waiting;
    delete indexed;
  }
}

TEST_F(TupleSetTest, AppendedRowsAreRefusedWholeAndOtherSetsAddCopies) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaOfKinds("is", false));
  ASSERT_TRUE(set->appendsNewRows());
  KivOwned<KivTupleCellArrayI> row(cells({1, 2}));
  // The text column refuses an integer: nothing is written, in no column.
  try {
    set->appendNewRow(row.get());
    ADD_FAILURE() << "an integer in a text column";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivAnyDataColumnI: the value is not an object");
  }
  EXPECT_EQ(set->getSize(), 0);
  EXPECT_EQ(set->getColumn(0)->getSize(), 0);
  EXPECT_EQ(set->getColumn(1)->getSize(), 0);
  (*row)[1] = KivTupleCell::makeAny(sym("a"));
  EXPECT_EQ(set->appendNewRow(row.get()), 0);
  (*row)[0] = KivTupleCell::makeInt(2);
  EXPECT_EQ(set->appendNewRow(row.get()), 1);
  EXPECT_EQ(find(set, {1, "a"}), 0);
  EXPECT_EQ(find(set, {2, "a"}), 1);
  // A set with keys adds a copy the way addTakenCells adds new cells: the caller's array stays.
  auto* keyed = new (envI()) KivTupleSetI(envI(), schemaOfKinds("is", true));
  EXPECT_FALSE(keyed->appendsNewRows());
  EXPECT_EQ(keyed->appendNewRow(row.get()), 0);
  (*row)[0] = KivTupleCell::makeInt(3);
  EXPECT_EQ(keyed->appendNewRow(row.get()), 1);
  EXPECT_EQ(find(keyed, {2, "a"}), 0);
  EXPECT_EQ(find(keyed, {3}), 1);
  EXPECT_EQ(row->getSize(), 2);
  delete keyed;
  delete set;
}

// A batch of rows written column by column: integer cells into the integer column, integer and
// number cells into the number column as they are; a number in the integer column stops the run
// and its row goes through the one-row path (an exact integer is taken), after the rows before it.
TEST_F(TupleSetTest, AppendedBatchesWriteEachCellAsItsColumnReadsIt) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaOfKinds("in", false));
  ASSERT_TRUE(set->appendsNewRows());
  const std::vector<std::pair<KivTupleCell, KivTupleCell>> rows = {
      {KivTupleCell::makeInt(1), KivTupleCell::makeInt(2)},
      {KivTupleCell::makeInt(3), KivTupleCell::makeNum(2.5)},
      {KivTupleCell::makeInt(-4), KivTupleCell::makeInt(-7)},
      {KivTupleCell::makeNum(5.0), KivTupleCell::makeNum(-0.25)},
      {KivTupleCell::makeInt(6), KivTupleCell::makeNum(1e15)},
  };
  KivOwned<KivTupleCellArrayI> batch(
      KivMakeTupleCellArray(envI()->getAllocator(), 2 * static_cast<KivInt>(rows.size())));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    (*batch)[static_cast<KivInt>(2 * r)] = rows[r].first;
    (*batch)[static_cast<KivInt>(2 * r + 1)] = rows[r].second;
  }
  set->appendNewRows(batch.get(), static_cast<KivInt>(rows.size()));
  ASSERT_EQ(set->getSize(), 5);
  const std::vector<KivInt> ints = {1, 3, -4, 5, 6};
  const std::vector<KivNum> nums = {2.0, 2.5, -7.0, -0.25, 1e15};
  for (KivInt r = 0; r < 5; ++r) {
    EXPECT_EQ(set->getColumn(0)->getIntValue(r), ints[static_cast<std::size_t>(r)]) << r;
    EXPECT_EQ(set->getColumn(1)->getNumValue(r), nums[static_cast<std::size_t>(r)]) << r;
  }
  delete set;
}

// Every collection has its own serial, a copy and a collection made after another's end too.
TEST_F(TupleSetTest, EachCollectionHasItsOwnSerial) {
  auto* first = new (envI()) KivTupleSetI(envI(), schemaOfKinds("ii", false));
  auto* second = new (envI()) KivTupleSetI(envI(), schemaOfKinds("ii", false));
  EXPECT_NE(first->getSerial(), second->getSerial());
  auto* copy = first->makeCopy(envI());
  EXPECT_NE(copy->getSerial(), first->getSerial());
  EXPECT_NE(copy->getSerial(), second->getSerial());
  const std::uint64_t ended = second->getSerial();
  delete second;
  auto* third = new (envI()) KivTupleSetI(envI(), schemaOfKinds("ii", false));
  EXPECT_NE(third->getSerial(), ended);
  EXPECT_NE(third->getSerial(), first->getSerial());
  delete third;
  delete copy;
  delete first;
}

TEST_F(TupleSetTest, RowsOutOfTheKeyIndexAreIndexedForRequestsAndFilling) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addIntColumn("b");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set->addTakenCells(cells({i, 10 * i}), 0), i);
  ASSERT_TRUE(set->getKeyIndex() == nullptr || set->getKeyIndex()->getEntryCount() < 5);
  // Filling the columns from the key index keeps every row.
  set->fillColumns();
  ASSERT_EQ(set->getSize(), 5);
  EXPECT_EQ(set->getKeyIndex()->getEntryCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(find(set, {i, 10 * i}), i);
  auto* other = new (envI()) KivTupleSetI(envI(), schema);
  for (int i = 0; i < 4; ++i) other->addTakenCells(cells({i, i}), 0);
  EXPECT_EQ(other->getOrBuildKeyIndex()->getEntryCount(), 4);
  delete other;
  delete set;
}

TEST_F(TupleSetTest, TakenCellsOfAnotherEnvironmentAreCopied) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addIntColumn("b");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  {
    KivEnv other;
    KivGenAlloc* alloc = other.getImpl()->getAllocator();
    for (int i = 0; i < 3; ++i) {
      auto* c = new (alloc) KivTupleCellArrayI(alloc, 2);
      (*c)[0] = KivTupleCell::makeInt(i);
      (*c)[1] = KivTupleCell::makeInt(10 * i);
      EXPECT_EQ(set->addTakenCells(c), i);
    }
    other.end();
  }
  // The key index holds copies in this environment: the other one's memory is gone.
  EXPECT_EQ(find(set, {2, 20}), 2);
  EXPECT_EQ(find(set, {1, 10}), 1);
  EXPECT_EQ(find(set, {1, 20}), -1);
  auto* again = cells({1, 10});
  EXPECT_EQ(set->addTakenCells(again), 1);
  EXPECT_EQ(set->getSize(), 3);
  delete set;
}

TEST_F(TupleSetTest, ColumnsHoldTheAddedValues) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("i");
  schema->addNumColumn("f");
  schema->addSymbolColumn("s");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  add(set, {1, 3, "x"});  // the integer 3 lands in the float column as 3.0
  add(set, {2, 2.5, "y"});
  auto* ints = static_cast<KivIntDataColumnI*>(set->getColumn(0));
  auto* nums = static_cast<KivNumDataColumnI*>(set->getColumn(1));
  auto* syms = static_cast<KivAnyDataColumnI*>(set->getColumn(2));
  EXPECT_EQ(ints->getValue(1), 2);
  EXPECT_EQ(nums->getValue(0), 3.0);
  EXPECT_EQ(syms->getValue(1), sym("y"));
  EXPECT_STREQ(ints->getName(), "i");
  // An int column refuses a number with a fraction; nothing is added.
  EXPECT_RAISES(add(set, {4.5, 1.0, "z"}), KivWrongUsage,
                "KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(ints->getSize(), 2);
  KivTupleCellArrayI* row = set->getTupleCells(1);
  EXPECT_EQ(shown(*row), "{int:2 num:2.5 any:y }\n");
  delete row;
  delete set;
}

TEST_F(TupleSetTest, CollectionCreatedWithRowsHoldsDefaults) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("i");
  schema->addNumColumn("f");
  schema->addSymbolColumn("s");
  auto* collection = new (envI()) KivTupleCollectionI(envI(), schema, 3);
  EXPECT_EQ(collection->getSize(), 3);
  KivTupleCellArrayI* row = collection->getTupleCells(2);
  EXPECT_EQ((*row)[0].value, 0);
  EXPECT_EQ((*row)[1].getNum(), 0.0);
  EXPECT_EQ((*row)[2].getObject(), sym(""));
  delete row;
  KivTupleCellArrayI* defaults = collection->makeDefaultValue();
  EXPECT_EQ(shown(*defaults), "{int:0 num:0 any: }\n");
  delete defaults;
  delete collection;
}

// A column refusal after the key was entered must leave the set as it was.
TEST_F(TupleSetTest, RefusedColumnLeavesSetUnchanged) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  auto* allowed = new (envI()) KivIntSetI(envI(), false);
  allowed->add(1);
  allowed->add(2);
  auto* values = static_cast<KivIntDataColumnI*>(set->getColumn(1));
  values->setReferencedCollection(allowed);
  EXPECT_EQ(allowed->getReferenceCount(), 1);
  add(set, {"a", 1});
  EXPECT_THROW(add(set, {"b", 3}), KivIntDataColumnI::UnknownReference);
  EXPECT_EQ(set->getSize(), 1);
  EXPECT_EQ(values->getSize(), 1);
  EXPECT_EQ(find(set, {"b"}), -1);
  EXPECT_EQ(set->getNormalizedCells(), nullptr);
  // The set keeps working: the refused key can be added with an allowed value.
  EXPECT_EQ(add(set, {"b", 2}), 1);
  EXPECT_EQ(find(set, {"b", 2}), 1);
  EXPECT_EQ(values->getValue(1), 2);
  delete set;
}

TEST_F(TupleSetTest, CellsOfTheWrongKindForObjectColumnsAreRefused) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addSymbolColumn("b");
  schema->addIntCollectionColumn("c")->setOrderKind(KivOrderAscending);
  auto* values = new (envI()) KivAscSortedIntSetI(envI());  // already in the column's order
  const char* notObject = "KivAnyDataColumnI: the value is not an object";
  const char* notCollection = "KivCollectionColumnI: the value is not a collection";
  struct Case {
    KivTupleCell b, c;
    const char* text;
  } cases[] = {
      {KivTupleCell::makeInt(12345), KivTupleCell::makeAny(values), notObject},
      {KivTupleCell::makeNum(2.5), KivTupleCell::makeAny(values), notObject},
      {KivTupleCell::makeAny(sym("x")), KivTupleCell::makeInt(12345), notCollection},
      {KivTupleCell::makeAny(sym("x")), KivTupleCell::makeNum(2.5), notCollection},
  };
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schema, 0);
  add(set, {1, "y", static_cast<void*>(values)});
  for (const Case& c : cases) {
    KivTupleCellArrayI* row = cells({2, 0, 0});
    (*row)[1] = c.b;
    (*row)[2] = c.c;
    EXPECT_RAISES(set->addCells(row, 1), KivWrongUsage, c.text);
    EXPECT_RAISES(plain->addCells(row), KivWrongUsage, c.text);
    EXPECT_RAISES(set->setLine(0, row, 1), KivWrongUsage, c.text);
    delete row;
  }
  EXPECT_EQ(set->getSize(), 1);
  EXPECT_EQ(plain->getSize(), 0);
  EXPECT_EQ(shown(*set), "TABLE = \n| a || b || c |\n{int:1 any:y any:{ } }\n\n");
  delete set;  // its collection column ends the set it holds
  delete plain;
}

TEST_F(TupleSetTest, KeyOnlyCellsNameOnlyPresentTuples) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  EXPECT_EQ(add(set, {"a"}), 0);
  EXPECT_RAISES(add(set, {"b"}), KivWrongUsage, "KivTupleCollectionI::commit : bad size for commit");
  EXPECT_EQ(set->getSize(), 1);
  delete set;
}

TEST_F(TupleSetTest, LockedSetRefusesChanges) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  auto* other = new (envI()) KivIntDataColumnI(envI(), 0);
  set->setReferencedBy(other);
  EXPECT_RAISES(add(set, {"b", 1}), KivDataCollection::ImmutableException,
                "the Collection is referenced by another and is immutable");
  EXPECT_THROW(set->clear(), KivDataCollection::ImmutableException);
  EXPECT_EQ(set->getSize(), 1);
  // The key index emptied by the refusal is rebuilt on the next lookup.
  EXPECT_EQ(find(set, {"a"}), 0);
  set->setReferencedBy(nullptr);
  EXPECT_EQ(add(set, {"a", 1}), 0);
  set->clear();
  EXPECT_EQ(set->getSize(), 0);
  EXPECT_EQ(find(set, {"a"}), -1);
  EXPECT_EQ(add(set, {"a", 5}), 0);
  delete other;
  delete set;
}

// Filling 10^5 tuples and finding each one by key uses the hash index (no scans per lookup).
TEST_F(TupleSetTest, LargeSetIsFilledAndFoundByKey) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("k");
  schema->addSymbolColumn("s");
  schema->addNumColumn("v");
  schema->setKeyProperty("k");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  const KivInt n = 100000;
  KivSymbolI* s = sym("s");
  KivTupleCellArrayI* c = cells({0, s, 0.5});
  for (KivInt i = 0; i < n; ++i) {
    (*c)[0] = KivTupleCell::makeInt(i * 7);
    (*c)[2] = KivTupleCell::makeNum(static_cast<double>(i));
    ASSERT_EQ(set->addCells(c, 1), i);
  }
  EXPECT_EQ(set->getSize(), n);
  KivTupleCellArrayI* key = cells({0});
  for (KivInt i = 0; i < n; ++i) {
    (*key)[0] = KivTupleCell::makeInt(i * 7);
    ASSERT_EQ(set->find(key), i);
  }
  (*key)[0] = KivTupleCell::makeInt(3);
  EXPECT_EQ(set->find(key), -1);
  delete key;
  delete c;
  delete set;
}

TEST_F(TupleSetTest, NestedSubTupleColumns) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addIntColumn("x");
  inner->addNumColumn("y");
  inner->setKeyProperty("x");
  auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outer->addIntColumn("a");
  outer->addTupleColumn(inner, "s");
  outer->setKeyProperty("s");
  auto* set = new (envI()) KivTupleSetI(envI(), outer);
  EXPECT_EQ(set->getFlatWidth(), 3);
  EXPECT_EQ(set->getKeyWidth(), 1);
  EXPECT_EQ(add(set, {1, 10, 0.5}), 0);
  EXPECT_EQ(add(set, {2, 20, 1.5}), 1);
  auto* nested = set->getTupleColumn(1);
  EXPECT_EQ(nested->getSize(), 2);
  EXPECT_EQ(find(set, {20}), 1);
  EXPECT_EQ(find(set, {2, 20, 1.5}), 1);
  EXPECT_THROW(add(set, {3, 20, 1.5}), KivTupleCollection::DuplicatedKey);
  KivTupleCellArrayI* row = set->getTupleCells(1);
  EXPECT_EQ(shown(*row), "{int:2 int:20 num:1.5 }\n");
  delete row;
  EXPECT_RAISES(set->getTupleColumn(-1), KivWrongUsage, "can not get negative column of tupleSet");
  EXPECT_RAISES(set->getTupleColumn(0), KivWrongUsage, "Bad Column type : Not TupleColumn.");
  delete set;
}

// A collection and a set 1,000 levels deep (each level the sub-tuple of the next, every 100th an
// integer before it), declared and filled on the calling thread as a model's data are; on a thread of 128 KiB, a new
// set over the schema is made, the collection is copied into its own environment and into another
// one, and each of them is destroyed: neither the copies nor the destructions take a call per
// level. The copies hold the rows.
TEST_F(TupleSetTest, DeepCollectionsAreCopiedAndDestroyedOnASmallStack) {
  KivInt width = 0;
  KivTupleSchemaI* schema = deepSchema(1000, false, width);
  schema->buildCollectionTables();
  ASSERT_EQ(schema->getFlatSize(), width);
  auto* collection = new (envI()) KivTupleCollectionI(envI(), schema, 0);
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  for (KivTupleCollectionI* filled : {collection, static_cast<KivTupleCollectionI*>(set)})
    for (KivInt row = 0; row < 2; ++row) {
      KivOwned<KivTupleCellArrayI> c(deepRow(width, row));
      filled->addCells(c.get());
    }
  const std::vector<std::string> original = rowsOf(collection);
  ASSERT_EQ(original.size(), 2u);
  EXPECT_EQ(original[1].substr(0, 20), "{int:1000 int:1001 i");
  EXPECT_EQ(rowsOf(set), original);
  KivEnv other;
  std::vector<std::string> clone, copy;
  KivInt emptySize = -1;
  KivRunOnStack(std::size_t{128} << 10, [&] {
    {
      KivOwned<KivTupleSetI> empty(new (envI()) KivTupleSetI(envI(), schema));
      emptySize = empty->getSize();
    }
    {
      KivOwned<KivTupleCollectionI> c(collection->makeClone());
      clone = rowsOf(c.get());
    }
    {
      KivOwned<KivTupleCollectionI> c(new (other.getImpl()) KivTupleCollectionI(other.getImpl(), collection));
      copy = rowsOf(c.get());
    }
    delete collection;
    delete set;
  });
  other.end();
  EXPECT_EQ(emptySize, 0);
  EXPECT_EQ(clone, original);
  EXPECT_EQ(copy, original);
}

// The same depth, the sub-tuple before the integer, with nothing built on the calling thread: on a
// thread of 128 KiB the schema's tables are built, a collection and a set are filled, the set is
// copied (its rows added again) and the collection copied row by row into another environment,
// the set's select indexes are made, a row of each is removed and both are cleared. None of these
// takes a call per level; the rows are those given.
TEST_F(TupleSetTest, DeepCollectionsAreFilledCopiedByRowsRemovedFromAndClearedOnASmallStack) {
  KivInt width = 0;
  KivTupleSchemaI* schema = deepSchema(1000, true, width);
  std::vector<std::string> given;
  for (KivInt row = 0; row < 3; ++row) {
    KivOwned<KivTupleCellArrayI> c(deepRow(width, row));
    given.push_back(shown(*c));
  }
  const std::vector<std::string> withoutTheMiddle{given[0], given[2]};
  KivEnv other;
  KivInt flatSize = -1;
  bool indexed = false;
  std::vector<std::string> collectionRows, setRows, setCopyRows, rowCopyRows, afterRemoval, setAfterRemoval;
  std::vector<KivInt> sizesAfterClear;
  KivRunOnStack(std::size_t{128} << 10, [&] {
    flatSize = schema->getFlatSize();
    schema->buildCollectionTables();
    KivOwned<KivTupleCollectionI> collection(new (envI()) KivTupleCollectionI(envI(), schema, 0));
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
    for (KivTupleCollectionI* filled : {collection.get(), static_cast<KivTupleCollectionI*>(set.get())})
      for (KivInt row = 0; row < 3; ++row) {
        KivOwned<KivTupleCellArrayI> c(deepRow(width, row));
        filled->addCells(c.get());
      }
    collectionRows = rowsOf(collection.get());
    setRows = rowsOf(set.get());
    {
      KivOwned<KivTupleSetI> copy(new (envI()) KivTupleSetI(envI(), set.get()));
      setCopyRows = rowsOf(copy.get());
    }
    {
      KivOwned<KivTupleCollectionI> copy(collection->makeCopy(other.getImpl()));
      rowCopyRows = rowsOf(copy.get());
    }
    set->enableSelectIndexesOnColumn();
    indexed = set->isSelectIndexEnabled();
    collection->removeRow(1);
    set->removeRow(1);
    afterRemoval = rowsOf(collection.get());
    setAfterRemoval = rowsOf(set.get());
    collection->clear();
    set->clear();
    sizesAfterClear = {collection->getSize(), collection->getTupleColumn(0)->getSize(), set->getSize(),
                       set->getTupleColumn(0)->getSize()};
  });
  other.end();
  EXPECT_EQ(flatSize, width);
  EXPECT_EQ(collectionRows, given);
  EXPECT_EQ(setRows, given);
  EXPECT_EQ(setCopyRows, given);
  EXPECT_EQ(rowCopyRows, given);
  EXPECT_TRUE(indexed);
  EXPECT_EQ(afterRemoval, withoutTheMiddle);
  EXPECT_EQ(setAfterRemoval, withoutTheMiddle);
  EXPECT_EQ(sizesAfterClear, std::vector<KivInt>(4, 0));
}

// Ten thousand levels, as deep as tuple types nest, the sub-tuple first at each level and an
// integer at both ends only: on a thread of 128 KiB a set is made (its listener on every level),
// its select indexes are made and asked for (the first column followed down), a row is added and
// read, and the set is cleared. None of these takes a call per level.
TEST_F(TupleSetTest, SetsAsDeepAsTupleTypesNestGetListenersAndSelectIndexesOnASmallStack) {
  KivInt width = 0;
  KivTupleSchemaI* schema = deepSchema(10000, true, width, 10000);
  ASSERT_EQ(width, 2);
  bool indexed = false;
  std::vector<std::string> rows;
  std::vector<KivInt> sizesAfterClear;
  KivRunOnStack(std::size_t{128} << 10, [&] {
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
    set->enableSelectIndexesOnColumn();
    indexed = set->isSelectIndexEnabled();
    KivOwned<KivTupleCellArrayI> c(deepRow(width, 7));
    set->addCells(c.get());
    rows = rowsOf(set.get());
    set->clear();
    sizesAfterClear = {set->getSize(), set->getTupleColumn(0)->getSize()};
  });
  EXPECT_TRUE(indexed);
  EXPECT_EQ(sizesAfterClear, std::vector<KivInt>(2, 0));
  EXPECT_EQ(rows, std::vector<std::string>{"{int:7000 int:7001 }\n"});
}

// Collections whose levels refer to a tuple of a set T (k key) each: 1,000 levels that all refer,
// then 1,000 levels whose first 200 refer and 10,000 (as deep as tuple types nest) whose first 50
// refer. On a thread of 128 KiB a plain collection and a set are filled with two rows and read; in
// the second and third cases their row 0 is overwritten (setLine), and an overwrite naming at the
// deepest reference a tuple that T does not hold is refused with the named error, nothing written.
// Neither the overwrites nor the reading of rows take a call per level; the rows are the cells
// given. (Each referring level's overwrite normalizes, checks and, in a set, reads the whole row
// again, as its own setLine does: the overwritten cases refer on fewer levels to stay cheap.)
TEST_F(TupleSetTest, DeepCollectionsWithReferencesAreOverwrittenAndReadOnASmallStack) {
  struct Case {
    int depth;
    int referencing;
    bool overwrite;
  };
  for (const Case& test : {Case{1000, 1000, false}, Case{1000, 200, true}, Case{10000, 50, true}}) {
    auto* targetSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    targetSchema->addIntColumn("k");
    KivOwned<KivTupleSetI> target(new (envI()) KivTupleSetI(envI(), targetSchema));
    target->setName("T");
    for (int k : {1, 2, 3}) add(target.get(), {k});
    KivTupleSchemaI* schema = deepReferencingSchema(test.depth, test.referencing, targetSchema);
    // Row 0 refers to 1 then 2 by turns, row 1 to 2 then 3, the overwrite to 3 then 1: no mixture
    // of the old and the new row 0 equals row 1.
    const std::vector<std::vector<KivInt>> keys{{1, 2}, {2, 3}, {3, 1}};
    std::vector<std::string> given;
    for (KivInt row = 0; row < 3; ++row) {
      KivOwned<KivTupleCellArrayI> c(referencingRow(test.referencing, keys[row], 1000 * row));
      given.push_back(shown(*c));
    }
    const std::vector<std::string> filled{given[0], given[1]};
    const std::vector<std::string> overwritten = test.overwrite ? std::vector<std::string>{given[2], given[1]} : filled;
    std::vector<std::string> collectionRows, setRows, collectionAfter, setAfter, afterRefusal;
    KivInt written = 0, foundNew = 0, foundOther = -2;
    std::string refusal, pathCells;
    KivRunOnStack(std::size_t{128} << 10, [&] {
      KivOwned<KivTupleCollectionI> collection(new (envI()) KivTupleCollectionI(envI(), schema, 0));
      KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
      for (KivTupleCollectionI* c : {collection.get(), static_cast<KivTupleCollectionI*>(set.get())}) {
        referToTarget(c, test.referencing, target.get());
        for (KivInt row = 0; row < 2; ++row) {
          KivOwned<KivTupleCellArrayI> r(referencingRow(test.referencing, keys[row], 1000 * row));
          c->addCells(r.get());
        }
      }
      collectionRows = rowsOf(collection.get());
      setRows = rowsOf(set.get());
      // The paths of a row, on a thread of 32 KiB (fewer levels refer here).
      if (test.overwrite)
        KivRunOnStack(std::size_t{32} << 10, [&] {
          KivTuplePathBufferI buffer(envI());
          collection->fillPathBuffer(&buffer, 1);
          KivOwned<KivTupleCellArrayI> c(cells({}));
          for (KivInt k = 0; k < buffer.getSize(); ++k) c->add(buffer.getPath(k)->getCell());
          pathCells = shown(*c);
        });
      if (test.overwrite) {
        KivOwned<KivTupleCellArrayI> r(referencingRow(test.referencing, keys[2], 2000));
        collection->setLine(0, r.get());
        written = set->setLine(0, r.get(), 1);
        foundNew = set->find(r.get());
        // The deepest reference names 9, which T does not hold.
        KivOwned<KivTupleCellArrayI> unknown(referencingRow(test.referencing, keys[0], 0));
        (*unknown)[test.referencing - 1] = KivTupleCell::makeInt(9);
        try {
          collection->setLine(1, unknown.get());
        } catch (const KivTupleCollection::UnknownReference& e) {
          refusal = e.getMessage();
        }
      }
      collectionAfter = rowsOf(collection.get());
      setAfter = rowsOf(set.get());
      KivOwned<KivTupleCellArrayI> other(referencingRow(test.referencing, keys[1], 1000));
      foundOther = set->find(other.get());
    });
    EXPECT_EQ(collectionRows, filled) << test.depth;
    EXPECT_EQ(setRows, filled) << test.depth;
    EXPECT_EQ(collectionAfter, overwritten) << test.depth;
    EXPECT_EQ(setAfter, overwritten) << test.depth;
    EXPECT_EQ(written, 0);
    EXPECT_EQ(foundNew, 0);
    EXPECT_EQ(foundOther, 1);
    if (test.overwrite) {
      EXPECT_EQ(pathCells, given[1]) << test.depth;
      EXPECT_EQ(refusal.rfind("Unknown reference in: s refering to T reference = {", 0), 0u) << refusal.substr(0, 100);
    }
  }
}

namespace {
// The integer values of cells.
std::vector<KivInt> intsOf(const KivTupleCellArrayI& cells) {
  std::vector<KivInt> out;
  for (KivInt i = 0; i < cells.getSize(); ++i) out.push_back(cells[i].getIntValue());
  return out;
}

// The integer values of a row's n cells, or of its key cells, copied into an array.
std::vector<KivInt> copiedInts(KivTupleCollectionI* c, KivInt row, KivInt n, bool keys) {
  KivGenAlloc* allocator = c->getEnv()->getAllocator();
  KivOwned<KivTupleCellArrayI> out(new (allocator) KivTupleCellArrayI(allocator, n));
  if (keys)
    c->copyKeyCellsTo(out.get(), row, 0);
  else
    c->copyCellsTo(out.get(), row, 0);
  return intsOf(*out);
}
}  // namespace

// A set and a plain collection (r, s, b) whose column r and the nested levels below s refer to a
// set T (k key, v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2: level j of s is (q, the next level),
// the deepest (q, x); the key of the outer schema is s, so the key cells are the key k of every
// level's q and x. A level that does not refer holds its q itself, and an integer y too, whose data
// reference to a set of integers gives it a flat view of its own. What each reader gives is
// computed here from the tuples added: the cells, the keys (read, written and entered into a key
// index built again), the row of each flat position in the collection that holds it, and the
// equality of rows.
TEST_F(TupleSetTest, NestedLevelsReferringToOtherSetsGiveTheKeysOfTheTuplesTheyReferTo) {
  KivTupleSchemaI* targetSchema = nullptr;
  KivOwned<KivTupleSetI> target(referencedTarget(targetSchema));
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  KivOwned<KivIntSetI> ys(new (envI()) KivIntSetI(envI(), false));
  for (KivInt y = 50; y < 53; ++y) ys->add(y);
  struct Tuple {
    KivInt r;
    std::vector<KivInt> q;  // the key k of each level's q
    KivInt y, x, b;
  };
  struct Case {
    int depth;
    int plain;  // the level (1 to depth) that does not refer, 0 for none
  };
  for (const Case& test : {Case{1, 0}, Case{3, 0}, Case{3, 2}}) {
    KivTupleSchemaI* level = nullptr;
    for (int j = test.depth; j >= 1; --j) {
      auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
      schema->addTupleColumn(targetSchema, "q");
      if (level)
        schema->addTupleColumn(level, "n");
      else
        schema->addIntColumn("x");
      if (j == test.plain) schema->addIntColumn("y");
      level = schema;
    }
    auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
    outer->addTupleColumn(targetSchema, "r");
    outer->addTupleColumn(level, "s");
    outer->addIntColumn("b");
    outer->setKeyProperty("s");
    // Rows 0 and 3 are equal; no key of a row's references is held at that row of T.
    std::vector<Tuple> tuples;
    for (int i = 0; i < 3; ++i) {
      Tuple t{KivInt{1 + (i + 1) % 3}, {}, 50 + i, 7 + i, 100 + i};
      for (int j = 0; j < test.depth; ++j) t.q.push_back(1 + (i + j) % 3);
      tuples.push_back(t);
    }
    // The cells of each level from the deepest up: q, the next level or x, and y at the plain level.
    auto full = [&](const Tuple& t) {
      std::vector<KivInt> c{t.x};
      for (int j = test.depth; j >= 1; --j) {
        const KivInt k = t.q[static_cast<std::size_t>(j - 1)];
        c.insert(c.begin(), {k, 10 * k});
        if (j == test.plain) c.push_back(t.y);
      }
      c.insert(c.begin(), {t.r, 10 * t.r});
      c.push_back(t.b);
      return c;
    };
    auto keyOf = [&](const Tuple& t) {
      std::vector<KivInt> c = t.q;
      c.push_back(t.x);
      if (test.plain) c.push_back(t.y);
      return c;
    };
    // The row, in the collection holding it, of each flat position: T's rows for the references.
    auto rowsOf = [&](const Tuple& t, KivInt row) {
      std::vector<KivInt> rows{row};
      for (int j = test.depth; j >= 1; --j) {
        const KivInt k = t.q[static_cast<std::size_t>(j - 1)];
        const KivInt q = j == test.plain ? row : rowOfKey.at(k);
        rows.insert(rows.begin(), {q, q});
        if (j == test.plain) rows.push_back(row);
      }
      rows.insert(rows.begin(), {rowOfKey.at(t.r), rowOfKey.at(t.r)});
      rows.push_back(row);
      return rows;
    };
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), outer));
    KivOwned<KivTupleCollectionI> collection(new (envI()) KivTupleCollectionI(envI(), outer, 0));
    for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), collection.get()}) {
      std::vector<KivTupleCollectionI*> levels{c, c->getTupleColumn(1)};
      for (int j = 1; j < test.depth; ++j) levels.push_back(levels.back()->getTupleColumn(1));
      KivArray referenced(env, 1);
      for (std::size_t k = levels.size(); k-- > 0;) {
        const bool plain = test.plain > 0 && static_cast<int>(k) == test.plain;
        KivIntArray column(env, 1, plain ? 2 : 0);
        referenced[0] =
            plain ? static_cast<KivDataCollectionI*>(ys.get()) : static_cast<KivDataCollectionI*>(target.get());
        levels[k]->setTupleReferences(column, referenced);
        column.end();
      }
      referenced.end();
      for (const Tuple& t : tuples) {
        KivOwned<KivTupleCellArrayI> cellsOfTuple(cells({}));
        for (KivInt v : full(t)) cellsOfTuple->add(KivTupleCell::makeInt(v));
        c->addCells(cellsOfTuple.get());
      }
    }
    KivOwned<KivTupleCellArrayI> again(cells({}));
    for (KivInt v : full(tuples[0])) again->add(KivTupleCell::makeInt(v));
    collection->addCells(again.get());
    tuples.push_back(tuples[0]);
    const KivInt width = static_cast<KivInt>(full(tuples[0]).size());
    const KivInt keyWidth = static_cast<KivInt>(keyOf(tuples[0]).size());
    ASSERT_EQ(set->getFlatWidth(), width);
    ASSERT_EQ(set->getKeyWidth(), keyWidth);
    set->dropIndexes();  // the key index is built again from the rows
    for (KivInt row = 0; row < 4; ++row) {
      const Tuple& t = tuples[static_cast<std::size_t>(row)];
      for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), collection.get()}) {
        if (row == 3 && c == set.get()) continue;
        const bool isSet = c == set.get();
        SCOPED_TRACE(std::to_string(test.depth) + " levels, plain " + std::to_string(test.plain) +
                     (isSet ? ", set, row " : ", collection, row ") + std::to_string(row));
        KivOwned<KivTupleCellArrayI> read(c->getTupleCells(row));
        EXPECT_EQ(intsOf(*read), full(t));
        EXPECT_EQ(copiedInts(c, row, width, false), full(t));
        KivOwned<KivTupleCellArrayI> key(c->makeKeyCells(row));
        EXPECT_EQ(intsOf(*key), keyOf(t));
        EXPECT_EQ(copiedInts(c, row, keyWidth, true), keyOf(t));
        std::vector<KivInt> rows;
        for (KivInt f = 0; f < width; ++f) rows.push_back(c->resolveRow(f, row));
        EXPECT_EQ(rows, rowsOf(t, row));
        if (isSet) {
          EXPECT_EQ(c->find(key.get()), row);
          EXPECT_EQ(c->find(read.get()), row);
        }
      }
    }
    EXPECT_TRUE(collection->rowsEqual(0, 3)) << test.depth;
    EXPECT_FALSE(collection->rowsEqual(0, 1)) << test.depth;
    EXPECT_FALSE(collection->rowsEqual(1, 2)) << test.depth;
  }
}

// A set and a plain collection ([r], s, b) whose only reference columns of their own, at first, are
// those of the deepest level below s: level j of s is (the next level, y), the deepest (q, x), and
// q refers to a set T (k key, v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2. The owners learn it
// whenever the level is declared: their reads follow q into T (cells, key cells, paths, the row of
// each flat position, finding, equality), a row overwritten writes the reference and leaves T as it
// was, a top column r may be declared before or afterwards, and a set referring to the set through
// its column u reads through both. What each reader gives is computed here from the tuples added.
TEST_F(TupleSetTest, ReferencesDeclaredOnANestedLevelAloneAreFollowedByEveryOwner) {
  KivTupleSchemaI* targetSchema = nullptr;
  KivOwned<KivTupleSetI> target(referencedTarget(targetSchema));
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  const std::vector<std::vector<KivInt>> targetRows{{3, 30}, {1, 10}, {2, 20}};
  struct Tuple {
    KivInt r, q, x;
    std::vector<KivInt> y;  // of the levels above the deepest, the deepest first
    KivInt b;
  };
  struct Case {
    int depth;
    bool keyed;      // the key of the outer schema is s
    bool topRefers;  // the top has a column r, declared to refer to T after the nested level
    bool topFirst;   // r is declared before the nested level
  };
  for (const Case& test : {Case{1, false, false, false}, Case{2, true, false, false}, Case{3, false, false, false},
                           Case{2, true, true, false}, Case{3, false, true, true}}) {
    KivTupleSchemaI* level = nullptr;
    for (int j = test.depth; j >= 1; --j) {
      auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
      schema->addTupleColumn(level ? level : targetSchema, level ? "n" : "q");
      schema->addIntColumn(level ? "y" : "x");
      level = schema;
    }
    auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
    if (test.topRefers) outer->addTupleColumn(targetSchema, "r");
    outer->addTupleColumn(level, "s");
    outer->addIntColumn("b");
    if (test.keyed) outer->setKeyProperty("s");
    const KivInt s = test.topRefers ? 1 : 0;
    // No key of a row's references is held at that row of T.
    std::vector<Tuple> tuples;
    for (KivInt i = 0; i < 4; ++i) {
      Tuple t{1 + (i + 1) % 3, 1 + i % 3, 7 + i, {}, 100 + i};
      for (int j = 1; j < test.depth; ++j) t.y.push_back(50 + 10 * j + i);
      tuples.push_back(t);
    }
    auto full = [&](const Tuple& t) {
      std::vector<KivInt> c;
      if (test.topRefers) c = {t.r, 10 * t.r};
      c.insert(c.end(), {t.q, 10 * t.q, t.x});
      c.insert(c.end(), t.y.begin(), t.y.end());
      c.push_back(t.b);
      return c;
    };
    auto rowsOf = [&](const Tuple& t, KivInt row) {
      std::vector<KivInt> rows;
      if (test.topRefers) rows = {rowOfKey.at(t.r), rowOfKey.at(t.r)};
      rows.insert(rows.end(), {rowOfKey.at(t.q), rowOfKey.at(t.q)});
      rows.insert(rows.end(), static_cast<std::size_t>(test.depth) + 1, row);
      return rows;
    };
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), outer));
    KivOwned<KivTupleCollectionI> collection(new (envI()) KivTupleCollectionI(envI(), outer, 0));
    KivArray referenced(env, 1);
    referenced[0] = static_cast<KivDataCollectionI*>(target.get());
    KivIntArray first(env, 1, 0);
    for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), collection.get()}) {
      KivTupleCollectionI* deepest = c->getTupleColumn(s);
      for (int j = 1; j < test.depth; ++j) deepest = deepest->getTupleColumn(0);
      if (test.topFirst) c->setTupleReferences(first, referenced);
      deepest->setTupleReferences(first, referenced);
      EXPECT_TRUE(c->hasReferenceColumns());
      if (test.topRefers && !test.topFirst) c->setTupleReferences(first, referenced);
      for (std::size_t i = 0; i < 3; ++i) {
        KivOwned<KivTupleCellArrayI> row(intCells(full(tuples[i])));
        c->addCells(row.get());
      }
    }
    // A set W (w key, u) whose u refers to the set's tuples.
    auto* referringSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    referringSchema->addIntColumn("w");
    referringSchema->addTupleColumn(outer, "u");
    referringSchema->setKeyProperty("w");
    KivOwned<KivTupleSetI> referring(new (envI()) KivTupleSetI(envI(), referringSchema));
    KivArray toSet(env, 1);
    toSet[0] = static_cast<KivDataCollectionI*>(set.get());
    KivIntArray second(env, 1, 1);
    referring->setTupleReferences(second, toSet);
    for (KivInt w = 0; w < 3; ++w) {
      std::vector<KivInt> values{w};
      for (KivInt v : full(tuples[static_cast<std::size_t>(2 - w)])) values.push_back(v);
      KivOwned<KivTupleCellArrayI> row(intCells(values));
      referring->addCells(row.get());
    }
    const KivInt width = static_cast<KivInt>(full(tuples[0]).size());
    ASSERT_EQ(set->getFlatWidth(), width);
    const KivIntArray& keyPositions = outer->getFlatKeyIndexes();
    auto keyOf = [&](const Tuple& t) {
      std::vector<KivInt> c;
      for (KivInt j = 0; j < keyPositions.getSize(); ++j)
        c.push_back(full(t)[static_cast<std::size_t>(keyPositions[j])]);
      return c;
    };
    set->dropIndexes();  // the key index is built again from the rows
    for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), collection.get()}) {
      const bool isSet = c == set.get();
      for (KivInt row = 0; row < 3; ++row) {
        const Tuple& t = tuples[static_cast<std::size_t>(row)];
        SCOPED_TRACE(std::to_string(test.depth) + " levels" + (test.keyed ? ", keyed" : "") +
                     (test.topRefers ? ", top refers" : "") + (test.topFirst ? " first" : "") +
                     (isSet ? ", set, row " : ", collection, row ") + std::to_string(row));
        KivOwned<KivTupleCellArrayI> read(c->getTupleCells(row));
        EXPECT_EQ(intsOf(*read), full(t));
        EXPECT_EQ(copiedInts(c, row, width, false), full(t));
        KivOwned<KivTupleCellArrayI> key(c->makeKeyCells(row));
        EXPECT_EQ(intsOf(*key), keyOf(t));
        EXPECT_EQ(copiedInts(c, row, keyPositions.getSize(), true), keyOf(t));
        std::vector<KivInt> rows;
        for (KivInt f = 0; f < width; ++f) rows.push_back(c->resolveRow(f, row));
        EXPECT_EQ(rows, rowsOf(t, row));
        KivTuplePathBufferI buffer(envI());
        c->fillPathBuffer(&buffer, row);
        KivOwned<KivTupleCellArrayI> paths(cells({}));
        for (KivInt k = 0; k < buffer.getSize(); ++k) paths->add(buffer.getPath(k)->getCell());
        EXPECT_EQ(intsOf(*paths), full(t));
        if (isSet) {
          EXPECT_EQ(c->find(key.get()), row);
          EXPECT_EQ(c->find(read.get()), row);
          // Row w of W refers to tuple 2 - w.
          std::vector<KivInt> expected{row};
          for (KivInt v : full(tuples[static_cast<std::size_t>(2 - row)])) expected.push_back(v);
          KivOwned<KivTupleCellArrayI> through(referring->getTupleCells(row));
          EXPECT_EQ(intsOf(*through), expected);
          EXPECT_EQ(referring->resolveRow(1 + (test.topRefers ? 2 : 0), row),
                    rowOfKey.at(tuples[static_cast<std::size_t>(2 - row)].q));
        }
      }
      EXPECT_EQ(c->rowsEqual(0, 0) && !c->rowsEqual(0, 1), true);
    }
    referring.reset();  // the set may change again
    // Row 0 overwritten by the fourth tuple, in the collection and the set.
    KivOwned<KivTupleCellArrayI> fourth(intCells(full(tuples[3])));
    collection->setLine(0, fourth.get());
    EXPECT_EQ(set->setLine(0, fourth.get(), 1), 0);
    for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), collection.get()}) {
      KivOwned<KivTupleCellArrayI> read(c->getTupleCells(0));
      EXPECT_EQ(intsOf(*read), full(tuples[3])) << test.depth;
      EXPECT_EQ(c->resolveRow(test.topRefers ? 2 : 0, 0), rowOfKey.at(tuples[3].q)) << test.depth;
    }
    EXPECT_EQ(set->find(fourth.get()), 0);
    for (KivInt row = 0; row < 3; ++row) {
      KivOwned<KivTupleCellArrayI> read(target->getTupleCells(row));
      EXPECT_EQ(intsOf(*read), targetRows[static_cast<std::size_t>(row)]) << test.depth;
    }
    first.end();
    second.end();
    referenced.end();
    toSet.end();
  }
}

// A set B (k key, c, n) whose column c, or the column q of its nested level n = (q, x), is to refer
// to a set T (k key, v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2. Other collections refer to B
// first: a set or a plain collection through a column u, the nested level m of a set through its
// column u, or a copy of a plain one. Their flat views hold B's columns, so B, locked by them,
// refuses to turn c or q into a reference: B and its columns stay as they were and each referrer's
// view still holds B's columns. Every referrer holds one lock, copies too, and gives it back when
// it ends, whatever the order; then B takes the reference, is filled, and a set referring to it
// reads B's tuples through both references (cells, and the row of each flat position computed here
// from the tuples added).
TEST_F(TupleSetTest, ASetReferredToRefusesReferenceColumnsUntilEveryReferrerHasEnded) {
  KivTupleSchemaI* targetSchema = nullptr;
  KivOwned<KivTupleSetI> target(referencedTarget(targetSchema));
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  auto* nestedSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  nestedSchema->addTupleColumn(targetSchema, "q");
  nestedSchema->addIntColumn("x");
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("k");
  schema->addTupleColumn(targetSchema, "c");
  schema->addTupleColumn(nestedSchema, "n");
  schema->setKeyProperty("k");
  auto* referringSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  referringSchema->addIntColumn("w");
  referringSchema->addTupleColumn(schema, "u");
  referringSchema->setKeyProperty("w");
  auto* levelSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  levelSchema->addIntColumn("w");
  levelSchema->addTupleColumn(schema, "u");
  auto* outerSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outerSchema->addIntColumn("z");
  outerSchema->addTupleColumn(levelSchema, "m");
  enum Referrer { Set, Collection, Level, CopyOfCollection };
  struct Case {
    bool nested;  // q is declared, else c
    std::vector<Referrer> referrers;
    bool lastFirst;  // the referrers end from the last made
  };
  const std::vector<Case> cases{
      {false, {Set}, false},
      {true, {Set}, false},
      {false, {Collection}, false},
      {true, {Level}, false},
      {false, {Level}, false},
      {true, {Collection, CopyOfCollection}, false},
      {true, {Collection, CopyOfCollection}, true},
      {false, {Set, Level, Collection}, true},
      {true, {Set, Level, Collection}, false},
  };
  auto refer = [&](KivTupleCollectionI* c, KivInt column, KivDataCollectionI* to) {
    KivIntArray columns(env, 1, column);
    KivArray referenced(env, 1);
    referenced[0] = to;
    c->setTupleReferences(columns, referenced);
    columns.end();
    referenced.end();
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.nested ? "q" : "c") + ", " + std::to_string(test.referrers.size()) +
                 " referrers, first " + std::to_string(test.referrers[0]) +
                 (test.lastFirst ? ", last ends first" : ""));
    KivOwned<KivTupleSetI> b(new (envI()) KivTupleSetI(envI(), schema));
    KivTupleCollectionI* level = b->getTupleColumn(2);
    auto declare = [&] {
      if (test.nested)
        refer(level, 0, target.get());
      else
        refer(b.get(), 1, target.get());
    };
    // Each referrer, and the collection whose column u refers to B.
    std::vector<KivOwned<KivTupleCollectionI>> referrers;
    std::vector<KivTupleCollectionI*> holders;
    for (Referrer kind : test.referrers) {
      KivTupleCollectionI* made = nullptr;
      if (kind == Set) made = new (envI()) KivTupleSetI(envI(), referringSchema);
      if (kind == Collection) made = new (envI()) KivTupleCollectionI(envI(), referringSchema, 0);
      if (kind == Level) made = new (envI()) KivTupleSetI(envI(), outerSchema);
      if (kind == CopyOfCollection) made = referrers.back()->makeClone();
      referrers.emplace_back(made);
      KivTupleCollectionI* holder = kind == Level ? made->getTupleColumn(1) : made;
      if (kind != CopyOfCollection) refer(holder, 1, b.get());
      holders.push_back(holder);
    }
    ASSERT_EQ(b->getReferenceCount(), static_cast<KivInt>(referrers.size()));
    std::vector<KivDiscreteDataCollectionI*> columnsOfB;
    for (KivInt f = 0; f < b->getFlatWidth(); ++f) columnsOfB.push_back(b->getFlatDataColumn(f));
    try {
      declare();
      ADD_FAILURE() << "B took a reference while referred to";
    } catch (const KivDataCollection::ImmutableException& e) {
      EXPECT_STREQ(e.getMessage(), "the Collection is referenced by another and is immutable");
      EXPECT_EQ(e.getCollection(), b.get());
    }
    EXPECT_FALSE(b->hasReferenceColumns());
    EXPECT_FALSE(b->getColumn(1)->isTupleRefDataColumn());
    EXPECT_EQ(level->getColumn(0)->getDataType(), KivDataTypeTupleCollection);
    ASSERT_EQ(b->getFlatWidth(), 6);
    for (KivInt f = 0; f < 6; ++f) EXPECT_EQ(b->getFlatDataColumn(f), columnsOfB[static_cast<std::size_t>(f)]) << f;
    for (std::size_t i = 0; i < referrers.size(); ++i) {
      // u starts at position 1 of its holder, and of the set the holder is nested in at 2.
      // What a reader of the view asks first: the kind of each column (B's are all int columns).
      for (KivInt f = 0; f < 6; ++f) {
        EXPECT_EQ(holders[i]->getFlatDataColumn(1 + f)->getDataType(), KivDataTypeIntDataColumn) << i << " " << f;
        EXPECT_EQ(holders[i]->getFlatDataColumn(1 + f), columnsOfB[static_cast<std::size_t>(f)]) << i << " " << f;
        if (holders[i] != referrers[i].get()) {
          EXPECT_EQ(referrers[i]->getFlatDataColumn(2 + f), columnsOfB[static_cast<std::size_t>(f)]) << i << " " << f;
        }
      }
    }
    for (std::size_t i = 0; i < referrers.size(); ++i) {
      referrers[test.lastFirst ? referrers.size() - 1 - i : i].reset();
      EXPECT_EQ(b->getReferenceCount(), static_cast<KivInt>(referrers.size() - 1 - i));
    }
    declare();
    EXPECT_TRUE(b->hasReferenceColumns());
    // B's tuples (k, c, (q, x)) by their full cells, then a set referring to them by their keys.
    struct Tuple {
      KivInt k, c, q, x;
    };
    const std::vector<Tuple> tuples{{5, 2, 3, 75}, {6, 3, 1, 76}, {7, 1, 1, 77}};
    auto full = [](const Tuple& t) { return std::vector<KivInt>{t.k, t.c, 10 * t.c, t.q, 10 * t.q, t.x}; };
    for (const Tuple& t : tuples) {
      KivOwned<KivTupleCellArrayI> row(intCells(full(t)));
      EXPECT_EQ(b->addCells(row.get()), static_cast<KivInt>(&t - tuples.data()));
    }
    KivOwned<KivTupleSetI> after(new (envI()) KivTupleSetI(envI(), referringSchema));
    refer(after.get(), 1, b.get());
    for (KivInt w = 0; w < 3; ++w) {
      KivOwned<KivTupleCellArrayI> row(intCells({w, tuples[static_cast<std::size_t>(2 - w)].k}));
      EXPECT_EQ(after->addCells(row.get()), w);
    }
    for (KivInt w = 0; w < 3; ++w) {
      const KivInt rowOfB = 2 - w;
      const Tuple& t = tuples[static_cast<std::size_t>(rowOfB)];
      std::vector<KivInt> expected{w};
      for (KivInt v : full(t)) expected.push_back(v);
      KivOwned<KivTupleCellArrayI> read(after->getTupleCells(w));
      EXPECT_EQ(intsOf(*read), expected) << w;
      const KivInt c = test.nested ? rowOfB : rowOfKey.at(t.c);
      const KivInt q = test.nested ? rowOfKey.at(t.q) : rowOfB;
      const std::vector<KivInt> rows{w, rowOfB, c, c, q, q, rowOfB};
      std::vector<KivInt> resolved;
      for (KivInt f = 0; f < 7; ++f) resolved.push_back(after->resolveRow(f, w));
      EXPECT_EQ(resolved, rows) << w;
    }
    after.reset();
    EXPECT_EQ(b->getReferenceCount(), 0);
  }
}

// A set S and a plain collection P (k key, ...) in which a column q is to refer to a set T (k key,
// v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2: q is a column of the top (k, q, x), of the nested
// level n = (q, x) of (k, n), or of the level m = (q, x) below n = (m, y). While S holds tuples the
// declaration is refused wherever q lies, and S stays as it was: its cells, key cells, the row of
// each flat position and the rows found by key and by cells (the key index built again) are those
// of the tuples added, a tuple added after the refusal too; once S is cleared q refers to T and
// the tuples added again are read through it. P takes the declaration while it holds rows, at a
// nested level as at the top: the rows present, as the rows added after, refer to the tuples of T
// that their q holds. What each reader gives is computed here from the tuples added.
TEST_F(TupleSetTest, ANestedLevelOfASetHoldingTuplesRefusesReferencesAsTheTopDoes) {
  KivTupleSchemaI* targetSchema = nullptr;
  KivOwned<KivTupleSetI> target(referencedTarget(targetSchema));
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  struct Tuple {
    KivInt k, q, x, y;
  };
  const std::vector<Tuple> tuples{{4, 2, 44, 54}, {5, 3, 45, 55}, {6, 1, 46, 56}};
  KivIntArray column(env, 1, 0);
  KivArray referenced(env, 1);
  referenced[0] = static_cast<KivDataCollectionI*>(target.get());
  for (int depth = 0; depth < 3; ++depth) {
    SCOPED_TRACE("q at depth " + std::to_string(depth));
    KivTupleSchemaI* schema = schemaHoldingQAtDepth(targetSchema, depth);
    schema->setKeyProperty("k");
    auto full = [&](const Tuple& t) {
      std::vector<KivInt> c{t.k, t.q, 10 * t.q, t.x};
      if (depth == 2) c.push_back(t.y);
      return c;
    };
    // The row of each flat position, q's in T.
    auto rowsOf = [&](KivInt row, KivInt q) {
      std::vector<KivInt> rows{row, q, q, row};
      if (depth == 2) rows.push_back(row);
      return rows;
    };
    auto levelOf = [&](KivTupleCollectionI* c) {
      for (int j = 0; j < depth; ++j) c = c->getTupleColumn(j == 0 ? 1 : 0);
      return c;
    };
    // The cells, key cells and flat rows of each row of c, and for a set the rows found.
    auto expectRows = [&](KivTupleCollectionI* c, const std::vector<std::vector<KivInt>>& rows,
                          const std::vector<KivInt>& rowsInT) {
      ASSERT_EQ(c->getSize(), static_cast<KivInt>(rows.size()));
      const bool isSet = c->isTupleSet();
      if (isSet) c->dropIndexes();
      for (KivInt row = 0; row < c->getSize(); ++row) {
        const std::vector<KivInt>& expected = rows[static_cast<std::size_t>(row)];
        KivOwned<KivTupleCellArrayI> read(c->getTupleCells(row));
        EXPECT_EQ(intsOf(*read), expected) << row;
        KivOwned<KivTupleCellArrayI> key(c->makeKeyCells(row));
        EXPECT_EQ(intsOf(*key), std::vector<KivInt>{expected[0]}) << row;
        std::vector<KivInt> resolved;
        for (KivInt f = 0; f < c->getFlatWidth(); ++f) resolved.push_back(c->resolveRow(f, row));
        const KivInt q = rowsInT.empty() ? row : rowsInT[static_cast<std::size_t>(row)];
        EXPECT_EQ(resolved, rowsOf(row, q)) << row;
        if (isSet) {
          EXPECT_EQ(c->find(key.get()), row);
          EXPECT_EQ(c->find(read.get()), row);
        }
      }
    };
    auto addTuple = [&](KivTupleCollectionI* c, const Tuple& t) {
      KivOwned<KivTupleCellArrayI> row(intCells(full(t)));
      c->addCells(row.get());
    };
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
    addTuple(set.get(), tuples[0]);
    addTuple(set.get(), tuples[1]);
    KivTupleCollectionI* level = levelOf(set.get());
    column[0] = depth == 0 ? 1 : 0;
    EXPECT_RAISES(level->setTupleReferences(column, referenced), KivWrongUsage,
                  "Can not set reference on an non empty Set");
    EXPECT_FALSE(set->hasReferenceColumns());
    EXPECT_EQ(level->getColumn(column[0])->getDataType(), KivDataTypeTupleCollection);
    addTuple(set.get(), tuples[2]);
    expectRows(set.get(), {full(tuples[0]), full(tuples[1]), full(tuples[2])}, {});
    set->clear();
    level->setTupleReferences(column, referenced);
    EXPECT_TRUE(set->hasReferenceColumns());
    for (const Tuple& t : tuples) addTuple(set.get(), t);
    std::vector<KivInt> rowsInT;
    for (const Tuple& t : tuples) rowsInT.push_back(rowOfKey.at(t.q));
    expectRows(set.get(), {full(tuples[0]), full(tuples[1]), full(tuples[2])}, rowsInT);
    set.reset();

    KivOwned<KivTupleCollectionI> plain(new (envI()) KivTupleCollectionI(envI(), schema, 0));
    addTuple(plain.get(), tuples[0]);
    addTuple(plain.get(), tuples[1]);
    levelOf(plain.get())->setTupleReferences(column, referenced);
    EXPECT_TRUE(plain->hasReferenceColumns());
    addTuple(plain.get(), tuples[2]);
    expectRows(plain.get(), {full(tuples[0]), full(tuples[1]), full(tuples[2])}, rowsInT);
  }
  column.end();
  referenced.end();
}

// A plain collection P holding rows takes a reference column q into a set: T (k key, v), or U
// (k, v) without keys, each holding (3, 30), (1, 10), (2, 20) in rows 0, 1, 2. q is a column of
// the top (k, q, x), of the nested level (q, x) of (k, n), or of the level (q, x) below n = (m, y).
// When every row's q is a tuple of the set, each row refers to its own: the cells read, the key
// cells (no column of P is key: the whole row, without v when q is over T's schema), the row of each flat position in
// the set, the rows found by cells (the first of equal rows; the lookup index made before the declaration is not kept)
// and a row added afterwards are those of the tuples added. A row whose q the set does not hold (a key it lacks, or a
// key it holds with another v) refuses the declaration with the unknown-reference error naming P's level, the set and
// that q, and changes nothing: no reference column, the same rows, no lock; once that row holds a tuple of the set the
// declaration is taken.
TEST_F(TupleSetTest, RowsPresentInAPlainCollectionReferToTheTuplesTheirSubTuplesHold) {
  KivTupleSchemaI* keyedSchema = nullptr;
  KivOwned<KivTupleSetI> keyed(referencedTarget(keyedSchema));
  auto* unkeyedSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  unkeyedSchema->addIntColumn("k");
  unkeyedSchema->addIntColumn("v");
  KivOwned<KivTupleSetI> unkeyed(new (envI()) KivTupleSetI(envI(), unkeyedSchema));
  unkeyed->setName("U");
  for (KivInt k : {3, 1, 2}) add(unkeyed.get(), {k, 10 * k});
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  struct Tuple {
    KivInt k, q, v, x, y;
  };
  // Rows 0 and 3 are equal; rows 0 and 2 refer to one tuple.
  const std::vector<Tuple> present{{4, 2, 20, 44, 54}, {5, 3, 30, 45, 55}, {6, 2, 20, 46, 56}, {4, 2, 20, 44, 54}};
  const Tuple after{7, 1, 10, 47, 57};
  struct Case {
    bool keyedTarget;
    Tuple unknown;  // in row 1 when its q is not 0
  };
  const std::vector<Case> cases{{true, {}},
                                {false, {}},
                                {true, {5, 7, 70, 45, 55}},
                                {false, {5, 7, 70, 45, 55}},
                                {true, {5, 2, 21, 45, 55}},
                                {false, {5, 2, 21, 45, 55}}};
  KivIntArray column(env, 1, 0);
  KivArray referenced(env, 1);
  for (int depth = 0; depth < 3; ++depth) {
    for (const Case& test : cases) {
      KivTupleSetI* target = test.keyedTarget ? keyed.get() : unkeyed.get();
      KivTupleSchemaI* targetSchema = test.keyedTarget ? keyedSchema : unkeyedSchema;
      SCOPED_TRACE("q at depth " + std::to_string(depth) + " into " + target->getName() +
                   (test.unknown.q != 0
                        ? ", row 1 q = (" + std::to_string(test.unknown.q) + ", " + std::to_string(test.unknown.v) + ")"
                        : ""));
      KivTupleSchemaI* schema = schemaHoldingQAtDepth(targetSchema, depth);
      auto full = [&](const Tuple& t) {
        std::vector<KivInt> c{t.k, t.q, t.v, t.x};
        if (depth == 2) c.push_back(t.y);
        return c;
      };
      std::vector<Tuple> rows = present;
      if (test.unknown.q != 0) rows[1] = test.unknown;
      KivOwned<KivTupleCollectionI> plain(new (envI()) KivTupleCollectionI(envI(), schema, 0));
      for (const Tuple& t : rows) {
        KivOwned<KivTupleCellArrayI> r(intCells(full(t)));
        plain->addCells(r.get());
      }
      KivTupleCollectionI* level = plain.get();
      for (int j = 0; j < depth; ++j) level = level->getTupleColumn(j == 0 ? 1 : 0);
      // The rows read and found; with `inTarget`, the row of each flat position.
      auto expectRows = [&](const std::vector<Tuple>& expected, bool inTarget) {
        ASSERT_EQ(plain->getSize(), static_cast<KivInt>(expected.size()));
        for (KivInt row = 0; row < plain->getSize(); ++row) {
          const Tuple& t = expected[static_cast<std::size_t>(row)];
          KivOwned<KivTupleCellArrayI> read(plain->getTupleCells(row));
          EXPECT_EQ(intsOf(*read), full(t)) << row;
          KivInt first = 0;
          while (full(t) != full(expected[static_cast<std::size_t>(first)])) ++first;
          EXPECT_EQ(plain->find(read.get()), first) << row;
          EXPECT_TRUE(plain->rowsEqual(row, first)) << row;
          // No column of P is key: the key cells are the whole row, but for v in T, which has a key.
          KivOwned<KivTupleCellArrayI> key(plain->makeKeyCells(row));
          std::vector<KivInt> keyCells = full(t);
          if (test.keyedTarget) keyCells.erase(keyCells.begin() + 2);
          EXPECT_EQ(intsOf(*key), keyCells) << row;
          if (!inTarget) continue;
          std::vector<KivInt> resolved;
          for (KivInt f = 0; f < plain->getFlatWidth(); ++f) resolved.push_back(plain->resolveRow(f, row));
          std::vector<KivInt> rowsOfCells{row, rowOfKey.at(t.q), rowOfKey.at(t.q), row};
          if (depth == 2) rowsOfCells.push_back(row);
          EXPECT_EQ(resolved, rowsOfCells) << row;
        }
        EXPECT_FALSE(plain->rowsEqual(0, 1));
      };
      // The lookup index over the rows present.
      expectRows(rows, false);
      ASSERT_NE(plain->getLookupIndex(), nullptr);
      const KivInt locks = target->getReferenceCount();
      referenced[0] = static_cast<KivDataCollectionI*>(target);
      column[0] = depth == 0 ? 1 : 0;
      if (test.unknown.q != 0) {
        try {
          level->setTupleReferences(column, referenced);
          ADD_FAILURE() << "no exception";
        } catch (const KivTupleCollection::UnknownReference& e) {
          EXPECT_EQ(e.getCollection(), level);
          EXPECT_EQ(e.getReferencedCollection(), target);
          EXPECT_EQ(intsOf(*e.getCells()), (std::vector<KivInt>{test.unknown.q, test.unknown.v}));
        }
        EXPECT_FALSE(plain->hasReferenceColumns());
        EXPECT_FALSE(level->hasReferenceColumns());
        EXPECT_EQ(level->getColumn(column[0])->getDataType(), KivDataTypeTupleCollection);
        EXPECT_EQ(target->getReferenceCount(), locks);
        expectRows(rows, false);
        rows[1] = present[1];
        KivOwned<KivTupleCellArrayI> r(intCells(full(rows[1])));
        plain->setLine(1, r.get());
      }
      level->setTupleReferences(column, referenced);
      EXPECT_TRUE(plain->hasReferenceColumns());
      EXPECT_TRUE(level->getColumn(column[0])->isTupleRefDataColumn());
      EXPECT_EQ(target->getReferenceCount(), locks + 1);
      EXPECT_EQ(plain->getLookupIndex(), nullptr);
      expectRows(rows, true);
      KivOwned<KivTupleCellArrayI> r(intCells(full(after)));
      plain->addCells(r.get());
      rows.push_back(after);
      expectRows(rows, true);
    }
  }
  column.end();
  referenced.end();
}

// A set and a plain collection whose reference column into a set T (k key, v = 10 k, holding
// k = 3, 1, 2 in rows 0, 1, 2) lies beside a nested column m = (x key, y) with a key of its own:
// (q, m, z) itself, or its nested level n in (k key, n). The key cells of (q, m, z) are those of q's
// key, of m's key and z. What each reader gives is computed here from the tuples added: the cells,
// the key cells of the collection and of the level (made from the level's key cells, from its
// cells, or from its cells giving q by T's key), the row of each flat position, the rows found
// by key and by cells, and after a row is overwritten, the same of the new row.
TEST_F(TupleSetTest, KeyCellsOfALevelWithAReferenceBesideAKeyedNestedColumnAreThoseOfItsKeys) {
  KivTupleSchemaI* targetSchema = nullptr;
  KivOwned<KivTupleSetI> target(referencedTarget(targetSchema));
  const std::map<KivInt, KivInt> rowOfKey{{3, 0}, {1, 1}, {2, 2}};
  auto* pair = new (envI()) KivTupleSchemaI(envI(), nullptr);
  pair->addIntColumn("x");
  pair->addIntColumn("y");
  pair->setKeyProperty("x");
  auto* levelSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  levelSchema->addTupleColumn(targetSchema, "q");
  levelSchema->addTupleColumn(pair, "m");
  levelSchema->addIntColumn("z");
  auto* outerSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outerSchema->addIntColumn("k");
  outerSchema->addTupleColumn(levelSchema, "n");
  outerSchema->setKeyProperty("k");
  struct Tuple {
    KivInt k, q, x, y, z;
  };
  const std::vector<Tuple> tuples{{4, 2, 5, 6, 7}, {5, 3, 8, 9, 10}, {6, 1, 11, 12, 13}};
  KivIntArray column(env, 1, 0);
  KivArray referenced(env, 1);
  referenced[0] = static_cast<KivDataCollectionI*>(target.get());
  for (bool nested : {false, true}) {
    KivTupleSchemaI* schema = nested ? outerSchema : levelSchema;
    auto full = [&](const Tuple& t) {
      std::vector<KivInt> c{t.q, 10 * t.q, t.x, t.y, t.z};
      if (nested) c.insert(c.begin(), t.k);
      return c;
    };
    auto levelKey = [](const Tuple& t) { return std::vector<KivInt>{t.q, t.x, t.z}; };
    auto keyOf = [&](const Tuple& t) { return nested ? std::vector<KivInt>{t.k} : levelKey(t); };
    auto rowsOf = [&](const Tuple& t, KivInt row) {
      std::vector<KivInt> rows{rowOfKey.at(t.q), rowOfKey.at(t.q), row, row, row};
      if (nested) rows.insert(rows.begin(), row);
      return rows;
    };
    KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
    KivOwned<KivTupleCollectionI> plain(new (envI()) KivTupleCollectionI(envI(), schema, 0));
    for (KivTupleCollectionI* c : {static_cast<KivTupleCollectionI*>(set.get()), plain.get()}) {
      SCOPED_TRACE(std::string(nested ? "nested level" : "top") + (c == set.get() ? ", set" : ", collection"));
      KivTupleCollectionI* level = nested ? c->getTupleColumn(1) : c;
      level->setTupleReferences(column, referenced);
      for (std::size_t i = 0; i < 2; ++i) {
        KivOwned<KivTupleCellArrayI> row(intCells(full(tuples[i])));
        EXPECT_EQ(c->addCells(row.get()), static_cast<KivInt>(i));
      }
      // Row 0 overwritten by the third tuple.
      for (bool overwritten : {false, true}) {
        if (overwritten) {
          KivOwned<KivTupleCellArrayI> row(intCells(full(tuples[2])));
          if (c == set.get())
            EXPECT_EQ(set->setLine(0, row.get(), 1), 0);
          else
            plain->setLine(0, row.get());
        }
        if (c == set.get()) set->dropIndexes();
        for (KivInt row = 0; row < 2; ++row) {
          const Tuple& t = tuples[row == 0 && overwritten ? 2 : static_cast<std::size_t>(row)];
          SCOPED_TRACE("row " + std::to_string(row) + (overwritten ? ", overwritten" : ""));
          KivOwned<KivTupleCellArrayI> read(c->getTupleCells(row));
          EXPECT_EQ(intsOf(*read), full(t));
          KivOwned<KivTupleCellArrayI> key(c->makeKeyCells(row));
          EXPECT_EQ(intsOf(*key), keyOf(t));
          EXPECT_EQ(copiedInts(c, row, static_cast<KivInt>(keyOf(t).size()), true), keyOf(t));
          KivOwned<KivTupleCellArrayI> keyOfLevel(level->makeKeyCells(row));
          EXPECT_EQ(intsOf(*keyOfLevel), levelKey(t));
          // The level's key cells of its key cells and of its whole cells; without keys (a set at the top
          // has them), of its cells giving q by T's key too, which are those of its whole cells.
          KivOwned<KivTupleCellArrayI> keyOfKey(level->makeKeyCellsOf(keyOfLevel.get()));
          EXPECT_EQ(intsOf(*keyOfKey), levelKey(t));
          KivOwned<KivTupleCellArrayI> levelCells(level->getTupleCells(row));
          const std::vector<KivInt> levelFull{t.q, 10 * t.q, t.x, t.y, t.z};
          KivOwned<KivTupleCellArrayI> keyOfFull(level->makeKeyCellsOf(levelCells.get()));
          EXPECT_EQ(intsOf(*keyOfFull), level->hasKeys() ? levelKey(t) : levelFull);
          if (!level->hasKeys()) {
            KivOwned<KivTupleCellArrayI> byKey(intCells({t.q, t.x, t.y, t.z}));
            KivOwned<KivTupleCellArrayI> keyOfByKey(level->makeKeyCellsOf(byKey.get()));
            EXPECT_EQ(intsOf(*keyOfByKey), levelFull);
          }
          std::vector<KivInt> resolved;
          for (KivInt f = 0; f < c->getFlatWidth(); ++f) resolved.push_back(c->resolveRow(f, row));
          EXPECT_EQ(resolved, rowsOf(t, row));
          if (c == set.get()) {
            EXPECT_EQ(set->find(key.get()), row);
            EXPECT_EQ(set->find(read.get()), row);
          }
        }
        if (c == set.get()) {
          KivOwned<KivTupleCellArrayI> gone(intCells(full(tuples[0])));
          EXPECT_EQ(set->find(gone.get()), overwritten ? -1 : 0);
        }
      }
      EXPECT_EQ(c->rowsEqual(0, 0) && !c->rowsEqual(0, 1), true);
    }
  }
  column.end();
  referenced.end();
}

// A chain of 200 sets S0, S1, ..., each Si (k key, r) referring through r to the tuples of the
// next, the last (k key) alone; every set holds k = 2, 0, 1 in rows 0, 1, 2, and the tuple of key k
// refers to the tuple of key (k + 1) % 3 of the next set, so that the cell j of the tuple of key k
// of S0 is (k + j) % 3. The sets are filled by the key of the next tuple, and the rows of S0 are
// read, resolved, found by their cells and keys (the key index built again from the rows) and
// added again by their cells, on a thread of 16 KiB: no step takes a call per link.
TEST_F(TupleSetTest, LongChainsOfSetsReferringToTheNextAreFilledReadAndFoundOnASmallStack) {
  const int links = 200;
  std::vector<KivTupleSchemaI*> schemas(links + 1);
  for (int i = links; i >= 0; --i) {
    schemas[static_cast<std::size_t>(i)] = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schemas[static_cast<std::size_t>(i)]->addIntColumn("k");
    if (i < links) schemas[static_cast<std::size_t>(i)]->addTupleColumn(schemas[static_cast<std::size_t>(i) + 1], "r");
    schemas[static_cast<std::size_t>(i)]->setKeyProperty("k");
  }
  const std::vector<KivInt> keys{2, 0, 1};
  auto expected = [&](KivInt k) {
    std::vector<KivInt> c;
    for (int j = 0; j <= links; ++j) c.push_back((k + j) % 3);
    return c;
  };
  std::vector<KivOwned<KivTupleSetI>> chain(links + 1);
  std::vector<std::vector<KivInt>> read, copied, resolved;
  std::vector<KivInt> found, foundByKey, readded;
  KivInt headSize = 0;
  bool equalRows = true;
  KivRunOnStack(std::size_t{16} << 10, [&] {
    for (int i = links; i >= 0; --i) {
      auto& set = chain[static_cast<std::size_t>(i)];
      set.reset(new (envI()) KivTupleSetI(envI(), schemas[static_cast<std::size_t>(i)]));
      if (i < links) {
        KivIntArray column(env, 1, 1);
        KivArray referenced(env, 1);
        referenced[0] = static_cast<KivDataCollectionI*>(chain[static_cast<std::size_t>(i) + 1].get());
        set->setTupleReferences(column, referenced);
        column.end();
        referenced.end();
      }
      for (KivInt k : keys) {
        KivOwned<KivTupleCellArrayI> c(cells({k}));
        if (i < links) c->add(KivTupleCell::makeInt((k + 1) % 3));
        set->addCells(c.get());
      }
    }
    KivTupleSetI* head = chain[0].get();
    head->dropIndexes();
    for (KivInt row = 0; row < 3; ++row) {
      KivOwned<KivTupleCellArrayI> cellsOfRow(head->getTupleCells(row));
      read.push_back(intsOf(*cellsOfRow));
      copied.push_back(copiedInts(head, row, links + 1, false));
      std::vector<KivInt> rows;
      for (KivInt f : {KivInt{0}, KivInt{1}, KivInt{links / 2}, KivInt{links}})
        rows.push_back(head->resolveRow(f, row));
      resolved.push_back(rows);
      found.push_back(head->find(cellsOfRow.get()));
      readded.push_back(head->addCells(cellsOfRow.get()));
      KivOwned<KivTupleCellArrayI> key(cells({keys[static_cast<std::size_t>(row)]}));
      foundByKey.push_back(head->find(key.get()));
      equalRows = equalRows && head->rowsEqual(row, row) && !head->rowsEqual(row, (row + 1) % 3);
    }
    headSize = head->getSize();
    for (auto& set : chain) set.reset();
  });
  // The row of key k is 1 + k modulo 3; position j of row `row` holds key (k + j) % 3.
  for (KivInt row = 0; row < 3; ++row) {
    const KivInt k = keys[static_cast<std::size_t>(row)];
    EXPECT_EQ(read[static_cast<std::size_t>(row)], expected(k)) << row;
    EXPECT_EQ(copied[static_cast<std::size_t>(row)], expected(k)) << row;
    std::vector<KivInt> rows;
    for (KivInt j : {KivInt{0}, KivInt{1}, KivInt{links / 2}, KivInt{links}}) rows.push_back((1 + (k + j) % 3) % 3);
    EXPECT_EQ(resolved[static_cast<std::size_t>(row)], rows) << row;
    EXPECT_EQ(found[static_cast<std::size_t>(row)], row);
    EXPECT_EQ(foundByKey[static_cast<std::size_t>(row)], row);
    EXPECT_EQ(readded[static_cast<std::size_t>(row)], row);
  }
  EXPECT_EQ(headSize, 3);
  EXPECT_TRUE(equalRows);
}

TEST_F(TupleSetTest, ClearRefusedByALockedColumnLeavesEveryColumnFilled) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addIntColumn("x");
  inner->addNumColumn("y");
  auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outer->addIntColumn("a");
  outer->addTupleColumn(inner, "s");
  outer->setKeyProperty("a");
  auto* holder = new (envI()) KivIntDataColumnI(envI(), 0);
  // The locked column: top level a, or x or y inside the sub-tuple.
  for (KivInt locked : {0, 1, 2}) {
    auto* set = new (envI()) KivTupleSetI(envI(), outer);
    add(set, {1, 10, 0.5});
    add(set, {2, 20, 1.5});
    KivTupleCollectionI* nested = set->getTupleColumn(1);
    KivDiscreteDataCollectionI* column = locked == 0 ? set->getColumn(0) : nested->getColumn(locked - 1);
    column->setReferencedBy(holder);
    EXPECT_RAISES(set->clear(), KivWrongUsage, "Can not clear this column as it is referenced by a tier.");
    EXPECT_EQ(set->getSize(), 2) << locked;
    EXPECT_EQ(set->getColumn(0)->getSize(), 2) << locked;
    EXPECT_EQ(nested->getSize(), 2) << locked;
    EXPECT_EQ(nested->getColumn(0)->getSize(), 2) << locked;
    EXPECT_EQ(nested->getColumn(1)->getSize(), 2) << locked;
    EXPECT_EQ(find(set, {2}), 1) << locked;
    column->setReferencedBy(nullptr);
    set->clear();
    EXPECT_EQ(set->getSize(), 0);
    EXPECT_EQ(nested->getSize(), 0);
    delete set;
  }
  delete holder;
}

TEST_F(TupleSetTest, PlainCollectionHoldsEqualTuplesAndIndexesThemIncrementally) {
  auto* collection = new (envI()) KivTupleCollectionI(envI(), plainSchema(), 0);
  KivTupleCellArrayI* t = cells({1, "a"});
  KivTupleCellArrayI* u = cells({2, "b"});
  EXPECT_EQ(collection->addCells(t), 0);
  EXPECT_EQ(collection->addCells(u), 1);
  collection->addCells(u);
  EXPECT_EQ(collection->addCells(t), 3);
  collection->indexRows();
  KivArrayI* rows = nullptr;
  ASSERT_EQ(collection->getLookupIndex()->lookup(t, rows), 0);
  ASSERT_EQ(rows->getSize(), 2);
  EXPECT_EQ(rows->get<KivInt>(0), 0);
  EXPECT_EQ(rows->get<KivInt>(1), 3);
  collection->addCells(u);
  collection->addCells(t);
  collection->indexRows();
  ASSERT_EQ(collection->getLookupIndex()->lookup(t, rows), 0);
  ASSERT_EQ(rows->getSize(), 3);
  EXPECT_EQ(rows->get<KivInt>(2), 5);
  collection->buildRowTuples();
  EXPECT_EQ(collection->getRowTupleCount(), 6);
  EXPECT_TRUE(collection->getRowTuple(5)->isEqual(*t));
  EXPECT_EQ(collection->find(u), 1);
  delete t;
  delete u;
  delete collection;
}

TEST_F(TupleSetTest, ExceptionConstructorsLeaveTheCollectionAlone) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  KivTupleCellArrayI* c = cells({"a", 2});
  EXPECT_EQ(set->normalizeCells(c), c);
  {
    KivTupleCollection::DuplicatedKey error(set, c, 0);
    KivTupleCollection::DuplicatedKey copy(error);
    KivTupleCollection::UnknownReference unknown(set, set, c);
    EXPECT_EQ(set->getNormalizedCells(), c);
  }
  EXPECT_EQ(set->getNormalizedCells(), c);
  // A second normalization of other cells while one is held is refused.
  KivTupleCellArrayI* d = cells({"b", 2});
  EXPECT_RAISES(set->normalizeCells(d), KivWrongUsage, "Problem with the normalized tuple");
  set->releaseNormalizedCells(c);
  EXPECT_EQ(set->getNormalizedCells(), nullptr);
  delete c;
  delete d;
  delete set;
}

TEST_F(TupleSetTest, UnknownReferencePrintout) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  auto* target = new (envI()) KivTupleSetI(envI(), plainSchema());
  target->setName("T");
  KivTupleCellArrayI* c = cells({7});
  KivTupleCollection::UnknownReference error(set, target, c);
  EXPECT_STREQ(error.getMessage(),
               "Unknown reference in:unamed set with schema:<(key)Symbol:name, Int:value> refering to T reference = "
               "{int:7 }\n");
  delete c;
  delete target;
  delete set;
}

// Path buffers of every length are turned into cells (the scratch array follows the buffer).
TEST_F(TupleSetTest, PathCellsFollowTheBufferLength) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  KivTuplePathBufferI buffer(envI());
  buffer.setAnyValue(0, sym("a"));
  KivTupleCellArrayI* one = set->getPathCells(&buffer);
  EXPECT_EQ(one->getSize(), 1);
  buffer.setIntValue(1, 5);
  KivTupleCellArrayI* two = set->getPathCells(&buffer);
  ASSERT_EQ(two->getSize(), 2);
  EXPECT_EQ((*two)[1].value, 5);
  EXPECT_RAISES(set->getPathCells(nullptr), KivWrongUsage, "ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
  // A full buffer is committed as a new tuple, then found.
  EXPECT_EQ(set->commitPathBuffer(-1, &buffer, 1), 0);
  EXPECT_EQ(set->isIn(&buffer), 1);
  KivTuplePathBufferI partial(envI());
  partial.setIntValue(1, 5);
  EXPECT_RAISES(set->commitPathBuffer(-1, &partial, 1), KivWrongUsage, "KivTupleSetI::commit: bad size of buffer");
  delete set;
}

// Records the events it hears.
class RecordingListener : public KivAbstractTupleChangeListenerI {
public:
  RecordingListener(KivEnvI* env, std::string* log, const char* tag)
      : KivAbstractTupleChangeListenerI(env), log_(log), tag_(tag) {}
  const char* getClassName() const override { return "RecordingListener"; }
  void change() override { *log_ += std::string(tag_) + ":change "; }
  void lineChanged(KivInt row, KivTupleCellArrayI*) override {
    *log_ += std::string(tag_) + ":line" + std::to_string(row) + " ";
  }
  void tupleAdded(KivInt row) override { *log_ += std::string(tag_) + ":added" + std::to_string(row) + " "; }
  void tupleRemoved(KivInt row) override { *log_ += std::string(tag_) + ":removed" + std::to_string(row) + " "; }
  void collectionEnded(KivTupleCollectionI*) override { *log_ += std::string(tag_) + ":ended "; }

private:
  std::string* log_;
  const char* tag_;
};

TEST_F(TupleSetTest, RowsAppendedTogetherAreTheRowsAppendedOneByOne) {
  // The same rows go to one set through appendNewRow, one call each (stopping at the first refusal),
  // and to another through one appendNewRows: rows, finds, the refusal's text and what a listener
  // hears agree. Some rows hold cells a column converts (an integer given as a number, a number
  // given as an integer) and, in some cases, a row the commit refuses half-way.
  struct Case {
    const char* kinds;  // i integer, n number, s text; the first field is the key when keyed
    bool keyed;
    std::int32_t sortKind;  // 10 plain, 11 ascending
    bool selectIndexes;     // position indexes on the columns
    int refusedRow;         // -1: none
  };
  const Case cases[] = {{"ii", false, 10, false, -1}, {"ins", false, 10, false, 150}, {"ni", false, 10, true, -1},
                        {"is", false, 10, false, 99}, {"is", true, 10, false, -1},    {"ii", false, 11, false, 70},
                        {"si", false, 10, true, 0}};
  const char* const texts[] = {"a", "b", "c", "d"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kinds) + (c.keyed ? " keyed" : "") + " sort " + std::to_string(c.sortKind) +
                 (c.selectIndexes ? " indexed" : "") + " refused at " + std::to_string(c.refusedRow));
    const std::string kinds = c.kinds;
    const KivInt width = static_cast<KivInt>(kinds.size());
    KivTupleSetI* one = KivMakeTupleSet(env, KivTupleSchema(schemaOfKinds(kinds, c.keyed)), c.sortKind).getImpl();
    KivTupleSetI* together = KivMakeTupleSet(env, KivTupleSchema(schemaOfKinds(kinds, c.keyed)), c.sortKind).getImpl();
    if (c.selectIndexes) {
      one->enableSelectIndexesOnColumn();
      together->enableSelectIndexesOnColumn();
    }
    std::string oneLog;
    std::string togetherLog;
    auto* oneListener = new (envI()) RecordingListener(envI(), &oneLog, "L");
    auto* togetherListener = new (envI()) RecordingListener(envI(), &togetherLog, "L");
    one->getChangeNotifier()->addListener(oneListener);
    together->getChangeNotifier()->addListener(togetherListener);
    // 200 distinct rows (distinct keys too), laid one after another.
    const int count = 200;
    KivOwned<KivTupleCellArrayI> rows(cells({}));
    for (int r = 0; r < count; ++r) {
      for (KivInt f = 0; f < width; ++f) {
        const int v = f == 0 ? r : (r * 7 + static_cast<int>(f)) % 13;
        const bool converted = r % 37 == 5;
        if (r == c.refusedRow && f == width - 1)
          rows->add(kinds[static_cast<std::size_t>(f)] == 's' ? KivTupleCell::makeInt(v)
                                                              : KivTupleCell::makeNum(v + 0.25));
        else if (kinds[static_cast<std::size_t>(f)] == 'i')
          rows->add(converted ? KivTupleCell::makeNum(v) : KivTupleCell::makeInt(v));
        else if (kinds[static_cast<std::size_t>(f)] == 'n')
          rows->add(converted ? KivTupleCell::makeInt(v) : KivTupleCell::makeNum(v + 0.5));
        else
          rows->add(KivTupleCell::makeAny(f == 0 ? sym(std::to_string(r).c_str()) : sym(texts[r % 4])));
      }
    }
    std::string oneRefusal;
    KivOwned<KivTupleCellArrayI> row(cells({}));
    try {
      for (int r = 0; r < count; ++r) {
        KivTupleCellArray::copySlice(*rows, row.get(), r * width, width);
        one->appendNewRow(row.get());
      }
    } catch (const KivException& e) {
      oneRefusal = e.getMessage();
    }
    std::string togetherRefusal;
    try {
      together->appendNewRows(rows.get(), count);
    } catch (const KivException& e) {
      togetherRefusal = e.getMessage();
    }
    EXPECT_EQ(togetherRefusal, oneRefusal);
    EXPECT_EQ(c.refusedRow >= 0, !oneRefusal.empty());
    EXPECT_EQ(togetherLog, oneLog);
    ASSERT_EQ(together->getSize(), one->getSize());
    EXPECT_EQ(one->getSize(), c.refusedRow >= 0 ? c.refusedRow : count);
    for (KivInt f = 0; f < together->getColumnCount(); ++f)
      EXPECT_EQ(together->getColumn(f)->getSize(), one->getSize()) << "column " << f;
    for (KivInt position = 0; position < one->getSize(); ++position) {
      KivTupleCellArrayI* want = one->getTupleCells(one->positionToRow(position));
      KivTupleCellArrayI* got = together->getTupleCells(together->positionToRow(position));
      EXPECT_TRUE(got->isEqual(*want)) << "position " << position;
      EXPECT_EQ(together->find(want), one->find(want)) << "position " << position;
      EXPECT_EQ(together->find(want), together->positionToRow(position)) << "position " << position;
      delete want;
      delete got;
    }
    if (c.selectIndexes) {
      // The position index of the integer column (the second one) knows every appended row.
      EXPECT_TRUE(together->isSelectIndexEnabled());
      auto* column = static_cast<KivIntDataColumnI*>(together->getColumn(1));
      ASSERT_TRUE(column->isIntDataColumn());
      for (KivInt value = 0; value < 13; ++value) {
        KivInt expected = 0;
        for (KivInt r = 0; r < column->getSize(); ++r) expected += column->getValueOfRow(r) == value ? 1 : 0;
        KivBool owned = 0;
        KivIntArray found = column->selectEqual(value, owned);
        EXPECT_EQ(owned, 0);
        EXPECT_EQ(found.isEmpty() ? 0 : found.getSize(), expected) << "value " << value;
      }
    }
    delete together;
    delete one;
    delete togetherListener;
    delete oneListener;
  }
}

TEST_F(TupleSetTest, ListenersHearEventsNewestFirst) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  std::string log;
  auto* first = new (envI()) RecordingListener(envI(), &log, "A");
  auto* second = new (envI()) RecordingListener(envI(), &log, "B");
  KivTupleCollectionChangeNotifierI* notifier = set->getChangeNotifier();
  EXPECT_EQ(notifier->getOwner(), set);
  notifier->addListener(first);
  notifier->addListener(second);
  add(set, {"a", 1});
  EXPECT_EQ(log, "B:added0 A:added0 ");
  log.clear();
  add(set, {"a", 1});  // already present: no event
  EXPECT_EQ(log, "");
  KivTupleCellArrayI* c = cells({"a", 9});
  set->setLine(0, c, 1);
  delete c;
  EXPECT_EQ(log, "B:line0 A:line0 B:change A:change ");
  EXPECT_EQ(find(set, {"a", 9}), 0);
  log.clear();
  set->clear();
  EXPECT_EQ(log, "B:change A:change ");
  log.clear();
  delete set;
  // The set hands itself to collectionEnded twice.
  EXPECT_EQ(log, "B:ended A:ended B:ended A:ended ");
  delete first;
  delete second;
}

TEST_F(TupleSetTest, SetLineRefusesDuplicatesAndKeepsTheKeyIndex) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  add(set, {"b", 2});
  KivTupleCellArrayI* c = cells({"b", 5});
  try {
    set->setLine(0, c, 1);
    ADD_FAILURE() << "no duplicated key";
  } catch (const KivTupleCollection::DuplicatedKey& e) {
    EXPECT_EQ(e.getIndex(), 1);
  }
  delete c;
  EXPECT_EQ(find(set, {"a", 1}), 0);
  EXPECT_EQ(find(set, {"b", 2}), 1);
  // A change in a non-key column keeps the key findable.
  c = cells({"b", 3});
  set->setLine(1, c, 1);
  delete c;
  EXPECT_EQ(find(set, {"b", 3}), 1);
  EXPECT_EQ(find(set, {"a", 1}), 0);
  // The full cells of row 1 are accepted at row 0 (equal tuple).
  c = cells({"b", 3});
  EXPECT_EQ(set->setLine(0, c, 1), 0);
  delete c;

  auto* noKeys = new (envI()) KivTupleSetI(envI(), plainSchema());
  add(noKeys, {1, "x"});
  add(noKeys, {2, "y"});
  c = cells({2, "y"});
  EXPECT_THROW(noKeys->setLine(0, c, 1), KivTupleCollection::DuplicatedTuple);
  delete c;
  c = cells({3, "z"});
  noKeys->setLine(0, c, 1);
  delete c;
  EXPECT_EQ(find(noKeys, {3, "z"}), 0);
  EXPECT_EQ(find(noKeys, {1, "x"}), -1);
  EXPECT_EQ(noKeys->getKeyIndex()->getEntryCount(), 2);
  delete noKeys;
  delete set;
}

// Refuses every overwritten line.
class RefusingListener : public KivAbstractTupleChangeListenerI {
public:
  explicit RefusingListener(KivEnvI* env) : KivAbstractTupleChangeListenerI(env) {}
  const char* getClassName() const override { return "RefusingListener"; }
  void change() override {}
  void lineChanged(KivInt, KivTupleCellArrayI*) override { throw KivWrongUsage("refused"); }
  void tupleAdded(KivInt) override {}
  void tupleRemoved(KivInt) override {}
  void collectionEnded(KivTupleCollectionI*) override {}
};

TEST_F(TupleSetTest, RefusedOverwriteLeavesTheRowAndTheKeyIndexAsTheyWere) {
  struct Case {
    const char* key;
    KivInt value;
    KivBool check;
    bool listener;  // a listener refuses the line; else the set's own listener refuses the key
  } cases[] = {
      {"b", 5, 0, false},  // the key of row 1 with other cells, unchecked
      {"c", 7, 1, true},
      {"c", 7, 0, true},
      {"a", 9, 0, true},  // the row's own key
  };
  for (const Case& c : cases) {
    auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
    add(set, {"a", 1});
    add(set, {"b", 2});
    auto* refusing = new (envI()) RefusingListener(envI());
    if (c.listener) set->getChangeNotifier()->addListener(refusing);
    KivTupleCellArrayI* line = cells({c.key, c.value});
    EXPECT_ANY_THROW(set->setLine(0, line, c.check)) << c.key;
    delete line;
    EXPECT_EQ(set->getKeyIndex()->getEntryCount(), 2) << c.key;
    EXPECT_EQ(find(set, {"a", 1}), 0) << c.key;
    EXPECT_EQ(find(set, {"a"}), 0) << c.key;
    EXPECT_EQ(find(set, {"b", 2}), 1) << c.key;
    EXPECT_EQ(find(set, {c.key, c.value}), -1) << c.key;
    if (c.listener) set->getChangeNotifier()->removeListener(refusing);
    delete refusing;
    delete set;
  }
}

TEST_F(TupleSetTest, KeyIndexSizeAndFunctions) {
  struct Case {
    KivInt rows;
    KivInt buckets;
  };
  for (Case k : {Case{0, 31}, Case{1, 31}, Case{61, 31}, Case{62, 31}, Case{63, 31}, Case{64, 62}, Case{1000, 527}}) {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addIntColumn("b");
    schema->addIntColumn("c");
    // A fresh index is sized from the row count.
    auto* fresh = new (envI()) KivTupleSetI(envI(), schema);
    fresh->setSize(k.rows);
    fresh->buildKeyIndex();
    EXPECT_EQ(fresh->getKeyIndex()->getBucketCount(), k.buckets) << k.rows;
    EXPECT_EQ(fresh->getKeyIndex()->getHashFunction(), &KivHashIntCells);
    EXPECT_EQ(fresh->getKeyIndex()->getEqualFunction(), &KivEqualCellWords);
    fresh->setSize(0);
    delete fresh;
  }
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addNumColumn("f");
  schema->addSymbolColumn("s");
  schema->setKeyProperty("f");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  set->buildKeyIndex();
  EXPECT_EQ(set->getKeyIndex()->getHashFunction(), &KivHashNumCell);
  EXPECT_EQ(set->getKeyIndex()->getEqualFunction(), &KivEqualFirstNumCell);
  set->buildLookupIndex();
  EXPECT_EQ(set->getLookupIndex()->getHashFunction(), &KivHashPlainCellsXor);
  EXPECT_EQ(set->getLookupIndex()->getEqualFunction(), &KivEqualPlainCells);
  delete set;
}

// Counts the references the collections and schemas receive.
class TupleSetCountingCallback : public KivEndCollectionCallbackI {
public:
  explicit TupleSetCountingCallback(KivEnvI* env) : KivEndCollectionCallbackI(env) {}
  const char* getClassName() const override { return "CountingCallback"; }
  void addReference(KivRttiEnvObjectI* object) override {
    if (object) ++added;
  }
  void removeReference(KivRttiEnvObjectI* object) override {
    if (object) ++removed;
  }
  KivInt added = 0;
  KivInt removed = 0;
};

TEST_F(TupleSetTest, SchemaAndCollectionsAreCountedThroughTheCallback) {
  auto* callback = new (envI()) TupleSetCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  KivEndCollectionCallbackI::Register(callback);
  auto* other = new (envI()) TupleSetCountingCallback(envI());
  EXPECT_RAISES(KivEndCollectionCallbackI::Register(other), KivWrongUsage,
                "KivEndCollectionCallbackI::Register : callback is already set");
  delete other;
  EXPECT_EQ(envI()->getEndCollectionCallback(), callback);

  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("k");
  schema->addSymbolCollectionColumn("tags");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  EXPECT_EQ(callback->added, 1);  // the schema
  auto* tags = new (envI()) KivAnySetI(envI(), false);
  tags->add(sym("red"));
  add(set, {1, static_cast<void*>(static_cast<KivRtti*>(tags))});
  EXPECT_EQ(callback->added, 2);  // the collection of the new row
  add(set, {1, static_cast<void*>(static_cast<KivRtti*>(tags))});
  EXPECT_EQ(callback->added, 2);  // present: nothing stored
  delete set;
  EXPECT_EQ(callback->removed, 2);  // the schema and the stored collection
  delete tags;
  delete callback;
  EXPECT_EQ(envI()->getEndCollectionCallback(), nullptr);
  delete schema;
}

TEST_F(TupleSetTest, CopiesIntoAnotherEnvironment) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  set->setName("S");
  add(set, {"a", 1});
  add(set, {"b", 2});
  KivEnv other;
  KivTupleSetI* copy = set->makeCopy(other.getImpl());
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getName(), nullptr);
  ASSERT_EQ(copy->getSize(), 2);
  KivTupleCellArrayI* row = copy->getTupleCells(1);
  EXPECT_EQ((*row)[0].getObject(), other.getImpl()->makeSymbol("b"));
  EXPECT_NE((*row)[0].getObject(), sym("b"));
  delete row;
  EXPECT_NE(copy->getSchema(), set->getSchema());
  EXPECT_TRUE(*copy->getSchema() == *set->getSchema());
  KivTupleSetI* clone = set->makeClone();
  EXPECT_STREQ(clone->getName(), "S");
  EXPECT_EQ(clone->getSize(), 2);
  EXPECT_EQ(find(clone, {"b", 2}), 1);
  delete clone;
  delete copy;
  other.end();
  delete set;
}

TEST_F(TupleSetTest, PlainCollectionsCopyTheirRowsAndNameIntoAnotherEnvironment) {
  KivEnv other;
  auto* empty = new (envI()) KivTupleCollectionI(envI(), plainSchema(), 0);
  empty->setName("E");
  KivTupleCollectionI* emptyCopy = empty->makeCopy(other.getImpl());
  EXPECT_EQ(emptyCopy->getSize(), 0);
  EXPECT_STREQ(emptyCopy->getName(), "E");
  EXPECT_NE(emptyCopy->getSchema(), empty->getSchema());
  EXPECT_TRUE(*emptyCopy->getSchema() == *empty->getSchema());

  auto* twice = new (envI()) KivTupleCollectionI(envI(), plainSchema(), 0);
  KivTupleCellArrayI* a = cells({1, "s"});
  KivTupleCellArrayI* b = cells({2, "t"});
  twice->addCells(a);
  twice->addCells(b);
  twice->addCells(a);
  KivTupleCollectionI* copy = twice->makeCopy(other.getImpl());
  EXPECT_STREQ(copy->getClassName(), "KivTupleCollectionI");
  ASSERT_EQ(copy->getSize(), 3);
  for (KivInt row : {0, 2}) {
    KivTupleCellArrayI* r = copy->getTupleCells(row);
    EXPECT_EQ((*r)[0].getIntValue(), 1);
    EXPECT_EQ((*r)[1].getObject(), other.getImpl()->makeSymbol("s"));
    EXPECT_NE((*r)[1].getObject(), sym("s"));
    delete r;
  }
  delete a;
  delete b;
  other.end();
  delete twice;
  delete empty;
}

TEST_F(TupleSetTest, HandleRefusesEmptyAndWrapsSets) {
  KivTupleSet empty;
  EXPECT_RAISES(empty.getSize(), KivEmptyHandleException, "KivTupleSet: Using empty handle");
  EXPECT_RAISES(empty.getSchema(), KivEmptyHandleException, "KivTupleSet: Using empty handle");
  KivTupleSchema schema(env, "row");
  schema.addIntColumn("a");
  KivTupleSet set(env, schema);
  EXPECT_EQ(set.getSize(), 0);
  EXPECT_EQ(set.getSchema(), schema.getImpl());
  EXPECT_EQ(set.getImpl()->getDataType(), 12);
  EXPECT_STREQ(set.getImpl()->getClassName(), "KivTupleSetI");
  set.end();
}

TEST_F(TupleSetTest, PlainCollectionRefusesElementOperations) {
  auto* collection = new (envI()) KivTupleCollectionI(envI(), plainSchema(), 0);
  EXPECT_EQ(collection->getDataType(), 11);
  EXPECT_STREQ(collection->getClassName(), "KivTupleCollectionI");
  EXPECT_RAISES(collection->getArray(), KivNotImplemented, "KivTupleCollectionI::getArray is not implemented");
  EXPECT_RAISES(collection->contains(nullptr), KivNotImplemented, "KivTupleCollectionI::contains is not implemented");
  EXPECT_RAISES(collection->getValue(0), KivNotImplemented, "KivTupleCollectionI::getValue is not implemented");
  EXPECT_RAISES(collection->iterator(nullptr), KivNotImplemented, "KivTupleCollectionI::iter: NOT IMPLEMENTED");
  EXPECT_RAISES(collection->getIndex(static_cast<KivAny>(nullptr)), KivNotImplemented,
                "KivTupleCollectionI::getIndex is not implemented");
  EXPECT_RAISES(collection->init(envI(), collection->getSchema(), 0), KivWrongUsage,
                "TupleSet has already been initialized");
  delete collection;
}

}  // namespace

namespace {

// A set R (a int, s (x, y), r (k key, v)) whose column r refers to the tuples of a set T (k key, v).
class TupleReferenceTest : public TupleTest {
protected:
  void SetUp() override {
    targetSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    targetSchema->addIntColumn("k");
    targetSchema->addSymbolColumn("v");
    targetSchema->setKeyProperty("k");
    target = new (envI()) KivTupleSetI(envI(), targetSchema);
    target->setName("T");
    add(target, {1, "one"});
    add(target, {2, "two"});
    auto* pair = new (envI()) KivTupleSchemaI(envI(), nullptr);
    pair->addIntColumn("x");
    pair->addIntColumn("y");
    pairSchema = pair;
    schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addTupleColumn(pairSchema, "s");
    schema->addTupleColumn(targetSchema, "r");
    set = new (envI()) KivTupleSetI(envI(), schema);
    KivIntArray columns(env, 1, 2);
    KivArray referenced(env, 1);
    referenced[0] = static_cast<KivDataCollectionI*>(target);
    set->setTupleReferences(columns, referenced);
    columns.end();
    referenced.end();
  }
  void TearDown() override {
    delete set;
    delete target;
    TupleTest::TearDown();
  }
  KivTupleSchemaI* targetSchema = nullptr;
  KivTupleSchemaI* pairSchema = nullptr;
  KivTupleSchemaI* schema = nullptr;
  KivTupleSetI* target = nullptr;
  KivTupleSetI* set = nullptr;
};

TEST_F(TupleReferenceTest, ColumnBecomesAReferenceAndLocksTheTarget) {
  EXPECT_TRUE(set->hasReferenceColumns());
  EXPECT_TRUE(set->getColumn(2)->isTupleRefDataColumn());
  EXPECT_STREQ(set->getColumn(2)->getName(), "r");
  EXPECT_EQ(target->getReferenceCount(), 1);
  EXPECT_EQ(set->getFlatWidth(), 5);
  KivIntFixedArrayI* toReference = set->getCellToReferenceColumn();
  std::string text;
  for (KivInt f = 0; f < toReference->getSize(); ++f) text += std::to_string((*toReference)[f]) + " ";
  EXPECT_EQ(text, "-1 -1 -1 2 2 ");
  KivIntFixedArrayI* stored = set->getStoredCellPositions();
  text.clear();
  for (KivInt f = 0; f < stored->getSize(); ++f) text += std::to_string((*stored)[f]) + " ";
  EXPECT_EQ(text, "0 1 2 3 ");
  EXPECT_THROW(add(target, {3, "three"}), KivDataCollection::ImmutableException);
  EXPECT_EQ(set->getTupleColumn(2), target);
  EXPECT_RAISES(set->makeDefaultValue(), KivWrongUsage, "KivTupleCollectionI::makeDefaultValue has reference");
}

TEST_F(TupleReferenceTest, TuplesEnterByReferenceKeyOrFullCells) {
  EXPECT_EQ(add(set, {10, 0, 0, 2}), 0);  // the referenced tuple given by its key
  EXPECT_EQ(add(set, {11, 0, 0, 1, "one"}), 1);
  EXPECT_EQ(set->getSize(), 2);
  KivTupleCellArrayI* row = set->getTupleCells(0);
  EXPECT_EQ(shown(*row), "{int:10 int:0 int:0 int:2 any:two }\n");
  delete row;
  EXPECT_EQ(set->resolveRow(3, 0), 1);  // column k of row 0 lives in row 1 of T
  EXPECT_EQ(set->resolveRow(0, 0), 0);
  EXPECT_EQ(set->resolveRow(3, 7), -1);
  EXPECT_EQ(shown(*set),
            "TABLE = \n| a || s || rreferencing: T |\n{int:10 int:0 int:0 int:2 any:two }\n"
            "{int:11 int:0 int:0 int:1 any:one }\n\n");
  EXPECT_EQ(find(set, {11, 0, 0, 1}), 1);
  EXPECT_EQ(find(set, {11, 0, 0, 1, "one"}), 1);
  try {
    add(set, {12, 0, 0, 9});
    ADD_FAILURE() << "no unknown reference";
  } catch (const KivTupleCollection::UnknownReference& e) {
    EXPECT_EQ(e.getReferencedCollection(), target);
    std::string message = e.getMessage();
    EXPECT_EQ(message.rfind("Unknown reference in:unamed set with schema:", 0), 0u) << message;
    EXPECT_NE(message.find(" refering to T reference = {int:9 }"), std::string::npos) << message;
  }
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(set->getNormalizedCells(), nullptr);
  KivTuplePathBufferI buffer(envI());
  buffer.setIntValue(0, 10);
  EXPECT_RAISES(set->isIn(&buffer), KivWrongUsage, "KivTupleSetI::isIn with reference is not implemented");
  EXPECT_RAISES(set->findTuple(&buffer), KivWrongUsage, "KivTupleSetI::find with reference is not implemented");
}

TEST_F(TupleReferenceTest, DeclarationsAreCheckedAndTheLockIsReleased) {
  KivIntArray two(env, 0);
  two.add(1);
  two.add(2);
  KivArray one(env, 1);
  EXPECT_RAISES(set->setTupleReferences(two, one), KivWrongUsage,
                "KivTupleCollectionI::setTupleReferences: size problem");
  KivIntArray column(env, 1, 2);
  one[0] = static_cast<KivDataCollectionI*>(target);
  set->setTupleReferences(column, one);  // the same declaration is accepted again
  column[0] = 0;
  EXPECT_RAISES(set->setTupleReferences(column, one), KivWrongUsage, "problem setting the references");
  add(set, {1, 0, 0, 1});
  auto* fresh = new (envI()) KivTupleSetI(envI(), schema);
  add(fresh, {1, 0, 0, 1, "one"});
  column[0] = 2;
  EXPECT_RAISES(fresh->setTupleReferences(column, one), KivWrongUsage, "Can not set reference on an non empty Set");
  delete fresh;
  two.end();
  one.end();
  column.end();
  EXPECT_EQ(target->getReferenceCount(), 1);
  delete set;
  set = nullptr;
  EXPECT_EQ(target->getReferenceCount(), 0);
  EXPECT_EQ(add(target, {3, "three"}), 2);
}

}  // namespace

namespace {

using TupleCheckTest = TupleTest;

TEST_F(TupleCheckTest, CheckReferencesAfterABulkFill) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  // Three default rows (a = 0) and a referenced collection without 0.
  auto* collection = new (envI()) KivTupleCollectionI(envI(), schema, 3);
  auto* allowed = new (envI()) KivIntSetI(envI(), false);
  allowed->add(1);
  KivIntArray column(env, 1, 0);
  KivArray referenced(env, 1);
  referenced[0] = static_cast<KivDataCollectionI*>(allowed);
  collection->setTupleReferences(column, referenced);
  EXPECT_THROW(collection->checkReferences(), KivIntDataColumnI::UnknownReference);
  // With 0 allowed, the default rows pass.
  allowed->setReferencedBy(nullptr);
  allowed->add(0);
  allowed->setReferencedBy(collection);
  collection->checkReferences();
  column.end();
  referenced.end();
  delete collection;
  delete allowed;
}

TEST_F(TupleCheckTest, SchemaScratchObjects) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  KivTupleCellArrayI* cellsOnce = schema->getScratchCells();
  cellsOnce->add(KivTupleCell::makeInt(1));
  EXPECT_EQ(schema->getScratchCells(), cellsOnce);
  EXPECT_EQ(cellsOnce->getSize(), 0);
  KivTupleBufferI* buffer = schema->getScratchTuple();
  EXPECT_EQ(buffer->getIndex(), -1);
  EXPECT_EQ(schema->getScratchTuple(), buffer);
  delete schema;
}

}  // namespace

namespace {

class TupleObjectTest : public TupleTest {
protected:
  KivTupleSchemaI* keyedSchema() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addSymbolColumn("name");
    schema->addIntColumn("value");
    schema->setKeyProperty("name");
    return schema;
  }
};

TEST_F(TupleObjectTest, TupleBuffersAreCommittedAndFound) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  auto* buffer = new (envI()) KivTupleBufferI(envI(), set, -1);
  buffer->setAnyValue(KivInt(0), static_cast<KivAny>(sym("b")));
  buffer->setIntValue(KivInt(1), KivInt(2));
  EXPECT_EQ(set->commitTuple(buffer), 1);
  EXPECT_EQ(buffer->getIndex(), 1);
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(set->getIndexOfTuple(buffer), 1);
  // A tuple of another set with an equal schema is found by value; of an unrelated one it is not.
  auto* twin = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(twin, {"b", 2});
  KivTupleI* inTwin = twin->makeTuple(0);
  EXPECT_EQ(set->getIndexOfTuple(inTwin), 1);
  EXPECT_EQ(set->getIndex(static_cast<KivAny>(static_cast<KivRttiEnvObjectI*>(inTwin))), 1);
  auto* otherSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  otherSchema->addIntColumn("z");
  auto* unrelated = new (envI()) KivTupleSetI(envI(), otherSchema);
  add(unrelated, {5});
  KivTupleI* far = unrelated->makeTuple(0);
  EXPECT_EQ(set->getIndexOfTuple(far), -1);
  // The plain collection: a tuple without row changes nothing.
  auto* plain = new (envI()) KivTupleCollectionI(envI(), keyedSchema(), 0);
  auto* loose = new (envI()) KivTupleBufferI(envI(), plain, -1);
  EXPECT_EQ(plain->commitTuple(loose), -1);
  EXPECT_EQ(plain->getSize(), 0);
  KivTuplePathBufferI paths(envI());
  paths.setAnyValue(0, sym("b"));
  paths.setIntValue(1, 2);
  KivTupleI* found = set->findTuple(&paths);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getIndex(), 1);
  EXPECT_EQ(set->getRegisteredTupleCount(), 2);  // the buffer and the tuple found
  delete plain;                                  // ends its registered buffer
  delete unrelated;
  delete twin;
  delete set;  // ends the buffer and the found tuple
}

TEST_F(TupleObjectTest, OrderedCollectionColumnsTakeCopiesInTheirOrder) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("k");
  schema->addIntCollectionColumn("plain");
  schema->addIntCollectionColumn("down")->setOrderKind(KivOrderDescending);
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  auto* ascending = new (envI()) KivAscSortedIntSetI(envI());
  ascending->add(3);
  ascending->add(1);
  auto* other = new (envI()) KivAscSortedIntSetI(envI());
  other->add(2);
  KivTupleCellArrayI* c = cells(
      {1, static_cast<void*>(static_cast<KivRtti*>(ascending)), static_cast<void*>(static_cast<KivRtti*>(other))});
  set->addCells(c, 1);
  KivTupleCellArrayI* row = set->getTupleCells(0);
  EXPECT_EQ((*row)[1].getObject(), static_cast<void*>(static_cast<KivRtti*>(ascending)));
  auto* stored = static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRtti*>((*row)[2].getObject()));
  EXPECT_NE(stored, static_cast<KivDiscreteDataCollectionI*>(other));
  EXPECT_TRUE(stored->isDescSorted());
  delete row;
  delete c;
  delete set;  // releases the stored collections (ascending and the descending copy)
  delete other;
}

TEST_F(TupleObjectTest, CopiesReAddRowsWithoutTheKeyCheck) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  add(set, {"a", 1});
  add(set, {"a", 2}, 0);  // two rows with one key
  KivTupleSetI* copy = set->makeClone();
  EXPECT_EQ(copy->getSize(), 2);
  EXPECT_TRUE(set->rowsEqual(1, 1));
  delete copy;
  delete set;
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addNumColumn("f");
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schema, 0);
  KivTupleCellArrayI* c = cells({std::nan("")});
  plain->addCells(c);
  plain->addCells(c);
  EXPECT_TRUE(plain->rowsEqual(0, 0));
  EXPECT_FALSE(plain->rowsEqual(0, 1));
  delete c;
  KivTupleCollectionI* copied = plain->makeCopy(envI());
  EXPECT_EQ(copied->getSize(), 2);
  EXPECT_NE(copied->getSchema(), schema);
  KivTupleSchemaI* copiedSchema = copied->getSchema();
  delete copied;
  delete copiedSchema;
  delete plain;
}

TEST_F(TupleObjectTest, IndexesOfNestedCollectionsAreDropped) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addIntColumn("x");
  auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outer->addTupleColumn(inner, "t");
  auto* collection = new (envI()) KivTupleCollectionI(envI(), outer, 0);
  collection->buildRowTuples();
  EXPECT_TRUE(collection->hasRowTuples());
  EXPECT_EQ(collection->getRowTupleCount(), 0);
  KivTupleCellArrayI* c = cells({4});
  collection->addCells(c);
  delete c;
  KivTupleCollectionI* nested = collection->getTupleColumn(0);
  nested->indexRows();
  EXPECT_NE(nested->getLookupIndex(), nullptr);
  collection->dropLookupIndex();
  EXPECT_EQ(nested->getLookupIndex(), nullptr);
  delete collection;
}

}  // namespace

namespace {

using TupleRegistrationTest = TupleTest;

TEST_F(TupleRegistrationTest, EveryFiveHundredthRegistrationReleasesBufferEntries) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  std::vector<KivTupleBufferI*> buffers;
  for (int i = 0; i < 499; ++i) {
    auto* buffer = new (envI()) KivTupleBufferI(envI(), set, -1);
    buffer->setIntValue(KivInt(0), KivInt(i));
    buffers.push_back(buffer);
  }
  set->endContents();
  EXPECT_EQ(buffers[0]->getPathBuffer()->getSize(), 1);
  auto* last = new (envI()) KivTupleBufferI(envI(), set, -1);
  last->setIntValue(KivInt(0), KivInt(7));
  EXPECT_EQ(set->getRegisteredTupleCount(), 500);
  set->endContents();
  EXPECT_EQ(buffers[0]->getPathBuffer()->getSize(), 0);
  EXPECT_EQ(last->getPathBuffer()->getSize(), 0);
  delete buffers[3];  // a buffer ended early leaves the list
  EXPECT_EQ(set->getRegisteredTupleCount(), 499);
  delete set;
  delete schema;
}

}  // namespace
