// The parameters the restart search reads, by id.
#pragma once

#include <cstdint>

#include "zovp/solver/parameters.h"

// Names numeric ids, not values: the enum is unscoped over std::int64_t, so an id converts
// implicitly to the argument of ZovRestartSearch's intParam and param. Nothing here records which
// of the two readers fits an id; the caller chooses.
enum ZovRestartParamId : std::int64_t {
  ZovParamRestartFailLimit = 15,
  // The explicit number matters because the ids have gaps: without it this entry would become 16,
  // one above the previous.
  ZovParamOptimalityTolerance = 1001,
  ZovParamRestartGrowthFactor = 1004,
  ZovParamRestartProofEmphasis = 1007,
  ZovParamRestartDeepestAssignmentType = 1066,
  ZovParamRestartExtend = 1067,
  ZovParamRestartExtendDive = 1068,
  ZovParamRestartExtendFail = 1069,
  ZovParamRestartExtendForOptimization = 1070,
  ZovParamRestartGoalAuto = 1073,
  ZovParamRestartGoalEvaporationLimit = 1074,
  ZovParamRestartMaxIterExtend = 1076,
  ZovParamRestartMaxIterOpt = 1077,
  ZovParamRestartNew = 1079,
  ZovParamRestartNewFindFeasible = 1080,
  ZovParamRestartNewGoalStats = 1081,
  ZovParamRestartNewImproveWithBreak = 1082,
  ZovParamRestartOptFromLowIterSolutionSteps = 1085,
  ZovParamRestartOptUseBranchMeasure = 1086,
  ZovParamRestartReseed = 1088,
  ZovParamRestartSolutionPoolMaxSize = 1090,
  ZovParamRestartTreeFix = 1093,
  ZovParamRestartUseAllVars = 1094,
  ZovParamSACLimit = 1104,
  // C++ accepts two enumerators with equal values, so a reused number compiles silently and makes
  // both names read one parameter.
  ZovParamRestartExtendBestProp = 1122,
  ZovParamRestartExtendFromLowIterSolution = 1123,
  ZovParamRestartExtendProportion = 1124,
  ZovParamRestartFragProp = 1125,
  ZovParamRestartImproveTol = 1126,
  ZovParamRestartOptBestProp = 1128,
  ZovParamRestartOptFromLowIterSolution = 1129,
  ZovParamRestartOptFromLowIterSolutionProportion = 1130,
  ZovParamRestartOptReplayProp = 1131,
};
