// Values through the database connector and back, compared value by value with what independent
// tools make of the same tables: random rows (integers at the extremes, numbers with every digit,
// signed zeros, the largest and smallest magnitudes, texts with quotes, separators, line ends and
// several scripts, empty texts, nulls) written by python3's sqlite3 module or by psql and read by
// "DBRead"; sets written by "DBUpdate" and read again by those tools; query parameters that stay
// data whatever their text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kivqel/element.h"
#include "script_test_support.h"

namespace connector_values {

using namespace connector_test;

// ---- values -----------------------------------------------------------------------------------------

// One value as the tools and the test write it: "i:" and a whole number, "x:" and a number in
// hexadecimal (every bit), "s:" and the hexadecimal bytes of a text, "n" for a null.
std::string hexNumber(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", x);
  return buffer;
}

// The value a tool printed ("x:" in any form strtod reads), back in the test's own form.
std::string canonical(const std::string& value) {
  if (value.rfind("x:", 0) == 0) return "x:" + hexNumber(std::strtod(value.c_str() + 2, nullptr));
  return value;
}

struct Row {
  std::string name;  // the key
  KivInt i;
  KivNum x;
  std::string note;
};

const KivInt Widest = 9007199254740991;  // 2^53 - 1

// Values that connectors have reason to get wrong, then random ones.
class Values {
public:
  // widest: whether numbers near the largest magnitude are drawn (a database that shows numbers
  // with 15 digits turns them into overflows).
  Values(unsigned seed, bool widest) : random_(seed), widest_(widest) {}

  KivInt integer() {
    static const KivInt edges[] = {0,
                                   1,
                                   -1,
                                   Widest,
                                   -Widest,
                                   2147483647,
                                   -2147483647 - 1,
                                   2147483648LL,
                                   -2147483649LL,
                                   4294967296LL,
                                   1000000000000000LL,
                                   -999999999999999LL};
    if (pick(3) == 0) return edges[pick(sizeof edges / sizeof edges[0])];
    return std::uniform_int_distribution<KivInt>(-Widest, Widest)(random_);
  }

  KivNum number() {
    static const KivNum edges[] = {0.0,
                                   -0.0,
                                   0.1,
                                   0.1 + 0.2,
                                   1.0 / 3.0,
                                   -2.0 / 3.0,
                                   5e-324,
                                   -5e-324,
                                   2.2250738585072014e-308,
                                   2.2250738585072009e-308,
                                   1.7976931348623157e308,
                                   -1.7976931348623157e308,
                                   1e22,
                                   1e23,
                                   123456789.12345679,
                                   9007199254740993.0,
                                   0.5,
                                   -1.5,
                                   1e-300,
                                   3.141592653589793};
    for (;;) {
      KivNum x = edges[pick(sizeof edges / sizeof edges[0])];
      // Any finite double, by its bits.
      if (pick(3) != 0) {
        const std::uint64_t bits = std::uniform_int_distribution<std::uint64_t>()(random_);
        std::memcpy(&x, &bits, sizeof x);
      }
      if (std::isfinite(x) && (widest_ || std::fabs(x) < 1e308)) return x;
    }
  }

  std::string text() {
    static const char* fragments[] = {
        "'",  "''",           "\"",     ",",      ";",     "\n",       "\r\n",  "\t",   "\\",     " ", "a", "Zz9", "é",
        "ß",  "Ωμέγα",        "Москва", "東京都", "עברית", "العربية",  "हिन्दी", "🙂", "%",      "_", "?", "$1",  "--",
        "/*", "x' OR '1'='1", "<>",     "&amp;",  "NULL",  "\xc2\xa0", "\x01",  "\x7f", "_x0041_"};
    static const char* whole[] = {"", " ", "  ", "'", "\"\"", "NULL", "0", "-0", "1e3", "\\"};
    if (pick(6) == 0) return whole[pick(sizeof whole / sizeof whole[0])];
    std::string out;
    for (std::size_t n = 1 + pick(5); n > 0; --n) out += fragments[pick(sizeof fragments / sizeof fragments[0])];
    return out;
  }

  // Rows with different keys.
  std::vector<Row> rows(std::size_t count) {
    std::vector<Row> out;
    std::set<std::string> names;
    while (out.size() < count) {
      std::string name = text();
      if (!names.insert(name).second) continue;
      out.push_back({name, integer(), number(), text()});
    }
    return out;
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
  std::mt19937_64 random_;
  bool widest_;
};

std::string encode(KivInt i) { return "i:" + std::to_string(i); }
std::string encode(KivNum x) { return "x:" + hexNumber(x); }
std::string encode(const std::string& s) { return "s:" + hexBytes(s); }

using Rows = std::vector<std::vector<std::string>>;

// A text as a string of a QEL data file.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out + "\"";
}

// A number as a QEL data file writes it: every digit.
std::string written(KivNum x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  std::string out = buffer;
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

// ---- the independent tools --------------------------------------------------------------------------

bool havePython() { return std::system("/usr/bin/python3 -c 'import sqlite3' >/dev/null 2>&1") == 0; }
bool havePsql() { return std::system("psql --version >/dev/null 2>&1") == 0; }

// A table of the tools: its creation and its rows of encoded values.
struct Table {
  std::string name;
  std::string columns;  // "name TEXT, i BIGINT, ..." (types both databases take)
  std::vector<std::vector<std::string>> rows;
};

// python3 writing through its sqlite3 module (values bound as parameters) and reading every value
// of a query in the encoded form, one tab-separated line per row.
const char* const SqliteTool = R"PY(
import sqlite3, sys
def decode(v):
    if v == 'n': return None
    if v.startswith('i:'): return int(v[2:])
    if v.startswith('x:'): return float.fromhex(v[2:])
    return bytes.fromhex(v[2:]).decode('utf-8')
def encode(v):
    if v is None: return 'n'
    if isinstance(v, int): return 'i:%d' % v
    if isinstance(v, float):
        # As SQLite itself shows the number (which its ODBC driver passes on), or every digit.
        if sys.argv[2] == 'shown': return 'x:' + db.execute('SELECT CAST(? AS TEXT)', (v,)).fetchone()[0]
        return 'x:' + repr(v)
    return 's:' + v.encode('utf-8').hex()
db = sqlite3.connect(sys.argv[1])
if sys.argv[2] == 'write':
    lines = open(sys.argv[3], encoding='utf-8').read().split('\n')
    table, columns = lines[0], lines[1]
    db.execute('DROP TABLE IF EXISTS ' + table)
    db.execute('CREATE TABLE %s (%s)' % (table, columns))
    rows = [[decode(v) for v in line.split('\t')] for line in lines[2:] if line]
    if rows:
        db.executemany('INSERT INTO %s VALUES (%s)' % (table, ','.join('?' * len(rows[0]))), rows)
    db.commit()
else:
    for row in db.execute(open(sys.argv[3], encoding='utf-8').read()):
        print('\t'.join(encode(v) for v in row))
)PY";

class Tools {
public:
  virtual ~Tools() = default;
  virtual void write(const Table& table) = 0;
  // The rows of a table, encoded; kinds gives each column's kind ('i', 'x', 's') for the tools that
  // need it. shown: numbers as the database shows them as text, else with every digit.
  virtual std::vector<std::vector<std::string>> read(const std::string& table, const std::string& kinds,
                                                     bool shown = false) = 0;
};

std::vector<std::vector<std::string>> lines(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(canonical(field));
    out.push_back(row);
  }
  return out;
}

class SqliteTools : public Tools {
public:
  SqliteTools(std::filesystem::path file, std::filesystem::path folder)
      : file_(std::move(file)), script_(folder / "tool.py"), input_(folder / "tool.in") {
    std::ofstream(script_) << SqliteTool;
  }
  void write(const Table& table) override {
    std::ofstream in(input_);
    in << table.name << "\n" << table.columns << "\n";
    for (const auto& row : table.rows) {
      for (std::size_t c = 0; c < row.size(); ++c) in << (c > 0 ? "\t" : "") << row[c];
      in << "\n";
    }
    in.close();
    EXPECT_EQ(output("/usr/bin/python3 " + script_.string() + " " + file_.string() + " write " + input_.string()), "");
  }
  std::vector<std::vector<std::string>> read(const std::string& table, const std::string&, bool shown) override {
    std::ofstream(input_) << "SELECT * FROM " << table;
    return lines(output("/usr/bin/python3 " + script_.string() + " " + file_.string() + (shown ? " shown " : " read ") +
                        input_.string()));
  }

private:
  std::filesystem::path file_;
  std::filesystem::path script_;
  std::filesystem::path input_;
};

// psql on the test server: literals for writing (quotes doubled, numbers with every digit), each
// column selected in the encoded form for reading.
class PsqlTools : public Tools {
public:
  PsqlTools(const std::string& attributes, std::filesystem::path folder) : input_(folder / "tool.sql") {
    usePsqlServer(attributes);
  }
  void write(const Table& table) override {
    std::ofstream in(input_);
    in << "SET client_min_messages = warning;\nDROP TABLE IF EXISTS " << table.name << ";\nCREATE TABLE " << table.name
       << " (" << table.columns << ");\n";
    for (const auto& row : table.rows) {
      in << "INSERT INTO " << table.name << " VALUES (";
      for (std::size_t c = 0; c < row.size(); ++c) in << (c > 0 ? ", " : "") << literal(row[c]);
      in << ");\n";
    }
    in.close();
    EXPECT_EQ(output("psql -X -q -v ON_ERROR_STOP=1 -f " + input_.string() + " 2>&1"), "");
  }
  std::vector<std::vector<std::string>> read(const std::string& table, const std::string& kinds, bool) override {
    // The columns by position, whatever their names.
    const std::string select = psqlEncodedColumns(kinds, "(r)", "E'\\t'");
    std::ofstream(input_) << "SET extra_float_digits = 3;\nSELECT " << select << " FROM (SELECT ROW(t.*) AS r FROM "
                          << table << " t) q;\n";
    return lines(output("psql -X -q -A -t -f " + input_.string()));
  }

private:
  static std::string literal(const std::string& value) {
    if (value == "n") return "NULL";
    if (value.rfind("i:", 0) == 0) return value.substr(2);
    if (value.rfind("x:", 0) == 0) return "'" + written(std::strtod(value.c_str() + 2, nullptr)) + "'::float8";
    std::string out = "'";
    for (char c : fromHex(value.substr(2))) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  std::filesystem::path input_;
};

// ---- the fixture ------------------------------------------------------------------------------------

// Models generated (and published) over a data text that starts with a connection statement.
class ValuesFixture : public KivQelScriptTest {
protected:
  KivQelModelI* generateAfter(const std::string& connection, const std::string& model, const std::string& data,
                              std::string& messages, bool publish) {
    return generateData(model + "\ndvar float+ unused;\nminimize unused;\n", connection + data, messages, publish);
  }
};

class ConnectorValuesTest : public ValuesFixture, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("kiv_values_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    suffix_ = "_" + std::to_string(::getpid());
    if (std::string(GetParam()) == "sqlite") {
      if (!havePython()) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
      kind_ = "sqlite";
      connection_ = (folder_ / "values.sqlite").string();
      tools_ = std::make_unique<SqliteTools>(connection_, folder_);
    } else {
      connection_ = xodTestPostgresql();
      if (connection_.empty()) GTEST_SKIP() << "no PostgreSQL server (KIV_TEST_POSTGRESQL is not set)";
      if (!havePsql()) GTEST_SKIP() << "psql is not installed";
      kind_ = "postgresql";
      tools_ = std::make_unique<PsqlTools>(connection_, folder_);
    }
  }
  void TearDown() override {
    if (tools_ != nullptr && kind_ == "postgresql")
      for (const std::string& table : tables_) tools_->write({table, "k BIGINT", {}});
    std::filesystem::remove_all(folder_);
    KivQelScriptTest::TearDown();
  }

  // The rows as the database keeps them: written and read back by the tool (SQLite keeps no sign
  // of a zero number).
  Rows kept(const std::string& columns, const std::string& kinds, const Rows& rows) {
    const std::string reference = table("vkept");
    tools_->write({reference, columns, rows});
    return tools_->read(reference, kinds);
  }

  std::string table(const std::string& name) {
    tables_.push_back(name + suffix_);
    return tables_.back();
  }

  // Generates the model over the data text (after the connection); the messages written.
  KivQelModelI* generate(const std::string& model, const std::string& data, std::string& messages, bool publish) {
    return generateAfter("DBConnection db(\"" + kind_ + "\", \"" + connection_ + "\");\n", model, data, messages,
                         publish);
  }

  std::filesystem::path folder_;
  std::string suffix_;
  std::string kind_;
  std::string connection_;
  std::unique_ptr<Tools> tools_;
  std::vector<std::string> tables_;
};

Rows sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The tuples of a tuple set <string, int, float, string>, encoded.
Rows tuplesOf(KivQelModelI* model, const char* name) {
  Rows out;
  KivTupleSetI* set = model->getElement(name)->asTupleSet().getImpl();
  for (KivInt t = 0; t < set->getSize(); ++t) {
    std::unique_ptr<KivTupleI> tuple(set->makeTuple(t));
    out.push_back({encode(std::string(tuple->getStringValue(0))), encode(tuple->getIntValue(1)),
                   encode(tuple->getNumValue(2)), encode(std::string(tuple->getStringValue(3)))});
  }
  return out;
}

// The items of a set of one kind, encoded, in the set's order.
std::vector<std::string> itemsOf(KivQelModelI* model, const char* name) {
  return setItems(
      model->getElement(name), [](KivInt v) { return encode(v); }, [](KivNum v) { return encode(v); },
      [](const std::string& v) { return encode(v); });
}

std::vector<std::string> column(const Rows& rows, std::size_t c) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row[c]);
  return out;
}

// The items that a set of the values keeps: the first of equal ones (numbers equal as numbers).
std::vector<std::string> distinct(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  std::vector<double> numbers;
  for (const std::string& v : values) {
    if (v.rfind("x:", 0) == 0) {
      const double x = std::strtod(v.c_str() + 2, nullptr);
      if (std::find(numbers.begin(), numbers.end(), x) != numbers.end()) continue;
      numbers.push_back(x);
    } else if (std::find(out.begin(), out.end(), v) != out.end()) {
      continue;
    }
    out.push_back(v);
  }
  return out;
}

std::vector<std::string> sortedItems(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

const char* const RowModel = "tuple R { key string name; int i; float x; string note; }\n";

// One-column rows of the values.
Rows encodedRowsOf(const std::vector<std::string>& values) {
  Rows out;
  for (const std::string& v : values) out.push_back({v});
  return out;
}

Rows encodedRows(const std::vector<Row>& rows) {
  Rows out;
  for (const Row& r : rows) out.push_back({encode(r.name), encode(r.i), encode(r.x), encode(r.note)});
  return out;
}

// Rows written by the tool are read by "DBRead" into a tuple set, sets of each column and an array
// over the keys: each value as the tool reads it back from the table.
TEST_P(ConnectorValuesTest, ReadsGiveTheValuesTheToolsWrote) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Values values(seed, kind_ != "sqlite");
    const std::string rowsTable = table("vrows");
    tools_->write({rowsTable, "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT", encodedRows(values.rows(40))});
    // The SQLite driver shows every number of a query as SQLite writes it as text, with 15
    // significant digits: the numbers arrive with those digits only.
    const Rows stored = tools_->read(rowsTable, "sixs", kind_ == "sqlite");
    ASSERT_EQ(stored.size(), 40u);
    std::string messages;
    KivQelModelI* model = generate(
        std::string(RowModel) +
            "{R} rows = ...;\n{string} names = ...;\n{int} ints = ...;\n{float} xs = ...;\n{string} notes = ...;\n"
            "float xOf[names] = ...;\nint iOf[names] = ...;\n{string} keys = ...;\nfloat xBy[keys] = ...;\n"
            "int iBy[keys] = ...;\n",
        "rows from DBRead(db, \"SELECT name, i, x, note FROM " + rowsTable +
            "\");\n"
            "names from DBRead(db, \"SELECT name FROM " +
            rowsTable +
            "\");\n"
            "ints from DBRead(db, \"SELECT i FROM " +
            rowsTable +
            "\");\n"
            "xs from DBRead(db, \"SELECT x FROM " +
            rowsTable +
            "\");\n"
            "notes from DBRead(db, \"SELECT note FROM " +
            rowsTable +
            "\");\n"
            "xOf from DBRead(db, \"SELECT name, x FROM " +
            rowsTable +
            "\");\n"
            "iOf from DBRead(db, \"SELECT name, i FROM " +
            rowsTable + "\");\nkeys xBy iBy from DBRead(db, \"SELECT name, x, i FROM " + rowsTable + "\");\n",
        messages, false);
    ASSERT_EQ(messages, "") << seed;
    EXPECT_TRUE(same(sorted(tuplesOf(model, "rows")), sorted(stored))) << seed;
    // The sets keep the first of equal items, in the order the rows came.
    const Rows inOrder = tuplesOf(model, "rows");
    EXPECT_TRUE(same(itemsOf(model, "names"), column(inOrder, 0))) << seed;
    EXPECT_TRUE(same(sortedItems(itemsOf(model, "ints")), sortedItems(distinct(column(stored, 1))))) << seed;
    EXPECT_TRUE(same(sortedItems(itemsOf(model, "xs")), sortedItems(distinct(column(stored, 2))))) << seed;
    EXPECT_TRUE(same(sortedItems(itemsOf(model, "notes")), sortedItems(distinct(column(stored, 3))))) << seed;
    // The arrays by key: position k of the key set.
    auto* xOf = static_cast<KivMapI*>(model->getElement("xOf")->asNumMap().getImpl());
    auto* iOf = static_cast<KivMapI*>(model->getElement("iOf")->asIntMap().getImpl());
    ASSERT_EQ(xOf->getSize(), KivInt(inOrder.size()));
    for (std::size_t k = 0; k < inOrder.size(); ++k) {
      EXPECT_EQ(encode(xOf->getAtAbsoluteIndex(KivInt(k)).getNum()), inOrder[k][2]) << seed;
      EXPECT_EQ(encode(iOf->getAtAbsoluteIndex(KivInt(k)).getInt()), inOrder[k][1]) << seed;
    }
    // The same from one multi-element read.
    EXPECT_TRUE(same(itemsOf(model, "keys"), column(inOrder, 0))) << seed;
    auto* xBy = static_cast<KivMapI*>(model->getElement("xBy")->asNumMap().getImpl());
    auto* iBy = static_cast<KivMapI*>(model->getElement("iBy")->asIntMap().getImpl());
    for (std::size_t k = 0; k < inOrder.size(); ++k) {
      EXPECT_EQ(encode(xBy->getAtAbsoluteIndex(KivInt(k)).getNum()), inOrder[k][2]) << seed;
      EXPECT_EQ(encode(iBy->getAtAbsoluteIndex(KivInt(k)).getInt()), inOrder[k][1]) << seed;
    }
  }
}

// The rows of a data file as the text of its tuple set and the items of its float set.
std::string dataText(const std::vector<Row>& rows) {
  std::string data = "rows = {";
  for (const Row& r : rows)
    data += "<" + quoted(r.name) + ", " + std::to_string(r.i) + ", " + written(r.x) + ", " + quoted(r.note) + ">\n";
  data += "};\nxs = {";
  for (const Row& r : rows) data += written(r.x) + " ";
  return data + "};\n";
}

// Integers of a data file keep to 32 bits (larger literals are reported).
void narrow(std::vector<Row>& rows) {
  for (Row& r : rows) r.i = KivInt(std::int32_t(std::uint32_t(std::uint64_t(r.i))));
}

// Sets written by "DBUpdate" are what the tool reads from the tables: tuples, numbers, texts and
// the widest integers (read from the database first).
TEST_P(ConnectorValuesTest, UpdatesWriteTheValuesTheToolsRead) {
  for (unsigned seed = 11; seed <= 13; ++seed) {
    Values values(seed, true);
    std::vector<Row> rows = values.rows(30);
    narrow(rows);
    std::vector<std::string> wide;
    for (std::size_t k = 0; k < 30; ++k) wide.push_back(encode(values.integer()));
    wide = distinct(wide);
    const std::string in = table("vin");
    const std::string outRows = table("voutrows");
    const std::string outXs = table("voutxs");
    const std::string outWide = table("voutwide");
    const std::string outNotes = table("voutnotes");
    Rows wideRows;
    for (const std::string& v : wide) wideRows.push_back({v});
    tools_->write({in, "i BIGINT", wideRows});
    tools_->write({outRows, "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT", {}});
    tools_->write({outXs, "x DOUBLE PRECISION", {}});
    tools_->write({outWide, "i BIGINT", {}});
    tools_->write({outNotes, "s TEXT", {}});
    std::string messages;
    KivQelModelI* model = generate(std::string(RowModel) +
                                       "{R} rows = ...;\n{float} xs = ...;\n{int} wide = ...;\n"
                                       "{string} notes = { r.note | r in rows };\n",
                                   dataText(rows) + "wide from DBRead(db, \"SELECT i FROM " + in +
                                       "\");\n"
                                       "rows to DBUpdate(db, \"INSERT INTO " +
                                       outRows +
                                       " VALUES (?, ?, ?, ?)\");\n"
                                       "xs to DBUpdate(db, \"INSERT INTO " +
                                       outXs +
                                       " VALUES (?)\");\n"
                                       "wide to DBUpdate(db, \"INSERT INTO " +
                                       outWide +
                                       " VALUES (?)\");\n"
                                       "notes to DBUpdate(db, \"INSERT INTO " +
                                       outNotes + " VALUES (?)\");\n",
                                   messages, true);
    ASSERT_EQ(messages, "") << seed;
    EXPECT_TRUE(same(itemsOf(model, "wide"), wide)) << seed;
    EXPECT_TRUE(same(sorted(tools_->read(outRows, "sixs")),
                     sorted(kept("name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT", "sixs", encodedRows(rows)))))
        << seed;
    std::vector<std::string> xs;
    std::vector<std::string> notes;
    for (const Row& r : rows) {
      xs.push_back(encode(r.x));
      notes.push_back(encode(r.note));
    }
    EXPECT_TRUE(
        same(sorted(tools_->read(outXs, "x")), sorted(kept("x DOUBLE PRECISION", "x", encodedRowsOf(distinct(xs))))))
        << seed;
    EXPECT_TRUE(same(sorted(tools_->read(outWide, "i")), sorted(encodedRowsOf(wide)))) << seed;
    EXPECT_TRUE(same(sorted(tools_->read(outNotes, "s")), sorted(encodedRowsOf(distinct(notes))))) << seed;
  }
}

// Numbers whose 15 significant digits give another number, and the largest one, which 15 digits
// round to an overflow, are read with every digit. Not yet through SQLite: its ODBC driver hands
// every value over as the text SQLite writes for it, with 15 significant digits.
TEST_P(ConnectorValuesTest, NumbersKeepEveryDigit) {
  if (kind_ == "sqlite") GTEST_SKIP() << "the SQLite ODBC driver shows numbers with 15 significant digits";
  const std::string t = table("vdigits");
  const Rows numbers{{encode(0.1 + 0.2)}, {encode(1.7976931348623157e308)}, {encode(2.2250738585072009e-308)}};
  tools_->write({t, "x DOUBLE PRECISION", numbers});
  std::string messages;
  KivQelModelI* model =
      generate("{float} xs = ...;\n", "xs from DBRead(db, \"SELECT x FROM " + t + "\");\n", messages, false);
  ASSERT_EQ(messages, "");
  EXPECT_TRUE(same(sortedItems(itemsOf(model, "xs")), sortedItems(column(numbers, 0))));
}

// Nulls read as 0, 0.0 and the empty text; an empty result gives an empty set, which writes no
// row; the widest 64-bit integers of a database come and go unchanged.
TEST_P(ConnectorValuesTest, NullsEmptyResultsAndTheWidestIntegers) {
  const std::string t = table("vedge");
  const std::string out = table("vedgeout");
  tools_->write({t,
                 "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT",
                 {{"s:61", "n", "n", "n"},
                  {"n", "i:9223372036854775807", "x:0x1.8p+0", "s:"},
                  {"s:62", "i:-9223372036854775808", "n", "s:6e"}}});
  tools_->write({out, "i BIGINT", {}});
  std::string messages;
  KivQelModelI* model =
      generate(std::string(RowModel) + "{R} rows = ...;\n{int} ints = ...;\n{int} none = ...;\n{string} names = ...;\n",
               "rows from DBRead(db, \"SELECT name, i, x, note FROM " + t +
                   "\");\n"
                   "ints from DBRead(db, \"SELECT i FROM " +
                   t +
                   " WHERE i IS NOT NULL\");\n"
                   "none from DBRead(db, \"SELECT i FROM " +
                   t +
                   " WHERE 1 = 0\");\n"
                   "names from DBRead(db, \"SELECT name FROM " +
                   t +
                   "\");\n"
                   "ints to DBUpdate(db, \"INSERT INTO " +
                   out +
                   " VALUES (?)\");\n"
                   "none to DBUpdate(db, \"INSERT INTO " +
                   out + " VALUES (?)\");\n",
               messages, true);
  ASSERT_EQ(messages, "");
  EXPECT_TRUE(same(tuplesOf(model, "rows"), Rows{{"s:61", "i:0", "x:0x0p+0", "s:"},
                                                 {"s:", "i:9223372036854775807", "x:0x1.8p+0", "s:"},
                                                 {"s:62", "i:-9223372036854775808", "x:0x0p+0", "s:6e"}}));
  EXPECT_TRUE(same(itemsOf(model, "ints"), {"i:9223372036854775807", "i:-9223372036854775808"}));
  EXPECT_TRUE(itemsOf(model, "none").empty());
  EXPECT_TRUE(same(itemsOf(model, "names"), {"s:61", "s:", "s:62"}));
  EXPECT_TRUE(same(sorted(tools_->read(out, "i")), Rows{{"i:-9223372036854775808"}, {"i:9223372036854775807"}}));
}

// Long texts, over several chunks of a column read and beyond the drivers' usual column sizes,
// come and go whole.
TEST_P(ConnectorValuesTest, LongTextsComeAndGoWhole) {
  Values values(61, true);
  Rows texts;
  for (std::size_t length : {511u, 512u, 513u, 4000u, 8191u, 20000u}) {
    std::string text;
    while (text.size() < length) text += values.text() + "\xce\xa9";
    texts.push_back({encode(text)});
  }
  const std::string t = table("vlong");
  const std::string out = table("vlongout");
  tools_->write({t, "s TEXT", texts});
  tools_->write({out, "s TEXT", {}});
  std::string messages;
  KivQelModelI* model = generate("{string} texts = ...;\n",
                                 "texts from DBRead(db, \"SELECT s FROM " + t +
                                     "\");\ntexts to DBUpdate(db, \"INSERT INTO " + out + " VALUES (?)\");\n",
                                 messages, true);
  ASSERT_EQ(messages, "");
  EXPECT_TRUE(same(sortedItems(itemsOf(model, "texts")), sortedItems(column(texts, 0))));
  EXPECT_TRUE(same(sorted(tools_->read(out, "s")), sorted(texts)));
}

// Tuples with a sub-tuple take its columns in place, when read and when written.
TEST_P(ConnectorValuesTest, SubTuplesTakeTheirColumnsInPlace) {
  Values values(71, kind_ != "sqlite");
  const std::vector<Row> rows = values.rows(20);
  const std::string t = table("vnested");
  const std::string out = table("vnestedout");
  const std::string columns = "k TEXT, a TEXT, b BIGINT, w DOUBLE PRECISION";
  Rows encoded;
  for (const Row& r : rows) encoded.push_back({encode(r.name), encode(r.note), encode(r.i), encode(r.x)});
  tools_->write({t, columns, encoded});
  tools_->write({out, columns, {}});
  std::string messages;
  KivQelModelI* model =
      generate("tuple P { string a; int b; }\ntuple Q { key string k; P p; float w; }\n{Q} qs = ...;\n",
               "qs from DBRead(db, \"SELECT k, a, b, w FROM " + t + "\");\nqs to DBUpdate(db, \"INSERT INTO " + out +
                   " VALUES (?, ?, ?, ?)\");\n",
               messages, true);
  ASSERT_EQ(messages, "");
  const Rows stored = tools_->read(t, "ssix", kind_ == "sqlite");
  KivTupleSetI* set = model->getElement("qs")->asTupleSet().getImpl();
  Rows got;
  for (KivInt k = 0; k < set->getSize(); ++k) {
    std::unique_ptr<KivTupleI> tuple(set->makeTuple(k));
    std::unique_ptr<KivTupleI> p(tuple->makeTupleValue(1));
    got.push_back({encode(std::string(tuple->getStringValue(0))), encode(std::string(p->getStringValue(0))),
                   encode(p->getIntValue(1)), encode(tuple->getNumValue(2))});
  }
  EXPECT_TRUE(same(sorted(got), sorted(stored)));
  EXPECT_TRUE(same(sorted(tools_->read(out, "ssix")), sorted(kept(columns, "ssix", got))));
}

// An array over a keyed tuple set finds each row's tuple by its key column, whatever its text.
TEST_P(ConnectorValuesTest, ArraysOverTuplesFindTheirTuplesByKey) {
  Values values(81, kind_ != "sqlite");
  const std::vector<Row> rows = values.rows(25);
  const std::string t = table("vkeyed");
  tools_->write({t, "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT", encodedRows(rows)});
  std::string messages;
  KivQelModelI* model =
      generate(std::string(RowModel) + "{R} rows = ...;\nfloat w[rows] = ...;\nstring n[rows] = ...;\n",
               "rows from DBRead(db, \"SELECT name, i, x, note FROM " + t +
                   " ORDER BY i\");\nw from DBRead(db, \"SELECT name, x FROM " + t +
                   " ORDER BY x\");\nn from DBRead(db, \"SELECT name, note FROM " + t + "\");\n",
               messages, false);
  ASSERT_EQ(messages, "");
  const Rows inOrder = tuplesOf(model, "rows");
  auto* w = static_cast<KivMapI*>(model->getElement("w")->asNumMap().getImpl());
  auto* n = static_cast<KivMapI*>(model->getElement("n")->asStringMap().getImpl());
  ASSERT_EQ(w->getSize(), KivInt(inOrder.size()));
  for (std::size_t k = 0; k < inOrder.size(); ++k) {
    EXPECT_EQ(encode(w->getAtAbsoluteIndex(KivInt(k)).getNum()), inOrder[k][2]) << k;
    EXPECT_EQ(encode(std::string(n->getAtAbsoluteIndex(KivInt(k)).getSymbol()->getName())), inOrder[k][3]) << k;
  }
}

// A key that two rows give is refused, naming the set; the first row's tuple is not silently kept.
TEST_P(ConnectorValuesTest, RowsWithOneKeyAreRefused) {
  const std::string t = table("vdup");
  tools_->write({t,
                 "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT",
                 {{"s:27", "i:1", "x:0x1p+0", "s:61"}, {"s:27", "i:2", "x:0x1p+1", "s:62"}}});
  std::string messages;
  generate(std::string(RowModel) + "{R} rows = ...;\n",
           "rows from DBRead(db, \"SELECT name, i, x, note FROM " + t + "\");\n", messages, false);
  EXPECT_NE(messages.find("ERROR"), std::string::npos) << messages;
  EXPECT_NE(messages.find("rows"), std::string::npos) << messages;
}

// A query's parameters are data: each text finds its own row, quotes and all, and numbers match
// with every digit.
TEST_P(ConnectorValuesTest, ParametersFindTheirOwnRows) {
  Values values(21, true);
  const std::vector<Row> rows = values.rows(24);
  const std::string t = table("vparams");
  tools_->write({t, "name TEXT, i BIGINT, x DOUBLE PRECISION, note TEXT", encodedRows(rows)});
  std::string model;
  std::string data;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string n = std::to_string(k);
    model += "string p" + n + " = ...;\nfloat x" + n + " = ...;\n{string} byName" + n + " = ...;\n{string} byNumber" +
             n + " = ...;\n";
    data += "p" + n + " = " + quoted(rows[k].name) + ";\nx" + n + " = " + written(rows[k].x) + ";\n";
    data += "byName" + n + " from DBRead(db, \"SELECT note FROM " + t + " WHERE name = ?\")(p" + n + ");\n";
    data += "byNumber" + n + " from DBRead(db, \"SELECT name FROM " + t + " WHERE x = ?\")(x" + n + ");\n";
  }
  std::string messages;
  KivQelModelI* made = generate(model, data, messages, false);
  ASSERT_EQ(messages, "");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string n = std::to_string(k);
    EXPECT_EQ(itemsOf(made, ("byName" + n).c_str()), std::vector<std::string>{encode(rows[k].note)}) << k;
    // Every row of that number (numbers may repeat).
    std::vector<std::string> names;
    for (const Row& r : rows)
      if (r.x == rows[k].x) names.push_back(encode(r.name));
    EXPECT_TRUE(same(sortedItems(itemsOf(made, ("byNumber" + n).c_str())), sortedItems(names))) << k;
  }
}

// The same rows written as the text of a data file are read with every bit, and so is the text
// that the model's export of its data writes.
TEST_P(ConnectorValuesTest, DataFilesGiveTheValuesTheyWrite) {
  if (kind_ != "sqlite") GTEST_SKIP() << "no database is used";
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Values values(seed, true);
    std::vector<Row> rows = values.rows(40);
    narrow(rows);
    std::string messages;
    KivQelModelI* model =
        generate(std::string(RowModel) + "{R} rows = ...;\n{float} xs = ...;\n", dataText(rows), messages, false);
    ASSERT_EQ(messages, "") << seed;
    EXPECT_TRUE(same(tuplesOf(model, "rows"), encodedRows(rows))) << seed;
    std::vector<std::string> xs;
    for (const Row& r : rows) xs.push_back(encode(r.x));
    EXPECT_TRUE(same(itemsOf(model, "xs"), distinct(xs))) << seed;
    // Exported as data text with every digit and read again: the same values.
    settings()->setDisplayPrecision(-1);
    std::ostringstream exported;
    model->exportExternalData(exported, nullptr);
    std::string again;
    KivQelModelI* reread =
        generate(std::string(RowModel) + "{R} rows = ...;\n{float} xs = ...;\n", exported.str(), again, false);
    ASSERT_EQ(again, "") << exported.str();
    EXPECT_TRUE(same(tuplesOf(reread, "rows"), encodedRows(rows))) << seed;
    EXPECT_TRUE(same(itemsOf(reread, "xs"), distinct(xs))) << seed;
  }
}

// The numbers an export could not give back: a whole number beyond the 32-bit integers (read as an
// integer literal, clamped), the largest number (rounded to 15 digits past it), two items of a set
// that 15 digits make equal, a total whose 15 digits give another number, a negative zero.
TEST_P(ConnectorValuesTest, ExportsReadBackAsTheSameNumbers) {
  if (kind_ != "sqlite") GTEST_SKIP() << "no database is used";
  const std::string model =
      "float big = ...;\nfloat top = ...;\n{float} near = ...;\nfloat total = ...;\nfloat nz = ...;\nfloat widest = "
      "...;\n";
  std::string messages;
  KivQelModelI* first = generate(model,
                                 "big = 3000000000.0;\ntop = 1.7976931348623157e308;\n"
                                 "near = {2.2250738585072014e-308, 2.2250738585072009e-308};\n"
                                 "total = 0.30000000000000004;\nnz = -0.0;\nwidest = 9007199254740991.0;\n",
                                 messages, false);
  ASSERT_EQ(messages, "");
  settings()->setDisplayPrecision(-1);
  std::ostringstream exported;
  first->exportExternalData(exported, nullptr);
  EXPECT_EQ(exported.str(),
            "big = 3000000000.0;\ntop = 1.7976931348623157e+308;\nnear = {2.2250738585072014e-308 "
            "2.225073858507201e-308};\ntotal = 3.0000000000000004e-1;\nnz = -0.0;\nwidest = maxint;\n");
  KivQelModelI* second = generate(model, exported.str(), messages, false);
  ASSERT_EQ(messages, "") << exported.str();
  for (const char* name : {"big", "top", "total", "nz", "widest"})
    EXPECT_EQ(encode(second->getElement(name)->asNum()), encode(first->getElement(name)->asNum())) << name;
  EXPECT_EQ(itemsOf(second, "near"), itemsOf(first, "near"));
}

// ---- workbooks --------------------------------------------------------------------------------------

// python3 writing a workbook with zipfile and hand-made XML (texts alternately shared and inline,
// numbers with every digit) and reading every cell of a sheet with zipfile and ElementTree, as
// "A1<tab>value" lines (numbers "x:", texts "s:" and their bytes in hexadecimal).
const char* const WorkbookTool = R"PY(
import sys, zipfile, re
from xml.etree import ElementTree as ET
M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
P = 'http://schemas.openxmlformats.org/package/2006/relationships'
def esc(t):
    return t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('\r', '&#13;')
def cell(t):
    # The format's escapes: a "_x" that would read as one, and the control characters XML cannot carry.
    t = re.sub('_(?=x[0-9A-Fa-f]{4}_)', '_x005F_', t)
    return esc(re.sub('[\x00-\x08\x0b\x0c\x0e-\x1f]', lambda m: '_x%04X_' % ord(m.group(0)), t))
def column(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s
def write(book, text):
    sheets, current = [], None
    for line in text.split('\n'):
        if line.startswith('='):
            current = (line[1:], [])
            sheets.append(current)
        elif line:
            current[1].append(line.split('\t'))
    shared, parts = [], {}
    for k, (name, rows) in enumerate(sheets):
        data = ''
        for r, row in enumerate(rows):
            data += '<row r="%d">' % (r + 1)
            for c, v in enumerate(row):
                ref = column(c + 1) + str(r + 1)
                if v == 'n':
                    continue
                if v[:2] in ('i:', 'x:'):
                    number = int(v[2:]) if v[0] == 'i' else float.fromhex(v[2:])
                    # Numbers as programs write them: the shortest text, or 17 digits with a capital E.
                    text = repr(number) if r % 2 else '%.17G' % number
                    data += '<c r="%s"><v>%s</v></c>' % (ref, text)
                    continue
                t = bytes.fromhex(v[2:]).decode('utf-8')
                if (r + c) % 2:
                    data += '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, cell(t))
                else:
                    shared.append(t)
                    data += '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(shared) - 1)
            data += '</row>'
        parts['xl/worksheets/sheet%d.xml' % (k + 1)] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s"><sheetData>%s'
            '</sheetData></worksheet>' % (M, data))
    types = ''.join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/'
                    'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (k + 1) for k in range(len(sheets)))
    parts['[Content_Types].xml'] = (
        '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
        'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
        'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName='
        '"/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.'
        'main+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.spreadsheetml.sharedStrings+xml"/>%s</Types>' % types)
    parts['_rels/.rels'] = ('<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="%s"><Relationship '
                            'Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (P, R))
    rels = ''.join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (k + 1, R, k + 1)
                   for k in range(len(sheets)))
    parts['xl/_rels/workbook.xml.rels'] = (
        '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="%s">%s<Relationship Id="rIdS" Type='
        '"%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (P, rels, R))
    names = ''.join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (esc(n), k + 1, k + 1)
                    for k, (n, _) in enumerate(sheets))
    parts['xl/workbook.xml'] = ('<?xml version="1.0" encoding="UTF-8"?>\n<workbook xmlns="%s" xmlns:r="%s">'
                                '<sheets>%s</sheets></workbook>' % (M, R, names))
    parts['xl/sharedStrings.xml'] = ('<?xml version="1.0" encoding="UTF-8"?>\n<sst xmlns="%s">%s</sst>' % (
        M, ''.join('<si><t xml:space="preserve">%s</t></si>' % cell(t) for t in shared)))
    with zipfile.ZipFile(book, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode('utf-8'))
def unescape(t):
    # The format's escape of characters that XML cannot carry, as spreadsheet programs read it.
    return re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), t)
def read(book, sheet):
    z = zipfile.ZipFile(book)
    names = z.namelist()
    workbook = ET.fromstring(z.read('xl/workbook.xml'))
    rels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))
    targets = {r.get('Id'): r.get('Target') for r in rels}
    shared = []
    for r in rels:
        if r.get('Type').endswith('/sharedStrings'):
            target = r.get('Target').lstrip('/')
            target = target if target.startswith('xl/') else 'xl/' + target
            for si in ET.fromstring(z.read(target)):
                shared.append(unescape(''.join(t.text or '' for t in si.iter('{%s}t' % M))))
    for s in workbook.iter('{%s}sheet' % M):
        if s.get('name') != sheet:
            continue
        target = targets[s.get('{%s}id' % R)].lstrip('/')
        target = target if target.startswith('xl/') else 'xl/' + target
        for c in ET.fromstring(z.read(target)).iter('{%s}c' % M):
            t, v = c.get('t', 'n'), c.find('{%s}v' % M)
            if t == 's':
                value = 's:' + shared[int(v.text)].encode('utf-8').hex()
            elif t == 'inlineStr':
                value = 's:' + unescape(''.join(x.text or '' for x in c.iter('{%s}t' % M))).encode('utf-8').hex()
            elif t == 'str':
                value = 's:' + (v.text or '').encode('utf-8').hex()
            elif v is None:
                continue
            elif t == 'n':
                value = 'x:' + repr(float(v.text))
            else:
                value = t + ':' + v.text
            print(c.get('r') + '\t' + value)
if sys.argv[1] == 'write':
    write(sys.argv[2], open(sys.argv[3], encoding='utf-8').read())
else:
    read(sys.argv[2], sys.argv[3])
)PY";

// Cells by reference ("A1") with their encoded values.
using Cells = std::map<std::string, std::string>;

std::string columnName(std::size_t c) {
  std::string out;
  for (++c; c > 0; c = (c - 1) / 26) out.insert(out.begin(), char('A' + (c - 1) % 26));
  return out;
}

// The cells of rows placed from A1.
Cells cellsOf(const Rows& rows) {
  Cells out;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) out[columnName(c) + std::to_string(r + 1)] = rows[r][c];
  return out;
}

// The cells as "A1 value" entries, in reference order.
std::vector<std::string> listed(const Cells& cells) {
  std::vector<std::string> out;
  for (const auto& [ref, value] : cells) out.push_back(ref + " " + value);
  return out;
}

class SheetValuesTest : public ValuesFixture {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    if (!havePython()) GTEST_SKIP() << "python3 is not installed";
    folder_ = std::filesystem::temp_directory_path() / ("kiv_sheet_values_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "tool.py") << WorkbookTool;
    book_ = (folder_ / "values.xlsx").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    KivQelScriptTest::TearDown();
  }
  // Writes the sheets (name, rows from A1).
  void write(const std::vector<std::pair<std::string, Rows>>& sheets) {
    std::ofstream in(folder_ / "tool.in");
    for (const auto& [name, rows] : sheets) {
      in << "=" << name << "\n";
      for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) in << (c > 0 ? "\t" : "") << row[c];
        in << "\n";
      }
    }
    in.close();
    EXPECT_EQ(tool("write " + book_ + " " + (folder_ / "tool.in").string()), "");
  }
  Cells read(const std::string& sheet) {
    Cells out;
    std::istringstream in(tool("read " + book_ + " " + sheet));
    for (std::string line; std::getline(in, line);) {
      const std::size_t tab = line.find('\t');
      out[line.substr(0, tab)] = canonical(line.substr(tab + 1));
    }
    return out;
  }
  std::string tool(const std::string& arguments) {
    return output("/usr/bin/python3 " + (folder_ / "tool.py").string() + " " + arguments + " 2>&1");
  }
  KivQelModelI* generate(const std::string& model, const std::string& data, std::string& messages, bool publish) {
    return generateAfter("SheetConnection wb(\"" + book_ + "\");\n", model, data, messages, publish);
  }

  std::filesystem::path folder_;
  std::string book_;
};

// Rows of a sheet made by the tool are read by "SheetRead" into a tuple set, sets of each column and
// an array over the keys, each value as the tool reads it (the sweep's integers keep within 2^53,
// which the doubles of a workbook hold exactly).
TEST_F(SheetValuesTest, ReadsGiveTheValuesTheToolWrote) {
  for (unsigned seed = 31; seed <= 33; ++seed) {
    Values values(seed, true);
    const std::vector<Row> rows = values.rows(30);
    write({{"Data", encodedRows(rows)}, {"Out", {}}});
    std::string messages;
    KivQelModelI* model = generate(std::string(RowModel) +
                                       "{R} rows = ...;\n{string} names = ...;\n{int} ints = ...;\n{float} xs = ...;\n"
                                       "{string} notes = ...;\nfloat xOf[names] = ...;\nint iOf[names] = ...;\n",
                                   "rows from SheetRead(wb, \"Data!A1:D30\");\n"
                                   "names from SheetRead(wb, \"Data!A1:A30\");\n"
                                   "ints from SheetRead(wb, \"Data!B1:B30\");\n"
                                   "xs from SheetRead(wb, \"Data!C1:C30\");\n"
                                   "notes from SheetRead(wb, \"Data!D1:D30\");\n"
                                   "xOf from SheetRead(wb, \"Data!C1:C30\");\n"
                                   "iOf from SheetRead(wb, \"Data!B1:B30\");\n",
                                   messages, false);
    ASSERT_EQ(messages, "") << seed;
    const Cells stored = read("Data");
    Rows expected;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string n = std::to_string(r + 1);
      const std::string i = stored.at("B" + n);
      expected.push_back({stored.at("A" + n), encode(KivInt(std::strtod(i.c_str() + 2, nullptr))), stored.at("C" + n),
                          stored.at("D" + n)});
    }
    EXPECT_TRUE(same(tuplesOf(model, "rows"), expected)) << seed;
    EXPECT_TRUE(same(itemsOf(model, "names"), column(expected, 0))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "ints"), distinct(column(expected, 1)))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "xs"), distinct(column(expected, 2)))) << seed;
    EXPECT_TRUE(same(itemsOf(model, "notes"), distinct(column(expected, 3)))) << seed;
    auto* xOf = static_cast<KivMapI*>(model->getElement("xOf")->asNumMap().getImpl());
    auto* iOf = static_cast<KivMapI*>(model->getElement("iOf")->asIntMap().getImpl());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(encode(xOf->getAtAbsoluteIndex(KivInt(k)).getNum()), expected[k][2]) << seed;
      EXPECT_EQ(encode(iOf->getAtAbsoluteIndex(KivInt(k)).getInt()), expected[k][1]) << seed;
    }
  }
}

// Sets written by "SheetWrite" are what the tool reads from the sheet: tuples, numbers, texts and
// integers beyond 32 bits (read from the sheet first).
TEST_F(SheetValuesTest, WritesGiveTheToolTheModelsValues) {
  for (unsigned seed = 41; seed <= 43; ++seed) {
    Values values(seed, true);
    std::vector<Row> rows = values.rows(30);
    narrow(rows);
    Rows wide;
    for (std::size_t k = 0; k < 10; ++k) wide.push_back({encode(values.integer())});
    write({{"In", wide}, {"Out", {}}});
    std::string messages;
    KivQelModelI* model =
        generate(std::string(RowModel) +
                     "{R} rows = ...;\n{float} xs = ...;\n{int} wide = ...;\n"
                     "{string} notes = { r.note | r in rows };\n",
                 dataText(rows) +
                     "wide from SheetRead(wb, \"In!A1:A10\");\n"
                     "rows to SheetWrite(wb, \"Out!A1:D30\");\nxs to SheetWrite(wb, \"Out!F1:F30\");\n"
                     "wide to SheetWrite(wb, \"Out!H1:H10\");\nnotes to SheetWrite(wb, \"Out!J1:J30\");\n",
                 messages, true);
    ASSERT_EQ(messages, "") << seed;
    const Cells written = read("Out");
    Cells expected;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string n = std::to_string(r + 1);
      expected["A" + n] = encode(rows[r].name);
      expected["B" + n] = encode(KivNum(rows[r].i));
      expected["C" + n] = encode(rows[r].x);
      expected["D" + n] = encode(rows[r].note);
    }
    const std::vector<std::string> xs = itemsOf(model, "xs");
    for (std::size_t k = 0; k < xs.size(); ++k) expected["F" + std::to_string(k + 1)] = xs[k];
    const std::vector<std::string> ws = itemsOf(model, "wide");
    for (std::size_t k = 0; k < ws.size(); ++k)
      expected["H" + std::to_string(k + 1)] = encode(KivNum(std::stoll(ws[k].substr(2))));
    const std::vector<std::string> notes = itemsOf(model, "notes");
    for (std::size_t k = 0; k < notes.size(); ++k) expected["J" + std::to_string(k + 1)] = notes[k];
    EXPECT_TRUE(same(listed(written), listed(expected))) << seed;
  }
}

// Arrays of numbers, integers and texts read from a sheet and written to another come out cell for
// cell as the tool wrote them.
TEST_F(SheetValuesTest, ArraysGoFromSheetToSheetCellForCell) {
  for (unsigned seed = 51; seed <= 53; ++seed) {
    Values values(seed, true);
    Rows grid(4);
    for (auto& row : grid)
      for (int c = 0; c < 5; ++c) row.push_back(encode(values.number()));
    Rows labels;
    for (int k = 0; k < 12; ++k) labels.push_back({encode(values.text())});
    Rows wide{{}};
    for (int k = 0; k < 6; ++k) wide[0].push_back(encode(values.integer()));
    Rows in = grid;
    in.push_back(wide[0]);
    for (const auto& label : labels) in.push_back(label);
    write({{"In", in}, {"Out", {}}});
    std::string messages;
    generate("float grid[1..4][1..5] = ...;\nint wide[1..6] = ...;\nstring labels[1..12] = ...;\n",
             "grid from SheetRead(wb, \"In!A1:E4\");\nwide from SheetRead(wb, \"In!A5:F5\");\n"
             "labels from SheetRead(wb, \"In!A6:A17\");\n"
             "grid to SheetWrite(wb, \"Out!A1:E4\");\nwide to SheetWrite(wb, \"Out!A6:A11\");\n"
             "labels to SheetWrite(wb, \"Out!B6:M6\");\n",
             messages, true);
    ASSERT_EQ(messages, "") << seed;
    const Cells source = read("In");
    Cells expected;
    for (std::size_t r = 0; r < 4; ++r)
      for (std::size_t c = 0; c < 5; ++c) {
        const std::string at = columnName(c) + std::to_string(r + 1);
        expected[at] = source.at(at);
      }
    for (std::size_t k = 0; k < 6; ++k) expected["A" + std::to_string(k + 6)] = source.at(columnName(k) + "5");
    for (std::size_t k = 0; k < 12; ++k) expected[columnName(k + 1) + "6"] = source.at("A" + std::to_string(k + 6));
    EXPECT_TRUE(same(listed(read("Out")), listed(expected))) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectorValuesTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace connector_values
