// The variables a tree encoding encodes: each engine object with the modelling-layer variable it
// stands for.
#pragma once

class KivNumVarI;
class KivIntervalVarI;
class KivIntervalSequenceVarI;
class ZovKSRIntVarI;
class ZovsIntervalVarI;
class ZovsSequenceI;

// One encoded variable: the engine object and the modelling-layer variable it stands for.
struct KivEAEncodedIntVar {
  ZovKSRIntVarI* engine = nullptr;
  KivNumVarI* model = nullptr;
};
struct KivEAEncodedInterval {
  ZovsIntervalVarI* engine = nullptr;
  KivIntervalVarI* model = nullptr;
};
struct KivEAEncodedSequence {
  ZovsSequenceI* engine = nullptr;
  KivIntervalSequenceVarI* model = nullptr;
};
