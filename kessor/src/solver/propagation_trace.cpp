// The propagation trace and its set-up by the solver.
#include "zovp/solver/propagation_trace.h"

#include <ostream>
#include <string>

#include "zovp/convert/converter.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
// Watches one variable's domain and tells the trace of every change.
class TraceIntVarDomainDemon final : public ZovKSRDemonI {
public:
  TraceIntVarDomainDemon(ZovManagerI* manager, const ZovKSRIntVarI* var, const ZovLaObject* object,
                         ZovPropagationTraceI* trace)
      : ZovKSRDemonI(manager), var_(var), object_(object), trace_(trace) {}
  void propagate() override { trace_->onDomainChange(var_, object_); }

private:
  const ZovKSRIntVarI* var_;
  const ZovLaObject* object_;
  ZovPropagationTraceI* trace_;
};

// Lets the trace leave out its own demons, which report changes but do not cause them.
bool isTraceDemon(const ZovKSRDemonI* d) { return dynamic_cast<const TraceIntVarDomainDemon*>(d) != nullptr; }

bool isConstraintObject(const ZovLaObject* object) {
  const int type = object->getTypeCode();
  return type == ZovLaType_Constraint || type == ZovLaType_BoolExpr;
}

}  // namespace

ZovPropagationTraceI::ZovPropagationTraceI(KivCPI* solver)
    : ZovQueueMonitorI(solver->getManager()),
      solver_(solver),
      traceExtraction_(ZovParameterValue(solver, ZovParamTraceExtraction) == 1) {}

ZovPropagationTraceI::~ZovPropagationTraceI() = default;

std::ostream& ZovPropagationTraceI::out() const { return solver_->out(); }

void ZovPropagationTraceI::printObject(std::ostream& os, const ZovLaObject* object) const {
  if (!object) {
    os << "Objective ";
    return;
  }
  // The object's name, or its generated name (kind and index).
  ZovLaObjectNameFormatter(*object).print(os);
}

// Climbs from a constraint or demon through what created it, then looks up the model object at the
// top. A demon attached while c2 was posted, with c2 added while c1 was posted, is credited to
// c1's owner. The parent links must hold no cycle, or the climb would not end.
void ZovPropagationTraceI::attribute(const void* engineObject) {
  const void* k = engineObject;
  for (auto p = parents_.find(k); p != parents_.end(); p = parents_.find(k)) k = p->second;
  auto owner = owners_.find(k);
  if (owner == owners_.end()) {
    pending_ = nullptr;
    pendingInternal_ = true;
    return;
  }
  // An object that follows itself gets no second header.
  if (owner->second != lastOwner_) {
    pending_ = owner->second;
    pendingInternal_ = false;
  }
  lastOwner_ = owner->second;
}

// Headers are written late, when a domain changes or the search fails, so a constraint that runs
// without effect leaves no line.
void ZovPropagationTraceI::flushPending() {
  if (pendingInternal_) {
    // Written again at every flush until another object is attributed.
    out() << " % M [internal constraint]" << std::endl;
    return;
  }
  if (!pending_) return;
  std::ostream& os = out();
  os << (isConstraintObject(pending_) ? " % P [" : " % M [");
  printObject(os, pending_);
  os << "]" << std::endl;
  pending_ = nullptr;
}

// A model object passed in takes precedence over the one being extracted. The erase branches clear
// what an earlier constraint at the same address may have left, which would credit this one to the
// wrong object.
void ZovPropagationTraceI::onAdd(ZovKSRConstraintI* c, void* model) {
  if (current_)
    parents_[c] = current_;
  else
    parents_.erase(c);
  if (model)
    owners_[c] = static_cast<const ZovLaObject*>(model);
  else if (!extractionStack_.empty())
    owners_[c] = extractionStack_.back();
  else
    owners_.erase(c);
}

void ZovPropagationTraceI::beforePost(ZovKSRConstraintI* c) {
  // Only the outermost post sets current_, so whatever nested posts create is credited to the
  // constraint that started them.
  if (postDepth_++ == 0) current_ = c;
}

void ZovPropagationTraceI::afterPost(ZovKSRConstraintI*) {
  if (--postDepth_ == 0) current_ = nullptr;
}

void ZovPropagationTraceI::beforePropagate(ZovKSRConstraintI* c) { attribute(c); }

void ZovPropagationTraceI::onDemonAttached(ZovKSRDemonI* d) {
  if (isTraceDemon(d)) return;
  // A demon that is its own parent would make the climb in attribute endless.
  if (current_ && d != current_) parents_[d] = current_;
}

void ZovPropagationTraceI::onInitialPropagation() {
  // Counts from Quiet: Terse gives 1, Normal 2 and Verbose 3.
  level_ = static_cast<std::int64_t>(ZovParameterValue(solver_, ZovParamPropagationLog)) - ZovValueQuiet;
  ZovManagerI* m = solver_->getManager();
  if (const ZovLaModel* model = solver_->getPresolvedModel()) {
    ZovLaCPConverter* converter = solver_->getConverter();
    for (std::int64_t i = 0; i < model->getNextIndex(); ++i) {
      ZovLaObject* object = model->getObject(i);
      if (!object || !object->isAdded() || object->getTypeCode() != ZovLaType_IntVar || !converter->isConverted(object))
        continue;
      ZovKSRIntVarI* var = converter->getIntVar(object);
      // A fixed variable has no further reductions to report, so it gets no demon.
      if (var && !var->isFixed()) var->whenDomain(m->make<TraceIntVarDomainDemon>(m, var, object, this));
    }
  }
  // Taking the stamp now keeps a separator from being written before the stamp first changes.
  lastNodeStamp_ = m->getStamp();
}

void ZovPropagationTraceI::onDemonRun(ZovKSRDemonI* d) {
  ZovSharedOutputLock lock(solver_);
  // At Terse, demon runs write no separators and change no attribution; constraints are still
  // attributed by beforePropagate.
  if (level_ < 2) return;
  ZovManagerI* m = solver_->getManager();
  if (m->getStamp() != lastNodeStamp_) {
    lastNodeStamp_ = m->getStamp();
    out() << ZovSearchLogSeparator << std::endl;
  }
  // The trace's own demon has no owner, so attributing it would replace the real cause with
  // "internal constraint".
  if (!isTraceDemon(d)) attribute(d);
}

void ZovPropagationTraceI::onDomainChange(const ZovKSRIntVarI* var, const ZovLaObject* object) {
  ZovSharedOutputLock lock(solver_);
  // The cause has to be written before the reduction it explains.
  flushPending();
  std::ostream& os = out();
  const std::int64_t min = var->getMin();
  const std::int64_t max = var->getMax();
  os << " % --- ";
  printObject(os, object);
  if (min == max) {
    os << " is fixed to " << min << std::endl;
    return;
  }
  if (var->isInterval()) {
    os << " is reduced to [" << min << " .. " << max << "]" << std::endl;
    return;
  }
  // Runs of two or more consecutive values as first..last, single values as themselves.
  os << " is reduced to  [";
  // The domain {1, 2, 3, 5, 8, 9} prints as 1..3 5 8..9.
  std::int64_t first = min;
  for (;;) {
    std::int64_t last = first;
    while (last < max && var->getNextValue(last) == last + 1) ++last;
    if (first != min) os << " ";
    os << first;
    if (last > first) os << ".." << last;
    // Stops at the maximum, so getNextValue is not asked for a value beyond it.
    if (last >= max) break;
    first = var->getNextValue(last);
  }
  os << "]" << std::endl;
}

void ZovPropagationTraceI::onBacktrack() {
  flushPending();
  out() << std::string(57, ' ') << "Failure (" << solver_->getManager()->getNumberOfFails() << ")" << std::endl;
  // Forgetting the last owner makes the same object write its header again after the failure.
  lastOwner_ = nullptr;
  pending_ = nullptr;
  pendingInternal_ = false;
}

void ZovPropagationTraceI::beforeLeaveEditMode() {
  out() << std::endl << " % Begin initial propagation" << std::endl;
  lastOwner_ = nullptr;
}

void ZovPropagationTraceI::afterLeaveEditMode() { out() << " % End initial propagation" << std::endl << std::endl; }

std::int64_t ZovPropagationTraceI::beginExtraction(const ZovLaObject* object) {
  if (traceExtraction_) {
    std::ostream& os = out();
    os << std::endl << " % Begin extraction of ";
    printObject(os, object);
    os << std::endl;
  }
  const auto depth = static_cast<std::int64_t>(extractionStack_.size());
  // Pushed even when extraction is not traced, because onAdd takes the owner of new constraints
  // from this stack. Each begin therefore needs one of the two end calls.
  extractionStack_.push_back(object);
  return depth;
}

std::int64_t ZovPropagationTraceI::endExtractionWith(const ZovLaObject* object, const char* text) {
  if (traceExtraction_) {
    std::ostream& os = out();
    os << std::endl << text;
    printObject(os, object);
    os << std::endl;
  }
  if (!extractionStack_.empty()) extractionStack_.pop_back();
  // The depth after the pop equals the one the matching beginExtraction returned.
  return static_cast<std::int64_t>(extractionStack_.size());
}

std::int64_t ZovPropagationTraceI::endExtraction(const ZovLaObject* object) {
  return endExtractionWith(object, " % End extraction of ");
}

std::int64_t ZovPropagationTraceI::endExtractionWithFailure(const ZovLaObject* object) {
  return endExtractionWith(object, " % End extraction with failure of ");
}

// ---------------------------------------------------------------------------------------------
// Set-up by the solver

void KivCPI::setupPropagationTrace() {
  const bool quiet = ZovParameterValue(this, ZovParamPropagationLog) == static_cast<double>(ZovValueQuiet);
  // The manager holds a plain pointer, so the old trace is detached before it is destroyed. A
  // listener that is not this trace is left in place.
  if (propagationTrace_ && manager_->getPropagationListener() == propagationTrace_.get())
    manager_->setQueueMonitor(nullptr);
  propagationTrace_.reset();
  if (quiet) return;
  // A new trace at each set-up starts with empty attribution maps and reads the extraction
  // parameter again, since the constructor reads it only once.
  propagationTrace_ = std::make_unique<ZovPropagationTraceI>(this);
  manager_->setQueueMonitor(propagationTrace_.get());
}
