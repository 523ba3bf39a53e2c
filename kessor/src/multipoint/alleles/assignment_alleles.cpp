// Assignment alleles and their factory.
#include "zovp/multipoint/alleles/assignment_alleles.h"

#include <ostream>

#include "kiv/saved_vars.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/alleles/assignment_codes.h"
#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/alleles/set_near_goals.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/int_var_goals.h"

namespace {

constexpr std::uint64_t assignmentSmallBound = 2147483647;
constexpr std::uint64_t assignmentLargeBound = 9007199254740991;
// Indexed by encoding number, where 2 is the one stored as a Gray code. Display prints only the
// first letter, and takes the index modulo 3 because the two-bit field could also hold 3.
const char* const assignmentEncodingNames[] = {"DISCRETE", "BINARY", "GRAY"};
// Indexed by relation number, so the order must match it. The last entry is drawn only when the
// factory allows approximate assignment.
const char* const assignmentRelationTexts[] = {"=", "<=", ">=", "~="};

// Counterpart of KivAssignmentReadCode: only encoding 2 changes the stored bits. With the usual
// reflected Gray code, index 5 (101) is stored as 7 (111) and read back as 5.
std::uint64_t assignmentWriteIndex(std::int32_t encoding, std::uint64_t index) {
  return encoding == 2 ? KivGenomeAllocatorI::grayEncode(index) : index;
}

std::int32_t assignmentDraw(KivCPI* solver, std::int64_t n) {
  return static_cast<std::int32_t>(KivAlleleRandom(solver, n));
}

// The goal of a relation between the engine variable and the value.
ZovKSRGoalI* assignmentGoal(KivCPI* solver, std::int32_t relation, ZovKSRIntVarI* x, std::int64_t v) {
  switch (relation) {
    case KivKSREAAssignmentI::AtMost:
      return ZovGoalAddConstraint(ZovKSRLeCst(x, v));
    case KivKSREAAssignmentI::AtLeast:
      return ZovGoalAddConstraint(ZovKSRGeCst(x, v));
    case KivKSREAAssignmentI::Nearest:
      return ZovSetNearest(solver, x, v);
    default:
      return ZovKSRSetValue(x, v);
  }
}

// The solutions of an encode pool.
KivSolutionI* assignmentSolution(const KivKSRAnyPoolI* pool, std::int64_t i) {
  return static_cast<KivSolutionI*>(pool->get(i));
}

// A variable that the solution does not save counts as not fixed, just like one saved with a
// range.
bool assignmentFixedIn(const KivSolutionI* solution, const KivNumVarI* x) {
  const KivSavedNumVarI* saved = solution->getSavedNumVar(x);
  return saved && saved->getMin() == saved->getMax();
}

}  // namespace

// ---- the allele ------------------------------------------------------------------------------

KivKSREAAssignmentI::KivKSREAAssignmentI(KivKSREAAssignmentFactoryI* factory, std::int32_t relation,
                                         std::int32_t variableEncoding, std::uint64_t variableCode,
                                         std::int32_t valueEncoding, std::uint64_t valueCode)
    : KivAlleleI(factory),
      kinds_(static_cast<std::uint64_t>(relation & 3) | (static_cast<std::uint64_t>(variableEncoding & 3) << 2) |
             (static_cast<std::uint64_t>(valueEncoding & 3) << 4)),
      variableCode_(variableCode),
      valueCode_(valueCode) {}

KivKSREAAssignmentI::~KivKSREAAssignmentI() = default;

KivKSREAAssignmentFactoryI* KivKSREAAssignmentI::assignments() const {
  return static_cast<KivKSREAAssignmentFactoryI*>(getFactory());
}

// The modulo makes any code name a variable, so random and mutated codes need no repair: with 5
// variables, a decoded code of 12 gives index 2. The count must not be zero.
std::int64_t KivKSREAAssignmentI::getVariableIndex() const {
  const auto n = static_cast<std::uint64_t>(assignments()->getCount());
  return static_cast<std::int64_t>(KivAssignmentReadCode(getVariableEncoding(), variableCode_) % n);
}

// The value code is read against the domain of the variable that the allele currently names.
// Changing the variable code can therefore change the value too, even when the value code stays
// the same.
std::int64_t KivKSREAAssignmentI::getValue() const {
  return assignments()->valueOf(getVariableIndex(), getValueEncoding(), valueCode_);
}

// With at most two values, an inequality either fixes the variable or says nothing: over {0, 1},
// "<= 0" means 0 while "<= 1" excludes nothing. Treating the relation as Equal makes such an
// allele a real decision. The size is that of the initial domain, so the answer does not shift as
// search narrows the variable.
std::int32_t KivKSREAAssignmentI::getEffectiveRelation() const {
  return assignments()->getDomain(getVariableIndex())->getSize() <= 2 ? Equal : getRelation();
}

void KivKSREAAssignmentI::display(std::ostream& os) const {
  const std::int64_t i = getVariableIndex();
  const KivEAEncodedIntVar& x = assignments()->getVariable(i);
  os << assignmentEncodingNames[getVariableEncoding() % 3][0] << ":";
  if (x.model && x.model->getName())
    os << x.model->getName();
  else if (x.model)
    x.model->display(os);
  else
    x.engine->display(os);
  // Shows the effective relation, the one execute posts, which can differ from the stored one on
  // domains of at most two values.
  os << " " << assignmentRelationTexts[getEffectiveRelation()] << " "
     << assignmentEncodingNames[getValueEncoding() % 3][0] << ":" << getValue() << " phase: " << getPhase();
}

KivAlleleI* KivKSREAAssignmentI::mutate() {
  KivKSREAAssignmentFactoryI* f = assignments();
  const double p = f->mutationProbability();
  const auto relation = static_cast<std::int32_t>(
      f->mutateIndex(static_cast<std::uint64_t>(getRelation()), p, f->isApproximate() ? 4 : 3));
  // Encodings are mutated before their codes, because mutateUnsigned takes both the old and the
  // new encoding along with the code.
  const auto varEncoding =
      static_cast<std::int32_t>(f->mutateIndex(static_cast<std::uint64_t>(getVariableEncoding()), p, 3));
  const std::uint64_t varCode =
      f->mutateUnsigned(getVariableEncoding(), varEncoding, variableCode_, p, f->getVariableCodeBound());
  const auto valEncoding =
      static_cast<std::int32_t>(f->mutateIndex(static_cast<std::uint64_t>(getValueEncoding()), p, 3));
  const std::uint64_t valCode =
      f->mutateUnsigned(getValueEncoding(), valEncoding, valueCode_, p, f->getValueCodeBound());
  // Only when all five parts are unchanged is this allele returned itself. Otherwise a new one is
  // built, and this one is not modified, so other holders of it see no change.
  if (relation == getRelation() && varEncoding == getVariableEncoding() && varCode == variableCode_ &&
      valEncoding == getValueEncoding() && valCode == valueCode_)
    return this;
  return new (f) KivKSREAAssignmentI(f, relation, varEncoding, varCode, valEncoding, valCode);
}

int KivKSREAAssignmentI::execute(int restore) {
  KivKSREAAssignmentFactoryI* f = assignments();
  KivCPI* solver = f->getSolver();
  const std::int64_t i = getVariableIndex();
  ZovKSRIntVarI* x = f->getVariable(i).engine;
  const std::int64_t v = f->valueOf(i, getValueEncoding(), valueCode_);
  const bool inDomain = x->isInDomain(v);
  // The outcome is known without a goal when the variable is fixed or the value has left its
  // current domain. Membership of the value decides it whatever the relation: a value outside the
  // current domain returns 0 even for an inequality.
  if (x->isFixed() || !inDomain) {
    const ZovLaCPConverter* converter = solver->getConverter();
    ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
    const double m = KivAlleleSearchMeasure(solver) + (scheduler ? scheduler->getLogSearchSpace() : 0.0);
    // No goal ran, so this path has to do its own counting. A value out of the domain counts as
    // failing; without a scheduler, a success compares two equal measures and counts as an intron.
    KivCountAlleleExecution(f->alleleContext(), inDomain, m);
    return inDomain ? 1 : 0;
  }
  return KivAlleleExecuteUnderLimit(f->alleleContext(), assignmentGoal(solver, getEffectiveRelation(), x, v), restore);
}

bool KivKSREAAssignmentI::holds(KivSolutionI* solution) const {
  const KivNumVarI* x = assignments()->getVariable(getVariableIndex()).model;
  const KivSavedNumVarI* saved = x ? solution->getSavedNumVar(x) : nullptr;
  // An allele cannot hold for a variable that has no model object or that the solution does not
  // save.
  if (!saved) return false;
  const auto v = static_cast<KivNum>(getValue());
  switch (getRelation()) {
    case AtMost:
      // A bound that the model variable already guarantees says nothing about the solution, so it
      // does not count as holding. With an upper bound of 10, "<= 10" gives false, while "<= 6"
      // gives true for a saved maximum of 4.
      if (x->getDomain() && v >= x->getUB()) return false;
      return v >= saved->getMax();
    case AtLeast:
      // Mirror of the case above: the value must lie strictly above the variable's lower bound,
      // which is taken as 0 when the variable has no domain object.
      if ((x->getDomain() ? x->getLB() : 0.0) >= v) return false;
      return saved->getMin() >= v;
    case Nearest:
      return saved->getMin() == saved->getMax();
    default:
      return saved->getMin() == saved->getMax() && saved->getMin() == v;
  }
}

std::int64_t KivKSREAAssignmentI::getPhase() const {
  const KivKSREAAssignmentFactoryI* f = assignments();
  // Without phases on the integer variables, the phase comes from the base class.
  return f->hasPhases() ? f->getPhaseOf(getVariableIndex()) : KivAlleleI::getPhase();
}

// ---- the factory -----------------------------------------------------------------------------

KivKSREAAssignmentFactoryI::KivKSREAAssignmentFactoryI(KivGenAlloc* memoryManager, KivCPI* solver,
                                                       ZovEATreeEncodingI* encoding,
                                                       const KivEAEncodedIntVar* variables, std::int64_t count)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      variables_(variables),
      count_(count),
      variableCodeBound_(static_cast<std::uint64_t>(count) > assignmentSmallBound ? assignmentLargeBound
                                                                                  : assignmentSmallBound),
      valueCodeBound_(assignmentSmallBound),
      approximate_(static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamMultiPointUseApproximateAssignment)) ==
                   1) {
  // The value bound starts small and is raised only if some initial domain has more values than
  // that. The scan ends early once a size reaches the large bound, since later domains could not
  // change the outcome.
  std::int64_t largest = 0;
  for (std::int64_t i = 0; i < count_ && largest < static_cast<std::int64_t>(assignmentLargeBound); ++i) {
    const std::int64_t size = getDomain(i)->getSize();
    if (size > largest) largest = size;
  }
  if (static_cast<std::uint64_t>(largest) > assignmentSmallBound) valueCodeBound_ = assignmentLargeBound;
}

KivKSREAAssignmentFactoryI::~KivKSREAAssignmentFactoryI() = default;

// This is the initial domain kept by the model encoding, not the engine variable's current one.
// Codes are read by position in it, so an allele keeps its meaning while search removes values.
const KivEASavedIntVarDomainI* KivKSREAAssignmentFactoryI::getDomain(std::int64_t index) const {
  return getTreeEncoding()->getModelEncoding()->getInitialDomain(index);
}

bool KivKSREAAssignmentFactoryI::hasPhases() const { return getTreeEncoding()->getModelEncoding()->hasIntVarPhases(); }

std::int64_t KivKSREAAssignmentFactoryI::getPhaseOf(std::int64_t index) const {
  return getTreeEncoding()->getModelEncoding()->getIntVarPhase(index);
}

std::int64_t KivKSREAAssignmentFactoryI::valueOf(std::int64_t index, std::int32_t valueEncoding,
                                                 std::uint64_t valueCode) const {
  return KivAssignmentValueOf(getDomain(index), valueEncoding, valueCode);
}

// Inverse of valueOf, but not a fixed mapping: a random multiple of the domain size is added when
// the bound leaves room. For the domain 10..14, value 12 has offset 2 and may be stored as 2, 7 or
// 12 before any Gray step; each gives 2 modulo 5 and so reads back as 12.
std::uint64_t KivKSREAAssignmentFactoryI::valueCodeOf(std::int64_t index, std::int64_t value,
                                                      std::int32_t valueEncoding) const {
  return KivAssignmentValueCodeOf(getSolver(), getDomain(index), value, valueEncoding, valueCodeBound_);
}

KivAlleleI* KivKSREAAssignmentFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  const std::int32_t relation = assignmentDraw(solver, approximate_ ? 4 : 3);
  const std::int32_t varEncoding = assignmentDraw(solver, 3);
  const std::int32_t valEncoding = assignmentDraw(solver, 3);
  // Raw codes are enough here, since reading reduces them modulo the variable count and the domain
  // size.
  const std::uint64_t varCode = KivAlleleRandomCode(solver);
  const std::uint64_t valCode = KivAlleleRandomCode(solver);
  return new (this) KivKSREAAssignmentI(this, relation, varEncoding, varCode, valEncoding, valCode);
}

KivKSREAAssignmentI* KivKSREAAssignmentFactoryI::makeAllele(std::int32_t relation, std::int64_t index,
                                                            std::int64_t value, bool valueEncodingFirst) {
  KivCPI* solver = getSolver();
  std::int32_t varEncoding = 0;
  std::int32_t valEncoding = 0;
  // The flag changes only which encoding is drawn first. Both orders give the same kinds of
  // allele, but swapping them changes what a given random sequence produces.
  if (valueEncodingFirst) {
    valEncoding = assignmentDraw(solver, 3);
    varEncoding = assignmentDraw(solver, 3);
  } else {
    varEncoding = assignmentDraw(solver, 3);
    valEncoding = assignmentDraw(solver, 3);
  }
  const std::uint64_t varCode = assignmentWriteIndex(varEncoding, static_cast<std::uint64_t>(index));
  // This may draw another random number, so it has to stay after the two encoding draws to keep
  // the sequence.
  const std::uint64_t valCode = valueCodeOf(index, value, valEncoding);
  return new (this) KivKSREAAssignmentI(this, relation, varEncoding, varCode, valEncoding, valCode);
}

KivKSREALeafI* KivKSREAAssignmentFactoryI::makeBoundAllele(std::int64_t locus, std::int64_t index,
                                                           const KivSavedNumVarI* saved, std::int32_t type) {
  // Type 1, the "<=" relation, takes the saved maximum and the other relations take the minimum. A
  // variable saved as 3..7 thus gives "<= 7" or ">= 3"; for a fixed one both ends are the same
  // value.
  std::int64_t value = -1;
  if (type == 1)
    value = static_cast<std::int64_t>(saved->getMax());
  else if (type == 0 || type == 2 || type == 3)
    value = static_cast<std::int64_t>(saved->getMin());
  return makeLeaf(locus, makeAllele(type, index, value, true));
}

void KivKSREAAssignmentFactoryI::encode(void* poolAddress, ZovEADoublingArray<KivGenomeI*>* forest,
                                        std::int64_t locus) {
  const auto* pool = static_cast<const KivKSRAnyPoolI*>(poolAddress);
  const std::int64_t s = pool ? pool->getSize() : 0;
  const std::int64_t n = count_;
  if (s == 0 || n == 0) return;
  KivCPI* solver = getSolver();
  ZovManagerI* manager = solver->getManager();
  KivRandomBaseI* generator = solver->getRandom();
  // The first three sets start empty and are filled by the scan below, while remaining starts with
  // all the variables and only shrinks.
  const ZovEAAnyIntSet same = makeRange(manager, 0, n - 1, false);
  const ZovEAAnyIntSet free = makeRange(manager, 0, n - 1, false);
  const ZovEAAnyIntSet fixed = makeRange(manager, 0, n - 1, false);
  const ZovEAAnyIntSet remaining = makeRange(manager, 0, n - 1, true);
  for (std::int64_t i = 0; i < n; ++i) {
    const KivNumVarI* x = variables_[i].model;
    std::int64_t agreeing = 0;
    std::int64_t unfixed = 0;
    bool first = true;
    KivNum firstValue = 0;
    for (std::int64_t k = 0; k < s; ++k) {
      const KivSolutionI* solution = assignmentSolution(pool, k);
      // A variable without a model object counts as unfixed in all solutions. It therefore lands
      // in free, and the code that reads values for members of fixed or same can use the model
      // pointer without a check.
      if (!x || !assignmentFixedIn(solution, x)) {
        ++unfixed;
        continue;
      }
      const KivNum value = solution->getMin(x);
      if (first) {
        first = false;
        firstValue = value;
      }
      if (value == firstValue) ++agreeing;
    }
    // With three solutions, values 4, 4, 4 put the variable in both fixed and same; 4, 7, 4 or 4,
    // 4, unfixed put it in fixed only; unfixed in all three puts it in free. So same is a subset
    // of fixed, and free shares no member with either.
    if (unfixed == s) {
      free.add(i);
    } else {
      fixed.add(i);
      if (agreeing == s) same.add(i);
    }
  }
  const std::int64_t wanted = randomBinomial(solver, encodingRatio(), n);
  // A draw of zero is raised to one, so a non-empty pool still yields at least one leaf.
  const std::int64_t count = wanted > 1 ? wanted : 1;
  KivGenomeForest leaves(getGenomeFactory());
  for (std::int64_t step = 0; step < count; ++step) {
    const std::int64_t g = same.getCount();
    const std::int64_t f = free.getCount();
    std::int64_t i = -1;
    std::int64_t value = 0;
    // Variables on which the solutions merely differ are used only after same and free have run
    // out.
    if (g + f == 0) {
      if (fixed.getCount() > 0) {
        i = fixed.randomMember(generator);
        fixed.remove(i);
        remaining.remove(i);
        // The value of a solution chosen among those that fix the variable.
        const KivNumVarI* x = variables_[i].model;
        std::int64_t fixing = 0;
        for (std::int64_t k = 0; k < s; ++k)
          if (assignmentFixedIn(assignmentSolution(pool, k), x)) ++fixing;
        // Picks a solution, not a distinct value, so frequent values are more likely: among 4, 7,
        // 4 a uniform draw gives 4 two times in three. Membership in fixed guarantees that at
        // least one solution qualifies.
        std::int64_t chosen = KivAlleleRandom(solver, fixing);
        for (std::int64_t k = 0; k < s; ++k) {
          const KivSolutionI* solution = assignmentSolution(pool, k);
          if (!assignmentFixedIn(solution, x)) continue;
          // The countdown moves only on solutions that fix the variable. For unfixed, 4, 7 and
          // chosen == 1, the first is skipped, 4 lowers the counter to 0, and 7 is taken.
          if (chosen-- == 0) {
            value = static_cast<std::int64_t>(solution->getMin(x));
            break;
          }
        }
      } else if (remaining.getCount() > 0) {
        i = remaining.randomMember(generator);
        remaining.remove(i);
        value = randomDomainValue(ZovKSRIntExp(variables_[i].engine));
      } else {
        break;
      }
    } else {
      bool fromSame = f == 0;
      if (g > 0 && f > 0) fromSame = KivAlleleRandom(solver, g + f) < f;
      const ZovEAAnyIntSet& set = fromSame ? same : free;
      i = set.randomMember(generator);
      set.remove(i);
      remaining.remove(i);
      if (fromSame) {
        // Members of same are also in fixed. Left there, the variable could be drawn a second time
        // once same and free are empty.
        fixed.remove(i);
        // Solution 0 serves as well as any other, because members of same have one value across
        // the whole pool.
        value = static_cast<std::int64_t>(assignmentSolution(pool, 0)->getMin(variables_[i].model));
      } else {
        value = randomDomainValue(ZovKSRIntExp(variables_[i].engine));
      }
    }
    // The relation is drawn independently of where the value came from, so a value that all
    // solutions share may still end up in an inequality.
    const std::int32_t relation = assignmentDraw(solver, approximate_ ? 4 : 3);
    KivGenomeI* leaf = makeLeaf(locus, makeAllele(relation, i, value, false));
    leaves.push(leaf);
  }
  // The leaves go to the caller's forest (retained there), or, under a mutation probability, as
  // their joined and mutated tree.
  ZovEADoublingArray<KivGenomeI*>& made = leaves.getGenomes();
  // With mutation, the forest receives one joined tree instead of one genome per leaf.
  if (mutationProbability() != 0.0) {
    KivGenomeHolder tree = leaves.join();
    KivGenomeMutator mutator(solver);
    KivGenomeHolder mutated = mutator.mutate(tree.get());
    // The forest stores a plain pointer, so it needs a reference of its own that outlasts the
    // local holder.
    KivSharedObjectI::retain(mutated.get());
    forest->push(mutated.get());
    return;
  }
  for (std::int64_t k = 0; k < made.getSize(); ++k) {
    KivSharedObjectI::retain(made.at(k));
    forest->push(made.at(k));
  }
}

void KivKSREAAssignmentFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                            std::int64_t count, std::int64_t locus) {
  const std::int64_t n = count_;
  if (n == 0 || count <= 0) return;
  KivCPI* solver = getSolver();
  ZovManagerI* manager = solver->getManager();
  const ZovEAAnyIntSet available = makeRange(manager, 0, n - 1, true);
  for (std::int64_t i = 0; i < n; ++i) {
    const KivNumVarI* x = variables_[i].model;
    const KivSavedNumVarI* saved = x ? solution->getSavedNumVar(x) : nullptr;
    const KivEASavedIntVarDomainI* domain = getDomain(i);
    // Leaves out variables that the solution does not save, and those whose saved range reaches
    // outside the initial domain, since value codes can only express values of that domain.
    if (!saved || saved->getMin() < static_cast<KivNum>(domain->getMin()) ||
        saved->getMax() > static_cast<KivNum>(domain->getMax()))
      available.remove(i);
  }
  KivEASynthesizeItems(
      this, solver, available, forests, count, n, [&](std::int64_t i, ZovEADoublingArray<KivGenomeI*>* forest) {
        const KivSavedNumVarI* saved = solution->getSavedNumVar(variables_[i].model);
        const KivEASavedIntVarDomainI* domain = getDomain(i);
        const auto lo = static_cast<std::int64_t>(saved->getMin());
        const auto hi = static_cast<std::int64_t>(saved->getMax());
        KivGenomeI* genome = nullptr;
        // A fixed variable becomes one equality. Otherwise only the bounds tighter than the
        // initial domain are encoded: with domain 0..10, saved 3..10 gives just ">= 3", and saved
        // 3..7 gives a node joining ">= 3" and "<= 7".
        if (lo == hi) {
          genome = makeBoundAllele(locus, i, saved, KivKSREAAssignmentI::Equal);
        } else {
          KivGenomeI* a =
              lo > domain->getMin() ? makeBoundAllele(locus, i, saved, KivKSREAAssignmentI::AtLeast) : nullptr;
          KivGenomeI* b =
              hi < domain->getMax() ? makeBoundAllele(locus, i, saved, KivKSREAAssignmentI::AtMost) : nullptr;
          genome = a && b ? makeNode(a, b) : a ? a : b;
        }
        // A saved range equal to the whole initial domain carries no information, so nothing is
        // added to the forest for that variable.
        if (!genome) return;
        KivSharedObjectI::retain(genome);
        forest->push(genome);
      });
}

KivAlleleFactoryI* KivMakeAssignmentFactory(const KivAlleleFactoryArgs& args) {
  // The factory is constructed in memory from the given manager, which is also passed on to it.
  return new (args.memoryManager)
      KivKSREAAssignmentFactoryI(args.memoryManager, args.solver, args.encoding, args.intVars, args.intVarCount);
}
