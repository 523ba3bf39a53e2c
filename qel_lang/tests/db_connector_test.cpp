// The database connector end to end: data files that read elements from a database and publish
// results back, against a SQLite file of the test and, when the test script started one, a
// PostgreSQL server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/dbaccess/tests/db_test_support.h"
#include "kivqel/globals.h"
#include "script_test_support.h"
#include "xod/dbaccess.h"

namespace {

// Runs data files against a live database and checks both directions: what DBRead puts into model
// elements and what DBUpdate and DBExecute leave in the tables. SetUp opens the test's own
// connection and creates the tables. The read tests then pass a model and data text to runData and
// search its messages, while the publishing tests also look into the tables through rows(). Data
// texts write tables as "$items"; tables() and name() must add the same suffix, or the model and
// the test would look at different tables. TearDown drops the tables again and resets cloud mode.
class DbConnectorTest : public KivQelScriptTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    // The process id keeps the tables of test processes that share one PostgreSQL server apart:
    // process 4711 works on items_4711.
    suffix_ = "_" + std::to_string(::getpid());
    if (std::string(GetParam()) == "sqlite") {
      file_ = xodTestSqliteFile("db_connector_test");
      kind_ = "sqlite";
      connection_ = file_.string();
    } else {
      connection_ = xodTestPostgresql();
      // The skip leaves SetUp here, with dbms_ still null. Google Test then leaves out the test
      // body but still calls TearDown, which therefore has to cope with a missing connection.
      if (connection_.empty()) GTEST_SKIP() << "no PostgreSQL server (KIV_TEST_POSTGRESQL is not set)";
      kind_ = "postgresql";
    }
    dbms_.reset(XodAllocConnect(kind_.c_str(), connection_.c_str()));
    // The connection object is returned even when connecting failed, so the error has to be asked
    // for before the first statement is sent.
    ASSERT_FALSE(dbms_->hasError()) << dbms_->errorText();
    // Tables left by an aborted run that had the same process id would make the CREATE statements
    // below fail.
    for (const char* table : {"items", "parts", "grid", "outints", "outparts", "log"})
      sql("DROP TABLE IF EXISTS " + name(table));
    sql("CREATE TABLE " + name("items") + " (k BIGINT)");
    // The rows are out of order and include a null, so a read shows both the effect of its ORDER
    // BY and what a null becomes in an integer set.
    sql("INSERT INTO " + name("items") + " VALUES (3), (1), (2), (NULL)");
    sql("CREATE TABLE " + name("parts") + " (name VARCHAR(20), qty BIGINT, w DOUBLE PRECISION)");
    // The weights 0.5, 1.5 and 2.5 have exact binary forms, so they can be compared as printed
    // text without rounding.
    sql("INSERT INTO " + name("parts") + " VALUES ('a', 1, 0.5), ('b', 2, 1.5), ('c', 3, 2.5)");
    sql("CREATE TABLE " + name("grid") + " (s VARCHAR(20), i BIGINT, v BIGINT)");
    // Only three cells of the grid have a row, and "c" comes before "b": values must be placed by
    // their index columns, and the cells without a row stay 0.
    sql("INSERT INTO " + name("grid") + " VALUES ('a', 1, 11), ('c', 2, 32), ('b', 1, 21)");
    sql("CREATE TABLE " + name("outints") + " (v BIGINT)");
    sql("CREATE TABLE " + name("outparts") + " (name VARCHAR(20), qty BIGINT, w DOUBLE PRECISION)");
    sql("CREATE TABLE " + name("log") + " (msg VARCHAR(50))");
  }
  // Runs after a skipped or failed SetUp too. The tables are dropped only over a connection that
  // exists and reports no error; releasing the connection comes next, and the SQLite file is
  // deleted last, when the test no longer holds it open.
  void TearDown() override {
    if (dbms_ != nullptr && !dbms_->hasError())
      for (const char* table : {"items", "parts", "grid", "outints", "outparts", "log"})
        sql("DROP TABLE IF EXISTS " + name(table));
    dbms_.reset();
    if (!file_.empty()) std::filesystem::remove(file_);
    // The cloud mode flag is set through a free function and not on the fixture, so it would
    // outlast the test that turned it on and make later tests refuse their database statements.
    KivQelSetCloudMode(false);
    KivQelScriptTest::TearDown();
  }

  // Gives the name under which SetUp created the table. SQL that the test sends itself uses this;
  // SQL inside data texts gets the same result from tables().
  std::string name(const char* table) const { return table + suffix_; }
  // Sends one statement over the test's own connection. The ASSERT leaves only this helper: a
  // failure is recorded with its SQL text, and the caller carries on with its next line.
  void sql(const std::string& text) {
    auto statement = dbms_->newStatement();
    statement->executeText(text.c_str());
    ASSERT_FALSE(statement->hasError()) << text << ": " << statement->errorText();
  }
  // The rows of a query, columns joined by "|".
  std::vector<std::string> rows(const std::string& query) {
    std::vector<std::string> out;
    auto statement = dbms_->newStatement();
    statement->executeText(query.c_str());
    EXPECT_FALSE(statement->hasError()) << statement->errorText();
    // A query without rows leaves the loop at once and gives an empty vector, which is what the
    // tests of undone statements look for.
    while (statement->fetch()) {
      std::string row;
      for (int c = 0; c < statement->columnCount(); ++c) {
        bool null = false;
        // The separator goes before every column but the first, so the row ('p', 1) becomes "p|1".
        // The null flag is filled by the call but not looked at here.
        row += (c > 0 ? "|" : "") + statement->stringValue(c, null);
      }
      out.push_back(row);
    }
    return out;
  }
  // The data file's connection statement.
  std::string connect(const char* name = "db") const {
    return std::string("DBConnection ") + name + "(\"" + kind_ + "\", \"" + connection_ + "\");\n";
  }
  // The table names of the text: "$" followed by a table name gets the test's suffix.
  std::string tables(std::string text) const {
    // The search resumes at the place just replaced, and since the new text has no "$" there, the
    // loop moves on to the next mark and ends.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
      // A name runs over lower-case letters only, so a space, a quote or a parenthesis ends it:
      // with the suffix "_4711", "$items ORDER" becomes "items_4711 ORDER". A name at the very end
      // of the text gives npos, and replace and substr then both stop at the end of the string.
      std::size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz", at + 1);
      text.replace(at, end - at, text.substr(at + 1, end - at - 1) + suffix_);
    }
    return text;
  }
  // Runs the model with the data text (tables named with "$"), settings changed first.
  std::string runData(const std::string& model, const std::string& data,
                      const std::function<void(KivQelSettingsI*)>& setup = nullptr, bool solve = true) {
    std::string messages;
    // The connection statement is put before the test's data, so "db" is defined in every text run
    // through here. Only the data gets its table names replaced; the connection string is left
    // alone, whatever characters it holds.
    generateData(model, connect() + tables(data), messages, solve, setup);
    return messages;
  }

  std::string suffix_;
  // Doubles as the first argument of DBConnection in the data text and as the kind given to
  // XodAllocConnect, so the model and the test use the same kind of database.
  std::string kind_;
  // The path of the SQLite file, or the connection string of the PostgreSQL server.
  std::string connection_;
  // Stays empty with PostgreSQL, which tells TearDown that there is no file to delete.
  std::filesystem::path file_;
  // The test's own connection, next to the one the data text declares with the same kind and
  // string. It creates the tables before a model runs and reads them after.
  std::unique_ptr<XodDbms> dbms_;
};

// The settings table is addressed by index, so the name is looked up first. Meant for the setup
// callbacks of runData.
void setInt(KivQelSettingsI* settings, const char* name, KivInt value) {
  settings->getTable()->setInt(settings->getTable()->indexOf(name), value);
}

void setBool(KivQelSettingsI* settings, const char* name, bool value) {
  settings->getTable()->setBool(settings->getTable()->indexOf(name), value);
}

// Declares one element for each form of read in the test below. The execute block prints them, and
// those printed lines are what the test compares; x and its objective only complete the model.
const char* const ReadModel =
    "{int} I = ...;\n{float} F = ...;\n{string} S = ...;\n"
    "tuple Part { key string name; int qty; float w; }\n{Part} parts = ...;\n"
    "float w[S] = ...;\nint grid[S][I] = ...;\n{string} heavy = ...;\nint minQty = ...;\nstring trick = ...;\n"
    "{string} names = ...;\n"
    "execute { writeln(\"I=\", I, \" F=\", F, \" S=\", S); writeln(\"parts=\", parts);\n"
    "  writeln(\"w=\", w, \" grid=\", grid, \" heavy=\", heavy, \" names=\", names); }\n"
    "dvar float+ x;\nminimize x;\n";

// Each statement fills one element, and the columns of its query follow the shape of that element:
// one value for a set, the components in order for a tuple set, and the indexes followed by the
// value for an array.
TEST_P(DbConnectorTest, SingleElementReadsFillSetsArraysAndTupleSets) {
  // The CASE in the first query puts the null row first on both databases; without it SQLite sorts
  // nulls first and PostgreSQL last. The value of trick would make the WHERE clause true for every
  // row if it were pasted into the SQL.
  const std::string out =
      runData(ReadModel,
              "minQty = 2;\ntrick = \"x' OR '1'='1\";\n"
              "I from DBRead(db, \"SELECT k FROM $items ORDER BY CASE WHEN k IS NULL THEN 0 ELSE 1 END, k\");\n"
              "F from DBRead(db, \"SELECT w FROM $parts ORDER BY name\");\n"
              "S from DBRead(db, \"SELECT name FROM $parts ORDER BY name\");\n"
              "parts from DBRead(db, \"SELECT name, qty, w FROM $parts ORDER BY name\");\n"
              "w from DBRead(db, \"SELECT name, w FROM $parts\");\n"
              "grid from DBRead(db, \"SELECT s, i, v FROM $grid\");\n"
              // Both parameters bound: the quote in trick matches no name.
              "heavy from DBRead(db, \"SELECT name FROM $parts WHERE qty >= ? OR name = ? "
              "ORDER BY name\")(minQty trick);\n"
              // Two columns per row: both are items; a null text reads as "".
              "names from DBRead(db, \"SELECT name, 'z' FROM $parts UNION ALL SELECT NULL, 'z'\");\n",
              nullptr, false);
  // A null integer reads as 0.
  EXPECT_NE(out.find("I={0 1 2 3} F={0.5 1.5 2.5} S={\"a\" \"b\" \"c\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("parts={<\"a\" 1 0.5> <\"b\" 2 1.5> <\"c\" 3 2.5>}"), std::string::npos) << out;
  // The row ('a', 1, 11) belongs at index 1 of I={0 1 2 3}, which is the second position, so the
  // line for "a" is 0 11 0 0. The row ('c', 2, 32) lands in the third position of the last line.
  EXPECT_NE(out.find("w=[0.5 1.5 2.5] grid=[[0 11 0 0]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[0 21 0 0]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[0 0 32 0]]"), std::string::npos) << out;
  // The quantities 2 and 3 pass qty >= 2, which gives "b" and "c". An "a" here would mean that
  // trick was read as SQL.
  EXPECT_NE(out.find(" heavy={\"b\" \"c\"}"), std::string::npos) << out;
  // The rows deliver a, z, b, z, c, z, null, z. The set keeps the first of each equal value, so
  // "z" appears once, in second place.
  EXPECT_NE(out.find("names={\"a\" \"z\" \"b\" \"c\" \"\"}"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// One query fills a set and an array indexed by it. A row carries the index columns first and the
// array's value last, so the set is built from the same rows that place the values.
TEST_P(DbConnectorTest, MultiElementReadsPlaceValuesByTheirRowsIndexes) {
  const std::string model =
      "{string} S = ...;\nfloat cap[S] = ...;\n{int} J = ...;\nint m[S][J] = ...;\n"
      "execute { writeln(\"S=\", S, \" cap=\", cap, \" J=\", J, \" m=\", m); }\n"
      "dvar float+ x;\nminimize x;\n";
  // S is read with cap; the read of m finds S already defined and puts it before J.
  const std::string out = runData(model,
                                  "S cap from DBRead(db, \"SELECT name, w FROM $parts ORDER BY name\");\n"
                                  "J m from DBRead(db, \"SELECT s, i, v FROM $grid ORDER BY i\");\n",
                                  nullptr, false);
  // Ordered by i, the rows are (a, 1, 11), (b, 1, 21) and (c, 2, 32). J collects 1 once and then
  // 2, and m gets 11 and 21 in its first column and 32 in its second; the cells without a row
  // print as 0.
  EXPECT_NE(out.find("S={\"a\" \"b\" \"c\"} cap=[0.5 1.5 2.5] J={1 2} m=[[11 0]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[21 0]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[0 32]]"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// Runs each case twice, from the database and from the same data written out by index, and wants
// the same output. With a sorted S the rows c:3, a:1, b:2 must give w=[1 2 3]; values taken in row
// order would give [3 1 2], which is right only for the unsorted S={"c" "a" "b"}.
TEST_P(DbConnectorTest, OneDimensionalArraysOfAMultiElementReadTakeTheirRowsItems) {
  // Rows in an order other than the set's: each value belongs to its own row's item, as the same
  // data written in the data file says.
  const std::string rowsOutOfOrder = "(db, \"SELECT 'c', 3 UNION ALL SELECT 'a', 1 UNION ALL SELECT 'b', 2\");";
  // A set defined before the read and not listed: its column, before the array's, is read and ignored.
  const std::string withOtherSet =
      "(db, \"SELECT 'x', 'c', 3 UNION ALL SELECT 'y', 'a', 1 UNION ALL SELECT 'z', 'b', 2\");";
  struct Case {
    const char* model;
    std::string read;
    // The same data as a data file spells it, with each array value next to its index, so that its
    // placement does not depend on any row order.
    const char* written;
    const char* expected;
  } cases[] = {
      {"sorted {string} S = ...; float w[S] = ...;", "S w from DBRead" + rowsOutOfOrder,
       "S = {\"a\", \"b\", \"c\"}; w = #[\"c\":3, \"a\":1, \"b\":2]#;", "S={\"a\" \"b\" \"c\"} w=[1 2 3]"},
      {"{string} S = ...; int w[S] = ...;", "S w from DBRead" + rowsOutOfOrder,
       "S = {\"c\", \"a\", \"b\"}; w = #[\"c\":3, \"a\":1, \"b\":2]#;", "S={\"c\" \"a\" \"b\"} w=[3 1 2]"},
      {"sorted {int} S = ...; float w[S] = ...;",
       "S w from DBRead(db, \"SELECT 30, 3.5 UNION ALL SELECT 10, 1.5 UNION ALL SELECT 20, 2.5\");",
       "S = {10, 20, 30}; w = #[30:3.5, 10:1.5, 20:2.5]#;", "S={10 20 30} w=[1.5 2.5 3.5]"},
      {"{string} S = {\"a\", \"b\", \"c\"}; {string} T = ...; float w[S] = ...;", "T w from DBRead" + withOtherSet,
       "T = {\"x\", \"y\", \"z\"}; w = #[\"c\":3, \"a\":1, \"b\":2]#;", "S={\"a\" \"b\" \"c\"} w=[1 2 3]"},
      {"{string} S = ...; {string} T = ...; float w[S] = ...;",
       "S from DBRead(db, \"SELECT name FROM $parts ORDER BY name\");\nT w from DBRead" + withOtherSet,
       "S = {\"a\", \"b\", \"c\"}; T = {\"x\", \"y\", \"z\"}; w = #[\"c\":3, \"a\":1, \"b\":2]#;",
       "S={\"a\" \"b\" \"c\"} w=[1 2 3]"},
  };
  for (const Case& c : cases) {
    const std::string model =
        std::string(c.model) + "\nexecute { writeln(\"S=\", S, \" w=\", w); }\ndvar float+ x;\nminimize x;\n";
    const std::string fromDatabase = runData(model, c.read, nullptr, false);
    const std::string fromFile = runData(model, c.written, nullptr, false);
    // Checks the written form against a fixed text first, so that two runs that are wrong in the
    // same way cannot pass as equal. The whole output is compared, so any extra message fails the
    // case too.
    EXPECT_EQ(fromFile, std::string(c.expected) + "\n") << c.written;
    EXPECT_EQ(fromDatabase, fromFile) << c.read;
  }
}

// The first part feeds values that must be refused, the second those that must be converted.
// Whether 2.0 or 0.5 fits an int element depends on the value and not on the column's type.
TEST_P(DbConnectorTest, NumberColumnsAreReadStrictly) {
  // A value that is not a number of the target's kind is refused with the column-read error, whose
  // hint names the element (and the row and column once rows are read); the run does not go on.
  struct Refused {
    const char* model;
    const char* data;
    // The offending value as the message quotes it. Some cases check only the words after it and
    // leave the value out.
    const char* value;
    // Rows and columns count from 1. For the query giving 1 and then 2.5 the hint is row 2 column
    // 1, since the first row was still accepted; for an array the value stands in column 2, after
    // its index.
    const char* hint;
  } refused[] = {
      {"float w[S] = ...;", "w from DBRead(db, \"SELECT name, 'abc' FROM $parts\");", "\"abc\" is not a number",
       "(row 1 column 2: w)"},
      {"float w[S] = ...;", "w from DBRead(db, \"SELECT name, '2,5' FROM $parts\");", "\"2,5\" is not a number",
       "(row 1 column 2: w)"},
      {"float w[S] = ...;", "w from DBRead(db, \"SELECT name, '1e3x' FROM $parts\");", "\"1e3x\" is not a number",
       "(row 1 column 2: w)"},
      {"float w[S] = ...;", "w from DBRead(db, \"SELECT name, '' FROM $parts\");", "\"\" is not a number",
       "(row 1 column 2: w)"},
      {"int q[S] = ...;", "q from DBRead(db, \"SELECT name, w FROM $parts ORDER BY name\");",
       "\"0.5\" is not a whole number", "(row 1 column 2: q)"},
      {"{int} I = ...;", "I from DBRead(db, \"SELECT 1 UNION ALL SELECT 2.5\");", "is not a whole number",
       "(row 2 column 1: I)"},
      {"{int} I = ...;", "I from DBRead(db, \"SELECT 'true'\");", "\"true\" is not a whole number",
       "(row 1 column 1: I)"},
      {"{string} T = ...; float w[T] = ...;", "T w from DBRead(db, \"SELECT 'a', '1' UNION ALL SELECT 'b', 'x1'\");",
       "\"x1\" is not a number", "(row 2 column 2: w)"},
      {"{string} T = ...; int q[T] = ...;", "T q from DBRead(db, \"SELECT name, w FROM $parts\");",
       "is not a whole number", "(row 1 column 2: q)"},
      {"tuple P { key string name; int qty; float w; } {P} ps = ...;",
       "ps from DBRead(db, \"SELECT name, w, w FROM $parts\");", "is not a whole number", "(row 1 column 2: ps)"},
  };
  const std::string solved = "\ndvar float+ x;\nminimize x;\n";
  for (const Refused& c : refused) {
    // S is defined in the model for every case, because the array cases index by it; the cases
    // with their own set or tuple type simply do not use it.
    const std::string out = runData(std::string("{string} S = {\"a\", \"b\", \"c\"};\n") + c.model + solved, c.data);
    EXPECT_NE(out.find("DATA_103"), std::string::npos) << c.data << "\n" << out;
    EXPECT_NE(out.find(c.value), std::string::npos) << c.data << "\n" << out;
    EXPECT_NE(out.find(c.hint), std::string::npos) << c.data << "\n" << out;
    EXPECT_NE(out.find("[raised] The model cannot be generated."), std::string::npos) << c.data << "\n" << out;
  }

  // Numbers in texts, whole numbers in number columns and nulls are taken.
  const std::string out = runData(
      "{string} S = ...; int q[S] = ...; float w[S] = ...; {int} I = ...; {float} F = ...;\n"
      "execute { writeln(\"q=\", q, \" w=\", w, \" I=\", I, \" F=\", F); }\ndvar float+ x;\nminimize x;\n",
      "S from DBRead(db, \"SELECT name FROM $parts ORDER BY name\");\n"
      "q from DBRead(db, \"SELECT name, qty * 2.0 FROM $parts\");\n"
      "w from DBRead(db, \"SELECT 'a', '2.5' UNION ALL SELECT 'b', '-1e3' UNION ALL SELECT 'c', NULL\");\n"
      "I from DBRead(db, \"SELECT 123456 UNION ALL SELECT '-12' UNION ALL SELECT 3e2\");\n"
      "F from DBRead(db, \"SELECT 0.125 UNION ALL SELECT '7'\");\n",
      nullptr, false);
  // The doubled quantities arrive as 2.0, 4.0 and 6.0 and are taken as integers; the text '-1e3'
  // becomes -1000, the null 0, and 3e2 the whole number 300.
  EXPECT_NE(out.find("q=[2 4 6] w=[2.5 -1000 0] I={123456 -12 300} F={0.125 7}"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// Seven integers are published, so a batch size of 3 gives two full batches and a last one with a
// single row. The test of failing statements uses the same model.
const char* const PublishModel =
    "{int} outI = {5, 6, 7, 8, 9, 10, 11};\n"
    "tuple Part { key string name; int qty; float w; }\n{Part} outParts = {<\"p\", 1, 0.5>, <\"q\", 2, 1.5>};\n"
    "int n = 4;\n"
    "dvar float+ x;\nminimize x;\n";

// Relies on the statements running in the order of the data file: the INSERT puts 'first' into the
// log and the final UPDATE turns it into 'done'. Run the other way round, the UPDATE would find no
// row and 'first' would remain.
TEST_P(DbConnectorTest, PublishersWriteInOrderInBatchesAfterPostProcessing) {
  const std::string out =
      runData(PublishModel,
              "DBExecute(db, \"INSERT INTO $log VALUES ('first')\");\n"
              "outI to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");\n"
              "outParts to DBUpdate(db, \"INSERT INTO $outparts (name, qty, w) VALUES (?, ?, ?)\");\n"
              "DBExecute(db, \"UPDATE $log SET msg = 'done'\");\n",
              [](KivQelSettingsI* s) { setInt(s, "dbUpdateBatchSize", 3); });
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // All seven values have to be there, including the 11 that is alone in the third batch.
  EXPECT_EQ(rows("SELECT v FROM " + name("outints") + " ORDER BY v"),
            (std::vector<std::string>{"5", "6", "7", "8", "9", "10", "11"}));
  EXPECT_EQ(rows("SELECT name, qty FROM " + name("outparts") + " ORDER BY name"),
            (std::vector<std::string>{"p|1", "q|2"}));
  EXPECT_EQ(rows("SELECT msg FROM " + name("log")), (std::vector<std::string>{"done"}));
}

// Three runs on the same tables: a failing DBUpdate, a failing DBExecute, and the same failing
// DBExecute with the setting that makes it fatal. After each one the tables show what was kept.
TEST_P(DbConnectorTest, AFailingStatementLeavesTheDatabaseAsItWas) {
  // The third statement fails: the first two are undone.
  std::string out = runData(PublishModel,
                            "DBExecute(db, \"INSERT INTO $log VALUES ('first')\");\n"
                            "outI to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");\n"
                            "outParts to DBUpdate(db, \"INSERT INTO $outparts (name, qty) VALUES (?, ?)\");\n");
  EXPECT_NE(out.find("DATA_104"), std::string::npos) << out;
  EXPECT_NE(out.find("at 4:"), std::string::npos) << out;
  EXPECT_TRUE(rows("SELECT msg FROM " + name("log")).empty());
  EXPECT_TRUE(rows("SELECT v FROM " + name("outints")).empty());

  // A failing "DBExecute" is a warning: it alone is undone and the others go on...
  out = runData(PublishModel,
                "DBExecute(db, \"INSERT INTO $log VALUES ('first')\");\n"
                "DBExecute(db, \"INSERT INTO nowhere_at_all VALUES (1)\");\n"
                "outI to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");\n");
  EXPECT_NE(out.find("WARNING"), std::string::npos) << out;
  EXPECT_NE(out.find("DATA_103"), std::string::npos) << out;
  // PostgreSQL refuses further statements in a transaction after an error until it is rolled back,
  // at least to a savepoint. Both the earlier row and the later update can survive only if the
  // failing statement is undone by itself.
  EXPECT_EQ(rows("SELECT msg FROM " + name("log")), (std::vector<std::string>{"first"}));
  EXPECT_EQ(rows("SELECT v FROM " + name("outints")).size(), 7u);

  // ...unless "dbExecuteFailOnError" is set.
  sql("DELETE FROM " + name("log"));
  // The run before kept its rows, so both tables must be emptied; otherwise the checks for empty
  // tables below would find old rows.
  sql("DELETE FROM " + name("outints"));
  out = runData(PublishModel,
                "DBExecute(db, \"INSERT INTO $log VALUES ('first')\");\n"
                "DBExecute(db, \"INSERT INTO nowhere_at_all VALUES (1)\");\n"
                "outI to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");\n",
                [](KivQelSettingsI* s) { setBool(s, "dbExecuteFailOnError", true); });
  // The same statement that gave a warning before now ends the run, and the 'first' row written
  // ahead of it is undone as well.
  EXPECT_NE(out.find("FATAL[DATA_103]"), std::string::npos) << out;
  EXPECT_TRUE(rows("SELECT msg FROM " + name("log")).empty());
  EXPECT_TRUE(rows("SELECT v FROM " + name("outints")).empty());
}

// Each case makes one mistake in a small model and looks for the code and the words that point to
// it. Several depend on runData: "db" is already defined by its first line, so a second definition
// clashes, and "nowhere_at_all" has no "$" and so stays a table that SetUp never creates.
TEST_P(DbConnectorTest, ErrorsNameTheirCause) {
  struct Case {
    const char* model;
    const char* data;
    // All of these pieces must appear, in any order and among other messages. For the repeated
    // item 'a', three rows fill only two of the three cells, hence "2 values were read for an
    // array of 3 items".
    std::vector<const char*> expected;
  } cases[] = {
      {"{int} I = ...;", "I from DBRead(nodb, \"SELECT k FROM $items\");", {"DATA_101", "\"nodb\" is not defined"}},
      {"{int} I = ...;", "DBConnection db(\"sqlite\", \"x\");", {"DATA_100", "\"db\" is already defined"}},
      {"{int} I = ...;", "DBConnection I(\"sqlite\", \"x\");", {"DATA_009"}},
      {"{int} I = ...;", "DBConnection o(\"oracle\", \"x\");", {"DATA_103", "unsupported connection kind \"oracle\""}},
      {"{int} I = ...;", "I from DBRead(db, \"SELECT k FROM nowhere_at_all\");", {"DATA_103", "(I)"}},
      {"int n = ...;", "n from DBRead(db, \"SELECT k FROM $items\");", {"DATA_102", "\"n\""}},
      {"tuple P { string a; int b; int c; } {P} ps = ...;",
       "ps from DBRead(db, \"SELECT name, qty FROM $parts\");",
       {"DATA_006", "3 components"}},
      {"{string} S = {\"a\", \"b\", \"c\"}; float w[S] = ...;",
       "w from DBRead(db, \"SELECT name, w, qty FROM $parts\");",
       {"DATA_109", "DATA_108", "2 columns were read where 3"}},
      {"{string} S = ...; float w[S] = ...;",
       "S w from DBRead(db, \"SELECT name, w FROM $parts UNION ALL SELECT 'a', 9.0\");",
       {"DATA_107", "4 values"}},
      // As many rows as items, but one item twice and another never.
      {"{string} S = {\"a\", \"b\", \"c\"}; {string} T = ...; float w[S] = ...;",
       "T w from DBRead(db, \"SELECT 'x', 'a', 1 UNION ALL SELECT 'y', 'a', 2 UNION ALL SELECT 'z', 'b', 3\");",
       {"DATA_107", "2 values were read for an array of 3 items"}},
      {"{string} S = {\"a\", \"b\"}; {string} T = ...; float w[S] = ...;",
       "T w from DBRead(db, \"SELECT 'x', 'a', 1 UNION ALL SELECT 'y', 'q', 2\");",
       {"DATA_002", "Invalid index q"}},
      {"tuple P { key string a; int b; float c; } {P} ps = ...;",
       "ps from DBRead(db, \"SELECT name, qty, w FROM $parts UNION ALL SELECT 'a', 5, 1.0\");",
       {"ERROR"}},
      {"int n = 3;", "n to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");", {"DATA_102", "\"n\""}},
      {"{int} J = {1, 2, 3};",
       "J to DBUpdate(db, \"INSERT INTO $outparts (name, qty) VALUES (?, ?)\");",
       {"DATA_105", "3 values"}},
      {"{int} J = {1};", "DBExecute(nodb, \"DELETE FROM $log\");", {"DATA_101"}},
  };
  for (const Case& c : cases) {
    const std::string out = runData(std::string(c.model) + "\ndvar float+ x;\nminimize x;\n", c.data);
    for (const char* text : c.expected) EXPECT_NE(out.find(text), std::string::npos) << c.data << "\n" << out;
  }
}

// The connections here cannot be opened, and the resulting error is searched for parts of the
// connection string. Where the kind is known, the string is shown with its password masked; where
// it is not, only the connection's name appears.
TEST_P(DbConnectorTest, PasswordsStayOutOfMessages) {
  struct Case {
    const char* connection;
    const char* shown;  // what the message shows of the connection
  } cases[] = {
      {"DBConnection pg(\"postgresql\", \"Server=127.0.0.1;Port=1;Database=d;Uid=u;Pwd=hunter2\");", "Pwd=***"},
      // libpq's own options, which the driver passes on.
      {"DBConnection pg(\"postgresql\", \"Server=127.0.0.1;Port=1;Database=d;pqopt={user=u password=hunter2}\");",
       "pqopt={user=u password=***}"},
      // A kind that is not served: nothing of its string is shown, the connection is named.
      {"DBConnection pg(\"oracle\", \"scott/hunter2@orcl\");", "(pg)"},
  };
  for (const Case& c : cases) {
    // Set directly and not through runData, which would put the fixture's own connection statement
    // in front of the one under test.
    dataText_ = std::string(c.connection) + "\n";
    // Without this, the messages of an earlier case would still be there and could satisfy the
    // searches of the next one.
    out_.str("");
    settings_ = nullptr;
    KivQelModelI* model = makeModel("dvar float+ x;\nminimize x;\n");
    try {
      model->generate();
    } catch (const KivException& e) {
      // The text of the exception joins the messages, so a password that appeared only there would
      // be found as well.
      out_ << e.getMessage();
    }
    const std::string out = out_.str();
    EXPECT_NE(out.find("DATA_103"), std::string::npos) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    // The user name comes only from the string of the unsupported kind, where no part of the
    // string may be shown.
    EXPECT_EQ(out.find("scott"), std::string::npos) << out;
  }
}

// Each statement is the whole data text, so the reads, updates and executes name a "db" that
// nothing defines, and still the message must be the refusal. The read with a parameter is
// reported as DBParameter and not as DBRead.
TEST_P(DbConnectorTest, CloudModeRefusesEveryDatabaseOperation) {
  KivQelSetCloudMode(true);
  struct Case {
    const char* statement;
    const char* operation;
  } cases[] = {
      {"DBConnection db(\"sqlite\", \"x\");", "DBConnection"},
      {"I from DBRead(db, \"SELECT k FROM $items\");", "DBRead"},
      {"I from DBRead(db, \"SELECT k FROM $items WHERE k = ?\")(n);", "DBParameter"},
      {"I to DBUpdate(db, \"INSERT INTO $outints (v) VALUES (?)\");", "DBUpdate"},
      {"DBExecute(db, \"DELETE FROM $log\");", "DBExecute"},
  };
  for (const Case& c : cases) {
    dataText_ = tables(c.statement);
    const std::string out = run("{int} I = ...;\nint n = 1;\ndvar float+ x;\nminimize x;\n", false);
    EXPECT_NE(out.find(std::string("Database operation ") + c.operation + " is not available in cloud mode."),
              std::string::npos)
        << c.statement << "\n"
        << out;
  }
}

// Every test runs once per name. SetUp compares the name with "sqlite" and treats anything else as
// PostgreSQL, so a further database needs its own branch there.
INSTANTIATE_TEST_SUITE_P(Databases, DbConnectorTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
