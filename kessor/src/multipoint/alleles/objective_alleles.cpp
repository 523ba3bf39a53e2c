/*
 * Limits single criteria of the objective to one side of a value, and lets the evolutionary search
 * draw, mutate and learn such limits. An allele stores a criterion position, an integer code and a
 * direction; the factory turns the code into a value using the criterion's range, which it records
 * once at construction. Executing an allele wraps it in a goal that reads this value and adds the
 * matching constraint. Encoding and synthesis share one routine, which narrows the recorded ranges
 * with the objective values of solutions and places new cuts at random inside them.
 */
#include "zovp/multipoint/alleles/objective_alleles.h"

#include <cmath>
#include <ostream>

#include "kiv/objective.h"
#include "kiv/solution.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

namespace objective_alleles {

// Equal to 2^53 - 1. It bounds the draws of fresh codes, while mutation by bit flips is given the
// wider mask below.
constexpr std::int64_t CodeBound = 9007199254740991;
// Bits 0 to 62 of a code.
constexpr std::uint64_t CodeBits = 0x7FFFFFFFFFFFFFFFULL;

// Goal that adds the cut of one allele. It keeps only a pointer and reads criterion, value and
// direction when executed, so the allele must still exist at that time.
class ZovObjectiveCutGoalI : public ZovKSRGoalI {
public:
  ZovObjectiveCutGoalI(ZovManagerI* m, KivObjectiveAlleleI* allele) : ZovKSRGoalI(m), allele_(allele) {}
  ZovKSRGoalI* execute() override {
    KivObjectiveAlleleFactoryI* factory = allele_->objectiveFactory();
    ZovKSRFloatExpI* e = factory->getExpression(allele_->getObjective());
    const double value = allele_->getValue();
    // A direction other than AtMost is treated as a lower bound.
    return ZovGoalAddConstraint(allele_->getDirection() == KivObjectiveAlleleI::AtMost ? ZovKSRLeFloatCst(e, value)
                                                                                       : ZovKSRGeFloatCst(e, value));
  }

protected:
  const char* getClassText() const override { return "ZovObjectiveCutGoal"; }

private:
  KivObjectiveAlleleI* allele_;
};

}  // namespace objective_alleles

ZovKSRGoalI* ZovObjectiveCutGoal(KivCPI* solver, KivObjectiveAlleleI* allele) {
  ZovManagerI* m = solver->getManager();
  return m->make<objective_alleles::ZovObjectiveCutGoalI>(m, allele);
}

// ---------------------------------------------------------------------------------------------
// Allele

KivObjectiveAlleleI::KivObjectiveAlleleI(KivObjectiveAlleleFactoryI* factory, std::int64_t objective,
                                         std::uint64_t code, std::int64_t direction)
    : KivAlleleI(factory), objective_(objective), code_(code), direction_(direction) {}

KivObjectiveAlleleI::~KivObjectiveAlleleI() = default;

KivObjectiveAlleleFactoryI* KivObjectiveAlleleI::objectiveFactory() const {
  return static_cast<KivObjectiveAlleleFactoryI*>(getFactory());
}

double KivObjectiveAlleleI::getValue() const {
  const KivObjectiveAlleleFactoryI* factory = objectiveFactory();
  const double lo = factory->getLow(objective_);
  const double hi = factory->getHigh(objective_);
  // The fraction is at least 0 and below 1, so the low end can be reached but the high end cannot.
  // With a range of 10 to 20 and 20 steps, code 47 gives 47 % 20 = 7, a fraction of 0.35 and the
  // value 13.5.
  return lo + (hi - lo) * factory->fractionOf(objective_, code_);
}

void KivObjectiveAlleleI::display(std::ostream& os) const {
  const double value = getValue();
  os << "objective(" << objective_ << ", ";
  // Negative values are written truncated towards zero with their sign.
  if (value >= 0)
    os << static_cast<std::uint64_t>(value);
  else
    os << static_cast<std::int64_t>(value);
  os << ")@" << getPhase();
}

// Changes criterion, code and direction by separate draws, and returns the allele itself when all
// three come out as before.
KivAlleleI* KivObjectiveAlleleI::mutate() {
  KivObjectiveAlleleFactoryI* factory = objectiveFactory();
  KivCPI* solver = factory->getSolver();
  const double p = factory->mutationProbability();
  const auto count = static_cast<std::int64_t>(factory->getSize());
  // The offset is at least 1 and at most count - 1, so a change of criterion cannot land on the
  // old one. With count 4 and criterion 2, a draw of 1 gives (1 + 2 + 1) % 4 = 0.
  const std::int64_t k =
      KivAlleleHappens(solver, p) ? (KivAlleleRandom(solver, count - 1) + objective_ + 1) % count : objective_;
  // A code only has meaning against the range of its criterion. Flipping bits is therefore kept
  // for an unchanged criterion, and a new criterion gets a fresh code.
  const std::uint64_t code = k == objective_
                                 ? factory->flipBits(code_, p, objective_alleles::CodeBits)
                                 : static_cast<std::uint64_t>(KivAlleleRandom(solver, objective_alleles::CodeBound));
  const auto direction = static_cast<std::int64_t>(factory->mutateIndex(static_cast<std::uint64_t>(direction_), p, 2));
  if (k == objective_ && code == code_ && direction == direction_) return this;
  return factory->makeAllele(k, code, direction);
}

int KivObjectiveAlleleI::execute(int restore) {
  KivObjectiveAlleleFactoryI* factory = objectiveFactory();
  // The goal points back to this allele, so the value is worked out while the goal runs.
  return KivAlleleExecuteUnderLimit(factory->alleleContext(), ZovObjectiveCutGoal(factory->getSolver(), this), restore);
}

// ---------------------------------------------------------------------------------------------
// Factory

KivAlleleFactoryI* KivMakeObjectiveFactory(const KivAlleleFactoryArgs& args) {
  return new (args.memoryManager)
      KivObjectiveAlleleFactoryI(args.memoryManager, args.solver, args.encoding, args.solver->getObjective());
}

KivObjectiveAlleleFactoryI::KivObjectiveAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver,
                                                       ZovEATreeEncodingI* encoding, const ZovKSRObjective* objective)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      objective_(objective),
      count_(0),
      expressions_(memoryManager),
      lows_(memoryManager),
      highs_(memoryManager),
      tolerance_(ZovParameterValue(solver, ZovParamOptimalityTolerance, 1e-9)) {
  // Keeps the leading criteria that still have an open range. Ranges 0 to 5, 3 to 3 and 1 to 9
  // leave only the first. Because the loop stops instead of skipping, position k here is also the
  // criterion's index in the objective, which generate relies on when it reads v[k]. Without an
  // objective the count stays 0.
  for (std::int64_t k = 0; objective && k < objective->getCount(); ++k) {
    ZovKSRFloatExpI* e = objective->getCriterion(k);
    const double lo = e->getMin();
    const double hi = e->getMax();
    if (lo == hi) break;
    expressions_.push(e);
    // The bounds are copied, so a code keeps standing for the same value even if the search later
    // tightens the expression.
    lows_.push(lo);
    highs_.push(hi);
    ++count_;
  }
}

KivObjectiveAlleleFactoryI::~KivObjectiveAlleleFactoryI() = default;

KivAlleleI* KivObjectiveAlleleFactoryI::makeAllele(std::int64_t objective, std::uint64_t code, std::int64_t direction) {
  return new (this) KivObjectiveAlleleI(this, objective, code, direction);
}

std::uint64_t KivObjectiveAlleleFactoryI::stepsOf(std::int64_t k) const {
  // Rounding up makes a step no wider than the tolerance, and gives even a range narrower than the
  // tolerance one step. A range of 1 with tolerance 0.3 has 4 steps.
  return static_cast<std::uint64_t>(std::ceil((highs_.at(k) - lows_.at(k)) / tolerance_));
}

double KivObjectiveAlleleFactoryI::fractionOf(std::int64_t k, std::uint64_t code) const {
  // Taking the remainder lets an arbitrary code be decoded, and many codes share one value. The
  // test for zero steps avoids a division by zero.
  const std::uint64_t d = stepsOf(k);
  return d == 0 ? 0.0 : static_cast<double>(code % d) / static_cast<double>(d);
}

std::uint64_t KivObjectiveAlleleFactoryI::codeOf(std::int64_t k, double t) const {
  const double lo = lows_.at(k);
  const double hi = highs_.at(k);
  const double x = std::floor((t - lo) / (hi - lo) * static_cast<double>(stepsOf(k)));
  // A target at or below the low end gets code 0, which also keeps a negative number out of the
  // unsigned conversion.
  return x <= 0 ? 0 : static_cast<std::uint64_t>(x);
}

KivAlleleI* KivObjectiveAlleleFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  const double u = solver->getRandom()->nextDouble();
  const auto code = static_cast<std::uint64_t>(KivAlleleRandom(solver, objective_alleles::CodeBound));
  const std::int64_t k = KivAlleleRandom(solver, count_);
  return makeAllele(k, code, u < 0.5 ? KivObjectiveAlleleI::AtMost : KivObjectiveAlleleI::AtLeast);
}

void KivObjectiveAlleleFactoryI::generate(void* pool, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                                          std::int64_t locus) {
  auto* solutions = static_cast<KivKSRSolutionPoolI*>(pool);
  const std::int64_t s = solutions ? solutions->getSize() : 0;
  if (s == 0) return;
  KivCPI* solver = getSolver();
  ZovEADoublingArray<double> lo(getMemoryManagerImpl());
  ZovEADoublingArray<double> hi(getMemoryManagerImpl());
  // Working copies of the recorded ranges, so what the solutions teach in this call does not alter
  // how codes are decoded.
  for (std::int64_t k = 0; k < count_; ++k) {
    lo.push(lows_.at(k));
    hi.push(highs_.at(k));
  }
  for (std::int64_t i = 0; i < s; ++i) {
    const KivSolution solution = solutions->getSolution(i);
    KivObjectiveI* own = solution.getImpl()->getObjective();
    if (!own) continue;
    const ZovKSRObjectiveValue v = objective_->getValueOfSolution(solution, KivObjective(own));
    // The loop below reads v[k] for each kept criterion, so a solution valued on fewer criteria is
    // passed over.
    if (v.getCount() < count_) continue;
    // A solution without a record of the evolutionary search counts as feasible.
    const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution.getImpl());
    const bool feasible = !data || data->feasible;
    for (std::int64_t k = 0; k < count_; ++k) {
      if (feasible)
        hi.at(k) = v[k] < hi.at(k) ? v[k] : hi.at(k);
      else
        lo.at(k) = v[k] < hi.at(k) ? v[k] : hi.at(k);
    }
  }
  for (std::int64_t k = 0; k < count_; ++k)
    for (std::int64_t f = 0; f < count; ++f) {
      if (lo.at(k) > lows_.at(k)) {
        const double t = lows_.at(k) + solver->getRandom()->nextDouble() * (lo.at(k) - lows_.at(k));
        KivEAAppendLeaf(this, &forests[f], locus, makeAllele(k, codeOf(k, t), KivObjectiveAlleleI::AtLeast));
      }
      // A cut from above is made only if a feasible solution improved on the recorded high end.
      // With a range of 0 to 100 and feasible values 40 and 60, hi becomes 40, and a draw of 0.25
      // puts the target at 10. The draw is repeated for each forest, so forests can receive
      // different cuts.
      if (hi.at(k) < highs_.at(k)) {
        const double t = lows_.at(k) + solver->getRandom()->nextDouble() * (hi.at(k) - lows_.at(k));
        KivEAAppendLeaf(this, &forests[f], locus, makeAllele(k, codeOf(k, t), KivObjectiveAlleleI::AtMost));
      }
    }
}

void KivObjectiveAlleleFactoryI::encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
  // A single forest is passed as an array of length one.
  generate(pool, forest, 1, locus);
}

void KivObjectiveAlleleFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                            std::int64_t count, std::int64_t locus) {
  // Wrapping the solution in a temporary pool lets synthesis use the same routine as encoding.
  KivKSRSolutionPoolI pool(getMemoryManagerImpl());
  pool.add(KivSolution(solution));
  generate(&pool, forests, count, locus);
  pool.clear();
}
