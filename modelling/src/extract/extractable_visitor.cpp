// The visitor base, the three finders of the extractable base and the finder of given objects.
#include "kiv/extractable_visitor.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/extractable.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scope_guard.h"

KivExtractableVisitor::~KivExtractableVisitor() = default;

void KivExtractableVisitor::beginVisit(KivExtractableI*) {}

void KivExtractableVisitor::visitArray(KivExtractableI* parent, const KivExtractableArray& array) {
  if (array.isEmpty()) return;
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    if (isDone()) return;
    visitChild(parent, array.getPointer(i));
  }
}

void KivExtractableVisitor::visitChild(KivExtractableI*, KivExtractableI*) {}

void KivExtractableVisitor::endVisit(KivExtractableI*) {}

bool KivExtractableVisitor::isDone() const { return false; }

namespace {
// The queue of the last walk that ended on this thread, its memory kept for the next one: finders
// are made for one question and gone, so that each would otherwise allocate its queue anew. The
// queue of a walk over a large model is not kept: it goes with its visitor.
thread_local std::vector<KivExtractableI*> spareQueue;
constexpr std::size_t SpareQueueMax = 4096;
}  // namespace

void KivExtractableVisitor::descend(KivExtractableI* child) {
  if (walking_) {
    pending_.push_back(child);
    return;
  }
  if (pending_.capacity() == 0) pending_.swap(spareQueue);
  pending_.push_back(child);
  walking_ = true;
  KivAtScopeExit done([this] {
    pending_.clear();
    walking_ = false;
    if (spareQueue.capacity() < pending_.capacity() && pending_.capacity() <= SpareQueueMax) pending_.swap(spareQueue);
  });
  for (size_t next = 0; next < pending_.size() && !isDone(); ++next) pending_[next]->visitSubExtractables(this);
}

// ---- KivFindDecisionVar ------------------------------------------------------------------------

// An interval variable is a decision variable of its own, reached through the expressions and
// constraints over it as well as directly.
KivTypeToken KivFindDecisionVar::IntervalVarType = KivIntervalVarI::GetTypeInfo();

void KivFindDecisionVar::beginVisit(KivExtractableI* object) {
  if (object == nullptr) return;
  if (object->isDecisionVar() || (items_ && object->standsForDecisions()) ||
      (IntervalVarType != nullptr && object->isType(IntervalVarType)))
    found = 1;
}

void KivFindDecisionVar::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (found || child == nullptr) return;
  KivAny2BoolHashTable* table = env_->any2Bool;
  KivInt answer = 0;
  if (table != nullptr && table->find(child, answer) == 0 && answer != 0) {
    found = 1;
    return;
  }
  descend(child);
}

void KivFindDecisionVar::visitArray(KivExtractableI* parent, const KivExtractableArray& array) {
  if (found || array.isEmpty()) return;
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n && !found; ++i) {
    KivExtractableI* element = array.getPointer(i);
    if (element != nullptr) visitChild(parent, element);
  }
}

bool KivFindDecisionVar::isDone() const { return found != 0; }

// ---- KivFindMarkedVisitor ----------------------------------------------------------------------

void KivFindMarkedVisitor::visitArray(KivExtractableI* parent, const KivExtractableArray& array) {
  if (found) return;
  KivExtractableVisitor::visitArray(parent, array);
}

void KivFindMarkedVisitor::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (child == nullptr || child->isEnded()) found = 1;
}

bool KivFindMarkedVisitor::isDone() const { return found != 0; }

// ---- KivFindNongroundTerm ----------------------------------------------------------------------

void KivFindNongroundTerm::beginVisit(KivExtractableI* object) {
  if (object != nullptr && object->isNonground()) found = 1;
}

void KivFindNongroundTerm::visitArray(KivExtractableI*, const KivExtractableArray& array) {
  if (array.isEmpty()) return;
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n && !found; ++i) {
    KivExtractableI* element = array.getPointer(i);
    if (element != nullptr) descend(element);
  }
}

void KivFindNongroundTerm::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (!found && child != nullptr) descend(child);
}

bool KivFindNongroundTerm::isDone() const { return found != 0; }

// ---- KivFindObjects ------------------------------------------------------------------------------

bool KivFindObjects::isBelow(KivExtractableI* object) {
  found = 0;
  if (!targets_.empty() && object != nullptr) visitChild(nullptr, object);
  return found != 0;
}

void KivFindObjects::beginVisit(KivExtractableI* object) {
  if (isTarget(object)) found = 1;
}

void KivFindObjects::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (found != 0 || child == nullptr) return;
  if (isTarget(child)) {
    found = 1;
    return;
  }
  descend(child);
}

bool KivFindObjects::isDone() const { return found != 0; }

bool KivFindObjects::isTarget(KivExtractableI* object) const {
  return std::find(targets_.begin(), targets_.end(), object) != targets_.end();
}
