// The spreadsheet of the connector: one workbook file opened through the workbook layer, a current
// range selected by its text, single cells read and written, whole ranges moved in one piece, and
// the workbook saved. Rows and columns of the cell operations are offsets from the current range's
// top-left cell, counted from 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiv/types.h"

class KivEnvI;
class KivSymbolI;
class KivTupleCollectionI;
class KivIntFixedArrayI;

namespace kivwb {
class Workbook;
struct Area;
}  // namespace kivwb

// The abstract spreadsheet, counted: the holder that drops the last reference deletes it.
class KivExcelSpreadsheetI {
public:
  virtual ~KivExcelSpreadsheetI();
  void addRef() { ++references_; }
  void dropRef() {
    if (--references_ <= 0) delete this;
  }

  virtual void setRange(const char* text) = 0;
  virtual void offsetRange(std::int32_t rows, std::int32_t columns) = 0;
  virtual std::int32_t getNbRows() = 0;
  virtual std::int32_t getNbColumns() = 0;
  virtual std::int32_t getFirstColumn() = 0;
  virtual std::int32_t getFirstRow() = 0;
  virtual bool isNumber(std::int32_t row, std::int32_t column) = 0;
  virtual bool isText(std::int32_t row, std::int32_t column) = 0;
  virtual bool isError(std::int32_t row, std::int32_t column) = 0;
  virtual std::string getString(std::int32_t row, std::int32_t column) = 0;
  virtual KivNum getNum(std::int32_t row, std::int32_t column) = 0;
  virtual KivInt getInt(std::int32_t row, std::int32_t column) = 0;
  // The range's cells row by row.
  virtual std::vector<KivInt> getIntBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) = 0;
  virtual std::vector<KivNum> getNumBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) = 0;
  virtual std::vector<KivSymbolI*> getSymbolBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) = 0;
  // One tuple per row added to the collection / the range filled from the collection's tuples.
  virtual void readTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) = 0;
  virtual void writeTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) = 0;
  // The values fill the range row by row; the cells after the last value are cleared.
  virtual void putSymbolBlock(KivEnvI* env, const std::vector<const char*>& values, std::int32_t columns,
                              std::int32_t rows) = 0;
  virtual void putNumBlock(KivEnvI* env, const std::vector<KivNum>& values, std::int32_t columns,
                           std::int32_t rows) = 0;
  virtual void putIntBlock(KivEnvI* env, const std::vector<KivInt>& values, std::int32_t columns,
                           std::int32_t rows) = 0;
  virtual void putString(std::int32_t row, std::int32_t column, const char* text) = 0;
  virtual void putNum(std::int32_t row, std::int32_t column, KivNum value) = 0;
  virtual void putInt(std::int32_t row, std::int32_t column, KivInt value) = 0;
  virtual void save() = 0;

private:
  std::int32_t references_ = 0;
};

class XLSInstance;

// The only spreadsheet: it holds one instance and forwards every operation to it.
class XLSSpreadsheet : public KivExcelSpreadsheetI {
public:
  // Opens the workbook (see XLSInstance).
  XLSSpreadsheet(const char* fileName, bool readOnlyAllowed);
  ~XLSSpreadsheet() override;

  void setRange(const char* text) override;
  void offsetRange(std::int32_t rows, std::int32_t columns) override;
  std::int32_t getNbRows() override;
  std::int32_t getNbColumns() override;
  std::int32_t getFirstColumn() override;
  std::int32_t getFirstRow() override;
  bool isNumber(std::int32_t row, std::int32_t column) override;
  bool isText(std::int32_t row, std::int32_t column) override;
  bool isError(std::int32_t row, std::int32_t column) override;
  std::string getString(std::int32_t row, std::int32_t column) override;
  KivNum getNum(std::int32_t row, std::int32_t column) override;
  KivInt getInt(std::int32_t row, std::int32_t column) override;
  std::vector<KivInt> getIntBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) override;
  std::vector<KivNum> getNumBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) override;
  std::vector<KivSymbolI*> getSymbolBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) override;
  void readTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) override;
  void writeTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) override;
  void putSymbolBlock(KivEnvI* env, const std::vector<const char*>& values, std::int32_t columns,
                      std::int32_t rows) override;
  void putNumBlock(KivEnvI* env, const std::vector<KivNum>& values, std::int32_t columns, std::int32_t rows) override;
  void putIntBlock(KivEnvI* env, const std::vector<KivInt>& values, std::int32_t columns, std::int32_t rows) override;
  void putString(std::int32_t row, std::int32_t column, const char* text) override;
  void putNum(std::int32_t row, std::int32_t column, KivNum value) override;
  void putInt(std::int32_t row, std::int32_t column, KivInt value) override;
  void save() override;

private:
  std::unique_ptr<XLSInstance> instance_;
};

// The flat column of each cell of a tuple row in key form (the keys of the tuples its sub-tuples
// reference): KivWrongUsage "KivTupleCollectionI::getReferenceKeyIndexes should not be called"
// for a collection that has none.
const KivIntFixedArrayI& KivExcelReferenceKeyIndexes(KivTupleCollectionI* tuples);

// Creates the spreadsheet of a file as a counted reference.
class KivExcelSheetFactory {
public:
  static KivExcelSpreadsheetI* create(const char* fileName, bool readOnlyAllowed);
};
