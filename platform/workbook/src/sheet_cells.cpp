/*
 * Holds the rows and cells of one sheet part in sorted vectors, so that they are found by binary
 * search instead of by walking the XML tree. Loading moves the nodes out of the sheetData element
 * into this index, which owns them from then on; lookups and writes work on the index alone. To
 * produce the part's text the nodes are handed back to the document, serialized and taken out
 * again. Rows and the cells within a row must stay strictly ascending, since each search and merge
 * relies on it.
 */
#include "sheet_cells.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "cell_reference.h"
#include "kivwb/workbook.h"
#include "xml_part.h"

namespace kivwb {

namespace {

// A text node without text counts as blank.
bool isBlankText(const KivXmlNodeI* node) {
  if (node->getType() != KivXmlTextNode) return false;
  const char* text = static_cast<const KivXmlTextI*>(node)->getText();
  return text == nullptr || std::strspn(text, " \t\r\n") == std::strlen(text);
}

// The node must be an attribute: the cast is not checked.
bool attributeNamed(const KivXmlNodeI* node, const char* name) {
  const char* own = static_cast<const KivXmlAttributeI*>(node)->getName();
  return own != nullptr && std::strcmp(own, name) == 0;
}

// A row number attribute: 1 to the last row, or 0.
std::uint32_t rowNumber(const char* text) {
  // The whole text must be digits: "12" gives 12, while "12x", "+12", an empty text or a number
  // too large for 32 bits gives 0, which take() reports as damage.
  std::uint32_t row = 0;
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, row);
  return result.ec == std::errc() && result.ptr == end && row >= 1 && row <= MaxRows ? row : 0;
}

}  // namespace

void takeChildren(KivXmlElement& element, std::vector<KivXmlNodeI*>& children) {
  // An element gives up attributes and children in one list, so the attributes are put back at
  // once and the rest passes to the caller, who must then delete or re-attach it.
  KivXmlNodeList pending;
  element.detachOwnedNodes(pending);
  while (KivXmlNodeI* node = pending.popFront()) {
    if (node->getType() == KivXmlAttributeNode) {
      element.appendAttribute(static_cast<KivXmlAttributeI*>(node));
    } else {
      children.push_back(node);
    }
  }
}

// Strips a cell down to its position and style, so that neither the old type attribute nor an old
// value can be combined with new content. The result tells whether a formula was among the deleted
// children.
bool resetCell(KivXmlElement& cell) {
  KivXmlNodeList pending;
  cell.detachOwnedNodes(pending);
  bool formula = false;
  while (KivXmlNodeI* node = pending.popFront()) {
    if (node->getType() == KivXmlAttributeNode && (attributeNamed(node, "r") || attributeNamed(node, "s"))) {
      cell.appendAttribute(static_cast<KivXmlAttributeI*>(node));
      continue;
    }
    if (isElement(node, "f")) formula = true;
    delete node;
  }
  return formula;
}

SheetCells::SheetCells(const std::string& part, std::unique_ptr<KivXmlDocument> document)
    : part_(part), document_(std::move(document)) {
  sheetData_ = dynamic_cast<KivXmlElement*>(childElement(document_->getRootElement(), "sheetData"));
  if (sheetData_ == nullptr) throw WorkbookError(ErrorCode::Damaged, "the sheet " + part + " has no sheet data");
  take();
}

SheetCells::~SheetCells() = default;

SheetCells::Taken::~Taken() {
  // Detached nodes have no parent left to delete them. Cells and other children were moved out of
  // their row element, so they are deleted one by one beside it.
  for (Row& row : rows) {
    for (Cell& cell : row.cells) delete cell.element;
    for (KivXmlNodeI* node : row.others) delete node;
    delete row.element;
  }
  for (KivXmlNodeI* node : others) delete node;
}

// Moves the rows and cells out of the document into the index. Every node taken is held by the
// index before anything is checked, so that a damaged part is released whole.
void SheetCells::take() {
  std::vector<KivXmlNodeI*> children;
  takeChildren(*sheetData_, children);
  // A fault is only noted here and thrown after the loops: until then some nodes are held just by
  // the local vectors, which would not delete them.
  const char* problem = nullptr;
  std::uint32_t lastRow = 0;
  for (KivXmlNodeI* node : children) {
    auto* element = dynamic_cast<KivXmlElement*>(node);
    if (element == nullptr || !isElement(element, "row")) {
      if (isBlankText(node)) {
        delete node;
      } else {
        others_.push_back(node);
      }
      continue;
    }
    rows_.push_back(Row{0, element, {}, {}});
    Row& row = rows_.back();
    std::vector<KivXmlNodeI*> cells;
    takeChildren(*element, cells);
    // The column span of a row is a hint that changed cells would make wrong.
    {
      KivXmlNodeList pending;
      // Only attributes are left in the row element after takeChildren, so attributeNamed and the
      // cast below are valid for each node.
      element->detachOwnedNodes(pending);
      while (KivXmlNodeI* attribute = pending.popFront()) {
        if (attributeNamed(attribute, "spans")) {
          delete attribute;
        } else {
          element->appendAttribute(static_cast<KivXmlAttributeI*>(attribute));
        }
      }
    }
    const char* number = attributeValue(element, "r");
    // A row without a number follows the one before it: after row 4 it is row 5. The check below
    // also refuses a repeated number.
    row.row = number != nullptr ? rowNumber(number) : lastRow + 1;
    if (row.row == 0 || row.row > MaxRows || row.row <= lastRow) problem = "rows out of order or out of bounds";
    lastRow = row.row;
    std::uint32_t lastColumn = 0;
    for (KivXmlNodeI* child : cells) {
      auto* cell = dynamic_cast<KivXmlElement*>(child);
      if (cell == nullptr || !isElement(cell, "c")) {
        if (isBlankText(child)) {
          delete child;
        } else {
          row.others.push_back(child);
        }
        continue;
      }
      row.cells.push_back(Cell{0, cell});
      const char* reference = attributeValue(cell, "r");
      std::uint32_t column = lastColumn + 1;
      if (reference != nullptr) {
        const auto at = parseCell(reference);
        // A reference that cannot be parsed or names another row, such as "B7" in row 6, becomes
        // column 0 and is refused below.
        column = at && at->row == row.row ? at->column : 0;
      }
      if (column == 0 || column > MaxColumns || column <= lastColumn) problem = "cells out of order or out of bounds";
      row.cells.back().column = column;
      lastColumn = column;
    }
  }
  if (problem != nullptr) throw WorkbookError(ErrorCode::Damaged, "the sheet " + part_ + " has " + problem);
}

void SheetCells::giveBack() {
  for (Row& row : rows_) {
    // Cells go in before their row's other nodes, and each vector keeps its order, so the
    // ascending order survives the next take().
    for (Cell& cell : row.cells) row.element->addChild(cell.element);
    for (KivXmlNodeI* node : row.others) row.element->addChild(node);
    sheetData_->addChild(row.element);
  }
  for (KivXmlNodeI* node : others_) sheetData_->addChild(node);
  // The document owns the nodes again; entries left in the index would be deleted a second time.
  rows_.clear();
  others_.clear();
}

SheetCells::Row* SheetCells::rowAt(std::uint32_t row) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& r, std::uint32_t n) { return r.row < n; });
  // The pointer leads into rows_ and is valid only until the rows are rebuilt by write() or
  // text().
  return it != rows_.end() && it->row == row ? &*it : nullptr;
}

const KivXmlElementI* SheetCells::find(std::uint32_t row, std::uint32_t column) const {
  const Row* found = const_cast<SheetCells*>(this)->rowAt(row);
  if (found == nullptr) return nullptr;
  auto it = std::lower_bound(found->cells.begin(), found->cells.end(), column,
                             [](const Cell& c, std::uint32_t n) { return c.column < n; });
  return it != found->cells.end() && it->column == column ? it->element : nullptr;
}

void SheetCells::visit(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t rows, std::uint32_t columns,
                       const std::function<void(std::uint32_t, std::uint32_t, const KivXmlElementI*)>& visit) const {
  // One binary search finds the start; after that the row and cell iterators only move forward
  // beside the counters. Positions without a cell are visited too, with a null element, so the
  // callback runs exactly rows times columns times, with offsets counted from 0.
  auto row =
      std::lower_bound(rows_.begin(), rows_.end(), firstRow, [](const Row& r, std::uint32_t n) { return r.row < n; });
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t number = firstRow + i;
    while (row != rows_.end() && row->row < number) ++row;
    if (row == rows_.end() || row->row != number) {
      for (std::uint32_t j = 0; j < columns; ++j) visit(i, j, nullptr);
      continue;
    }
    auto cell = std::lower_bound(row->cells.begin(), row->cells.end(), firstColumn,
                                 [](const Cell& c, std::uint32_t n) { return c.column < n; });
    for (std::uint32_t j = 0; j < columns; ++j) {
      const std::uint32_t column = firstColumn + j;
      while (cell != row->cells.end() && cell->column < column) ++cell;
      visit(i, j, cell != row->cells.end() && cell->column == column ? cell->element : nullptr);
    }
  }
}

bool SheetCells::write(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t rows, std::uint32_t columns,
                       std::size_t count, const CellMaker& make) {
  auto valuesInRow = [&](std::uint32_t i) -> std::size_t {
    // With 3 columns and 5 values, row 0 receives 3, row 1 receives 2 and later rows none.
    const std::size_t before = std::size_t(i) * columns;
    return count > before ? std::min<std::size_t>(columns, count - before) : 0;
  };
  // The rows that receive values and do not exist yet, merged in with one pass.
  std::vector<Row> merged;
  {
    std::vector<std::uint32_t> missing;
    auto row =
        std::lower_bound(rows_.begin(), rows_.end(), firstRow, [](const Row& r, std::uint32_t n) { return r.row < n; });
    // Values fill the rows from the top, so the first row without any ends the search. Rows that
    // would only be cleared are not created.
    for (std::uint32_t i = 0; i < rows && valuesInRow(i) > 0; ++i) {
      while (row != rows_.end() && row->row < firstRow + i) ++row;
      if (row == rows_.end() || row->row != firstRow + i) missing.push_back(firstRow + i);
    }
    if (!missing.empty()) {
      // With the space reserved, push_back does not reallocate, so a new row element is held by
      // the vector before its attribute is allocated.
      merged.reserve(rows_.size() + missing.size());
      std::size_t k = 0;
      for (Row& row : rows_) {
        while (k < missing.size() && missing[k] < row.row) {
          auto* element = new KivXmlElement("row");
          merged.push_back(Row{missing[k], element, {}, {}});
          element->appendAttribute(new KivXmlAttribute("r", std::to_string(missing[k]).c_str()));
          ++k;
        }
        merged.push_back(std::move(row));
      }
      for (; k < missing.size(); ++k) {
        auto* element = new KivXmlElement("row");
        merged.push_back(Row{missing[k], element, {}, {}});
        element->appendAttribute(new KivXmlAttribute("r", std::to_string(missing[k]).c_str()));
      }
      rows_.swap(merged);
    }
  }
  changed_ = true;
  bool formula = false;
  const std::uint32_t lastRow = firstRow + rows - 1;
  const std::uint32_t lastColumn = firstColumn + columns - 1;
  auto row =
      std::lower_bound(rows_.begin(), rows_.end(), firstRow, [](const Row& r, std::uint32_t n) { return r.row < n; });
  // Walks existing rows only; those that receive values all exist by now. Each row's cells are
  // rebuilt as the cells left of the range, the written ones, the styled cells that were cleared,
  // and the cells to the right, which keeps the columns ascending.
  for (; row != rows_.end() && row->row <= lastRow; ++row) {
    const std::uint32_t i = row->row - firstRow;
    const std::size_t values = valuesInRow(i);
    std::vector<Cell> cells;
    cells.reserve(row->cells.size() + values);
    auto old = row->cells.begin();
    for (; old != row->cells.end() && old->column < firstColumn; ++old) cells.push_back(*old);
    for (std::uint32_t j = 0; j < values; ++j) {
      const std::uint32_t column = firstColumn + j;
      KivXmlElement* cell = nullptr;
      if (old != row->cells.end() && old->column == column) {
        cell = static_cast<KivXmlElement*>(old->element);
        // The operator |= calls resetCell in every case; a short-circuiting || would skip the
        // reset once a formula had been found.
        formula |= resetCell(*cell);
        ++old;
      } else {
        cell = new KivXmlElement("c");
        cell->appendAttribute(new KivXmlAttribute("r", cellName(row->row, column).c_str()));
      }
      cells.push_back(Cell{column, cell});
      // The maker receives the value's index in row-by-row order: with 3 columns, i = 1 and j = 2
      // give 5. The cell it fills holds at most the attributes "r" and "s" and has no children.
      make(std::size_t(i) * columns + j, *cell);
    }
    // The rest of the range is cleared: a cell keeps its style, a cell without one goes.
    for (; old != row->cells.end() && old->column <= lastColumn; ++old) {
      auto* cell = static_cast<KivXmlElement*>(old->element);
      formula |= resetCell(*cell);
      if (cell->getAttribute("s") != nullptr) {
        cells.push_back(*old);
      } else {
        delete cell;
      }
    }
    for (; old != row->cells.end(); ++old) cells.push_back(*old);
    row->cells.swap(cells);
  }
  return formula;
}

std::string SheetCells::text() {
  // The dimension element tells the used rectangle.
  if (KivXmlElementI* dimension = childElement(document_->getRootElement(), "dimension")) {
    std::uint32_t top = MaxRows, left = MaxColumns, bottom = 0, right = 0;
    for (const Row& row : rows_) {
      // Rows without cells do not widen the rectangle, and front() and back() need at least one
      // cell.
      if (row.cells.empty()) continue;
      top = std::min(top, row.row);
      bottom = std::max(bottom, row.row);
      left = std::min(left, row.cells.front().column);
      right = std::max(right, row.cells.back().column);
    }
    std::string ref = bottom == 0 ? "A1" : cellName(top, left);
    // Cells from B2 to D7 give "B2:D7", a single cell gives "B2" and an empty sheet "A1".
    if (bottom != 0 && (bottom != top || right != left)) ref += ":" + cellName(bottom, right);
    if (KivXmlAttributeI* attribute = dimension->getAttribute("ref")) attribute->setValue(ref.c_str());
  }
  giveBack();
  struct TakeAgain {
    SheetCells* sheet;
    ~TakeAgain() { sheet->take(); }
  } takeAgain{this};
  // The result is built before takeAgain is destroyed, so the nodes are still in the document
  // while it is written; the destructor refills the index even when writePart throws.
  return writePart(*document_);
}

}  // namespace kivwb
