// The database connector on large tables: a tuple set of N rows read from a table (N = 5*10^5 and
// 10^6, rows/s about equal when reading is linear), and 10^5 tuples published back with "DBUpdate".
// Against a SQLite file, and against PostgreSQL when KIV_TEST_POSTGRESQL holds its connection
// attributes (scripts/with-postgresql.sh starts a server and sets it).
//   db_connector_bench [rows]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kivqel/data_source.h"
#include "qel_model_run.h"
#include "xod/dbaccess.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs one statement that needs no parameters. An error is printed with the statement's text and
// ends the whole process with status 1, so callers go on without checking anything.
void sql(XodDbms& dbms, const std::string& text) {
  auto statement = dbms.newStatement();
  statement->executeText(text.c_str());
  if (statement->hasError()) {
    std::fprintf(stderr, "%s: %s\n", text.c_str(), statement->errorText());
    std::exit(1);
  }
}

// The source table src (id, name, w) with rows 1..n, and an empty table dst like it.
void fill(XodDbms& dbms, long n) {
  sql(dbms, "DROP TABLE IF EXISTS src");
  sql(dbms, "DROP TABLE IF EXISTS dst");
  sql(dbms, "CREATE TABLE src (id BIGINT, name VARCHAR(20), w DOUBLE PRECISION)");
  sql(dbms, "CREATE TABLE dst (id BIGINT, name VARCHAR(20), w DOUBLE PRECISION)");
  // Switched off only after the tables exist, so that the inserts below share one transaction,
  // ended by the commit at the end of this function, instead of paying for a commit per execution.
  dbms.disableAutoCommit(nullptr, "fill");
  auto insert = dbms.newStatement();
  // Parameter values are collected for up to 5000 rows and sent together; the row index passed
  // with each value below is the place within that batch, not the row's id.
  insert->setArraySize(5000);
  insert->parse("INSERT INTO src VALUES (?, ?, ?)");
  insert->bindParameter(0, XodInteger);
  insert->bindParameter(1, XodText);
  insert->bindParameter(2, XodReal);
  int row = 0;
  for (long i = 1; i <= n; ++i) {
    insert->setParameterValue(std::int64_t(i), 0, row);
    // The names repeat after 1000 rows (n1 to n999, then n0), so they fit the column easily
    // however many rows there are, while the ids stay distinct, as the model's key field requires.
    insert->setParameterValue(("n" + std::to_string(i % 1000)).c_str(), 1, row);
    insert->setParameterValue(double(i) * 0.5, 2, row);
    // Sends the batch when it is full and once more at the last row, which is usually in a partly
    // filled one: n = 12000 gives executions of 5000, 5000 and 2000 rows. With n = 0 nothing is
    // executed.
    if (++row == insert->arraySize() || i == n) {
      insert->execute(nullptr, row);
      row = 0;
    }
  }
  if (insert->hasError()) {
    std::fprintf(stderr, "fill: %s\n", insert->errorText());
    std::exit(1);
  }
  // The model later reads src through a connection of its own, which sees these rows only once
  // they are committed.
  dbms.commit(nullptr, nullptr);
}

// Both times are in seconds; publish stays 0 when publishing was not asked for or the solve found
// no solution.
struct Times {
  double generate = 0;
  double publish = 0;
  std::string messages;
};

// Runs a model over the data text: the time of generation (the reads) and of publishing.
Times run(const std::string& dataText, bool publish) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps the files of benchmarks running at the same time apart.
  const std::string stem = "db_bench_" + std::to_string(::getpid());
  const std::filesystem::path modelFile = dir / (stem + ".mod");
  const std::filesystem::path dataFile = dir / (stem + ".dat");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the model reads it. The objective is a single variable with lower bound 0, so solving
  // costs next to nothing.
  std::ofstream(modelFile) << "tuple R { key int id; string name; float w; }\n{R} rows = ...;\n"
                              "dvar float+ x;\nminimize x;\n";
  std::ofstream(dataFile) << dataText;
  Times times;
  {
    // The inner block destroys the model run, and with it whatever it holds on the two files,
    // before they are removed.
    QelModelRun run(modelFile.string());
    run.model()->addDataSource(new (run.env()) KivQelDataFileReaderI(run.env(), dataFile.c_str()));
    Clock::time_point start = Clock::now();
    run.model()->generate();
    times.generate = since(start);
    // The solve comes between the two timed stretches and counts in neither. Publishing belongs to
    // post-processing, which is run only after a successful solve.
    if (publish && run.sorvo().solve()) {
      start = Clock::now();
      run.model()->postProcess();
      times.publish = since(start);
    }
  }
  std::filesystem::remove(modelFile);
  std::filesystem::remove(dataFile);
  return times;
}

void bench(const char* label, const std::string& kind, const std::string& connection, long rows) {
  // A database that cannot be reached is reported and skipped by returning, so the other one can
  // still be measured; errors in later statements end the program instead.
  std::unique_ptr<XodDbms> dbms(XodAllocConnect(kind.c_str(), connection.c_str()));
  if (dbms->hasError()) {
    std::fprintf(stderr, "%s: %s\n", label, dbms->errorText());
    return;
  }
  Clock::time_point start = Clock::now();
  fill(*dbms, rows);
  std::printf("%-10s table of %ld rows filled in %.2f s\n", label, rows, since(start));
  const std::string connect = "DBConnection db(\"" + kind + "\", \"" + connection + "\");\n";
  // The ids are 1 to rows, so the condition id <= n selects exactly n of them: 500000 and then
  // 1000000 by default.
  for (long n : {rows / 2, rows}) {
    const Times t =
        run(connect + "rows from DBRead(db, \"SELECT id, name, w FROM src WHERE id <= " + std::to_string(n) + "\");\n",
            false);
    std::printf("%-10s read %8ld rows into a tuple set: %6.2f s, %9.0f rows/s\n", label, n, t.generate,
                double(n) / t.generate);
  }
  const long published = 100000;
  const Times t =
      run(connect + "rows from DBRead(db, \"SELECT id, name, w FROM src WHERE id <= " + std::to_string(published) +
              "\");\nrows to DBUpdate(db, \"INSERT INTO dst VALUES (?, ?, ?)\");\n",
          true);
  auto count = dbms->newStatement();
  count->executeText("SELECT COUNT(*) FROM dst");
  bool null = false;
  // Counted through the filling connection as a check on what the model's connection really
  // stored; -1 means the count query gave no row.
  const long written = count->fetch() ? long(count->intValue(0, null)) : -1;
  std::printf("%-10s published %ld rows (%ld in the table): %6.2f s, %9.0f rows/s\n", label, published, written,
              t.publish, double(published) / t.publish);
  sql(*dbms, "DROP TABLE IF EXISTS src");
  sql(*dbms, "DROP TABLE IF EXISTS dst");
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("db_bench_" + std::to_string(::getpid()) + ".sqlite");
  bench("sqlite", "sqlite", file.string(), rows);
  // The connection was closed when bench returned, so the file is no longer in use here.
  std::filesystem::remove(file);
  const char* postgresql = std::getenv("KIV_TEST_POSTGRESQL");
  // An empty value is treated like an unset one.
  if (postgresql != nullptr && *postgresql != '\0')
    bench("postgresql", "postgresql", postgresql, rows);
  else
    std::printf("postgresql: KIV_TEST_POSTGRESQL not set (run under scripts/with-postgresql.sh)\n");
  return 0;
}
