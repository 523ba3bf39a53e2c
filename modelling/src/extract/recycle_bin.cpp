// The recycle bin and the environment's destruction of extractables.
#include "kiv/recycle_bin.h"

#include <algorithm>
#include <exception>

#include "extract/users_index.h"
#include "kiv/attached_algorithm.h"
#include "kiv/change.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/expr.h"
#include "kiv/scope_guard.h"

namespace {

// Broadcasts a change of the whole environment. An algorithm's refusal does not stop the
// destruction: it is kept and raised once the destruction is complete.
void broadcastKeepingRefusal(KivEnvI* env, KivChange* change, KivRecycleBinI::Refusals& refusals) {
  try {
    env->broadcastChange(change);
  } catch (KivChangeRefusal& refusal) {
    refusals.keep(refusal);
  }
}

}  // namespace

void KivRecycleBinI::Refusals::keep(KivChangeRefusal& refusal) {
  if (refusal_ == nullptr) {
    first_ = std::current_exception();
    refusal_ = &refusal;  // lives as long as first_ holds the exception
  } else {
    refusal_->appendRefused(refusal);
    refusal.endRefusal();
  }
}

void KivRecycleBinI::Refusals::raiseIfAny() {
  if (first_) std::rethrow_exception(first_);
}

// ---- KivRecycleBinI ----------------------------------------------------------------------------------

KivRecycleBinI::KivRecycleBinI(KivEnvI* env)
    : KivEnvObjectI(env),
      pending_(KivEnv(env), 0),
      later_(KivEnv(env), 0),
      destroyed_(new (env->getAllocator()) KivAny2AnyHashTable(env, DestroyedBuckets)) {}

KivRecycleBinI::~KivRecycleBinI() {
  pending_.end();
  later_.end();
  delete destroyed_;
  delete users_;
}

void KivRecycleBinI::noteReleased(KivInt id) {
  // An object of the last removal from all users was dropped by every list then, unless a list
  // may have taken it since.
  bool removed = false;
  if (additionsAtRemoval_ == listAdditions_) {
    KivInt* end = removed_ + removedCount_;
    KivInt* it = std::find(removed_, end, id);
    if (it != end) {
      *it = removed_[--removedCount_];
      removed = true;
    }
  }
  if (!uncountedRelease_ && !removed) ++unsweptReleases_;
  // Every user was asked with it marked by that removal, as by a sweep of its batch, unless users
  // were linked since.
  if (users_ != nullptr) users_->released(id, sweptRelease_ || (removed && linksAtRemoval_ == users_->getLinksMade()));
}

void KivRecycleBinI::noteListAddition(KivExtractableI* holder, KivExtractableI* member) {
  ++listAdditions_;
  if (holder != nullptr && users_ != nullptr) users_->memberAdded(holder, member);
}

void KivRecycleBinI::releaseDeleted(KivExtractableI* extractable, bool uncounted) {
  uncountedRelease_ = uncounted;
  KivAtScopeExit counted([this] { uncountedRelease_ = false; });
  env_->releaseId(extractable);
}

void KivRecycleBinI::add(KivExtractableI* extractable) {
  if (extractable == nullptr) return;
  KivInt id = extractable->getId();
  if (id < 0) return;
  KivEnvIdTable* ids = env_->getIdTable();
  if (id >= ids->getCapacity() || ids->isFree(id) || ids->isMarked(id)) return;
  if (deleting_ != 0) {
    later_.addPointer(extractable);
  } else {
    ids->mark(id);
    pending_.addPointer(extractable);
  }
}

void KivRecycleBinI::addArray(const KivExtractableArray& array) {
  if (array.isEmpty()) return;
  KivInt n = array.getSize();
  KivExtractableArray& target = deleting_ != 0 ? later_ : pending_;
  target.getImpl()->grow(target.getSize() + n);
  for (KivInt i = 0; i < n; ++i) add(array.getPointer(i));
}

void KivRecycleBinI::notifyUsers(Refusals& refusals) {
  // The index asks only the objects that may use a marked one, in the order of asking everybody.
  ++sweepSerial_;
  {
    sweeping_ = true;
    KivAtScopeExit swept([this] { sweeping_ = false; });
    if (usersIndex()->sweep(pending_)) KivUsersIndex::askEverybody(env_->getIdTable(), pending_);
  }
  swept_ = true;
  KivRemoveFromAllChange change(pending_);
  broadcastKeepingRefusal(env_, &change, refusals);
}

void KivRecycleBinI::noteRemoved(const KivExtractableArray& marked) {
  removedCount_ = 0;
  additionsAtRemoval_ = listAdditions_;
  linksAtRemoval_ = users_ != nullptr ? users_->getLinksMade() : 0;
  if (marked.getSize() > RemovedRemembered) return;
  for (KivInt i = 0; i < marked.getSize(); ++i) removed_[removedCount_++] = marked.getPointer(i)->getId();
}

KivUsersIndex* KivRecycleBinI::usersIndex() {
  if (users_ == nullptr) users_ = new (env_) KivUsersIndex(env_);
  return users_;
}

void KivRecycleBinI::deletePending(Refusals& refusals) {
  deleting_ = 1;
  while (pending_.getSize() > 0) {
    {
      KivDestroyExtractableArray change(pending_);
      broadcastKeepingRefusal(env_, &change, refusals);
    }
    for (KivInt i = pending_.getSize() - 1; i >= 0; --i) deleteOne(pending_.getPointer(i));
    promoteLater();
    deleting_ = 1;
  }
}

void KivRecycleBinI::promoteLater() {
  deleting_ = 0;
  swept_ = false;
  pending_.setSize(0);
  KivEnvIdTable* ids = env_->getIdTable();
  KivInt n = later_.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* extractable = later_.getPointer(i);
    KivInt id = extractable->getId();
    // An extractable added twice meanwhile is deleted once.
    if (id < 0 || id >= ids->getCapacity() || ids->isFree(id) || ids->isMarked(id)) continue;
    ids->mark(id);
    pending_.addPointer(extractable);
  }
  later_.setSize(0);
}

void KivRecycleBinI::reset() {
  pending_.setSize(0);
  later_.setSize(0);
  destroyed_->clear();
  deleting_ = 0;
  swept_ = false;
}

void KivRecycleBinI::abandon() {
  // The pending extractables are not destroyed after all: their slots get them back.
  KivEnvIdTable* ids = env_->getIdTable();
  KivInt n = pending_.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* extractable = pending_.getPointer(i);
    KivInt id = extractable->getId();
    if (id >= 0 && id < ids->getCapacity() && ids->isMarked(id)) ids->set(id, extractable);
  }
  reset();
}

bool KivRecycleBinI::isDestroyed(KivExtractableI* extractable) const { return destroyed_->contains(extractable) != 0; }

void KivRecycleBinI::addDestroyed(KivExtractableI* extractable) { destroyed_->add(extractable, extractable); }

void KivRecycleBinI::deleteOne(KivExtractableI* extractable) {
  sweptRelease_ = swept_;
  {
    KivAtScopeExit released([this] { sweptRelease_ = false; });
    releaseDeleted(extractable, swept_);
  }
  if (extractable->getReferenceCount() > 0 && !extractable->isDecisionVar()) addDestroyed(extractable);
  delete extractable;
}

// ---- the environment's destruction ---------------------------------------------------------------------

namespace {

// Runs one destruction on the environment's bin: on an unexpected failure the bin is emptied (the
// pending objects stay alive) and the environment has no running destruction any more.
template <class Fill>
void runDestruction(KivEnvI* env, KivBool notify, Fill fill) {
  KivRecycleBinI* bin = env->recycleBin;
  KivRecycleBinI::Refusals refusals;
  env->activeRecycleBin = bin;
  {
    KivOnUnwind abandon([bin, env] {
      bin->abandon();
      env->activeRecycleBin = nullptr;
    });
    fill(bin);
    if (bin->getPending().getSize() == 0) {
      // Nothing to destroy (every object was unregistered or already scheduled).
      bin->reset();
      env->activeRecycleBin = nullptr;
      return;
    }
    if (notify != 0) bin->notifyUsers(refusals);
    bin->deletePending(refusals);
  }
  bin->reset();
  env->activeRecycleBin = nullptr;
  refusals.raiseIfAny();
}

}  // namespace

void KivEnvI::destroyExtractable(KivExtractableI* extractable, KivBool flag) {
  if (deleter != nullptr) {
    deleter->deleteExtractable(extractable, flag);
    return;
  }
  if (extractable == nullptr) return;
  if (activeRecycleBin != nullptr) {
    activeRecycleBin->add(extractable);
    return;
  }
  if (recycleBin == nullptr) {
    endExtractableNow(extractable, 0, 1);
    return;
  }
  runDestruction(this, 1, [extractable](KivRecycleBinI* bin) { bin->add(extractable); });
}

void KivEnvI::destroyExtractables(const KivExtractableArray& array, KivBool flag, KivBool notify) {
  if (array.isEmpty() || array.getSize() == 0) return;
  if (deleter != nullptr) {
    deleter->deleteExtractables(array, flag);
    return;
  }
  if (activeRecycleBin != nullptr) {
    activeRecycleBin->addArray(array);
    return;
  }
  if (recycleBin == nullptr) {
    KivInt n = array.getSize();
    for (KivInt i = 0; i < n; ++i) {
      if (KivExtractableI* extractable = array.getPointer(i)) endExtractableNow(extractable, 0, 1);
    }
    return;
  }
  runDestruction(this, notify, [&array](KivRecycleBinI* bin) { bin->addArray(array); });
}

void KivEnvI::endExtractableNow(KivExtractableI* extractable, KivBool keepMemory, KivBool sendChange) {
  if (extractable == nullptr) return;
  std::exception_ptr refusal;
  if (sendChange != 0 && extractable->getId() >= 0) {
    KivDestroyExtractable change(extractable);
    try {
      extractable->notifyChange(&change);
    } catch (KivChangeRefusal&) {
      refusal = std::current_exception();
    }
  }
  if (extractable->getId() >= 0) {
    if (keepMemory == 0 && recycleBin != nullptr)
      recycleBin->releaseDeleted(extractable, true);
    else
      releaseId(extractable);
  }
  if (activeRecycleBin != nullptr && extractable->getReferenceCount() > 0 && !extractable->isDecisionVar())
    activeRecycleBin->addDestroyed(extractable);
  if (keepMemory == 0) delete extractable;
  if (refusal) std::rethrow_exception(refusal);
}

void KivEnvI::removeFromAll(const KivExtractableArray& array) {
  if (array.isEmpty()) return;
  KivEnvIdTable* table = ids;
  // Mark the elements that are live (and remember which ones were marked here).
  KivExtractableArray marked(KivEnv(this), 0);
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* extractable = array.getPointer(i);
    if (extractable == nullptr) continue;
    KivInt id = extractable->getId();
    if (id < 0 || id >= table->getCapacity() || table->get(id) != extractable) continue;
    table->mark(id);
    marked.addPointer(extractable);
  }
  {
    // These marks are not the running destruction's: whoever holds members must look at all of them.
    KivRecycleBinI* bin = activeRecycleBin;
    const bool sweeping = bin != nullptr && bin->suspendSweep();
    // The marked slots get their extractables back however the sweep ends.
    KivAtScopeExit unmark([&] {
      if (bin != nullptr) bin->resumeSweep(sweeping);
      for (KivInt i = 0; i < marked.getSize(); ++i) table->set(marked.getPointer(i)->getId(), marked.getPointer(i));
      marked.end();
    });
    // Outside a destruction, the index asks only the objects that may use a marked one, in the
    // order of asking everybody.
    if (bin != nullptr || recycleBin == nullptr)
      KivUsersIndex::askEverybody(table, array);
    else
      recycleBin->usersIndex()->sweepRemoval(array);
    if (recycleBin != nullptr) recycleBin->noteRemoved(marked);
  }
  KivRemoveFromAllChange change(array);
  broadcastChange(&change);
}

namespace {

bool skipRelease(const KivEnvI* env, KivExtractableI* extractable) {
  if (env->isEnding() || extractable == nullptr) return true;
  return env->activeRecycleBin != nullptr && env->activeRecycleBin->isDestroyed(extractable);
}

}  // namespace

void KivEnvI::releaseExpr(KivExtractableI* expression) {
  if (skipRelease(this, expression)) return;
  if (expression->isType(KivNumExprI::GetTypeInfo()))
    static_cast<KivNumExprI*>(expression)->release();
  else
    expression->end();
}

void KivEnvI::releaseObject(KivExtractableI* object) {
  if (skipRelease(this, object)) return;
  if (object->isType(KivNumExprI::GetTypeInfo()))
    static_cast<KivNumExprI*>(object)->release();
  else
    object->end();
}

void KivEnvI::deleteUnlessRecycled(KivExtractableI* extractable) {
  if (skipRelease(this, extractable)) return;
  extractable->end();
}
