// One connection of the spreadsheet connector to a workbook file: model data read from and written
// to ranges, the range's shape checked against the element's.
#pragma once

#include <cstdint>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAbstractMapI;
class KivAnySetI;
class KivExcelSpreadsheetI;
class KivIntSetI;
class KivMapI;
class KivNumSetI;
class KivSymbolI;
class KivTupleMapI;
class KivTupleSetI;

class KivExcelDataSourceI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivExcelDataSourceI)
public:
  // Opens the workbook; KivWrongUsage "FileName is null\n" for no name.
  KivExcelDataSourceI(KivEnvI* env, const char* fileName, bool readOnlyAllowed);
  // Drops the spreadsheet: the workbook closes without saving.
  ~KivExcelDataSourceI() override;
  KivExcelDataSourceI(const KivExcelDataSourceI&) = delete;
  KivExcelDataSourceI& operator=(const KivExcelDataSourceI&) = delete;

  void save();

  KivInt getIntFromTable(const char* range, std::int32_t x, std::int32_t y);
  KivNum getNumFromTable(const char* range, std::int32_t x, std::int32_t y);
  KivSymbolI* getSymbolFromTable(const char* range, std::int32_t x, std::int32_t y);
  void readIntMap(KivMapI* map, const char* range);
  void readNumMap(KivMapI* map, const char* range);
  void readSymbolMap(KivMapI* map, const char* range);
  void readIntSet(KivIntSetI* set, const char* range);
  void readNumSet(KivNumSetI* set, const char* range);
  void readSymbolSet(KivAnySetI* set, const char* range);
  void readTupleMap(KivTupleMapI* map, const char* range);
  void readTupleSet(KivTupleSetI* set, const char* range);

  void writeInt(KivInt value, const char* range);
  void writeNum(KivNum value, const char* range);
  void writeSymbol(KivSymbolI* value, const char* range);
  void writeIntMap(KivMapI* map, const char* range);
  void writeNumMap(KivMapI* map, const char* range);
  void writeSymbolMap(KivMapI* map, const char* range);
  void writeIntSet(KivIntSetI* set, const char* range);
  void writeNumSet(KivNumSetI* set, const char* range);
  void writeSymbolSet(KivAnySetI* set, const char* range);
  void writeTupleMap(KivTupleMapI* map, const char* range);
  void writeTupleSet(KivTupleSetI* set, const char* range);

  // Whether the data source still holds its workbook (it drops it after a failure).
  bool isOpen() const { return sheet_ != nullptr; }

  template <class Kind>
  struct Transfer;

private:
  // Runs the work; a cell error gets its sheet position, and any failure drops the spreadsheet.
  template <class Work>
  auto guarded(Work work) -> decltype(work());
  void select(const char* range, const char* nullMessage = "No active Excel table");
  KivExcelSpreadsheetI* sheet() const;
  void release();
  template <class Kind>
  typename Kind::Value getFromTable(const char* range, std::int32_t x, std::int32_t y, const char* name);
  template <class Kind>
  void readMap(KivMapI* map, const char* range);
  template <class Kind, class Set>
  void readSet(Set* set, const char* range);
  template <class Kind>
  void writeMap(KivMapI* map, const char* range);
  template <class Kind, class Set>
  void writeSet(Set* set, const char* range);

  KivExcelSpreadsheetI* sheet_ = nullptr;
};
