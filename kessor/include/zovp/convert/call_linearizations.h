// The mirror of a converted La model in the solver's linearizer: after the regular conversion of a
// model with scheduling content, every La object that a statement or a user needs gets the node its
// catalog record makes, operands first.
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/sched/lp/linearizer.h"

class ZovLaCPConverter;
class ZovLaModel;
class ZovLaObject;

// The pass's view of the linearizer: the node of each La object (the linearizer's node table) and
// the node and value arrays of the array calls, by La index.
class ZovLaLinearizer {
public:
  using Term = ZovsLinearizerI::TermI;

  ZovLaLinearizer(ZovsLinearizerI& engine, std::int64_t objectCount);

  ZovsLinearizerI& engine() const { return engine_; }
  // The node of an operand: a constant gets its constant node on first request; another operand
  // the node its record stored (null when none).
  Term* node(const ZovLaObject* operand);
  // The same, an empty slot standing for an unbound expression.
  Term* nodeOrUnbound(const ZovLaObject* operand);
  // The stored node of any kind (an interval's node is no term).
  ZovsLinearizerI::NodeI* anyNode(const ZovLaObject* operand);
  // An operand as the call-level makers take it: a constant is its value (with no node made); any
  // other its node, an unbound one when its slot is empty.
  ZovsLinearizerI::Argument argument(const ZovLaObject* operand);
  void store(const ZovLaObject& call, ZovsLinearizerI::NodeI* node);

  void storeNodeArray(const ZovLaObject& call, ZovsLinearizerI::NodeArrayI* array);
  void storeFloatArray(const ZovLaObject& call, ZovsLinearizerI::FloatArrayI* array);
  // The arrays an array call stored (null when it stored none).
  ZovsLinearizerI::NodeArrayI* nodeArray(const ZovLaObject* operand) const;
  ZovsLinearizerI::FloatArrayI* floatArray(const ZovLaObject* operand) const;
  // The terms of an array call on the manager's heap, empty slots as unbound expressions; the
  // count goes to `count` (0 and null when the operand stored no node array).
  Term** terms(const ZovLaObject* operand, std::int64_t& count);

private:
  ZovsLinearizerI& engine_;
  std::vector<ZovsLinearizerI::NodeArrayI*> nodeArrays_;
  std::vector<ZovsLinearizerI::FloatArrayI*> floatArrays_;
};

// Whether the converter's run made scheduling objects (intervals, sequences, cumul or state
// functions), the condition of the pass.
bool ZovLaHasSchedulingContent(const ZovLaCPConverter& converter);
// The pass over a converted model: the linearizer is begun on the model, the objects are walked
// bottom-up (an object after all its operands; among the ready ones, the last made ready first),
// each linearised when it is a statement or has a user and has a conversion, then the linearizer
// is ended (its node table released and its graph analysed).
void ZovLaLinearizeModel(ZovLaCPConverter& converter, ZovsLinearizerI& linearizer, ZovLaModel& model);
