// The cell-reference parser under libFuzzer, on text. A cell that parses must be named back to a
// text that parses to the same cell; a range text that parses must consist of pieces that a strict
// reading accepts too (a cell, two cells, two columns or two rows, each part within the sheet's
// limits, a row never 0), and its blocks must lie within the sheet. The text is then resolved in a
// small fixed workbook and the area it names read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cell_reference.h"
#include "kivwb/workbook.h"
#include "workbook_files.h"

namespace {

// ASCII ranges only, so the result does not depend on the locale and bytes above 127 from the
// fuzzer are never letters.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Strict corner: [$]letters[$]digits, either part alone; kind 0 cell, 1 column, 2 row.
bool strictCorner(std::string_view text, int& kind) {
  std::size_t i = 0;
  // The '$' is consumed only when a letter follows. In "$5" it stays for the row part below, and
  // in "$$A1" it stays unread, so the final length test fails.
  if (i < text.size() && text[i] == '$' && i + 1 < text.size() && isLetter(text[i + 1])) ++i;
  std::uint64_t column = 0;
  std::size_t letters = 0;
  // Letters are base-26 digits running from 1 to 26, in either case: "AB" gives 1 * 26 + 2 = 28.
  // Stopping after four keeps the number small; a fifth letter stays unread and the corner is
  // refused.
  for (; i < text.size() && isLetter(text[i]) && letters < 4; ++i, ++letters)
    column = column * 26 + std::uint64_t((text[i] | 0x20) - 'a' + 1);
  if (i < text.size() && text[i] == '$' && i + 1 < text.size() && isDigit(text[i + 1])) ++i;
  std::uint64_t row = 0;
  std::size_t digits = 0;
  // Leading zeros count towards the eight digits, so "A00000001" passes as row 1 while one more
  // zero leaves a digit unread and fails.
  for (; i < text.size() && isDigit(text[i]) && digits < 8; ++i, ++digits)
    row = row * 10 + std::uint64_t(text[i] - '0');
  // Whatever the steps above did not consume, such as a space, a trailing '$' or a second colon,
  // refuses the corner here.
  if (i != text.size() || (letters == 0 && digits == 0)) return false;
  if (letters > 0 && (column == 0 || column > kivwb::MaxColumns)) return false;
  if (digits > 0 && (row == 0 || row > kivwb::MaxRows)) return false;
  // Set only on success, so callers must test the result before they use the kind.
  kind = letters > 0 && digits > 0 ? 0 : letters > 0 ? 1 : 2;
  return true;
}

// Without a colon only a full cell passes: "A" or "5" alone is refused. With one, both ends must
// be of the same kind, so "A:C" and "2:5" pass and "A1:C" does not. The order of the ends is not
// looked at, so "C3:A1" passes too.
bool strictPiece(std::string_view rest) {
  const std::size_t colon = rest.find(':');
  int a = -1, b = -1;
  if (colon == std::string_view::npos) return strictCorner(rest, a) && a == 0;
  return strictCorner(rest.substr(0, colon), a) && strictCorner(rest.substr(colon + 1), b) && a == b;
}

bool withinSheet(const kivwb::CellPosition& at) {
  return at.row >= 1 && at.row <= kivwb::MaxRows && at.column >= 1 && at.column <= kivwb::MaxColumns;
}

// Aborting, unlike assert, also works in builds with NDEBUG, and libFuzzer reports it as a crash
// with the input that caused it.
void check(bool holds) {
  if (!holds) std::abort();
}

// The archive is written once per process, on the first call, and later inputs reuse it. The
// process id in its name keeps parallel fuzzing processes from overwriting each other's file.
const std::string& fixedWorkbook() {
  static const std::string path = [] {
    const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string Pack = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string sheet = "<worksheet xmlns=\"" + Main +
                              "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                              "</row><row r=\"3\"><c r=\"C3\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>";
    const std::string file = "/tmp/kivwb_reference_fuzz_" + std::to_string(::getpid()) + ".xlsx";
    // Both sheets point at the same part, so they hold equal cells. The names cover a block, a
    // list of two areas and a name local to the second sheet (localSheetId counts from 0), whose
    // quoted sheet name doubles its apostrophe.
    wbtest::writeArchive(
        file, {{"_rels/.rels", "<Relationships xmlns=\"" + Pack + "\"><Relationship Id=\"r\" Type=\"" + Rel +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"" + Pack + "\"><Relationship Id=\"rId1\" Type=\"" + Rel +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + Rel +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId3\" Type=\"" + Rel +
                    "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
               {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rel +
                                       "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"It's\" "
                                       "sheetId=\"2\" r:id=\"rId2\"/></sheets><definedNames><definedName name=\"data\">"
                                       "S!$A$1:$C$3</definedName><definedName name=\"two\">S!A1,S!C3</definedName>"
                                       "<definedName name=\"local\" localSheetId=\"1\">'It''s'!B1:B2</definedName>"
                                       "</definedNames></workbook>"},
               {"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\"><si><t>a</t></si></sst>"},
               {"xl/worksheets/sheet1.xml", sheet}});
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminating zero and may contain zero bytes, so the length travels with it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto cell = kivwb::parseCell(text)) {
    check(withinSheet(*cell));
    // The name need not equal the input, since "$b$7" may come back in another spelling; only the
    // row and column must survive the round trip.
    const auto back = kivwb::parseCell(kivwb::cellName(cell->row, cell->column));
    check(back && back->row == cell->row && back->column == cell->column);
  }
  if (const auto blocks = kivwb::parseBlocks(text)) {
    for (const kivwb::BlockReference& block : *blocks) {
      check(withinSheet(block.first) && withinSheet(block.last));
      // The corners must come out ordered, first at the top left, whichever way round the text
      // gave them.
      check(block.first.row <= block.last.row && block.first.column <= block.last.column);
    }
    // The parser's own functions cut the text into areas and take off the sheet name; only what
    // remains of each piece gets the independent strict reading.
    for (std::string_view piece : kivwb::splitAreas(text)) {
      std::string sheet;
      bool hasSheet = false;
      std::string_view rest;
      kivwb::splitSheet(piece, sheet, hasSheet, rest);
      check(strictPiece(rest));
    }
  }
  // Runs for every input, also one that parsed as neither cell nor blocks, because the text may be
  // a defined name. WorkbookError is an accepted refusal; any other exception escapes and ends the
  // run.
  try {
    kivwb::Workbook book(fixedWorkbook());
    const kivwb::Area area = book.resolve(text);
    check(area.sheet < book.sheetCount() && area.rows >= 1 && area.columns >= 1);
    // First row - 1 + rows is the last row: 3 and 2 give 4. Testing for at least 1 first keeps the
    // subtraction from going below zero, and the 64-bit sum cannot wrap before the comparison.
    check(area.firstRow >= 1 && area.firstRow - 1 + std::uint64_t(area.rows) <= kivwb::MaxRows);
    check(area.firstColumn >= 1 && area.firstColumn - 1 + std::uint64_t(area.columns) <= kivwb::MaxColumns);
    // Bounds the time spent on one input: a larger area has its limits checked but its cells are
    // not read.
    if (area.cells() <= 4096) {
      std::size_t length = 0;
      book.read(area, [&](std::size_t, const kivwb::CellValue& value) { length += value.toText().size(); });
      book.hasFormula(area);
    }
  } catch (const kivwb::WorkbookError&) {
  }
  return 0;
}
