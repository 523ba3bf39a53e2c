#include "zovp/refiner/inference_explanation.h"
#include "zovp/kernel/parameter_ids.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "zovp/convert/converter.h"
#include "zovp/kernel/objective.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_model.h"
#include "zovp/refiner/conflict_refiner.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

// The La objects an explanation makes on the solver's model: members of the model while the
// refiner runs, taken out and destroyed when the explanation ends, the latest first (a decision
// before the constant it uses).
class ScratchObjects {
public:
  explicit ScratchObjects(ZovLaModel* model) : model_(model) {}
  ScratchObjects(const ScratchObjects&) = delete;
  ScratchObjects& operator=(const ScratchObjects&) = delete;
  ~ScratchObjects() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if ((*it)->isAdded()) model_->removeObject(*it);
      model_->destroyObject(*it);
    }
  }
  // Takes the object over (a null one, which a maker refused, is ignored).
  template <class T>
  T* take(T* object) {
    if (object) made_.push_back(object);
    return object;
  }
  // Takes a constraint over and makes it a member of the model.
  ZovLaObject* mark(ZovLaObject* constraint) {
    if (!take(constraint)) return nullptr;
    model_->addObject(constraint);
    return constraint;
  }

private:
  ZovLaModel* model_;
  std::vector<ZovLaObject*> made_;
};

}  // namespace

ZovInferenceExplanationMonitor::ZovInferenceExplanationMonitor(KivCPI* solver) : solver_(solver) {}

ZovInferenceExplanationMonitor::~ZovInferenceExplanationMonitor() = default;

void ZovInferenceExplanationMonitor::addRequest(std::int64_t failure) {
  auto request = std::make_unique<Request>();
  request->kind = 0;
  request->failure = failure;
  requests_.push_back(std::move(request));
}

void ZovInferenceExplanationMonitor::prepare() {
  lastValue_.clear();
  // The expression of an earlier model is not this model's.
  objectiveExpr_ = nullptr;
  minimize_ = true;
  ZovLaModel* model = solver_->getLaModel();
  if (!model) return;
  for (ZovLaModel::ObjectIterator it(*model, ZovLaOp_Objective); it.ok(); ++it) {
    ZovLaObject* objective = *it;
    if (!objective->isAdded()) continue;
    // Only a simple objective (no lexicographic form) gives a cut.
    const int subKind = objective->getSubKind();
    if ((subKind >> 1) == 0 && objective->getArgumentCount() > 0) {
      ZovLaObject* criterion = objective->getArgument(0);
      if (criterion && criterion->getOpCode() == ZovLaOp_ObjectArray)
        criterion = criterion->getArgumentCount() > 0 ? criterion->getArgument(0) : nullptr;
      minimize_ = (subKind & 1) != 0;
      objectiveExpr_ = criterion;
    }
    return;
  }
}

void ZovInferenceExplanationMonitor::onSolution() {
  const ZovKSRObjective* objective = solver_->getObjective();
  if (!objective) return;
  const ZovKSRObjectiveValue bounds = objective->getUpperBounds();
  lastValue_.assign(static_cast<std::size_t>(bounds.getCount()), 0.0);
  for (std::int64_t i = 0; i < bounds.getCount(); ++i) lastValue_[static_cast<std::size_t>(i)] = bounds[i];
}

void ZovInferenceExplanationMonitor::onFail() {
  ++failureCount_;
  std::ostream& os = solver_->out();
  os << " - Failure #" << failureCount_ << std::endl;
  for (const auto& request : requests_) {
    if (request->kind != 0 || (request->failure != -1 && request->failure != failureCount_)) continue;
    explain();
    return;
  }
}

void ZovInferenceExplanationMonitor::explain() {
  std::ostream& os = solver_->out();
  ZovLaModel* model = solver_->getLaModel();
  ZovConflictRefiner* refiner = solver_->getConflictRefiner();
  ZovLaCPConverter* converter = solver_->getConverter();
  if (!model || !refiner || !converter) {
    os << " > No explanation found" << std::endl;
    return;
  }
  ScratchObjects scratch(model);
  std::set<std::int64_t> branches;
  // The decisions of the failed node's path. The engine tells of a failure before it backtracks,
  // so the recorder's path length is still the failed node's (the last length recorded would
  // name a decision of a deeper node when the failure comes where no decision was taken). A bound
  // decision cannot be stated as an equality or a removal, and a variable the model does not know
  // cannot be named: both are left out, which keeps every explanation found a true one.
  const ZovDecisionRecorder* recorder = solver_->getDefaultSearch()->getDecisionRecorder();
  if (recorder) {
    const std::vector<ZovDecisionEntry>& path = recorder->getPath();
    const std::int64_t length = std::min<std::int64_t>(recorder->getPathLength(), std::ssize(path));
    for (std::int64_t i = 0; i < length; ++i) {
      const ZovDecisionEntry& entry = path[static_cast<std::size_t>(i)];
      if (!entry.var || (entry.isEquality != 0 && entry.isEquality != 1)) continue;
      ZovLaObject* var = model->getObject(converter->findIntVarIndex(entry.var));
      if (!var) continue;
      ZovLaObject* value = scratch.take(ZovLaConstant::make(model, static_cast<double>(entry.value)));
      if (!value) continue;
      ZovLaObject* decision = entry.isEquality == 1 ? static_cast<ZovLaObject*>(ZovLaEqual::make(model, var, value))
                                                    : static_cast<ZovLaObject*>(ZovLaDiff::make(model, var, value));
      if (scratch.mark(decision)) branches.insert(decision->getIndex());
    }
  }
  // The cut: a solution better than the last one, by the solver's optimality tolerances.
  ZovLaObject* cut = nullptr;
  const ZovKSRObjective* objective = solver_->getObjective();
  if (objectiveExpr_ && !lastValue_.empty() && objective) {
    const double threshold =
        objective->lowerByTolerance(0, lastValue_[0], solver_->getParameterValue(ZovParamRelativeOptimalityTolerance),
                                    solver_->getParameterValue(ZovParamOptimalityTolerance));
    // The objective's values are in minimisation form: a maximised criterion's are negated.
    double bound = objective->getSense() == -1 ? -threshold : threshold;
    if (bound == 0) bound = 0;
    if (ZovLaObject* limit = scratch.take(ZovLaConstant::make(model, bound)))
      cut =
          scratch.mark(minimize_ ? static_cast<ZovLaObject*>(ZovLaLessOrEqual::make(model, objectiveExpr_, limit))
                                 : static_cast<ZovLaObject*>(ZovLaGreaterOrEqual::make(model, objectiveExpr_, limit)));
  }
  if (refiner->explainFailure())
    refiner->writeConflict(os, branches, cut);
  else
    os << " > No explanation found" << std::endl;
}

// ---- the solver's side -----------------------------------------------------------------------------

void KivCPI::explainFailure(std::int64_t failure) { inferenceExplanation_->addRequest(failure); }

bool KivCPI::hasFailureExplanationRequests() const {
  return inferenceExplanation_ && inferenceExplanation_->hasRequests();
}

void KivCPI::attachInferenceExplanation(ZovKSRSearchI* search) {
  if (!search || !inferenceExplanation_) return;
  if (getParameterValue(ZovParamLogSearchTags) != 1 && !inferenceExplanation_->hasRequests()) return;
  if (getParameterValue(ZovParamWorkers) != 1 || getSearchType() != ZovDepthFirst) return;
  // Scheduling objects are searched on by goals that record no decisions.
  if (ZovLaModel* model = getLaModel())
    for (int op : {ZovLaOp_IntervalVar, ZovLaOp_SequenceVar, ZovLaOp_CumulFunction, ZovLaOp_StateFunction})
      if (model->getOpCodeCount(op) > 0) return;
  inferenceExplanation_->prepare();
  search->addMonitor(inferenceExplanation_.get());
}
