// Pool processors and pool operators as the model describes them: processors move solutions from
// an input pool to an output pool and are composed into chains, fed through tees and chosen among
// alternatives; operators make new solutions by running search goals. These objects only describe
// a network; the operator factory wraps every operator of the evolutionary search the same way.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/solution.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"

class KivCPI;
class KivEnvI;
class KivKSRGoalI;
class ZovKSRSearchLimitI;
class ZovKSRPoolProcI;
class ZovKSRPoolOperatorI;

// A search limit of the model, made into an engine limit for a solver.
class KivSearchLimitI {
public:
  virtual ~KivSearchLimitI();
  virtual ZovKSRSearchLimitI* extract(KivCPI* solver) const = 0;
};

class KivKSRPoolProcI;
class KivKSRPoolOperatorI;

// Handles holding one pointer to the description.
class KivKSRPoolProc {
public:
  KivKSRPoolProc(KivKSRPoolProcI* impl = nullptr) : impl_(impl) {}
  KivKSRPoolProcI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivKSRPoolProcI* impl_;
};

class KivKSRPoolOperator {
public:
  KivKSRPoolOperator(KivKSRPoolOperatorI* impl = nullptr) : impl_(impl) {}
  KivKSRPoolOperatorI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivKSRPoolOperatorI* impl_;
};

using KivKSRPoolProcArray = KivHandleArray<KivKSRPoolProc>;

// The default visitor of arrays of processors: the processors in index order (an empty handle
// counts as an empty array).
const KivKSRDefaultVisitorI<KivKSRPoolProc, KivKSRPoolProcArray>* getDefaultPoolProcArrayVisitor();

// The object's name, or null.
const char* KivKSRPoolObjectName(const KivExtensibleRttiMemoryManagerObjectI* object);

class KivKSRPoolProcI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRPoolProcI)
public:
  explicit KivKSRPoolProcI(KivGenAlloc* memoryManager) : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {}
  ~KivKSRPoolProcI() override;
  // The name, else the default name, else "KivKSRPoolProcI".
  virtual void display(std::ostream& os) const;
  virtual const char* getDefaultName() const;
  const char* getName() const { return KivKSRPoolObjectName(this); }
  // This processor followed by an at-least processor of the width, under this processor's name.
  KivKSRPoolProc atLeast(std::int64_t width);
  // The engine processor for a solver (engine_pool_procs.h); a class without one raises
  // KivKSRIIM::RawException.
  virtual ZovKSRPoolProcI* extract(KivCPI* solver) const;

  // The most iterations its engine processor may run; -1: no limit.
  std::int64_t iterationLimit = -1;
};

class KivKSRPoolOperatorI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRPoolOperatorI)
public:
  explicit KivKSRPoolOperatorI(KivGenAlloc* memoryManager) : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {}
  ~KivKSRPoolOperatorI() override;
  virtual const char* getDefaultName() const;
  const char* getName() const { return KivKSRPoolObjectName(this); }
  // A processor around this operator, under this operator's name.
  KivKSRPoolProc toProcessor();
  // The engine operator for a solver (engine_pool_operators.h); a class without one raises
  // KivKSRIIM::RawException.
  virtual ZovKSRPoolOperatorI* extract(KivCPI* solver) const;

  // The kind of solution the engine operator makes; null: none given.
  KivSolutionI* prototype = nullptr;
};

class KivKSRAtLeastPoolProcI : public KivKSRPoolProcI {
public:
  KivKSRAtLeastPoolProcI(KivGenAlloc* memoryManager, std::int64_t width)
      : KivKSRPoolProcI(memoryManager), width(width) {}
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivKSRAtLeastPoolProc"; }
  std::int64_t width;
};

class KivKSRChainPoolProcI : public KivKSRPoolProcI {
public:
  KivKSRChainPoolProcI(KivGenAlloc* memoryManager, KivKSRPoolProcI* first, KivKSRPoolProcI* second)
      : KivKSRPoolProcI(memoryManager), first(first), second(second) {}
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivKSRChainPoolProc"; }
  KivKSRPoolProcI* first;
  KivKSRPoolProcI* second;
};

class KivKSRSolutionTeePoolProcI : public KivKSRPoolProcI {
public:
  KivKSRSolutionTeePoolProcI(KivGenAlloc* memoryManager, KivKSRAnyPoolI* pool)
      : KivKSRPoolProcI(memoryManager), pool(pool) {}
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivKSRSolutionTeePoolProc"; }
  KivKSRAnyPoolI* pool;
};

// Chooses one of the processors with a selector of processors.
class KivKSRSelectProcessorI : public KivKSRPoolProcI {
public:
  KivKSRSelectProcessorI(KivGenAlloc* memoryManager, KivKSRPoolProcArray processors, const KivKSRAnySelectorI* selector)
      : KivKSRPoolProcI(memoryManager), processors(processors), selector(selector) {}
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivSelectProcessor"; }
  KivKSRPoolProcArray processors;
  const KivKSRAnySelectorI* selector;
};

// Selects solutions of its input with a selector of solutions; a withoutReplacement marker asks for
// selection without replacement.
class KivKSRSelectSolutionsI : public KivKSRPoolProcI {
  KIV_RTTI_DECLARE(KivKSRSelectSolutionsI)
public:
  KivKSRSelectSolutionsI(KivGenAlloc* memoryManager, const KivKSRAnySelectorI* selector, const void* withoutReplacement)
      : KivKSRPoolProcI(memoryManager), selector(selector), withoutReplacement(withoutReplacement) {}
  ~KivKSRSelectSolutionsI() override;
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivPoolProc"; }
  const KivKSRAnySelectorI* selector;
  const void* withoutReplacement;
};

class KivKSROperatorToProcessorI : public KivKSRPoolProcI {
public:
  KivKSROperatorToProcessorI(KivGenAlloc* memoryManager, KivKSRPoolOperatorI* op)
      : KivKSRPoolProcI(memoryManager), op(op) {}
  ZovKSRPoolProcI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override;
  KivKSRPoolOperatorI* op;
};

class KivKSRBinaryPoolOperatorI : public KivKSRPoolOperatorI {
public:
  KivKSRBinaryPoolOperatorI(KivGenAlloc* memoryManager, KivKSRPoolOperatorI* first, KivKSRPoolOperatorI* second)
      : KivKSRPoolOperatorI(memoryManager), first(first), second(second) {}
  const char* getDefaultName() const override { return "KivKSRBinaryPoolOperator"; }
  KivKSRPoolOperatorI* first;
  KivKSRPoolOperatorI* second;
};

// Runs the first operator, then the second; an operand that is a plain goal leaves the other's name.
class KivKSRAndPoolOperatorI : public KivKSRBinaryPoolOperatorI {
public:
  using KivKSRBinaryPoolOperatorI::KivKSRBinaryPoolOperatorI;
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override;
};

class KivKSRLimitedPoolOperatorI : public KivKSRPoolOperatorI {
public:
  KivKSRLimitedPoolOperatorI(KivGenAlloc* memoryManager, KivKSRPoolOperatorI* op, const KivSearchLimitI* searchLimit)
      : KivKSRPoolOperatorI(memoryManager), op(op), searchLimit(searchLimit) {}
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override;
  KivKSRPoolOperatorI* op;
  const KivSearchLimitI* searchLimit;
};

class KivKSRGoalAsPoolOperatorI : public KivKSRPoolOperatorI {
public:
  KivKSRGoalAsPoolOperatorI(KivGenAlloc* memoryManager, KivKSRGoalI* goal)
      : KivKSRPoolOperatorI(memoryManager), goal(goal) {}
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override;
  const char* getDefaultName() const override { return "KivGoalToOperator"; }
  KivKSRGoalI* goal;
};

// The recipe that wraps every operator of the evolutionary search: a prefix run before it, a
// suffix run after it, a search limit over the whole and the prototype of the solutions it makes.
class KivKSRPoolOperatorFactoryI : public KivExtensibleRttiMemoryManagerObjectI {
public:
  explicit KivKSRPoolOperatorFactoryI(KivGenAlloc* memoryManager)
      : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {}
  // A new factory on the memory manager with the same four fields.
  virtual KivKSRPoolOperatorFactoryI* copy(KivGenAlloc* memoryManager) const;
  // The wrapped operator, always a new object, named name (null: the operator's name).
  KivKSRPoolOperator make(const KivKSRPoolOperator& op, const char* name) const;

  KivSolutionI* prototype = nullptr;
  const KivSearchLimitI* searchLimit = nullptr;
  KivKSRPoolOperatorI* prefix = nullptr;
  KivKSRPoolOperatorI* suffix = nullptr;
};

// The makers; each raises KivKSRIIMEmptyHandleException on an empty argument before allocating.
KivKSRPoolProc KivKSRTee(const KivKSRSolutionPool& pool);
KivKSRPoolProc makeChain(const KivKSRPoolProc& first, const KivKSRPoolProc& second, const char* name);
KivKSRPoolProc makeAtLeast(const KivKSRPoolProc& processor, std::int64_t width, const char* name);
KivKSRPoolProc makeAtLeastPoolProc(const KivMemoryManager& memoryManager, std::int64_t width, const char* name);
KivKSRPoolProc makeOperatorToProcessor(const KivKSRPoolOperator& op, const char* name);
KivKSRPoolProc makeSelectProcessor(const KivMemoryManager& memoryManager, const KivKSRPoolProcArray& processors,
                                   const KivKSRAnySelectorI* selector, const char* name);
KivKSRPoolProc makeSelectSolutions(const KivMemoryManager& memoryManager, const KivKSRAnySelectorI* selector,
                                   const void* withoutReplacement);
KivKSRPoolOperator makeAnd(const KivKSRPoolOperator& first, const KivKSRPoolOperator& second);
KivKSRPoolOperator makeLimited(const KivMemoryManager& memoryManager, const KivKSRPoolOperator& op,
                               const KivSearchLimitI* searchLimit, const char* name);
KivKSRPoolOperator makeGoalAsOperator(KivKSRGoalI* goal);
KivKSRPoolOperatorFactoryI* makePoolOperatorFactory(const KivMemoryManager& memoryManager);
