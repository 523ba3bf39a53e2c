/*
 * Builds one table over the catalog positions that tells which function converts a call and how
 * its position is classed. The entry lists of the conversion files are read first and give both a
 * function and a kind; the lists below then add their kinds, and the scheduling records also
 * receive a refusing function. The table is made at the first query and only read afterwards. Both
 * query functions test the range before they index, so a position outside the catalog gives a null
 * function and the kind Unlisted.
 */
#include "zovp/convert/call_conversions.h"

#include "convert/conversion_support.h"
#include "zovp/catalog/catalog_table.h"

namespace {

using Kind = ZovLaConversionKind;

// The scheduling records whose engine objects do not exist yet: their conversion refuses the object.
constexpr ZovLaCatalogPosition SchedulingRecords[] = {
    ZovLaCatalogPos_Plus3, ZovLaCatalogPos_Minus3, ZovLaCatalogPos_UnaryMinus3,
    ZovLaCatalogPos__min1, ZovLaCatalogPos__max1,
};

// The records that describe a search: the search phase builder reads them, nothing converts them.
constexpr ZovLaCatalogPosition SearchDescriptions[] = {
    ZovLaCatalogPos_intVarSelectorArray1,
    ZovLaCatalogPos_intValueSelectorArray1,
    ZovLaCatalogPos_domainSize1,
    ZovLaCatalogPos_domainMax1,
    ZovLaCatalogPos_domainMin1,
    ZovLaCatalogPos_varImpact1,
    ZovLaCatalogPos_varSuccessRate1,
    ZovLaCatalogPos__varLowerObjVariation1,
    ZovLaCatalogPos__varUpperObjVariation1,
    ZovLaCatalogPos_impactOfLastBranch1,
    ZovLaCatalogPos__regretOnMin1,
    ZovLaCatalogPos__regretOnMax1,
    ZovLaCatalogPos__valuePruning1,
    ZovLaCatalogPos__boundPruning1,
    ZovLaCatalogPos__degree1,
    ZovLaCatalogPos__sizeOverDegree1,
    ZovLaCatalogPos__dichotomy1,
    ZovLaCatalogPos__maxSizeVarEvaluator1,
    ZovLaCatalogPos__randomVar1,
    ZovLaCatalogPos__varIndex1,
    ZovLaCatalogPos_varIndex1,
    ZovLaCatalogPos_varLocalImpact1,
    ZovLaCatalogPos_explicitVarEval1,
    ZovLaCatalogPos__explicitVarEval1,
    ZovLaCatalogPos_value1,
    ZovLaCatalogPos_valueImpact1,
    ZovLaCatalogPos_valueSuccessRate1,
    ZovLaCatalogPos__valueLowerObjVariation1,
    ZovLaCatalogPos__valueUpperObjVariation1,
    ZovLaCatalogPos__valueLocalImpact1,
    ZovLaCatalogPos__randomValue1,
    ZovLaCatalogPos_valueIndex1,
    ZovLaCatalogPos_explicitValueEval1,
    ZovLaCatalogPos_selectSmallest1,
    ZovLaCatalogPos_selectSmallest2,
    ZovLaCatalogPos_selectLargest1,
    ZovLaCatalogPos_selectLargest2,
    ZovLaCatalogPos_selectSmallest3,
    ZovLaCatalogPos_selectSmallest4,
    ZovLaCatalogPos_selectLargest3,
    ZovLaCatalogPos_selectLargest4,
    ZovLaCatalogPos_selectRandomVar1,
    ZovLaCatalogPos_selectRandomValue1,
    ZovLaCatalogPos_searchPhase1,
    ZovLaCatalogPos_searchPhase2,
    ZovLaCatalogPos_searchPhase3,
    ZovLaCatalogPos_searchPhase4,
    ZovLaCatalogPos_searchPhase5,
    ZovLaCatalogPos_customVarEval1,
    ZovLaCatalogPos_customValueEval1,
    ZovLaCatalogPos_customVarChooser1,
    ZovLaCatalogPos_customValueChooser1,
    ZovLaCatalogPos_Value1,
    ZovLaCatalogPos_ValueImpact1,
    ZovLaCatalogPos_ValueSuccessRate1,
    ZovLaCatalogPos_ValueLowerObjVariation1,
    ZovLaCatalogPos_ValueUpperObjVariation1,
    ZovLaCatalogPos_ValueLocalImpact1,
    ZovLaCatalogPos_RandomValue1,
    ZovLaCatalogPos_valueIndexEval1,
    ZovLaCatalogPos_VarIndexEval1,
    ZovLaCatalogPos_searchPhaseInt1,
    ZovLaCatalogPos_searchPhaseInt2,
    ZovLaCatalogPos_searchPhaseInt3,
    ZovLaCatalogPos_searchPhaseSetTimes1,
    ZovLaCatalogPos_searchPhaseRank1,
    ZovLaCatalogPos_selectSmallest5,
    ZovLaCatalogPos_selectSmallest6,
    ZovLaCatalogPos_selectLargest5,
    ZovLaCatalogPos_selectLargest6,
};

// The calls the conversion leaves without an engine object.
constexpr ZovLaCatalogPosition NoEngineObjects[] = {
    ZovLaCatalogPos_scalProd2,
    ZovLaCatalogPos_scalProd5,
};

// The conversions and the reasons by catalog position, filled once from the lists of the conversion
// files and the lists above; a position in two lists is marked so.
struct CallConversionTable {
  // Stays null where neither an entry list nor the refusal loop sets a function, so a null here
  // has to be read together with the kind.
  ZovLaCallConversion byPosition[ZovLaCatalogSize] = {};
  // Starts as zeros, so mark can tell a first listing from a second one only while Unlisted is the
  // enumerator with the value zero.
  Kind kinds[ZovLaCatalogSize] = {};

  void mark(std::int64_t position, Kind kind) {
    // A first mark stores the kind; a further one turns it into ListedTwice, which then stays. A
    // duplicate inside a single list shows in the same way. The position is not tested, so the
    // lists must hold values from 0 to ZovLaCatalogSize - 1.
    kinds[position] = kinds[position] == Kind::Unlisted ? kind : Kind::ListedTwice;
  }
  template <std::size_t N>
  void markAll(const ZovLaCatalogPosition (&positions)[N], Kind kind) {
    for (ZovLaCatalogPosition p : positions) mark(p, kind);
  }

  CallConversionTable() {
    for (ZovLaConversion::EntryList list :
         {ZovLaConversion::arithmeticEntries(), ZovLaConversion::globalEntries(), ZovLaConversion::schedulingEntries(),
          ZovLaConversion::sequenceEntries(), ZovLaConversion::cumulEntries(), ZovLaConversion::calendarEntries(),
          ZovLaConversion::alternativeEntries(), ZovLaConversion::sequenceExprEntries(),
          ZovLaConversion::stateEntries(), ZovLaConversion::mapEntries(), ZovLaConversion::sameSequenceEntries()})
      for (std::int64_t i = 0; i < list.count; ++i) {
        // With two entries for one position the later one wins, and the kind is what reveals the
        // duplicate.
        byPosition[list.entries[i].position] = list.entries[i].convert;
        mark(list.entries[i].position, Kind::Converts);
      }
    markAll(SchedulingRecords, Kind::SchedulingRecord);
    // Runs after the entry lists, so a position found in both ends with the refusal in place of
    // the earlier converter, and with the kind ListedTwice.
    for (ZovLaCatalogPosition p : SchedulingRecords) byPosition[p] = ZovLaConversion::schedulingRefusal();
    markAll(SearchDescriptions, Kind::SearchDescription);
    markAll(NoEngineObjects, Kind::NoEngineObject);
  }
};

const CallConversionTable& table() {
  // Initialised once, on the first call, even with several threads. The constructor calls the
  // entry-list functions, so none of them may query this table while it is being built.
  static const CallConversionTable t;
  return t;
}

}  // namespace

// Null covers two cases, a position outside the catalog and one without a function; for the
// second, ZovLaGetConversionKind gives the class of the position.
ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position) {
  return position >= 0 && position < ZovLaCatalogSize ? table().byPosition[position] : nullptr;
}

ZovLaConversionKind ZovLaGetConversionKind(std::int64_t position) {
  return position >= 0 && position < ZovLaCatalogSize ? table().kinds[position] : Kind::Unlisted;
}
