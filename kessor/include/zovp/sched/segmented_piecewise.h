// The piecewise-linear expression y = f(x) of a segmented function f.
#pragma once

class ZovKSRFloatExpI;
class ZovsSegmentedFunctionI;

// f is read once: the expression keeps its own pieces. A function of a single segment is its
// value, whatever its slope (a line over the whole axis has no finite point to anchor it).
ZovKSRFloatExpI* ZovKSRPiecewiseLinear(ZovKSRFloatExpI* x, const ZovsSegmentedFunctionI* function);
