// Solution access of the CP solver (the values of the engine objects that modelling objects
// became, the objective's values, and the segments of cumul atoms with fixed bounds) and its
// solution operations: what storing a solution reads from the engine and restoring writes into
// it, for numeric variables and objectives, with the add-ons that bring them to the solution
// manager; and the record of the solution that a replay brings back.
#include <algorithm>
#include <limits>

#include "kiv/constraint.h"
#include "kiv/objective.h"
#include "kiv/owned.h"
#include "kiv/plugin.h"
#include "kiv/saved_domain.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "kiv/variables.h"
#include "solution_support.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/engine_exceptions.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/tree_domain.h"
#include "zovp/vars/tree_saved_domain.h"

namespace {
using zov_solution::handles;
using zov_solution::SolutionManagerName;

bool isFloatVar(const KivNumVarI* var) { return var->getType() == 2; }

const ZovKSRObjective* checkedObjective(KivCPI* solver) {
  const ZovKSRObjective* objective = solver->getObjective();
  if (!objective) throw KivAlgorithm::NoObjectiveException(solver);
  return objective;
}

// The value of criterion i: the criterion's expression while it is fixed, else the value of the
// last solution.
double criterionValue(const KivCPI* solver, const ZovKSRObjective* objective, KivInt i) {
  ZovKSRFloatExpI* criterion = objective->getCriterion(i);
  if (criterion->isFixed()) return objective->getSignedCriterionValue(i) * objective->getSense();
  const ZovKSRObjectiveValue& last = solver->getObjectiveValue();
  if (i < last.getCount()) return last[i] * objective->getSense();
  throw KivCP::Exception("KivCP::getValue - variable is not fixed");
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

KivNum KivCPI::getObjValue() {
  const ZovKSRObjective* objective = checkedObjective(this);
  if (objective->getKind() != ZovKSRObjective::Simple && objective->getKind() != ZovKSRObjective::StaticLex)
    throw KivCP::GetObjValueNotSupportedException(
        "KivCP::getValue only supported for simple or static lexicographic objectives");
  return criterionValue(this, objective, 0);
}

KivNum KivCPI::getObjValue(KivInt i) {
  const ZovKSRObjective* objective = checkedObjective(this);
  if (i < 0 || i >= objective->getCount()) throw KivCP::ArgumentOutOfRange("KivCP::getObjValue(KivInt)");
  return criterionValue(this, objective, i);
}

KivNum KivCPI::getValue(KivObjectiveI* objective) {
  if (!objective->isType(KivObjectiveI::GetTypeInfo())) throw KivNotImplemented("Feature Not Implemented.");
  if (!isExtracted(objective)) throw KivAlgorithm::NotExtractedException(this, objective);
  return getObjValue();
}

// The truth of a constraint: read from its engine constraint, which the engine knows to hold when
// its opposite is false. A constraint that extraction transformed away has no engine constraint (nor
// has any constraint once the conversion cleanup dropped the records of objects not kept); only a
// presence constraint is still answered, through its interval.
KivNum KivCPI::getValue(KivConstraintI* constraint) {
  if (constraint->hasNongroundTerm())
    throw KivNotImplemented("Cannot compute the solution value of an expression containing a constraint");
  if (!isExtracted(constraint)) throw KivAlgorithm::NotExtractedException(this, constraint);
  const ZovLaObject* object = getLaObject(constraint);
  const ZovLaCPConverter::Conversion* record = object ? converter_->getConversion(object) : nullptr;
  if (record && (record->type == ZovLaType_Constraint || record->type == ZovLaType_BoolExpr) && record->getPointer()) {
    ZovKSRConstraintI* engine = static_cast<ZovKSRConstraintI*>(record->getPointer());
    if (engine->isTrue()) return 1.0;
    if (engine->isFalse()) return 0.0;
    throw KivCP::Exception("Expression using not bound constraint");
  }
  if (!constraint->isType(KivExecuteI::GetTypeInfo()))
    throw KivNotImplemented("Cannot compute the solution value of a transformed expression");
  // A presence constraint is answered by its interval's status.
  ZovsIntervalVarI* interval = getEngineInterval(static_cast<KivExecuteI*>(constraint)->getInterval());
  if (interval->isPresent()) return 1.0;
  if (interval->isAbsent()) return 0.0;
  throw KivCP::Exception("Expression using not bound constraint");
}

KivNum KivCPI::getValue(KivNumVarI* var) {
  if (!isExtracted(var)) throw KivAlgorithm::NotExtractedException(this, var);
  if (isFloatVar(var)) {
    ZovKSRFloatExpI* e = getEngineFloatExp(var);
    if (!e->isFixed()) throw KivCP::Exception("KivCP::getValue - variable is not fixed");
    return e->getValue();
  }
  ZovKSRIntExpI* e = getIntExp(var);
  if (!e->isFixed()) throw KivCP::Exception("KivCP::getValue - variable is not fixed");
  return static_cast<KivNum>(e->getValue());
}

KivNum KivCPI::getValue(KivNumExprI* expression) {
  if (!isExtracted(expression)) throw KivAlgorithm::NotExtractedException(this, expression);
  if (!expression->isType(KivNumVarI::GetTypeInfo())) throw KivNotImplemented("Feature Not Implemented.");
  return getValue(static_cast<KivNumVarI*>(expression));
}

KivInt KivCPI::getIntValue(KivIntExprI* expr) {
  ZovKSRIntExpI* e = getIntExp(expr);
  if (!e->isFixed()) throw KivCP::Exception("KivCP::getIntValue - variable is not fixed");
  return e->getValue();
}

KivNum KivCPI::getMin(KivNumVarI* var) {
  if (isFloatVar(var)) return getEngineFloatExp(var)->getMin();
  return static_cast<KivNum>(getIntExp(var)->getMin());
}

KivNum KivCPI::getMax(KivNumVarI* var) {
  if (isFloatVar(var)) return getEngineFloatExp(var)->getMax();
  return static_cast<KivNum>(getIntExp(var)->getMax());
}

bool KivCPI::isFixed(KivNumVarI* var) {
  if (isFloatVar(var)) return getEngineFloatExp(var)->isFixed();
  return getIntExp(var)->isFixed();
}

bool KivCPI::isSolutionInForce() const {
  if (!manager_->getCurrentSearch()) return false;
  for (ZovKSRIntVarI* v : decisionIntVars_)
    if (!v->isFixed()) return false;
  // With a scheduler, its counts of unfixed intervals, sequences and state functions too.
  const ZovsSchedulerI* scheduler = converter_ ? converter_->getScheduler() : nullptr;
  return !scheduler || (scheduler->getUnfixedIntervalCount() == 0 && scheduler->getUnfixedSequenceCount() == 0 &&
                        scheduler->getStateFunctionCount() == 0);
}

// ---------------------------------------------------------------------------------------------
// Cumul atoms with fixed bounds: h on [s, e) and 0 elsewhere, answered from the atom alone.

namespace {
struct solutionValuesSegment {
  KivInt start, end, value;
};

// The segments of the atom, in time order; the count is the result.
int fixedAtomSegments(const KivCumulAtomI* atom, solutionValuesSegment out[3]) {
  KivInt s = atom->getStart(), e = atom->getEnd(), h = atom->getHeightMin();
  if (h <= 0 || e <= s || e <= KivIntervalMin || s >= KivIntervalMax) {
    out[0] = {KivIntervalMin, KivIntervalMax, 0};
    return 1;
  }
  int n = 0;
  if (s > KivIntervalMin) out[n++] = {KivIntervalMin, s, 0};
  out[n++] = {s > KivIntervalMin ? s : KivIntervalMin, e < KivIntervalMax ? e : KivIntervalMax, h};
  if (e < KivIntervalMax) out[n++] = {e, KivIntervalMax, 0};
  return n;
}

const KivCumulAtomI* fixedAtom(const KivCumulFunctionExprI* cumul) {
  if (!cumul->isAtom() || !cumul->isType(KivCumulAtomI::GetTypeInfo())) return nullptr;
  const auto* atom = static_cast<const KivCumulAtomI*>(cumul);
  return atom->isFixed() ? atom : nullptr;
}

solutionValuesSegment segmentOf(const KivCumulAtomI* atom, KivInt i) {
  solutionValuesSegment segments[3];
  int n = fixedAtomSegments(atom, segments);
  if (i < 0 || i >= n)
    KivsConstAtomSegment2("Invalid segment of madrigo const atom", "kivsolver", "KivsConstAtomGetSegmentInfo", __LINE__)
        .raise();
  return segments[i];
}

// What the engine made of a cumul expression: an atom tied to an interval answers through its
// demand, once instantiated; any other expression through the function of the resource it became,
// once fixed.
struct EngineCumul {
  const ZovsDemandI* atom = nullptr;
  ZovsFunctionI* function = nullptr;
};

EngineCumul engineCumul(KivCPI* solver, KivCumulFunctionExprI* cumul, const char* method) {
  EngineCumul engine;
  if (cumul->isAtom()) {
    engine.atom = solver->getEngineAtom(cumul);
    return engine;
  }
  ZovLaObject* la = solver->getLaObject(cumul);
  ZovLaCPConverter* converter = solver->getConverter();
  auto resourceOf = [converter](const ZovLaObject* object) -> ZovsResourceI* {
    const ZovLaCPConverter::Conversion* record = converter ? converter->getConversion(object) : nullptr;
    return record && record->type == ZovLaType_CumulFunction ? static_cast<ZovsResourceI*>(record->getPointer())
                                                             : nullptr;
  };
  // The function's own record, that of a function object wrapping the expression, or that of the
  // function object presolve replaced the expression with (it keeps the expression's index).
  auto resourceAround = [solver, &resourceOf](const ZovLaObject* object) -> ZovsResourceI* {
    ZovsResourceI* resource = resourceOf(object);
    for (std::int64_t k = 0; !resource && k < object->getUserCount(); ++k)
      if (object->getUser(k)->getOpCode() == ZovLaOp_CumulFunction) resource = resourceOf(object->getUser(k));
    ZovLaModel* presolved = solver->getPresolvedModel();
    if (resource || !presolved) return resource;
    for (ZovLaModel::ObjectIterator it(*presolved, ZovLaOp_CumulFunction); !resource && it.ok(); ++it)
      if (static_cast<const ZovLaCumulFunction*>(*it)->getOwnIndex() == object->getIndex()) resource = resourceOf(*it);
    return resource;
  };
  ZovsResourceI* resource = la ? resourceAround(la) : nullptr;
  engine.function = resource ? resource->getCumulFunction() : nullptr;
  if (!engine.function) throw KivAlgorithm::NotExtractedException(solver, cumul);
  if (!engine.function->isComplete())
    KivsNotInstantiatedCumul("Cumul function is not instantiated", engine.function, ZovsDisplayFunctionObject,
                             "kivsolver", method, __LINE__)
        .raise();
  return engine;
}

void checkInstantiated(const ZovsDemandI* atom, const char* method) {
  if (!atom->isInstantiated())
    KivsNotInstantiatedAtom("Atom is not instantiated", atom, ZovsDisplayDemand, "kivsolver", method, __LINE__).raise();
}
}  // namespace

KivInt KivCPI::getNumberOfSegments(KivCumulFunctionExprI* cumul) {
  if (const KivCumulAtomI* atom = fixedAtom(cumul)) {
    solutionValuesSegment segments[3];
    return fixedAtomSegments(atom, segments);
  }
  EngineCumul engine = engineCumul(this, cumul, "KivCP::_getNumberOfSegments");
  if (engine.atom) {
    checkInstantiated(engine.atom, "KivCP::_getNumberOfSegments");
    return engine.atom->getNumberOfSegments();
  }
  return engine.function->getSegmentCount();
}

KivInt KivCPI::getSegmentStart(KivCumulFunctionExprI* cumul, KivInt i) {
  if (const KivCumulAtomI* atom = fixedAtom(cumul)) return segmentOf(atom, i).start;
  EngineCumul engine = engineCumul(this, cumul, "KivCP::_getSegmentStart");
  if (engine.atom) {
    checkInstantiated(engine.atom, "KivCP::_getSegmentStart");
    return engine.atom->getSegmentStart(i);
  }
  return engine.function->getSegmentStart(i);
}

KivInt KivCPI::getSegmentEnd(KivCumulFunctionExprI* cumul, KivInt i) {
  if (const KivCumulAtomI* atom = fixedAtom(cumul)) return segmentOf(atom, i).end;
  EngineCumul engine = engineCumul(this, cumul, "KivCP::_getSegmentEnd");
  if (engine.atom) {
    checkInstantiated(engine.atom, "KivCP::_getSegmentEnd");
    return engine.atom->getSegmentEnd(i);
  }
  return engine.function->getSegmentEnd(i);
}

KivInt KivCPI::getSegmentValue(KivCumulFunctionExprI* cumul, KivInt i) {
  if (const KivCumulAtomI* atom = fixedAtom(cumul)) return segmentOf(atom, i).value;
  EngineCumul engine = engineCumul(this, cumul, "KivCP::_getSegmentValue");
  if (engine.atom) {
    checkInstantiated(engine.atom, "KivCP::_getSegmentValue");
    return engine.atom->getSegmentValue(i);
  }
  return static_cast<ZovsCumulFunctionI*>(engine.function)->getSegmentValue(i);
}

KivInt KivCPI::getCumulValue(KivCumulFunctionExprI* cumul, KivInt t) {
  if (const KivCumulAtomI* atom = fixedAtom(cumul)) {
    if (t < KivIntervalMin || t > KivIntervalMax)
      KivsConstAtomAccessor2("Invalid abscissa of madrigo const atom", "kivsolver", "KivsConstAtomGetValue", __LINE__)
          .raise();
    KivInt s = atom->getStart(), e = atom->getEnd(), h = atom->getHeightMin();
    return h > 0 && s < e && e > KivIntervalMin && s <= KivIntervalMax && s <= t && t < e ? h : 0;
  }
  EngineCumul engine = engineCumul(this, cumul, "KivCP::_getValue");
  if (engine.atom) {
    checkInstantiated(engine.atom, "KivCP::_getValue");
    return engine.atom->getValue(t);
  }
  return static_cast<ZovsCumulFunctionI*>(engine.function)->getValue(t);
}

// ---------------------------------------------------------------------------------------------
// Solution operations

namespace {
// The bit set of an engine variable whose domain store is a bit tree, else null.
const ZovBits::SetI* engineTreeSet(ZovKSRIntVarI* var) {
  auto* domainVar = dynamic_cast<ZovDomainIntVarI*>(var);
  auto* tree = domainVar ? dynamic_cast<const ZovTreeDomainI*>(domainVar->getStore()) : nullptr;
  return tree ? &tree->getSet() : nullptr;
}

// The set of a saved domain that is a bit tree with members, else null.
const ZovBits::SetI* treeSetOf(const KivSavedIntDomainI* domain) {
  auto* tree = dynamic_cast<const KivTreeSavedIntDomainI*>(domain);
  return tree ? tree->getSet() : nullptr;
}

KivInt cappedWidth(KivInt min, KivInt max) {
  if (max < min) return -1;
  double width = static_cast<double>(max) - static_cast<double>(min) + 1;
  return width > static_cast<double>(KivIntMax) ? KivIntMax : max - min + 1;
}

// Elements of other kinds than the saved numeric variable (an element class of a caller's own for a
// variable) keep their own hooks, as under the default operations.
class NumVarOperations final : public KivSolutionOperationsI {
public:
  explicit NumVarOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivNumVarI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) NumVarOperations(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedNumVarI*>(element);
    if (!saved) return element->store(algorithm);
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    KivNumVarI* var = saved->getVar();
    if (isFloatVar(var)) {
      ZovKSRFloatExpI* e = solver->getEngineFloatExp(var);
      saved->setBounds(e->getMin(), e->getMax());
      return;
    }
    ZovKSRIntVarI* v = solver->getIntVar(var);
    if (v->isFixed()) {
      saved->setIntDomain(nullptr);
      saved->setValue(static_cast<KivInt>(v->getValue()));
      return;
    }
    saved->setIntDomain(nullptr);
    saved->storeIntBounds(v->getMin(), v->getMax());
    KivInt size = v->getSize() > KivIntMax ? KivIntMax : v->getSize();
    KivInt width = cappedWidth(v->getMin(), v->getMax());
    if (width < 0 || size == width) return;
    // A bit-tree domain is copied as a set into the store of the solution's environment, cut to
    // the bounds (a store keeps values that a bound change left behind).
    if (const ZovBits::SetI* tree = engineTreeSet(v)) {
      KivGenAlloc* alloc = saved->getMemoryManagerImpl();
      KivOwned<KivTreeSavedIntDomainI> copy(new (alloc) KivTreeSavedIntDomainI(alloc, *tree));
      if (v->getMin() > -KivIntMax) copy->removeRange(-KivIntMax, v->getMin() - 1);
      if (v->getMax() < KivIntMax) copy->removeRange(v->getMax() + 1, KivIntMax);
      saved->setIntDomain(copy.release());
      return;
    }
    KivSavedIntDomainI* domain = saved->getIntDomain();
    for (std::int64_t x = v->getMin();; x = v->getNextValue(x)) {
      domain->add(x);
      if (x >= v->getMax()) break;
    }
  }
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedNumVarI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    KivNumVarI* var = saved->getVar();
    if (isFloatVar(var)) {
      solver->getEngineFloatExp(var)->setRange(saved->getNumLower(), saved->getNumUpper());
      return;
    }
    ZovKSRIntVarI* v = solver->getIntVar(var);
    KivSavedIntDomainI* domain = saved->getIntDomainIfAny();
    if (saved->isBoundExactly()) {
      v->setValue(domain ? domain->toSortedArray()[0] : saved->getIntLower());
      return;
    }
    v->setRange(saved->getIntLower(), saved->getIntUpper());
    if (!domain) return;
    // A saved bit tree: the gaps between its runs leave the engine domain, one range at a time.
    if (const ZovBits::SetI* set = treeSetOf(domain)) {
      std::int64_t from = v->getMin();
      set->forEachRun([&](std::int64_t first, std::int64_t last) {
        if (first > from && from <= v->getMax()) v->removeRange(from, std::min(first - 1, v->getMax()));
        from = std::max(from, last + 1);
      });
      if (from <= v->getMax()) v->removeRange(from, v->getMax());
      return;
    }
    for (std::int64_t x = v->getMin();; x = v->getNextValue(x)) {
      std::int64_t max = v->getMax();
      if (!domain->contains(x)) v->removeValue(x);
      if (x >= max) break;
    }
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedNumVarI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    if (!handles(this, algorithm, element, CheckUnextracted)) return true;
    auto* solver = static_cast<KivCPI*>(algorithm);
    KivNumVarI* var = saved->getVar();
    if (isFloatVar(var)) {
      ZovKSRFloatExpI* e = solver->getEngineFloatExp(var);
      return e->getMax() >= saved->getNumLower() && e->getMin() <= saved->getNumUpper();
    }
    ZovKSRIntVarI* v = solver->getIntVar(var);
    KivSavedIntDomainI* domain = saved->getIntDomainIfAny();
    if (saved->isBoundExactly()) return v->isInDomain(domain ? domain->toSortedArray()[0] : saved->getIntLower());
    if (v->getMax() < saved->getIntLower() || v->getMin() > saved->getIntUpper()) return false;
    if (!domain) return true;
    for (std::int64_t x = v->getMin();; x = v->getNextValue(x)) {
      if (domain->contains(x)) return true;
      if (x >= v->getMax()) return false;
    }
  }
};

class ObjectiveOperations final : public KivSolutionOperationsI {
public:
  explicit ObjectiveOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivObjectiveI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) ObjectiveOperations(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    auto* saved = static_cast<KivSavedObjectiveI*>(element);
    const ZovKSRObjective* objective = solver->getObjective();
    if (!objective) return;
    for (KivInt i = 0; i < objective->getCount() && i < saved->getCount(); ++i)
      saved->setValue(i, objective->getCriterion(i)->getMax() * objective->getSense());
  }
  void restore(KivAlgorithmI*, KivSolutionElementI*) override {}
  bool isFeasible(KivAlgorithmI*, KivSolutionElementI*) override { return true; }
};
}  // namespace

class KivSolutionOperationsAddonKivCPKivNumVar final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivNumVar)
public:
  explicit KivSolutionOperationsAddonKivCPKivNumVar(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) NumVarOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivNumVar() override = default;
};
class KivSolutionOperationsAddonKivCPKivObjective final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivObjective)
public:
  explicit KivSolutionOperationsAddonKivCPKivObjective(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) ObjectiveOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivObjective() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivNumVar, KivSolutionManagerPlugIn)
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivObjective, KivSolutionManagerPlugIn)

void KivCPI::installSolutionOperations() {
  using zov_solution::fileOnce;
  KivSolutionManagerI::InstallSolutionManager(this, SolutionManagerName);
  fileOnce<KivSolutionOperationsAddonKivCPKivNumVar>(env_);
  fileOnce<KivSolutionOperationsAddonKivCPKivObjective>(env_);
}

void KivCPI::removeSolutionOperations() { KivSolutionManagerI::RemoveSolutionManager(this, SolutionManagerName); }

// ---------------------------------------------------------------------------------------------
// The replay record: the values of the engine's decision variables at the recorded solution. With
// an objective only a better solution replaces it (the objective filter admits only improving
// solutions, so every later one is better).

void KivCPI::recordSolution() {
  const ZovKSRSearchI* search = manager_->getCurrentSearch();
  if (!objective_ || replayState_ != 1 || (search && search->getMark() != 0)) {
    replayState_ = 1;
    recordReplayValues();
    return;
  }
  // A later solution of an optimisation run by the default search must fix all of its variables
  // (the solver's decision variables, which the default search was prepared with; a parallel
  // search's master does not prepare it).
  if (noUserGoal_)
    for (ZovKSRIntVarI* v : decisionIntVars_)
      if (!v->isFixed()) throw KivCP::Exception("KivCP: unbound variables in solution");
  // It replaces the recorded one only when it is better (values that are not fixed compare as
  // better, as nothing tells them apart). A float criterion fixed within its precision spans a
  // rounding step or more, and the same value reached again may span another one about another
  // middle: a criterion before the last decides only where the spans are apart. Compared by the
  // middles, a solution that kept an earlier criterion and improved a later one was taken for a
  // worse one, and the replay gave back the solution before it.
  if (objective_->isFixed() && replayObjective_.getCount() == objective_->getCount()) {
    ZovKSRObjectiveValue current = objective_->getCurrentValue(getObjectiveAllocator());
    if (!objective_->isGreaterBeyondSpans(current, objective_->getLowerBounds(getObjectiveAllocator()),
                                          objective_->getUpperBounds(getObjectiveAllocator()), replayObjective_,
                                          replayObjectiveLow_, replayObjectiveHigh_))
      return;
  }
  recordReplayValues();
}

void KivCPI::recordReplayValues() {
  replayValues_.clear();
  // Sized once: grown by doubling, the record held its old array beside the new one at the
  // solution, the search's highest point in memory on a large model.
  replayValues_.reserve(decisionIntVars_.size());
  for (ZovKSRIntVarI* v : decisionIntVars_) replayValues_.push_back(v->isFixed() ? v->getValue() : v->getMin());
  replayIntervals_.clear();
  if (ZovsSchedulerI* scheduler = converter_ ? converter_->getScheduler() : nullptr)
    scheduler->storeIntervalValues(replayIntervals_);
  if (objective_ && objective_->isFixed()) {
    replayObjective_ = objective_->getCurrentValue(getObjectiveAllocator());
    replayObjectiveLow_ = objective_->getLowerBounds(getObjectiveAllocator());
    replayObjectiveHigh_ = objective_->getUpperBounds(getObjectiveAllocator());
  } else {
    releaseReplayObjective();
  }
}

// Emptied, not only released: a released vector keeps its count over no values.
void KivCPI::releaseReplayObjective() {
  replayObjective_ = ZovKSRObjectiveValue();
  replayObjectiveLow_ = ZovKSRObjectiveValue();
  replayObjectiveHigh_ = ZovKSRObjectiveValue();
}

void KivCPI::releaseReplayRecord() {
  replayState_ = 0;
  replayValues_.clear();
  replayIntervals_.clear();
  releaseReplayObjective();
}
