#include "zovp/convert/call_conversions.h"

#include "convert/conversion_support.h"
#include "zovp/catalog/catalog_table.h"

namespace {

using Kind = ZovLaConversionKind;

// The scheduling records whose engine objects do not exist yet: their conversion refuses the object.
constexpr ZovLaCatalogPosition SchedulingRecords[] = {
    ZovLaCatalogPos_Plus3,
    ZovLaCatalogPos_Minus3,
    ZovLaCatalogPos_UnaryMinus3,
    ZovLaCatalogPos_stepFunction1,
    ZovLaCatalogPos_transitionMatrix1,
    ZovLaCatalogPos__intervalArray1,
    ZovLaCatalogPos__cumulAtomArray1,
    ZovLaCatalogPos_sequenceVarArray1,
    ZovLaCatalogPos_sequenceVar1,
    ZovLaCatalogPos_pulse1,
    ZovLaCatalogPos_stepAt1,
    ZovLaCatalogPos_pulse2,
    ZovLaCatalogPos_pulse3,
    ZovLaCatalogPos_stepAtStart1,
    ZovLaCatalogPos_stepAtStart2,
    ZovLaCatalogPos_stepAtEnd1,
    ZovLaCatalogPos_stepAtEnd2,
    ZovLaCatalogPos__cumulFunction1,
    ZovLaCatalogPos_overlapLength1,
    ZovLaCatalogPos_overlapLength2,
    ZovLaCatalogPos_stateFunction1,
    ZovLaCatalogPos_startEval1,
    ZovLaCatalogPos_endEval1,
    ZovLaCatalogPos_sizeEval1,
    ZovLaCatalogPos_lengthEval1,
    ZovLaCatalogPos_typeOfNext1,
    ZovLaCatalogPos_startOfNext1,
    ZovLaCatalogPos_endOfNext1,
    ZovLaCatalogPos_sizeOfNext1,
    ZovLaCatalogPos_lengthOfNext1,
    ZovLaCatalogPos_typeOfPrev1,
    ZovLaCatalogPos_startOfPrev1,
    ZovLaCatalogPos_endOfPrev1,
    ZovLaCatalogPos_sizeOfPrev1,
    ZovLaCatalogPos_lengthOfPrev1,
    ZovLaCatalogPos_heightAtStart1,
    ZovLaCatalogPos_heightAtEnd1,
    ZovLaCatalogPos__min1,
    ZovLaCatalogPos__max1,
    ZovLaCatalogPos__sameCumulAtom1,
    ZovLaCatalogPos_forbidStart1,
    ZovLaCatalogPos_forbidEnd1,
    ZovLaCatalogPos_forbidExtent1,
    ZovLaCatalogPos__forbidStart1,
    ZovLaCatalogPos__forbidEnd1,
    ZovLaCatalogPos__forbidExtent1,
    ZovLaCatalogPos_isomorphism1,
    ZovLaCatalogPos__multiSpan1,
    ZovLaCatalogPos_first1,
    ZovLaCatalogPos_last1,
    ZovLaCatalogPos_previous1,
    ZovLaCatalogPos_before1,
    ZovLaCatalogPos_noOverlap1,
    ZovLaCatalogPos__noOverlap1,
    ZovLaCatalogPos_noOverlap2,
    ZovLaCatalogPos_sameSequence1,
    ZovLaCatalogPos_sameSequence2,
    ZovLaCatalogPos_sameCommonSubsequence1,
    ZovLaCatalogPos_sameCommonSubsequence2,
    ZovLaCatalogPos_alwaysIn1,
    ZovLaCatalogPos_alwaysIn2,
    ZovLaCatalogPos_GreaterOrEqual3,
    ZovLaCatalogPos_LessOrEqual3,
    ZovLaCatalogPos_GreaterOrEqual4,
    ZovLaCatalogPos_LessOrEqual4,
    ZovLaCatalogPos_cumulRange1,
    ZovLaCatalogPos_LessOrEqual5,
    ZovLaCatalogPos_GreaterOrEqual5,
    ZovLaCatalogPos_GreaterOrEqual6,
    ZovLaCatalogPos_LessOrEqual6,
    ZovLaCatalogPos_alwaysNoState1,
    ZovLaCatalogPos_alwaysNoState2,
    ZovLaCatalogPos_alwaysIn3,
    ZovLaCatalogPos_alwaysIn4,
    ZovLaCatalogPos_alwaysConstant1,
    ZovLaCatalogPos_alwaysConstant2,
    ZovLaCatalogPos_alwaysEqual1,
    ZovLaCatalogPos_alwaysEqual2,
    ZovLaCatalogPos__stateCondition1,
    ZovLaCatalogPos__stateCondition2,
    ZovLaCatalogPos_next1,
    ZovLaCatalogPos_sameSequence3,
    ZovLaCatalogPos_sameCommonSubSequence1,
    ZovLaCatalogPos_isomorphism2,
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
  ZovLaCallConversion byPosition[ZovLaCatalogSize] = {};
  Kind kinds[ZovLaCatalogSize] = {};

  void mark(std::int64_t position, Kind kind) {
    kinds[position] = kinds[position] == Kind::Unlisted ? kind : Kind::ListedTwice;
  }
  template <std::size_t N>
  void markAll(const ZovLaCatalogPosition (&positions)[N], Kind kind) {
    for (ZovLaCatalogPosition p : positions) mark(p, kind);
  }

  CallConversionTable() {
    for (ZovLaConversion::EntryList list :
         {ZovLaConversion::arithmeticEntries(), ZovLaConversion::globalEntries(), ZovLaConversion::schedulingEntries(),
          ZovLaConversion::alternativeEntries()})
      for (std::int64_t i = 0; i < list.count; ++i) {
        byPosition[list.entries[i].position] = list.entries[i].convert;
        mark(list.entries[i].position, Kind::Converts);
      }
    markAll(SchedulingRecords, Kind::SchedulingRecord);
    for (ZovLaCatalogPosition p : SchedulingRecords) byPosition[p] = ZovLaConversion::schedulingRefusal();
    markAll(SearchDescriptions, Kind::SearchDescription);
    markAll(NoEngineObjects, Kind::NoEngineObject);
  }
};

const CallConversionTable& table() {
  static const CallConversionTable t;
  return t;
}

}  // namespace

ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position) {
  return position >= 0 && position < ZovLaCatalogSize ? table().byPosition[position] : nullptr;
}

ZovLaConversionKind ZovLaGetConversionKind(std::int64_t position) {
  return position >= 0 && position < ZovLaCatalogSize ? table().kinds[position] : Kind::Unlisted;
}
