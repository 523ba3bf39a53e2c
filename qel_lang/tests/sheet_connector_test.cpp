// The spreadsheet connector end to end: data files whose "SheetConnection", "SheetRead" and
// "SheetWrite" statements read model data from workbooks made by the tests (and by openpyxl) and
// write results back after post-processing, read again cell by cell; and the connector's errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env_abort.h"
#include "kiv/map.h"
#include "kiv/modelling.h"
#include "kiv/ordered_set.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/excel_exceptions.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/excel_data_source.h"
#include "kivqel/settings.h"
#include "kivwb/workbook.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"
#include "workbook_files.h"

namespace {

// The fixture owns what the tests make through raw pointers. generate() appends to definitions_
// and models_, and TearDown deletes both lists, so a test never deletes a model itself. What the
// error handler reports and what generate() catches both end up in out_, which is where the tests
// look for messages.
class SheetConnectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name make the folder distinct, so tests run by several processes
    // at once do not overwrite each other's workbooks or d.dat.
    folder_ =
        std::filesystem::temp_directory_path() / ("kivsheet_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The last model is checked here because no later generate() call will do it. This has to come
    // before the deletions below, since the check still uses the model and sorvo_. It is left out
    // after a failure, when the model may be in a state the check does not expect.
    if (!HasFailure() && !models_.empty()) ExpectSolvedModelRoundTrip(models_.back(), sorvo_);
    // Models go before the definitions they were built from, and both go before env_.end(),
    // because they were allocated with new (env()).
    for (KivQelModelI* model : models_) delete model;
    for (KivQelModelDefinitionI* definition : definitions_) delete definition;
    env_.end();
    std::filesystem::remove_all(folder_);
  }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  KivEnvI* env() { return env_.getImpl(); }

  // The handler and the settings are made together on first use, so handler_ belongs to the
  // settings in force. Setting settings_ to null is enough to get a fresh pair at the next call,
  // and handler_ then speaks for the newest model.
  KivQelSettingsI* settings() {
    if (settings_ == nullptr) {
      handler_ = new (env()) KivQelDefaultErrorHandlerI(env(), out_);
      settings_ = new (env()) KivQelSettingsI(env(), handler_);
    }
    return settings_;
  }

  // The model over the text with the data file; generated (false when generation failed).
  bool generate(const std::string& model, const std::string& data, KivQelModelI*& made) {
    // The previous model is checked before another one is built on the same sorvo_. TearDown
    // reaches just the last entry of models_, so earlier ones would go unchecked without this
    // call.
    if (!models_.empty()) ExpectRoundTripBeforeNextModel(models_.back(), sorvo_);
    // Each model reports to an error handler of its own: errors counted before do not stop it.
    settings_ = nullptr;
    auto* source = new (env()) KivQelModelSourceI(env(), "m.mod");
    source->setStream(new std::istringstream(model));
    definitions_.push_back(new (env()) KivQelModelDefinitionI(source, settings()));
    // The KivQelModel and KivQelModelDefinition handles are temporaries here. What lives on is the
    // implementation pointer kept in models_, which TearDown deletes.
    models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
    // The out parameter is set before generation, so the caller also holds the model when
    // generate() returns false.
    made = models_.back();
    const std::string dataFile = file("d.dat");
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before the reader below can open it. Each call replaces the same d.dat, and that
    // name shows up in the reported error positions.
    std::ofstream(dataFile) << data;
    made->addDataSource(new (env()) KivQelDataFileReaderI(env(), dataFile.c_str()));
    try {
      made->generate();
    } catch (const KivException& e) {
      // The text of a raised exception joins the handler's reports in out_, so a test can search
      // one place whichever way the failure came.
      out_ << e.getMessage();
      return false;
    }
    // Generation can also come back without raising after errors were reported to the handler;
    // ok() turns those into false as well.
    return handler_->ok() != 0;
  }

  // The declaration order matters: sorvo_ is initialised from env_, so env_ must stand first.
  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  std::vector<KivQelModelDefinitionI*> definitions_;
  std::vector<KivQelModelI*> models_;
  std::filesystem::path folder_;
};

// A sheet "In" with: A1 7, A2 2.5, A3 "name", B1:D2 a 2x3 block, B4:B7 1 2 2 3, C4:C5 texts,
// E1:G3 tuples ("a" 1 1.5 / "b" 2 2.5 / "c" 3 3.5), H1 a blank text, H2 text "12", H3 2.5,
// I1 a date; and a sheet "Out" with a formula in A1 and a styled number in B1.
const char* const InSheet =
    "<row r=\"1\"><c r=\"A1\"><v>7</v></c><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>2</v></c><c r=\"D1\"><v>3</v></c>"
    "<c r=\"E1\" t=\"s\"><v>0</v></c><c r=\"F1\"><v>1</v></c><c r=\"G1\"><v>1.5</v></c>"
    "<c r=\"H1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">   </t></is></c><c r=\"I1\" "
    "s=\"1\"><v>45322</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2.5</v></c><c r=\"B2\"><v>4</v></c><c r=\"C2\"><v>5</v></c><c r=\"D2\"><v>6</v></c>"
    "<c r=\"E2\" t=\"s\"><v>1</v></c><c r=\"F2\"><v>2</v></c><c r=\"G2\"><v>2.5</v></c>"
    "<c r=\"H2\" t=\"inlineStr\"><is><t>12</t></is></c></row>"
    "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>name</t></is></c><c r=\"E3\" t=\"inlineStr\"><is><t>c</t></is></c>"
    "<c r=\"F3\"><v>3</v></c><c r=\"G3\"><v>3.5</v></c><c r=\"H3\"><v>2.5</v></c></row>"
    "<row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"C4\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
    "<row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"C5\" t=\"inlineStr\"><is><t>y</t></is></c></row>"
    "<row r=\"6\"><c r=\"B6\"><v>2</v></c><c r=\"C6\" t=\"e\"><v>#N/A</v></c></row>"
    "<row r=\"7\"><c r=\"B7\"><v>3</v></c><c r=\"C7\"><f>1/0</f><v>#DIV/0!</v></c></row>";
// The stored result 14 is In!A1, which is 7, times 2. The write test looks for the formula's text
// again after other cells of this sheet were written.
const char* const OutSheet =
    "<row r=\"1\"><c r=\"A1\"><f>In!A1*2</f><v>14</v></c><c r=\"B1\" s=\"2\"><v>1</v></c></row>";

// The last argument holds the shared strings: the cells E1 and E2 have type "s" and contain the
// indexes 0 and 1, which give "a" and "b". The name "block" covers the 2x3 numbers of In!B1:D2,
// and "results" covers the cells of "Out" into which the results model writes its array m.
bool makeInputWorkbook(const std::string& path) {
  return wbtest::makeWorkbook(path, {{"In", InSheet}, {"Out", OutSheet}},
                              "<definedName name=\"block\">In!$B$1:$D$2</definedName>"
                              "<definedName name=\"results\">Out!$C$2:$E$3</definedName>",
                              {"a", "b"});
}

// Comparing this text checks values, order and nesting in one step, so an expectation has to match
// the exporter's spacing and line breaks exactly.
std::string exported(KivQelModelI* model) {
  std::ostringstream os;
  model->exportExternalData(os, nullptr);
  return os.str();
}

// Every cell of the range as text, "-" for an empty one.
std::string cells(const std::string& book, const std::string& range) {
  // The workbook is opened anew from disk, so the text shows what was really saved and not what a
  // connector still holds in memory. Cells come row by row, and each is followed by a space: one
  // empty cell gives "- ", and expected strings therefore end in a space.
  kivwb::Workbook workbook(book);
  std::string text;
  workbook.read(workbook.resolve(range), [&](std::size_t, const kivwb::CellValue& cell) {
    text += (cell.kind == kivwb::CellKind::Empty ? std::string("-") : cell.toText()) + " ";
  });
  return text;
}

TEST_F(SheetConnectorTest, ReadsScalarsArraysSetsAndTupleSets) {
  const std::string book = file("in.xlsx");
  ASSERT_TRUE(makeInputWorkbook(book));
  KivQelModelI* model = nullptr;
  // The statements of the data file run in order: "where" gets its value first, and the read of m
  // then uses that element as its range instead of a literal. The ranges also differ in notation:
  // plain, absolute with a quoted sheet name, and the defined name "block".
  ASSERT_TRUE(generate(
      "tuple T { string s; int i; float f; }\n"
      "int n = ...; float x = ...; string s = ...; float day = ...; int blank = ...; string where = ...;\n"
      "int row[1..3] = ...; int col[1..2] = ...; float m[1..2][1..3] = ...; float t[1..3][1..2] = ...;\n"
      "{int} si = ...; {string} ss = ...; {T} ts = ...; string names[1..2][1..3] = ...;\n"
      "dvar float+ v; minimize v;\n",
      "SheetConnection wb(\"" + book +
          "\");\n"
          "where = \"In!B1:D2\";\n"
          "n from SheetRead(wb, \"In!A1\"); x from SheetRead(wb, \"In!A2\"); s from SheetRead(wb, \"In!A3\");\n"
          "day from SheetRead(wb, \"In!I1\"); blank from SheetRead(wb, \"In!H1\");\n"
          "row from SheetRead(wb, \"In!B1:D1\"); col from SheetRead(wb, \"In!B1:B2\");\n"
          "m from SheetRead(wb, where); t from SheetRead(wb, \"block\");\n"
          "si from SheetRead(wb, \"In!B4:B7\"); ss from SheetRead(wb, \"'In'!$C$4:$C$5\");\n"
          "ts from SheetRead(wb, \"In!E1:G3\"); names from SheetRead(wb, \"In!E1:G2\");\n",
      model))
      << out_.str();
  // The 2 x 3 block reads into m directly and into t transposed; a blank text reads as 0; the
  // numbers of a range read as strings give their text; a date gives its day number.
  EXPECT_EQ(exported(model),
            "n = 7;\nx = 2.5;\ns = \"name\";\nday = 45322;\nblank = 0;\nwhere = \"In!B1:D2\";\n"
            "row = [1 2 3];\ncol = [1 4];\nm = [[1 2 3]\n             [4 5 6]];\n"
            "t = [[1 4]\n             [2 5]\n             [3 6]];\nsi = {1 2 3};\nss = {\"x\" \"y\"};\n"
            "ts = {<\"a\" 1 1.5> <\"b\" 2 2.5> <\"c\" 3 3.5>};\n"
            "names = [[\"a\" \"1\" \"1.5\"]\n             [\"b\" \"2\" \"2.5\"]];\n");
}

TEST_F(SheetConnectorTest, ArraysOfTuplesReadAndWriteOneTuplePerRow) {
  const std::string book = file("in.xlsx");
  ASSERT_TRUE(makeInputWorkbook(book));
  KivQelModelI* model = nullptr;
  // Two tuples of three fields need two rows of three cells, which is what In!E2:G3 gives. The
  // range written to has three rows, so its last row receives nothing and reads back as "- - - ".
  ASSERT_TRUE(generate("tuple P { string n; int q; float w; }\nP parts[1..2] = ...;\ndvar float+ v; minimize v;\n",
                       "SheetConnection wb(\"" + book +
                           "\");\nparts from SheetRead(wb, \"In!E2:G3\");\n"
                           "parts to SheetWrite(wb, \"Out!A20:C22\");\n",
                       model))
      << out_.str();
  EXPECT_EQ(exported(model), "parts = [<\"b\" 2 2.5> <\"c\" 3 3.5>];\n");
  ASSERT_TRUE(sorvo_.solve());
  // The SheetWrite statement takes effect here, not during generate(), so the cells can be looked
  // at only after this call.
  model->postProcess();
  EXPECT_TRUE(handler_->ok()) << out_.str();
  EXPECT_EQ(cells(book, "Out!A20:C22"), "b 2 2.5 c 3 3.5 - - - ");
}

// Every refusal of the statements and of the connector, with the message it reports.
TEST_F(SheetConnectorTest, ErrorsNameTheirCause) {
  // One workbook serves all the cases, since none of them gets as far as writing to it.
  const std::string book = file("in.xlsx");
  ASSERT_TRUE(makeInputWorkbook(book));
  const std::string connect = "SheetConnection wb(\"" + book + "\");\n";
  // The shapes are chosen against the 2x3 range "block": six has as many entries as the block has
  // cells but needs a single row or column, and tall is 6x1, which fits the block neither straight
  // nor transposed. The array row wants 3 cells where In!B1:C1 has 2. The tuple U contains a set,
  // for which a row of cells has no form.
  const std::string declarations =
      "tuple U { int a; {int} b; }\n"
      "tuple T { string s; int i; }\n"
      "int n = ...; int row[1..3] = ...; int six[1..6] = ...; int tall[1..6][1..1] = ...;\n"
      "int cube[1..1][1..1][1..1] = ...; {U} us = ...; {int} si = ...; {T} ts = ...;\n"
      "dvar float+ v; minimize v;\n";
  // Here data is the whole data file of the case, and message is a part of the expected report,
  // not all of it. In the case reading In!H2:H3 both cells are unfit, the text "12" and the number
  // 2.5, and the report names the first one, column 8 (H), row 2.
  struct Case {
    const char* what;
    std::string data;
    const char* message;
  } cases[] = {
      {"connection defined twice", connect + connect, "Spreadsheet connection \"wb\" is already defined."},
      {"connection named like an element", "SheetConnection n(\"" + book + "\");\n",
       "Data element \"n\" is already given."},
      {"missing workbook", "SheetConnection wb(\"" + file("none.xlsx") + "\");\n", "Cannot open"},
      {"undefined connection", connect + "n from SheetRead(zz, \"In!A1\");\n",
       "Spreadsheet connection \"zz\" is not defined."},
      {"set of tuples with a set", connect + "us from SheetRead(wb, \"In!A1:B1\");\n",
       "cannot be read from a spreadsheet"},
      {"three dimensions", connect + "cube from SheetRead(wb, \"In!A1\");\n", "has 3 dimensions"},
      {"missing sheet", connect + "n from SheetRead(wb, \"Nope!A1\");\n", "Excel range is unknown"},
      {"missing name", connect + "n from SheetRead(wb, \"nothing\");\n", "Excel range is unknown"},
      {"two blocks", connect + "si from SheetRead(wb, \"In!A1,In!B2\");\n",
       "Discontiguous Excel ranges are not supported"},
      {"range of another size", connect + "row from SheetRead(wb, \"In!B1:C1\");\n",
       "excel: size of the range is not the size of the array"},
      {"one dimension from a block", connect + "six from SheetRead(wb, \"block\");\n",
       "excel: can only read a 1D array from a column or a row"},
      {"two dimensions of another shape", connect + "tall from SheetRead(wb, \"block\");\n",
       "excel: the dimension of the array does not correspond to the dimension of the range"},
      {"text in an integer cell", connect + "n from SheetRead(wb, \"In!H2\");\n",
       "Spreadsheet cell at column 8, row 2: expected a long value."},
      {"fraction in an integer cell", connect + "si from SheetRead(wb, \"In!H2:H3\");\n",
       "Spreadsheet cell at column 8, row 2: expected a long value."},
      {"error cell in a range with formulas", connect + "si from SheetRead(wb, \"In!C6:C7\");\n",
       "Spreadsheet cell at column 3, row 6 contains an error."},
      {"error cell alone", connect + "si from SheetRead(wb, \"In!C6\");\n", "Can not read data from excel"},
      {"text cell alone in a number set", connect + "si from SheetRead(wb, \"In!C4\");\n",
       "Can not read data from excel"},
      {"tuple set of another width", connect + "ts from SheetRead(wb, \"In!E1:G3\");\n",
       "excel: range size is not the size of tupleSet."},
      {"write through an undefined connection", "n to SheetWrite(wb, \"Out!A1\");\n",
       "Spreadsheet connection \"wb\" is not defined."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that a message left by an earlier case cannot satisfy the search
    // below.
    out_.str("");
    KivQelModelI* model = nullptr;
    EXPECT_FALSE(generate(declarations, c.data, model));
    EXPECT_NE(out_.str().find(c.message), std::string::npos) << out_.str();
  }
  // Cloud mode is a global switch, so it must be off again before other tests run. The EXPECT
  // macro between the two calls does not leave the function on failure, which an ASSERT would do.
  // The data holds nothing but the connection statement, so the refusal comes from that statement
  // and not from a read.
  KivQelSetCloudMode(true);
  out_.str("");
  KivQelModelI* model = nullptr;
  EXPECT_FALSE(generate(declarations, connect, model));
  KivQelSetCloudMode(false);
  EXPECT_NE(out_.str().find("Spreadsheet operation sheetConnection is not available in cloud mode."), std::string::npos)
      << out_.str();
}

TEST_F(SheetConnectorTest, DamagedWorkbookIsReportedAndNotAModellingException) {
  const std::string book = file("bad.xlsx");
  // The file begins with the four signature bytes of a zip entry, but no archive follows, so it
  // fails when its contents are read and not because the file is absent.
  std::ofstream(book) << "PK\x03\x04 this is no archive";
  // The constructor prints its report to standard output, so capturing has to begin before it and
  // end before the text is examined.
  testing::internal::CaptureStdout();
  EXPECT_THROW(KivExcelDataSourceI(env(), book.c_str(), true), KivExcelAutomationError);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match at the start alone, so this tests that the
  // output begins with the given text.
  EXPECT_EQ(printed.rfind("Com Exception:\n\tCode = ", 0), 0u) << printed;
  EXPECT_NE(printed.find("xlsFile = " + book + "\n"), std::string::npos) << printed;
  EXPECT_THROW(KivExcelDataSourceI(env(), nullptr, true), KivWrongUsage);
}

// Makes a workbook with openpyxl (sheets "In" and "More", A1 7 and 8), then pads
// the parts named on the command line ("part=KiB") with white space before their last tag, so that
// they unpack to that size while the file stays small.
const char* const PaddedWorkbookProgram = R"(
import sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'In'
ws['A1'] = 7
wb.create_sheet('More')['A1'] = 8
wb.save(path)
pads = dict((a.split('=')[0], int(a.split('=')[1])) for a in sys.argv[2:])
src = zipfile.ZipFile(path)
parts = [(i, src.read(i.filename)) for i in src.infolist()]
src.close()
out = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1)
chunk = b' ' * 1024
for info, data in parts:
    if info.filename not in pads:
        out.writestr(info.filename, data)
        continue
    cut = data.rindex(b'</')
    with out.open(info.filename, 'w', force_zip64=True) as f:
        f.write(data[:cut])
        for _ in range(pads[info.filename]):
            f.write(chunk)
        f.write(data[cut:])
out.close()
missing = set(pads) - set(i.filename for i, _ in parts)
if missing:
    sys.exit('no part ' + ' '.join(missing))
)";

TEST_F(SheetConnectorTest, WorkbooksThatUnpackToTooMuchAreRefusedNamingTheStatement) {
  if (!wbtest::haveOpenpyxl()) GTEST_SKIP() << "python3 with openpyxl is not installed";
  struct Case {
    const char* what;
    std::vector<std::string> pads;
    std::uint64_t archiveLimit;  // 0: as it is by default
    const char* expected;        // the workbook's reason
    const char* statement;       // where the data file's statement lies
  } cases[] = {
      // One part beyond the default limit of a part: refused before anything of it is unpacked.
      {"a sheet of 300 MiB",
       {"xl/worksheets/sheet1.xml=307200"},
       0,
       "the part xl/worksheets/sheet1.xml is too large (3145",
       "ERROR[ENGINE_001] at 2:"},
      // Parts within the limit of a part, beyond the limit of the archive together (made small here).
      {"two sheets and the styles of 400 KiB each",
       {"xl/worksheets/sheet1.xml=400", "xl/worksheets/sheet2.xml=400", "xl/styles.xml=400"},
       1 << 20,
       "the part xl/worksheets/sheet2.xml is too large",
       "ERROR[ENGINE_001] at 3:"},
  };
  // The limit is static and outlives this test. The destructor puts 512 MiB back on every way out,
  // including the early return of a failed ASSERT; a limit left at 1 MiB would make later tests
  // refuse larger workbooks.
  struct Limits {
    ~Limits() { kivwb::Workbook::setArchiveSizeLimit(std::uint64_t(512) << 20); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for each case, also when the case has 0, so that the small limit of one case does not
    // carry over to another.
    kivwb::Workbook::setArchiveSizeLimit(c.archiveLimit != 0 ? c.archiveLimit : std::uint64_t(512) << 20);
    const std::string book = file("big.xlsx");
    std::vector<std::string> args{book};
    // The program takes the path as its first argument and the "part=KiB" pairs after it, so the
    // path must stay in front.
    args.insert(args.end(), c.pads.begin(), c.pads.end());
    bool made = false;
    const std::string printed = wbtest::runPython(PaddedWorkbookProgram, args, made);
    ASSERT_TRUE(made) << printed;
    // The file itself is under 4 MiB, which shows that the refusal goes by the size a part unpacks
    // to and not by the size of the file.
    ASSERT_LT(std::filesystem::file_size(book), std::uintmax_t(4) << 20);
    out_.str("");
    KivQelModelI* model = nullptr;
    EXPECT_FALSE(generate(
        "int a = ...; int b = ...;\ndvar float+ v; minimize v;\n",
        "SheetConnection wb(\"" + book + "\");\na from SheetRead(wb, \"In!A1\");\nb from SheetRead(wb, \"More!A1\");\n",
        model));
    // The damaged-workbook error, at the statement that failed, as the other errors of a sheet.
    const std::string out = out_.str();
    EXPECT_NE(out.find(c.statement), std::string::npos) << out;
    EXPECT_NE(out.find("d.dat: Modelling layer exception: Problem accessing the Excel file"), std::string::npos) << out;
    // The workbook tells why.
    kivwb::Workbook workbook(book);
    try {
      workbook.resolve("In!A1");
      // In the second case the call before this one passes and this one raises; in the first case
      // this line is not reached.
      workbook.resolve("More!A1");
      ADD_FAILURE() << "the part was read";
    } catch (const kivwb::WorkbookError& e) {
      EXPECT_EQ(e.code(), kivwb::ErrorCode::Damaged);
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST_F(SheetConnectorTest, SingleValuesCheckTheirOffsetsAndMoveCellErrorsOntoTheSheet) {
  const std::string book = file("in.xlsx");
  ASSERT_TRUE(makeInputWorkbook(book));
  // Each action gets a source of its own, because a raised error closes the source, as the check
  // in the handler confirms. An action that raises nothing gives a text that matches no expected
  // message.
  auto message = [&](const std::function<void(KivExcelDataSourceI&)>& action) {
    KivExcelDataSourceI source(env(), book.c_str(), true);
    try {
      action(source);
    } catch (const KivException& e) {
      EXPECT_FALSE(source.isOpen());
      return std::string(e.getMessage());
    }
    return std::string("(nothing raised)");
  };
  // The offsets are column first, then row, counted from 0 within the range. In!A1 has a single
  // column, so the column offset 1 is already outside.
  EXPECT_EQ(message([](KivExcelDataSourceI& s) { s.getIntFromTable("In!A1", 1, 0); }),
            "KivExcelDataSourceI::getIntFromTable: x out of bound");
  // Both offsets are outside here, 1 and -1, and the message names y: the row is looked at before
  // the column.
  EXPECT_EQ(message([](KivExcelDataSourceI& s) { s.getNumFromTable("In!A1", 1, -1); }),
            "KivExcelDataSourceI::getNumFromTable: y out of bound");
  EXPECT_EQ(message([](KivExcelDataSourceI& s) { s.getSymbolFromTable(nullptr, 0, 0); }), "No active Excel table");
  // Offset 1, 2 in In!G1:H3 is one column right of G and two rows below 1, so the error names the
  // sheet's own cell H3, column 8 and row 3, which holds 2.5.
  EXPECT_EQ(message([](KivExcelDataSourceI& s) { s.getIntFromTable("In!G1:H3", 1, 2); }),
            "Excel column: 8 row: 3 bad format, expected an long value\n");
  KivExcelDataSourceI source(env(), book.c_str(), true);
  // The same blank text is 0 when read as a number and keeps its three spaces when read as a
  // symbol. Successful reads leave the source open, so one source serves them all.
  EXPECT_EQ(source.getNumFromTable("In!H1", 0, 0), 0);
  EXPECT_EQ(std::string(source.getSymbolFromTable("In!H1", 0, 0)->getText()), "   ");
  EXPECT_EQ(source.getIntFromTable("In!F1:G3", 0, 2), 3);
  EXPECT_TRUE(source.isOpen());
}

// The values are in the model's text, so the data file has nothing to read and contains just the
// write statements. The set si is given as 3, 1, 2 so that the written cells show its order is
// kept. The constraint "limit" is an element that cannot be written, which the test of failed
// writes uses.
const char* const ResultsModel =
    "tuple T { string s; int i; float f; }\n"
    "int n = 7; float x = 2.5; string s = \"done & dusted\"; string where = \"Out!C2:E3\";\n"
    "int row[1..3] = [1, 2, 3]; float m[1..2][1..3] = [[1.5, 2, 3], [4, 5, 6]];\n"
    "{int} si = {3, 1, 2}; {string} ss = {\"p\", \"q\"}; {T} ts = {<\"a\", 1, 1.5>, <\"b\", 2, 2.5>};\n"
    "dvar float+ v; minimize v; subject to { limit: v >= 1; }\n";

// Several ranges are larger than their values: row has 3 values for 4 cells, si has 3 for 4, and
// ts has 2 tuples for 3 rows. The cells left over read back as empty. The array m goes to the
// range held by the model's string "where".
std::string writes(const std::string& book) {
  return "SheetConnection out(\"" + book +
         "\");\n"
         "n to SheetWrite(out, \"Out!A5\"); x to SheetWrite(out, \"Out!B5\"); s to SheetWrite(out, \"Out!C5\");\n"
         "row to SheetWrite(out, \"Out!A6:D6\"); m to SheetWrite(out, where);\n"
         "si to SheetWrite(out, \"Out!A8:A11\"); ss to SheetWrite(out, \"Out!B8:C8\");\n"
         "ts to SheetWrite(out, \"Out!A13:C15\");\n";
}

TEST_F(SheetConnectorTest, WritesResultsAfterPostProcessingAndKeepsTheRest) {
  const std::string book = file("out.xlsx");
  ASSERT_TRUE(makeInputWorkbook(book));
  const wbtest::Parts before = wbtest::readArchive(book);
  KivQelModelI* model = nullptr;
  ASSERT_TRUE(generate(ResultsModel, writes(book), model)) << out_.str();
  // Nothing is written before post-processing.
  EXPECT_EQ(wbtest::readArchive(book), before);
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  EXPECT_TRUE(handler_->ok()) << out_.str();
  EXPECT_EQ(cells(book, "Out!A5:C6"), "7 2.5 done & dusted 1 2 3 ");
  EXPECT_EQ(cells(book, "Out!D6"), "- ");
  EXPECT_EQ(cells(book, "results"), "1.5 2 3 4 5 6 ");
  // Read row by row: row 8 has the first member of si and both members of ss, rows 9 and 10 have
  // the rest of si in column A, and row 11 is the spare one.
  EXPECT_EQ(cells(book, "Out!A8:C11"), "3 p q 1 - - 2 - - - - - ");
  EXPECT_EQ(cells(book, "Out!A13:C15"), "a 1 1.5 b 2 2.5 - - - ");
  const wbtest::Parts after = wbtest::readArchive(book);
  // The writes go to "Out", which is sheet2.xml. The part of "In" and the styles must come back
  // character for character, and the formula in Out!A1 must still be there as a formula.
  EXPECT_EQ(after.at("xl/worksheets/sheet1.xml"), before.at("xl/worksheets/sheet1.xml"));
  EXPECT_EQ(after.at("xl/styles.xml"), before.at("xl/styles.xml"));
  EXPECT_NE(after.at("xl/worksheets/sheet2.xml").find("<f>In!A1*2</f>"), std::string::npos);
  // The skip stands after the checks that need no Python, so those run on any machine.
  if (!wbtest::haveOpenpyxl())
    GTEST_SKIP() << "python3 with openpyxl is not installed: the written workbook is not read by it";
  bool ok = false;
  const std::string dump = wbtest::runPython(wbtest::DumpCellsProgram, {book}, ok);
  ASSERT_TRUE(ok) << dump;
  // The cells of "In" come first in the dump; cutting at the first "Out!" leaves the written sheet
  // and the defined names. Out!B1, which no statement writes, must still be listed with its 1.
  const std::string out = dump.substr(dump.find("Out!"));
  EXPECT_EQ(out,
            "Out!A1\tf\t=In!A1*2\nOut!B1\tn\t1.0\nOut!C2\tn\t1.5\nOut!D2\tn\t2.0\nOut!E2\tn\t3.0\n"
            "Out!C3\tn\t4.0\nOut!D3\tn\t5.0\nOut!E3\tn\t6.0\nOut!A5\tn\t7.0\nOut!B5\tn\t2.5\n"
            "Out!C5\ts\tdone & dusted\nOut!A6\tn\t1.0\nOut!B6\tn\t2.0\nOut!C6\tn\t3.0\nOut!A8\tn\t3.0\n"
            "Out!B8\ts\tp\nOut!C8\ts\tq\nOut!A9\tn\t1.0\nOut!A10\tn\t2.0\nOut!A13\ts\ta\nOut!B13\tn\t1.0\n"
            "Out!C13\tn\t1.5\nOut!A14\ts\tb\nOut!B14\tn\t2.0\nOut!C14\tn\t2.5\n"
            "name\tblock\tIn!$B$1:$D$2\nname\tresults\tOut!$C$2:$E$3\n");
}

TEST_F(SheetConnectorTest, WritesThroughASymbolicLinkGoToItsTargetAndKeepItsOwnerAndMode) {
  std::filesystem::create_directories(file("books"));
  const std::string target = file("books/real.xlsx");
  const std::string link = file("link.xlsx");
  ASSERT_TRUE(makeInputWorkbook(target));
  // A mode other than the one new files get, and (when the test may) another owner.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // Giving a file to another owner needs root, so other users test with their own ids.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  // The link's target is relative and is resolved from the folder the link lies in, which makes it
  // the same file as target.
  std::filesystem::create_symlink("books/real.xlsx", link);
  KivQelModelI* model = nullptr;
  ASSERT_TRUE(generate(ResultsModel, writes(link), model)) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  EXPECT_TRUE(handler_->ok()) << out_.str();
  // Saving by putting a new file at the given path would replace the link with a regular file, so
  // the link must still be one and still hold its relative target.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "books/real.xlsx");
  EXPECT_EQ(cells(target, "Out!A5:C6"), "7 2.5 done & dusted 1 2 3 ");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // Nothing is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file("books")), std::filesystem::directory_iterator()),
            1);
}

TEST_F(SheetConnectorTest, AFailedWriteSavesNothingAndIsReported) {
  // The extra statement follows the valid writes of writes(), so an unchanged archive shows that
  // those were not saved either. Out!H1:H2 has 2 cells for the 3 values of row.
  struct Case {
    const char* what;
    std::string extra;
    bool lock;
    const char* message;
  } cases[] = {
      {"a constraint", "limit to SheetWrite(out, \"Out!H1\");\n", false, "Element \"limit\" cannot be read"},
      {"a range too small", "row to SheetWrite(out, \"Out!H1:H2\");\n", false,
       "excel: range has a bad size. it must be only 1 line or 1 row"},
      {"a locked workbook", "", true, "Error: The file is readonly."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string book = file("fail.xlsx");
    ASSERT_TRUE(makeInputWorkbook(book));
    const wbtest::Parts before = wbtest::readArchive(book);
    KivQelModelI* model = nullptr;
    // Generation succeeds in these cases too: a write that cannot be done is found in
    // post-processing, not before.
    ASSERT_TRUE(generate(ResultsModel, writes(book) + c.extra, model)) << out_.str();
    // This is the name of the owner file that Excel keeps beside a workbook it has open. It is
    // made after generation and before post-processing, so the write is what meets it.
    if (c.lock) std::ofstream(file("~$fail.xlsx")) << "someone";
    ASSERT_TRUE(sorvo_.solve());
    out_.str("");
    // The default error handler takes the fatal report and stops the run.
    EXPECT_THROW(model->postProcess(), KivQelUnhandledError);
    EXPECT_NE(out_.str().find(c.message), std::string::npos) << out_.str();
    EXPECT_EQ(wbtest::readArchive(book), before);
    // Removed so that the lock does not hold for a case that follows; where no lock was made, the
    // call does nothing.
    std::filesystem::remove(file("~$fail.xlsx"));
  }
}

// A sheet "K" with: A1:B2 the items <1 "one"> <2 "two">; D1:E2 rows in key form (the item's key, a
// quantity); G1:I2 the same rows in full form (the item's key and name, a quantity).
const char* const KeySheet =
    "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>one</t></is></c>"
    "<c r=\"D1\"><v>2</v></c><c r=\"E1\"><v>7</v></c>"
    "<c r=\"G1\"><v>1</v></c><c r=\"H1\" t=\"inlineStr\"><is><t>one</t></is></c><c r=\"I1\"><v>5</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>two</t></is></c>"
    "<c r=\"D2\"><v>1</v></c><c r=\"E2\"><v>3</v></c>"
    "<c r=\"G2\"><v>2</v></c><c r=\"H2\" t=\"inlineStr\"><is><t>two</t></is></c><c r=\"I2\"><v>4</v></c></row>";

// The rows of a set whose sub-tuples reference the items of another set give each sub-tuple by the
// item's key or in full, the same way in every row; any other width names both forms.
TEST_F(SheetConnectorTest, TupleRowsGiveReferencedSubTuplesByKeyOrInFull) {
  const std::string book = file("keys.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"K", KeySheet}}));
  // The sum total needs the key of each referenced item and named needs its name. A row in key
  // form carries no name, so named can be right only if the sub-tuple is tied to the full item in
  // items.
  const std::string declarations =
      "tuple Item { key int id; string name; }\ntuple Use { Item item; int q; }\n"
      "{Item} items = ...;\n{Use} uses with item in items = ...;\n"
      "int total = sum(u in uses) u.q * u.item.id;\nint named = sum(u in uses : u.item.name == \"two\") u.q;\n"
      "dvar float+ v; minimize v;\n";
  // The items are read before the uses, since the rows of uses refer to them.
  const std::string connect = "SheetConnection wb(\"" + book + "\");\nitems from SheetRead(wb, \"K!A1:B2\");\n";
  // A row has 1 + 1 = 2 cells in key form and 2 + 1 = 3 in full form, so the ranges of 4 columns
  // and of 1 column are refused. For K!D1:E2 the total is 7*2 + 3*1 = 17 and named is 7; for
  // K!G1:I2 the total is 5*1 + 4*2 = 13 and named is 4.
  struct Case {
    const char* range;
    const char* exported;  // the uses read (their items by key), or empty when the read is refused
    KivInt total;          // the sum of quantity times item key
    KivInt named;          // the quantity of the item named "two"
  } cases[] = {
      {"K!D1:E2", "uses = {<<2> 7> <<1> 3>};\n", 17, 7},
      {"K!G1:I2", "uses = {<<1> 5> <<2> 4>};\n", 13, 4},
      {"K!D1:G2", "", 0, 0},
      {"K!D1:D2", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    out_.str("");
    KivQelModelI* model = nullptr;
    const bool made =
        generate(declarations, connect + "uses from SheetRead(wb, \"" + std::string(c.range) + "\");\n", model);
    if (*c.exported == '\0') {
      EXPECT_FALSE(made);
      EXPECT_NE(out_.str().find("excel: range size is not the size of tupleSet. it is not possible to mix key and "
                                "full description for subtuples."),
                std::string::npos)
          << out_.str();
      continue;
    }
    ASSERT_TRUE(made) << out_.str();
    const std::string data = exported(model);
    EXPECT_NE(data.find(c.exported), std::string::npos) << data;
    EXPECT_EQ(model->getElement("total")->asInt(), c.total);
    EXPECT_EQ(model->getElement("named")->asInt(), c.named);
  }
}

// A key that names no item is refused by the set the row is added to.
TEST_F(SheetConnectorTest, TupleRowsInKeyFormMustNameReferencedItems) {
  const std::string book = file("keys.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"K", KeySheet}}));
  KivQelModelI* model = nullptr;
  // The range K!A1:B1 gives item 1 alone, while the first row at D1 has the key 2, so that row is
  // the one refused.
  EXPECT_FALSE(
      generate("tuple Item { key int id; string name; }\ntuple Use { Item item; int q; }\n"
               "{Item} items = ...;\n{Use} uses with item in items = ...;\ndvar float+ v; minimize v;\n",
               "SheetConnection wb(\"" + book +
                   "\");\nitems from SheetRead(wb, \"K!A1:B1\");\n"
                   "uses from SheetRead(wb, \"K!D1:E2\");\n",
               model));
  EXPECT_NE(out_.str().find("uses: <2> is not in items."), std::string::npos) << out_.str();
}

// Long transfers look at the environment's abort request once every 25,000 cells: a pending request
// stops a transfer of 25,000 cells or more, in both directions, and leaves shorter ones alone.
TEST_F(SheetConnectorTest, LongTransfersStopAtAPendingAbortRequest) {
  const std::string book = file("empty.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"E", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}));
  struct Case {
    const char* what;
    std::function<void(KivExcelDataSourceI&)> transfer;
    bool stops;
  };
  // The members 0 to 24999 make exactly 25,000 values, and the second set has one less.
  KivIntSetI* ints = new (env()) KivIntSetI(env(), true);
  for (KivInt i = 0; i < 25000; ++i) ints->add(i);
  KivIntSetI* fewer = new (env()) KivIntSetI(env(), true);
  for (KivInt i = 0; i < 24999; ++i) fewer->add(i);
  // Reads count the cells of the range, empty ones included: the sheet has a value in A1 alone,
  // yet 5 x 5000 and 2 x 12500 cells both reach 25,000. Writes count the values: both write cases
  // use the same range, and the set of 24,999 is not stopped.
  const Case cases[] = {
      {"integer read of 25,000 cells",
       [&](KivExcelDataSourceI& s) { s.readIntSet(new (env()) KivIntSetI(env(), true), "E!A1:E5000"); }, true},
      {"integer read of 24,999 cells",
       [&](KivExcelDataSourceI& s) { s.readIntSet(new (env()) KivIntSetI(env(), true), "E!A1:A24999"); }, false},
      {"symbol read of 25,000 cells",
       [&](KivExcelDataSourceI& s) { s.readSymbolSet(new (env()) KivAnySetI(env(), true), "E!A1:B12500"); }, true},
      {"write of 25,000 values", [&](KivExcelDataSourceI& s) { s.writeIntSet(ints, "E!A1:A25000"); }, true},
      {"write of 24,999 values", [&](KivExcelDataSourceI& s) { s.writeIntSet(fewer, "E!A1:A25000"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each transfer runs first without a request, to show that it completes, and then with one.
    // The request is pending before the source is opened, and opening it must not raise.
    for (bool requested : {false, true}) {
      if (requested) KivSetAbortRequested(env());
      KivExcelDataSourceI source(env(), book.c_str(), true);
      bool aborted = false;
      try {
        c.transfer(source);
      } catch (const KivEnv::AbortException& e) {
        aborted = true;
        EXPECT_STREQ(e.getMessage(), "KivEnv has been requested to abort.");
        EXPECT_FALSE(source.isOpen());
      }
      // The request stays pending until it is cleared, so without this it would reach the next
      // round, which expects to run to its end.
      KivClearAbortRequested(env());
      EXPECT_EQ(aborted, requested && c.stops);
    }
  }
}

// Tuple transfers count their cells too: an abort request stops a read at its 25,000th cell, the
// tuples of the rows before it staying in the set, and a write of 25,000 values.
TEST_F(SheetConnectorTest, TupleTransfersStopAtAPendingAbortRequest) {
  std::string rows;
  for (int r = 1; r <= 25000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
            "</v></c></row>";
  const std::string book = file("numbers.xlsx");
  ASSERT_TRUE(wbtest::makeWorkbook(book, {{"N", rows}}));
  KivQelModelI* model = nullptr;
  // The model is generated just for its tuple schema, which the sets below are built on. R has a
  // single field, so one tuple is one cell.
  ASSERT_TRUE(generate("tuple R { int a; }\n{R} rs = {<1>};\ndvar float+ v; minimize v;\n", "", model)) << out_.str();
  KivTupleSchemaI* schema = static_cast<KivTupleSetI*>(model->getElement("rs")->asTupleSet().getImpl())->getSchema();
  auto* stopped = new (env()) KivTupleSetI(env(), schema);
  auto* whole = new (env()) KivTupleSetI(env(), schema);
  // Returns whether the transfer was stopped. It clears the request before returning, so the calls
  // below do not affect one another through the environment.
  auto aborts = [&](const std::function<void(KivExcelDataSourceI&)>& transfer, bool requested) {
    if (requested) KivSetAbortRequested(env());
    KivExcelDataSourceI source(env(), book.c_str(), true);
    bool aborted = false;
    try {
      transfer(source);
    } catch (const KivEnv::AbortException&) {
      aborted = true;
    }
    KivClearAbortRequested(env());
    return aborted;
  };
  EXPECT_TRUE(aborts([&](KivExcelDataSourceI& s) { s.readTupleSet(stopped, "N!A1:A25000"); }, true));
  // The stop comes at the 25,000th cell, before its tuple is added, so 24,999 tuples remain.
  EXPECT_EQ(stopped->getSize(), 24999);
  EXPECT_FALSE(aborts([&](KivExcelDataSourceI& s) { s.readTupleSet(whole, "N!A1:A25000"); }, false));
  EXPECT_EQ(whole->getSize(), 25000);
  // The writes reuse the sets filled by the reads, so the order of these steps matters. The
  // partial set has 24,999 values and passes in spite of the pending request; the full one has
  // 25,000 and is stopped.
  EXPECT_FALSE(aborts([&](KivExcelDataSourceI& s) { s.writeTupleSet(stopped, "N!C1:C25000"); }, true));
  EXPECT_TRUE(aborts([&](KivExcelDataSourceI& s) { s.writeTupleSet(whole, "N!C1:C25000"); }, true));
  // These sets are not in models_, so the test deletes them itself, before TearDown deletes the
  // model that gave the schema and ends the environment.
  delete stopped;
  delete whole;
}

}  // namespace
