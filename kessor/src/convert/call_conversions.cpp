#include "zovp/convert/call_conversions.h"

#include "convert/conversion_support.h"
#include "zovp/catalog/catalog_record.h"

namespace {

// The conversions by catalog position, filled once from the lists of the conversion files.
struct CallConversionTable {
  ZovLaCallConversion byPosition[ZovLaCatalogSize] = {};
  CallConversionTable() {
    for (ZovLaConversion::EntryList list : {ZovLaConversion::arithmeticEntries(), ZovLaConversion::globalEntries()})
      for (std::int64_t i = 0; i < list.count; ++i) byPosition[list.entries[i].position] = list.entries[i].convert;
  }
};

}  // namespace

ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position) {
  static const CallConversionTable table;
  return position >= 0 && position < ZovLaCatalogSize ? table.byPosition[position] : nullptr;
}
