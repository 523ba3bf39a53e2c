// The cells of one worksheet part: its document, with the rows and cells of its sheet data held in
// an index ordered by position while the sheet is in use, and put back into the document to write it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivxml/xml_document.h"

namespace kivwb {

class SheetCells {
public:
  struct Cell {
    std::uint32_t column;
    KivXmlElementI* element;
  };
  struct Row {
    std::uint32_t row;
    KivXmlElementI* element;
    std::vector<Cell> cells;
    std::vector<KivXmlNodeI*> others;  // children of the row that are no cells, kept after them
  };
  // Makes the content of a cell element for a value (the element keeps its name, "r" and "s").
  using CellMaker = std::function<void(std::size_t index, KivXmlElement& cell)>;

  // WorkbookError Damaged when the part has no sheet data, or rows or cells are out of order,
  // repeated or beyond the sheet's limits.
  SheetCells(const std::string& part, std::unique_ptr<KivXmlDocument> document);
  ~SheetCells();
  SheetCells(const SheetCells&) = delete;
  SheetCells& operator=(const SheetCells&) = delete;

  // The cell element at the position, or null.
  const KivXmlElementI* find(std::uint32_t row, std::uint32_t column) const;
  // visit(row offset, column offset, element or null) for every cell of the rectangle, row by row.
  void visit(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t rows, std::uint32_t columns,
             const std::function<void(std::uint32_t, std::uint32_t, const KivXmlElementI*)>& visit) const;
  // Sets the cells of the rectangle row by row: the first `count` get the maker's content, the rest
  // are cleared. Answers whether a formula was overwritten.
  bool write(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t rows, std::uint32_t columns,
             std::size_t count, const CellMaker& make);
  bool isChanged() const { return changed_; }
  void markSaved() { changed_ = false; }
  // The part's text with the current cells.
  std::string text();

private:
  void take();
  void giveBack();
  Row* rowAt(std::uint32_t row);
  Row& insertRow(std::uint32_t row);

  std::string part_;
  std::unique_ptr<KivXmlDocument> document_;
  KivXmlElement* sheetData_ = nullptr;
  // The rows and other children taken out of the sheet data, owned here while they are out.
  struct Taken {
    std::vector<Row> rows;
    std::vector<KivXmlNodeI*> others;  // children of the sheet data that are no rows
    Taken() = default;
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    ~Taken();
  };
  Taken taken_;
  std::vector<Row>& rows_ = taken_.rows;
  std::vector<KivXmlNodeI*>& others_ = taken_.others;
  bool changed_ = false;
};

// "r", "s" and every other attribute of a new or rewritten cell: "r" kept and "s" kept, the rest
// dropped with every child; answers whether a formula child was dropped.
bool resetCell(KivXmlElement& cell);
// Moves the element's attributes and children out, giving the attributes back.
void takeChildren(KivXmlElement& element, std::vector<KivXmlNodeI*>& children);

}  // namespace kivwb
