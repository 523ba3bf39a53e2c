// The scheduling variables of declarations ("dvar interval", "dvar sequence"), made through the
// model factory and recorded with it.
#pragma once

#include <cstddef>

class KivIntervalSequenceVarI;
class KivIntervalVarI;
class KivQelLoader;
class KivQelNode;
class KivQelValue;

// A new interval variable, named when a name is given, with the properties of the declaration's
// properties node applied (null: none): "optional" (when it holds 1), the window "in a..b" (start
// minimum and end maximum) and "size" (a range or one integer). The names visible are those of an
// element declared at position `visible`. An intensity (a step function) is evaluated
// and followed with granularity 100.
KivIntervalVarI* KivQelMakeIntervalVariable(KivQelLoader& loader, KivQelNode* props, std::ptrdiff_t visible,
                                            const char* name);
// A new sequence variable over the intervals of the array value (a map or a collected map of
// intervals) in key order, named with the name or the empty text. The types are the integer array
// value `types` in key order, one per interval (a value holding no object: no types); another count
// than the intervals' raises KivQelInternal "sequence types: N types for M intervals".
KivIntervalSequenceVarI* KivQelMakeSequenceVariable(KivQelLoader& loader, const KivQelValue& intervals,
                                                    const KivQelValue& types, const char* name);
