// The spreadsheet connector's block transfers on a range of 10^6 cells (1000 rows of 1000 numbers
// by default): the range written into a new workbook and saved, then the workbook opened again and
// the range read as numbers, as symbols and through the workbook layer alone; cells per second.
//   sheet_transfer_bench <scratch dir> [rows] [columns] [write|read]
// "write" leaves the workbook in the scratch folder, "read" reads the one left there: each phase
// then runs in a process of its own (the memory a phase frees does not slow the next one down).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/excel_spreadsheet.h"
#include "kivwb/workbook.h"
#include "workbook_files.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void line(const char* what, double cells, double time) {
  std::printf("%-44s %8.3f s  %12.0f cells/s\n", what, time, cells / time);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch dir> [rows] [columns]\n", argv[0]);
    return 2;
  }
  const int rows = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int columns = argc > 3 ? std::atoi(argv[3]) : 1000;
  const double cells = double(rows) * columns;
  const std::string mode = argc > 4 ? argv[4] : "";
  const std::string book = (std::filesystem::path(argv[1]) / "sheet_transfer_bench.xlsx").string();
  if (mode != "read" && !wbtest::makeWorkbook(book, {{"Data", ""}})) return 1;
  std::string last;
  for (int c = columns; c > 0; c = (c - 1) / 26) last.insert(last.begin(), char('A' + (c - 1) % 26));
  const std::string text = "Data!A1:" + last + std::to_string(rows);
  std::printf("range %s (%.0f cells)\n", text.c_str(), cells);

  std::vector<KivNum> values(std::size_t(rows) * std::size_t(columns));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = double(i % 9973) * 0.25 + double(i / 9973);
  KivEnv env;
  if (mode != "read") {
    auto start = std::chrono::steady_clock::now();
    KivExcelSpreadsheetI* sheet = KivExcelSheetFactory::create(book.c_str(), false);
    sheet->setRange(text.c_str());
    sheet->putNumBlock(env.getImpl(), values, columns, rows);
    const double put = seconds(start);
    sheet->save();
    const double all = seconds(start);
    sheet->dropRef();
    line("write: open, put the block", cells, put);
    line("write: open, put the block, save", cells, all);
  }
  std::printf("workbook file: %.1f MB\n", double(std::filesystem::file_size(book)) / 1e6);
  if (mode == "write") return 0;
  {
    auto start = std::chrono::steady_clock::now();
    KivExcelSpreadsheetI* sheet = KivExcelSheetFactory::create(book.c_str(), true);
    sheet->setRange(text.c_str());
    const double opened = seconds(start);
    std::vector<KivNum> read = sheet->getNumBlock(env.getImpl(), columns, rows);
    const double all = seconds(start);
    if (read != values) std::printf("numbers read back differ\n");
    auto symbols = std::chrono::steady_clock::now();
    const std::vector<KivSymbolI*> texts = sheet->getSymbolBlock(env.getImpl(), columns, rows);
    const double symbolTime = seconds(symbols);
    sheet->dropRef();
    line("read: open, parse the sheet, select", cells, opened);
    line("read: open, parse, select, read numbers", cells, all);
    line("read: the same range again as symbols", double(texts.size()), symbolTime);
  }
  {
    auto start = std::chrono::steady_clock::now();
    kivwb::Workbook workbook(book);
    const kivwb::Area area = workbook.resolve(text);
    double sum = 0;
    workbook.read(area, [&](std::size_t, const kivwb::CellValue& cell) { sum += cell.number; });
    line("workbook layer alone: open, parse, read", cells, seconds(start));
  }
  env.end();
  std::filesystem::remove(book);
  return 0;
}
