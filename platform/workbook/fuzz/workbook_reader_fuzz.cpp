// The workbook reader under libFuzzer. An input that starts like a ZIP archive ("PK") is taken as
// the workbook file itself; any other input is cut at its first two NUL bytes into the sheet part,
// the shared strings and the workbook part (missing pieces take fixed defaults), packed into an
// archive whose checksums hold, so that the XML parts themselves are explored. The workbook is
// then read: every sheet through a block of its first cells and through defined names. Reading
// must end in a WorkbookError or values, never in a crash.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kivwb/workbook.h"
#include "workbook_files.h"

namespace {

const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string Pack = "http://schemas.openxmlformats.org/package/2006/relationships";

bool writeArchive(const std::string& path, const std::string& sheet, const std::string& strings,
                  const std::string& workbook) {
  return wbtest::writeArchive(
      path,
      {{"_rels/.rels", "<Relationships xmlns=\"" + Pack + "\"><Relationship Id=\"r\" Type=\"" + Rel +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + Pack + "\"><Relationship Id=\"rId1\" Type=\"" + Rel +
                                          "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
                                          "Id=\"rId2\" Type=\"" +
                                          Rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
       {"xl/workbook.xml", workbook},
       {"xl/sharedStrings.xml", strings},
       {"xl/worksheets/sheet1.xml", sheet}});
}

void readEverything(const std::string& path) {
  try {
    kivwb::Workbook book(path);
    for (std::size_t sheet = 0; sheet < book.sheetCount(); ++sheet) {
      std::string quoted = "'";
      for (char c : book.sheetName(sheet)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      for (const std::string& text : {quoted + "'!A1:H20", std::string("data"), quoted + "'!data"}) {
        try {
          const kivwb::Area area = book.resolve(text);
          if (area.cells() > 4096) continue;
          std::size_t length = 0;
          book.read(area, [&](std::size_t, const kivwb::CellValue& cell) { length += cell.toText().size(); });
          book.hasFormula(area);
        } catch (const kivwb::WorkbookError&) {
        }
      }
    }
  } catch (const kivwb::WorkbookError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/kivwb_fuzz_" + std::to_string(::getpid()) + ".xlsx";
  static const bool limited = [] {
    kivwb::Workbook::setPartSizeLimit(std::uint64_t(4) << 20);
    return true;
  }();
  (void)limited;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.compare(0, 2, "PK") == 0) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(input.data(), std::streamsize(input.size()));
  } else {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (pieces.size() < 2) {
      const std::size_t cut = input.find(std::string("\0\0", 2), start);
      if (cut == std::string::npos) break;
      pieces.push_back(input.substr(start, cut - start));
      start = cut + 2;
    }
    pieces.push_back(input.substr(start));
    const std::string sheet = pieces[0];
    const std::string strings =
        pieces.size() > 1 ? pieces[1] : "<sst xmlns=\"" + Main + "\"><si><t>a</t></si><si><r><t>b</t></r></si></sst>";
    const std::string workbook = pieces.size() > 2
                                     ? pieces[2]
                                     : "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rel +
                                           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                           "<definedNames><definedName name=\"data\">S!$A$1:$C$3</definedName>"
                                           "</definedNames></workbook>";
    if (!writeArchive(path, sheet, strings, workbook)) return 0;
  }
  readEverything(path);
  return 0;
}
