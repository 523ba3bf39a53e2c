// The measurements of a decoding that the evolutionary search logs and learns from (how much of the
// model the genes and the completion bound, how many fails it took, how the genes fared, how much
// they reduced the search space), the evaluators of solutions and solvers that read the same
// records, and the visitor that extracts a model's components into an evolutionary solver.
#pragma once

#include <cstdint>

#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/model/ea_objects.h"

class KivCPI;
class KivKSREASettings;
class KivKSREASolutionDataI;
class KivEAIncompleteDecoderI;

// The counts a decoding is measured by, read from the live solver or from a solution's record.
// A count that cannot be had (no running evolutionary solver, no record) is not-a-number.
struct KivEADecodingCounts {
  double bound;
  double unbound;
  double feasible;
  double fails;
  double intronGenes;
  double failingGenes;
  double reducingGenes;
  double searchSpaceReduction;

  // The decoding under way: unbound = the current search size, bound = the model size less it,
  // and the rest from the solver's current evolutionary solver.
  static KivEADecodingCounts live(KivCPI* solver);
  // The counts stored in the solution's evolutionary record.
  static KivEADecodingCounts stored(const KivSolutionI* solution);
};

// A feature: one quantity of the counts, the same rule for the live solver and a stored solution.
class KivEADecodingFeatureI : public KivEAStoredParamI {
  KIV_RTTI_DECLARE(KivEADecodingFeatureI)
public:
  using Rule = double (*)(const KivEADecodingCounts&);
  KivEADecodingFeatureI(KivGenAlloc* memoryManager, const char* name, Rule rule)
      : KivEAStoredParamI(memoryManager, name), rule_(rule) {}
  ~KivEADecodingFeatureI() override;
  double evaluate(const KivCP& solver) const override;
  double getStoredValue(KivSolutionI* solution) const override;

private:
  Rule rule_;
};

#define KIV_EA_DECODING_FEATURE(Class)          \
  class Class : public KivEADecodingFeatureI {  \
    KIV_RTTI_DECLARE(Class)                     \
  public:                                       \
    explicit Class(KivGenAlloc* memoryManager); \
    ~Class() override;                          \
  };
// "completion": bound / (bound + unbound).
KIV_EA_DECODING_FEATURE(KivEANumberOfBoundVarsFeatureI)
// "unbound": unbound / (bound + unbound).
KIV_EA_DECODING_FEATURE(KivEANumberOfUnboundVarsFeatureI)
// "feasible": the feasible flag.
KIV_EA_DECODING_FEATURE(KivEAFeasibleFeatureI)
// "failCount": the fails since the completion started.
KIV_EA_DECODING_FEATURE(KivEANumberOfFailsFeatureI)
// "intronGenes", "failingGenes", "reducingGenes": the share of the genes of that kind among all
// executed genes (not-a-number when none was executed).
KIV_EA_DECODING_FEATURE(KivEANumberOfIntronGenesFeatureI)
KIV_EA_DECODING_FEATURE(KivEANumberOfFailingGenesFeatureI)
KIV_EA_DECODING_FEATURE(KivEANumberOfReducingGenesFeatureI)
// "searchSpace": the log search space at the decoding's start less the current one.
KIV_EA_DECODING_FEATURE(KivEALogSearchSpaceReductionI)
#undef KIV_EA_DECODING_FEATURE

// "objective": the solver's objective value; on a stored solution the settings' objective value
// evaluator when they hold one, else the solution's saved objective value.
class KivEAObjectiveFeatureI : public KivEAStoredParamI {
  KIV_RTTI_DECLARE(KivEAObjectiveFeatureI)
public:
  KivEAObjectiveFeatureI(KivGenAlloc* memoryManager, const KivKSREASettings* settings);
  ~KivEAObjectiveFeatureI() override;
  double evaluate(const KivCP& solver) const override;
  double getStoredValue(KivSolutionI* solution) const override;

private:
  const KivKSREASettings* settings_;
};

// The nine features of a decoder, in their order (the objective one only when the settings' CP
// solver has an objective); owned: deleted with the holder.
class KivEADecoderFeatures {
public:
  static constexpr int Count = 9;
  static constexpr int ObjectiveIndex = 4;
  KivEADecoderFeatures(KivGenAlloc* memoryManager, const KivKSREASettings* settings);
  ~KivEADecoderFeatures();
  KivEADecoderFeatures(const KivEADecoderFeatures&) = delete;
  KivEADecoderFeatures& operator=(const KivEADecoderFeatures&) = delete;
  // Appends the features present, in order.
  void collect(KivArrayI* parameters) const;
  // Feature i in the order above, or null (the objective one of a model without objective).
  KivEAStoredParamI* get(int i) const { return features_[i]; }

private:
  KivEAStoredParamI* features_[Count] = {};
};

// Offers a model's components to the solver: each one not yet extracted into it is extracted once
// and recorded in the solver's component table. Lives on the stack for one extraction.
class KivEAExtractVisitorI : public KivEAVisitorI {
public:
  explicit KivEAExtractVisitorI(KivKSREASolverI* eaSolver) : eaSolver_(eaSolver) {}
  ~KivEAExtractVisitorI() override;
  void visitComponent(KivEAComponentI* component) override;
  void visitParam(KivEAParamI*) override {}

private:
  KivKSREASolverI* eaSolver_;
};

// The engine twin of a model component: its encoding's when it is one, else its decoder's.
ZovEAComponentI* KivEAExtractComponent(KivEAComponentI* component, KivKSREASolverI* eaSolver);

// The objective value of a solution as the evolutionary solver ranks it: the settings' objective
// value evaluator when set, else the value of the given criterion (the first by default) in the
// objective's value vector of the solution (the saved value times the sense) negated for a
// maximised objective, that is the saved value of the criterion; not-a-number when the solution
// saved no value of it.
double KivEASolutionObjectiveValue(const KivKSREASolverI* eaSolver, KivSolutionI* solution, std::int64_t criterion = 0);

// ---- evaluators ----------------------------------------------------------------------------------

// The number of bound variables stored with a solution, as its decoder reads it.
class KivEACompletionEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEACompletionEvaluatorI, KivKSREvaluatorI<KivSolution>> {
  KIV_RTTI_DECLARE(KivEACompletionEvaluatorI)
public:
  KivEACompletionEvaluatorI(KivGenAlloc* memoryManager, const KivEAIncompleteDecoderI* decoder)
      : KivKSRCopiedEvaluatorI(memoryManager), decoder_(decoder) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& solution, void*, KivKSRCacheSet*) const override;

private:
  const KivEAIncompleteDecoderI* decoder_;
};

// The feasible flag stored with a solution (0 or 1).
class KivEAFeasibilityEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEAFeasibilityEvaluatorI, KivKSREvaluatorI<KivSolution>> {
  KIV_RTTI_DECLARE(KivEAFeasibilityEvaluatorI)
public:
  using KivKSRCopiedEvaluatorI::KivKSRCopiedEvaluatorI;
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& solution, void*, KivKSRCacheSet*) const override;
};

// KivEASolutionObjectiveValue of the solution under the solver.
class KivEASolutionObjectiveEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivEASolutionObjectiveEvaluatorI, KivKSREvaluatorI<KivSolution>> {
  KIV_RTTI_DECLARE(KivEASolutionObjectiveEvaluatorI)
public:
  KivEASolutionObjectiveEvaluatorI(KivGenAlloc* memoryManager, const KivKSREASolverI* eaSolver,
                                   std::int64_t criterion = 0)
      : KivKSRCopiedEvaluatorI(memoryManager), eaSolver_(eaSolver), criterion_(criterion) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& solution, void*, KivKSRCacheSet*) const override;

private:
  const KivKSREASolverI* eaSolver_;
  std::int64_t criterion_;
};

// The objective order of solutions by the spans their criteria had when they were stored (kept in
// their records): criterion by criterion, the lower span first, a criterion
// deciding only where the two spans lie apart. A float criterion fixed within its precision spans a
// rounding step or more, and the same value reached again may span another one: ordered by the
// saved values alone, it passed for an improvement on itself. Two solutions that do not both hold
// spans of the criteria are ordered by `byValue` (shared, not owned).
class KivEASolutionObjectiveSpanComparatorI : public KivKSRComparatorI<KivSolution> {
  KIV_RTTI_DECLARE(KivEASolutionObjectiveSpanComparatorI)
public:
  // Orders by the first `count` criteria.
  KivEASolutionObjectiveSpanComparatorI(KivGenAlloc* memoryManager, const KivKSRComparatorI<KivSolution>* byValue,
                                        std::int64_t count)
      : KivKSRComparatorI<KivSolution>(memoryManager), byValue_(byValue), count_(count) {}
  using KivKSRComparatorI<KivSolution>::compare;
  int compare(const KivSolution& a, const KivSolution& b, void* context, KivKSRCacheSet* cacheSet) const override;
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    return byValue_->clearCache(cacheSet, element);
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivEASolutionObjectiveSpanComparatorI(memoryManager, byValue_, count_);
  }

private:
  const KivKSRComparatorI<KivSolution>* byValue_;
  std::int64_t count_;
};

// The encoding's number of genes under the CP solver's current evolutionary solver.
class KivEAEncodingGetNumberOfGenesI
    : public KivKSRCopiedEvaluatorI<KivEAEncodingGetNumberOfGenesI, KivKSREvaluatorI<KivCP>> {
  KIV_RTTI_DECLARE(KivEAEncodingGetNumberOfGenesI)
public:
  KivEAEncodingGetNumberOfGenesI(KivGenAlloc* memoryManager, const KivEAEncodingI* encoding)
      : KivKSRCopiedEvaluatorI(memoryManager), encoding_(encoding) {}
  using KivKSREvaluatorI<KivCP>::compute;
  double compute(const KivCP& solver, void*, KivKSRCacheSet*) const override;

private:
  const KivEAEncodingI* encoding_;
};

struct KivEACompletionEvaluator {
  static KivEACompletionEvaluatorI* create(KivGenAlloc* memoryManager, const KivEAIncompleteDecoderI* decoder);
};
struct KivEAFeasibilityEvaluator {
  static KivEAFeasibilityEvaluatorI* create(KivGenAlloc* memoryManager);
};
struct KivEASolutionObjectiveEvaluator {
  static KivEASolutionObjectiveEvaluatorI* create(KivGenAlloc* memoryManager, const KivKSREASolverI* eaSolver,
                                                  std::int64_t criterion = 0);
};
struct KivEAEncodingGetNumberOfGenes {
  static KivEAEncodingGetNumberOfGenesI* create(KivGenAlloc* memoryManager, const KivEAEncodingI* encoding);
};
