// Engine pool operators: each makes one new solution from the parents in its input pool by
// returning a search goal that instantiates the solver's variables. Composite operators run two
// operators on the same parents or one under a search limit; a goal can stand as an operator. The
// operator processor turns an operator into a pool processor whose every step runs the operator's
// goal to its first solution and saves the assignment into its output. Everything lives on the
// solver's engine heap.
#pragma once

#include <cstdint>

#include "zovp/multipoint/processors/engine_pool_procs.h"

class KivCPI;
class KivSolutionI;
class KivKSRPoolOperatorI;
class ZovKSRGoalI;
class ZovKSRObjectName;
class ZovKSRSearchLimitI;
class ZovKSRSolutionPoolI;
class ZovManagerI;

class ZovKSRPoolOperatorI {
public:
  ZovKSRPoolOperatorI(KivCPI* solver, const char* name);
  virtual ~ZovKSRPoolOperatorI();
  virtual const char* getName() const { return "ZovKSRPoolOperator"; }
  virtual KivSolutionI* getPrototype() const { return nullptr; }
  // How many input solutions the operator needs.
  virtual std::int64_t getRequiredInput(std::int64_t count) const = 0;
  // The goal that builds the new assignment from the input pool.
  virtual ZovKSRGoalI* operate() = 0;

  // The prototype field, else getPrototype.
  KivSolutionI* findPrototype() const { return prototype_ ? prototype_ : getPrototype(); }
  KivCPI* getSolver() const { return solver_; }
  ZovManagerI* getManager() const;
  ZovKSRSolutionPoolI* getInputPool() const { return inputPool_; }
  KivSolutionI* getPrototypeField() const { return prototype_; }
  void setPrototype(KivSolutionI* prototype) { prototype_ = prototype; }
  KivKSRPoolOperatorI* getModelOperator() const { return modelOperator_; }
  void setModelOperator(KivKSRPoolOperatorI* model) { modelOperator_ = model; }
  // The given name, or null when unnamed.
  const char* getOwnName() const;
  void setName(const char* name);

private:
  KivCPI* solver_;
  KivSolutionI* prototype_ = nullptr;
  ZovKSRSolutionPoolI* inputPool_;
  KivKSRPoolOperatorI* modelOperator_ = nullptr;
  ZovKSRObjectName* name_ = nullptr;
};

class ZovKSRBinaryPoolOperatorI : public ZovKSRPoolOperatorI {
public:
  ZovKSRBinaryPoolOperatorI(ZovKSRPoolOperatorI* first, ZovKSRPoolOperatorI* second, const char* name);
  const char* getName() const override { return "ZovBinaryPoolOperator"; }
  std::int64_t getRequiredInput(std::int64_t count) const override;
  ZovKSRPoolOperatorI* getFirst() const { return first_; }
  ZovKSRPoolOperatorI* getSecond() const { return second_; }

private:
  ZovKSRPoolOperatorI* first_;
  ZovKSRPoolOperatorI* second_;
};

// The first operator, then the second, on the same parents.
class ZovKSRAndPoolOperatorI : public ZovKSRBinaryPoolOperatorI {
public:
  using ZovKSRBinaryPoolOperatorI::ZovKSRBinaryPoolOperatorI;
  const char* getName() const override;
  KivSolutionI* getPrototype() const override;
  ZovKSRGoalI* operate() override;
};

// The operator's goal under a search limit.
class ZovKSRLimitedPoolOperatorI : public ZovKSRPoolOperatorI {
public:
  ZovKSRLimitedPoolOperatorI(ZovKSRPoolOperatorI* op, ZovKSRSearchLimitI* searchLimit, const char* name)
      : ZovKSRPoolOperatorI(op->getSolver(), name), op_(op), searchLimit_(searchLimit) {}
  const char* getName() const override { return op_->getName(); }
  KivSolutionI* getPrototype() const override { return op_->findPrototype(); }
  std::int64_t getRequiredInput(std::int64_t count) const override { return op_->getRequiredInput(count); }
  ZovKSRGoalI* operate() override;
  ZovKSRPoolOperatorI* getOperator() const { return op_; }

private:
  ZovKSRPoolOperatorI* op_;
  ZovKSRSearchLimitI* searchLimit_;
};

// A goal that needs no parents.
class ZovKSRGoalAsPoolOperatorI : public ZovKSRPoolOperatorI {
public:
  ZovKSRGoalAsPoolOperatorI(KivCPI* solver, ZovKSRGoalI* goal, const char* name)
      : ZovKSRPoolOperatorI(solver, name), goal_(goal) {}
  const char* getName() const override { return "ZovGoalToOperator"; }
  std::int64_t getRequiredInput(std::int64_t) const override { return 0; }
  ZovKSRGoalI* operate() override { return goal_; }

private:
  ZovKSRGoalI* goal_;
};

// Each step runs the operator on the processor's input and saves the first solution found.
class ZovKSROperatorToPoolProcI : public ZovKSRPoolProcI {
public:
  ZovKSROperatorToPoolProcI(ZovKSRPoolOperatorI* op, const char* name);
  const char* getClassName() const override { return "ZovOperatorToProcessor"; }
  std::int64_t getRequiredInput(std::int64_t count) const override { return op_->getRequiredInput(count); }
  ZovKSRGoalI* process(std::int64_t count) override;
  // The operator's prototype, else the first input solution; Exception when there is neither.
  KivSolutionI* getPrototype();
  // The goal of one step: the operator's goal on the current input.
  ZovKSRGoalI* operateOnInput();
  // Saves the current assignment as a new solution into the output.
  void saveSolution();
  ZovKSRPoolOperatorI* getOperator() const { return op_; }

private:
  ZovKSRPoolOperatorI* op_;
};

// The goal running an operator's operate.
ZovKSRGoalI* ZovKSRPoolOperatorCallOperateWithEvents(ZovKSRPoolOperatorI* op);

// Makers; a null name leaves the object unnamed; empty arguments raise KivKSRIIMEmptyHandleException.
ZovKSRPoolOperatorI* ZovMakeAndPoolOperator(ZovKSRPoolOperatorI* first, ZovKSRPoolOperatorI* second, const char* name);
ZovKSRPoolOperatorI* ZovMakeLimitedPoolOperator(ZovKSRPoolOperatorI* op, ZovKSRSearchLimitI* searchLimit,
                                                const char* name);
ZovKSRPoolOperatorI* ZovMakeGoalAsPoolOperator(ZovKSRGoalI* goal, const char* name);
ZovKSRPoolProcI* ZovMakeOperatorToPoolProc(ZovKSRPoolOperatorI* op, const char* name);
