// The model-side objects of an evolutionary model: the common base with its display, components
// (encodings, decoders), encodings with their operator makers, evolvable encodings with their rate
// evaluators, named parameters with the evaluator that serves each of them, and the base of the
// factories that make an encoding for a model.
#pragma once

#include <iosfwd>

#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/processors/pool_processors.h"
#include "zovp/solver/cp.h"

class KivEAComponentI;
class KivEAParamI;
class KivEASavedElementI;
class KivSolutionI;
class KivArrayI;
class KivKSREASolverI;
class ZovEAEncodingI;

// The constants every object of an evolutionary model sees.
class KivEAConstants {
public:
  // A model component asked for in a solver that has no engine component for it.
  class NotExtractedException : public KivException {
  public:
    NotExtractedException() : KivException("EA: NotExtractedException") {}
  };
  // A kind text that names no kind and does not read as a number.
  class UnknownParameterEvaluatorException : public KivException {
  public:
    UnknownParameterEvaluatorException() : KivException("EA: UnknownParameterEvaluatorException") {}
  };
};

// Raised by makeSavedElement of an object that saves nothing in a solution.
class CannotCreateSavedElementException : public KivException {
public:
  CannotCreateSavedElementException() : KivException("CannotCreateSavedElementException") {}
};

class KivEAVisitorI {
public:
  virtual ~KivEAVisitorI();
  virtual void visitComponent(KivEAComponentI* component) = 0;
  virtual void visitParam(KivEAParamI* param) = 0;
};

class KivEAObjectI : public KivExtensibleRttiMemoryManagerObjectI, public KivEAConstants {
  KIV_RTTI_DECLARE(KivEAObjectI)
public:
  // A null name leaves the object unnamed.
  KivEAObjectI(KivGenAlloc* memoryManager, const char* name);
  ~KivEAObjectI() override;
  // What the object keeps in a solution; here none: CannotCreateSavedElementException.
  virtual KivEASavedElementI* makeSavedElement(KivGenAlloc* memoryManager);
  virtual void accept(KivEAVisitorI* visitor) = 0;
  // "#<", the class name, " ", the name or else the address, ">".
  virtual void display(std::ostream& os) const;
  const char* getName() const { return KivKSRPoolObjectName(this); }
};

class KivEAComponentI : public KivEAObjectI {
  KIV_RTTI_DECLARE(KivEAComponentI)
public:
  using KivEAObjectI::KivEAObjectI;
  ~KivEAComponentI() override;
  void accept(KivEAVisitorI* visitor) override { visitor->visitComponent(this); }
};

class KivEAEncodingI : public KivEAComponentI {
  KIV_RTTI_DECLARE(KivEAEncodingI)
public:
  using KivEAComponentI::KivEAComponentI;
  ~KivEAEncodingI() override;
  // The engine-side encoding.
  virtual ZovEAEncodingI* extract(KivKSREASolverI* eaSolver) = 0;
  virtual KivKSRPoolOperator makeRandomOperator(KivGenAlloc* memoryManager) = 0;
  virtual KivKSRPoolOperator makeMutationOperator(KivGenAlloc* memoryManager) = 0;
  virtual KivKSRPoolOperator makeCrossoverOperator(KivGenAlloc* memoryManager) = 0;
  virtual KivKSRPoolOperator makeLamarckOperator(KivGenAlloc* memoryManager) = 0;
  // `index`: where the solver records the operator.
  virtual KivKSRPoolOperator makeSynthesizeOperator(KivGenAlloc* memoryManager, std::int64_t index) = 0;
  // Appends the encoding's parameters; here none.
  virtual void collectParameters(KivArrayI* parameters);
  virtual void prepareSolution(KivKSREASolverI* eaSolver, KivSolutionI* solution, bool addVariables) = 0;
  virtual KivKSRGoalI* makeExecuteGoal(KivKSREASolverI* eaSolver) = 0;
  virtual void displaySolution(std::ostream& os, KivSolutionI* solution) const = 0;
  virtual std::int64_t getNumberOfGenes(KivKSREASolverI* eaSolver) const = 0;
  virtual double distance(KivSolutionI* a, KivSolutionI* b) const = 0;
  virtual std::int64_t getGenomeSize(KivSolutionI* solution) const = 0;

  // The operator every operator the encoding makes is combined with (none unless set).
  KivKSRPoolOperator getRestriction() const { return restriction_; }
  void setRestriction(const KivKSRPoolOperator& restriction) { restriction_ = restriction; }

protected:
  // The operator made, combined with the restriction when there is one (the restriction alone when
  // the maker gave none).
  KivKSRPoolOperator restrict(const KivKSRPoolOperator& made) const;

private:
  KivKSRPoolOperator restriction_;
};

class KivEAEvolvableEncodingI : public KivEAEncodingI {
  KIV_RTTI_DECLARE(KivEAEvolvableEncodingI)
public:
  using KivEAEncodingI::KivEAEncodingI;
  ~KivEAEvolvableEncodingI() override;

  KivKSRPoolOperator makeLamarck(KivGenAlloc* memoryManager) { return restrict(makeLamarckOperator(memoryManager)); }
  KivKSRPoolOperator makeMutation(KivGenAlloc* memoryManager) { return restrict(makeMutationOperator(memoryManager)); }
  KivKSRPoolOperator makeRandom(KivGenAlloc* memoryManager) { return restrict(makeRandomOperator(memoryManager)); }
  KivKSRPoolOperator makeCrossover(KivGenAlloc* memoryManager) {
    return restrict(makeCrossoverOperator(memoryManager));
  }
  KivKSRPoolOperator makeSynthesize(KivGenAlloc* memoryManager, std::int64_t index) {
    return restrict(makeSynthesizeOperator(memoryManager, index));
  }

  // The rate evaluators of the parameter texts "learn", "xover" and "mutate"; null until the model
  // is configured.
  KivKSREvaluatorI<KivCP>* learningRate = nullptr;
  KivKSREvaluatorI<KivCP>* crossoverRate = nullptr;
  KivKSREvaluatorI<KivCP>* mutationRate = nullptr;
};

class KivEAParamEvaluatorI;

// A named quantity of an evolutionary model, read on the running solver.
class KivEAParamI : public KivEAObjectI {
  KIV_RTTI_DECLARE(KivEAParamI)
public:
  KivEAParamI(KivGenAlloc* memoryManager, const char* name);
  // Deletes the parameter's evaluator.
  ~KivEAParamI() override;
  void accept(KivEAVisitorI* visitor) override { visitor->visitParam(this); }
  virtual double evaluate(const KivCP& solver) const = 0;
  virtual void hook() {}
  virtual double transform(double value) const { return value; }
  KivEAParamEvaluatorI* getEvaluator() const { return evaluator_; }

private:
  KivEAParamEvaluatorI* evaluator_;
};

// A parameter whose value can also be read from a stored solution.
class KivEAStoredParamI : public KivEAParamI {
  KIV_RTTI_DECLARE(KivEAStoredParamI)
public:
  using KivEAParamI::KivEAParamI;
  ~KivEAStoredParamI() override;
  virtual double getStoredValue(KivSolutionI* solution) const = 0;
};

// The evaluator of the solver whose value is its parameter's.
class KivEAParamEvaluatorI : public KivKSREvaluatorI<KivCP> {
  KIV_RTTI_DECLARE(KivEAParamEvaluatorI)
public:
  KivEAParamEvaluatorI(KivGenAlloc* memoryManager, const KivEAParamI* param)
      : KivKSREvaluatorI<KivCP>(memoryManager), param_(param) {}
  ~KivEAParamEvaluatorI() override;
  using KivKSREvaluatorI<KivCP>::compute;
  double compute(const KivCP& solver, void*, KivKSRCacheSet*) const override { return param_->evaluate(solver); }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override;
  const KivEAParamI* getParam() const { return param_; }

private:
  const KivEAParamI* param_;
};

// Makes an encoding for a model, or none.
class KivEAEncodingFactoryI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivEAEncodingFactoryI)
public:
  KivEAEncodingFactoryI(KivGenAlloc* memoryManager, const char* name);
  ~KivEAEncodingFactoryI() override;
  virtual KivEAEncodingI* makeEncoding(KivGenAlloc* allocator, void* settings, const KivCP& solver) = 0;
};
