// Aggregates over comprehensions: sums, products, minima and maxima of a body expression over every
// combination of a comprehension's generators (integer and float aggregate expressions), and the
// conjunction and disjunction of a body constraint (the aggregate constraint). Also the operator
// protocol through which every aggregate evaluation over a comprehension is driven.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivComprehensionI;
class KivEvalExprI;

// Operator codes of aggregates.
enum KivAggregateOperator : std::int32_t {
  KivAggregateSum = 0,
  KivAggregateProd = 1,
  KivAggregateMin = 2,
  KivAggregateMax = 3,
  KivAggregateOr = 4,
  KivAggregateAnd = 5,
};

// "Sum", "Prod", "Min", "Max", "Or", "And"; "???" for any other code.
const char* KivAggregateOperatorName(std::int32_t code);

// Combinations of a walk that differ in the innermost generator's value alone, bound one after
// another: an operator takes such a run in one call (applyRun) instead of one apply per value.
class KivEvalCombinationRun {
public:
  // Binds the run's next combination as the walk would; false when the run has none left (the
  // walk goes on by its own step then).
  virtual bool next() = 0;

protected:
  ~KivEvalCombinationRun() = default;
};

// An operator driven over the combinations of a comprehension: begin once, apply once per
// combination, end once (also when the iteration fails). Setting the stop flag ends the iteration
// after the current combination.
class KivEvalHomomorphismOperatorI {
public:
  // The algorithm (or evaluator) the operator works for.
  explicit KivEvalHomomorphismOperatorI(KivAlgorithmI* algorithm) : algorithm_(algorithm) {}
  virtual ~KivEvalHomomorphismOperatorI();

  virtual void begin() = 0;
  virtual void end() = 0;
  // node: the body's evaluation node for the combination when the evaluation runs with values,
  // else null; body: the aggregate's body; source: the extractable whose node runs the iteration.
  virtual void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) = 0;
  // The current combination as apply takes it, then as many of the run's next combinations as the
  // operator binds with run.next(), each taken as apply would take it (the stop flag read after each).
  // False, with nothing done, when the operator takes no run here: apply takes the combination then.
  // Offered only when apply would be given no node.
  virtual bool applyRun(KivEvalCombinationRun& run, KivExtractableI* body, KivExtractableI* source);
  virtual bool query();
  virtual bool isCompute();

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  bool isStopped() const { return stop_ != 0; }
  void stop() { stop_ = 1; }

protected:
  KivAlgorithmI* algorithm_;
  KivInt stop_ = 0;
};

// The operator of an aggregate evaluated for an algorithm: accumulates the body's values under the
// algorithm.
class KivEvalAggregateOp : public KivEvalHomomorphismOperatorI {
public:
  KivEvalAggregateOp(KivAlgorithmI* algorithm, std::int32_t code)
      : KivEvalHomomorphismOperatorI(algorithm), code_(code) {}
  ~KivEvalAggregateOp() override;

  // The float start value of the code (0.0, 1.0, +infinity, -infinity); codes 4 and 5 leave the
  // accumulator as it is.
  void begin() override;
  void end() override;
  // v = the body's value under the algorithm; sum, product, minimum (v unless v > accumulator) or
  // maximum (v unless accumulator > v), so that a NaN value replaces the accumulator.
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

  std::int32_t getCode() const { return code_; }
  KivNum getAccumulator() const { return accumulator_; }

private:
  std::int32_t code_;
  KivNum accumulator_ = 0.0;
};

// Shared part of the integer and float aggregate expressions: a counted comprehension, the
// operator code and a counted body.
template <class Base>
class KivAggregateExprBase : public Base {
public:
  KivComprehensionI* getComprehension() const { return comprehension_; }
  std::int32_t getOperator() const { return code_; }
  KivNumExprI* getBody() const { return body_; }

protected:
  KivAggregateExprBase(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code, KivNumExprI* body);
  ~KivAggregateExprBase() override;
  void displayAggregate(std::ostream& os) const;
  KivNum evalAggregate(KivAlgorithmI* algorithm);

  KivComprehensionI* comprehension_;
  std::int32_t code_;
  KivNumExprI* body_;
};

class KivIntAggregateExprI : public KivAggregateExprBase<KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntAggregateExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes one reference on the comprehension and one on the body.
  KivIntAggregateExprI(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code, KivNumExprI* body);
  ~KivIntAggregateExprI() override;
  // The start value of the operator: 0, 1, 2^53-1 or -(2^53-1); KivWrongUsage
  // "KivIntAggregateExprI::getDefaultValue : bad operator" for another code.
  KivInt getDefaultValue() const;
  // A new unnamed aggregate over the copies of the body and of the comprehension.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the comprehension, the body, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The operator's name, "( ", the body, " | ", the comprehension, " ) ".
  void display(std::ostream& os) const override;
  // The accumulated value under the algorithm, through the default evaluator's aggregate
  // evaluation (a double, also for the integer aggregate).
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool isNonground() const override;
  bool isAggregate() const override;
  // The expand hook of model generation: KivWrongUsage "can not call expand".
  void expandHook(KivModelI* model, void* argument);
};

class KivNumAggregateExprI : public KivAggregateExprBase<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumAggregateExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumAggregateExprI(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code, KivNumExprI* body);
  ~KivNumAggregateExprI() override;
  // 0.0, 1.0, +infinity or -infinity; the same refusal as the integer aggregate for another code.
  KivNum getDefaultValue() const;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool isNonground() const override;
  bool isAggregate() const override;
  void expandHook(KivModelI* model, void* argument);
};

// The conjunction (code 5) or disjunction (code 4) of a body constraint over a comprehension. The
// comprehension is counted; the body is a plain link (no reference is taken or given back).
class KivAggregateConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAggregateConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAggregateConstraintI(KivEnvI* env, KivComprehensionI* comprehension, KivConstraintI* body, std::int32_t code,
                          const char* name = nullptr);
  // Gives back the reference on the comprehension only.
  ~KivAggregateConstraintI() override;
  KivComprehensionI* getComprehension() const { return comprehension_; }
  KivConstraintI* getBody() const { return body_; }
  std::int32_t getOperator() const { return code_; }
  // A new aggregate constraint with the same name and operator over the copies of the body and of
  // the comprehension.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "AggregateCT( ", the comprehension, ",", the body, " )" (the operator is not written).
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isAggregate() const override;

private:
  KivComprehensionI* comprehension_;
  KivConstraintI* body_;
  std::int32_t code_;
};

// Builders of the language's aggregates over a new comprehension. The result lives in the body's
// environment and has no name. An empty body raises KivWrongUsage
// "ASSERT FAILED: accessing KivExtractable through 0 handle".
KivIntExprArg KivIntAggregate(std::int32_t code, KivComprehensionI* comprehension, const KivNumExprArg& body);
KivNumExprArg KivNumAggregate(std::int32_t code, KivComprehensionI* comprehension, const KivNumExprArg& body);
KivConstraint KivAggregateConstraint(std::int32_t code, KivComprehensionI* comprehension, const KivConstraint& body);
