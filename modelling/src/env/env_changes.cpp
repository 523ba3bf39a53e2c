// Attached algorithms and the change broadcast of an environment.
#include <exception>

#include "env/env_lock.h"
#include "kiv/attached_algorithm.h"
#include "kiv/env.h"

KivAttachedAlgorithmI::~KivAttachedAlgorithmI() = default;
KivChangeRefusal::~KivChangeRefusal() = default;

void KivEnvI::attachAlgorithm(KivAttachedAlgorithmI* algorithm) {
  KivEnvMutexGuard guard(mutex);
  algorithm->nextAttached_ = algorithms;
  algorithms = algorithm;
}

void KivEnvI::detachAlgorithm(KivAttachedAlgorithmI* algorithm) {
  KivEnvMutexGuard guard(mutex);
  KivAttachedAlgorithmI** link = &algorithms;
  while (*link != nullptr) {
    if (*link == algorithm) {
      *link = algorithm->nextAttached_;
      algorithm->nextAttached_ = nullptr;
      return;
    }
    link = &(*link)->nextAttached_;
  }
}

void KivEnvI::notifyAlgorithmRemoved(KivAlgorithmI* algorithm) {
  KivEnvMutexGuard guard(mutex);
  notifyAlgorithmRemovedToPlugIns(algorithm);
}

namespace {

// Collects the refusals of the algorithms during one broadcast: the first refusal is kept and
// raised at the end, the lists of the further ones are appended to it and they are ended.
class RefusalCollector {
public:
  void add(KivChangeRefusal& refusal) {
    if (first_ == nullptr) {
      firstException_ = std::current_exception();
      first_ = &refusal;  // the object lives as long as firstException_ holds it
    } else {
      first_->appendRefused(refusal);
      refusal.endRefusal();
    }
  }
  void raiseIfAny() {
    if (firstException_) std::rethrow_exception(firstException_);
  }

private:
  std::exception_ptr firstException_;
  KivChangeRefusal* first_ = nullptr;
};

}  // namespace

void KivEnvI::notifyChange(KivExtractableI* extractable, KivChange* change) {
  KivEnvMutexGuard guard(lockChanges ? mutex : nullptr);
  notifyPlugIns(change, extractable);
  RefusalCollector refusals;
  for (KivAttachedAlgorithmI* algorithm = algorithms; algorithm != nullptr;) {
    KivAttachedAlgorithmI* next = algorithm->nextAttached_;
    if (algorithm->isExtracted(extractable)) {
      try {
        algorithm->applyChangeTo(change, extractable);
      } catch (KivChangeRefusal& refusal) {
        refusals.add(refusal);
      }
    }
    algorithm = next;
  }
  guard.unlock();
  refusals.raiseIfAny();
}

void KivEnvI::broadcastChange(KivChange* change) {
  notifyPlugIns(change, nullptr);
  RefusalCollector refusals;
  for (KivAttachedAlgorithmI* algorithm = algorithms; algorithm != nullptr;) {
    KivAttachedAlgorithmI* next = algorithm->nextAttached_;
    try {
      algorithm->applyChange(change);
    } catch (KivChangeRefusal& refusal) {
      refusals.add(refusal);
    }
    algorithm = next;
  }
  refusals.raiseIfAny();
}
