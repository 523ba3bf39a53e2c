// The operators through which the expander receives the instances of a forall, of an and/or
// aggregate and of an aggregate expression while the model evaluator iterates their combinations.
#pragma once

#include <cstdint>

#include "kiv/aggregate.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"

class KivAdvExpanderI;
class KivExpansionSink;
class KivForAllI;
class KivModelI;

// Common part: the count of instances and the limit of the expander.
class KivExpanderOperatorI : public KivEvalHomomorphismOperatorI {
public:
  explicit KivExpanderOperatorI(KivAdvExpanderI* expander);
  ~KivExpanderOperatorI() override;
  KivInt getCount() const { return count_; }
  virtual bool limitReached() const;

protected:
  KivAdvExpanderI* expander_;
  KivInt count_ = 0;
};

// Each instance, copied with the current index values, goes to the target model; the members of
// an and-body are added one by one. With a sink instead of a target, each instance (its members)
// goes to the sink and is ended once the sink has seen it, unless the sink keeps it.
class KivExpanderForAllToModelOperatorI : public KivExpanderOperatorI {
public:
  KivExpanderForAllToModelOperatorI(KivAdvExpanderI* expander, KivModelI* target, KivExpansionSink* sink = nullptr)
      : KivExpanderOperatorI(expander), target_(target), sink_(sink) {}
  ~KivExpanderForAllToModelOperatorI() override;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

private:
  // The instance, or the members of an and-instance walked in step with the and-body (nested
  // and-bodies likewise), handed to the target or the sink; answers whether the sink kept one.
  bool addMembers(KivConstraintI* body, KivConstraintI* instance);
  bool addOne(KivExtractableI* instance);
  // With the expander's naming switch: the instance of a named forall is named after the forall and
  // its index values.
  void nameInstance(KivForAllI* forall, KivExtractableI* instance);
  KivModelI* target_ = nullptr;
  KivExpansionSink* sink_ = nullptr;
};

// Inside a running copy: each instance is collected, and the copy table is rolled back after it
// so that the next combination copies every sub-object afresh.
class KivExpanderForAllToAndOperatorI : public KivExpanderOperatorI {
public:
  explicit KivExpanderForAllToAndOperatorI(KivAdvExpanderI* expander);
  ~KivExpanderForAllToAndOperatorI() override;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  const KivConstraintArray& getInstances() const { return instances_; }

private:
  KivInt copyMark_ = 0;
  KivConstraintArray instances_;
};
using KivExpanderAggregateConstraintOperatorI = KivExpanderForAllToAndOperatorI;

// The terms of an integer or float aggregate: summed as they come, or collected and combined at the
// end (product, minimum, maximum).
template <class Arg, class Array>
class KivExpanderExprOperatorI : public KivExpanderOperatorI {
public:
  KivExpanderExprOperatorI(KivAdvExpanderI* expander, std::int32_t kind);
  ~KivExpanderExprOperatorI() override;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  Arg getAccumulator() const { return accumulator_; }

private:
  std::int32_t kind_;
  KivInt copyMark_ = 0;
  Arg accumulator_;
  Array terms_;
};
using KivExpanderIntExprOperatorI = KivExpanderExprOperatorI<KivIntExprArg, KivIntExprArray>;
using KivExpanderNumExprOperatorI = KivExpanderExprOperatorI<KivNumExprArg, KivNumExprArray>;
