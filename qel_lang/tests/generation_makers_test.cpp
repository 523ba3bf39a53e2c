// The makers of generation: empty maps and sets of declarations in their declared order, tuple-set
// references, sets written out with expression items, the factory's map and schema builders.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/any_expr.h"
#include "kiv/array_handles.h"
#include "kiv/collected_map.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_item_expr.h"
#include "kiv/model.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/properties.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/sorted_set.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_functions.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "small_model_test_support.h"

namespace {

// A model generated against the LP/MIP solver object, with an optional data text.
class GenerationMakersTest : public ::testing::Test {
protected:
  // Tests that loop over several models also call this in mid-body, so it has to cope with being
  // run again: the pointers are set to null after their delete, and removing a data file that is
  // already gone only returns false.
  void TearDown() override {
    // The round trip needs the live model and solver, so it comes before any delete. A refused
    // model does not count as a failure when the test expects it, so such a model goes through the
    // round trip as well.
    if (!HasFailure()) ExpectSolvedModelRoundTrip(model_, sorvo_);
    if (!data_.empty()) std::filesystem::remove(data_);
    // The order matters: the model was built on the definition and goes first, and both were
    // allocated on the environment, which therefore ends last.
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
  }

  // Builds the chain handler, source, settings, definition, model and then generates. It returns
  // false when a KivException stops generation; the exception's message and the error handler's
  // reports both end up in out_, which is why the tests print out_ when the result is wrong.
  bool generate(const std::string& text, const std::string& data = "", bool sortedSets = false) {
    // This has to run while model_ still points at the previous model, because the pointer is
    // overwritten below. On a fixture's first call model_ is null.
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (env) KivQelSettingsI(env, handler);
    // The settings are changed before the definition is made from them, and are found by name
    // through the table's index.
    if (sortedSets) settings->getTable()->setBool(settings->getTable()->indexOf("_useSortedSets"), true);
    if (names_) settings->getTable()->setBool(settings->getTable()->indexOf("names"), true);
    definition_ = new (env) KivQelModelDefinitionI(source, settings);
    // The KivQelModel handle is a temporary; only its implementation pointer is kept, and TearDown
    // deletes it.
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    if (!data.empty()) {
      // The process id and the test name make the file name distinct, so test processes running
      // side by side do not overwrite each other's data. The path is kept in the fixture for
      // TearDown to remove.
      data_ = std::filesystem::temp_directory_path() /
              ("qel_makers_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat");
      // The stream is a temporary that closes at the end of the statement, so the text is
      // completely on disk before the reader is given the path.
      std::ofstream(data_) << data;
      model_->addDataSource(new (env) KivQelDataFileReaderI(env, data_.string().c_str()));
    }
    // Only the library's own exceptions become a false result; any other exception leaves the
    // method and fails the test.
    try {
      model_->generate();
      return true;
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
  }
  const KivQelValue& element(const char* name) { return model_->getElementTable()->get(name); }
  // The cast is unchecked, so this may be used only for elements that are declared as sets of
  // discrete values.
  KivDiscreteDataCollectionI* collection(const char* name) {
    return static_cast<KivDiscreteDataCollectionI*>(element(name).getObject());
  }

  // The environment must be declared before the solver, since members are initialised in
  // declaration order and sorvo_ is constructed from env_.
  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  std::filesystem::path data_;
  // Read by generate(), so a test has to set it before generating; changing it later has no effect
  // on the model already built.
  bool names_ = false;
};

// Both sets list 3, 1, 2. With the setting on, the set without a keyword is iterated as 1, 2, 3
// and its first item is 1, while the explicit "ordered" wins over the setting and keeps 3 in
// front.
TEST_F(GenerationMakersTest, UseSortedSetsSortsSetsWithoutOrderKeyword) {
  ASSERT_TRUE(
      generate("{int} plain = {3, 1, 2};\nordered {int} kept = {3, 1, 2};\n"
               "int d = first(plain);\nint c = first(kept);\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= c + d; }\n",
               "", true))
      << out_.str();
  EXPECT_EQ(element("d").getInt(), 1);
  EXPECT_EQ(element("c").getInt(), 3);
}

TEST_F(GenerationMakersTest, ExternalArraysStartFromTheirEmptyMaps) {
  // Only the names are given: the unsupplied cells keep the empty set and the empty text.
  ASSERT_TRUE(
      generate("sorted {int} groups[1..2] = ...;\nstring labels[1..2] = ...;\n"
               "int n = card(groups[2]);\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= n + 1; }\n",
               "groups = [ {3 1 2} {} ];\nlabels = [ \"a\" \"b\" ];\n"))
      << out_.str();
  // The second cell is supplied as an empty set, so its cardinality is 0 and not an error.
  EXPECT_EQ(element("n").getInt(), 0);
  auto* groups = static_cast<KivMapI*>(element("groups").getObject());
  ASSERT_NE(groups, nullptr);
  // The map's item type describes what its cells hold, here integer sets, and not the integers
  // inside them.
  EXPECT_EQ(groups->getItemType(), KivTagIntCollection);
  EXPECT_STREQ(groups->getName(), "groups");
}

// The accepting case: both fields of both arcs are found in nodes, so the two tuples are kept and
// card(arcs) is 2.
TEST_F(GenerationMakersTest, TupleSetReferencesAreCheckedWhenTheDataIsRead) {
  const std::string model =
      "{string} nodes = ...;\ntuple Arc { string src; string dst; }\n"
      "{Arc} arcs with src in nodes, dst in nodes = ...;\n"
      "int n = card(arcs);\n"
      "dvar float+ x;\nmaximize x;\nsubject to { x <= n; }\n";
  ASSERT_TRUE(generate(model, "nodes = { \"a\" \"b\" };\narcs = { <\"a\" \"b\"> <\"b\" \"a\"> };\n")) << out_.str();
  EXPECT_EQ(element("n").getInt(), 2);
}

TEST_F(GenerationMakersTest, TupleSetReferencesRefuseUnknownItems) {
  const std::string model =
      "{string} nodes = ...;\ntuple Arc { string src; string dst; }\n"
      "{Arc} arcs with src in nodes, dst in nodes = ...;\n"
      "int n = card(arcs);\n"
      "dvar float+ x;\nmaximize x;\nsubject to { x <= n; }\n";
  // The return value is ignored on purpose: what counts here is the report, which must carry the
  // message code and name the field, the offending value and the set it was looked up in.
  generate(model, "nodes = { \"a\" \"b\" };\narcs = { <\"a\" \"z\"> };\n");
  EXPECT_NE(out_.str().find("INTERFACE_056"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("dst: z is not in nodes."), std::string::npos) << out_.str();
}

// The set {i, i + 1} depends on the forall's index, so it cannot be a constant set and must be
// evaluated anew for each i.
TEST_F(GenerationMakersTest, SetsWrittenWithIndexItemsAreSetExpressions) {
  ASSERT_TRUE(
      generate("dvar float+ x[1..4];\nmaximize sum(i in 1..4) x[i];\n"
               "subject to { forall(i in 1..3) sum(j in {i, i + 1}) x[j] <= 1; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  // One row per i: x1+x2, x2+x3 and x3+x4, each at most 1. The first and the last row together
  // bound the sum of the four variables by 2, which is the optimum checked below.
  EXPECT_EQ(sorvo_.getImpl()->getNrows(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2.0, 1e-6);
}

// One schema per tuple type: the sets, the data tuples and the zero tuple of a type share it. A
// zero tuple holds zeros down its sub-tuple, an empty set and an empty array over the index set.
TEST_F(GenerationMakersTest, TupleTypesShareOneSchemaAndHaveZeroTuples) {
  // The declaration "T z;" gives no value, so z is the zero tuple. In check its id, p.a and
  // card(tags) add 0, the comparison of its text with "" adds 1 and the single item adds 1, which
  // makes 2.
  ASSERT_TRUE(
      generate("tuple P { int a; float b; }\n"
               "tuple T { key int id; P p; string s; {int} tags; float w[1..3]; }\n"
               "T z;\n{T} items = ...;\n{P} ps = {<1, 2.5>};\nP q = <2, 0.5>;\n"
               "int check = z.id + z.p.a + card(z.tags) + (z.s == \"\") + card(items);\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= check + z.p.b; }\n",
               "items = { <1 <2 0.5> \"u\" {3} [1 2 3]> };\n"))
      << out_.str();
  EXPECT_EQ(element("check").getInt(), 2);
  auto* zero = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(element("z").getObject()));
  auto* tuples = static_cast<KivTupleSetI*>(collection("items"));
  KivTupleSchemaI* schema = tuples->getSchema();
  // Schemas are compared by address, not by structure: two equal but separate schemas would fail
  // here. Column 1 of T is the field p, so its sub-schema must be the very object used by the set
  // ps and the tuple q.
  EXPECT_EQ(zero->getCollection()->getSchema(), schema);
  EXPECT_EQ(static_cast<KivTupleSetI*>(collection("ps"))->getSchema(), schema->getSubSchema(1));
  auto* q = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(element("q").getObject()));
  EXPECT_EQ(q->getCollection()->getSchema(), schema->getSubSchema(1));
  // Flat cells: id, p.a, p.b, s, tags, w.
  KivOwned<KivTupleCellArrayI> cells(zero->getCells());
  // Five fields give six cells because p is replaced by its two own fields.
  ASSERT_EQ(cells->getSize(), 6);
  EXPECT_EQ((*cells)[1].getIntValue(), 0);
  EXPECT_EQ((*cells)[2].getNumValue(), 0.0);
  EXPECT_STREQ(static_cast<KivSymbolI*>((*cells)[3].getObject())->getName(), "");
  // Unlike the flat cell array, these getters count the declared fields, with p as one: id 0, p 1,
  // s 2, tags 3, w 4. The set tags is therefore column 3 here but cell 4 above.
  EXPECT_EQ(zero->getIntCollectionValue(3)->getSize(), 0);
  KivNumCollectionI* w = zero->getNumCollectionValue(4);
  ASSERT_EQ(w->getSize(), 3);
  EXPECT_EQ(w->getNumValue(2), 0.0);
  ASSERT_TRUE(sorvo_.solve());
  // The bound on x is check + z.p.b, that is 2 + 0.
  EXPECT_NEAR(sorvo_.getObjValue(), 2.0, 1e-9);
}

// "i, j in S" gives a generator per name; "ordered" keeps the pairs in the order of S: a range by
// value, a set by its own order (5 before 1 before 3), strings and tuples alike.
TEST_F(GenerationMakersTest, OrderedQualifiersFollowTheOrderOfTheirCollection) {
  ASSERT_TRUE(
      generate("{int} T = {5, 1, 3};\n{string} S = {\"c\", \"a\", \"b\"};\n"
               "tuple P { int a; float b; }\n{P} ps = {<1, 2.5>, <0, 1.0>};\n"
               "int down = sum(ordered i, j in T) (i > j);\n"
               "int pairs = sum(ordered i, j in 1..4) 1;\nint setPairs = sum(ordered i, j in T) 1;\n"
               "int all3 = sum(i, j in 1..3) 1;\n"
               "int words = sum(ordered a, b, c in S) (a == \"c\" && c == \"b\");\n"
               "int tuples = sum(ordered p, q in ps) (p.a > q.a);\n"
               "int filtered = sum(ordered i, j in 1..4: j == i + 1) 1;\n"
               "dvar float+ x[S];\nmaximize sum(s in S) x[s];\n"
               "subject to { forall(ordered s, t in S) x[s] + x[t] <= 1; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  // The pairs in the order of T are (5,1), (5,3) and (1,3); two of them have i > j. Ordering by
  // value instead would give 0, so this distinguishes the two rules.
  EXPECT_EQ(element("down").getInt(), 2);
  // Four values taken two at a time, each pair once and none with itself: 6.
  EXPECT_EQ(element("pairs").getInt(), 6);
  EXPECT_EQ(element("setPairs").getInt(), 3);
  // Without "ordered" the two generators are independent, so equal and reversed pairs count too: 3
  // * 3.
  EXPECT_EQ(element("all3").getInt(), 9);
  // Three names over three items leave a single triple, (c, a, b) in the set's order, and it meets
  // the condition. Alphabetical order would give (a, b, c) and a count of 0.
  EXPECT_EQ(element("words").getInt(), 1);
  // The only pair is <1, 2.5> before <0, 1.0>, and 1 > 0 holds; sorted tuples would come the other
  // way round and give 0.
  EXPECT_EQ(element("tuples").getInt(), 1);
  // The filter applies on top of the ordering and leaves (1,2), (2,3) and (3,4).
  EXPECT_EQ(element("filtered").getInt(), 3);
  EXPECT_EQ(sorvo_.getImpl()->getNrows(), 3);
  ASSERT_TRUE(sorvo_.solve());
  // Each variable occurs in two of the three rows, so adding the rows gives twice the sum at most
  // 3. The optimum 1.5 is reached with every variable at 0.5.
  EXPECT_NEAR(sorvo_.getObjValue(), 1.5, 1e-6);
}

// Piecewise-linear expressions of a decision variable, written out or over generators, with and
// without an anchor; a piecewise function on its own is not built here.
TEST_F(GenerationMakersTest, PiecewiseLinearExpressionsOfVariables) {
  // Each case is an objective and its expected optimum. The slope is 1 up to 2, 0.5 up to 6 and -1
  // beyond, so the peak is at x = 6 with 2 + 0.5 * 4 = 4. The anchor (0, 1) lifts the whole curve
  // by 1, hence 5.
  const char* cases[][2] = {
      {"maximize piecewise{1 -> 2; 0.5 -> 6; -1} x;", "4"},
      {"maximize piecewise{1 -> 2; 0.5 -> 6; -1}(0, 1) x;", "5"},
      {"float s[1..2] = [1, 0.5];\nfloat b[1..2] = [2, 6];\n"
       "maximize piecewise(i in 1..2){s[i] -> b[i]; -1}(0, 0) x;",
       "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // Closes the previous case with its round trip and ends its environment. A fresh environment
    // must follow, and then a solver made on it, before generate() can be called again.
    TearDown();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    out_.str("");
    model_ = nullptr;
    definition_ = nullptr;
    ASSERT_TRUE(generate(std::string("dvar float x in 0..10;\n") + c[0] + "\nsubject to { x <= 10; }\n")) << out_.str();
    ASSERT_TRUE(sorvo_.solve()) << out_.str();
    EXPECT_NEAR(sorvo_.getObjValue(), std::stod(c[1]), 1e-6);
  }
}

// A second model generated on the same solver object ends the first one's decision expressions
// and constraints; its data stays. Attaching a model again changes nothing.
TEST_F(GenerationMakersTest, ASecondModelOnTheSolverEndsTheFirstOnesSolverElements) {
  const std::string text =
      "int n = 3;\ndvar float+ x;\ndexpr float twice = 2 * x;\n"
      "maximize twice;\nsubject to { limit: x <= n; }\n";
  ASSERT_TRUE(generate(text)) << out_.str();
  KivAlgorithmI* solver = sorvo_.getImpl();
  KivQelModelI* first = model_;
  EXPECT_EQ(KivQelGetAttachedModel(solver), first);
  // Attaching the model that is already attached must not be taken for a change of model, which
  // would end its decision expressions; "twice" therefore has to stay resolved.
  KivQelAttachModel(solver, first);
  EXPECT_TRUE(first->getElementTable()->isResolved("twice"));

  // The second model is put together by hand because the fixture's generate() would overwrite
  // model_ and definition_, and the first model is still needed for the checks.
  KivEnvI* env = env_.getImpl();
  auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
  auto* source = new (env) KivQelModelSourceI(env, "second.mod");
  source->setStream(new std::istringstream(text));
  auto* definition = new (env) KivQelModelDefinitionI(source, new (env) KivQelSettingsI(env, handler));
  KivQelModelI* second = KivQelModel(KivQelModelDefinition(definition), sorvo_).getImpl();
  second->generate();
  EXPECT_EQ(KivQelGetAttachedModel(solver), second);
  KivQelElementTable* table = first->getElementTable();
  // The decision expression and the constraint belong to what was built for the solver, so they
  // end; n is plain data and keeps its value in the first model.
  EXPECT_TRUE(table->isEnded("twice"));
  EXPECT_TRUE(table->isEnded("limit"));
  EXPECT_FALSE(table->isEnded("n"));
  EXPECT_EQ(table->get("n").getInt(), 3);
  // Asking for an ended element must raise an exception instead of returning an object that no
  // longer exists. The failure line is reached only when nothing is thrown.
  try {
    table->get("twice");
    ADD_FAILURE() << "an ended element was found";
  } catch (const KivQelException& e) {
    EXPECT_STREQ(e.getMessage(), "Element \"twice\" has ended.");
  }
  EXPECT_EQ(second->getElementTable()->get("n").getInt(), 3);
  // The model that ends while attached is forgotten by the solver object.
  delete second;
  delete definition;
  // The first model is still alive here, but it is not attached again when the second one goes.
  EXPECT_FALSE(KivQelHasAttachedModel(solver));
}

// The factory's builders on their own: set maps hold distinct empty sets of the order asked for,
// symbol maps the empty symbol, the solution schemas their fixed columns.
TEST(MadrigoFactoryMaps, BuildersFillTheirCellsAndNameTheMaps) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  {
    // The inner block destroys the factory before the environment ends at the bottom of the test.
    KivQelMadrigoFactory factory(e);
    std::vector<KivRttiEnvObjectI*> made;
    // The factory hands over what it makes through this callback, and the test takes on the duty
    // to delete it. Collecting the objects also lets the test count them.
    factory.setAdopter([&](KivRttiEnvObjectI* object) { made.push_back(object); });
    factory.setNaming(100, true);
    auto* rows = new (e) KivIntSetI(e, true);
    rows->add(1);
    rows->add(2);
    auto* columns = new (e) KivIntSetI(e, true);
    for (KivInt v : {5, 6, 7}) columns->add(v);
    // The order of the indexers gives the levels of the maps: the outer level has the two rows,
    // and each inner level the three columns.
    KivArray indexers(env, 0);
    indexers.add(rows);
    indexers.add(columns);

    // Two rows by three columns make six cells, each with a set of its own. The outer map's cells
    // are inner maps, and only those hold the sets.
    KivMapI* sets = factory.makeIntSetMap("s", indexers, 11);
    EXPECT_STREQ(sets->getName(), "s");
    auto* first = static_cast<KivMapI*>(sets->getAtAbsoluteIndex(0).getPointer());
    EXPECT_EQ(first->getLevelTag(), KivTagIntCollection);
    void* a = first->getAtAbsoluteIndex(0).getPointer();
    void* b = first->getAtAbsoluteIndex(1).getPointer();
    ASSERT_NE(a, nullptr);
    // If the cells shared one empty set, an item added to one of them would show up in the others.
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<KivAscSortedIntSetI*>(static_cast<KivRtti*>(a)), nullptr);

    KivMapI* symbols = factory.makeSymbolMap("t", indexers);
    // Absolute indexes are positions counted from 0, not keys: level 1 is the row with key 2, and
    // position 2 in it is the column with key 7.
    auto* level = static_cast<KivMapI*>(symbols->getAtAbsoluteIndex(1).getPointer());
    EXPECT_STREQ(static_cast<KivSymbolI*>(level->getAtAbsoluteIndex(2).getPointer())->getName(), "");

    KivMapI* constraints = factory.makeConstraintMap("c", indexers);
    // The level tag tells what this level's cells are, here further maps, while the item type
    // tells what the innermost cells hold.
    EXPECT_EQ(constraints->getLevelTag(), KivTagMap);
    EXPECT_EQ(constraints->getItemType(), KivTagConstraintExpr);

    KivTupleSchemaI* sequence = factory.makeSequenceSolutionSchema(nullptr);
    EXPECT_EQ(sequence->getColumnCount(), 7);
    KivTupleSchemaI* interval = factory.makeIntervalSolutionSchema("I");
    EXPECT_EQ(interval->getColumnCount(), 4);

    // Maps, 12 cell sets, schemas: all handed to the adopter.
    EXPECT_EQ(made.size(), 1u + 6u + 1u + 1u + 2u);
    indexers.end();
    // The objects go in the reverse order of their adoption, and the index sets only after them,
    // since the maps are indexed by those sets.
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    delete columns;
    delete rows;
  }
  env.end();
}

TEST_F(GenerationMakersTest, GeneratedConstraintsAndTheSolverCarryTheirMarks) {
  // With "names" on, the variable shows its name in the display.
  names_ = true;
  ASSERT_TRUE(generate("dvar float+ x;\nmaximize x;\nsubject to {\n  cap: x <= 3;\n  x >= 1;\n}\n")) << out_.str();
  KivSorvoI* solver = sorvo_.getImpl();
  EXPECT_TRUE(KivQelHasAttachedModel(solver));
  // A model without a "using" clause serves the LP/MIP engine by default.
  EXPECT_EQ(KivQelGetAlgorithmMark(solver), 1);
  auto* cap = static_cast<KivExtractableI*>(element("cap").getObject());
  ASSERT_NE(cap, nullptr);
  EXPECT_STREQ(KivQelGetLabel(cap), "cap");
  ASSERT_TRUE(KivQelHasLocation(cap));
  EXPECT_EQ(KivQelGetLocation(cap)->getStartLine(), 4);
  // The environment prints modelling objects as model text.
  ASSERT_TRUE(env_.getImpl()->hasDisplayCallback());
  // Each call returns a new character array that the caller owns, hence the unique_ptr holders.
  // Two calls must give different buffers with the same text, so a later display cannot overwrite
  // an earlier one.
  std::unique_ptr<char[]> first(env_.getImpl()->getDisplayCallback()->display(cap));
  std::unique_ptr<char[]> second(env_.getImpl()->getDisplayCallback()->display(cap));
  EXPECT_NE(first.get(), second.get());
  EXPECT_STREQ(first.get(), second.get());
  EXPECT_NE(std::string(first.get()).find("x"), std::string::npos) << first.get();
}

// A variable the solver never received answers its least value; with "names" on it is warned about
// once.
TEST_F(GenerationMakersTest, UnextractedVariablesAreWarnedAboutOnce) {
  for (bool names : {true, false}) {
    SCOPED_TRACE(names);
    TearDown();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    out_.str("");
    names_ = names;
    // k occurs neither in the objective nor in a constraint, so the solver never receives it,
    // although the solve succeeds. Its value then comes from its domain 2..10, that is 2.
    ASSERT_TRUE(generate("dvar int k in 2..10;\ndvar float+ y;\nminimize y;\nsubject to { y >= 1; }\n")) << out_.str();
    ASSERT_TRUE(sorvo_.solve());
    // The value is read twice because the warning must appear at the first reading and not at the
    // second.
    for (int i = 0; i < 2; ++i) {
      KivQelElementI* k = model_->getElement("k");
      EXPECT_EQ(k->asInt(), 2);
    }
    const std::string out = out_.str();
    const auto first = out.find("GENERATE_206");
    if (names) {
      // Fatal on purpose: the next search starts at first + 1, which makes sense only when the
      // first occurrence was found.
      ASSERT_NE(first, std::string::npos) << out;
      EXPECT_EQ(out.find("GENERATE_206", first + 1), std::string::npos) << out;
    } else {
      EXPECT_EQ(first, std::string::npos) << out;
    }
  }
}

TEST_F(GenerationMakersTest, DecisionExpressionsAreNamedObjectsOfTheirOwn) {
  ASSERT_TRUE(
      generate("dvar int k in 0..10;\ndvar float+ y;\n"
               "dexpr int twice = 2 * k;\ndexpr float total = twice + y;\n"
               "maximize total;\nsubject to { total <= 7.5; y <= 1; }\n"))
      << out_.str();
  auto* twice = static_cast<KivExtractableI*>(element("twice").getObject());
  ASSERT_NE(twice, nullptr);
  // The class follows the declared type: "dexpr int" gives the integer class and "dexpr float" the
  // numeric one. The names are there even though this test leaves the setting "names" off.
  EXPECT_TRUE(twice->isType(KivIntDExprI::GetTypeInfo()));
  EXPECT_TRUE(twice->isDecisionExpr());
  EXPECT_STREQ(KivQelGetDecisionExprName(twice), "twice");
  auto* total = static_cast<KivExtractableI*>(element("total").getObject());
  EXPECT_TRUE(total->isType(KivNumDExprI::GetTypeInfo()));
  EXPECT_STREQ(KivQelGetDecisionExprName(total), "total");
  ASSERT_TRUE(sorvo_.solve());
  // With total at most 7.5 and y at most 1, k can be 3 at most, because 2 * 4 is already 8. So the
  // optimum is 2 * 3 + 1 = 7.
  EXPECT_NEAR(sorvo_.getObjValue(), 7.0, 1e-6);
  KivQelElementI* value = model_->getElement("total");
  EXPECT_NEAR(value->asNum(), 7.0, 1e-6);
}

// An indexed decision expression is one expression over its indexes, held by a light map: cells
// are made when read (with constant keys once, kept), inside aggregates over their indexes, over
// tuple keys, and one slice at a time; after the solve its cells answer their values.
TEST_F(GenerationMakersTest, IndexedDecisionExpressionsAreLightMapsOverTheirIndexes) {
  ASSERT_TRUE(
      generate("tuple Arc { string o; string d; float cost; }\n"
               "{Arc} Arcs = {<\"a\", \"b\", 2.0>, <\"b\", \"c\", 3.0>};\n"
               "range R = 1..3;\nfloat a[i in R] = 2 * i;\n"
               "dvar float+ x[R] in 0..10;\ndvar float+ z[Arcs] in 0..5;\n"
               "dexpr float d[i in R] = a[i] * x[i];\n"
               "dexpr float e[i in R][j in 1..2] = j * x[i];\n"
               "dexpr float c[t in Arcs] = t.cost * z[t];\n"
               "dexpr int k[i in R] = i;\n"
               "maximize sum(i in R) d[i] + sum(i in R, j in 1..2) e[i][j] + sum(t in Arcs) c[t] + k[2];\n"
               "subject to { forall(i in R) x[i] <= i; e[2][1] <= 1.5; c[<\"a\", \"b\", 2.0>] <= 9; }\n"))
      << out_.str();
  auto* d = dynamic_cast<KivNumExprMapLightI*>(static_cast<KivRttiEnvObjectI*>(element("d").getObject()));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->getName(), "d");
  EXPECT_EQ(d->getTotalSize(), 3);
  // The expression k[i] = i contains no variable, yet as a "dexpr int" it is still held by a light
  // map, of the integer kind.
  EXPECT_NE(dynamic_cast<KivIntExprMapLightI*>(static_cast<KivRttiEnvObjectI*>(element("k").getObject())), nullptr);
  // A cell read with a constant key is made once.
  KivQelObjectArray key(env_.getImpl(), 1);
  // The key holds one value per index, and it must be an integer as R is a range. This reads d[2].
  key.set(0, KivQelObject(KivInt{2}));
  KivQelObject two = d->getAt(key);
  EXPECT_TRUE(two.getExtractable()->isType(KivNumDExprI::GetTypeInfo()));
  // The second reading must return the same object, not an equal new one, so the pointers are
  // compared.
  EXPECT_EQ(d->getAt(key).getExtractable(), two.getExtractable());
  key.end();
  // x = (1, 1.5, 3), z = (4.5, 5): d 2 + 6 + 18, e 3 * 5.5, c 9 + 15, k 2.
  ASSERT_TRUE(sorvo_.solve());
  // The a[i] are 2, 4 and 6. The constraint on e[2][1] keeps x[2] at 1.5 instead of 2, and the one
  // on c keeps the first z at 4.5 instead of 5, so both reads with constant keys show up in the
  // optimum.
  EXPECT_NEAR(sorvo_.getObjValue(), 26 + 16.5 + 24 + 2, 1e-6);
  KivQelElementTable* table = model_->getElementTable();
  KivMapI* values = table->getNumSolutionMap("e", element("e"), model_->getSolutionGetter());
  ASSERT_NE(values, nullptr);
  // Position 1 on both levels is e[2][2], which is 2 * 1.5 = 3.
  EXPECT_NEAR(static_cast<KivMapI*>(values->getAtAbsoluteIndex(1).getPointer())->getAtAbsoluteIndex(1).getNumWord(),
              3.0, 1e-6);
  // A second request returns the map that was already filled instead of building another one.
  EXPECT_EQ(table->getNumSolutionMap("e", element("e"), model_->getSolutionGetter()), values);
}

// The builders of "all" over decision items, of indexed decision expressions and of texts make the classes asked for;
// the piecewise builder checks its arrays first.
TEST(MadrigoFactoryBuilders, CollectedMapsExpressionMapsSlotsAndTexts) {
  KivEnv env;
  {
    KivEnvI* e = env.getImpl();
    KivQelMadrigoFactory factory(e);
    std::vector<KivRttiEnvObjectI*> adopted;
    factory.setAdopter([&adopted](KivRttiEnvObjectI* object) { adopted.push_back(object); });
    auto* range = new (e) KivIntRangeI(e, 1, 3);
    auto* i = new (e) KivIntIndexI(e, "i");
    KivQelValue generator;
    generator.setObject(i->makeGenerator(new (e) KivIntCollectionConstI(e, range)));
    // A value holding a null object stands for "no key given".
    KivQelValue unkeyed;
    unkeyed.setObject(nullptr);
    KivIntVar k(env, 0, 5);
    KivNumVar x(env, 0, 5);
    // Taken before the three builders run, so that the later comparison shows exactly one tracked
    // object for each.
    const std::size_t tracked = factory.getTracked().size();
    EXPECT_EQ(factory.makeIntCollectedMap(generator, unkeyed, KivIntExprArg(k) + KivIntExprArg(i))->getType(),
              KivNumCollectedMap::IntVars);
    // The builder called decides the kind of map: integer expressions give IntVars, numeric ones
    // NumVars, and plain extractables 0.
    EXPECT_EQ(factory.makeNumCollectedMap(generator, unkeyed, KivNumExprArg(x) * KivNum{2})->getType(),
              KivNumCollectedMap::NumVars);
    EXPECT_EQ(factory.makeExtractableCollectedMap(generator, unkeyed, x.getImpl())->getType(), 0);
    EXPECT_EQ(factory.getTracked().size(), tracked + 3);
    EXPECT_THROW(factory.makeExtractableCollectedMap(generator, unkeyed, nullptr), KivWrongUsage);

    KivArray indexers(env, 1);
    indexers[0] = range;
    KivQelObjectArray indexes(e, 1);
    // The key is the index object itself and not a value, so the map is described for any i; the
    // body x + i refers to the same object.
    indexes.set(0, KivQelObject(static_cast<KivExtractableI*>(i)));
    KivAbstractMapI* map =
        factory.makeNumExprMap("d", indexers, indexes, (KivNumExprArg(x) + KivNumExprArg(i)).getImpl());
    EXPECT_NE(dynamic_cast<KivNumExprMapLightI*>(map), nullptr);
    EXPECT_STREQ(map->getName(), "d");
    EXPECT_EQ(map->getTotalSize(), 3);
    ASSERT_FALSE(adopted.empty());
    EXPECT_EQ(adopted.back(), map);
    // A map without a name is accepted, and the bare index serves as its expression.
    EXPECT_NE(dynamic_cast<KivIntExprMapLightI*>(factory.makeIntExprMap(nullptr, indexers, indexes, i)), nullptr);
    indexers.end();
    indexes.end();

    KivQelValue text;
    text.setText("12.5");
    KivSymbolExprI* symbol = factory.toSymbolExpr(text);
    EXPECT_TRUE(factory.makeSymbolToFloat(symbol)->isType(KivSymbolExprToFloatValueI::GetTypeInfo()));
    EXPECT_TRUE(factory.makeSymbolLength(symbol)->isType(KivSymbolExprLengthI::GetTypeInfo()));
    EXPECT_TRUE(factory.makeSymbolMatchAt(symbol, symbol)->isType(KivSymbolExprMatchAtI::GetTypeInfo()));

    // The arrays start empty and grow by add(). One breakpoint separates two pieces, so it needs
    // two slopes.
    KivNumExprArray points(env, 0);
    KivNumExprArray slopes(env, 0);
    points.add(KivNumExprArg(env, 2.0));
    slopes.add(KivNumExprArg(env, 1.0));
    const KivNumExprArg none;
    EXPECT_THROW(factory.makePiecewiseLinear(none, points, slopes, none, none), KivWrongUsage);
    // Here the variable is given, so only the arrays can be the reason for the exception: one
    // point with one slope. After the second slope is added the same call succeeds, also without
    // an anchor.
    EXPECT_THROW(factory.makePiecewiseLinear(KivNumExprArg(x), points, slopes, none, none), KivWrongUsage);
    slopes.add(KivNumExprArg(env, -1.0));
    EXPECT_NE(factory.makePiecewiseLinear(KivNumExprArg(x), points, slopes, none, none).getImpl(), nullptr);
    points.end();
    slopes.end();
  }
  env.end();
}

// The environment's evaluator factory makes the language runtime's evaluator; the scope guard
// deletes what it holds.
TEST(EnvironmentHooks, EvaluatorFactoryAndImplScope) {
  KivEnv env;
  {
    // The probe reports its own end through a reference, so the flag has to be declared outside
    // the scope that deletes the probe.
    struct Probe : KivDestroyableI {
      Probe(KivEnvI* env, bool& ended) : KivDestroyableI(env), ended_(ended) {}
      ~Probe() override { ended_ = true; }
      bool& ended_;
    };
    KivAdvModelEvaluatorI* evaluator = KivQelMakeEvaluator(env.getImpl());
    EXPECT_NE(dynamic_cast<KivQelModelEvaluatorI*>(evaluator), nullptr);
    delete evaluator;
    // The extra braces end the guard at once, which lets the flag be checked right after.
    bool ended = false;
    { KivQelImplScope scope(new (env.getImpl()) Probe(env.getImpl(), ended)); }
    EXPECT_TRUE(ended);
    // A guard over null is allowed and has nothing to delete when the block ends.
    KivQelImplScope empty(nullptr);
  }
  env.end();
}

TEST(SourceMarks, AlgorithmKindsAndObjectMarks) {
  KivEnv env;
  {
    KivSorvo solver(env);
    KivAlgorithmI* algorithm = solver.getImpl();
    // A solver that no model has marked answers 0.
    EXPECT_EQ(KivQelGetAlgorithmMark(algorithm), 0);
    // A null algorithm is accepted and ignored.
    KivQelSetAlgorithmMark(nullptr, 3);
    KivQelSetAlgorithmMark(algorithm, 1);
    // The two LP/MIP kinds go together and the first stays; another engine is refused.
    KivQelSetAlgorithmMark(algorithm, 2);
    EXPECT_EQ(KivQelGetAlgorithmMark(algorithm), 1);
    EXPECT_THROW(KivQelSetAlgorithmMark(algorithm, 3), KivQelAssertFailed);
    // The refused mark must leave the earlier one in place.
    EXPECT_EQ(KivQelGetAlgorithmMark(algorithm), 1);

    KivNumVar x(env, 0, 10);
    KivNumExprArg sum = KivNumExprArg(x) + KivNum{1.0};
    // A plain pointer to the sum's implementation; the handle sum stays in scope and keeps it
    // alive while its references are counted below.
    KivNumExprI* left = sum.getImpl();
    KivConstraint c = sum <= KivNum{4.0};
    KivExtractableI* object = c.getImpl();
    // The unknown location is not stored.
    KivQelSetLocation(object, &KivQelUnknownLocation);
    EXPECT_FALSE(KivQelHasLocation(object));
    // An object without a location answers the shared unknown location, so callers can use the
    // result without testing for null.
    EXPECT_EQ(KivQelGetLocation(object), &KivQelUnknownLocation);
    // Until a position is set, the object's id serves as one.
    EXPECT_EQ(KivQelGetPosition(object), object->getId());
    KivQelSetPosition(object, object->getId() + 5);
    EXPECT_EQ(KivQelGetPosition(object), object->getId() + 5);
    EXPECT_FALSE(KivQelHasLabel(object));
    EXPECT_EQ(KivQelGetLabel(object), nullptr);
    KivQelSetLabel(object, "c");
    EXPECT_STREQ(KivQelGetLabel(object), "c");
    // Operand marks hold one reference each and give it back when cleared.
    KivQelClearOperands(object);
    // The count is taken after the operands have been cleared, so a mark left by building the
    // constraint cannot distort the comparison.
    const KivInt before = left->getReferenceCount();
    // Adding the references and storing the operands are separate steps that belong together. The
    // two calls raise the count by one in total, and clearing takes that one back.
    KivQelAddReferences(left, nullptr, nullptr);
    KivQelSetOperands(object, left, nullptr, nullptr);
    EXPECT_EQ(left->getReferenceCount(), before + 1);
    EXPECT_TRUE(object->hasProperty("__QEL_left"));
    // Operands passed as null leave no property behind.
    EXPECT_FALSE(object->hasProperty("__QEL_mid"));
    KivQelClearOperands(object);
    EXPECT_EQ(left->getReferenceCount(), before);
    EXPECT_FALSE(object->hasProperty("__QEL_left"));
    // A constraint is no decision expression, so it has no such name, even though it carries a
    // label.
    EXPECT_EQ(KivQelGetDecisionExprName(object), nullptr);
  }
  env.end();
}

}  // namespace
