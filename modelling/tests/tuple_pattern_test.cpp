// Tests of tuple patterns and tuple cell expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::printOf;

namespace {

using kiv_test::messageOf;

// The array is handed back still open, and the caller has to call end() on it once the items have
// been used.
KivQelObjectArray itemsOf(KivEnvI* env, std::initializer_list<KivQelObject> values) {
  KivQelObjectArray items(env, 0);
  for (const KivQelObject& value : values) items.add(value);
  return items;
}

// The pattern keeps its own items, so the temporary array can be ended before returning. The raw
// pointer stays usable after the local handle is gone, and the new pattern starts with a reference
// count of 1.
KivTuplePatternI* pattern(KivEnvI* env, std::initializer_list<KivQelObject> values) {
  KivQelObjectArray items = itemsOf(env, values);
  KivTuplePattern handle(KivEnv(env), items);
  items.end();
  return handle.getImpl();
}

// The item's tag follows from the object's type, so an integer index arrives in the pattern as
// KivTagIntIndex. Nested patterns and tuple cells are tagged by hand in the tests below instead.
KivQelObject exprItem(KivExtractableI* object) { return KivQelObject(object); }

// Schema <a:Int, b:Int, c:Num> with the given key columns.
KivTupleSchemaI* schemaABC(KivEnvI* env, std::initializer_list<const char*> keys, const char* name = nullptr) {
  auto* schema = new (env) KivTupleSchemaI(env, name);
  schema->addIntColumn("a");
  schema->addIntColumn("b");
  schema->addNumColumn("c");
  // Key properties are set by column name, so the columns have to be added first.
  for (const char* key : keys) schema->setKeyProperty(key);
  return schema;
}

// A pattern fits a schema when its items match either the full list of columns or just the key
// columns. With three columns, a pattern of two items can therefore pass only if exactly two of
// them are keys.
TEST(TuplePattern, MatchesAllColumnsOrTheKeyColumns) {
  Env env;
  KivTuplePatternI* two = pattern(env, {KivQelObject(KivInt(1)), KivQelObject(KivInt(2))});
  EXPECT_EQ(two->getKind(), KivTuplePatternI::Constant);
  two->checkSchema(schemaABC(env, {"a", "b"}));  // against the two key columns
  two->checkSchema(schemaABC(env, {"a", "c"}));  // an integer matches a float column

  // Two items equal neither the single key column nor the three columns, so the arity is refused
  // before any item type matters.
  KivTupleSchemaI* oneKey = schemaABC(env, {"a"}, "S");
  try {
    two->checkSchema(oneKey);
    FAIL();
  } catch (const KivTuplePattern::NoArityMatching& e) {
    EXPECT_STREQ(e.getMessage(), "Arity of tuple pattern and tuple set are different");
    EXPECT_EQ(
        printOf(e), "Different arities between pattern <1, 2> and schema " + [&] {
          std::ostringstream os;
          // The schema's own display supplies the end of the expected text, so this check does not
          // depend on how schemas are printed.
          oneKey->display(os);
          return os.str();
        }());
  }
  EXPECT_EQ(two->getSchema(), nullptr);  // checking stores nothing

  // Without keys the three items go against a, b and c. The integer 1 fits a, but 2.5 does not fit
  // the integer column b, so the refusal names position 1. The last item, 3, would fit the float
  // column c.
  KivTuplePatternI* three = pattern(env, {KivQelObject(KivInt(1)), KivQelObject(2.5), KivQelObject(KivInt(3))});
  try {
    three->checkSchema(schemaABC(env, {}));
    FAIL();
  } catch (const KivTuplePattern::NoColumnMatching& e) {
    EXPECT_STREQ(e.getMessage(), "Invalid matching between tuple pattern and tuple set.");
    EXPECT_EQ(e.getPosition(), 1);
    EXPECT_EQ(printOf(e), "Invalid matching between item 2.5 of pattern <1, 2.5, 3>, and column b at position 1");
  }
}

// Tries each of the eight item kinds in each of the seven column types. Conversion goes one way
// only: an integer item fits a float column, while a float item does not fit an integer column.
// Symbol columns take both symbols and plain strings.
TEST(TuplePattern, ItemKindsAgainstColumnTypes) {
  Env env;
  auto* schema = new (env.impl()) KivTupleSchemaI(env);
  schema->addIntColumn("i");
  schema->addNumColumn("f");
  schema->addSymbolColumn("s");
  schema->addIntCollectionColumn("ic");
  schema->addNumCollectionColumn("fc");
  schema->addSymbolCollectionColumn("sc");
  auto* sub = new (env.impl()) KivTupleSchemaI(env);
  sub->addIntColumn("x");
  schema->addTupleColumn(sub, "t");
  // Has to equal the number of columns added above, the length of each accepted list and the
  // length of the values list below.
  const KivInt columns = 7;
  struct Case {
    KivQelObject item;
    std::vector<bool> accepted;  // per column
  } cases[] = {
      {KivQelObject(KivInt(1)), {true, true, false, false, false, false, false}},
      {KivQelObject(1.5), {false, true, false, false, false, false, false}},
      {KivQelObject(env.impl()->makeSymbol("x")), {false, false, true, false, false, false, false}},
      {KivQelObject("text"), {false, false, true, false, false, false, false}},
      {KivQelObject(KivTagIntCollection, 0), {false, false, false, true, false, false, false}},
      {KivQelObject(KivTagNumCollection, 0), {false, false, false, false, true, false, false}},
      {KivQelObject(KivTagAnyCollection, 0), {false, false, false, false, false, true, false}},
      {KivQelObject(KivTagTuple, 0), {false, false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    for (KivInt column = 0; column < columns; ++column) {
      // A pattern of one item per column, all matching but the one under test.
      std::vector<KivQelObject> values = {KivQelObject(KivInt(1)),
                                          KivQelObject(1.5),
                                          KivQelObject("s"),
                                          KivQelObject(KivTagIntCollection, 0),
                                          KivQelObject(KivTagNumCollection, 0),
                                          KivQelObject(KivTagAnyCollection, 0),
                                          KivQelObject(KivTagTuple, 0)};
      // Replacing one item of a pattern that otherwise matches leaves a single possible mismatch,
      // so the reported position must be the column under test. For 1.5 in column 0 the other six
      // items still fit and the refusal names position 0.
      values[static_cast<std::size_t>(column)] = c.item;
      KivQelObjectArray items(env, 0);
      for (const KivQelObject& v : values) items.add(v);
      KivTuplePatternI* p = KivTuplePattern(env.handle(), items).getImpl();
      items.end();
      bool accepted = true;
      try {
        p->checkSchema(schema);
      } catch (const KivTuplePattern::NoColumnMatching& e) {
        accepted = false;
        EXPECT_EQ(e.getPosition(), column);
      }
      EXPECT_EQ(accepted, c.accepted[static_cast<std::size_t>(column)]) << c.item.getTag() << " in column " << column;
    }
  }
  // A tuple collection is not a legal pattern item at all, so the refusal is InvalidPatternItem
  // and not NoColumnMatching. The schema has a single column so that the arity check passes first.
  KivTuplePatternI* invalid = pattern(env, {KivQelObject(KivTagTupleCollection, 0)});
  auto* one = new (env.impl()) KivTupleSchemaI(env);
  one->addIntColumn("i");
  try {
    invalid->checkSchema(one);
    FAIL();
  } catch (const KivTuplePattern::InvalidPatternItem& e) {
    EXPECT_STREQ(e.getMessage(), "Invalid pattern item.");
    EXPECT_EQ(printOf(e), "Invalid pattern item: _ in <_>");
  }
}

// A nested pattern is checked recursively against the schema of the tuple column it stands in, and
// one index at any depth makes the enclosing pattern non-constant.
TEST(TuplePattern, NestedPatternsAreCheckedAgainstTheirSubSchema) {
  Env env;
  auto* sub = new (env.impl()) KivTupleSchemaI(env, "Sub");
  sub->addIntColumn("x");
  sub->addSymbolColumn("y");
  auto* schema = new (env.impl()) KivTupleSchemaI(env, "Outer");
  schema->addTupleColumn(sub, "t");
  schema->addNumColumn("v");
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* s = new (env.impl()) KivSymbolIndexI(env, "s");
  KivTuplePatternI* inner = pattern(env, {exprItem(i), exprItem(s)});
  EXPECT_EQ(inner->getKind(), KivTuplePatternI::NotConstant);
  auto* v = new (env.impl()) KivNumIndexI(env, "v");
  KivTuplePatternI* outer =
      pattern(env, {KivQelObject(KivTagVarTuplePattern, reinterpret_cast<KivInt>(inner)), exprItem(v)});
  EXPECT_EQ(outer->getKind(), KivTuplePatternI::NotConstant);
  outer->checkSchema(schema);
  EXPECT_EQ(displayOf(outer), "<<i, s>, v>");

  // The symbol index s lands on the integer column x of the sub-schema. The exception describes
  // the inner level: its text shows <s, s> and column x, not the outer pattern and column t.
  KivTuplePatternI* wrong = pattern(env, {exprItem(s), exprItem(s)});
  KivTuplePatternI* outerWrong =
      pattern(env, {KivQelObject(KivTagVarTuplePattern, reinterpret_cast<KivInt>(wrong)), exprItem(v)});
  try {
    outerWrong->checkSchema(schema);
    FAIL();
  } catch (const KivTuplePattern::NoColumnMatching& e) {
    EXPECT_EQ(e.getPosition(), 0);
    EXPECT_EQ(printOf(e), "Invalid matching between item s of pattern <s, s>, and column x at position 0");
  }

  // setSchema gives nested patterns the schema of their sub-tuple column, once.
  outer->setSchema(schema);
  EXPECT_EQ(outer->getSchema(), schema);
  EXPECT_EQ(inner->getSchema(), sub);
  // A second call leaves the first schema in place, even though sub is a different schema.
  outer->setSchema(sub);
  EXPECT_EQ(outer->getSchema(), schema);
  // A pattern whose schema equals the checked one skips the check.
  outerWrong->setSchema(schema);
  // The same call raised NoColumnMatching above, before a schema was stored. Storing one is
  // therefore no proof that the items match it, and checkSchema has to run first if that matters.
  outerWrong->checkSchema(schema);
}

TEST(TuplePattern, KindDisplayAndItems) {
  Env env;
  KivIntExpr three(env.handle(), 3);  // a constant linear term
  KivNumExpr half(env.handle(), 0.5);
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  // Items that are constant expressions count as constants, so the kind depends on what the items
  // are and not on whether they are plain values.
  KivTuplePatternI* constant =
      pattern(env, {KivQelObject(three), KivQelObject(half), KivQelObject(KivTagAnyExpr, reinterpret_cast<KivInt>(a))});
  EXPECT_EQ(constant->getKind(), KivTuplePatternI::Constant);
  EXPECT_EQ(displayOf(pattern(env, {KivQelObject(KivInt(3)), KivQelObject(0.5),
                                    KivQelObject(KivTagAnyExpr, reinterpret_cast<KivInt>(a))})),
            "<3, 0.5, a>");
  EXPECT_EQ(a->getReferenceCount(), 2);  // one per pattern
  // One reference comes from the handle and one from the first pattern. The second pattern was
  // given the plain integer 3, so it adds none.
  EXPECT_EQ(three.getImpl()->getReferenceCount(), 2);

  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* j = new (env.impl()) KivIntIndexI(env, "j");
  // A single index among constants is enough to make the pattern NotConstant.
  KivTuplePatternI* withIndex = pattern(env, {KivQelObject(three), exprItem(i)});
  EXPECT_EQ(withIndex->getKind(), KivTuplePatternI::NotConstant);
  KivTuplePatternI* key = pattern(env, {exprItem(i), exprItem(j)});
  // A non-zero key flag shows up as the "key:" prefix in the display.
  key->setKey(1);
  EXPECT_EQ(displayOf(key), "key:<i, j>");
  EXPECT_EQ(displayOf(pattern(env, {})), "<>");
  EXPECT_TRUE(key->isTuplePattern());
  EXPECT_FALSE(key->isTupleIndex());
  EXPECT_STREQ(key->getClassName(), "KivTuplePatternI");

  EXPECT_EQ(withIndex->getItem(1).getTag(), KivTagIntIndex);
  EXPECT_EQ(withIndex->getItemExpr(1), i);
  // Valid positions run from 0 to 1 here, so 2 is one past the end. The two accessors refuse a bad
  // position with different texts.
  EXPECT_EQ(messageOf([&] { withIndex->getItem(2); }), "ASSERT FAILED: Index out of bound.");
  EXPECT_EQ(messageOf([&] { withIndex->getItemExpr(-1); }), "Index out of bound.");
  KivTuplePatternI* plain = pattern(env, {KivQelObject(KivInt(4)), exprItem(i)});
  // Item 0 is the plain integer 4, which has no expression object to return.
  EXPECT_EQ(messageOf([&] { plain->getItemExpr(0); }), "Access key of const pattern item.");

  KivArray names(env.handle(), 0);
  KivTuplePatternI* nested =
      pattern(env, {exprItem(i), KivQelObject(KivTagVarTuplePattern, reinterpret_cast<KivInt>(key))});
  // Names are appended depth first and duplicates are kept: i from the outer pattern, then i and j
  // from the nested one, giving the three entries i, i, j.
  nested->getNames(names);
  ASSERT_EQ(names.getSize(), 3);
  EXPECT_STREQ(static_cast<const char*>(names[0]), "i");
  EXPECT_STREQ(static_cast<const char*>(names[2]), "j");
  // The constant 4 comes first in this pattern, so the refusal happens before its index i is
  // appended and the list still has three names.
  EXPECT_EQ(messageOf([&] { plain->getNames(names); }), "Can not get names from pattern with constant items");
  auto* unnamed = new (env.impl()) KivIntIndexI(env);
  EXPECT_EQ(messageOf([&] { pattern(env, {exprItem(i), exprItem(unnamed)})->getNames(names); }), "Pattern has no name");
  EXPECT_EQ(names.getSize(), 4);  // i was appended before the refusal
}

TEST(TuplePattern, ReferencesAndVisits) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  KivSymbolIndex s(env.handle(), "s");
  KivTuplePatternI* p = pattern(env, {exprItem(i.getImpl()), KivQelObject(KivInt(7)), exprItem(s.getImpl())});
  // The handle holds one reference and the pattern the other.
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 2);
  EXPECT_EQ(s.getImpl()->getReferenceCount(), 2);
  EXPECT_EQ(p->getReferenceCount(), 1);
  // Records the order of the callbacks. It turns each child's name straight into a string, so it
  // may be used only on children that have a name.
  struct Names : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override { calls.push_back("begin"); }
    void visitChild(KivExtractableI*, KivExtractableI* child) override { calls.push_back(child->getName()); }
    void endVisit(KivExtractableI*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
  } visitor;
  // The constant 7 is a value and not an extractable, so the visitor sees just the two indexes, in
  // item order.
  p->visitSubExtractables(&visitor);
  EXPECT_EQ(visitor.calls, (std::vector<std::string>{"begin", "i", "s", "end"}));
  EXPECT_FALSE(p->isGround());
  // This gives up the only reference to the pattern, which in turn releases its items, and each
  // index drops from 2 to the 1 held by its handle.
  p->end();
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(s.getImpl()->getReferenceCount(), 1);
}

TEST(TuplePattern, KeyFlagsReachNestedPatternsIndexesAndCells) {
  Env env;
  auto* t = new (env.impl()) KivTupleIndexI(env, "t");
  auto* u = new (env.impl()) KivTupleIndexI(env, "u");
  auto* cell = new (env.impl()) KivTupleTupleCellExprI(env, u, env.impl()->makeSymbol("c"));
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  KivTuplePatternI* inner = pattern(env, {exprItem(t)});
  KivTuplePatternI* outer = pattern(env, {KivQelObject(KivTagVarTuplePattern, reinterpret_cast<KivInt>(inner)),
                                          KivQelObject(KivTagTupleExpr, reinterpret_cast<KivInt>(cell)), exprItem(i)});
  // The flag travels down through nested patterns to the tuple index t and to the tuple cell. It
  // stops at the cell: the index u that the cell reads from keeps 0.
  outer->setKey(3);
  EXPECT_EQ(outer->getKey(), 3);
  EXPECT_EQ(inner->getKey(), 3);
  EXPECT_EQ(t->getKey(), 3);
  EXPECT_EQ(cell->getKey(), 3);
  EXPECT_EQ(u->getKey(), 0);
}

// Copying into another environment rebuilds the items there, whereas a named schema is shared by
// pointer and an unnamed one is dropped.
TEST(TuplePattern, CopiesKeepNamedSchemasAndTheKeyFlag) {
  Env env;
  Env target;
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  KivTuplePatternI* named = pattern(env, {exprItem(i), exprItem(a), KivQelObject(KivInt(2))});
  KivTupleSchemaI* schema = new (env.impl()) KivTupleSchemaI(env, "S");
  named->setSchema(schema);
  named->setKey(7);
  auto* copy = static_cast<KivTuplePatternI*>(target.impl()->getCopy(named));
  EXPECT_EQ(copy->getSchema(), schema);
  // The copy carries over only whether the pattern is a key, so 7 arrives as 1.
  EXPECT_EQ(copy->getKey(), 1);
  EXPECT_EQ(copy->getKind(), named->getKind());
  EXPECT_EQ(copy->getItemExpr(0)->getEnv(), target.impl());
  EXPECT_EQ(copy->getItem(1).getTag(), KivTagSymbol);  // the copied constant became its symbol
  EXPECT_EQ(copy->getItem(1).getSymbol(), a->getSymbol());
  EXPECT_EQ(copy->getItem(2).getInt(), 2);
  EXPECT_EQ(displayOf(copy), "key:<i, a, 2>");

  KivTuplePatternI* unnamedSchema = pattern(env, {exprItem(i)});
  // With no name the schema is not taken along, and the copy has to be given one again before
  // getSchema returns anything.
  unnamedSchema->setSchema(new (env.impl()) KivTupleSchemaI(env));
  auto* copy2 = static_cast<KivTuplePatternI*>(target.impl()->getCopy(unnamedSchema));
  EXPECT_EQ(copy2->getSchema(), nullptr);
  EXPECT_EQ(copy2->getKey(), 0);
}

// Values come out as one flat list in item order, with nested patterns expanded in place. Indexes
// are valued through the evaluator's nodes, constants are taken as they are.
TEST(TuplePattern, CollectValuesThroughTheEvaluator) {
  Env env;
  lang_test::FakeEvaluator* evaluator = lang_test::FakeEvaluator::Install(env);
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* x = new (env.impl()) KivNumIndexI(env, "x");
  auto* s = new (env.impl()) KivSymbolIndexI(env, "s");
  evaluator->numberNode(i, [] { return 4.0; });
  evaluator->numberNode(x, [] { return 0.25; });
  KivSymbolI* text = env.impl()->makeSymbol("hello");
  evaluator->objectNode(s, [text]() -> void* { return text; });
  KivTuplePatternI* inner = pattern(env, {exprItem(s), KivQelObject("lit")});
  KivTuplePatternI* p = pattern(env, {exprItem(i), KivQelObject(KivTagVarTuplePattern, reinterpret_cast<KivInt>(inner)),
                                      exprItem(x), KivQelObject(KivInt(9)), KivQelObject(KivTagIntCollection, 0)});
  KivQelObjectArray values(env, 0);
  p->collectValues(evaluator, values);
  // The index i gives one value, the nested pattern two, x and 9 one each, and the collection item
  // none, which makes five.
  ASSERT_EQ(values.getSize(), 5);
  EXPECT_EQ(values.get(0).getInt(), 4);
  // A symbol index is delivered as a string, although its node returns a symbol.
  EXPECT_EQ(values.get(1).getTag(), KivTagString);
  EXPECT_STREQ(values.get(1).getString(), "hello");
  EXPECT_STREQ(values.get(2).getString(), "lit");
  EXPECT_EQ(values.get(3).getNum(), 0.25);
  EXPECT_EQ(values.get(4).getInt(), 9);
  values.end();
}

// ---- tuple cell expressions ------------------------------------------------------------------------

TEST(TupleCell, AccessorsRefuseEmptyHandlesAndNullColumns) {
  Env env;
  KivTupleIndex t(env.handle(), "t");
  EXPECT_EQ(messageOf([&] { t.getIntTupleCell(nullptr); }), "Access tuple cell with NULL column name.");
  EXPECT_EQ(messageOf([&] { t.getTupleTupleCell(nullptr); }), "Access tuple cell with NULL column name.");
  // A default-constructed handle refers to no index, and each accessor has to notice that before
  // building a cell.
  KivTupleIndex empty;
  EXPECT_EQ(messageOf([&] { empty.getTupleTupleCell("c"); }), "Use empty KivTupleIndex handle.");
  EXPECT_EQ(messageOf([&] { empty.getIntCollectionTupleCell("c"); }), "Use empty KivTupleIndex handle.");
  // Tuple and collection cells name KivTupleIndex in their refusal, while integer and symbol cells
  // name KivTupleExprArg even when called on an index handle.
  EXPECT_EQ(messageOf([&] { empty.getIntTupleCell("c"); }), "Use empty KivTupleExprArg handle.");
  EXPECT_EQ(messageOf([&] { KivTupleExprArg().getSymbolTupleCell("c"); }), "Use empty KivTupleExprArg handle.");
  EXPECT_THROW(empty.getNumTupleCell("c"), KivEmptyHandleException);
  // The refused calls on t built no cell, so only the handle's own reference is left.
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 1);

  // The cell constructors need both a tuple expression and a column. Each case below leaves out
  // one or both, and the message names the class that refused.
  EXPECT_EQ(messageOf([&] { new (env.impl()) KivIntTupleCellExprI(env, nullptr, env.impl()->makeSymbol("c")); }),
            "KivIntTupleCellExprI::KivIntTupleCellExprI");
  EXPECT_EQ(messageOf([&] { new (env.impl()) KivNumTupleCellExprI(env, t.getImpl(), nullptr); }),
            "KivNumTupleCellExprI::KivNumTupleCellExprI");
  EXPECT_EQ(messageOf([&] { new (env.impl()) KivSymbolTupleCellExprI(env, nullptr, nullptr); }),
            "KivSymbolTupleCellExprI::KivSymbolTupleCellExprI");
  EXPECT_EQ(messageOf([&] { new (env.impl()) KivTupleTupleCellExprI(env, nullptr, nullptr); }),
            "KivTupleTupleCellExprI::KivTupleTupleCellExprI");
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 1);  // no reference taken by a refused cell
}

TEST(TupleCell, DisplaySchemasCopiesAndReferences) {
  Env env;
  Env target;
  KivTupleIndex t(env.handle(), "t");
  KivIntExprArg a = t.getIntTupleCell("a");
  EXPECT_EQ(displayOf(a.getImpl()), "t.a");
  // A cell holds a reference to the tuple expression it reads from, on top of the handle's own.
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 2);
  EXPECT_STREQ(a.getImpl()->getClassName(), "KivIntTupleCellExprI");
  EXPECT_EQ(displayOf(t.getSymbolTupleCell("name")), "t.name");
  EXPECT_EQ(displayOf(t.getNumCollectionTupleCell("fs")), "t.fs");
  EXPECT_EQ(displayOf(t.getSymbolCollectionTupleCell("ss")), "t.ss");

  // Schemas of sub-tuple cells.
  KivTupleExprI* noSchema = t.getTupleTupleCell("sub");
  EXPECT_EQ(noSchema->getSchema(), nullptr);
  auto* sub = new (env.impl()) KivTupleSchemaI(env, "Sub");
  sub->addIntColumn("x");
  auto* schema = new (env.impl()) KivTupleSchemaI(env, "S");
  schema->addIntColumn("a");
  schema->addTupleColumn(sub, "sub");
  KivTupleIndex typed(env.handle(), "u");
  typed.getImpl()->setSchema(schema);
  auto* withSchema = static_cast<KivTupleTupleCellExprI*>(typed.getTupleTupleCell("sub"));
  // The schema of a sub-tuple cell is looked up by column name in the schema of its tuple
  // expression. Where that lookup yields no sub-tuple column, the result is null and not an error.
  EXPECT_EQ(withSchema->getSchema(), sub);
  EXPECT_EQ(typed.getTupleTupleCell("a")->getSchema(), nullptr);        // not a sub-tuple column
  EXPECT_EQ(typed.getTupleTupleCell("missing")->getSchema(), nullptr);  // no such column
  // A cell of a cell.
  EXPECT_EQ(displayOf(KivTupleExprArg(withSchema).getIntTupleCell("x").getImpl()), "u.sub.x");

  withSchema->setKey(1);
  auto* copy = static_cast<KivTupleTupleCellExprI*>(target.impl()->getCopy(withSchema));
  EXPECT_EQ(copy->getKey(), 1);
  // The column symbol of the copy is the one the target environment itself makes for the same
  // text.
  EXPECT_EQ(copy->getColumn(), target.impl()->makeSymbol("sub"));
  EXPECT_EQ(copy->getTupleExpr()->getEnv(), target.impl());
  EXPECT_EQ(copy->getSchema(), sub);
  auto* intCopy = static_cast<KivIntTupleCellExprI*>(target.impl()->getCopy(a.getImpl()));
  EXPECT_EQ(displayOf(intCopy), "t.a");

  a.getImpl()->end();
  // The handle and five cells made six references on t, and ending the cell a leaves five. Cells
  // of u and copies in the other environment do not count here.
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 5);  // the symbol, sub-tuple and collection cells remain
}

TEST(TupleCell, EvaluationGoesThroughTheCellsNode) {
  Env env;
  KivTupleIndex t(env.handle(), "t");
  KivIntExprArg a = t.getIntTupleCell("a");
  KivNumExprArg f = t.getNumTupleCell("f");
  // No evaluator is installed yet, so there is no node to ask for a value.
  EXPECT_EQ(messageOf([&] { a.getImpl()->eval(nullptr); }), "KivIntTupleCellExprI::eval index not bound");
  EXPECT_THROW(f.getImpl()->eval(nullptr), KivWrongUsage);

  lang_test::FakeEvaluator* evaluator = lang_test::FakeEvaluator::Install(env);
  // Both nodes capture this flag by reference, so changing it later switches them together and it
  // has to outlive their use.
  bool bound = false;
  lang_test::FakeNumberNode& an = evaluator->numberNode(a.getImpl(), [] { return 12.0; });
  an.bound = [&] { return bound; };
  lang_test::FakeNumberNode& fn = evaluator->numberNode(f.getImpl(), [] { return 2.5; });
  fn.bound = [&] { return bound; };
  EXPECT_EQ(messageOf([&] { a.getImpl()->eval(nullptr); }), "KivIntTupleCellExprI::eval index not bound");
  // An unbound float cell returns a value where the integer cell raises, so a caller cannot rely
  // on an exception to detect that the index is not bound.
  EXPECT_EQ(f.getImpl()->eval(nullptr), -std::numeric_limits<KivNum>::infinity());  // the node's minimum
  bound = true;
  EXPECT_EQ(a.getImpl()->eval(nullptr), 12.0);
  EXPECT_EQ(f.getImpl()->eval(nullptr), 2.5);

  KivIntExprI* collection = t.getIntCollectionTupleCell("ic");
  // Collection cells have the type of number expressions but refuse eval outright, and an
  // installed evaluator makes no difference.
  EXPECT_EQ(messageOf([&] { collection->eval(nullptr); }),
            "KivIntCollectionTupleCellExprI::eval : a collection expression cannot be evaluated to a number.");
  KivNumExprI* numbers = t.getNumCollectionTupleCell("fc");
  EXPECT_EQ(messageOf([&] { numbers->eval(nullptr); }),
            "KivNumCollectionTupleCellExprI::eval : a collection map element cannot be evaluated to a number");
}

}  // namespace
