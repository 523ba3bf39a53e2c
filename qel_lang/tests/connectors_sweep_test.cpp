// The connectors swept with seeded random data: rows stored by the test through the database's own
// client (SQLite's C library, or psql), read through "DBRead" into sets, keyed tuple sets, arrays
// over sets and over tuple sets and two-dimensional arrays, written back through "DBExecute" and
// "DBUpdate" after the solve, and read again by that client; the errors of bad tables, columns,
// values and connections, each named and leaving no half-written table; query parameters that stay
// data. Workbooks likewise: cells written by the test, read through "SheetRead", written back
// through "SheetWrite" and read again cell by cell.
// KIV_CONNECTORS_SWEEP_LARGE=1 sweeps many more seeds and rows; KIV_SWEEP_SEEDS=first:count other seeds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/dbaccess/tests/db_test_support.h"
#include "connector_test_support.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kivqel/custom_data_handler.h"
#include "kivqel/element.h"
#include "kivqel/private/data_loader.h"
#include "kivwb/workbook.h"
#include "script_test_support.h"
#include "sweep_seeds.h"
#include "workbook_files.h"

namespace connectors_sweep {

using namespace connector_test;

// Only the presence of the variable counts, not its value: KIV_CONNECTORS_SWEEP_LARGE=0 turns the
// large sweep on as well.
bool large() { return std::getenv("KIV_CONNECTORS_SWEEP_LARGE") != nullptr; }

// ---- values -----------------------------------------------------------------------------------------

// One stored value: "n" a null, "i:" a whole number, "x:" a number in hexadecimal (every bit, or
// "inf" / "-inf"), "s:" a text as it is.
using Cell = std::string;
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

// Decimal digits give each integer exactly one spelling, so the tests can compare cells as plain
// strings and keep them in ordered sets.
Cell intCell(std::int64_t v) { return "i:" + std::to_string(v); }
// The hexadecimal form keeps every bit, so two cells are equal exactly when their numbers are.
// Both zeros are written as 0.0, because -0.0 and 0.0 are equal as numbers but "%a" would spell
// them differently. Infinities get a fixed spelling that numOf reads back.
Cell numCell(double x) {
  if (std::isinf(x)) return x > 0 ? "x:inf" : "x:-inf";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", x == 0 ? 0.0 : x);
  return std::string("x:") + buffer;
}
// The tag keeps a text apart from the other kinds: the text "n" becomes "s:n", which differs from
// the null "n", and the text "i:5" becomes "s:i:5", which differs from the integer 5.
Cell textCell(const std::string& s) { return "s:" + s; }
const Cell Null = "n";

bool isNull(const Cell& c) { return c == Null; }
// Expects a null or an "i:" cell: it drops the two tag characters and parses the rest as decimal,
// and std::stoll throws when no number follows.
std::int64_t intOf(const Cell& c) { return isNull(c) ? 0 : std::stoll(c.substr(2)); }
// strtod reads the "%a" form as well as "inf" and "-inf", so this is the exact inverse of numCell,
// apart from the sign of a zero.
double numOf(const Cell& c) { return isNull(c) ? 0.0 : std::strtod(c.c_str() + 2, nullptr); }
std::string textOf(const Cell& c) { return isNull(c) ? std::string() : c.substr(2); }

// The cell as the model holds a read value of the kind ('i', 'x', 's'): a null is 0, 0.0 or "".
Cell asRead(const Cell& c, char kind) {
  // Going through the value and back turns a null into the default of its kind: "n" becomes "i:0"
  // here, "x:" with zero for a number and "s:" for a text. A cell that is not null comes back
  // unchanged, provided its tag fits the kind.
  if (kind == 'i') return intCell(intOf(c));
  if (kind == 'x') return numCell(numOf(c));
  return textCell(textOf(c));
}

// One generator feeds everything a seed produces, and each draw moves it on. Adding, removing or
// reordering a draw therefore changes all values after it for the same seed, so a failing seed
// reproduces only with the same sequence of calls and the same standard library, whose
// distributions are not fixed by the standard.
class Draw {
public:
  explicit Draw(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1. The caller must pass n of at least 1, since for 0 the upper bound would fall
  // below the lower one, which the distribution does not allow.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // pick(100) gives 0 to 99, so chance(25) holds for the 25 values 0 to 24, chance(0) for none and
  // chance(100) for all of them.
  bool chance(int percent) { return pick(100) < percent; }

  // A third of the draws each go to the listed edges, to small values and to raw 64-bit patterns.
  // The edges sit where a detour through a narrower type shows: INT32_MAX + 1 does not fit 32
  // bits, and -(2^53) - 1 has no exact double, so a trip through one would return -(2^53).
  std::int64_t integer() {
    static const std::int64_t edges[] = {std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min() + 1,
                                         std::numeric_limits<std::int64_t>::max() - 1,
                                         -1,
                                         0,
                                         1,
                                         std::int64_t(INT32_MAX) + 1,
                                         std::int64_t(INT32_MIN) - 1,
                                         std::int64_t(1) << 53,
                                         -(std::int64_t(1) << 53) - 1};
    switch (pick(3)) {
      case 0:
        return edges[pick(int(std::size(edges)))];
      case 1:
        // Covers -1000 to 1000 inclusive. This narrow range makes repeated values likely in longer
        // lists, which the checks of sets need.
        return pick(2001) - 1000;
      default:
        return std::int64_t(rng_());
    }
  }

  // Numbers with 17 significant digits, the extremes, and infinities where allowed.
  double number(bool infinities, bool largest) {
    // A quarter of the draws come from the edges. 0.1 + 0.2 is among them because it is
    // 0.30000000000000004: a path that keeps 15 digits would turn it into 0.3, and the exact
    // comparison of cells would show it.
    if (chance(25)) {
      std::vector<double> edges{0.1 + 0.2,           1.0 / 3, -2.0 / 3,          DBL_MIN, -DBL_MIN, 1e-300,
                                -123456789.12345678, 0.0,     4503599627370497.0};
      // The largest finite numbers are a separate choice because shortened text can push them over
      // the top: DBL_MAX cut to 15 digits is 1.79769313486232e+308, which lies above the largest
      // double and reads back as infinity.
      if (largest) {
        edges.push_back(DBL_MAX);
        edges.push_back(-DBL_MAX);
      }
      if (infinities) {
        edges.push_back(HUGE_VAL);
        edges.push_back(-HUGE_VAL);
      }
      return edges[pick(int(edges.size()))];
    }
    // The mantissa lies from 1 up to 10 and the exponent from -30 to 30, so magnitudes run from
    // about 1e-30 to 1e31 and the mantissa's digits fill the whole double.
    const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(rng_);
    const double x = mantissa * std::pow(10.0, pick(61) - 30);
    return chance(50) ? -x : x;
  }

  // Joins zero to three pieces. The result can be empty in two ways, by a count of zero or by
  // drawing only the empty piece, and one text can mix quotes, separators, line ends and
  // multi-byte characters. No piece holds a zero byte, so c_str() passes the whole text on.
  std::string text() {
    // In the pieces written as hex escapes, a following letter that is itself a hex digit is
    // escaped too, because an escape takes in every hex digit after it and would swallow the
    // letter.
    static const char* const pieces[] = {"",
                                         "a",
                                         "O'Brien",
                                         "x' OR '1'='1",
                                         "'); DROP TABLE t; --",
                                         "\"quoted\"",
                                         "comma,separated",
                                         "semi;colon",
                                         "back\\slash",
                                         "%_",
                                         "tab\there",
                                         "line\nend",
                                         "\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9",
                                         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                         "\xf0\x9f\x98\x80",
                                         " spaced ",
                                         "?",
                                         "$1",
                                         "a&b<c>d"};
    std::string out;
    for (int n = pick(4); n > 0; --n) out += pieces[pick(int(std::size(pieces)))];
    return out;
  }

  // Draws from the same generator as the values, so the order of the items is also fixed by the
  // seed.
  template <class T>
  void shuffle(std::vector<T>& items) {
    std::shuffle(items.begin(), items.end(), rng_);
  }

private:
  std::mt19937_64 rng_;
};

// ---- the databases' own clients -------------------------------------------------------------------

// A table as the client writes it: its column declarations, the kinds of its columns ('i', 'x',
// 's') and its rows.
struct Table {
  // The declarations, the kinds and the cells of each row must follow the same column order.
  // Nothing checks this; SqliteClient takes its number of placeholders from the kinds, while
  // PsqlClient builds its statements from the cells alone.
  std::string name;
  std::string columns;
  std::string kinds;
  Rows rows;
};

// The tests hold one of the two clients through this interface and use it on both sides of the
// connector: to store the rows a model will read, and to read what a model has written. Expected
// values thus do not depend on the connector under test.
class Client {
public:
  virtual ~Client() = default;
  // Creates the table anew and inserts its rows.
  virtual void write(const Table& table) = 0;
  // Runs statements; false with the message in `error` when one fails.
  virtual bool run(const std::string& sql, std::string& error) = 0;
  // The rows of a query, columns of the kinds.
  virtual Rows read(const std::string& query, const std::string& kinds) = 0;
  // A column that numbers the inserted rows in order of insertion.
  virtual std::string serialColumn() const = 0;
  // The number that a query of a stored number hands over as text.
  virtual double asText(double x) { return x; }
};

class SqliteClient : public Client {
public:
  // sqlite3_open creates the file when it is missing. A failure is recorded with ADD_FAILURE,
  // since the ASSERT macros return from the function and cannot be used in a constructor.
  explicit SqliteClient(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "sqlite3_open " << file;
  }
  ~SqliteClient() override { sqlite3_close(db_); }

  // The ASSERT checks return from this method only. The test that called it goes on, though it is
  // already marked as failed.
  void write(const Table& table) override {
    std::string error;
    ASSERT_TRUE(
        run("DROP TABLE IF EXISTS " + table.name + "; CREATE TABLE " + table.name + " (" + table.columns + ")", error))
        << error;
    // For the kinds "iis" this gives "?, ?, ?", one placeholder per column. The values are bound
    // to them and do not enter the SQL text, so quotes in a stored text need no escaping.
    std::string marks;
    for (std::size_t c = 0; c < table.kinds.size(); ++c) marks += c > 0 ? ", ?" : "?";
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, ("INSERT INTO " + table.name + " VALUES (" + marks + ")").c_str(), -1, &insert,
                                 nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
    // One transaction around all rows keeps SQLite from committing, and syncing the file, once per
    // row. The COMMIT below is also what makes the rows visible to the connector's own connection.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& row : table.rows) {
      // The binding follows the tag of each cell and not the table's kinds. The null is tested
      // first, as it has no value after a tag. A text is bound with its byte length and copied by
      // SQLite.
      for (std::size_t c = 0; c < row.size(); ++c) {
        // Bound parameters are counted from 1, whereas the result columns in read are counted from
        // 0.
        const int at = int(c + 1);
        if (isNull(row[c]))
          sqlite3_bind_null(insert, at);
        else if (row[c][0] == 'i')
          sqlite3_bind_int64(insert, at, intOf(row[c]));
        else if (row[c][0] == 'x')
          sqlite3_bind_double(insert, at, numOf(row[c]));
        else
          sqlite3_bind_text(insert, at, row[c].c_str() + 2, int(row[c].size() - 2), SQLITE_TRANSIENT);
      }
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db_);
      // A statement that has been stepped must be reset before new values can be bound. The old
      // bindings survive a reset, but each row binds every column again, so nothing carries over
      // from the row before.
      sqlite3_reset(insert);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
  }

  // sqlite3_exec runs the statements one after another and stops at the first that fails. Those
  // before it keep their effect unless the SQL opens a transaction itself.
  bool run(const std::string& sql, std::string& error) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message != nullptr ? message : "?";
    // The message is allocated by SQLite and has to be released with its own function, after it
    // has been copied. Releasing a null pointer does nothing.
    sqlite3_free(message);
    return false;
  }

  Rows read(const std::string& query, const std::string& kinds) override {
    Rows out;
    sqlite3_stmt* select = nullptr;
    // A query that cannot be prepared marks the test as failed and returns no rows, so a check
    // that expects an empty table cannot pass unnoticed.
    if (sqlite3_prepare_v2(db_, query.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << query << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      Row row;
      for (std::size_t c = 0; c < kinds.size(); ++c) {
        const int at = int(c);
        // The type is asked before any value is fetched: a fetch turns a null into 0 or a null
        // pointer, and after a conversion the reported type is no longer defined. Texts are taken
        // with their byte count, not up to the first zero byte.
        if (sqlite3_column_type(select, at) == SQLITE_NULL)
          row.push_back(Null);
        else if (kinds[c] == 'i')
          row.push_back(intCell(sqlite3_column_int64(select, at)));
        else if (kinds[c] == 'x')
          row.push_back(numCell(sqlite3_column_double(select, at)));
        else
          row.push_back(textCell(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, at)),
                                             std::size_t(sqlite3_column_bytes(select, at)))));
      }
      out.push_back(row);
    }
    // An unfinalized statement would keep sqlite3_close from closing the database.
    sqlite3_finalize(select);
    return out;
  }

  // The output tables get this as their first column, and the inserts leave it out. SQLite then
  // numbers the rows in the order they arrive, which lets a query recover that order with ORDER BY
  // seq.
  std::string serialColumn() const override { return "seq INTEGER PRIMARY KEY AUTOINCREMENT"; }

  // SQLite's own text of the number, which its ODBC driver hands over.
  double asText(double x) override {
    // Lets SQLite itself turn the number into text and parses that text again. The test thus
    // expects what remains after the conversion: where the text has 15 digits, 0.1 + 0.2 comes
    // back as 0.3. If the query gives no row, the number is returned unchanged.
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db_, "SELECT CAST(? AS TEXT)", -1, &select, nullptr);
    sqlite3_bind_double(select, 1, x);
    double out = x;
    if (sqlite3_step(select) == SQLITE_ROW) {
      const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      // SQLite spells the infinities in its own way, so they are matched by name before the text
      // is parsed as a number.
      out = text == "Inf" ? HUGE_VAL : text == "-Inf" ? -HUGE_VAL : std::strtod(text.c_str(), nullptr);
    }
    sqlite3_finalize(select);
    return out;
  }

private:
  sqlite3* db_ = nullptr;
};

// psql over the server of the test script's connection attributes.
class PsqlClient : public Client {
public:
  // Every call writes its SQL into this one file in the test's folder and hands it to psql, so the
  // folder must exist as long as the client is used, and calls cannot overlap.
  PsqlClient(const std::string& attributes, std::filesystem::path folder) : input_(folder / "client.sql") {
    usePsqlServer(attributes);
  }

  // The whole table goes over as one script, with the values as literals and one INSERT per row,
  // so psql is started once per table.
  void write(const Table& table) override {
    std::string sql =
        "DROP TABLE IF EXISTS " + table.name + ";\nCREATE TABLE " + table.name + " (" + table.columns + ");\n";
    for (const Row& row : table.rows) {
      sql += "INSERT INTO " + table.name + " VALUES (";
      for (std::size_t c = 0; c < row.size(); ++c) sql += (c > 0 ? ", " : "") + literal(row[c]);
      sql += ");\n";
    }
    std::string error;
    EXPECT_TRUE(run(sql, error)) << error;
  }

  // Success is judged by silence. The quiet flag drops the command tags, the raised message level
  // drops notices such as that of DROP TABLE IF EXISTS on a missing table, and the redirection
  // brings errors into the output. Any text left counts as a failure, so a warning, or a SELECT
  // that prints rows, would too.
  bool run(const std::string& sql, std::string& error) override {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before psql opens it.
    std::ofstream(input_) << "SET client_min_messages = warning;\n" << sql << "\n";
    error = output("psql -X -q -v ON_ERROR_STOP=1 -f " + input_.string() + " 2>&1");
    return error.empty();
  }

  // Each row comes back as one line of cells separated by blanks. Texts travel as hexadecimal
  // digits, so blanks, line ends and quotes inside them cannot break a line apart. The nested
  // query lets the encoding address the columns by position, whatever the inner query calls them.
  Rows read(const std::string& query, const std::string& kinds) override {
    const std::string select = psqlEncodedColumns(kinds, "(q.r)", "' '");
    // The raised digit setting makes the server print each float with enough digits to restore it
    // exactly.
    std::ofstream(input_) << "SET extra_float_digits = 3;\nSELECT " << select << " FROM (SELECT ROW(t.*) AS r FROM ("
                          << query << ") t) q;\n";
    Rows out;
    std::istringstream lines(output("psql -X -q -A -t -f " + input_.string() + " 2>&1"));
    // Texts are decoded from hex, and numbers are parsed and spelled again by numCell so that they
    // match cells built in the test. Integers and nulls are taken over as they stand, so the
    // encoding must already deliver them in the form "i:5" and "n".
    for (std::string line; std::getline(lines, line);) {
      Row row;
      std::istringstream cells(line);
      for (std::string cell; cells >> cell;) {
        if (cell[0] == 's')
          row.push_back(textCell(fromHex(cell.substr(2))));
        else if (cell[0] == 'x')
          row.push_back(numCell(std::strtod(cell.c_str() + 2, nullptr)));
        else
          row.push_back(cell);
      }
      // Error output is redirected into the same stream, so a failed query can turn up here as a
      // line with the wrong number of cells. It is reported with its text.
      if (row.size() != kinds.size()) ADD_FAILURE() << "psql: " << line;
      out.push_back(row);
    }
    return out;
  }

  // As with SQLite, the server numbers the rows as they are inserted, because the inserts of the
  // tests name the other columns and leave this one to its default.
  std::string serialColumn() const override { return "seq BIGSERIAL PRIMARY KEY"; }

private:
  // Seventeen significant digits are enough to restore any double. Texts are sent as hex and
  // decoded by the server as UTF-8, so neither quotes nor backslashes in them meet the quoting
  // rules of SQL.
  static std::string literal(const Cell& c) {
    if (isNull(c)) return "NULL";
    if (c[0] == 'i') return c.substr(2);
    if (c[0] == 'x') {
      const double x = numOf(c);
      if (std::isinf(x)) return x > 0 ? "'Infinity'::float8" : "'-Infinity'::float8";
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.17g", x);
      return std::string("'") + buffer + "'::float8";
    }
    return "convert_from(decode('" + hexBytes(textOf(c)) + "', 'hex'), 'UTF8')";
  }
  std::filesystem::path input_;
};

// ---- the model's values -------------------------------------------------------------------------

// The tuples of a tuple set, each column by the kind.
Rows tuplesOf(KivQelModelI* model, const char* name, const std::string& kinds) {
  // The kinds must name the fields in their declared order, because each letter picks the getter
  // for the field at its position. The rows come in the set's own order, which the callers compare
  // as well.
  Rows out;
  KivTupleSetI* set = model->getElement(name)->asTupleSet().getImpl();
  for (KivInt t = 0; t < set->getSize(); ++t) {
    // makeTuple hands over a tuple that the caller has to delete, which the unique_ptr does at the
    // end of each round.
    std::unique_ptr<KivTupleI> tuple(set->makeTuple(t));
    Row row;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const KivInt at = KivInt(c);
      if (kinds[c] == 'i')
        row.push_back(intCell(tuple->getIntValue(at)));
      else if (kinds[c] == 'x')
        row.push_back(numCell(tuple->getNumValue(at)));
      else
        row.push_back(textCell(tuple->getStringValue(at)));
    }
    out.push_back(row);
  }
  return out;
}

// The items of a set of one kind, in the set's order.
std::vector<Cell> itemsOf(KivQelModelI* model, const char* name) {
  // The three functions turn an integer, a number or a text item into a cell, so the result
  // compares directly with cells built by the test.
  return setItems(model->getElement(name), intCell, numCell, textCell);
}

// The values of an array of one or two dimensions, row by row, as cells of the kind.
void mapCellsInto(KivMapI* map, char kind, std::vector<Cell>& out) {
  // While a map has more than one dimension its items are maps themselves, and the function
  // descends into them. The cells therefore come out with the last index running fastest: a 2 by 3
  // array gives [1][1], [1][2], [1][3], [2][1], [2][2], [2][3].
  for (KivInt k = 0; k < map->getSize(); ++k) {
    const KivQelObject item = map->getAtAbsoluteIndex(k);
    if (map->getNbDim() > 1)
      mapCellsInto(static_cast<KivMapI*>(item.getPointer()), kind, out);
    else if (kind == 'i')
      out.push_back(intCell(item.getInt()));
    else if (kind == 'x')
      out.push_back(numCell(item.getNum()));
    else
      out.push_back(textCell(item.getSymbol()->getName()));
  }
}

std::vector<Cell> mapCells(KivQelModelI* model, const char* name, char kind) {
  KivQelElementI* element = model->getElement(name);
  // The kind must fit the declared type of the array, since it decides which view of the element
  // is asked for. Any letter other than 'i' and 'x' is taken as an array of texts.
  KivMapI* map = kind == 'i'   ? static_cast<KivMapI*>(element->asIntMap().getImpl())
                 : kind == 'x' ? static_cast<KivMapI*>(element->asNumMap().getImpl())
                               : static_cast<KivMapI*>(element->asStringMap().getImpl());
  std::vector<Cell> out;
  mapCellsInto(map, kind, out);
  return out;
}

// The first of equal cells, in order (numbers equal as numbers).
template <class T>
std::vector<T> distinct(const std::vector<T>& values) {
  // Models what a set does with its input: a repeated value is dropped and the first one keeps its
  // place, so 3, 1, 3, 2 gives 3, 1, 2. The std::set only remembers what was seen; the order comes
  // from the vector.
  std::vector<T> out;
  std::set<T> seen;
  for (const T& v : values)
    if (seen.insert(v).second) out.push_back(v);
  return out;
}

// Nulls become defaults here, before a caller applies distinct. A null and a stored 0 in the same
// column thus count as one item, as they do in the model.
std::vector<Cell> column(const Rows& rows, std::size_t c, char kind) {
  std::vector<Cell> out;
  for (const Row& row : rows) out.push_back(asRead(row[c], kind));
  return out;
}

// The kinds run parallel to the chosen columns, not to those of the source row: project(pairs, {1,
// 2}, "is") skips the row number, reads column 1 as an integer and column 2 as a text.
Rows project(const Rows& rows, const std::vector<std::size_t>& columns, const std::string& kinds) {
  Rows out;
  for (const Row& row : rows) {
    Row r;
    for (std::size_t k = 0; k < columns.size(); ++k) r.push_back(asRead(row[columns[k]], kinds[k]));
    out.push_back(r);
  }
  return out;
}

// A data-file literal of a finite number, every digit.
std::string written(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  std::string text = buffer;
  // A whole number prints without a point, so 3 becomes "3.0" and stays a float literal. Texts
  // with a point or an exponent are left alone.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// A data-file string literal of a text without '"', '\' or line ends.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- the database fixture -------------------------------------------------------------------------

// The sweeps' models, with a folder of the test's own.
class SweepFixture : public KivQelScriptTest {
protected:
  // The process number in the folder's name keeps test processes that run at the same time apart.
  // Tests in one process share the name, which works because each removes the folder when it ends.
  void SetUp() override {
    KivQelScriptTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("kiv_connectors_sweep_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    KivQelScriptTest::TearDown();
  }
  std::filesystem::path folder_;
};

class DbSweepTest : public SweepFixture, public ::testing::WithParamInterface<const char*> {
protected:
  // A skip returns from here with client_ still null. TearDown runs all the same and has to cope
  // with that.
  void SetUp() override {
    SweepFixture::SetUp();
    // Tables on a PostgreSQL server outlive the process and are visible to other runs, so their
    // names carry the process number too.
    suffix_ = "_" + std::to_string(::getpid());
    if (std::string(GetParam()) == "sqlite") {
      kind_ = "sqlite";
      connection_ = (folder_ / "sweep.sqlite").string();
      // Clears away a database left behind by an earlier process that had the same number and did
      // not get to its clean-up.
      std::filesystem::remove(connection_);
      client_ = std::make_unique<SqliteClient>(connection_);
    } else {
      connection_ = xodTestPostgresql();
      if (connection_.empty()) GTEST_SKIP() << "no PostgreSQL server (KIV_TEST_POSTGRESQL is not set)";
      if (output("command -v psql").empty()) GTEST_SKIP() << "psql is not installed";
      kind_ = "postgresql";
      client_ = std::make_unique<PsqlClient>(connection_, folder_);
    }
  }
  // Tables on the server are dropped one by one, while SQLite's go with the folder. The client
  // must be used and released before the base class deletes the folder: psql needs its script file
  // there, and SQLite should have closed its database by then.
  void TearDown() override {
    if (client_ != nullptr && kind_ == "postgresql") {
      std::string sql;
      for (const std::string& t : tables_) sql += "DROP TABLE IF EXISTS " + t + ";\n";
      std::string error;
      client_->run(sql, error);
    }
    client_.reset();
    SweepFixture::TearDown();
  }

  bool sqlite() const { return kind_ == "sqlite"; }

  // Each name is recorded for the clean-up when it is made, even if the test wants the table to be
  // missing, since dropping with IF EXISTS tolerates that. A later seed gets the same names again,
  // so whoever creates a table first drops the old one.
  std::string table(const std::string& name) {
    tables_.push_back(name + suffix_);
    return tables_.back();
  }

  // The number the model reads for a stored one.
  double readable(double x) const { return client_->asText(x); }
  // First applies the null rule, then sends numbers through the client's text form. With
  // PostgreSQL that second step changes nothing; with SQLite the expected number is the one its
  // text stands for.
  Cell readableCell(const Cell& c, char kind) const {
    const Cell read = asRead(c, kind);
    return kind == 'x' ? numCell(readable(numOf(read))) : read;
  }
  Rows readableRows(const Rows& rows, const std::vector<std::size_t>& columns, const std::string& kinds) const {
    Rows out;
    for (const Row& row : rows) {
      Row r;
      for (std::size_t k = 0; k < columns.size(); ++k) r.push_back(readableCell(row[columns[k]], kinds[k]));
      out.push_back(r);
    }
    return out;
  }

  std::string connect(const std::string& name = "db") const {
    return "DBConnection " + name + "(" + quoted(kind_) + ", " + quoted(connection_) + ");\n";
  }

  // The model over the data after the connection statement.
  KivQelModelI* generate(const std::string& model, const std::string& data, std::string& messages, bool publish,
                         const std::function<void(KivQelSettingsI*)>& setup = nullptr) {
    return generateData(model, connect() + data, messages, publish, setup);
  }

  std::string suffix_;
  std::string kind_;
  std::string connection_;
  std::unique_ptr<Client> client_;
  std::vector<std::string> tables_;
};

void setInt(KivQelSettingsI* settings, const char* name, KivInt value) {
  settings->getTable()->setInt(settings->getTable()->indexOf(name), value);
}
void setBool(KivQelSettingsI* settings, const char* name, bool value) {
  settings->getTable()->setBool(settings->getTable()->indexOf(name), value);
}

// Rows (seq, name, id, i, x, note) with distinct keys (name, id); i, x and note may be null.
Rows keyedRows(Draw& draw, int count, bool infinities, bool largest) {
  // Draws until the wanted number of distinct keys is reached; a repeated key is thrown away
  // before the other fields are drawn. Half of the ids come from 0 to 4, so the same name often
  // appears with several ids and the same id with several names. This tests that both fields form
  // the key.
  Rows rows;
  std::set<std::pair<std::string, std::int64_t>> keys;
  static const char* const names[] = {"a", "b", "O'Brien", "x' OR '1'='1", "\xc3\xa9t\xc3\xa9", "", "semi;colon"};
  while (int(rows.size()) < count) {
    const std::string name = names[draw.pick(int(std::size(names)))];
    const std::int64_t id = draw.chance(50) ? draw.pick(5) : draw.integer();
    if (!keys.insert({name, id}).second) continue;
    // The row number is the count of rows so far, so it runs from 0 without gaps even when keys
    // were rejected. The items of a braced list are evaluated from left to right, which keeps the
    // sequence of draws fixed.
    rows.push_back({intCell(std::int64_t(rows.size())), textCell(name), intCell(id),
                    draw.chance(10) ? Null : intCell(draw.integer()),
                    draw.chance(10) ? Null : numCell(draw.number(infinities, largest)),
                    draw.chance(10) ? Null : textCell(draw.text())});
  }
  return rows;
}

// Columns are addressed by position throughout the tests: 0 is seq, 1 name, 2 id, 3 i, 4 x and 5
// note. The kinds below and the cells made by keyedRows follow this order, and all three must
// change together.
const char* const KeyedColumns = "seq BIGINT, name TEXT, id BIGINT, i BIGINT, x DOUBLE PRECISION, note TEXT";
const char* const KeyedKinds = "isiixs";

TEST_P(DbSweepTest, ReadsGiveWhatWasStored) {
  // Each sweep starts at a seed of its own, 1, 101, 201 or 301, and the default counts stay at 40
  // or below, so the tests do not repeat each other's data.
  const auto [first, seeds] = sweepSeeds(1, large() ? 40 : 3);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    Draw draw(seed);
    const int count = large() ? 60 + draw.pick(200) : 12 + draw.pick(20);
    // Infinities are stored in both databases. The largest finite numbers are left out for SQLite,
    // where a number reaches the model through a text that may be rounded upwards.
    const Rows keyed = keyedRows(draw, count, true, !sqlite());
    Rows pairs;
    for (int k = 0; k < count; ++k) {
      // About a third of the later rows repeat an earlier one under a new row number. The model's
      // set of tuples has no key, so it must merge them without an error. The test for k > 0 also
      // keeps pick from being called with 0.
      if (k > 0 && draw.chance(30)) {
        Row again = pairs[std::size_t(draw.pick(k))];
        again[0] = intCell(k);
        pairs.push_back(again);
      } else {
        pairs.push_back({intCell(k), draw.chance(10) ? Null : intCell(draw.integer()),
                         draw.chance(10) ? Null : textCell(draw.text())});
      }
    }
    // A full grid, its rows shuffled.
    std::vector<std::string> gridNames;
    for (int s = 1 + draw.pick(4); s > 0; --s) gridNames.push_back("g" + std::to_string(s) + draw.text());
    gridNames = distinct(gridNames);
    std::vector<std::int64_t> gridInts;
    for (int j = 1 + draw.pick(4); j > 0; --j) gridInts.push_back(draw.integer());
    // Integers can repeat, as edges and small values are drawn often. A repeated index would put
    // two rows on one cell of the array, so repeats are removed before the grid is built.
    gridInts = distinct(gridInts);
    Rows grid;
    for (const std::string& s : gridNames)
      for (std::int64_t j : gridInts) grid.push_back({Null, textCell(s), intCell(j), intCell(draw.integer())});
    draw.shuffle(grid);
    // The row numbers are given after the shuffle, replacing the null placeholders, so ORDER BY
    // seq returns the shuffled order and not the regular one in which the grid was made.
    for (std::size_t k = 0; k < grid.size(); ++k) grid[k][0] = intCell(std::int64_t(k));

    const std::string rowsTable = table("sweep_rows");
    const std::string pairsTable = table("sweep_pairs");
    const std::string gridTable = table("sweep_grid");
    const std::string emptyTable = table("sweep_empty");
    client_->write({rowsTable, KeyedColumns, KeyedKinds, keyed});
    client_->write({pairsTable, "seq BIGINT, i BIGINT, note TEXT", "iis", pairs});
    client_->write({gridTable, "seq BIGINT, s TEXT, j BIGINT, v BIGINT", "isii", grid});
    client_->write({emptyTable, "i BIGINT, s TEXT", "is", {}});
    // What the client reads back is what the tables hold.
    ASSERT_TRUE(same(client_->read("SELECT * FROM " + rowsTable + " ORDER BY seq", KeyedKinds), keyed)) << seed;

    // Any stored row can be the probe. Its name comes from the fixed list in keyedRows, which has
    // no double quotes, backslashes or line ends, so it can stand in a data-file string as it is.
    const Row& probe = keyed[std::size_t(draw.pick(count))];
    const std::string pname = textOf(probe[1]);
    // Integers of a data file keep to 32 bits.
    const std::int64_t id = intOf(probe[2]);
    const std::int64_t pid = id >= INT32_MIN && id <= INT32_MAX ? id : 0;
    const std::string from = " FROM " + rowsTable;
    // A finite number of the rows, as a parameter.
    double px = 0.5;
    for (const Row& r : keyed)
      if (!isNull(r[4]) && std::isfinite(numOf(r[4]))) px = numOf(r[4]);
    std::string messages;
    // The order of the data statements matters. Sets are read before the arrays that are indexed
    // by them, and pname, pid, evil and px get their values before a query takes them as
    // parameters. The arrays are read in orders other than that of their sets, so a value placed
    // by position instead of by key would end up at the wrong item.
    KivQelModelI* model = generate(
        "tuple R { key string name; key int id; int i; float x; string note; }\n"
        "tuple U { int i; string note; }\n"
        "{R} rs = ...;\n{U} us = ...;\n{int} I = ...;\n{float} F = ...;\n{string} S = ...;\n"
        "{int} E = ...;\n{string} ES = ...;\nfloat xr[rs] = ...;\nstring nr[rs] = ...;\n"
        "{string} S2 = ...;\n{int} J = ...;\nint g[S2][J] = ...;\n{string} K = ...;\nint kv[K] = ...;\n"
        "float kx[K] = ...;\nstring pname = ...;\nint pid = ...;\n{R} sel = ...;\nstring evil = ...;\n"
        "{string} none = ...;\n{R} rs2 = ...;\nfloat xr2[rs2] = ...;\nfloat xr3[rs] = ...;\nstring nr3[rs] = ...;\n"
        "float kx3[K] = ...;\nfloat px = ...;\n{string} atX = ...;\n"
        "dvar float+ unused;\nminimize unused;\n",
        "rs from DBRead(db, \"SELECT name, id, i, x, note" + from + " ORDER BY seq\");\n" +
            "us from DBRead(db, \"SELECT i, note FROM " + pairsTable + " ORDER BY seq\");\n" +
            "I from DBRead(db, \"SELECT i" + from + " ORDER BY seq\");\n" + "F from DBRead(db, \"SELECT x" + from +
            " ORDER BY seq\");\n" + "S from DBRead(db, \"SELECT note" + from + " ORDER BY seq\");\n" +
            "E from DBRead(db, \"SELECT i FROM " + emptyTable + "\");\n" + "ES from DBRead(db, \"SELECT s FROM " +
            emptyTable + "\");\n" + "xr from DBRead(db, \"SELECT name, id, x" + from + " ORDER BY seq DESC\");\n" +
            "nr from DBRead(db, \"SELECT name, id, note" + from + " ORDER BY id, seq\");\n" +
            "S2 J g from DBRead(db, \"SELECT s, j, v FROM " + gridTable + " ORDER BY seq\");\n" +
            "K kv kx from DBRead(db, \"SELECT name || '#' || id, i, x" + from + " ORDER BY seq\");\n" +
            "pname = " + quoted(pname) + ";\npid = " + std::to_string(pid) + ";\n" +
            "sel from DBRead(db, \"SELECT name, id, i, x, note" + from +
            " WHERE name = ? AND id <> ? ORDER BY seq\")(pname pid);\n" + "evil = \"x' OR '1'='1'; DELETE FROM " +
            rowsTable + "; --\";\n" + "none from DBRead(db, \"SELECT note" + from + " WHERE note = ?\")(evil);\n" +
            "rs2 xr2 from DBRead(db, \"SELECT name, id, i, x, note, x" + from + " ORDER BY seq\");\n" +
            "xr3 nr3 from DBRead(db, \"SELECT name, id, x, note" + from + " ORDER BY seq DESC\");\n" +
            "kx3 from DBRead(db, \"SELECT name || '#' || id, x" + from + " ORDER BY id, seq\");\n" +
            "px = " + written(px) + ";\natX from DBRead(db, \"SELECT name || '#' || id" + from +
            " WHERE x = ? ORDER BY seq\")(px);\n",
        messages, false);
    // No message at all is accepted, so a warning stops the test as well as an error.
    ASSERT_EQ(messages, "") << seed;

    const Rows rs = readableRows(keyed, {1, 2, 3, 4, 5}, "siixs");
    EXPECT_TRUE(same(tuplesOf(model, "rs", "siixs"), rs)) << seed;
    // Duplicates are removed after the nulls have become defaults, because that is the form in
    // which the model compares tuples: (null, null) and (0, "") are the same one.
    EXPECT_TRUE(same(tuplesOf(model, "us", "is"), distinct(project(pairs, {1, 2}, "is")))) << seed;
    // Taken from the readable rows, so that two stored numbers whose texts agree are merged in the
    // expected set as they are in the model's.
    std::vector<Cell> xs;
    for (const Row& r : rs) xs.push_back(r[3]);
    EXPECT_TRUE(same(itemsOf(model, "I"), distinct(column(keyed, 3, 'i')))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "F"), distinct(xs))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "S"), distinct(column(keyed, 5, 's')))) << seed;
    EXPECT_TRUE(itemsOf(model, "E").empty()) << seed;
    EXPECT_TRUE(itemsOf(model, "ES").empty()) << seed;
    // Arrays over the keyed tuples: each value at its own row's key, whatever the rows' order.
    EXPECT_TRUE(same(mapCells(model, "xr", 'x'), column(rs, 3, 'x'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "nr", 's'), column(rs, 4, 's'))) << seed;
    // The grid: the sets in the order of their first rows, each value at its row's items.
    std::vector<Cell> s2, j;
    // Remembers the value for each pair of indices. The expected array can then be built in the
    // order of the two sets, whatever order the rows had.
    std::map<std::pair<Cell, Cell>, Cell> cellAt;
    for (const Row& r : grid) {
      s2.push_back(r[1]);
      j.push_back(r[2]);
      cellAt[{r[1], r[2]}] = r[3];
    }
    s2 = distinct(s2);
    j = distinct(j);
    EXPECT_TRUE(same(itemsOf(model, "S2"), s2)) << seed;
    EXPECT_TRUE(same(itemsOf(model, "J"), j)) << seed;
    // The first index is the outer loop, which gives the same order as mapCells.
    std::vector<Cell> gv;
    for (const Cell& s : s2)
      for (const Cell& jj : j) gv.push_back(cellAt[{s, jj}]);
    EXPECT_TRUE(same(mapCells(model, "g", 'i'), gv)) << seed;
    // One multi-element read of a key set and two arrays over it.
    std::vector<Cell> keys;
    // Repeats in C++ what the query does with name || '#' || id: name "a" and id 3 give "a#3". No
    // name in the list contains '#', so distinct key pairs give distinct texts and the set keeps
    // every row.
    for (const Row& r : rs) keys.push_back(textCell(textOf(r[0]) + "#" + std::to_string(intOf(r[1]))));
    EXPECT_TRUE(same(itemsOf(model, "K"), keys)) << seed;
    EXPECT_TRUE(same(mapCells(model, "kv", 'i'), column(rs, 2, 'i'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "kx", 'x'), column(rs, 3, 'x'))) << seed;
    // Parameters are data: the probe's name and id select exactly the rows they say; the quotes of
    // the evil text match no note and run nothing.
    Rows sel;
    // The expectation uses pid, not the probe's real id. When that id did not fit 32 bits, pid is
    // 0, and the probe's own row belongs to the result.
    for (const Row& r : rs)
      if (textOf(r[0]) == pname && intOf(r[1]) != pid) sel.push_back(r);
    EXPECT_TRUE(same(tuplesOf(model, "sel", "siixs"), sel)) << seed;
    EXPECT_TRUE(itemsOf(model, "none").empty()) << seed;
    // A tuple set read with an array over it from the same rows.
    EXPECT_TRUE(same(tuplesOf(model, "rs2", "siixs"), rs)) << seed;
    EXPECT_TRUE(same(mapCells(model, "xr2", 'x'), column(rs, 3, 'x'))) << seed;
    // Arrays over sets read before: the rows give the existing items, in any order.
    EXPECT_TRUE(same(mapCells(model, "xr3", 'x'), column(rs, 3, 'x'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "nr3", 's'), column(rs, 4, 's'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "kx3", 'x'), column(rs, 3, 'x'))) << seed;
    // A number parameter keeps every digit: it finds the rows that hold it.
    std::vector<Cell> atX;
    // Rows with a null are left out although the model would read them as 0.0, because in SQL a
    // comparison with NULL is not true and the query does not return them.
    for (const Row& r : keyed)
      if (!isNull(r[4]) && numOf(r[4]) == px) atX.push_back(textCell(textOf(r[1]) + "#" + std::to_string(intOf(r[2]))));
    EXPECT_TRUE(same(itemsOf(model, "atX"), atX)) << seed;
    // The text in evil contains a DELETE on this table. An unchanged row count shows that it was
    // compared as a value and not run.
    EXPECT_EQ(client_->read("SELECT COUNT(*) FROM " + rowsTable, "i"), Rows{{intCell(count)}}) << seed;
  }
}

// The infinities a table holds read as infinities, into sets and arrays alike (SQLite's driver
// shows them as "Inf" and "-Inf", PostgreSQL's as "Infinity" and "-Infinity").
TEST_P(DbSweepTest, InfinitiesReadAsInfinities) {
  const std::string t = table("sweep_inf");
  // Fixed rows make sure that both signs are tested in every run; the random sweeps draw an
  // infinity only now and then. The 1.5 shows that ordinary numbers beside them are untouched.
  client_->write({t,
                  "k BIGINT, x DOUBLE PRECISION",
                  "ix",
                  {{intCell(1), numCell(HUGE_VAL)}, {intCell(2), numCell(-HUGE_VAL)}, {intCell(3), numCell(1.5)}}});
  std::string messages;
  KivQelModelI* model = generate(
      "{float} F = ...;\n{int} K = ...;\nfloat x[K] = ...;\n"
      "dvar float+ unused;\nminimize unused;\n",
      "F from DBRead(db, \"SELECT x FROM " + t + " ORDER BY k\");\nK x from DBRead(db, " + "\"SELECT k, x FROM " + t +
          " ORDER BY k\");\n",
      messages, false);
  ASSERT_EQ(messages, "");
  const std::vector<Cell> expected{numCell(HUGE_VAL), numCell(-HUGE_VAL), numCell(1.5)};
  EXPECT_TRUE(same(itemsOf(model, "F"), expected));
  EXPECT_TRUE(same(mapCells(model, "x", 'x'), expected));
}

// The sets a model holds after the solve and its post-processing, written by "DBUpdate" (after a
// "DBExecute" that empties a table), are what the client reads from the tables, row for row.
TEST_P(DbSweepTest, UpdatesWriteWhatTheModelHolds) {
  const auto [first, seeds] = sweepSeeds(101, large() ? 30 : 3);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    Draw draw(seed);
    const int count = large() ? 50 + draw.pick(300) : 10 + draw.pick(20);
    // The small sizes cut the rows into several batches, mostly with a shorter last one: 10 rows
    // in batches of 7 go as 7 and 3. No sweep writes as many as 3000 rows from a set, so that size
    // sends everything in a single batch.
    const int batch = std::vector<int>{1, 2, 3, 7, 3000}[std::size_t(draw.pick(5))];
    const Rows keyed = keyedRows(draw, count, true, !sqlite());
    const std::string rowsTable = table("sweep_in");
    client_->write({rowsTable, KeyedColumns, KeyedKinds, keyed});
    const std::string serial = client_->serialColumn();
    std::map<std::string, std::string> out;
    std::string error;
    // The names are the same for every seed, so the tables of the seed before have to go first.
    for (const char* name : {"outr", "outi", "outx", "outs", "outlog", "outnone"}) {
      out[name] = table(std::string("sweep_") + name);
      ASSERT_TRUE(client_->run("DROP TABLE IF EXISTS " + out[name] + ";", error)) << error;
    }
    // Every output table starts with the numbering column, so the order of insertion can be
    // checked. The one row put into outi beforehand must be gone at the end: it is there for the
    // DELETE in the data to remove, and would otherwise show up as an extra row.
    ASSERT_TRUE(client_->run("CREATE TABLE " + out["outr"] + " (" + serial +
                                 ", name TEXT, id BIGINT, i BIGINT, x DOUBLE PRECISION, note TEXT);\n"
                                 "CREATE TABLE " +
                                 out["outi"] + " (" + serial + ", v BIGINT);\nCREATE TABLE " + out["outx"] + " (" +
                                 serial + ", v DOUBLE PRECISION);\nCREATE TABLE " + out["outs"] + " (" + serial +
                                 ", v TEXT);\nCREATE TABLE " + out["outlog"] + " (" + serial +
                                 ", v TEXT);\nCREATE TABLE " + out["outnone"] + " (" + serial +
                                 ", v BIGINT);\nINSERT INTO " + out["outi"] + " (v) VALUES (424242);\n",
                             error))
        << error;
    const std::string from = " FROM " + rowsTable;
    std::string messages;
    // Maximizing z under z <= 7 gives 7, and the execute block after the constraints adds "z=7"
    // and "after" to the log. The log is empty until the solve is over, so finding these texts in
    // the table shows that the updates ran after the post-processing.
    KivQelModelI* model = generate(
        "tuple R { key string name; key int id; int i; float x; string note; }\n"
        "{R} rs = ...;\n{int} I = ...;\n{float} F = ...;\n{string} S = ...;\n{int} none = {};\n"
        "{R} positive = { r | r in rs : r.i > 0 };\n{string} log = {};\n"
        "dvar int+ z in 0..10;\nmaximize z;\nsubject to { z <= 7; }\n"
        "execute { log.add(\"z=\" + z); log.add(\"after\"); }\n",
        "rs from DBRead(db, \"SELECT name, id, i, x, note" + from + " ORDER BY seq\");\n" +
            "I from DBRead(db, \"SELECT i" + from + " ORDER BY seq\");\n" + "F from DBRead(db, \"SELECT x" + from +
            " ORDER BY seq\");\n" + "S from DBRead(db, \"SELECT note" + from + " ORDER BY seq\");\n" +
            "DBExecute(db, \"DELETE FROM " + out["outi"] + "\");\n" + "DBExecute(db, \"INSERT INTO " + out["outlog"] +
            " (v) VALUES ('start')\");\n" + "positive to DBUpdate(db, \"INSERT INTO " + out["outr"] +
            " (name, id, i, x, note) VALUES (?, ?, ?, ?, ?)\");\n" + "I to DBUpdate(db, \"INSERT INTO " + out["outi"] +
            " (v) VALUES (?)\");\n" + "F to DBUpdate(db, \"INSERT INTO " + out["outx"] + " (v) VALUES (?)\");\n" +
            "S to DBUpdate(db, \"INSERT INTO " + out["outs"] + " (v) VALUES (?)\");\n" +
            "none to DBUpdate(db, \"INSERT INTO " + out["outnone"] + " (v) VALUES (?)\");\n" +
            "log to DBUpdate(db, \"INSERT INTO " + out["outlog"] + " (v) VALUES (?)\");\n" +
            // A question mark in a literal is no placeholder.
            "log to DBUpdate(db, \"INSERT INTO " + out["outlog"] + " (v) VALUES (? || '?')\");\n",
        messages, true, [&](KivQelSettingsI* settings) { setInt(settings, "dbUpdateBatchSize", batch); });
    ASSERT_EQ(messages, "") << seed;
    // Reads one output table in the order its rows were inserted. Inside this test the name hides
    // the function that writes number literals.
    const auto written = [&](const char* name, const std::string& columns, const std::string& kinds) {
      return client_->read("SELECT " + columns + " FROM " + out[name] + " ORDER BY seq", kinds);
    };
    // Every row written is the model's, in the set's order; the model's values are those stored.
    const Rows positive = tuplesOf(model, "positive", "siixs");
    Rows expected;
    // In the projected rows index 2 is the field i. A null there has already become 0, so such a
    // row is not positive and drops out, as it does in the model.
    for (const Row& r : readableRows(keyed, {1, 2, 3, 4, 5}, "siixs"))
      if (intOf(r[2]) > 0) expected.push_back(r);
    EXPECT_TRUE(same(positive, expected)) << seed;
    // The rows are compared with the tuples the model holds, not with the input table. For SQLite
    // the two can differ in the last digits of x, and it is the model's number that must arrive.
    EXPECT_TRUE(same(written("outr", "name, id, i, x, note", "siixs"), positive)) << seed << " batch " << batch;
    const auto oneColumn = [](const std::vector<Cell>& items) {
      Rows rows;
      for (const Cell& c : items) rows.push_back({c});
      return rows;
    };
    EXPECT_TRUE(same(written("outi", "v", "i"), oneColumn(itemsOf(model, "I")))) << seed;
    EXPECT_TRUE(same(written("outx", "v", "x"), oneColumn(itemsOf(model, "F")))) << seed;
    EXPECT_TRUE(same(written("outs", "v", "s"), oneColumn(itemsOf(model, "S")))) << seed;
    EXPECT_TRUE(written("outnone", "v", "i").empty()) << seed;
    // The order is that of the data statements: the DBExecute inserts "start", the first update
    // writes the two log items, and the second appends a question mark to each. That "?" sits in a
    // quoted literal, so each row takes one value and not two.
    EXPECT_TRUE(same(
        written("outlog", "v", "s"),
        Rows{{textCell("start")}, {textCell("z=7")}, {textCell("after")}, {textCell("z=7?")}, {textCell("after?")}}))
        << seed;
  }
}

// Each fault ends in its named error; the tables keep what they held (one publication is one
// transaction: a refused statement or batch undoes the statements before it too).
TEST_P(DbSweepTest, ErrorsAreNamedAndWriteNothing) {
  const std::string in = table("sweep_ein");
  const std::string outi = table("sweep_eouti");
  const std::string outc = table("sweep_eoutc");
  const std::string outr = table("sweep_eoutr");
  // The sets are built for particular cases. The last item of small breaks the check on outc,
  // three has an odd number of items for an update with two placeholders, and T holds texts for an
  // integer column.
  const std::string model =
      "tuple R { key string name; int i; }\n{R} rs = ...;\n{int} I = ...;\n{int} small = {1, 2, 3, 4, 5, 500};\n"
      "{int} three = {1, 2, 3};\nint a[1..2] = [1, 2];\n{string} T = ...;\nstring who = \"k1\";\n"
      "dvar float+ unused;\nminimize unused;\n";
  const std::string readRs = "rs from DBRead(db, \"SELECT name, i FROM " + in + "\");\n";
  const std::string readI = "I from DBRead(db, \"SELECT i FROM " + in + "\");\n";
  const std::string readT = "T from DBRead(db, \"SELECT name FROM " + in + "\");\n";
  const std::string readAll = readRs + readI + readT;
  // The publishing cases put this valid update before their failing statement. It adds rows to
  // outi, so a missing rollback shows in that table.
  const std::string updateI = "I to DBUpdate(db, \"INSERT INTO " + outi + " (v) VALUES (?)\");\n";
  // Appears only in the connection text of the PostgreSQL case. Each case checks that it does not
  // turn up in the messages.
  const std::string password = "kiv-not-shown-4711";
  // Both connections fail without outside help: SQLite cannot create a file in a folder that does
  // not exist, and the server address names a local port where no database is expected to listen.
  const std::string badConnection =
      sqlite()
          ? "DBConnection bad(\"sqlite\", \"" + (folder_ / "no_such_folder" / "x.sqlite").string() + "\");\n"
          : "DBConnection bad(\"postgresql\", \"Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=" + password + "\");\n";
  // The key is a fragment that must occur in the messages, mostly the name of the error. The flag
  // publish marks the cases whose fault appears while results are written; the others already fail
  // while data is read.
  struct Case {
    const char* what;
    std::string data;
    const char* key;
    bool publish;
    bool failOnExecute = false;
  } cases[] = {
      {"missing table", "I from DBRead(db, \"SELECT i FROM " + table("sweep_absent") + "\");\n", "DATA_103", false},
      {"missing column", "I from DBRead(db, \"SELECT nosuchcolumn FROM " + in + "\");\n", "DATA_103", false},
      {"text into integers", "I from DBRead(db, \"SELECT name FROM " + in + "\");\n", "DATA_103", false},
      {"fraction into integers", "I from DBRead(db, \"SELECT i + 0.5 FROM " + in + "\");\n", "DATA_103", false},
      {"row wider than the tuple", "rs from DBRead(db, \"SELECT name, i, i FROM " + in + "\");\n", "DATA_006", false},
      {"duplicate key", "rs from DBRead(db, \"SELECT name, i FROM " + in + " UNION ALL SELECT 'k1', 9\");\n",
       "INTERFACE_055", false},
      {"bad connection", badConnection, "DATA_103", false},
      {"unknown kind", "DBConnection odd(\"no-such-kind\", \"x\");\n", "DATA_103", false},
      {"undefined connection", "I from DBRead(nowhere, \"SELECT i FROM " + in + "\");\n", "DATA_101", false},
      {"connection defined twice", "DBConnection db(\"sqlite\", \"x\");\n", "DATA_100", false},
      {"connection named like an element", "DBConnection I(\"sqlite\", \"x\");\n", "DATA_009", false},
      {"fewer parameters than placeholders",
       "T from DBRead(db, \"SELECT name FROM " + in + " WHERE name = ? AND i = ?\")(who);\n", "DATA_103", false},
      {"a set as a parameter", "T from DBRead(db, \"SELECT name FROM " + in + " WHERE name = ?\")(three);\n",
       "DB parameter", false},
      {"update of a missing table after a good one",
       readAll + updateI + "I to DBUpdate(db, \"INSERT INTO " + table("sweep_absent2") + " (v) VALUES (?)\");\n",
       "DATA_103", true},
      {"batch refused after others ran",
       readAll + updateI + "small to DBUpdate(db, \"INSERT INTO " + outc + " (v) VALUES (?)\");\n", "DATA_103", true},
      {"items not a multiple of the placeholders",
       readAll + updateI + "three to DBUpdate(db, \"INSERT INTO " + outr + " (name, i) VALUES (?, ?)\");\n", "DATA_105",
       true},
      {"tuple of other width", readAll + updateI + "rs to DBUpdate(db, \"INSERT INTO " + outc + " VALUES (?)\");\n",
       "DATA_104", true},
      {"array update", readAll + updateI + "a to DBUpdate(db, \"INSERT INTO " + outc + " (v) VALUES (?)\");\n",
       "DATA_102", true},
      {"type refused by the column",
       readAll + updateI + "T to DBUpdate(db, \"INSERT INTO " + outc + " (v) VALUES (?)\");\n", "DATA_103", true},
      {"failing execute that must not fail",
       readAll + updateI + "DBExecute(db, \"DELETE FROM " + table("sweep_absent3") + "\");\n", "DATA_103", true, true},
  };
  // All tables are rebuilt for every case, so none depends on the one before. The table outc is
  // made by one of two statements: PostgreSQL has no typeof function, so there the first CREATE
  // fails after its DROP has run, and the second, without typeof, takes its place.
  for (const Case& c : cases) {
    std::string error;
    client_->write({in, "name TEXT, i BIGINT", "si", {{textCell("k1"), intCell(1)}, {textCell("k2"), intCell(2)}}});
    // The single 7 must be the whole content afterwards. An update that was kept would add rows,
    // and a table emptied by mistake would lose it.
    client_->write({outi, "v BIGINT", "i", {{intCell(7)}}});
    client_->write({outr, "name TEXT, i BIGINT", "si", {}});
    // Integers under 100 only (a text is refused as well).
    ASSERT_TRUE(client_->run("DROP TABLE IF EXISTS " + outc + ";\nCREATE TABLE " + outc +
                                 " (v BIGINT CHECK (v < 100 AND typeof(v) = 'integer'))",
                             error) ||
                client_->run("CREATE TABLE " + outc + " (v BIGINT CHECK (v < 100))", error))
        << error;
    std::string messages;
    // Two rows per batch: a set of six items runs three batches.
    generate(model, c.data, messages, c.publish, [&](KivQelSettingsI* settings) {
      // With small = {1, 2, 3, 4, 5, 500} the batches are (1, 2), (3, 4) and (5, 500). Two succeed
      // before the third meets the check on outc, and the table must still end up empty.
      setInt(settings, "dbUpdateBatchSize", 2);
      // By default a failing DBExecute gives a warning, as the last part of this test shows. Only
      // the case that asks for it turns the failure into an error.
      if (c.failOnExecute) setBool(settings, "dbExecuteFailOnError", true);
    });
    EXPECT_NE(messages.find(c.key), std::string::npos) << c.what << ": " << messages;
    EXPECT_EQ(messages.find(password), std::string::npos) << c.what << ": " << messages;
    EXPECT_EQ(client_->read("SELECT v FROM " + outi, "i"), Rows{{intCell(7)}}) << c.what;
    EXPECT_TRUE(client_->read("SELECT v FROM " + outc, "i").empty()) << c.what;
    EXPECT_TRUE(client_->read("SELECT name, i FROM " + outr, "si").empty()) << c.what;
  }
  // A failing "DBExecute" that may fail is a warning: its own work is undone, the rest is written.
  client_->write({outi, "v BIGINT", "i", {}});
  std::string messages;
  // The DBExecute holds two statements: a valid insert into outr and a delete on a missing table.
  // The insert must be undone with the failed delete, while the update that follows still puts 1
  // and 2 into outi.
  generate(model,
           readAll + "DBExecute(db, \"INSERT INTO " + outr + " (name, i) VALUES ('x', 1); DELETE FROM " +
               table("sweep_absent4") + "\");\n" + updateI,
           messages, true);
  EXPECT_NE(messages.find("WARNING"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("*** ERROR"), std::string::npos) << messages;
  EXPECT_EQ(client_->read("SELECT v FROM " + outi + " ORDER BY v", "i"), (Rows{{intCell(1)}, {intCell(2)}}));
  EXPECT_TRUE(client_->read("SELECT name, i FROM " + outr, "si").empty());
}

// Both variants are registered on every machine. The PostgreSQL one skips itself in SetUp when
// there is no server or no psql.
INSTANTIATE_TEST_SUITE_P(Databases, DbSweepTest, ::testing::Values("sqlite", "postgresql"));

// ---- workbooks ---------------------------------------------------------------------------------------

// A cell reference "A1" of a column and row counted from 1.
std::string cellName(int column, int row) {
  // Column letters count from A = 1 without a zero digit, hence the c - 1 in both places. For
  // column 28, (28 - 1) % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the name is "AB".
  // Column 26 gives Z and stops, as 25 / 26 is 0.
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// Works character by character, so the '&' of an inserted entity is not escaped again. Quotes stay
// as they are, because the result is used as the text of an element and not in an attribute.
std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '&'   ? std::string("&amp;")
           : c == '<' ? std::string("&lt;")
           : c == '>' ? std::string("&gt;")
                      : std::string(1, c);
  return out;
}

// The cells of a sheet by reference, written as sheet XML row by row.
class SheetCells {
public:
  // The arguments are column first, but the key is row first. The map then runs row by row and
  // from left to right within a row, which is the order sheet XML needs. A second put to the same
  // place replaces the first.
  void put(int column, int row, const Cell& value) { cells_[{row, column}] = value; }
  std::string xml() const {
    std::string out;
    // Rows are counted from 1, so 0 stands for no open row. A row element is closed when the row
    // number changes and once more at the end; a sheet without cells gives an empty text.
    int open = 0;
    for (const auto& [at, value] : cells_) {
      if (at.first != open) {
        if (open != 0) out += "</row>";
        open = at.first;
        out += "<row r=\"" + std::to_string(open) + "\">";
      }
      const std::string ref = cellName(at.second, at.first);
      // Texts are stored inline, so no table of shared strings is needed, and the space attribute
      // keeps blanks at the start and end of a text.
      if (value[0] == 's') {
        out += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(textOf(value)) +
               "</t></is></c>";
      } else {
        // Numbers get 17 digits so that the workbook holds them exactly. A Null would come out as
        // 0 and an infinity as a word that is no number, so callers leave empty cells out and draw
        // finite numbers.
        char buffer[64];
        if (value[0] == 'i')
          std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(intOf(value)));
        else
          std::snprintf(buffer, sizeof buffer, "%.17g", numOf(value));
        out += "<c r=\"" + ref + "\"><v>" + buffer + "</v></c>";
      }
    }
    return open != 0 ? out + "</row>" : out;
  }

private:
  std::map<std::pair<int, int>, Cell> cells_;
};

// Every non-empty cell of the workbook as openpyxl reads it, by "Sheet!A1": numbers as "x:", texts
// as "s:".
std::map<std::string, Cell> openpyxlCells(const std::string& book) {
  // Each line of the dump holds a reference, a type and a value with tabs between them. Lines
  // without two tabs, and those that start with "name", are skipped. The value is everything after
  // the second tab. Integers come back as numbers too, so expected cells have to be converted
  // before comparing.
  std::map<std::string, Cell> out;
  bool ok = false;
  std::istringstream lines(wbtest::runPython(wbtest::DumpCellsProgram, {book}, ok));
  EXPECT_TRUE(ok) << lines.str();
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos || line.rfind("name\t", 0) == 0) continue;
    const std::string type = line.substr(first + 1, second - first - 1);
    const std::string value = line.substr(second + 1);
    out[line.substr(0, first)] = type == "n" ? numCell(std::strtod(value.c_str(), nullptr)) : "s:" + value;
  }
  return out;
}

// Texts that a cell keeps as they are (no tab or line end, which the dump separates with).
std::string sheetText(Draw& draw) {
  std::string text = draw.text();
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }), text.end());
  return text;
}

// Integers a cell holds exactly: within 2^53.
std::int64_t sheetInteger(Draw& draw) {
  const std::int64_t limit = std::int64_t(1) << 53;
  const std::int64_t v = draw.integer();
  // Both ends are allowed, as 2^53 itself is exact in a double. For larger values the remainder
  // keeps the sign and lies strictly inside: the largest 64-bit integer gives 2^53 - 1, and the
  // smallest gives 0.
  if (v >= -limit && v <= limit) return v;
  return v % limit;
}

class SheetSweepTest : public SweepFixture {
protected:
  // Unlike the database fixture, this one puts nothing in front of the data; each test names its
  // own workbook there.
  KivQelModelI* generate(const std::string& model, const std::string& data, std::string& messages, bool publish) {
    return generateData(model, data, messages, publish);
  }
};

// Reads in binary mode, so the result can be compared byte for byte with a later state of the
// file.
std::string bytesOf(const std::string& file) {
  std::ostringstream out;
  out << std::ifstream(file, std::ios::binary).rdbuf();
  return out.str();
}

// Cells written by the test read into arrays (by column, by row, two dimensions both ways), sets
// and keyed tuple sets; written back after the solve and read by openpyxl, cell for cell.
TEST_F(SheetSweepTest, CellsComeAndGoWhole) {
  if (!wbtest::haveOpenpyxl()) GTEST_SKIP() << "python3 with openpyxl is not installed";
  const auto [first, seeds] = sweepSeeds(201, large() ? 30 : 3);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    Draw draw(seed);
    const int n = 2 + draw.pick(large() ? 200 : 20);
    const int rows = 1 + draw.pick(5), columns = 1 + draw.pick(5);
    SheetCells in;
    std::vector<Cell> ints, nums, texts;
    for (int r = 1; r <= n; ++r) {
      ints.push_back(intCell(sheetInteger(draw)));
      // Infinities are excluded, since a number cell cannot hold one. The largest doubles are
      // allowed, as no shortened text lies in between here.
      nums.push_back(numCell(draw.number(false, true)));
      texts.push_back(textCell(sheetText(draw)));
      in.put(1, r, ints.back());
      in.put(2, r, nums.back());
      // An empty text is an empty cell.
      if (!textOf(texts.back()).empty()) in.put(3, r, texts.back());
      // The same integers along row n + 2.
      in.put(r, n + 2, ints.back());
    }
    // Keyed tuples <name, q, w> in E:G, names distinct.
    Rows tuples;
    std::set<std::string> names;
    for (int r = 1; r <= n; ++r) {
      const std::string name = "k" + std::to_string(draw.pick(1000)) + sheetText(draw);
      // A repeated name would be a duplicate key, so it is skipped and there may be fewer tuples
      // than n. The first one always gets in, so the ranges built from m have at least one row.
      // Rows are placed by the count of tuples and leave no gaps.
      if (!names.insert(name).second) continue;
      tuples.push_back({textCell(name), intCell(sheetInteger(draw)), numCell(draw.number(false, true))});
      for (int c = 0; c < 3; ++c) in.put(5 + c, int(tuples.size()), tuples.back()[std::size_t(c)]);
    }
    const int m = int(tuples.size());
    // A block of rows x columns numbers from column I.
    std::vector<Cell> block;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) {
        block.push_back(numCell(draw.number(false, true)));
        in.put(8 + c, r, block.back());
      }
    const std::string book = (folder_ / ("sweep" + std::to_string(seed) + ".xlsx")).string();
    // The sheet "Out" starts empty, so whatever is found there later was written by the model.
    ASSERT_TRUE(wbtest::makeWorkbook(book, {{"In", in.xml()}, {"Out", ""}}));
    const std::string N = std::to_string(n), M = std::to_string(m);
    const std::string blockRange = "In!I1:" + cellName(8 + columns, rows);
    std::string messages;
    // The two arrays b and bt read the same block with their dimensions swapped. The set si goes
    // to a range of n cells even when it has fewer items, and count is a value computed by the
    // model and not one that was read.
    KivQelModelI* model = generate(
        "tuple P { key string name; int q; float w; }\nint N = ...;\nint R = ...;\nint C = ...;\n"
        "int ai[1..N] = ...;\nint ar[1..N] = ...;\nfloat af[1..N] = ...;\nstring at[1..N] = ...;\n"
        "{int} si = ...;\n{float} sf = ...;\n{string} st = ...;\n{P} ps = ...;\nfloat wOf[ps] = ...;\n"
        "float b[1..R][1..C] = ...;\nfloat bt[1..C][1..R] = ...;\n"
        "int count = card(ps);\n"
        "dvar int+ z in 0..10;\nmaximize z;\nsubject to { z <= 3; }\n",
        "SheetConnection wb(\"" + book + "\");\nN = " + N + ";\nR = " + std::to_string(rows) +
            ";\nC = " + std::to_string(columns) + ";\n" + "ai from SheetRead(wb, \"In!A1:A" + N + "\");\n" +
            "ar from SheetRead(wb, \"In!A" + std::to_string(n + 2) + ":" + cellName(n, n + 2) + "\");\n" +
            "af from SheetRead(wb, \"In!B1:B" + N + "\");\n" + "at from SheetRead(wb, \"In!C1:C" + N + "\");\n" +
            "si from SheetRead(wb, \"In!A1:A" + N + "\");\n" + "sf from SheetRead(wb, \"In!B1:B" + N + "\");\n" +
            "st from SheetRead(wb, \"In!C1:C" + N + "\");\n" + "ps from SheetRead(wb, \"In!E1:G" + M + "\");\n" +
            "wOf from SheetRead(wb, \"In!G1:G" + M + "\");\n" + "b from SheetRead(wb, \"" + blockRange + "\");\n" +
            "bt from SheetRead(wb, \"" + blockRange + "\");\n" + "ai to SheetWrite(wb, \"Out!A1:A" + N + "\");\n" +
            "af to SheetWrite(wb, \"Out!B1:B" + N + "\");\n" + "at to SheetWrite(wb, \"Out!C1:C" + N + "\");\n" +
            "si to SheetWrite(wb, \"Out!D1:D" + N + "\");\n" + "ps to SheetWrite(wb, \"Out!E1:G" + M + "\");\n" +
            "b to SheetWrite(wb, \"Out!I1:" + cellName(8 + columns, rows) + "\");\n" +
            "count to SheetWrite(wb, \"Out!H1\");\n" + "ar to SheetWrite(wb, \"Out!A" + std::to_string(n + 2) + ":" +
            cellName(n, n + 2) + "\");\n",
        messages, true);
    ASSERT_EQ(messages, "") << seed;
    // What was read is what the test wrote.
    EXPECT_TRUE(same(mapCells(model, "ai", 'i'), ints)) << seed;
    EXPECT_TRUE(same(mapCells(model, "ar", 'i'), ints)) << seed;
    EXPECT_TRUE(same(mapCells(model, "af", 'x'), nums)) << seed;
    EXPECT_TRUE(same(mapCells(model, "at", 's'), texts)) << seed;
    EXPECT_TRUE(same(itemsOf(model, "si"), distinct(ints))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "sf"), distinct(nums))) << seed;
    // An empty text was not put into the sheet, but its empty cell still reads as "" into the set.
    // The expected items are therefore the distinct texts with the empty one included.
    EXPECT_TRUE(same(itemsOf(model, "st"), distinct(texts))) << seed;
    EXPECT_TRUE(same(tuplesOf(model, "ps", "six"), tuples)) << seed;
    EXPECT_TRUE(same(mapCells(model, "wOf", 'x'), column(tuples, 2, 'x'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "b", 'x'), block)) << seed;
    // A square block reads directly (its rows match the first dimension).
    std::vector<Cell> transposed;
    // For a block that is not square, bt[c][r] is the cell in row r and column c. With 2 rows and
    // 3 columns, c = 0 and r = 1 give index 1 * 3 + 0 = 3, the first cell of the second row. In a
    // square block the first index of bt runs along the rows instead, so the values equal those of
    // b.
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r)
        transposed.push_back(block[std::size_t(rows == columns ? c * columns + r : r * columns + c)]);
    EXPECT_TRUE(same(mapCells(model, "bt", 'x'), transposed)) << seed;
    // What was written is what the model holds: openpyxl's cells of the sheet "Out".
    const std::map<std::string, Cell> cells = openpyxlCells(book);
    std::map<std::string, Cell> expected;
    // The dump shows every number as a double, so integers are converted here. This loses nothing,
    // because sheetInteger keeps them within 2^53.
    const auto put = [&](int column, int row, const Cell& value) {
      expected["Out!" + cellName(column, row)] = value[0] == 'i' ? numCell(double(intOf(value))) : value;
    };
    const std::vector<Cell> si = itemsOf(model, "si");
    for (int r = 1; r <= n; ++r) {
      put(1, r, ints[std::size_t(r - 1)]);
      put(r, n + 2, ints[std::size_t(r - 1)]);
      put(2, r, nums[std::size_t(r - 1)]);
      put(3, r, texts[std::size_t(r - 1)]);
      // The set's items, then cleared cells.
      if (std::size_t(r) <= si.size()) put(4, r, si[std::size_t(r - 1)]);
    }
    for (int r = 1; r <= m; ++r)
      for (int c = 0; c < 3; ++c) put(5 + c, r, tuples[std::size_t(r - 1)][std::size_t(c)]);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) put(8 + c, r, block[std::size_t((r - 1) * columns + c - 1)]);
    put(8, 1, intCell(m));
    // Every cell of the sheet "Out" is the model's, and nothing else is written (an empty text
    // may be an empty cell).
    std::set<std::string> refs;
    // The references of both sides are joined, so a cell that was written but not expected is
    // compared as well. Such a cell, or a missing one, meets the empty text on the other side. The
    // input sheet is left out.
    for (const auto& [ref, value] : expected) refs.insert(ref);
    for (const auto& [ref, value] : cells)
      if (ref.rfind("Out!", 0) == 0) refs.insert(ref);
    const auto valueAt = [](const std::map<std::string, Cell>& map, const std::string& ref) {
      auto found = map.find(ref);
      return found != map.end() ? found->second : textCell("");
    };
    for (const std::string& ref : refs) EXPECT_EQ(valueAt(cells, ref), valueAt(expected, ref)) << seed << " " << ref;
  }
}

// Each fault of a sheet statement ends in its named error, and a workbook whose writes fail is left
// as it was, the writes before the failing one included.
TEST_F(SheetSweepTest, ErrorsAreNamedAndWriteNothing) {
  SheetCells in;
  for (int r = 1; r <= 4; ++r) {
    in.put(1, r, intCell(r));
    in.put(2, r, textCell("t" + std::to_string(r)));
    // C3 holds 1e20, which is beyond the 64-bit integers (about 9.2e18). Reading this column into
    // an array of integers must therefore be refused, although the cell is a valid number.
    in.put(3, r, numCell(r == 3 ? 1e20 : r));
  }
  const std::string book = (folder_ / "errors.xlsx").string();
  // The set s has five items for ranges of four cells, m needs a block of 2 by 2, and c is a
  // constraint, which has no value that a sheet could take.
  const std::string model =
      "int a[1..4] = ...;\n{int} s = {1, 2, 3, 4, 5};\nint n = 3;\nfloat m[1..2][1..2] = [[1, 2], [3, 4]];\n"
      "dvar int+ z in 0..10;\nmaximize z;\nsubject to { c: z <= 3; }\n";
  const std::string connect = "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!A1:A4\");\n";
  // Placed before the failing write in each publishing case. Both statements are valid, so if they
  // were saved on their own the file would change.
  const std::string good = "a to SheetWrite(wb, \"Out!A1:A4\");\nn to SheetWrite(wb, \"Out!C1\");\n";
  // The ranges outside the sheet start one past its limits. The last column is XFD, number 16384,
  // so XFE is the first beyond it, and 1048576 is the last row.
  struct Case {
    const char* what;
    std::string data;
    const char* message;
    bool publish;
  } cases[] = {
      {"missing workbook", "SheetConnection wb(\"" + (folder_ / "none.xlsx").string() + "\");\n", "Cannot open", false},
      {"text into integers", "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!B1:B4\");\n",
       "expected a long value", false},
      {"range beyond the sheet",
       "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!A1048576:A1048579\");\n",
       "Excel range is unknown", false},
      {"column beyond the sheet", "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!XFE1:XFE4\");\n",
       "Excel range is unknown", false},
      {"number beyond the integers", "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!C1:C4\");\n",
       "expected a long value", false},
      {"read range of another size", "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!A1:A3\");\n",
       "excel: size of the range is not the size of the array", false},
      {"write range too short", connect + good + "a to SheetWrite(wb, \"Out!B1:B3\");\n", "excel: range has a bad size",
       true},
      {"write range beyond the sheet", connect + good + "a to SheetWrite(wb, \"Out!XFE1:XFE4\");\n",
       "Excel range is unknown", true},
      {"set wider than the range", connect + good + "s to SheetWrite(wb, \"Out!B1:B4\");\n",
       "excel: range is not wide enough to write the set", true},
      {"block too small", connect + good + "m to SheetWrite(wb, \"Out!E1:E1\");\n",
       "excel: range does not fit the dimensions of the array", true},
      {"scalar into a block", connect + good + "n to SheetWrite(wb, \"Out!E1:F2\");\n", "excel: range must be 1 by 1",
       true},
      {"constraint written", connect + good + "c to SheetWrite(wb, \"Out!E1\");\n", "DATA_102", true},
      // Before the last column or below the last row, not whole rows or columns.
      {"set beyond the last column", connect + good + "s to SheetWrite(wb, \"Out!XFE1:XFE5\");\n",
       "Excel range is unknown", true},
      {"set below the last row", connect + good + "s to SheetWrite(wb, \"Out!D1048577:D1048581\");\n",
       "Excel range is unknown", true},
  };
  // The workbook is made anew for each case, then compared as bytes and not as cells, so saving it
  // again with the same cells would also show if it changed the file at all.
  for (const Case& c : cases) {
    ASSERT_TRUE(wbtest::makeWorkbook(book, {{"In", in.xml()}, {"Out", ""}}));
    const std::string before = bytesOf(book);
    std::string messages;
    generate(model, c.data, messages, c.publish);
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
    EXPECT_EQ(bytesOf(book), before) << c.what;
  }
  // A workbook another program holds open (its lock file beside it) is read, not written.
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"In", in.xml()}, {"Out", ""}}));
  const std::string before = bytesOf(book);
  // Office programs mark an open workbook with a file of the same name, prefixed with "~$", in the
  // same folder. A file with any content is enough for this test.
  const std::filesystem::path lock = folder_ / "~$errors.xlsx";
  std::ofstream(lock) << "x";
  std::string locked;
  generate(model, connect + good, locked, true);
  // Removed before the checks, since the writes that follow use the same workbook and need it
  // unlocked.
  std::filesystem::remove(lock);
  EXPECT_NE(locked.find("The file is readonly"), std::string::npos) << locked;
  EXPECT_EQ(bytesOf(book), before);
  // The same writes without the failing one are saved.
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"In", in.xml()}, {"Out", ""}}));
  // The counterpart to the cases above: it proves that the valid writes do reach the file on their
  // own, so an unchanged file there really comes from the failing statement.
  std::string messages;
  generate(model, connect + good, messages, true);
  EXPECT_EQ(messages.find("*** ERROR"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("*** FATAL"), std::string::npos) << messages;
  const std::map<std::string, Cell> cells = openpyxlCells(book);
  // at() throws when the cell is missing, so a write that did not happen ends the test here
  // instead of comparing with a default.
  EXPECT_EQ(cells.at("Out!A4"), numCell(4));
  EXPECT_EQ(cells.at("Out!C1"), numCell(3));
}

// ---- custom connectors ---------------------------------------------------------------------------

// A custom connector whose reads send the loader the events a test gives for each element.
class EventHandler : public KivQelCustomDataHandler {
public:
  // The name given here is the prefix of the data statements: "Rnd" makes RndConnection and
  // RndRead.
  EventHandler() : KivQelCustomDataHandler("Rnd") {}
  void connect(const char*, const char*, const char*) override {}
  // Opens the element on the loader and passes the loader to the function registered under that
  // name. The query text of the statement is ignored. A name without a function makes at() throw,
  // so every element read in the data needs an entry.
  void read(const char*, const char* element, const char*) override {
    KivQelDataElementLoader* loader = getLoader();
    loader->startElement(element, false);
    events.at(element)(*loader);
  }
  // The custom tests only read, so connecting, publishing and invoking have nothing to do here.
  void publish(const char*, const char*, const char*) override {}
  bool invoke(const char*, const char*) override { return true; }
  std::map<std::string, std::function<void(KivQelDataElementLoader&)>> events;
};

// Values a custom connector sends (64-bit integers, every bit of the numbers, infinities, texts of
// every kind) arrive as they were sent: sets, keyed tuple sets, arrays in order, arrays over tuple
// sets by their keys in any order, two-dimensional arrays.
// The custom connector's models are made as the sheet sweep's are.
class CustomSweepTest : public SheetSweepTest {};

TEST_F(CustomSweepTest, ValuesArriveAsSent) {
  const auto [first, seeds] = sweepSeeds(301, large() ? 40 : 4);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    Draw draw(seed);
    const int count = 1 + draw.pick(large() ? 300 : 30);
    // No database lies in between, so infinities and the largest numbers are both allowed, and the
    // expected rows come from project and not from a client's text form.
    const Rows keyed = keyedRows(draw, count, true, true);
    const Rows rs = project(keyed, {1, 2, 3, 4, 5}, "siixs");
    std::vector<Cell> ints, nums, texts;
    for (int k = 0; k < count; ++k) {
      ints.push_back(intCell(draw.integer()));
      nums.push_back(numCell(draw.number(true, true)));
      texts.push_back(textCell(draw.text()));
    }
    const int rows = 1 + draw.pick(4), columns = 1 + draw.pick(4);
    std::vector<Cell> grid;
    for (int k = 0; k < rows * columns; ++k) grid.push_back(intCell(draw.integer()));
    // A shuffled list of row numbers, used to send the values of xr out of order while rs itself
    // is sent in order.
    std::vector<std::size_t> order(rs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    draw.shuffle(order);

    EventHandler handler;
    // Returns a function that owns a copy of the items, since it runs later, when the model asks
    // for the element. The functions further down capture by reference, which works because the
    // rows and the grid live until the end of this round, after generate has returned. The tag of
    // each cell decides which call sends it.
    const auto set = [](const std::vector<Cell>& items) {
      return [items](KivQelDataElementLoader& loader) {
        loader.startSet();
        for (const Cell& c : items) {
          if (c[0] == 'i') loader.addInt(intOf(c));
          if (c[0] == 'x') loader.addNum(numOf(c));
          if (c[0] == 's') loader.addString(textOf(c).c_str());
        }
        loader.endSet();
      };
    };
    handler.events["I"] = set(ints);
    handler.events["F"] = set(nums);
    handler.events["S"] = set(texts);
    // The fields are sent in the order in which the tuple R declares them, with its two key fields
    // first.
    handler.events["rs"] = [&](KivQelDataElementLoader& loader) {
      loader.startSet();
      for (const Row& r : rs) {
        loader.startTuple();
        loader.addString(textOf(r[0]).c_str());
        loader.addInt(intOf(r[1]));
        loader.addInt(intOf(r[2]));
        loader.addNum(numOf(r[3]));
        loader.addString(textOf(r[4]).c_str());
        loader.endTuple();
      }
      loader.endSet();
    };
    // Each value follows its index, given by the key fields name and id alone. The loader has to
    // find the matching tuple in rs, so the order of sending must not matter.
    handler.events["xr"] = [&](KivQelDataElementLoader& loader) {
      loader.startIndexedArray();
      for (std::size_t k : order) {
        loader.startIndexTuple();
        loader.addString(textOf(rs[k][0]).c_str());
        loader.addInt(intOf(rs[k][1]));
        loader.endIndexTuple();
        loader.addNum(numOf(rs[k][3]));
      }
      loader.endIndexedArray();
    };
    // A plain array carries no indices: the values belong to the tuples of rs by position and are
    // sent in the order of the set.
    handler.events["ir"] = [&](KivQelDataElementLoader& loader) {
      loader.startArray();
      for (const Row& r : rs) loader.addInt(intOf(r[2]));
      loader.endArray();
    };
    // The nesting of the calls mirrors the dimensions, with one inner array per row. The value for
    // row r and column c lies at r * columns + c in the flat grid.
    handler.events["g"] = [&](KivQelDataElementLoader& loader) {
      loader.startArray();
      for (int r = 0; r < rows; ++r) {
        loader.startArray();
        for (int c = 0; c < columns; ++c) loader.addInt(intOf(grid[std::size_t(r * columns + c)]));
        loader.endArray();
      }
      loader.endArray();
    };
    // NR and NC stand before g, which takes its dimensions from them, and rs stands before the two
    // arrays indexed by it.
    dataText_ = "RndConnection c(\"a\", \"b\");\nNR = " + std::to_string(rows) + ";\nNC = " + std::to_string(columns) +
                ";\nI from RndRead(c, \"\");\nF from RndRead(c, \"\");\nS from RndRead(c, \"\");\n"
                "rs from RndRead(c, \"\");\nxr from RndRead(c, \"\");\nir from RndRead(c, \"\");\n"
                "g from RndRead(c, \"\");\n";
    // Empties the collected output, so the check below sees what this seed produced and nothing
    // from the round before.
    out_.str("");
    settings_ = nullptr;
    KivQelModelI* model = makeModel(
        "tuple R { key string name; key int id; int i; float x; string note; }\n"
        "{int} I = ...;\n{float} F = ...;\n{string} S = ...;\n{R} rs = ...;\nfloat xr[rs] = ...;\n"
        "int ir[rs] = ...;\nint NR = ...;\nint NC = ...;\nint g[1..NR][1..NC] = ...;\n"
        "dvar float+ unused;\nminimize unused;\n");
    // The handler has to be known before generate, which reads the data with the Rnd statements.
    // It is passed by address and is declared outside the call, so it is still alive when its read
    // method runs.
    model->addCustomDataHandler(&handler);
    try {
      model->generate();
    } catch (const KivException& e) {
      // A raised error is put into the same output as the reported ones, so the one check that it
      // is empty covers both.
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    ASSERT_EQ(out_.str(), "") << seed;
    EXPECT_TRUE(same(itemsOf(model, "I"), distinct(ints))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "F"), distinct(nums))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "S"), distinct(texts))) << seed;
    EXPECT_TRUE(same(tuplesOf(model, "rs", "siixs"), rs)) << seed;
    // The values were sent in shuffled order but are expected in the order of rs, so each must
    // have been stored under its key.
    EXPECT_TRUE(same(mapCells(model, "xr", 'x'), column(rs, 3, 'x'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "ir", 'i'), column(rs, 2, 'i'))) << seed;
    EXPECT_TRUE(same(mapCells(model, "g", 'i'), grid)) << seed;
  }
}

}  // namespace connectors_sweep
