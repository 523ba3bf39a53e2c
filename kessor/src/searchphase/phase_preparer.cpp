#include "zovp/searchphase/phase_preparer.h"

#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

ZovLaObject* ZovLaPhaseVariables(const ZovLaObject* phase) {
  const std::int64_t n = phase->getArgumentCount();
  return n == 1 || n == 3 ? phase->getArgument(0) : nullptr;
}
ZovLaObject* ZovLaPhaseChooser(const ZovLaObject* phase, int which) {
  const std::int64_t n = phase->getArgumentCount();
  if (n == 2) return phase->getArgument(which);
  if (n == 3) return phase->getArgument(which + 1);
  return nullptr;
}

namespace {
// Whether the sequences need a phase of their own: some interval that is not absent may take no
// time (its order does not follow from the times), or some sequence is not on a unary resource.
bool sequencesNeedAPhase(const ZovsSchedulerI* s) {
  if (!s) return false;
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* x = s->getInterval(i);
    if (!x->isAbsent() && x->getSizeMin() == 0 && x->getLengthMin() == 0) return true;
  }
  const ZovRevPtrStack& sequences = s->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t i = 0; i < sequences.size(); ++i) {
    const ZovsResourceI* r = static_cast<const ZovsSequenceI*>(sequences[i])->getResource();
    if (!r || !(r->getFlags() & ZovsResourceI::Unary)) return true;
  }
  return false;
}

// La objects addressed by their index, visited in increasing index order.
class IndexSet {
public:
  explicit IndexSet(ZovAllocator* owner) : table_(owner) {}
  void add(ZovLaObject* object) {
    const std::int64_t i = object->getIndex();
    table_.growTo(i + 1, nullptr);
    if (!table_[i]) ++count_;
    table_[i] = object;
  }
  void addElements(const ZovLaObject* array) {
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) add(array->getArgument(i));
  }
  bool contains(const ZovLaObject* object) const {
    const std::int64_t i = object->getIndex();
    return i < table_.size && table_[i] == object;
  }
  std::int64_t count() const { return count_; }
  // The present objects in index order, into the list.
  void collect(ZovLaPtrArray& list) const {
    list.clear();
    for (ZovLaObject* object : table_)
      if (object) list.push(object);
  }

private:
  ZovLaPtrArray table_;
  std::int64_t count_ = 0;
};

// The array maker of each sub-kind of phase: integer, interval, sequence.
ZovLaObject* makeArrayOfKind(ZovLaModel* model, int subKind, const ZovLaPtrArray& list) {
  if (list.empty()) return nullptr;
  if (subKind == 1) return ZovLaIntervalVarArray::make(model, list.size, list.buffer);
  if (subKind == 2) return model->makeSequenceVarArray(list.size, list.buffer);
  return ZovLaObjectArray::make(model, list.size, list.buffer);
}
}  // namespace

KivCPSearchPhasePreparer::KivCPSearchPhasePreparer(KivCPI* solver)
    : solver_(solver),
      allocator_(nullptr, "phase preparation"),
      scratch_(&allocator_),
      scratch2_(&allocator_),
      madeHere_(&allocator_),
      final_(&allocator_) {}

KivCPSearchPhasePreparer::~KivCPSearchPhasePreparer() {
  scratch_.release();
  scratch2_.release();
  madeHere_.release();
  final_.release();
}

void KivCPSearchPhasePreparer::reset() {
  scratch_.clear();
  scratch2_.clear();
  final_.clear();
  madeHere_.clear();
  phaseIntVars_ = phaseIntervalVars_ = phaseSequenceVars_ = nullptr;
  freeIntVars_ = freeIntervalVars_ = freeSequenceVars_ = nullptr;
  intervalPosition_ = sequencePosition_ = -1;
}

void KivCPSearchPhasePreparer::append(ZovLaObject* phase, bool madeHere) {
  final_.push(phase);
  madeHere_.push(madeHere ? 1 : 0);
}

void KivCPSearchPhasePreparer::prepare(ZovLaModel* model, const ZovLaSearchPhase* const* phases, std::int64_t n,
                                       ZovLaObject* const* intVars, std::int64_t intVarCount,
                                       ZovLaObject* const* criteria, std::int64_t criteriaCount,
                                       bool hasSchedulingContent) {
  reset();
  const ZovParamRecord* phaseIgnore = solver_->getParameters()->getParameter(ZovParamPhaseIgnore);
  if (phaseIgnore && phaseIgnore->value == 1) n = 0;

  // The variables the phases name, by sub-kind.
  IndexSet named[3] = {IndexSet(&allocator_), IndexSet(&allocator_), IndexSet(&allocator_)};
  for (std::int64_t p = 0; p < n; ++p) {
    const int subKind = phases[p]->getSubKind();
    if (const ZovLaObject* vars = ZovLaPhaseVariables(phases[p]); vars && subKind <= 2)
      named[subKind].addElements(vars);
  }
  ZovLaObject** phaseArrays[3] = {&phaseIntVars_, &phaseIntervalVars_, &phaseSequenceVars_};
  for (int k = 0; k < 3; ++k) {
    named[k].collect(scratch_);
    *phaseArrays[k] = makeArrayOfKind(model, k, scratch_);
  }

  // Free integer variables: not named and not a criterion that the objective's bisection decides,
  // in index order. The objective bisects its criteria in order: a criterion computed from
  // variables is bisected before the criteria after it, and nothing but a decided variable may
  // prune its bisection (an absolute value of a difference narrows neither term), which then runs
  // down to the precision over every value of its range. A variable that is a criterion after a
  // computed one is therefore searched with the free variables.
  IndexSet freeInts(&allocator_);
  IndexSet objective(&allocator_);
  for (std::int64_t i = 0; i < criteriaCount; ++i) {
    const int op = criteria[i]->getOpCode();
    if (op != ZovLaOp_IntVar && op != ZovLaOp_FloatVar && op != ZovLaOp_Constant) break;
    objective.add(criteria[i]);
  }
  for (std::int64_t i = 0; i < intVarCount; ++i)
    if (!objective.contains(intVars[i]) && !named[0].contains(intVars[i])) freeInts.add(intVars[i]);
  freeInts.collect(scratch_);
  freeIntVars_ = makeArrayOfKind(model, 0, scratch_);
  // Free interval and sequence variables of the La model, in table order.
  const int scheduleOps[2] = {ZovLaOp_IntervalVar, ZovLaOp_SequenceVar};
  ZovLaObject** freeArrays[2] = {&freeIntervalVars_, &freeSequenceVars_};
  for (int k = 0; k < 2; ++k) {
    scratch_.clear();
    for (ZovLaModel::ObjectIterator it(*model, scheduleOps[k]); it.ok(); ++it)
      if (!named[k + 1].contains(*it)) scratch_.push(*it);
    *freeArrays[k] = makeArrayOfKind(model, k + 1, scratch_);
  }

  bool needInts = freeIntVars_ != nullptr;
  bool needIntervals = hasSchedulingContent && freeIntervalVars_;
  bool needSequences = hasSchedulingContent && freeSequenceVars_;
  for (std::int64_t p = 0; p < n; ++p) {
    const ZovLaSearchPhase* phase = phases[p];
    const bool withoutVars = ZovLaPhaseVariables(phase) == nullptr;
    switch (phase->getSubKind()) {
      case 0: {
        if (withoutVars) needInts = false;
        ZovLaSearchPhase* bound = bindPhase(model, phase);
        append(bound ? bound : const_cast<ZovLaSearchPhase*>(phase), bound != nullptr);
        break;
      }
      case 1:
        if (withoutVars) needIntervals = false;
        append(const_cast<ZovLaSearchPhase*>(phase), false);
        break;
      case 2:
        if (withoutVars) needSequences = false;
        append(const_cast<ZovLaSearchPhase*>(phase), false);
        break;
      default:
        break;
    }
  }

  if (needSequences) {
    ZovLaCPConverter* converter = solver_->getConverter();
    needSequences = sequencesNeedAPhase(converter ? converter->getScheduler() : nullptr);
  }
  if (needIntervals) {
    intervalPosition_ = final_.size;
    append(ZovLaSearchPhase::makeForIntervals(model, freeIntervalVars_), true);
  }
  if (needInts) append(ZovLaSearchPhase::makeForIntExprs(model, freeIntVars_), true);
  if (needSequences) {
    sequencePosition_ = final_.size;
    append(ZovLaSearchPhase::makeForSequences(model, freeSequenceVars_), true);
  }

  for (std::int64_t i = 0; i < final_.size; ++i)
    if (madeHere_[i]) model->addObject(final_[i]);
  for (ZovLaObject* array :
       {phaseIntVars_, phaseIntervalVars_, phaseSequenceVars_, freeIntVars_, freeIntervalVars_, freeSequenceVars_})
    if (array) model->addObject(array);
}

void KivCPSearchPhasePreparer::release(ZovLaModel* model) {
  for (ZovLaObject* array :
       {phaseIntVars_, phaseIntervalVars_, phaseSequenceVars_, freeIntVars_, freeIntervalVars_, freeSequenceVars_})
    if (array) model->removeObject(array);
  for (std::int64_t i = 0; i < final_.size; ++i)
    if (madeHere_[i]) model->removeObject(final_[i]);
  model->collectGarbage();
  // What was removed may be gone: nothing of it stays reachable.
  reset();
}

ZovLaSearchPhase* KivCPSearchPhasePreparer::bindPhase(ZovLaModel* model, const ZovLaSearchPhase* phase) {
  ZovLaObject* vars = ZovLaPhaseVariables(phase);
  ZovLaObject* varChooser = ZovLaPhaseChooser(phase, 0);
  ZovLaObject* valueChooser = ZovLaPhaseChooser(phase, 1);
  const char* name = model->getName(*phase);
  // A phase without variables takes over the free integer variables; its evaluators without
  // variables of their own are bound to them as well.
  if (!vars && !freeIntVars_) return nullptr;
  ZovLaObject* bound = varChooser ? bindVarSelectors(model, varChooser, vars ? vars : freeIntVars_) : nullptr;
  if (vars) return bound ? ZovLaSearchPhase::make(model, vars, bound, valueChooser, name) : nullptr;
  if (bound) return ZovLaSearchPhase::make(model, freeIntVars_, bound, valueChooser, name);
  return varChooser ? ZovLaSearchPhase::make(model, freeIntVars_, varChooser, valueChooser, name) : nullptr;
}

ZovLaObject* KivCPSearchPhasePreparer::bindVarSelectors(ZovLaModel* model, ZovLaObject* chooser, ZovLaObject* vars) {
  if (chooser->getOpCode() != ZovLaOp_ObjectArray) return bindVarSelector(model, chooser, vars);
  if (chooser->getArgumentCount() == 0) return nullptr;
  // The elements' bindings do not use the second scratch list.
  scratch2_.clear();
  for (std::int64_t i = 0; i < chooser->getArgumentCount(); ++i)
    scratch2_.push(bindVarSelector(model, chooser->getArgument(i), vars));
  return model->makeVarSelectorArray(scratch2_.size, scratch2_.buffer);
}

ZovLaObject* KivCPSearchPhasePreparer::bindVarSelector(ZovLaModel* model, ZovLaObject* selector, ZovLaObject* vars) {
  const int op = selector->getOpCode();
  if (op != ZovLaOp_SelectSmallest && op != ZovLaOp_SelectLargest) return selector;
  ZovLaObject* evaluator = bindVarEval(model, selector->getArgument(0), vars);
  if (!evaluator) return selector;
  const char* name = model->getName(*selector);
  const int mode = selector->getSubKind();
  if (op == ZovLaOp_SelectSmallest)
    return ZovLaSelectSmallest::make(model, evaluator, mode, static_cast<ZovLaSelectSmallest*>(selector)->getValue(),
                                     name);
  return ZovLaSelectLargest::make(model, evaluator, mode, static_cast<ZovLaSelectLargest*>(selector)->getValue(), name);
}

ZovLaObject* KivCPSearchPhasePreparer::bindVarEval(ZovLaModel* model, ZovLaObject* evaluator, ZovLaObject* vars) {
  if (!vars) return nullptr;
  const char* name = model->getName(*evaluator);
  if (evaluator->getOpCode() == ZovLaOp_ExplicitVarEval && evaluator->getArgumentCount() != 2) {
    auto* e = static_cast<ZovLaExplicitVarEval*>(evaluator);
    return ZovLaExplicitVarEval::makeWithArray(model, vars, e->getArgument(0), e->getDefault(), name);
  }
  if (evaluator->getOpCode() == ZovLaOp_VarIndex && evaluator->getArgumentCount() != 1) {
    auto* e = static_cast<ZovLaVarIndex*>(evaluator);
    return ZovLaVarIndex::makeForArray(model, vars, e->getDefault(), name);
  }
  return nullptr;
}
