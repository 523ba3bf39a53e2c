// Guarded execution: each exception class becomes its report, and the runner's verdict.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/collected_map.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_collection.h"
#include "kiv/data_column.h"
#include "kiv/expr.h"
#include "kiv/generator.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/ord_value.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/sorvo.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_reports.h"
#include "kivqel/excel_exceptions.h"
#include "kivqel/private/expander.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Runs a function as the work of a guarded action.
class FunctionAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  // The counter is borrowed and must outlive the call to tryCatch; the fixture passes its own
  // member.
  FunctionAction(KivEnvI* env, std::function<void()> work, bool warning, bool fatal, const KivQelLocationI* location,
                 int* concluded)
      : TryCatchAction(env),
        work_(std::move(work)),
        warning_(warning),
        fatal_(fatal),
        location_(location),
        concluded_(concluded) {}
  // Whatever the work throws leaves from here into tryCatch, which is the code under test.
  void execute() override { work_(); }
  // Counting the calls lets the tests check that conclude runs once per action, also when an
  // exception goes on to the caller.
  void conclude(KivQelErrorHandlerI*) override { ++*concluded_; }
  KivBool isWarning() const override { return warning_ ? 1 : 0; }
  KivBool isFatal() const override { return fatal_ ? 1 : 0; }
  // A null location becomes the unknown location, so the handler gets a valid pointer; the printed
  // line then has no "at" part.
  const KivQelLocationI* getLocation() const override {
    return location_ != nullptr ? location_ : &KivQelUnknownLocation;
  }

private:
  std::function<void()> work_;
  bool warning_;
  bool fatal_;
  const KivQelLocationI* location_;
  int* concluded_;
};

// Each test runs a throwing function through run(), then compares the text the handler wrote,
// taken with lines(), and the returned verdict. The handler writes to out_, so both live for the
// whole test.
class GuardedExecutionTest : public QelEnvTest {
protected:
  void SetUp() override { handler_ = new (env()) KivQelDefaultErrorHandlerI(env(), out_); }

  // The result is 1 when the work ends normally and 0 when its exception was dealt with by the
  // handler; exceptions that the handler lets go on come out of this call.
  KivBool run(std::function<void()> work, bool warning = false, bool fatal = false,
              const KivQelLocationI* location = nullptr) {
    return handler_->tryCatch(new (env())
                                  FunctionAction(env(), std::move(work), warning, fatal, location, &concluded_));
  }
  // Taking the text also empties the stream, so each comparison sees just what was written since
  // the last one.
  std::string lines() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }

  // A collected map over a named one-dimensional map of integers.
  KivNumCollectedMapI* collected(const char* name) {
    // The map has keys 1..3 whatever its name. The sizes printed in a mismatch report come from
    // the arguments of the exception, which is why "b has 4" can appear for such a map.
    KivMapI* map = KivMapI::makeIntFromIndexer(env(), new (env()) KivIntRangeI(env(), 1, 3));
    map->setName(name);
    return new (env()) KivMapAsNumCollectedMapI(env(), map, KivNumCollectedMap::IntValues);
  }

  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_ = nullptr;
  // Grows over the whole test and is not reset, so tests compare it with a total or with a value
  // saved before.
  int concluded_ = 0;
};

TEST_F(GuardedExecutionTest, ReportsByClass) {
  // The numbers are start line, start column, end line and end column, printed as 4:2-9 when both
  // ends are on one line.
  const KivQelLocationI* at = KivQelMakeLocation(env(), 4, 2, 4, 9, "m.mod");
  KivSorvo sorvo(env_);
  KivAlgorithmI* algorithm = sorvo.getImpl();
  struct Case {
    std::function<void()> work;
    // The complete expected output with its line breaks, where an empty text means that the
    // exception is dealt with silently. A solver exception takes two lines, one for its message
    // without the closing period and line break, and one for its status.
    const char* line;
  } cases[] = {
      {[] { throw KivSorvo::Exception("Out of memory.\n", 1001); },
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: Out of memory\n"
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: SORVO status = 1001\n"},
      {[] { throw KivSorvo::Exception("no line break", -1); },
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: no line break\n"
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: SORVO status = -1\n"},
      {[] { throw KivParsingNumberMismatch("12x", 0); },
       "*** ERROR[GENERATE_113] at 4:2-9 m.mod: Cannot read \"12x\" as an integer.\n"},
      {[] { throw KivEncryptedModelException(); },
       "*** ERROR at 4:2-9 m.mod: The model is encrypted: its text and data cannot be shown.\n"},
      {[] { throw KivCollectionElementNotFoundException(KivObjectBase(KivInt(7)), 1, 1); },
       "*** ERROR[GENERATE_121] at 4:2-9 m.mod: nextc(): element 7 is not in the collection.\n"},
      {[] { throw KivOrdValueNotFoundException(KivInt(7)); },
       "*** ERROR[GENERATE_119] at 4:2-9 m.mod: Value 7 is not in the set.\n"},
      {[] { throw KivOrdValueNotFoundException(KivNum(2.5)); },
       "*** ERROR[GENERATE_119] at 4:2-9 m.mod: Value 2.5 is not in the set.\n"},
      {[&] { throw KivOrdValueNotFoundException(env()->makeSymbol("north")); },
       "*** ERROR[GENERATE_119] at 4:2-9 m.mod: Value north is not in the set.\n"},
      {[] { throw KivBadConversion(); },
       "*** ERROR[ENGINE_001] at 4:2-9 m.mod: Modelling layer exception: Bad Conversion between an integer object and "
       "a numeric object.\n"},
      {[] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED); },
       "*** ERROR[INTERFACE_050] at 4:2-9 m.mod: The run configuration is closed.\n"},
      {[] { throw KivAdvModelEvaluator::Overflow(); }, "*** ERROR at 4:2-9 m.mod: Integer overflow.\n"},
      {[] { throw KivIntExpr::KivOverflowOccurred(); }, "*** ERROR at 4:2-9 m.mod: Integer overflow.\n"},
      {[&] { throw KivAdvModelEvaluator::AggregateFilter(KivNumVar(env_, 0, 1, 2, "x").getImpl()); },
       "*** ERROR[GENERATE_033] at 4:2-9 m.mod: Aggregate x is not allowed in a filter.\n"},
      {[&] { throw KivMismatchDExprSubstitution("mismatch"); },
       "*** ERROR at 4:2-9 m.mod: Decision expression ? cannot be substituted.\n"},
      {[&] { throw KivNumCollectedMapMismatchSizeException(collected("a"), 3, collected("b"), 4, nullptr); },
       "*** ERROR[GENERATE_135] at 4:2-9 m.mod: Sizes do not match: a has 3 items, b has 4.\n"},
      {[&] {
         // The report uses the names of the last two arguments, the unbound one first: i is not
         // bound in x. The collected map does not appear in it.
         throw KivNumCollectedMapUnboundException(collected("a"), KivNumVar(env_, 0, 1, 2, "x").getImpl(),
                                                  KivNumVar(env_, 0, 1, 2, "i").getImpl());
       },
       "*** ERROR[GENERATE_138] at 4:2-9 m.mod: i is not bound in x.\n"},
      {[] { throw KivQelHandledError(); }, ""},
      {[&] { throw KivAlgorithm::CannotChangeException(algorithm); }, ""},
  };
  for (const Case& c : cases) {
    // The verdict is 0 for the silent cases too: printing nothing does not count as success.
    EXPECT_EQ(run(c.work, false, false, at), 0);
    EXPECT_EQ(lines(), c.line);
  }
  // A symbol value that is null is a usage error of the report itself.
  EXPECT_THROW(
      KivQelErrorReports::report(*handler_, KivOrdValueNotFoundException(static_cast<KivSymbolI*>(nullptr)), at, false),
      KivWrongUsage);
  EXPECT_EQ(run([] {}), 1);
  // One conclude for each case and one for the empty work above; the direct call of report() does
  // not pass through tryCatch and adds none.
  EXPECT_EQ(concluded_, static_cast<int>(std::size(cases)) + 1);
}

// The CP solver's exceptions: presolve problems one report each, the others by their own texts.
TEST_F(GuardedExecutionTest, ReportsOfTheCPSolver) {
  const KivQelLocationI* at = KivQelMakeLocation(env(), 4, 2, 4, 9, "m.mod");
  // Must stay open until the last case has run, since the cases use its message manager and its
  // implementation object.
  KivCP cp(env_);
  // Stands in for the objects the exceptions name, such as the state function; the reports need
  // just its name.
  KivIntVar x(env_, 0, 5, "x");
  struct Case {
    std::function<void()> work;
    const char* line;
  } cases[] = {
      {[&] {
         // Both problems are collected first and leave in a single exception from raiseErrors(),
         // which the handler prints as one line per problem. The order of the lines is the order
         // of reporting.
         ZovMessageManager* messages = cp.getImpl()->getMessageManager();
         messages->report<127>(ZovLaLocation{}, 3, 2);
         messages->report<127>(ZovLaLocation{}, 7, 1);
         messages->raiseErrors();
       },
       "*** ERROR[ENGINE_007] at 4:2-9 m.mod: CP presolve: Interval (3, 2) is empty.\n"
       "*** ERROR[ENGINE_007] at 4:2-9 m.mod: CP presolve: Interval (7, 1) is empty.\n"},
      {[&] { throw KivCP::IntervalInconsistent(x.getImpl(), 1); },
       "*** ERROR[ENGINE_004] at 4:2-9 m.mod: The CP model is inconsistent: min end is greater than max end\n"},
      {[&] { throw KivCP::ModelInconsistent(x.getImpl()); },
       "*** ERROR[ENGINE_004] at 4:2-9 m.mod: The CP model is inconsistent: x\n"},
      {[&] { throw KivCP::StateFunctionNoTriangularInequality(x.getImpl(), 1, 3, 2); },
       "*** ERROR[ENGINE_005] at 4:2-9 m.mod: The transition distance of state function x does not satisfy the "
       "triangular inequality for the states 1, 3 and 2.\n"},
      {[&] { throw KivTransitionDistanceTupleException(cp.getImpl(), x.getImpl(), 1, 2, -4); },
       "*** ERROR[GENERATE_137] at 4:2-9 m.mod: Negative transition distance 1, 2, -4 in x.\n"},
      {[&] { throw KivCP::MetaConstraintNotAllowed(-1, "allDifferent(x)"); },
       "*** ERROR[ENGINE_006] at 4:2-9 m.mod: Constraint allDifferent(x) cannot be used inside a meta-constraint.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.work, false, false, at), 0);
    EXPECT_EQ(lines(), c.line);
  }
  cp.end();
}

// Cells of ints, numbers and symbols (for texts) in this environment.
struct CellValue {
  // The constructors are implicit so that a braced list can mix kinds, as in {1, "a", 0.5}. The
  // literal decides the kind of cell: 1 makes an integer cell and 1.0 a numeric one.
  CellValue(int v) : cell(KivTupleCell::makeInt(v)) {}
  CellValue(double v) : cell(KivTupleCell::makeNum(v)) {}
  // A symbol needs the environment, which is not at hand here, so the text is kept and cells()
  // makes the symbol later.
  CellValue(const char* text) : text(text) {}
  // Not used when text is set; the zeros merely give it a starting value.
  KivTupleCell cell{0, 0};
  const char* text = nullptr;
};

class TupleReportTest : public GuardedExecutionTest {
protected:
  // Lists the cells in column order, with the columns of a nested tuple written flat: {1, 2, 2.5}
  // fills an id and a pair, and is reported as <1, <2, 2.5>>.
  std::unique_ptr<KivTupleCellArrayI> cells(std::initializer_list<CellValue> values) {
    KivEnvI* e = env();
    std::unique_ptr<KivTupleCellArrayI> array(new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 0));
    for (const CellValue& v : values) array->add(v.text ? KivTupleCell::makeAny(e->makeSymbol(v.text)) : v.cell);
    return array;
  }
  // Adds a tuple of the values to the set, with the key check.
  void add(KivTupleSetI* set, std::initializer_list<CellValue> values) { set->addCells(cells(values).get(), 1); }
  // (key id int, name symbol, weight float)
  KivTupleSetI* rows(const char* name) {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addIntColumn("id");
    schema->addSymbolColumn("name");
    schema->addNumColumn("weight");
    // The key is id alone, so a second tuple with id 1 is a duplicate key even if its name and
    // weight differ.
    schema->setKeyProperty("id");
    auto* set = new (env()) KivTupleSetI(env(), schema);
    // A set left without a name is reported by its contents instead, which the anonymous cases
    // check.
    if (name != nullptr) set->setName(name);
    return set;
  }
};

// Duplicate keys and tuples and unknown references raised by the tuple sets themselves: the
// collection, then the offending tuple as a free tuple, or the offending reference.
TEST_F(TupleReportTest, DuplicatesAndUnknownReferences) {
  const KivQelLocationI* at = KivQelMakeLocation(env(), 3, 1, 3, 8, "t.mod");
  KivTupleSetI* keyed = rows("Rows");
  add(keyed, {1, "a", 0.5});
  KivTupleSetI* anonymous = rows(nullptr);
  add(anonymous, {1, "a", 0.5});
  // (from int, to {string}) without keys; nested (id int, pair tuple (a int, b float)).
  auto* plainSchema = new (env()) KivTupleSchemaI(env(), nullptr);
  plainSchema->addIntColumn("from");
  plainSchema->addSymbolColumn("to");
  auto* plain = new (env()) KivTupleSetI(env(), plainSchema);
  plain->setName("Arcs");
  // This schema has no key, so the duplicate report for this set shows the whole tuple and not a
  // key.
  add(plain, {4, "x"});
  auto* pairSchema = new (env()) KivTupleSchemaI(env(), nullptr);
  pairSchema->addIntColumn("a");
  pairSchema->addNumColumn("b");
  auto* nestedSchema = new (env()) KivTupleSchemaI(env(), nullptr);
  nestedSchema->addIntColumn("id");
  nestedSchema->addTupleColumn(pairSchema, "pair");
  auto* nested = new (env()) KivTupleSetI(env(), nestedSchema);
  nested->setName("Nested");
  add(nested, {1, 2, 2.5});
  // Reference columns: the value column of Rows and of an anonymous set, the name column of Rows.
  auto* allowed = new (env()) KivIntSetI(env(), false);
  // Holds 1 alone: the id already in Rows is covered, and the 7 added later is not.
  allowed->add(KivInt(1));
  allowed->setName("Allowed");
  auto* ids = static_cast<KivIntDataColumnI*>(keyed->getColumn(0));
  // Renames the column from id to ids, and the report of the unknown reference must show the new
  // name.
  ids->setName("ids");
  // Left without a name on purpose of the expected text: a symbol set without one is printed as
  // {*}.
  auto* names = new (env()) KivAnySetI(env(), false);
  names->add(static_cast<KivAny>(env()->makeSymbol("a")));
  auto* nameColumn = static_cast<KivAnyDataColumnI*>(anonymous->getColumn(1));
  // Stays empty, so whatever weight is added once the reference is set must be refused.
  auto* weights = new (env()) KivNumSetI(env(), false);
  weights->setName("Weights");
  auto* weightColumn = static_cast<KivNumDataColumnI*>(anonymous->getColumn(2));

  // The cases share the sets and change them, so their order matters: the references are set in
  // the later cases, after the duplicate checks have run on columns without them.
  struct Case {
    std::function<void()> work;
    const char* line;
  } cases[] = {
      {[&] {
         // The set itself finds the clash and throws; the report shows just the key, <1>, and not
         // the rest of the tuple.
         add(keyed, {1, "b", 0.5});
       },
       "*** ERROR[INTERFACE_055] at 3:1-8 t.mod: Duplicate key in Rows: <1>.\n"},
      {[&] {
         add(anonymous, {1, "b", 0.5});
       },
       "*** ERROR[INTERFACE_055] at 3:1-8 t.mod: Duplicate key in {{int:1 any:a num:0.5 }\n}: <1>.\n"},
      {[&] {
         // Thrown by hand, with cells that are destroyed before the handler reports, so the
         // exception has to take what it needs when it is built. Texts inside a tuple are printed
         // in quotes.
         throw KivTupleCollection::DuplicatedTuple(plain, cells({4, "x"}).get(), 0);
       },
       "*** ERROR[INTERFACE_058] at 3:1-8 t.mod: Duplicate tuple in Arcs: <4, \"x\">.\n"},
      {[&] {
         throw KivTupleCollection::DuplicatedTuple(nested, cells({1, 2, 2.5}).get(), 0);
       },
       "*** ERROR[INTERFACE_058] at 3:1-8 t.mod: Duplicate tuple in Nested: <1, <2, 2.5>>.\n"},
      {[&] {
         ids->setReferencedCollection(allowed);
         // The id 7 is new in the set, so the key check has nothing to object to and the missing
         // reference is what gets reported.
         add(keyed, {7, "c", 1.0});
       },
       "*** ERROR[INTERFACE_056] at 3:1-8 t.mod: ids: 7 is not in Allowed.\n"},
      {[&] {
         nameColumn->setReferencedCollection(names);
         // A single value is printed without quotes, unlike a text inside a tuple.
         add(anonymous, {2, "zz", 0.5});
       },
       "*** ERROR[INTERFACE_056] at 3:1-8 t.mod: name: zz is not in {*}.\n"},
      {[&] {
         weightColumn->setReferencedCollection(weights);
         // The name column still refers to the set of names from the case before, so the name has
         // to be "a" for the weight to be the one reference that fails.
         add(anonymous, {3, "a", 2.25});
       },
       "*** ERROR[INTERFACE_056] at 3:1-8 t.mod: weight: 2.25 is not in Weights.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.work, false, false, at), 0);
    EXPECT_EQ(lines(), c.line);
  }
  // A reference into a tuple set: the referencing set's name, the referenced set, the tuple.
  std::unique_ptr<KivTupleCellArrayI> key = cells({9});
  // The offending tuple is a single cell here, printed as <9>; key is a named variable and
  // outlives both exceptions made from it.
  const KivTupleCollection::UnknownReference reference(plain, keyed, key.get());
  // The action is marked as a warning, which changes the word at the start of the line but not the
  // key or the text.
  run([&] { throw reference; }, true, false, at);
  EXPECT_EQ(lines(), "*** WARNING[INTERFACE_056] at 3:1-8 t.mod: Arcs: <9> is not in Rows.\n");
  // Without a referencing set there is no name to print, and the report puts a question mark in
  // its place.
  const KivTupleCollection::UnknownReference unnamed(nullptr, keyed, key.get());
  run([&] { throw unnamed; }, false, false, at);
  EXPECT_EQ(lines(), "*** ERROR[INTERFACE_056] at 3:1-8 t.mod: ?: <9> is not in Rows.\n");
  // A tuple the evaluator did not find (the exception keeps its own copy of the cells), and a
  // slicing the tuple set refuses.
  run([&] { throw KivAdvModelEvaluator::NotFoundTuple(*cells({2, "z", 1.5}), keyed); }, false, false, at);
  EXPECT_EQ(lines(), "*** ERROR[GENERATE_105] at 3:1-8 t.mod: Tuple <2, \"z\", 1.5> not found in Rows.\n");
  run([&] { throw KivTupleSetI::QEL3213(keyed); }, false, false, at);
  EXPECT_EQ(lines(), "*** ERROR at 3:1-8 t.mod: Tuple set Rows cannot be sliced: Rows.\n");
}

TEST_F(GuardedExecutionTest, OwnLocationWinsAndWarningsAreWarnings) {
  const KivQelLocationI* action = KivQelMakeLocation(env(), 1, 1, 1, 5, "a.mod");
  const KivQelLocationI* own = KivQelMakeLocation(env(), 2, 1, 2, 5, "b.mod");
  // The exception carries its own place in b.mod, and that is printed although the action names
  // a.mod. The next call has none of its own and falls back to the place of the action.
  run([&] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED, own); }, true, false, action);
  run([&] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED); }, true, false, action);
  EXPECT_EQ(lines(),
            "*** WARNING[INTERFACE_050] at 2:1-5 b.mod: The run configuration is closed.\n"
            "*** WARNING[INTERFACE_050] at 1:1-5 a.mod: The run configuration is closed.\n");
  // With warnings silenced nothing is printed.
  handler_->setMaxWarnings(-1);
  // Raises an exception that would print a line as an error; as a warning it is held back by the
  // limit of -1.
  run([] { throw KivParsingNumberMismatch("x", 1); }, true);
  EXPECT_EQ(lines(), "");
}

TEST_F(GuardedExecutionTest, RethrowsAndFatalActions) {
  // A plain modelling-layer exception is printed and still goes on.
  EXPECT_THROW(run([] { throw KivException("plain"); }), KivException);
  // No location was given to run(), so the line goes from the key straight to the text.
  EXPECT_EQ(lines(), "*** ERROR[ENGINE_001]: Modelling layer exception: plain\n");
  // A fatal action turns it into the unhandled error instead.
  EXPECT_THROW(run([] { throw KivException("plain"); }, false, true), KivQelUnhandledError);
  // The same exception in an action that is not fatal prints nothing and gives 0; a fatal action
  // may not end that quietly.
  EXPECT_THROW(run([] { throw KivQelHandledError(); }, false, true), KivQelUnhandledError);
  // Any other exception goes on after conclude.
  const int before = concluded_;
  EXPECT_THROW(run([] { throw std::runtime_error("x"); }), std::runtime_error);
  // The action is concluded before a foreign exception leaves, so cleanup placed there also
  // happens on this path.
  EXPECT_EQ(concluded_, before + 1);
  // A null action runs nothing and gives the verdict of a failure.
  EXPECT_EQ(handler_->tryCatch(nullptr), 0);
}

TEST_F(GuardedExecutionTest, AbortPassingARunIsNotRaisedAgain) {
  EXPECT_THROW(run([] { throw KivQelAbort(); }), KivQelAbort);
  // The handler remembers that the abort has already gone through to the caller. The warning
  // reported next is therefore printed as usual and does not throw the abort a second time.
  EXPECT_EQ(handler_->getAbortState(), KivQelErrorHandlerI::AbortPassed);
  handler_->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(lines(), "*** WARNING: The model is encrypted: its text and data cannot be shown.\n");
}

// Every exception class the handler reports has its own row in the report table, and the table has no
// other rows; a class without a row of its own is reported by the row of the class it derives from.
TEST_F(GuardedExecutionTest, EveryReportedExceptionClassHasItsRow) {
  // Kept by hand next to the table: a class that gains or loses its row there has to be added or
  // removed here too.
  const std::type_info* reported[] = {
      &typeid(KivCP::PresolveException),
      &typeid(KivTransitionDistanceTupleException),
      &typeid(KivCP::ModelInconsistent),
      &typeid(KivCP::StateFunctionNoTriangularInequality),
      &typeid(KivCP::MetaConstraintNotAllowed),
      &typeid(KivAlgorithm::CannotExtractException),
      &typeid(KivAlgorithm::CannotChangeException),
      &typeid(KivMapOutOfBoundException),
      &typeid(KivInvalidExpression),
      &typeid(KivMapsDimensionException),
      &typeid(KivSorvo::Exception),
      &typeid(KivGenerator::Exception),
      &typeid(KivCollectionElementNotFoundException),
      &typeid(KivOperatorNextElementNotFoundException),
      &typeid(KivOrdValueNotFoundException),
      &typeid(KivEncryptedModelException),
      &typeid(KivIndexOutOfBoundsException),
      &typeid(KivIntExpr::KivOverflowOccurred),
      &typeid(KivAdvModelEvaluator::Overflow),
      &typeid(KivAdvModelEvaluator::AggregateFilter),
      &typeid(KivAdvModelEvaluator::NotFoundTuple),
      &typeid(KivTupleSetI::QEL3213),
      &typeid(KivMismatchDExprSubstitution),
      &typeid(KivNumCollectedMapOutOfBoundException),
      &typeid(KivNumCollectedMapUnboundException),
      &typeid(KivExtractableCollectedMapUnboundException),
      &typeid(KivNumCollectedMapMismatchSizeException),
      &typeid(KivNumCollectedMapRangeException),
      &typeid(KivParsingNumberMismatch),
      &typeid(KivDataCollection::ImmutableException),
      &typeid(KivTupleCollection::DuplicatedKey),
      &typeid(KivTupleCollection::DuplicatedTuple),
      &typeid(KivTupleCollection::UnknownReference),
      &typeid(KivIntDataColumnI::UnknownReference),
      &typeid(KivNumDataColumnI::UnknownReference),
      &typeid(KivAnyDataColumnI::UnknownReference),
      &typeid(KivModelEvaluator::Unbound),
      &typeid(KivExcelBadFormatException),
      &typeid(KivExcelCellErrorException),
      &typeid(KivExcelNotEnoughMemoryException),
  };
  const auto rows = KivQelExceptionReports::rows();
  // Equal sizes, together with exactly one row found for each listed class below, leave no room in
  // the table for a class that is not listed, as long as the list names no class twice.
  EXPECT_EQ(rows.size(), std::size(reported));
  for (const std::type_info* type : reported) {
    int found = 0;
    for (const KivQelExceptionReports::Row& row : rows) found += *row.type == *type ? 1 : 0;
    // Zero means that the class has lost its row, and two that a second row was added for it.
    EXPECT_EQ(found, 1) << type->name();
  }
  // Classes found through the class they derive from, and classes that are not reported.
  const KivGenerator::OutOfScope outOfScope(nullptr, nullptr);
  ASSERT_NE(KivQelExceptionReports::find(outOfScope), nullptr);
  // OutOfScope has no row, so the search goes up to the class it derives from and returns the row
  // of that one.
  EXPECT_EQ(*KivQelExceptionReports::find(outOfScope)->type, typeid(KivGenerator::Exception));
  const KivOrdValueNotFoundException ord(KivInt(1));
  ASSERT_NE(KivQelExceptionReports::find(ord), nullptr);
  EXPECT_EQ(*KivQelExceptionReports::find(ord)->type, typeid(KivOrdValueNotFoundException));
  // No row does not mean no output: ReportsByClass shows this exception printed with the general
  // modelling layer text and the verdict 0.
  EXPECT_EQ(KivQelExceptionReports::find(KivBadConversion()), nullptr);
  EXPECT_EQ(KivQelExceptionReports::find(KivQelHandledError()), nullptr);
}

}  // namespace
