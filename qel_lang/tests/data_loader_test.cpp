// The element loader and its value loaders: data texts against elements built here, with the
// values they store and the diagnostics they give.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/data_source.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/data_parser.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/tuple_cell_array_with_pointer.h"
#include "kivqel/qel.h"

namespace {

// The elements of a model being generated, as far as the loader sees them.
class TestStore : public KivQelDataElementStoreI {
public:
  // A declared element with its type and, for collections, the object the loader fills in place.
  // While resolved is false the element is still waiting for its data; getPending refuses it
  // afterwards.
  struct Entry {
    KivQelValue value;
    bool resolved = false;
  };

  // Opens an element for loading. Declaring a name again clears its resolved flag, which is how a
  // test loads the same element twice. The object itself is not touched, so rows or items from an
  // earlier load are still in it; without an object the entry keeps the value it had.
  void declare(const char* name, const KivQelType* type, void* object = nullptr) {
    Entry& entry = entries_[name];
    entry.resolved = false;
    if (object != nullptr) entry.value.setObject(object);
    entry.value.setType(type);
  }
  // Gives an element its value ahead of any data text. Unlike define it adds nothing to the
  // defined list, so such elements do not show in what load answers.
  void resolve(const char* name, const KivQelValue& value) {
    entries_[name].value = value;
    entries_[name].resolved = true;
  }
  bool isResolved(const char* name) { return entries_.at(name).resolved; }
  // Throws std::out_of_range for a name that was not declared, where operator[] would quietly add
  // an empty entry.
  const KivQelValue& valueOf(const char* name) { return entries_.at(name).value; }

  // The lookup behind an assignment: the element must exist and must not have its value yet. This
  // is where the second f in "f = 1.5; f = 2.5;" is refused, while the first one stays stored.
  KivQelValue getPending(const char* name) override {
    Entry& entry = find(name);
    if (entry.resolved) raise(KivQelKeyId::GENERATE_208_ELEMENT_ALREADY_RESOLVED, name);
    return entry.value;
  }
  KivQelValue getAny(const char* name) override { return find(name).value; }
  KivQelValue get(const char* name) override { return find(name).value; }
  // The lookup is made for its exception on an unknown name. Known names answer null, because this
  // store has values and no element objects.
  KivQelElementI* getElement(const char* name) override {
    find(name);
    return nullptr;
  }
  // Marks the element as resolved and logs its name, so "x = 3; f = 2;" leaves "x f" in defined.
  // The log follows the order in which the elements were completed.
  void define(const char* name, const KivQelValue& value) override {
    find(name).value = value;
    find(name).resolved = true;
    defined += std::string(defined.empty() ? "" : " ") + name;
  }
  void redefine(const char* name, const KivQelValue& value) override { define(name, value); }
  // Chooses the set class by item type: integers and floats have their own, and the rest, strings
  // included, go to the set of any values. The choice must agree with the class a test casts
  // lastSet back to, since void* carries no type.
  void* makeSet(const KivQelType* setType) override {
    const KivQelType* items = setType->asSet()->getItemType();
    if (items->isInt()) return made(new (env_) KivIntSetI(env_, true));
    if (items->isFloat()) return made(new (env_) KivNumSetI(env_, true));
    return made(new (env_) KivAnySetI(env_, true));
  }
  // Makes the map that holds an array inside a tuple, seen as a collection so that it can sit in a
  // collection column. Null means that the model has no such arrays, which the loader reports as
  // DATA_014. The names are logged in the order of the requests, which shows the order in which
  // components are read.
  KivDiscreteDataCollectionI* makeArrayComponent(const KivQelType* arrayType, const char* name) override {
    if (!arrays) return nullptr;
    arrayNames += std::string(arrayNames.empty() ? "" : " ") + name;
    // The array of indexers is needed only while the map is being made, so it is ended right
    // after. The map has the single dimension arrayIndexer, which a test must set before it loads
    // a tuple with an array component.
    KivArray indexers(KivEnv(env_), 0);
    indexers.add(arrayIndexer);
    const bool integer = arrayType->asArray()->getItemType()->isInt();
    KivMapI* map = KivMapI::makeFromIndexSets(env_, indexers, integer ? KivTagInt : KivTagNum);
    indexers.end();
    KivDiscreteDataCollectionI* collection;
    if (integer)
      collection = KivQelMadrigoFactory::makeIntMapAsCollection(env_, map);
    else
      collection = KivQelMadrigoFactory::makeNumMapAsCollection(env_, map);
    // The deletion is queued with the fixture's own, so the collection lives until TearDown and
    // can still be read through the tuple after the load.
    owned_->push_back([collection] { delete collection; });
    return collection;
  }
  bool hasDataChecks() const override { return dataChecks; }
  bool hasWarnings() const override { return warnings; }

  std::string defined;
  bool warnings = true;
  bool dataChecks = true;
  bool arrays = true;
  KivDiscreteDataCollectionI* arrayIndexer = nullptr;
  std::string arrayNames;
  void* lastSet = nullptr;
  KivEnvI* env_ = nullptr;
  // Belongs to the fixture. SetUp must set it along with env_ before the loader asks for a set or
  // an array, as both makers use them without a check.
  std::vector<std::function<void()>>* owned_ = nullptr;

private:
  // Being a template, it captures the concrete pointer type, so the queued delete runs on the real
  // set class and not on void*. It also keeps the latest set in lastSet for tests that have no
  // other way to reach it.
  template <class T>
  void* made(T* set) {
    owned_->push_back([set] { delete set; });
    lastSet = set;
    return set;
  }
  // Throws the same kind of exception for the lookups that fail. During parsing these come out as
  // ordinary reports with a place, such as "GENERATE_200-ELEMENT_UNDEFINED [nope] @1:1".
  [[noreturn]] static void raise(KivQelKeyId key, const char* name) {
    KivQelExceptionImpl error(key);
    error.addStringArgument(name);
    throw error;
  }
  // Looks up without inserting, so a misspelt name in a data text raises an error and does not
  // become a new element. The reference stays valid while other entries are added, as std::map
  // does not move its nodes.
  Entry& find(const char* name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) raise(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, name);
    return it->second;
  }
  std::map<std::string, Entry> entries_;
};

// Fixture with one element for each form of data the loader handles. Tests load a text into these
// elements through load and then read the objects through the pointers below. Several tests
// rebuild the whole fixture between texts, so SetUp must work on a repeated call.
class DataLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    KivEnvI* e = env();
    // The store is handed the environment and the deletion queue first. A rebuilt fixture starts
    // from a new TestStore whose pointers are null, so these two lines are needed again on each
    // SetUp.
    store_.env_ = e;
    store_.owned_ = &owned_;
    store_.declare("x", &KivQelTypeInt);
    store_.declare("f", &KivQelTypeFloat);
    store_.declare("s", &KivQelTypeString);
    // A decision variable has a type that takes no data: assigning to it gives DATA_017.
    store_.declare("v", &KivQelTypeDvarInt);
    // a: int[1..3]; c: float[{"p","q"}]; m: int[1..2][1..3].
    a_ = map("a", {ints({1, 2, 3})}, KivTagInt);
    store_.declare("a", keep(new (e) KivQelArrayType(e, &KivQelTypeInt, &KivQelTypeRange)), a_);
    // The positions follow the order of the index set, p at 0 and q at 1, whatever order a text
    // names them in.
    c_ = map("c", {symbols({"p", "q"})}, KivTagNum);
    store_.declare("c", keep(new (e) KivQelArrayType(e, &KivQelTypeFloat, &KivQelTypeStringSet)), c_);
    m_ = map("m", {ints({1, 2}), ints({1, 2, 3})}, KivTagInt);
    // The type of m is an array of arrays, while its storage is one map with two index sets. The
    // inner type is made first because the outer one refers to it.
    auto* inner = keep(new (e) KivQelArrayType(e, &KivQelTypeInt, &KivQelTypeRange));
    store_.declare("m", keep(new (e) KivQelArrayType(e, inner, &KivQelTypeRange)), m_);
    // Sets of each item kind.
    is_ = keep(new (e) KivIntSetI(e, true));
    store_.declare("is", &KivQelTypeIntSet, is_);
    fs_ = keep(new (e) KivNumSetI(e, true));
    store_.declare("fs", &KivQelTypeFloatSet, fs_);
    ss_ = keep(new (e) KivAnySetI(e, true));
    store_.declare("ss", &KivQelTypeStringSet, ss_);
    // Tuples <int x, string y>: a tuple set, a tuple element (its buffer commits to a second set)
    // and a float array indexed by a tuple set holding <1 "a"> and <2 "b">.
    auto* pt = keep(new (e) KivQelTupleType(e));
    pt->addComponent(&KivQelTypeInt, "x", false);
    pt->addComponent(&KivQelTypeString, "y", false);
    pt->close();
    auto* tupleSetType = keep(new (e) KivQelSetType(e, pt));
    ts_ = tupleSet();
    // The store passes objects as void*, so the set is first converted to the KivTupleCollectionI
    // pointer. The address of a base class may differ from that of the whole object, and a void*
    // can only be read back as the type it was made from.
    store_.declare("ts", tupleSetType, static_cast<KivTupleCollectionI*>(ts_));
    // The tuple element t has a set of its own, so its size tells how many tuples were committed
    // for t, apart from those of ts.
    tupleElementSet_ = tupleSet();
    store_.declare("t", pt, new (e) KivTupleBufferI(e, tupleElementSet_, -1));
    KivTupleSetI* index = tupleSet();
    for (auto [x, y] : {std::pair<KivInt, const char*>{1, "a"}, {2, "b"}}) {
      // Position -1 makes a buffer for a new row; commit adds it to the index. <1 "a"> therefore
      // gets position 0 and <2 "b"> position 1, and the items of w are stored in that order.
      KivTupleBufferI row(e, index, -1);
      row.setIntValue(0, x);
      row.setAnyValue(1, e->makeSymbol(y));
      row.commit();
    }
    w_ = map("w", {index}, KivTagNum);
    // Tuples with a set component and with an array of strings: <int x, {int} s>, <int x, string a[]>.
    auto* withSet = keep(new (e) KivQelTupleType(e));
    withSet->addComponent(&KivQelTypeInt, "x", false);
    withSet->addComponent(&KivQelTypeIntSet, "s", false);
    withSet->close();
    // The columns repeat the components of the tuple type in the same order and of matching kinds,
    // since components are addressed by column number.
    auto* setSchema = new (e) KivTupleSchemaI(e, "ws");
    setSchema->addIntColumn("x");
    setSchema->addIntCollectionColumn("s");
    withSets_ = new (e) KivTupleSetI(e, setSchema);
    store_.declare("tws", keep(new (e) KivQelSetType(e, withSet)), static_cast<KivTupleCollectionI*>(withSets_));
    auto* withArray = keep(new (e) KivQelTupleType(e));
    withArray->addComponent(&KivQelTypeInt, "x", false);
    withArray->addComponent(keep(new (e) KivQelArrayType(e, &KivQelTypeString, &KivQelTypeRange)), "a", false);
    withArray->close();
    // The type has an array of strings but the object is ts_, whose schema has no such column.
    // That is enough here because the text loaded into twa is refused as soon as the array is met.
    store_.declare("twa", keep(new (e) KivQelSetType(e, withArray)), static_cast<KivTupleCollectionI*>(ts_));
    // Nested tuples: <int x, <int a, string b> p>.
    auto* innerTuple = keep(new (e) KivQelTupleType(e));
    innerTuple->addComponent(&KivQelTypeInt, "a", false);
    innerTuple->addComponent(&KivQelTypeString, "b", false);
    innerTuple->close();
    auto* outerTuple = keep(new (e) KivQelTupleType(e));
    outerTuple->addComponent(&KivQelTypeInt, "x", false);
    outerTuple->addComponent(innerTuple, "p", false);
    outerTuple->close();
    auto* innerSchema = new (e) KivTupleSchemaI(e, "in");
    innerSchema->addIntColumn("a");
    innerSchema->addSymbolColumn("b");
    auto* outerSchema = new (e) KivTupleSchemaI(e, "out");
    outerSchema->addIntColumn("x");
    // The sub-tuple is one column of the outer schema, yet a positional tuple counts its parts one
    // by one: x, a and b make three.
    outerSchema->addTupleColumn(innerSchema, "p");
    nested_ = new (e) KivTupleSetI(e, outerSchema);
    store_.declare("tn", keep(new (e) KivQelSetType(e, outerTuple)), static_cast<KivTupleCollectionI*>(nested_));
    // {int}[1..2].
    as_ = map("as", {ints({1, 2})}, KivTagIntCollection);
    // The items of this map are themselves sets of integers, one for each index, which the loader
    // obtains from makeSet.
    store_.declare("as", keep(new (e) KivQelArrayType(e, &KivQelTypeIntSet, &KivQelTypeRange)), as_);
    store_.declare("w", keep(new (e) KivQelArrayType(e, &KivQelTypeFloat, tupleSetType)), w_);
    // Two elements that have their values before any text is read: a string, which may be used as
    // a string argument, and an integer, which may not. The string also serves to test an
    // assignment to a resolved element.
    store_.resolve("name", [&] {
      KivQelValue text;
      text.setText("db.sqlite");
      text.setType(&KivQelTypeString);
      return text;
    }());
    store_.resolve("count", [] {
      KivQelValue number;
      number.setInt(4);
      number.setType(&KivQelTypeInt);
      return number;
    }());
  }
  // Deletes in the reverse order of creation, because later objects refer to earlier ones: maps to
  // their index sets, array types to their item types. The environment ends last, as the objects
  // were allocated from it. The queue itself is not emptied here.
  void TearDown() override {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)();
    env_.end();
  }
  KivEnvI* env() const { return env_.getImpl(); }
  // Queues the deletion of an object and gives the same pointer back, so it can wrap a new
  // expression in place. An object must be passed at most once, or it would be deleted twice.
  template <class T>
  T* keep(T* object) {
    owned_.push_back([object] { delete object; });
    return object;
  }
  KivIntSetI* ints(std::initializer_list<KivInt> values) {
    auto* set = keep(new (env()) KivIntSetI(env(), true));
    for (KivInt v : values) set->add(v);
    return set;
  }
  KivAnySetI* symbols(std::initializer_list<const char*> values) {
    auto* set = keep(new (env()) KivAnySetI(env(), true));
    for (const char* v : values) set->add(env()->makeSymbol(v));
    return set;
  }
  // Gives each set a schema of its own with the columns x and y of the tuple type. The result is
  // not queued in owned_.
  KivTupleSetI* tupleSet() {
    auto* schema = new (env()) KivTupleSchemaI(env(), "pt");
    schema->addIntColumn("x");
    schema->addSymbolColumn("y");
    return new (env()) KivTupleSetI(env(), schema);
  }
  // Makes a map with one dimension for each indexer, in the order given. The index sets must hold
  // their items already, as they determine the cells. The name is what reports show, for example
  // [a] in the warning about a partial array.
  KivMapI* map(const char* name, std::initializer_list<KivDiscreteDataCollectionI*> indexers, std::int32_t tag) {
    KivArray array(KivEnv(env()), 0);
    for (KivDiscreteDataCollectionI* indexer : indexers) array.add(indexer);
    KivMapI* made = keep(KivMapI::makeFromIndexSets(env(), array, tag));
    array.end();
    made->setName(name);
    return made;
  }

  // Loads the text; answers the reports, after the stored elements.
  // numberRuns: whether the scanner reads a run of numbers as one token.
  std::string load(const std::string& text, bool numberRuns = true) {
    // Each call has a new error handler, loader and parser, so a failed text leaves nothing in
    // them for the next one. What does carry over is the store: an element that was loaded stays
    // resolved until it is declared again.
    RecordingErrorHandler errors(env());
    std::string out;
    {
      KivQelDataElementLoader loader(env(), &store_, &errors);
      KivQelDataFileReaderI source(env(), "t.dat");
      loader.setDataSource(&source, false);
      KivQelDataParser parser(&errors, &loader);
      parser.getScanner().setNumberRuns(numberRuns);
      std::istringstream in(text);
      parser.parse(in, "t.dat");
      try {
        // Ending the source is done outside the parser, so an exception from it is caught here and
        // turned into a report without a place. It comes after the reports made while parsing.
        loader.endDataSource(&source);
      } catch (const KivQelExceptionImpl& e) {
        KivQelMessageImpl message(e.getMessageImpl());
        errors.reportError(message, nullptr);
      }
    }
    // Read once the loader and the parser are destroyed. The answer is the stored names, then " |
    // " before each report: "f | error ..." means that f was stored and something failed as well,
    // and an answer starting with " | " means that nothing was stored.
    out = store_.defined;
    if (!errors.reports.empty()) {
      for (const std::string& report : errors.reports) out += " | " + report;
    }
    // Cleared so that the next load answers only its own names.
    store_.defined.clear();
    return out;
  }
  template <class T>
  static std::string shown(const T* collection) {
    std::ostringstream out;
    collection->display(out);
    return out.str();
  }

  // The environment, the queue of deletions and the store that uses both. The pointers below own
  // nothing: they refer to objects made in SetUp and are invalid after TearDown until SetUp runs
  // again.
  KivEnv env_;
  std::vector<std::function<void()>> owned_;
  TestStore store_;
  KivMapI* a_ = nullptr;
  KivMapI* c_ = nullptr;
  KivMapI* m_ = nullptr;
  KivIntSetI* is_ = nullptr;
  KivNumSetI* fs_ = nullptr;
  KivAnySetI* ss_ = nullptr;
  KivTupleSetI* ts_ = nullptr;
  KivTupleSetI* tupleElementSet_ = nullptr;
  KivMapI* w_ = nullptr;
  KivMapI* as_ = nullptr;
  KivTupleSetI* withSets_ = nullptr;
  KivTupleSetI* nested_ = nullptr;
};

TEST_F(DataLoaderTest, Primitives) {
  EXPECT_EQ(load("x = 3; f = 2; s = \"t\";"), "x f s");
  EXPECT_EQ(store_.valueOf("x").getInt(), 3);
  // A float element given an integer keeps the integer.
  EXPECT_EQ(store_.valueOf("f").getKind(), KivQelValue::Integer);
  EXPECT_STREQ(store_.valueOf("s").getText(), "t");
}

TEST_F(DataLoaderTest, Refusals) {
  struct Case {
    std::string text;
    std::string result;
  };
  // A wrong single value gives one report. Where the element is left unfinished, the end of the
  // source adds DATA_019 with the file and the element, as in "a = [1 2 3 4];": DATA_004 at column
  // 12, the fourth item, and then DATA_019 for a.
  const Case cases[] = {
      {"x = 1.5;", " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [int] [1.5] @1:5"},
      {"s = 4;", " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [string] [4] @1:5"},
      {"x = [1 2];",
       " | error DATA_014-DATA_LOADER_ARRAY_UNEXPECTED [?] @1:5 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [x]"},
      {"x = {1};",
       " | error DATA_016-DATA_LOADER_SET_UNEXPECTED [?] @1:5 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [x]"},
      {"x = <1>;",
       " | error DATA_015-DATA_LOADER_TUPLE_UNEXPECTED [?] @1:5 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [x]"},
      {"nope = 1;", " | error GENERATE_200-ELEMENT_UNDEFINED [nope] @1:1"},
      {"name = \"b\";", " | error GENERATE_208-ELEMENT_ALREADY_RESOLVED [name] @1:1"},
      {"v = 1;", " | error DATA_017-DATA_LOADER_NO_DATATYPE @1:1"},
      // A second assignment to an element of the file.
      {"f = 1.5; f = 2.5;", "f | error GENERATE_208-ELEMENT_ALREADY_RESOLVED [f] @1:10"},
      // After a syntax error in an assignment the element stays in progress.
      // An element whose value is not complete at the end of its assignment.
      {"a = 1;",
       " | error DATA_013-DATA_LOADER_ELEMENT_UNEXPECTED [?] [;] @1:5 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [a]"},
      {"is = {",
       " | error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected $end] @1:6 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [is]"},
      {"x = 1 invoke;",
       "x | error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected ';', expecting (identifier)] "
       "@1:13"},
      {"a = [1 2 3 4];",
       " | error DATA_004-DATA_PARSER_ARRAY_SIZE [3] @1:12 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [a]"},
      {"a = #[ 7: 1 ]#;",
       " | error DATA_002-DATA_PARSER_INVALID_INDEX [7] @1:8 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [a]"},
      {"a = #[ x: 1 ]#;",
       " | error DATA_010-DATA_LOADER_INDEX_UNEXPECTED [int[range]] [x] @1:8 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [a]"},
      {"c = #[ r: 1 ]#;",
       " | error DATA_002-DATA_PARSER_INVALID_INDEX [r] @1:8 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [c]"},
      {"is = {1 \"a\"};",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [{int}] [a] @1:9 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [is]"},
      // The element loader takes database statements; a kind the access layer does not serve fails,
      // naming the connection rather than showing its string.
      {"DBConnection d(\"k\" \"c\");",
       " | error DATA_103-DATA_LOADER_DB_ERROR [unsupported connection kind \"k\" (served: sqlite, postgresql, odbc, "
       "mssql)] [connect] [-1] [d] @1:23"},
  };
  for (const Case& c : cases) {
    std::string result = load(c.text);
    // The line of an internal error is not part of the comparison.
    std::size_t line = result.find("[src/data/dataloaderimpl]");
    // Cuts what follows the source marker and keeps the marker, so that a text without an internal
    // error is compared whole.
    if (line != std::string::npos) result.resize(line + std::string("[src/data/dataloaderimpl]").size());
    EXPECT_EQ(result, c.result) << c.text;
    // The store is fresh for each text.
    TearDown();
    // TearDown has run the deletions but left them queued, so they must be dropped here or the
    // next TearDown would delete the same objects again. The ended environment and the store,
    // whose entries point at deleted objects, are replaced before SetUp fills them anew. After the
    // last text the framework's own TearDown finds a complete fixture.
    owned_.clear();
    env_ = KivEnv();
    store_ = TestStore();
    SetUp();
  }
}

TEST_F(DataLoaderTest, ArraysAndSets) {
  EXPECT_EQ(load("a = [4 5 6]; c = #[q: 2.5 p: 1]#; m = [[1 2 3] [4 5 6]];"), "a c m");
  EXPECT_EQ(shown(a_), "[4, 5, 6]");
  // The text gives q before p, but the items land at the positions of their indexes, so p's 1
  // comes first.
  EXPECT_EQ(shown(c_), "[1, 2.5]");
  EXPECT_EQ(shown(m_), "[[1, 2, 3], [4, 5, 6]]");
  // A repeated item is dropped and the order of first appearance is kept: {3 1 3} becomes 3, 1.
  // The items of ss are written without quotes and still count as strings.
  EXPECT_EQ(load("is = {3 1 3}; fs = {1 2.5}; ss = {b a};"), "is fs ss");
  EXPECT_EQ(shown(is_), "{ 3, 1 }");
  EXPECT_EQ(shown(fs_), "{ 1, 2.5 }");
  EXPECT_EQ(ss_->getSize(), 2);
  EXPECT_TRUE(ss_->contains(env()->makeSymbol("b")));
}

TEST_F(DataLoaderTest, IndexedAndPartialArrays) {
  // After an index, items continue at the following positions; "#[" and "[" open the element alike.
  EXPECT_EQ(load("a = #[ 3: 8 1: 9 ]#;"), "a");
  // Index 3 is position 2 and index 1 is position 0; position 1 was never given and shows 0. The
  // gap gives no warning, as the load above answers "a" alone.
  EXPECT_EQ(shown(a_), "[9, 0, 8]");
  // The warning is about the inner level [7], which has 1 item out of 3, and it has no name to
  // show, hence [?]. The outer level, where row 1 is missing, was filled by index and gives none.
  EXPECT_EQ(load("m = #[ 2: [7] ]#;"), "m | warning GENERATE_214-ELEMENT_PARTIAL_ARRAY [?] [3] [1]");
}

TEST_F(DataLoaderTest, NumberItemsKeepTheirExactValue) {
  // An item of a level of numbers holds the literal's value under the level's tag: an integer as
  // it is, a float bit for bit, an integer of a float level as the float of the same value.
  EXPECT_EQ(load("a = [-4 0 2147483647]; c = [7 0.1];"), "a c");
  // The word is the raw content of a cell. Comparing words rather than floats shows that 0.1 is
  // kept to the last bit, and that the 7 given to the float array became the bits of 7.0 and not
  // the integer 7.
  struct Item {
    KivMapI* map;
    KivInt position;
    std::int32_t tag;
    KivInt word;
  };
  const Item items[] = {
      {a_, 0, KivTagInt, -4},
      {a_, 1, KivTagInt, 0},
      {a_, 2, KivTagInt, 2147483647},
      {c_, 0, KivTagNum, std::bit_cast<KivInt>(7.0)},
      {c_, 1, KivTagNum, std::bit_cast<KivInt>(0.1)},
  };
  for (const Item& item : items) {
    const KivQelObject stored = item.map->getAtAbsoluteIndex(item.position);
    EXPECT_EQ(stored.getTag(), item.tag) << item.position;
    EXPECT_EQ(stored.getWord(), item.word) << item.position;
  }
}

// Runs of numbers go into arrays of numbers in place: the stored values, the reports and their
// places are those of the same text read a token per number.
TEST_F(DataLoaderTest, RunsOfNumbersLoadAsSingleNumbers) {
  // The texts need no expected results, since the two ways of reading are compared with each
  // other. They cover runs that are too long or too short, values outside the 32-bit range, runs
  // broken by a decimal number, a comma, a newline or a comment, and runs that start after an
  // index.
  const std::string texts[] = {
      "a = [4 5 6];",
      "a = [4, -5 ,+6];",
      "a = [4 5 6 7];",
      "a = [4 5];",
      "a = [4 2147483648 6];",
      "a = [4 99999999999 6 7];",
      "a = [1 2.5 3];",
      "a = [1\n2 3];",
      "a = [1 2 // x\n 3];",
      "a = #[ 2: 8 9 ]#;",
      "a = #[ 2: [8 9] ]#;",
      "c = [1 2];",
      "c = [1.5 2];",
      "c = [1 2e400];",
      "c = [1 2 3];",
      "m = [[1 2 3] [4 5 6]];",
      "m = [[1 2 3], [4 5 6]];",
      "m = [[1 2 3 4] [4 5 6]];",
      "m = [[1 2] [4 5 6] [7 8 9]];",
      "m = [1 2 3];",
      "is = {3 1 3 2};",
      "fs = {1 2.5 1 1e400};",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string shownRuns[2];
    std::string results[2];
    // The loop variable is both the scanner setting and the slot of the result: 1 reads runs, 0
    // reads one number at a time.
    for (int runs = 1; runs >= 0; --runs) {
      results[runs] = load(text, runs == 1);
      // The contents must be taken before TearDown deletes the collections. They are compared for
      // refused texts too, so both ways must also leave the same items behind when a load fails.
      shownRuns[runs] = shown(a_) + shown(c_) + shown(m_) + shown(is_) + shown(fs_);
      TearDown();
      owned_.clear();
      env_ = KivEnv();
      store_ = TestStore();
      SetUp();
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(shownRuns[1], shownRuns[0]);
  }
  // And what they are, for one.
  EXPECT_EQ(load("a = [4 5 6 7];"),
            " | error DATA_004-DATA_PARSER_ARRAY_SIZE [3] @1:12 | error DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED "
            "[t.dat] [a]");
  EXPECT_EQ(load("m = [[1 2 3] [4 5 6]];"), "m");
  EXPECT_EQ(shown(m_), "[[1, 2, 3], [4, 5, 6]]");
}

TEST_F(DataLoaderTest, PartialArrayWarning) {
  // The arguments are the name, the size and the number of items given: 3 places, 2 filled. It is
  // only a warning, and a is stored all the same.
  EXPECT_EQ(load("a = [1 2];"), "a | warning GENERATE_214-ELEMENT_PARTIAL_ARRAY [a] [3] [2]");
  store_.warnings = false;
  // The first load resolved a, so it has to be declared again; otherwise the second would be
  // refused with GENERATE_208 and would not test the warning setting.
  store_.declare("a", store_.valueOf("a").getType(), a_);
  EXPECT_EQ(load("a = [1 2];"), "a");
}

TEST_F(DataLoaderTest, ArrayOfSets) {
  EXPECT_EQ(load("as = [{3 1} {2}];"), "as");
  EXPECT_EQ(shown(static_cast<KivIntSetI*>(as_->getAtAbsoluteIndex(0).getPointer())), "{ 3, 1 }");
  EXPECT_EQ(shown(static_cast<KivIntSetI*>(as_->getAtAbsoluteIndex(1).getPointer())), "{ 2 }");
  store_.declare("as", store_.valueOf("as").getType(), as_);
  // The third set is refused where its brace opens, at column 15. The report gives the position
  // counted from zero, [2], in an array whose positions are 0 and 1.
  EXPECT_EQ(load("as = [{1} {2} {3}];"),
            " | error GENERATE_102-LOADER_MAP_OUT_OF_BOUND [as] [2] @1:15 | error "
            "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [as]");
}

TEST_F(DataLoaderTest, Tuples) {
  // Both tuple forms in one set; named components in any order.
  EXPECT_EQ(load("ts = { <1 \"a\"> #<y: \"b\", x: 2># };"), "ts");
  ASSERT_EQ(ts_->getSize(), 2);
  // A buffer that is never committed serves only to build the cells of a search key. Finding <2
  // "b"> at position 1 shows that the named components, given as y then x, went to the right
  // columns.
  KivTupleBufferI probe(env(), ts_, -1);
  probe.setIntValue(0, 2);
  probe.setAnyValue(1, env()->makeSymbol("b"));
  KivOwned<KivTupleCellArrayI> cells(probe.getCells());
  EXPECT_EQ(ts_->find(cells.get()), 1);
  // "<" and "#<" open a tuple element alike.
  EXPECT_EQ(load("t = #<x: 3, y: \"c\">#;"), "t");
  EXPECT_EQ(tupleElementSet_->getSize(), 1);
  // A tuple-indexed array looks its indexes up.
  EXPECT_EQ(load("w = #[ <2 \"b\">: 1.5 <1 \"a\">: 2.5 ]#;"), "w");
  // The index <2 "b"> comes first in the text but is the second row of the index set, so 1.5 is
  // stored second.
  EXPECT_EQ(shown(w_), "[2.5, 1.5]");
}

// The row operations the database row handlers use: find a row by its cells, print it, rewrite it.
TEST_F(DataLoaderTest, TupleCellArrayFindsPrintsAndRewritesRows) {
  // Puts <1 "a"> at position 0 and <2 "b"> at position 1, the rows that the searches below rely
  // on.
  ASSERT_EQ(load("ts = { <1 \"a\"> <2 \"b\"> };"), "ts");
  KivQelTupleCellArrayWithPointerI row(env(), ts_, true);
  (*row.getCells())[0] = KivTupleCell::makeInt(2);
  (*row.getCells())[1] = KivTupleCell::makeAny(env()->makeSymbol("b"));
  EXPECT_EQ(row.find(), 1);
  std::ostringstream dotted;
  row.printDotted(dotted);
  EXPECT_EQ(dotted.str(), "2.b");
  KivOwned<KivTupleI> tuple(row.makeTuple());
  EXPECT_EQ(tuple->getIntValue(KivInt(0)), 2);
  (*row.getCells())[0] = KivTupleCell::makeInt(5);
  // Writes the cells over the row at position 1, which turns <2 "b"> into <5 "b">. The two
  // searches that follow check that the lookup was updated with it: 5 is found at 1, and 2 is
  // found no more.
  row.setLine(1);
  EXPECT_EQ(row.find(), 1);
  (*row.getCells())[0] = KivTupleCell::makeInt(2);
  EXPECT_EQ(row.find(), -1);
}

TEST_F(DataLoaderTest, CollectionsInTuples) {
  EXPECT_EQ(load("tws = { <1 {2 3}> };"), "tws");
  EXPECT_EQ(withSets_->getSize(), 1);
  // The set inside the tuple was made by the store, which remembers the last one. The cast fits
  // because makeSet builds a KivIntSetI for integer items.
  EXPECT_EQ(shown(static_cast<KivIntSetI*>(store_.lastSet)), "{ 2, 3 }");
  std::string refused = load("twa = { <1 [\"a\"]> };");
  // Drops the marker and the source line after it, so that the comparison does not depend on where
  // in the loader the error is raised.
  EXPECT_EQ(refused.substr(0, refused.find("[src/data/dataloaderimpl]")),
            " | error INTERNAL_004-INTERNAL_ERROR_LOC [string array in tuple] ");
}

TEST_F(DataLoaderTest, NestedTuples) {
  // The second tuple names its components in reverse order on both levels.
  EXPECT_EQ(load("tn = { <1 <2 \"c\">> #<p: #<b: \"d\", a: 3>#, x: 4># };"), "tn");
  ASSERT_EQ(nested_->getSize(), 2);
  std::ostringstream rows;
  nested_->display(rows);
  EXPECT_NE(rows.str().find("d"), std::string::npos) << rows.str();
  // Opens tn again after a load that resolved it. nested_ still has its two rows, which the last
  // check of this test relies on.
  store_.declare("tn", store_.valueOf("tn").getType(), static_cast<KivTupleCollectionI*>(nested_));
  // Positional tuples count the flat columns: the sub-tuple's brackets only nest.
  EXPECT_EQ(load("tn = { <1 <2>> };"),
            " | error DATA_006-DATA_PARSER_TUPLE_NOT_CLOSED [3] @1:14 | error "
            "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tn]");
  // A component named twice, inside the sub-tuple and as the sub-tuple itself.
  store_.declare("tn", store_.valueOf("tn").getType(), static_cast<KivTupleCollectionI*>(nested_));
  EXPECT_EQ(load("tn = { #<x: 1, p: #<a: 3, a: 4>#># };"),
            " | error DATA_011-DATA_LOADER_NAME_UNEXPECTED [<a:int,b:string>] [a] @1:30 | error "
            "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tn]");
  store_.declare("tn", store_.valueOf("tn").getType(), static_cast<KivTupleCollectionI*>(nested_));
  // The first p is complete here, so the refusal comes from the repeated name alone, at the
  // opening of the second sub-tuple. The report shows the outer type, whereas a name repeated
  // inside p shows the inner one.
  EXPECT_EQ(load("tn = { #<p: #<a: 3, b: \"e\">#, p: #<a: 4, b: \"f\">#># };"),
            " | error DATA_011-DATA_LOADER_NAME_UNEXPECTED [<x:int,p:<a:int,b:string>>] [p] @1:34 | error "
            "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tn]");
  // Still the two rows of the first load: none of the refused tuples was committed.
  EXPECT_EQ(nested_->getSize(), 2);
}

TEST_F(DataLoaderTest, TupleRefusals) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Too few values are noticed at the closing bracket, too many at the first extra value, and both
  // reports give the number of columns, 2. An unknown tuple index such as <3 "z"> is reported at
  // the value after the colon, column 17, and not at the index.
  const Case cases[] = {
      {"w = #[ <3 \"z\">: 1 ]#;",
       " | error DATA_002-DATA_PARSER_INVALID_INDEX [<3 \"z\">] @1:17 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [w]"},
      {"ts = { <1> };",
       " | error DATA_006-DATA_PARSER_TUPLE_NOT_CLOSED [2] @1:10 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
      {"ts = { <1 \"a\" 3> };",
       " | error DATA_005-DATA_PARSER_TUPLE_NOT_OPEN [2] @1:15 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
      {"ts = { <\"a\" 1> };",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [<x:int,y:string>] [a] @1:9 | "
       "error DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
      {"ts = { #<z: 1># };",
       " | error GENERATE_047-NO_TUPLE_COMPONENT [<x:int,y:string>] [z] @1:10 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
      // A component given twice would leave another unset: refused at the second value.
      {"ts = { #<x: 1, x: 2># };",
       " | error DATA_011-DATA_LOADER_NAME_UNEXPECTED [<x:int,y:string>] [x] @1:19 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
      {"ts = { 1 };",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [{<x:int,y:string>}] [1] @1:8 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [ts]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(load(c.text), c.result);
    store_.declare("ts", store_.valueOf("ts").getType(), static_cast<KivTupleCollectionI*>(ts_));
  }
}

TEST_F(DataLoaderTest, KeyedTupleIndexes) {
  // <string name, key int id>: a tuple index gives the key only, which fills the key column.
  KivEnvI* e = env();
  auto* keyed = keep(new (e) KivQelTupleType(e));
  keyed->addComponent(&KivQelTypeString, "name", false);
  keyed->addComponent(&KivQelTypeInt, "id", true);
  keyed->close();
  auto* schema = new (e) KivTupleSchemaI(e, "keyed");
  schema->addSymbolColumn("name");
  schema->addIntColumn("id");
  // The key is the second column, so <9> has to fill column 1 and leave the name out. Taking key
  // values from column 0 on would put the number into the column of strings.
  schema->setKeyProperty("id");
  auto* index = new (e) KivTupleSetI(e, schema);
  // The row with key 7 gets position 0 and the one with key 9 position 1.
  for (auto [name, id] : {std::pair<const char*, KivInt>{"a", 7}, {"b", 9}}) {
    KivTupleBufferI row(e, index, -1);
    row.setAnyValue(0, e->makeSymbol(name));
    row.setIntValue(1, id);
    row.commit();
  }
  KivMapI* wk = map("wk", {index}, KivTagNum);
  auto* type = keep(new (e) KivQelArrayType(e, &KivQelTypeFloat, keep(new (e) KivQelSetType(e, keyed))));
  struct Case {
    const char* text;
    const char* result;
  };
  // The index is checked against the key alone: the type in the last report is <id:int>, and a
  // second value as in <9 1> exceeds the key length of 1.
  const Case cases[] = {
      {"wk = #[ <9>: 1.5 <7>: 2.5 ]#;", "wk"},
      {"wk = #[ <8>: 1 ]#;",
       " | error DATA_002-DATA_PARSER_INVALID_INDEX [<8>] @1:14 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [wk]"},
      {"wk = #[ <9 1>: 1 ]#;",
       " | error DATA_007-DATA_PARSER_KEY_TUPLE_NOT_OPEN [1] @1:12 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [wk]"},
      {"wk = #[ <\"b\">: 1 ]#;",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [<id:int>] [b] @1:10 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [wk]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store_.declare("wk", type, wk);
    EXPECT_EQ(load(c.text), c.result);
  }
  store_.declare("wk", type, wk);
  EXPECT_EQ(load("wk = #[ <9>: 1.5 <7>: 2.5 ]#;"), "wk");
  // Key 9 is the second row, so its 1.5 is stored second although it comes first in the text.
  EXPECT_EQ(shown(wk), "[2.5, 1.5]");
}

TEST_F(DataLoaderTest, ArraysOfTuples) {
  // <int x, string y> at[1..2] and am[1..2][1..2]: maps of tuples, one line per item.
  KivEnvI* e = env();
  // Takes the tuple type back from the declared set type of ts, so the arrays here use the very
  // type object that SetUp made and queued.
  const KivQelType* tupleType = static_cast<const KivQelSetType*>(store_.valueOf("ts").getType())->getItemType();
  // Makes a new schema on each call, so the two maps do not share one.
  auto makeSchema = [e] {
    auto* schema = new (e) KivTupleSchemaI(e, "pt");
    schema->addIntColumn("x");
    schema->addSymbolColumn("y");
    return schema;
  };
  auto tupleMap = [&](std::initializer_list<KivDiscreteDataCollectionI*> indexers) {
    KivArray sets(KivEnv(e), 0);
    for (KivDiscreteDataCollectionI* indexer : indexers) sets.add(indexer);
    KivTupleMapI* made = keep(KivMakeTupleMap(e, sets, makeSchema()));
    sets.end();
    return made;
  };
  KivTupleMapI* at = tupleMap({ints({1, 2})});
  at->setName("at");
  auto* atType = keep(new (e) KivQelArrayType(e, tupleType, &KivQelTypeRange));
  KivTupleMapI* am = tupleMap({ints({1, 2}), ints({1, 2})});
  // Built on the type of at, which makes am an array of arrays of tuples, while its map is made
  // directly over two index sets.
  auto* amType = keep(new (e) KivQelArrayType(e, atType, &KivQelTypeRange));
  // Shows a line of the map as the integer followed by the string, "1a" for <1 "a">. A line number
  // is not the position in the tuple collection, so getIndexOfRow translates it first.
  auto line = [e](KivTupleMapI* m, KivInt row) {
    KivTupleBufferI tuple(e, m->getTuples(), m->getTuples()->getIndexOfRow(row));
    return std::to_string(tuple.getIntValue(KivInt(0))) + tuple.getStringValue(KivInt(1));
  };
  store_.declare("at", atType, at);
  EXPECT_EQ(load("at = [<1 \"a\"> #<y: \"b\", x: 2>#];"), "at");
  EXPECT_EQ(line(at, 0) + " " + line(at, 1), "1a 2b");
  store_.declare("at", atType, at);
  EXPECT_EQ(load("at = #[2: <5 \"e\">]#;"), "at");
  EXPECT_EQ(line(at, 1), "5e");
  store_.declare("am", amType, am);
  EXPECT_EQ(load("am = #[2: [<3 \"c\"> <4 \"d\">] 1: [<1 \"a\"> <2 \"b\">]]#;"), "am");
  EXPECT_EQ(line(am, 0) + " " + line(am, 1) + " " + line(am, 2) + " " + line(am, 3), "1a 2b 3c 4d");
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"at = [<1 \"a\"> <2 \"b\"> <3 \"c\">];",
       " | error DATA_004-DATA_PARSER_ARRAY_SIZE [2] @1:23 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [at]"},
      {"at = [<1 \"a\">];", "at | warning GENERATE_214-ELEMENT_PARTIAL_ARRAY [at] [2] [1]"},
      {"at = [1];",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [<x:int,y:string>[][range]] [1] @1:7 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [at]"},
      {"at = [<1 \"a\" 2>];",
       " | error DATA_005-DATA_PARSER_TUPLE_NOT_OPEN [2] @1:14 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [at]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store_.declare("at", atType, at);
    EXPECT_EQ(load(c.text), c.result);
  }
}

TEST_F(DataLoaderTest, NumberArraysInTuples) {
  // <int x, int a[1..3], float f[1..3]> in a set whose array columns hold maps seen as collections.
  KivEnvI* e = env();
  auto* type = keep(new (e) KivQelTupleType(e));
  type->addComponent(&KivQelTypeInt, "x", false);
  type->addComponent(keep(new (e) KivQelArrayType(e, &KivQelTypeInt, &KivQelTypeRange)), "a", false);
  type->addComponent(keep(new (e) KivQelArrayType(e, &KivQelTypeFloat, &KivQelTypeRange)), "f", false);
  type->close();
  // Must be set before the schema is built and before any load: both the dimensions of the columns
  // and the maps that the store makes are taken from it.
  store_.arrayIndexer = ints({1, 2, 3});
  // The columns take their dimension arrays over.
  auto dimensions = [&] {
    // A new array for each column. It is not ended here, in contrast to the arrays used to make
    // maps, because the column takes it over.
    KivArray one(KivEnv(e), 0);
    one.add(store_.arrayIndexer);
    return one;
  };
  auto* schema = new (e) KivTupleSchemaI(e, "na");
  schema->addIntColumn("x");
  schema->addIntCollectionColumn("a")->setDimensions(dimensions());
  schema->addNumCollectionColumn("f")->setDimensions(dimensions());
  auto* set = new (e) KivTupleSetI(e, schema);
  auto* setType = keep(new (e) KivQelSetType(e, type));
  store_.declare("tna", setType, static_cast<KivTupleCollectionI*>(set));
  EXPECT_EQ(load("tna = { <1 [4 5 6] [0.5 1 1.5]> #<f: [2 2 2], a: #[3: 9 1: 7]#, x: 2># };"), "tna");
  // The positional tuple asks for a and then f; the named one asks for f first, as its text does.
  EXPECT_EQ(store_.arrayNames, "a f f a");
  ASSERT_EQ(set->getSize(), 2);
  // Writes a row as text. std::to_string gives six decimals, so the first three characters are
  // enough for values like 0.5 and 2.0.
  auto values = [&](KivInt position) {
    KivTupleBufferI tuple(e, set, position);
    std::string text = std::to_string(tuple.getIntValue(KivInt(0)));
    KivIntCollectionI* a = tuple.getIntCollectionValue(KivInt(1));
    KivNumCollectionI* f = tuple.getNumCollectionValue(KivInt(2));
    for (KivInt i = 0; i < 3; ++i) text += " " + std::to_string(a->getIntValue(i));
    for (KivInt i = 0; i < 3; ++i) text += " " + std::to_string(f->getNumValue(i)).substr(0, 3);
    return text;
  };
  EXPECT_EQ(values(0), "1 4 5 6 0.5 1.0 1.5");
  // The array a of the second tuple was filled by index, 9 at 3 and 7 at 1, which leaves 0 in the
  // middle.
  EXPECT_EQ(values(1), "2 7 0 9 2.0 2.0 2.0");
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"tna = { <1 [4 5 6 7] [1 2 3]> };",
       " | error DATA_004-DATA_PARSER_ARRAY_SIZE [3] @1:19 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tna]"},
      {"tna = { <1 [4.5] [1]> };",
       " | error DATA_012-DATA_LOADER_ITEM_UNEXPECTED [int[range]] [4.5] @1:13 | error "
       "DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tna]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store_.declare("tna", setType, static_cast<KivTupleCollectionI*>(set));
    EXPECT_EQ(load(c.text), c.result);
  }
  // A model that makes no array components refuses them.
  store_.arrays = false;
  store_.declare("tna", setType, static_cast<KivTupleCollectionI*>(set));
  EXPECT_EQ(load("tna = { <1 [4]> };"),
            " | error DATA_014-DATA_LOADER_ARRAY_UNEXPECTED [<x:int,a:int[range],f:float[range]>] @1:12 | "
            "error DATA_019-DATA_LOADER_ELEMENT_EOF_UNEXPECTED [t.dat] [tna]");
}

TEST_F(DataLoaderTest, WithoutDataChecks) {
  // Set before the loads, so that the items take the path without data checks.
  store_.dataChecks = false;
  // One hash insertion per item: a repeated item is still taken once.
  EXPECT_EQ(load("is = {1 1 2}; fs = {2.5 1 2.5}; ss = {b a b};"), "is fs ss");
  EXPECT_EQ(shown(is_), "{ 1, 2 }");
  EXPECT_EQ(shown(fs_), "{ 2.5, 1 }");
  EXPECT_EQ(ss_->getSize(), 2);
  // The index by value must be right on this path as well: 2 is the second distinct item, after
  // the repeated 1.
  EXPECT_EQ(is_->getIndex(KivInt(2)), 1);
  // Positional tuples go to the key index and the columns are written at the end; a named tuple in
  // between first writes the columns of those before it.
  EXPECT_EQ(load("ts = { <1 \"a\"> <1 \"a\"> #<y: \"b\", x: 2># <3 \"c\"> };"), "ts");
  // Four tuples were given and <1 "a"> twice, which leaves three rows. The loop reads their
  // columns back and so checks that the delayed writing reached each row, on both sides of the
  // named tuple.
  ASSERT_EQ(ts_->getSize(), 3);
  for (KivInt position = 0; position < 3; ++position) {
    KivTupleBufferI tuple(env(), ts_, position);
    EXPECT_EQ(tuple.getIntValue(KivInt(0)), std::vector<KivInt>({1, 2, 3})[std::size_t(position)]);
  }
  KivTupleBufferI probe(env(), ts_, -1);
  probe.setIntValue(0, 3);
  probe.setAnyValue(1, env()->makeSymbol("c"));
  KivOwned<KivTupleCellArrayI> cells(probe.getCells());
  // Searches by value for the last row, the one added after the named tuple, to check that the key
  // index and the columns agree on its position.
  EXPECT_EQ(ts_->find(cells.get()), 2);
}

TEST_F(DataLoaderTest, StringArguments) {
  RecordingErrorHandler errors(env());
  KivQelDataElementLoader loader(env(), &store_, &errors);
  EXPECT_STREQ(loader.resolveStringArgument("plain"), "plain");
  // A leading \x01 marks the rest of the argument as the name of an element, whose text is
  // answered in its place. Without the mark the argument is returned as it is.
  EXPECT_STREQ(loader.resolveStringArgument("\x01name"), "db.sqlite");
  try {
    // The literal is in two pieces because a hexadecimal escape takes as many digits as follow it:
    // "\x01count" would read \x01c and lose the c of the name. In "\x01name" and "\x01missing" the
    // next letter is no hexadecimal digit, so one piece will do.
    loader.resolveStringArgument(
        "\x01"
        "count");
    FAIL();
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_STREQ(e.getMessageImpl().getKey()->key, "DATA_018-DATA_LOADER_ELEMENT_STRING_UNDEFINED");
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"count"}));
  }
  // Here the name itself is unknown, whereas count exists and is refused for not being a string.
  EXPECT_THROW(loader.resolveStringArgument("\x01missing"), KivQelExceptionImpl);
}

}  // namespace
