#include "cell_reference.h"

#include <algorithm>

#include "kivwb/workbook.h"

namespace kivwb {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Letters (at most three, after an optional "$") as a column; 0 when none, and then nothing is
// taken from the text. Letters beyond the last column are left in
// the text, so that the corner they begin is refused (not read as a row alone).
std::uint32_t columnOf(std::string_view& text) {
  const std::size_t mark = !text.empty() && text.front() == '$' ? 1 : 0;
  if (mark == text.size() || !isLetter(text[mark])) return 0;
  std::uint32_t column = 0;
  std::size_t n = mark;
  while (n < text.size() && isLetter(text[n])) {
    if (n == mark + 3) return 0;
    column = column * 26 + std::uint32_t((text[n] | 0x20) - 'a' + 1);
    ++n;
  }
  if (column > MaxColumns) return 0;
  text.remove_prefix(n);
  return column;
}

// Digits (at most seven, after an optional "$") as a row; 0 when none or when they make row 0,
// and then nothing is taken from the text. Digits beyond the last row are left in the text,
// so that the corner they end is refused (not read as a column alone).
std::uint32_t rowOf(std::string_view& text) {
  const std::size_t mark = !text.empty() && text.front() == '$' ? 1 : 0;
  if (mark == text.size() || !isDigit(text[mark])) return 0;
  std::uint32_t row = 0;
  std::size_t n = mark;
  while (n < text.size() && isDigit(text[n])) {
    if (n == mark + 7) return 0;
    row = row * 10 + std::uint32_t(text[n] - '0');
    ++n;
  }
  if (row == 0 || row > MaxRows) return 0;
  text.remove_prefix(n);
  return row;
}

// A corner: a cell, a column alone (kind 1) or a row alone (kind 2).
bool corner(std::string_view text, CellPosition& at, int& kind) {
  std::string_view rest = text;
  const std::uint32_t column = columnOf(rest);
  const std::uint32_t row = rowOf(rest);
  if (!rest.empty()) return false;
  at = {row, column};
  kind = column != 0 && row != 0 ? 0 : column != 0 ? 1 : row != 0 ? 2 : -1;
  return kind >= 0 && !(kind == 2 && isLetter(text.empty() ? ' ' : text.back()));
}

}  // namespace

std::optional<CellPosition> parseCell(std::string_view text) {
  CellPosition at;
  int kind = -1;
  if (!corner(text, at, kind) || kind != 0) return std::nullopt;
  return at;
}

std::string columnName(std::uint32_t column) {
  std::string name;
  while (column > 0) {
    const std::uint32_t digit = (column - 1) % 26;
    name.insert(name.begin(), char('A' + digit));
    column = (column - 1) / 26;
  }
  return name;
}

std::string cellName(std::uint32_t row, std::uint32_t column) { return columnName(column) + std::to_string(row); }

std::vector<std::string_view> splitAreas(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (text[i] == ',' && !quoted) {
      pieces.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(trimmed(text.substr(start)));
  return pieces;
}

void splitSheet(std::string_view piece, std::string& sheet, bool& hasSheet, std::string_view& rest) {
  sheet.clear();
  hasSheet = false;
  rest = piece;
  if (!piece.empty() && piece.front() == '\'') {
    // 'name' with '' for a quote inside.
    std::size_t i = 1;
    std::string name;
    for (; i < piece.size(); ++i) {
      if (piece[i] == '\'') {
        if (i + 1 < piece.size() && piece[i + 1] == '\'') {
          name.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      name.push_back(piece[i]);
    }
    if (i + 1 < piece.size() && piece[i] == '\'' && piece[i + 1] == '!') {
      sheet = std::move(name);
      hasSheet = true;
      rest = piece.substr(i + 2);
    }
    return;
  }
  const std::size_t bang = piece.rfind('!');
  if (bang == std::string_view::npos) return;
  sheet = std::string(piece.substr(0, bang));
  hasSheet = true;
  rest = piece.substr(bang + 1);
}

std::optional<std::vector<BlockReference>> parseBlocks(std::string_view text) {
  std::vector<BlockReference> blocks;
  for (std::string_view piece : splitAreas(text)) {
    BlockReference block;
    std::string_view rest;
    splitSheet(piece, block.sheet, block.hasSheet, rest);
    const std::size_t colon = rest.find(':');
    CellPosition a, b;
    int kindA = -1, kindB = -1;
    if (colon == std::string_view::npos) {
      if (!corner(rest, a, kindA) || kindA != 0) return std::nullopt;
      b = a;
    } else {
      if (!corner(rest.substr(0, colon), a, kindA) || !corner(rest.substr(colon + 1), b, kindB) || kindA != kindB)
        return std::nullopt;
      if (kindA == 1) {
        a.row = 1;
        b.row = MaxRows;
      } else if (kindA == 2) {
        a.column = 1;
        b.column = MaxColumns;
      }
    }
    block.first = {std::min(a.row, b.row), std::min(a.column, b.column)};
    block.last = {std::max(a.row, b.row), std::max(a.column, b.column)};
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace kivwb
