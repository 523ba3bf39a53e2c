// Cell references and range texts: "B12", "$B$12", "A1:C3", "A:C", "2:5", and the sheet prefix
// ("Sheet1!", "'It''s here'!").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivwb {

// A cell position, 1-based.
struct CellPosition {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// "B12" or "$B$12" (both parts required); nothing for anything else or beyond the sheet's limits.
std::optional<CellPosition> parseCell(std::string_view text);
// The letters of a column: 1 "A", 27 "AA".
std::string columnName(std::uint32_t column);
std::string cellName(std::uint32_t row, std::uint32_t column);

// One block of a range text: the sheet named before "!" (empty when none), and its corners.
struct BlockReference {
  std::string sheet;
  bool hasSheet = false;
  CellPosition first;
  CellPosition last;
};

// Splits a range text at its top-level commas (outside quoted sheet names) into its blocks;
// nothing when a piece is not a block reference (a name, a constant, a formula).
std::optional<std::vector<BlockReference>> parseBlocks(std::string_view text);
// The pieces of a range text at its top-level commas.
std::vector<std::string_view> splitAreas(std::string_view text);
// A piece "Sheet1!name" or "name": the sheet prefix (unquoted) and the rest.
void splitSheet(std::string_view piece, std::string& sheet, bool& hasSheet, std::string_view& rest);

}  // namespace kivwb
