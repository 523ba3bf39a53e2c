/*
 * Checks the database layer through its public calls: how connection kinds become ODBC strings,
 * how passwords are hidden, how failures show, and how statements behave on a live database. The
 * first three tests need no database. The parameterised tests share one fixture, which connects,
 * creates a table for the process, and drops it afterwards. The layer is expected to report
 * failure as a state on the connection or statement, so the tests ask hasError after each step
 * that may fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "xod/dbaccess.h"

namespace {

// The two driver variables are set first so that the expected DRIVER parts are fixed texts,
// independent of the machine, and are unset at the end so that the later database tests don't pick
// up these made-up paths.
TEST(XodConnectionStrings, KindsMapToOdbcStrings) {
  ::setenv("XOD_SQLITE_DRIVER", "/drivers/sqlite.so", 1);
  ::setenv("XOD_POSTGRESQL_DRIVER", "/drivers/pg.so", 1);
  struct Case {
    const char* kind;
    const char* connection;
    const char* expected;  // null: refused
  } cases[] = {
      {"sqlite", "/tmp/a.db", "DRIVER={/drivers/sqlite.so};Database=/tmp/a.db"},
      {"SQLite", "Database=/tmp/a.db;Timeout=100", "DRIVER={/drivers/sqlite.so};Database=/tmp/a.db;Timeout=100"},
      {"postgresql", "Server=h;Port=5;Database=d", "DRIVER={/drivers/pg.so};Server=h;Port=5;Database=d"},
      {"postgres", "Server=h", "DRIVER={/drivers/pg.so};Server=h"},
      {"odbc", "DSN=mine;UID=u", "DSN=mine;UID=u"},
      {"mssql", "Server=s;Database=d", "DRIVER={ODBC Driver 18 for SQL Server};Server=s;Database=d"},
      {"mssql", "DSN=mine", "DSN=mine"},
      {"oracle", "x", nullptr},
      {"", "x", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string error;
    const bool served = XodConnectionString(c.kind, c.connection, out, error);
    // For a refused kind only the result and the message are checked; the output string is left
    // unchecked.
    if (c.expected == nullptr) {
      EXPECT_FALSE(served) << c.kind;
      EXPECT_NE(error.find("unsupported connection kind"), std::string::npos) << error;
    } else {
      EXPECT_TRUE(served) << c.kind;
      EXPECT_EQ(out, c.expected) << c.kind;
    }
  }
  ::unsetenv("XOD_SQLITE_DRIVER");
  ::unsetenv("XOD_POSTGRESQL_DRIVER");
}

// Only the value is replaced: the key keeps its case and blanks, and a braced value such as {a;b}
// counts as one value although it holds a semicolon. Keys must match whole, so Pwdx and xpwd stay
// as they are.
TEST(XodConnectionStrings, PasswordsAreMasked) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Server=h;Uid=u;Pwd=secret;Port=5", "Server=h;Uid=u;Pwd=***;Port=5"},
      {"PASSWORD=top secret", "PASSWORD=***"},
      {"Server=h; pwd ={a;b};Port=5", "Server=h; pwd =***;Port=5"},
      {"no attributes here", "no attributes here"},
      {"Pwdx=1;xpwd=2", "Pwdx=1;xpwd=2"},
      // libpq's options passed through the PostgreSQL driver, quoted or not.
      {"Server=h;pqopt={host=h password=secret sslmode=require};Port=5",
       "Server=h;pqopt={host=h password=*** sslmode=require};Port=5"},
      {"pqopt={password = 'top \\' secret' sslpassword=k2};Uid=u", "pqopt={password = *** sslpassword=***};Uid=u"},
      {"pqopt=password=secret", "pqopt=password=***"},
      {"SSLPassword=secret;Database=d", "SSLPassword=***;Database=d"},
      {"pqopt={service=postgresql://u:secret@h/db}", "pqopt={service=postgresql://u:***@h/db}"},
  };
  for (const Case& c : cases) EXPECT_EQ(XodMaskPassword(c.text), c.expected) << c.text;
}

TEST(XodConnections, RefusalsAndFailuresAreErrorStates) {
  std::unique_ptr<XodDbms> refused(XodAllocConnect("oracle", "x"));
  ASSERT_TRUE(refused->hasError());
  EXPECT_NE(std::string(refused->errorText()).find("unsupported connection kind \"oracle\""), std::string::npos);
  // Even a refused connection must hand out a statement object, itself in error, so callers can go
  // on without testing for null.
  EXPECT_TRUE(refused->newStatement()->hasError());

  // Nothing listens on port 1: the driver's message, without the password.
  std::unique_ptr<XodDbms> failed(
      XodAllocConnect("postgresql", "Server=127.0.0.1;Port=1;Database=d;Uid=u;Pwd=hunter2;ConnSettings="));
  ASSERT_TRUE(failed->hasError());
  // The password must appear neither in the driver's message nor in the context, since both can
  // end up in logs.
  EXPECT_EQ(std::string(failed->errorText()).find("hunter2"), std::string::npos) << failed->errorText();
  EXPECT_EQ(std::string(failed->errorContext()).find("hunter2"), std::string::npos);
}

// The same statements against every database at hand.
class XodDatabaseTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // The process number keeps two test runs on the same server from sharing a table.
    table_ = "xod_t_" + std::to_string(::getpid());
    if (std::string(GetParam()) == "sqlite") {
      file_ = xodTestSqliteFile("dbaccess_test");
      dbms_.reset(XodAllocConnect("sqlite", file_.c_str()));
    } else {
      const std::string attributes = xodTestPostgresql();
      // Skipping returns from here with dbms_ still null, which is why TearDown tests it.
      if (attributes.empty()) GTEST_SKIP() << "no PostgreSQL server (KIV_TEST_POSTGRESQL is not set)";
      dbms_.reset(XodAllocConnect("postgresql", attributes.c_str()));
    }
    // A failed assertion ends SetUp, and the test body then doesn't run on a broken connection.
    ASSERT_FALSE(dbms_->hasError()) << dbms_->errorText();
    run(("DROP TABLE IF EXISTS " + table_).c_str());
    // The columns stand in the order that rows reads them: integer, real, text.
    run(("CREATE TABLE " + table_ + " (k BIGINT, x DOUBLE PRECISION, s VARCHAR(2000))").c_str());
  }
  // Runs after a skipped or failed SetUp too, so each step checks what exists. The connection is
  // closed before its SQLite file is removed.
  void TearDown() override {
    if (dbms_ != nullptr && !dbms_->hasError()) run(("DROP TABLE IF EXISTS " + table_).c_str());
    dbms_.reset();
    if (!file_.empty()) std::filesystem::remove(file_);
  }
  // The assertion leaves only this helper: a failing statement marks the test as failed, but the
  // caller goes on with its next line.
  void run(const char* text) {
    auto statement = dbms_->newStatement();
    statement->executeText(text);
    ASSERT_FALSE(statement->hasError()) << statement->errorText();
  }
  // The rows of the query as text: "k|x|s" each, nulls as "-".
  std::vector<std::string> rows(const std::string& query) {
    std::vector<std::string> out;
    auto statement = dbms_->newStatement();
    statement->executeText(query.c_str());
    EXPECT_FALSE(statement->hasError()) << statement->errorText();
    while (statement->fetch()) {
      EXPECT_EQ(statement->columnCount(), 3);
      // Each read reports through this one flag whether its value was null, so the flag has to be
      // used before the next read.
      bool null = false;
      std::string row;
      const std::int64_t k = statement->intValue(0, null);
      row += null ? "-" : std::to_string(k);
      const double x = statement->realValue(1, null);
      row += "|" + (null ? std::string("-") : std::to_string(x));
      const std::string s = statement->stringValue(2, null);
      row += "|" + (null ? std::string("-") : s);
      out.push_back(row);
    }
    // A false fetch can mean the end of the rows or a failure; this check tells them apart.
    EXPECT_FALSE(statement->hasError()) << statement->errorText();
    return out;
  }

  std::unique_ptr<XodDbms> dbms_;
  std::filesystem::path file_;
  std::string table_;
};

TEST_P(XodDatabaseTest, ParameterArraysWriteEveryRowAndReadsGiveThemBack) {
  auto insert = dbms_->newStatement();
  insert->setArraySize(3);
  insert->parse(("INSERT INTO " + table_ + " (k, x, s) VALUES (?, ?, ?)").c_str());
  ASSERT_FALSE(insert->hasError()) << insert->errorText();
  ASSERT_EQ(insert->parameterCount(), 3);
  insert->bindParameter(0, XodInteger);
  insert->bindParameter(1, XodReal);
  insert->bindParameter(2, XodText);
  const std::string longText(1500, 'w');
  // 7 rows in executions of 3, 3 and 1; integers beyond 32 bits survive.
  int row = 0;
  for (int i = 0; i < 7; ++i) {
    // The last row gets 6 + 5000000000 = 5000000006, too large for 32 bits.
    insert->setParameterValue(std::int64_t(i) + (i == 6 ? std::int64_t(5000000000) : 0), 0, row);
    insert->setParameterValue(i + 0.5, 1, row);
    // The short texts come from a temporary string, whose pointer is valid only until the end of
    // this statement.
    insert->setParameterValue(i == 5 ? longText.c_str() : ("s" + std::to_string(i)).c_str(), 2, row);
    // row counts the filled places of the array. It reaches 3 after i = 2 and i = 5, each time
    // executing and starting over, so i = 6 leaves it at 1.
    if (++row == insert->arraySize()) {
      int processed = 0;
      insert->execute(&processed, row);
      ASSERT_FALSE(insert->hasError()) << insert->errorText();
      row = 0;
    }
  }
  // Sends the single remaining row; the count keeps the two old rows still in the array from being
  // written again.
  insert->execute(nullptr, row);
  ASSERT_FALSE(insert->hasError()) << insert->errorText();
  run(("INSERT INTO " + table_ + " (k, x, s) VALUES (NULL, NULL, NULL)").c_str());

  // The CASE puts the null row last on both databases, because SQLite sorts nulls first by default
  // and PostgreSQL last.
  const std::vector<std::string> got =
      rows("SELECT k, x, s FROM " + table_ + " ORDER BY CASE WHEN k IS NULL THEN 1 ELSE 0 END, k");
  ASSERT_EQ(got.size(), 8u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(got[i], std::to_string(i) + "|" + std::to_string(i + 0.5) + "|s" + std::to_string(i));
  // to_string writes six decimals, hence 5.500000. The 1500 characters must come back uncut.
  EXPECT_EQ(got[5], "5|5.500000|" + longText);
  EXPECT_EQ(got[6], "5000000006|6.500000|s6");
  EXPECT_EQ(got[7], "-|-|-");
}

// Spliced into the text, the value would give s = 'a' OR '1'='1' and match both rows. Bound, it is
// compared as one string that no row holds.
TEST_P(XodDatabaseTest, ParametersAreBoundNotSpliced) {
  run(("INSERT INTO " + table_ + " (k, x, s) VALUES (1, 1, 'a'), (2, 2, 'b')").c_str());
  auto query = dbms_->newStatement();
  query->parse(("SELECT k, x, s FROM " + table_ + " WHERE s = ?").c_str());
  query->bindParameter(0, XodText);
  query->setParameterValue("a' OR '1'='1", 0, 0);
  query->execute(nullptr, -1);
  ASSERT_FALSE(query->hasError()) << query->errorText();
  EXPECT_FALSE(query->fetch());
}

TEST_P(XodDatabaseTest, RollbackUndoesAndCommitKeeps) {
  int capable = -1;
  char buffer[128];
  dbms_->getInfo(XodInfoTransactionCapable, &capable, buffer, sizeof buffer);
  ASSERT_NE(capable, 0);
  dbms_->disableAutoCommit(nullptr, "test");
  ASSERT_TRUE(dbms_->isTransactional());
  run(("INSERT INTO " + table_ + " (k) VALUES (1)").c_str());
  dbms_->rollback(nullptr, nullptr);
  // Only the insert is undone: the table was created in SetUp, before automatic commit was turned
  // off.
  EXPECT_TRUE(rows("SELECT k, x, s FROM " + table_).empty());
  run(("INSERT INTO " + table_ + " (k) VALUES (2)").c_str());
  dbms_->commit(nullptr, nullptr);
  EXPECT_EQ(rows("SELECT k, x, s FROM " + table_).size(), 1u);
  dbms_->commit(nullptr, nullptr);
}

// Calls the statement directly instead of through run, which would count the expected error as a
// failure.
TEST_P(XodDatabaseTest, SqlErrorsCarryTheStatement) {
  auto statement = dbms_->newStatement();
  statement->executeText("SELECT nothing FROM no_such_table");
  ASSERT_TRUE(statement->hasError());
  EXPECT_STREQ(statement->statementText(), "SELECT nothing FROM no_such_table");
  EXPECT_NE(std::string(statement->errorText()), "");
}

// Each TEST_P body runs once per name, which the fixture reads with GetParam.
INSTANTIATE_TEST_SUITE_P(Databases, XodDatabaseTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
