// Solution getters: the model object's source of solution values. A getter knows one solver kind
// and answers whether a solution is available, the values of expressions and the objective, and
// writes a one-line description of the solution.
#pragma once

#include <iosfwd>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivConstraintI;
class KivCumulFunctionExprI;
class KivExtractableI;
class KivIntervalSequenceVarI;
class KivIntervalVarI;
class KivStateFunctionExprI;
class KivIntExprI;
class KivNumExprI;
class KivNumVarI;
class KivQelModelI;
class KivSorvoI;
class KivCPI;
class KivQelSolutionGetterBridge;

// The evaluator bridge of a getter and the number of evaluations using it; the bridge ends with
// its last user (and at the latest with the getter).
struct KivQelSolutionBridgeSlot {
  KivQelSolutionGetterBridge* bridge = nullptr;
  KivInt users = 0;
  ~KivQelSolutionBridgeSlot();
};

class KivQelSolutionGetterI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelSolutionGetterI)
public:
  KivQelSolutionGetterI(KivEnvI* env, KivAlgorithmI* algorithm, KivQelModelI* model);
  ~KivQelSolutionGetterI() override;

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  KivQelModelI* getModel() const { return model_; }

  // Whether a value of an object the solver never received is warned about ("GENERATE_206").
  virtual bool warnsUnextracted() const { return false; }
  virtual bool hasSolution() const = 0;
  virtual bool isIntermediate() const { return false; }
  // Through the solver when it extracted the expression, else computed by the environment's model
  // evaluator under this solution; a variable the solver never received answers unextractedValue.
  // Without a model KivQelImplMissing; a pending abort of the model's error handler is raised first.
  virtual KivInt getIntValue(KivIntExprI* expression) const;
  virtual KivNum getNumValue(KivNumExprI* expression) const;
  virtual bool hasSlack(KivConstraintI* constraint) const;
  virtual KivNum getSlack(KivConstraintI* constraint) const;
  virtual bool hasDual(KivConstraintI* constraint) const;
  virtual KivNum getDual(KivConstraintI* constraint) const;
  virtual bool hasReducedCost(KivNumVarI* variable) const;
  virtual KivNum getReducedCost(KivNumVarI* variable) const;
  virtual bool hasObjective() const { return false; }
  // Refused ("getObjValue(KivInt index)") unless a getter answers several objectives.
  virtual KivNum getObjValue(KivInt index) const;
  // The internal error "pure virtual" unless a getter knows its solver's objective.
  virtual KivNum getObjValue() const;
  virtual KivInt getObjectiveCount() const { return 1; }
  // The header of a solution printout, without a final line break unless a quality report ends it.
  virtual void printHeader(std::ostream& os, bool withQuality) const;
  // Whether the solver extracted the extractable (false for null).
  virtual bool isExtracted(const KivExtractableI* extractable) const;

  // The schedule of the solution (0 or none here; the CP getter answers them). Interval values by
  // kind: 0 presence, 1 absence, 2 start, 3 end, 4 length, 5 size. The neighbour of an interval in a
  // sequence: the next one (the previous one when backward), the first (last) without an interval,
  // null at the end. Cumul and state function values by kind: 0 number of segments, 1 start,
  // 2 end, 3 value of segment argument, 4 value at the point argument.
  virtual bool hasScheduleValues() const { return false; }
  virtual KivInt getIntervalValue(KivIntervalVarI* interval, KivInt kind);
  virtual KivIntervalVarI* getSequenceNeighbour(KivIntervalSequenceVarI* sequence, KivIntervalVarI* interval,
                                                bool backward);
  virtual KivInt getCumulValue(KivCumulFunctionExprI* function, KivInt kind, KivInt argument);
  virtual KivInt getStateValue(KivStateFunctionExprI* function, KivInt kind, KivInt argument);
  // The intervals of the sequence in the solution's order, walked along getSequenceNeighbour;
  // KivWrongUsage "KivQelSolutionGetterI: cyclic order of sequence" for an order longer than the
  // sequence.
  void getSequenceOrder(KivIntervalSequenceVarI* sequence, std::vector<KivIntervalVarI*>& order);
  // The height of a cumul atom of a height range in the solution; false when none is known.
  virtual bool getAtomHeight(KivExtractableI* atom, KivInt& height);

  // The value of a variable the solver never received.
  static KivNum unextractedValue(KivNumVarI* variable);

  // The model evaluator of the environment reads this getter's solution while at least one
  // evaluation holds the bridge: the first acquire installs it, the last release removes it
  // (re-installing the evaluator's previous getter). Acquiring raises "INTERFACE_005" (after
  // counting the user) when no solution is available.
  void acquireBridge();
  void releaseBridge();
  // releaseBridge on a getter that may be null.
  static void releaseBridgeHandle(KivQelSolutionGetterI* getter);
  KivInt getBridgeUsers() const { return bridge_.users; }
  // The value of an expression under this solution, through the environment's model evaluator.
  KivInt evalIntExpr(KivIntExprI* expression);
  KivNum evalNumExpr(KivNumExprI* expression);

protected:
  // The first steps of every value operation: a model is required, a pending abort is raised.
  void checkValueRequest() const;
  // "GENERATE_206-ELEMENT_OBSOLETE_VAR" with the object's name, once per object, when allowed.
  void warnUnextracted(const KivExtractableI* object) const;

  // The model's solver carries the model as "__QEL_attached"; a sub-model skips the test.
  bool isAttached() const;

  KivAlgorithmI* algorithm_;
  KivQelModelI* model_;

private:
  KivQelSolutionBridgeSlot bridge_;
  // The objects warned about (memory of the environment).
  mutable KivEnvHashTable<void*, KivInt> reported_{getEnv(), 31, KivHashAddress, KivEqualAddresses};
};

// Holds one user of a getter's bridge for its lifetime (the user is given back also when acquiring
// raises because no solution is available).
class KivQelSolutionBridgeUse {
public:
  explicit KivQelSolutionBridgeUse(KivQelSolutionGetterI* getter);
  ~KivQelSolutionBridgeUse();
  KivQelSolutionBridgeUse(const KivQelSolutionBridgeUse&) = delete;
  KivQelSolutionBridgeUse& operator=(const KivQelSolutionBridgeUse&) = delete;

private:
  KivQelSolutionGetterI* getter_;
};

// Getter of a model without a solver-specific class: a solution when the solver's status is
// feasible or optimal.
class KivQelDefaultSolutionGetterI : public KivQelSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelDefaultSolutionGetterI)
public:
  using KivQelSolutionGetterI::KivQelSolutionGetterI;
  ~KivQelDefaultSolutionGetterI() override;

  bool hasSolution() const override;
  bool isIntermediate() const override { return true; }
  // The settings "names" and "warnings" on and room for more than one further warning.
  bool warnsUnextracted() const override;
};

// Getter of a model bound to the CP solver object: the default values, and the solver's objectives.
class KivQelCpSolutionGetterI : public KivQelDefaultSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelCpSolutionGetterI)
public:
  KivQelCpSolutionGetterI(KivEnvI* env, KivCPI* cp, KivQelModelI* model);
  ~KivQelCpSolutionGetterI() override;

  bool isIntermediate() const override { return false; }
  bool hasObjective() const override;
  KivNum getObjValue() const override;
  KivNum getObjValue(KivInt index) const override;
  // The schedule of the solver's solution; an object the solver never received answers its own
  // values (after a warning when allowed). Each first checks that a solution is available
  // ("INTERFACE_005").
  bool hasScheduleValues() const override { return true; }
  KivInt getIntervalValue(KivIntervalVarI* interval, KivInt kind) override;
  KivIntervalVarI* getSequenceNeighbour(KivIntervalSequenceVarI* sequence, KivIntervalVarI* interval,
                                        bool backward) override;
  KivInt getCumulValue(KivCumulFunctionExprI* function, KivInt kind, KivInt argument) override;
  KivInt getStateValue(KivStateFunctionExprI* function, KivInt kind, KivInt argument) override;
  bool getAtomHeight(KivExtractableI* atom, KivInt& height) override;

private:
  // The common first steps of the schedule's values: a solution, a model, no pending abort.
  void checkScheduleRequest() const;
  KivCPI* cp_;
};

// Getter of a model bound to the LP/MIP solver object.
class KivQelSorvoSolutionGetterI : public KivQelDefaultSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSorvoSolutionGetterI)
public:
  KivQelSorvoSolutionGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model);
  ~KivQelSorvoSolutionGetterI() override;

  bool hasSolution() const override;
  bool isIntermediate() const override { return false; }
  bool hasSlack(KivConstraintI* constraint) const override;
  KivNum getSlack(KivConstraintI* constraint) const override;
  bool hasDual(KivConstraintI* constraint) const override;
  KivNum getDual(KivConstraintI* constraint) const override;
  bool hasReducedCost(KivNumVarI* variable) const override;
  KivNum getReducedCost(KivNumVarI* variable) const override;
  bool hasObjective() const override;
  KivNum getObjValue() const override;
  using KivQelSolutionGetterI::getObjValue;
  // "solution (" the library's status text ")", then " with objective " and the objective.
  void printHeader(std::ostream& os, bool withQuality) const override;
  // Whether the solver's LP extractor holds the expression.
  bool isExtractedInLP(const KivExtractableI* expression) const;

protected:
  KivSorvoI* sorvo_;
};

// Getter of one solution of the LP/MIP solver's solution pool.
class KivQelSorvoSolutionPoolGetterI : public KivQelSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSorvoSolutionPoolGetterI)
public:
  KivQelSorvoSolutionPoolGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model);
  ~KivQelSorvoSolutionPoolGetterI() override;

  KivInt getPoolIndex() const { return poolIndex_; }
  void setPoolIndex(KivInt index) { poolIndex_ = index; }

  bool hasSolution() const override;
  // The pool solution's value of an extracted variable (integers rounded half away from zero);
  // the lower bound, without warning, of one the solver never received.
  KivInt getIntValue(KivIntExprI* expression) const override;
  KivNum getNumValue(KivNumExprI* expression) const override;
  bool hasSlack(KivConstraintI* constraint) const override;
  KivNum getSlack(KivConstraintI* constraint) const override;
  bool hasObjective() const override { return true; }
  KivNum getObjValue() const override;
  using KivQelSolutionGetterI::getObjValue;
  // "pool solution #" and the index, then " with objective " and the objective.
  void printHeader(std::ostream& os, bool withQuality) const override;

private:
  KivSorvoI* sorvo_;
  KivInt poolIndex_ = 0;
};

// The model object the solver carries as "__QEL_attached", or null.
KivQelModelI* KivQelGetAttachedModel(const KivAlgorithmI* algorithm);
// Makes the model the one attached to the solver.
void KivQelAttachModel(KivAlgorithmI* algorithm, KivQelModelI* model);
