// Workbooks read and written: cell kinds, range texts and defined names, parts kept, damaged
// archives and parts, and workbooks exchanged with an independent reader and writer (openpyxl).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kivwb/workbook.h"
#include "workbook_files.h"

namespace {

using kivwb::Area;
using kivwb::CellKind;
using kivwb::CellValue;
using kivwb::ErrorCode;
using kivwb::Workbook;
using kivwb::WorkbookError;

// Gives a test a folder of its own, made before the body and removed with all its files
// afterwards. Lock files and archives of one test therefore never show up in another.
class WorkbookTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name together keep the folders apart even when several test
    // processes run at the same time.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("kivwb_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

// Every cell of the range as "kind:text" (E for empty), row by row.
std::vector<std::string> dump(Workbook& book, const std::string& range) {
  std::vector<std::string> cells;
  const Area area = book.resolve(range);
  book.read(area, [&](std::size_t index, const CellValue& cell) {
    // The count of cells so far must equal the index, which checks that read visits the whole
    // range in order and without gaps, empty cells included.
    EXPECT_EQ(index, cells.size());
    // Indexed by the numeric value of the kind, so the letters must stand in the order of
    // CellKind: empty, number, text, boolean, error. A new kind needs a letter here.
    static const char* kinds = "ENTBX";
    cells.push_back(std::string(1, kinds[int(cell.kind)]) + ":" + cell.toText());
  });
  return cells;
}

// One cell of each stored form. C1 spreads its text over a "t" and a run and adds a phonetic "x"
// that must not appear; C2 is a date only through style 1; row 3 and cell A4 are absent
// altogether; B4 keeps the result "ab" beside its formula. B1 and C4 refer to shared strings 0 and
// 1, so a workbook with this sheet has to supply two.
const char* const MixedSheet =
    "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>inl"
    "</t><r><t>ine</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></is></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"C2\" "
    "s=\"1\"><v>45322.5</v>"
    "</c></row>"
    "<row r=\"4\"><c r=\"B4\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"C4\" t=\"s\"><v>1</v></c></row>";

// The second shared string covers three steps at once: the "%" that the XML component would take
// for a reference, the escape "_x000D_" that decodes to a carriage return, and the blanks at both
// ends.
TEST_F(WorkbookTest, ReadsEveryKindOfCell) {
  ASSERT_TRUE(wbtest::makeWorkbook(file("a.xlsx"), {{"Data", MixedSheet}}, "", {"shared", " 50% _x000D_ &amp; co "}));
  Workbook book(file("a.xlsx"));
  // Twelve cells, row by row. The four empties are the missing row 3 and the missing A4. Day 45322
  // is 2024-01-31, and the half day makes it noon.
  EXPECT_EQ(dump(book, "Data!A1:C4"),
            (std::vector<std::string>{"N:1.5", "T:shared", "T:inline", "B:TRUE", "X:#DIV/0!", "N:2024-01-31 12:00:00",
                                      "E:", "E:", "E:", "E:", "T:ab", "T: 50% \r & co "}));
  // The date flag changes only how the cell reads as text; the number stays the stored serial
  // value.
  const CellValue date = book.cell(book.resolve("Data!C2"), 0, 0);
  EXPECT_TRUE(date.date);
  EXPECT_DOUBLE_EQ(date.number, 45322.5);
  // B4 holds the only formula: the first range includes it and the second stops at row 2.
  EXPECT_TRUE(book.hasFormula(book.resolve("A3:B4")));
  EXPECT_FALSE(book.hasFormula(book.resolve("A1:C2")));
}

TEST_F(WorkbookTest, ResolvesRangeTextsAndDefinedNames) {
  // The apostrophe in the second sheet's name forces quotes in references, where it is doubled.
  // "local" exists twice: localSheetId counts from 0, so 1 ties the first definition to "It's
  // here", while the other holds for the whole workbook.
  ASSERT_TRUE(wbtest::makeWorkbook(file("r.xlsx"), {{"First", ""}, {"It's here", ""}},
                                   "<definedName name=\"Prices\">'It''s here'!$B$2:$D$5</definedName>"
                                   "<definedName name=\"local\" localSheetId=\"1\">'It''s here'!$A$1</definedName>"
                                   "<definedName name=\"local\">First!$C$3</definedName>"
                                   "<definedName name=\"broken\">#REF!</definedName>"
                                   "<definedName name=\"twoBlocks\">First!$A$1,First!$C$3</definedName>"));
  Workbook book(file("r.xlsx"));
  struct Case {
    const char* text;
    std::size_t sheet;
    // Rows and columns count from 1, sheets from 0. For C10:A1 the corners are put in order first:
    // the area starts at row 1, column 1 and spans 10 rows and 3 columns.
    std::uint32_t row, column, rows, columns;
  } cases[] = {
      {"First!A1:C10", 0, 1, 1, 10, 3},
      {"'It''s here'!$B$2", 1, 2, 2, 1, 1},
      {"C10:A1", 0, 1, 1, 10, 3},
      {"first!B:C", 0, 1, 2, 1048576, 2},
      {"First!3:4", 0, 3, 1, 2, 16384},
      {"First!XFD1048576", 0, 1048576, 16384, 1, 1},
      // "$" marks on whole columns, whole rows and either part of a cell.
      {"First!$B:$C", 0, 1, 2, 1048576, 2},
      {"First!$3:4", 0, 3, 1, 2, 16384},
      {"First!B$2:$C3", 0, 2, 2, 2, 2},
      // Names.
      {"prices", 1, 2, 2, 4, 3},
      {"'It''s here'!local", 1, 1, 1, 1, 1},
      {"local", 0, 3, 3, 1, 1},
  };
  // Sheet names and defined names match without regard to case, as "first!B:C" and "prices" show.
  // "prices" is $B$2:$D$5: 5 - 2 + 1 = 4 rows and 3 columns. A bare "local" finds the workbook's
  // own definition, and the sheet's is reached only with the sheet in front.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Area area = book.resolve(c.text);
    EXPECT_EQ(area.sheet, c.sheet);
    EXPECT_EQ(area.firstRow, c.row);
    EXPECT_EQ(area.firstColumn, c.column);
    EXPECT_EQ(area.rows, c.rows);
    EXPECT_EQ(area.columns, c.columns);
  }
  // Texts that must be refused, with the code expected. XFD is column 24 * 676 + 6 * 26 + 4 =
  // 16384, the last one, so XFE is the first beyond; likewise 1048577 is the first row beyond.
  struct Failure {
    const char* text;
    ErrorCode code;
  } failures[] = {
      {"Nowhere!A1", ErrorCode::UnknownRange},
      {"unknownName", ErrorCode::UnknownRange},
      {"broken", ErrorCode::UnknownRange},
      {"First!A1,First!B2", ErrorCode::Discontiguous},
      {"twoBlocks", ErrorCode::Discontiguous},
      {"First!XFE1", ErrorCode::UnknownRange},
      {"First!A1048577", ErrorCode::UnknownRange},
      {"", ErrorCode::UnknownRange},
      {"First!A1:B", ErrorCode::UnknownRange},
      // Corners beyond the last column or row are no whole rows or columns.
      {"First!XFE1:XFE4", ErrorCode::UnknownRange},
      {"First!A1048577:A1048580", ErrorCode::UnknownRange},
      {"First!XFE:XFF", ErrorCode::UnknownRange},
      {"First!1048577:1048578", ErrorCode::UnknownRange},
      {"First!A1:XFE1", ErrorCode::UnknownRange},
      // Row 0 does not exist, and a "$" marks a part that follows it.
      {"First!A0:B0", ErrorCode::UnknownRange},
      {"First!A00:C000", ErrorCode::UnknownRange},
      {"First!A$:B$", ErrorCode::UnknownRange},
      {"First!$A$:$B$", ErrorCode::UnknownRange},
      {"First!$$1:$$2", ErrorCode::UnknownRange},
      {"First!$:$", ErrorCode::UnknownRange},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.text);
    try {
      book.resolve(f.text);
      // Reached only when resolve returned. The trace names the text, and the loop goes on, so
      // that one run reports all wrong cases.
      ADD_FAILURE() << "resolved";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.code(), f.code) << e.what();
    }
  }
}

// Values fill a range row by row. What the write leaves alone must survive at two levels: cells
// outside the range in the same sheet, and parts that have no reason to change.
TEST_F(WorkbookTest, WritesCellsAndKeepsEverythingElse) {
  const std::string path = file("w.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(path,
                                   {{"Data", MixedSheet}, {"Other", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"}},
                                   "<definedName name=\"out\">Data!$A$6:$C$7</definedName>", {"shared", "x"}));
  // Taken before the workbook is opened, as the reference for the comparison at the end.
  const wbtest::Parts before = wbtest::readArchive(path);
  {
    Workbook book(path);
    // Overwrites a number, a shared string and a formula; clears the rest of the range.
    book.write(book.resolve("Data!A1:B4"), {CellValue::ofNumber(-2.25), CellValue::ofText("  new <&> text\t"),
                                            CellValue::ofText(""), CellValue::ofNumber(1e300)});
    // Three values for the six cells of A6:C7, so row 7 is cleared. The literal is split after
    // \x01 because "\x01b" would be read as one longer hex escape.
    book.write(book.resolve("out"), {CellValue::ofText("caf\xC3\xA9"), CellValue::ofNumber(3),
                                     CellValue::ofText("a\x01"
                                                       "b")});
    book.save();
    // Read through the same object after the save, which shows that it stays usable. The empty
    // text in A2 is a text cell, "T:", and not an empty one, "E:".
    EXPECT_EQ(dump(book, "Data!A1:C2"), (std::vector<std::string>{"N:-2.25", "T:  new <&> text\t", "T:inline",
                                                                  "T:", "N:1e+300", "N:2024-01-31 12:00:00"}));
  }
  Workbook again(path);
  // The same cells from a fresh object, so from the file alone. C4 lies beside the cleared B4 and
  // still gives shared string 1, "x". The character \x01, which XML 1.0 cannot hold even as a
  // reference, comes back unchanged.
  EXPECT_EQ(dump(again, "Data!A1:C7"), (std::vector<std::string>{"N:-2.25",
                                                                 "T:  new <&> text\t",
                                                                 "T:inline",
                                                                 "T:",
                                                                 "N:1e+300",
                                                                 "N:2024-01-31 12:00:00",
                                                                 "E:",
                                                                 "E:",
                                                                 "E:",
                                                                 "E:",
                                                                 "E:",
                                                                 "T:x",
                                                                 "E:",
                                                                 "E:",
                                                                 "E:",
                                                                 "T:caf\xC3\xA9",
                                                                 "N:3",
                                                                 "T:a\x01"
                                                                 "b",
                                                                 "E:",
                                                                 "E:",
                                                                 "E:"}));
  // The parts the write did not touch are kept byte for byte.
  const wbtest::Parts after = wbtest::readArchive(path);
  // Sheet 1 and the workbook part are missing from this list because the save changes both.
  for (const char* name : {"xl/worksheets/sheet2.xml", "xl/styles.xml", "xl/sharedStrings.xml", "_rels/.rels",
                           "[Content_Types].xml", "xl/_rels/workbook.xml.rels"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  // The flag tells a spreadsheet program to calculate every formula anew when it loads the file,
  // as stored results may depend on overwritten cells. The defined name must survive that change
  // of the part.
  EXPECT_NE(after.at("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_NE(after.at("xl/workbook.xml").find("Data!$A$6:$C$7"), std::string::npos);
}

// What XML itself would change is written in the format's own escapes: a carriage return (which
// XML readers turn into a line feed) as "_x000D_"; a negative zero keeps its sign.
TEST_F(WorkbookTest, CarriageReturnsAndNegativeZerosAreWrittenAsTheyAre) {
  const std::string path = file("cr.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(path, {{"Data", ""}}));
  {
    Workbook book(path);
    // The text has one carriage return before a line feed and one at the very end, where trimming
    // would also lose it.
    book.write(book.resolve("Data!A1:B1"), {CellValue::ofText("a\r\nb\r"), CellValue::ofNumber(-0.0)});
    book.save();
  }
  const std::string sheet = wbtest::readArchive(path).at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find('\r'), std::string::npos);
  // Only the carriage returns are escaped; the line feed stays as it is.
  EXPECT_NE(sheet.find("a_x000D_\nb_x000D_"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>-0</v>"), std::string::npos) << sheet;
  Workbook again(path);
  const Area area = again.resolve("Data!A1:B1");
  EXPECT_EQ(again.cell(area, 0, 0).text, "a\r\nb\r");
  // -0.0 == 0.0 holds, so comparing the numbers would not notice a lost sign.
  EXPECT_TRUE(std::signbit(again.cell(area, 0, 1).number));
}

// The calculation chain lists the cells that have formulas. Once A1 holds a plain number the list
// would name a cell without one, so the part has to go.
TEST_F(WorkbookTest, OverwrittenFormulaDropsTheCalculationChain) {
  const std::string path = file("c.xlsx");
  wbtest::Parts parts = wbtest::makeParts({{"S", "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c></row>"}});
  parts["xl/calcChain.xml"] =
      "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<c r=\"A1\" i=\"1\"/></calcChain>";
  // The chain is registered in two places besides the part itself, the workbook's relationships
  // and the content types. Both entries go in just before the closing tag, which makeParts always
  // writes.
  parts["xl/_rels/workbook.xml.rels"].insert(
      parts["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
      "<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/>");
  parts["[Content_Types].xml"].insert(parts["[Content_Types].xml"].find("</Types>"),
                                      "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"x\"/>");
  ASSERT_TRUE(wbtest::writeArchive(path, parts));
  {
    Workbook book(path);
    book.write(book.resolve("S!A1"), {CellValue::ofNumber(5)});
    book.save();
  }
  const wbtest::Parts after = wbtest::readArchive(path);
  // All three traces must vanish together: a relationship left behind would point to a part that
  // no longer exists.
  EXPECT_EQ(after.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(after.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_EQ(after.at("[Content_Types].xml").find("calcChain"), std::string::npos);
  // The formula itself must be gone too; otherwise the next calculation would put its result over
  // the 5.
  EXPECT_EQ(after.at("xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
}

TEST_F(WorkbookTest, LockFileOrMissingWritePermissionMakesTheWorkbookReadOnly) {
  const std::string path = file("l.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(path, {{"S", ""}}));
  Workbook book(path);
  // Asked before a lock file exists, to show that the later answers come from the lock files.
  EXPECT_FALSE(book.isReadOnly());
  // The temporary stream is closed at the end of the statement, so the file exists before the next
  // question. The workbook is already open by then: isReadOnly must look again at each call and
  // not keep an earlier answer.
  std::ofstream(file("~$l.xlsx")) << "x";
  EXPECT_TRUE(book.isReadOnly());
  // The first lock file is removed so that the second form of the name has to be enough by itself.
  std::filesystem::remove(file("~$l.xlsx"));
  std::ofstream(file(".~lock.l.xlsx#")) << "x";
  EXPECT_TRUE(book.isReadOnly());
}

// Every case damages a copy of the same good package in one way, so a refusal can be traced to
// that one change. Each must end in a WorkbookError with its code, whether it comes up on opening
// or on reading.
TEST_F(WorkbookTest, DamagedArchivesAndPartsAreRefused) {
  const wbtest::Parts good = wbtest::makeParts({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}});
  struct Case {
    const char* what;
    std::function<void(wbtest::Parts&)> damage;
    ErrorCode code;
  } cases[] = {
      {"no package relationships", [](wbtest::Parts& p) { p.erase("_rels/.rels"); }, ErrorCode::Damaged},
      {"no workbook part", [](wbtest::Parts& p) { p.erase("xl/workbook.xml"); }, ErrorCode::Damaged},
      {"workbook not XML", [](wbtest::Parts& p) { p["xl/workbook.xml"] = "<workbook><sheets>"; }, ErrorCode::Damaged},
      {"sheet part missing", [](wbtest::Parts& p) { p.erase("xl/worksheets/sheet1.xml"); }, ErrorCode::Damaged},
      {"sheet not XML", [](wbtest::Parts& p) { p["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>"; },
       ErrorCode::Damaged},
      {"no sheet data", [](wbtest::Parts& p) { p["xl/worksheets/sheet1.xml"] = "<worksheet/>"; }, ErrorCode::Damaged},
      {"rows out of order",
       [](wbtest::Parts& p) {
         p["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row r=\"3\"/><row r=\"2\"/></sheetData></worksheet>";
       },
       ErrorCode::Damaged},
      {"cell of another row",
       [](wbtest::Parts& p) {
         // Cell A4 lies outside the range A1:B2 that is read below. It must be refused all the
         // same, so the check covers more than the cells asked for.
         p["xl/worksheets/sheet1.xml"] =
             "<worksheet><sheetData><row r=\"3\"><c r=\"A4\"/></row></sheetData></worksheet>";
       },
       ErrorCode::Damaged},
      {"row beyond the sheet",
       [](wbtest::Parts& p) {
         // 1048577 is one more than the last row a sheet can have.
         p["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>";
       },
       ErrorCode::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wbtest::Parts parts = good;
    c.damage(parts);
    ASSERT_TRUE(wbtest::writeArchive(file("d.xlsx"), parts));
    try {
      Workbook book(file("d.xlsx"));
      // Inside the try block along with the constructor, because the test does not fix which of
      // the two reports the damage.
      dump(book, "S!A1:B2");
      ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
  }
  // A file that is no archive and a file that does not exist both fail before there is a part to
  // judge, hence Open and not Damaged.
  std::ofstream(file("text.xlsx")) << "not an archive at all";
  for (const std::string& path : {file("text.xlsx"), file("missing.xlsx")}) {
    try {
      Workbook book(path);
      ADD_FAILURE() << path;
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.code(), ErrorCode::Open) << e.what();
    }
  }
}

// Reading must not mark the workbook as changed, not even for the range A1:C3, which has cells the
// sheet does not store.
TEST_F(WorkbookTest, SaveWithoutChangesLeavesTheFileAlone) {
  const std::string path = file("s.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(path, {{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}));
  const auto time = std::filesystem::last_write_time(path);
  const wbtest::Parts before = wbtest::readArchive(path);
  Workbook book(path);
  dump(book, "S!A1:C3");
  book.save();
  // A save that rewrote identical content would pass the comparison of the parts, so the time of
  // the last change is checked as well.
  EXPECT_EQ(std::filesystem::last_write_time(path), time);
  EXPECT_EQ(wbtest::readArchive(path), before);
}

// ---- with openpyxl ---------------------------------------------------------------------------------

#define REQUIRE_OPENPYXL() \
  if (!wbtest::haveOpenpyxl()) GTEST_SKIP() << "python3 with openpyxl is not installed: exchange with it not tested"

TEST_F(WorkbookTest, ReadsAWorkbookThatOpenpyxlWrote) {
  // GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in the
  // test body and before any work.
  REQUIRE_OPENPYXL();
  const std::string path = file("o.xlsx");
  bool ok = false;
  const std::string out = wbtest::runPython(R"(
import sys, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Costs'
ws.append([1, 2.5, 'text', True, None, datetime.datetime(2024, 1, 31, 6, 0)])
ws.append(['=A1+B1', -7, ' spaced ', False, 'x<y&z', datetime.date(1999, 12, 31)])
other = wb.create_sheet('Second sheet')
other['C3'] = 42
wb.defined_names.append(DefinedName('block', attr_text="'Second sheet'!$B$2:$C$3"))
wb.save(sys.argv[1])
)",
                                            {path}, ok);
  // On failure the message shows what the program printed; reading a workbook that was not written
  // would only add misleading errors.
  ASSERT_TRUE(ok) << out;
  Workbook book(path);
  // A2 is empty because openpyxl stores the formula without a result. The date of 1999 has no time
  // of day, so its text has none either, while 6:00 is a quarter of a day and is shown.
  EXPECT_EQ(dump(book, "Costs!A1:F2"),
            (std::vector<std::string>{"N:1", "N:2.5", "T:text", "B:TRUE", "E:", "N:2024-01-31 06:00:00", "E:", "N:-7",
                                      "T: spaced ", "B:FALSE", "T:x<y&z", "N:1999-12-31"}));
  EXPECT_TRUE(book.hasFormula(book.resolve("A2")));
  // The range B2:C3 of the second sheet, reached by name; C3, the last of its four cells, is the
  // only one filled.
  EXPECT_EQ(dump(book, "block"), (std::vector<std::string>{"E:", "E:", "E:", "N:42"}));
}

// The opposite direction: an independent reader must find the written cells with the right types
// and the untouched ones as they were.
TEST_F(WorkbookTest, OpenpyxlReadsWhatWasWrittenCellByCell) {
  REQUIRE_OPENPYXL();
  const std::string path = file("x.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(path,
                                   {{"Data", MixedSheet}, {"Other", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"}},
                                   "<definedName name=\"out\">Data!$B$6:$C$8</definedName>", {"shared", "x"}));
  std::map<std::string, std::string> expected;
  {
    Workbook book(path);
    std::vector<CellValue> values;
    // Even places get i * 1.25 - 3, which is -3, -0.5 and 2 for 0, 2 and 4, and odd ones the texts
    // v1, v3 and v5. Filled row by row, B6:C8 has the numbers in column B and the texts in column
    // C.
    for (int i = 0; i < 6; ++i)
      values.push_back(i % 2 == 0 ? CellValue::ofNumber(i * 1.25 - 3) : CellValue::ofText("v" + std::to_string(i)));
    book.write(book.resolve("out"), values);
    book.write(book.resolve("Data!A1:A2"), {CellValue::ofText(" lead & trail "), CellValue::ofNumber(123456789012)});
    // B4 held a formula. The dump prints type "f" for a formula, so the expected "n" proves that
    // it was replaced and did not stay beside the number.
    book.write(book.resolve("Data!B4"), {CellValue::ofNumber(0.1)});
    book.save();
  }
  bool ok = false;
  const std::string out = wbtest::runPython(wbtest::DumpCellsProgram, {path}, ok);
  ASSERT_TRUE(ok) << out;
  // Compared as a whole, so an extra or a missing cell fails as well as a wrong one. Empty cells
  // print nothing, which is why A4 and row 5 do not appear. Numbers go through float, hence "7.0",
  // and C2 is a date only if its style survived.
  EXPECT_EQ(out,
            "Data!A1\ts\t lead & trail \n"
            "Data!B1\ts\tshared\n"
            "Data!C1\ts\tinline\n"
            "Data!A2\tn\t123456789012.0\n"
            "Data!B2\te\t#DIV/0!\n"
            "Data!C2\td\t2024-01-31T12:00:00\n"
            "Data!B4\tn\t0.1\n"
            "Data!C4\ts\tx\n"
            "Data!B6\tn\t-3.0\n"
            "Data!C6\ts\tv1\n"
            "Data!B7\tn\t-0.5\n"
            "Data!C7\ts\tv3\n"
            "Data!B8\tn\t2.0\n"
            "Data!C8\ts\tv5\n"
            "Other!A1\tn\t7.0\n"
            "name\tout\tData!$B$6:$C$8\n");
}

}  // namespace
