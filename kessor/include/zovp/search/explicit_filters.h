// Filters over scores listed by the user: a score per variable (keyed by the variable), a score per
// value with a default for the values not listed, and the first filter that offers the unfixed
// variables in increasing order of a listed order value, one group of equal values at a time.
#pragma once

#include <cstdint>

#include "zovp/search/choosers.h"

// Variable i of `keys` scores scores[i]; a variable not listed scores 0. A variable listed twice
// keeps its first score.
ZovKSRVarFilterI* ZovMakeExplicitVarFilter(KivCPI* solver, ZovKSRIntVarI* const* keys, const double* scores,
                                           std::int64_t count, bool minimize, double number, std::int32_t kind);
// Value values[i] scores scores[i]; a value not listed scores `defaultScore`. A value listed twice
// keeps its first score.
ZovKSRValueFilterI* ZovMakeExplicitValueFilter(KivCPI* solver, const std::int64_t* values, const double* scores,
                                               std::int64_t count, double defaultScore, bool minimize, double number,
                                               std::int32_t kind);
// The candidates are the unfixed variables of the best (smallest) remaining order value, one order
// value per variable of `vars`; the position in the sorted order is reversible.
ZovVarFirstFilterI* ZovMakeExplicitFirstFilter(KivCPI* solver, ZovIntVarPtrArray vars, const double* orderValues);
