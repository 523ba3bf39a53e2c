/*
 * Tracks which extractables an algorithm has taken in from a model, as a use count and an opaque
 * object per identity in a paged table. Extraction clears that state, lets two visitors check and
 * normalize the model, then runs extractOne, which calls extractImpl on first use and only counts
 * later uses. Changes made afterwards reach changeImpl through applyChange or applyChangeTo. A
 * refusal is noted in a list and travels as ExtractFailure or RemoveFailure until an entry point
 * clears everything and raises the matching list exception. While a store is installed, lookups go
 * to it instead of the table.
 */
#include "kiv/algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "kiv/big_memory.h"
#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/local_env.h"
#include "kiv/model.h"
#include "kiv/model_evaluator.h"
#include "kiv/number.h"
#include "kiv/properties.h"
#include "kiv/quad_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"
#include "kiv/visited_set.h"

namespace {

const char* const kNullHandle = "accessing KivAlgorithm through 0 handle";

// A real list of size 0, which is not the same as an empty handle: isEmpty() is false for it and
// pointers can be added at once.
KivExtractableArray newList(KivEnvI* env) { return KivExtractableArray(KivMemoryManager(env->getAllocator()), 0); }

// Walks every extractable below a root once.
class KivOnceVisitor : public KivExtractableVisitor {
public:
  explicit KivOnceVisitor(KivEnvI* env) : seen_(env) {}

  // The child is marked before it is checked and descended into, so a shared subexpression is
  // handled once and a cycle ends.
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (!child) return;
    if (!seen_.insert(child)) return;
    check(child);
    descend(child);
  }
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override {
    if (array.isEmpty()) return;
    for (KivInt i = 0; i < array.getSize(); ++i) visitChild(parent, array.getPointer(i));
  }
  // The root has no parent to report it through visitChild, so it is marked and checked here; a
  // path leading back to it then stops at once.
  void run(KivExtractableI* root) {
    seen_.insert(root);
    check(root);
    root->visitSubExtractables(this);
  }

protected:
  virtual void check(KivExtractableI* e) = 0;

private:
  KivVisitedSet seen_;
};

}  // namespace

// Raises KivWrongUsage "mixing mismatch environments" for an extractable of another environment.
class KivCheckEnvVisitor : public KivOnceVisitor {
public:
  explicit KivCheckEnvVisitor(KivEnvI* env) : KivOnceVisitor(env), env_(env) {}

protected:
  void check(KivExtractableI* e) override {
    if (e->getEnv() != env_) throw KivWrongUsage("mixing mismatch environments");
  }

private:
  KivEnvI* env_;
};

// Normalizes every linear term below the root.
class KivFindLinTermVisitor : public KivOnceVisitor {
public:
  explicit KivFindLinTermVisitor(KivEnvI* env) : KivOnceVisitor(env) {}

protected:
  // The type tokens are compared for equality, so only these two term classes are handled. For the
  // integer term the work is done on its quadratic part, and a term without one is left as it is.
  void check(KivExtractableI* e) override {
    if (e->getTypeInfo() == KivNumLinTermI::GetTypeInfo()) {
      static_cast<KivNumLinTermI*>(e)->normalize();
    } else if (e->getTypeInfo() == KivIntLinTermI::GetTypeInfo()) {
      if (KivIntQuadExprI* q = static_cast<KivIntLinTermI*>(e)->getQuadPart()) q->normalize();
    }
  }

private:
};

// ---- exceptions -----------------------------------------------------------------------------------

KivAlgorithm::Exception::Exception(const char* message, KivBool copy) : KivException(message, copy) {}
KivAlgorithm::Exception::~Exception() = default;

namespace {

// The list needs an environment to allocate from: the algorithm's is preferred, then that of the
// extractable. With neither, the result is an empty handle, which the list methods below test for.
KivExtractableArray listFor(KivAlgorithmI* algorithm, KivExtractableI* first) {
  KivEnvI* env = algorithm != nullptr ? algorithm->getEnv() : first != nullptr ? first->getEnv() : nullptr;
  if (env == nullptr) return KivExtractableArray();
  KivExtractableArray list = newList(env);
  if (first != nullptr) list.addPointer(first);
  return list;
}

}  // namespace

KivAlgorithm::ListException::ListException(const char* message, KivAlgorithmI* algorithm, KivExtractableI* first)
    : Exception(message), algorithm_(algorithm), list_(listFor(algorithm, first)) {}
KivAlgorithm::ListException::~ListException() = default;

// Does nothing when the exception was built with neither an algorithm nor an extractable, because
// there is then no array to add to.
void KivAlgorithm::ListException::addExtractable(KivExtractableI* extractable) {
  if (!list_.isEmpty()) list_.addPointer(extractable);
}

void KivAlgorithm::ListException::end() { list_.end(); }

void KivAlgorithm::ListException::printList(std::ostream& os) const {
  if (list_.isEmpty()) return;
  KivInt n = list_.getSize();
  if (n == 0) return;
  if (n == 1) {
    os << " extractable " << list_.getPointer(0)->getId();
    return;
  }
  os << " extractables ";
  // Stops two short of the end, since the last two are joined by "and". Identities 4, 7 and 9
  // print as " extractables 4, 7 and 9"; with two elements the loop does not run at all.
  for (KivInt i = 0; i + 2 < n; ++i) os << list_.getPointer(i)->getId() << ", ";
  os << list_.getPointer(n - 2)->getId() << " and " << list_.getPointer(n - 1)->getId();
}

KivAlgorithm::CannotExtractException::CannotExtractException(KivAlgorithmI* algorithm)
    : ListException("KivAlgorithm cannot extract extractable", algorithm) {}
KivAlgorithm::CannotExtractException::CannotExtractException(KivAlgorithmI* algorithm, KivExtractableI* extractable)
    : ListException("KivAlgorithm cannot extract extractable", algorithm, extractable) {}
KivAlgorithm::CannotExtractException::CannotExtractException(KivAlgorithmI* algorithm, const KivExtractableArray& list)
    : ListException("KivAlgorithm cannot extract extractable", algorithm) {
  // The base constructor has already made a list of its own. It is ended before the handle is
  // overwritten, because nothing would refer to it afterwards.
  list_.end();
  list_ = list;
}
KivAlgorithm::CannotExtractException::~CannotExtractException() = default;
void KivAlgorithm::CannotExtractException::print(std::ostream& os) const {
  os << "KivAlgorithm cannot extract";
  printList(os);
}

KivAlgorithm::CannotRemoveException::CannotRemoveException(KivAlgorithmI* algorithm)
    : ListException("KivAlgorithm cannot remove extractable", algorithm) {}
KivAlgorithm::CannotRemoveException::CannotRemoveException(KivAlgorithmI* algorithm, const KivExtractableArray& list)
    : ListException("KivAlgorithm cannot remove extractable", algorithm) {
  list_.end();
  list_ = list;
}
KivAlgorithm::CannotRemoveException::~CannotRemoveException() = default;
void KivAlgorithm::CannotRemoveException::print(std::ostream& os) const {
  os << "KivAlgorithm " << static_cast<const void*>(algorithm_) << " cannot remove";
  printList(os);
}

KivAlgorithm::CannotChangeException::CannotChangeException(KivAlgorithmI* algorithm)
    : ListException("KivAlgorithm cannot change extractable", algorithm) {}
KivAlgorithm::CannotChangeException::CannotChangeException(KivAlgorithmI* algorithm, KivExtractableI* extractable)
    : ListException("KivAlgorithm cannot change extractable", algorithm, extractable) {}
KivAlgorithm::CannotChangeException::~CannotChangeException() = default;
void KivAlgorithm::CannotChangeException::print(std::ostream& os) const {
  os << "KivAlgorithm " << static_cast<const void*>(algorithm_) << " cannot change";
  printList(os);
}
// Merges the extractables refused by another algorithm into this exception, so that one exception
// can report them all. Refusals of another kind, or without any listed extractable, add nothing.
void KivAlgorithm::CannotChangeException::appendRefused(KivChangeRefusal& other) {
  auto* o = dynamic_cast<CannotChangeException*>(&other);
  if (!o || o->list_.isEmpty() || o->list_.getSize() == 0) return;
  // This exception may have been built without a list. The new one comes from the algorithm's
  // environment or, without an algorithm, from that of the first refused extractable, which exists
  // because the size was checked above.
  if (list_.isEmpty()) list_ = newList(algorithm_ != nullptr ? algorithm_->getEnv() : o->list_.getPointer(0)->getEnv());
  for (KivInt i = 0; i < o->list_.getSize(); ++i) list_.addPointer(o->list_.getPointer(i));
}
void KivAlgorithm::CannotChangeException::endRefusal() { end(); }

KivAlgorithm::NotExtractedException::NotExtractedException(KivAlgorithmI* algorithm, KivExtractableI* extractable)
    : Exception("The referenced KivExtractable has not been extracted by the KivAlgorithm"),
      algorithm_(algorithm),
      extractable_(extractable) {}
KivAlgorithm::NotExtractedException::~NotExtractedException() = default;
void KivAlgorithm::NotExtractedException::print(std::ostream& os) const {
  os << "KivExtractable " << extractable_->getId() << " " << extractable_->getClassName()
     << " has not been extracted by KivAlgorithm " << static_cast<const void*>(algorithm_);
}

KivAlgorithm::NoObjectiveException::NoObjectiveException(KivAlgorithmI* algorithm)
    : Exception("No Objective has been extracted by the KivAlgorithm"), algorithm_(algorithm) {}
KivAlgorithm::NoObjectiveException::~NoObjectiveException() = default;
void KivAlgorithm::NoObjectiveException::print(std::ostream& os) const {
  os << " No Objective has been extracted by KivAlgorithm " << static_cast<const void*>(algorithm_);
}

KivAlgorithm::ExtractFailure::ExtractFailure(const char* message) : Exception(message) {}
KivAlgorithm::ExtractFailure::~ExtractFailure() = default;
KivAlgorithm::RemoveFailure::RemoveFailure() : Exception(nullptr) {}
KivAlgorithm::RemoveFailure::~RemoveFailure() = default;

std::ostream& operator<<(std::ostream& os, KivAlgorithm::Status status) {
  // The switch is on the integer value, so a status outside the named ones also falls to the
  // default and prints "Error".
  switch (static_cast<KivInt>(status)) {
    case KivAlgorithm::Unknown:
      return os << "Unknown";
    case KivAlgorithm::Feasible:
      return os << "Feasible";
    case KivAlgorithm::Optimal:
      return os << "Optimal";
    case KivAlgorithm::Infeasible:
      return os << "Infeasible";
    case KivAlgorithm::Unbounded:
      return os << "Unbounded";
    case KivAlgorithm::InfeasibleOrUnbounded:
      return os << "Infeasible or Unbounded";
    default:
      return os << "Error";
  }
}

// ---- small interfaces -------------------------------------------------------------------------------

KivExtractedObjectStore::~KivExtractedObjectStore() = default;
void KivExtractedObjectStore::reserved() {}

KIV_RTTI_DEFINE(KivAlgorithmExtractCallbackI, KivRttiEnvObjectI)
KivAlgorithmExtractCallbackI::~KivAlgorithmExtractCallbackI() = default;

// ---- KivAlgorithmI ----------------------------------------------------------------------------------

KivAlgorithmI::KivAlgorithmI(KivEnvI* env)
    : env_(env),
      timer_(env),
      out_(&env->getOutputStream()),
      warning_(&env->getWarningStream()),
      error_(&env->getErrorStream()) {
  // Reserving for identity 0 brings the table to its initial capacity, so the range checks against
  // getCapacity() work from the start. The two refusal lists must exist before any extraction, as
  // failures are added to them without a test.
  extracted_.reserve(0, InitialCapacity);
  cannotRemove_ = newList(env);
  cannotExtract_ = newList(env);
  env->attachAlgorithm(this);
  timer_.clear();
  timer_.start();
}

// Detaches from the environment first. When the environment itself is ending, the properties, the
// evaluator and the lists are left alone; otherwise they are released here. clearExtracted has to
// come before the evaluator is deleted, because it calls into the evaluator.
KivAlgorithmI::~KivAlgorithmI() {
  env_->removeAlgorithm(this);
  bool ending = env_->isEnding();
  // An evaluator left to the environment must not call back into this algorithm.
  if (auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(modelEvaluator_); evaluator && ending)
    evaluator->setServedAlgorithm(nullptr);
  if (!ending) {
    if (holder_) KivPropertyHolder::Destroy(holder_, env_->getAllocator());
    clearExtracted();
  }
  if (!ending) {
    // An algorithm may be its own evaluator, and deleting it here would then re-enter this
    // destructor. The member is cleared before the delete so that nothing reached from the
    // evaluator's destructor finds the dying object through it.
    if (modelEvaluator_ && modelEvaluator_ != this) {
      KivAlgorithmI* evaluator = modelEvaluator_;
      modelEvaluator_ = nullptr;
      delete evaluator;
    }
    cannotRemove_.end();
    cannotExtract_.end();
  }
}

KivIntDataIterator* KivAlgorithmI::evalForAll(KivGenAlloc*, KivGeneratorI*) {
  throw KivAlgorithm::Exception("Cannot evaluate forall on dynamic sets.");
}
void KivAlgorithmI::outChanged(std::ostream&) {}

void KivAlgorithmI::resetTime() {
  clearTime();
  timer_.start();
}

KivNum KivAlgorithmI::getTime() const { return timer_.getTime(); }

void KivAlgorithmI::printTime() { out() << "Elapsed time since last reset : " << getTime() << std::endl; }

void KivAlgorithmI::clearTime() { timer_.clear(); }

// An installed store is the only authority while it is there: an extractable counted in the table
// but unknown to the store is reported as not extracted.
bool KivAlgorithmI::isExtracted(const KivExtractableI* extractable) const {
  KivInt id = extractable->getId();
  if (store_) return store_->isExtracted(id);
  return extracted_.countOf(id) > 0;
}

void* KivAlgorithmI::getExtracted(const KivExtractableI* extractable) const {
  KivInt id = extractable->getId();
  if (store_) return store_->getExtracted(id);
  return extracted_.objectOf(id);
}

// Reads the table even while a store is installed. Extractables that went into the store alone are
// therefore not counted here.
KivInt KivAlgorithmI::getUseCount(const KivExtractableI* extractable) const {
  return extracted_.countOf(extractable->getId());
}

void KivAlgorithmI::reserveExtractedTables(KivInt n) { extracted_.reserve(n, InitialCapacity); }

void KivAlgorithmI::growExtractedTables() {
  // The identity table's high-water mark: one more than the largest identity in use.
  reserveExtractedTables(env_->getIdTable()->getHighWater());
}

// Brings one extractable in, or counts one more use of it. extractImpl runs on the first use and
// may call back here for the members of e. The count is raised before that call, so a member that
// refers back to e only adds a use instead of extracting it again without end.
void KivAlgorithmI::extractOne(KivExtractableI* e) {
  KivInt i = e->getId();
  bool callback = false;
  // The callback's frame ends however the extraction ends: a refused member ends it too.
  KivOnUnwind endFrame([&] {
    if (callback) extractCallback_->endExtract();
  });
  // Only the first extraction of the model itself is framed by the callback; its members pass
  // through here without one. The flag is set before the visitors run, so an exception from them
  // still ends the frame.
  if (e == model_ && extractCallback_ && !isExtracted(e)) {
    extractCallback_->beginExtract();
    callback = true;
    runExtractionVisitors(e);
  }
  // Records the refused extractable and unwinds. Enclosing extractions see an exception rather
  // than a false result, so they give back their own counts without adding themselves to the list.
  auto fail = [&]() {
    cannotExtract_.addPointer(e);
    throw KivAlgorithm::ExtractFailure(e->getClassName());
  };
  if (!store_) {
    reserveExtractedTables(i);
    if (++extracted_.countAt(i) == 1) {
      void* object = nullptr;
      bool ok = false;
      {
        // The guard is confined to this inner block, so it acts only when extractImpl throws.
        // After a plain false the block is already over and the count is lowered below; the throw
        // in fail() cannot then lower it a second time.
        KivOnUnwind giveBack([&] { --extracted_.countAt(i); });
        ok = extractImpl(e, object);
      }
      if (!ok) {
        --extracted_.countAt(i);
        fail();
      }
      // The slot is looked up again by identity, because extracting the members may have grown the
      // table in the meantime.
      extracted_.objectAt(i) = object;
    }
  } else if (!e->hasNongroundTerm()) {
    // Under a store (another algorithm's substitution), a ground extractable stands for the same
    // object at every substitution: it is extracted once, counted in the tables, and the store is
    // told of it. An extractable over substituted indexes is extracted anew for each substitution
    // into the store alone (below).
    reserveExtractedTables(i);
    // A later use does not call extractImpl again: the object from the first extraction is handed
    // to the current store, which may be a different one from the store installed then.
    if (++extracted_.countAt(i) > 1) {
      store_->setExtracted(i, extracted_.objectOf(i));
    } else {
      void* object = nullptr;
      KivExtractedObjectStore* store = store_;
      // With the store out of the way, the members of e take the first branch of this method and
      // land in the table, which outlives the substitution. The store is put back on every way
      // out, including an exception.
      store_ = nullptr;
      bool ok = false;
      {
        KivOnUnwind giveBack([&] { --extracted_.countAt(i); });
        KivAtScopeExit restoreStore([&] { store_ = store; });
        ok = extractImpl(e, object);
      }
      if (!ok) {
        --extracted_.countAt(i);
        fail();
      }
      extracted_.objectAt(i) = object;
      store_->setExtracted(i, object);
    }
  } else if (!store_->isExtracted(i)) {
    // No use count is kept for this kind: the store alone decides whether the extractable is
    // already known for the current substitution.
    void* object = nullptr;
    if (!extractImpl(e, object)) fail();
    store_->setExtracted(i, object);
  }
  if (callback) extractCallback_->endExtract();
}

// Gives back one use, and calls removeImpl only for the last one. With a count of 2, the first
// call leaves 1 and returns; the second reaches 0 and removes. An identity outside the table was
// never extracted and is ignored.
void KivAlgorithmI::removeOne(KivExtractableI* e) {
  KivInt i = e->getId();
  if (i < 0 || i >= extracted_.getCapacity()) return;
  if (--extracted_.countAt(i) > 0) return;
  // The table still holds the object while removeImpl runs, and the slot is cleared only once it
  // has succeeded. A refusal is recorded and unwinds to the entry point, which drops all extracted
  // state.
  if (!removeImpl(e, extracted_.objectOf(i))) {
    cannotRemove_.addPointer(e);
    throw KivAlgorithm::RemoveFailure();
  }
  extracted_.objectAt(i) = nullptr;
  extracted_.countAt(i) = 0;
}

// Lowers the count alone: reaching 0 here does not call removeImpl and leaves the object in the
// table. Identities outside the table's capacity are ignored, as in the two methods below.
void KivAlgorithmI::decrUseCount(KivExtractableI* e) {
  KivInt i = e->getId();
  if (i >= 0 && i < extracted_.getCapacity()) --extracted_.countAt(i);
}

void KivAlgorithmI::incrUseCount(const KivExtractableI* e) {
  KivInt i = e->getId();
  if (i >= 0 && i < extracted_.getCapacity()) ++extracted_.countAt(i);
}

// The count is narrowed to the table's Count type, so the caller must pass a value that fits it.
void KivAlgorithmI::setUseCount(const KivExtractableI* e, KivInt count) {
  KivInt i = e->getId();
  if (i >= 0 && i < extracted_.getCapacity()) extracted_.countAt(i) = static_cast<KivExtractedTable::Count>(count);
}

void KivAlgorithmI::add(KivConstraintI*) {}

void KivAlgorithmI::runExtractionVisitors(KivExtractableI* root) {
  KivCheckEnvVisitor(env_).run(root);
  KivFindLinTermVisitor(env_).run(root);
}

// The refused extractables are copied first, because clearExtracted empties cannotExtract_ and the
// exception has to carry them out. The algorithm ends up with no model and nothing extracted, so a
// failed extraction leaves no partial state behind.
void KivAlgorithmI::raiseCannotExtract() {
  KivExtractableArray copy = newList(env_);
  copy.add(cannotExtract_);
  clearExtracted();
  throw KivAlgorithm::CannotExtractException(this, copy);
}

// Works as raiseCannotExtract does: copy the list, clear everything, then throw.
void KivAlgorithmI::raiseCannotRemove() {
  KivExtractableArray copy = newList(env_);
  copy.add(cannotRemove_);
  clearExtracted();
  throw KivAlgorithm::CannotRemoveException(this, copy);
}

// model_ is set before extractOne because that method recognizes the model by comparing with it.
// The table is grown for all identities in use up front. A null root extracts nothing and only
// resets the evaluator.
void KivAlgorithmI::extractRoot(KivExtractableI* root) {
  if (root) {
    model_ = root;
    growExtractedTables();
    try {
      extractOne(root);
    } catch (const KivAlgorithm::ExtractFailure&) {
      raiseCannotExtract();
    } catch (const KivAlgorithm::RemoveFailure&) {
      raiseCannotRemove();
    }
  }
  // Values the evaluator derived from an earlier extraction must not survive a new one.
  if (modelEvaluator_ && modelEvaluator_ != this) modelEvaluator_->clearExtracted();
}

// The visitors run before anything is extracted, so a model that mixes environments is rejected
// while the tables are still clear.
void KivAlgorithmI::extract(KivExtractableI* root) {
  clearExtracted();
  if (root) runExtractionVisitors(root);
  extractRoot(root);
}

// Neither clears earlier state nor runs the visitors itself. They still run from extractOne when
// an extract callback is installed and the root is not yet extracted.
void KivAlgorithmI::extractUnchecked(KivExtractableI* root) { extractRoot(root); }

// Defaults for an algorithm that does not solve: no solution, and the error status.
bool KivAlgorithmI::solve() { return false; }
KivInt KivAlgorithmI::getStatus() const { return KivAlgorithm::Error; }

// Forgets everything at once without calling removeImpl for single extractables, so a derived
// class that keeps its own structures has to drop them by other means. The evaluator is cleared
// along with it, unless it is this object, where the call would recurse forever.
void KivAlgorithmI::clearExtracted() {
  if (!cannotExtract_.isEmpty()) cannotExtract_.clear();
  if (!cannotRemove_.isEmpty()) cannotRemove_.clear();
  extracted_.clear();
  model_ = nullptr;
  if (modelEvaluator_ && modelEvaluator_ != this) modelEvaluator_->clearExtracted();
}

// Handles a change that is not aimed at a single extractable, which is why changeImpl gets neither
// an object nor an extractable. Array-scoped changes that touch nothing extracted are ignored.
void KivAlgorithmI::applyChange(KivChange* change) {
  growExtractedTables();
  // During a search only the two removal kinds are tolerated, and only when none of their
  // extractables is extracted. In that case there is nothing to update, so changeImpl is not
  // called.
  if (inSearch_) {
    KivTypeToken type = change->getTypeInfo();
    if (type != KivRemoveFromAllChange::GetTypeInfo() && type != KivDestroyExtractableArray::GetTypeInfo())
      throw KivNoChangeDuringSearchException("This change is not allowed during a search.");
    if (isAnyExtracted(change->getChangedExtractableArray()))
      throw KivNoChangeDuringSearchException("This change is not allowed during a search.");
    return;
  }
  if (change->isArrayScoped() && !isAnyExtracted(change->getChangedExtractableArray())) return;
  void* object = nullptr;
  bool ok;
  try {
    ok = changeImpl(change, object, nullptr);
  } catch (const KivAlgorithm::ExtractFailure&) {
    raiseCannotExtract();
  } catch (const KivAlgorithm::RemoveFailure&) {
    raiseCannotRemove();
  }
  // A plain refusal keeps the extracted state, unlike the two failures above, which clear it
  // before they raise their exception.
  if (!ok) throw KivAlgorithm::CannotChangeException(this);
}

// Handles a change to one extractable. If it is not extracted the change is ignored, even during a
// search; the search test comes second for that reason.
void KivAlgorithmI::applyChangeTo(KivChange* change, KivExtractableI* e) {
  KivInt i = e->getId();
  reserveExtractedTables(i);
  if (!isExtracted(e)) return;
  if (inSearch_) throw KivNoChangeDuringSearchException("This change is not allowed during a search.");
  void* object = extracted_.objectOf(i);
  bool ok;
  try {
    ok = changeImpl(change, object, e);
  } catch (const KivAlgorithm::ExtractFailure&) {
    raiseCannotExtract();
  } catch (const KivAlgorithm::RemoveFailure&) {
    raiseCannotRemove();
  }
  if (!ok) throw KivAlgorithm::CannotChangeException(this, e);
  // changeImpl may have replaced the object that stands for e, so the current one is written back.
  // This is reached only when the change was accepted.
  extracted_.objectAt(i) = object;
}

KivNum KivAlgorithmI::getValue(KivConstraintI*) {
  throw KivNotImplemented("KivAlgorithm::getValue(KivConstraint) is not implemented");
}

KivInt KivAlgorithmI::getIntValue(KivNumVarI* var) {
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range test is written in
  // negated form so that a NaN, for which both comparisons are false, is rejected before the cast.
  KivNum r = KivRoundHalfAway(getValue(var));
  if (!(r <= static_cast<KivNum>(KivIntMax) && r >= -static_cast<KivNum>(KivIntMax)))
    throw KivWrongUsage("overflow occurred during the computation of the variable value");
  return static_cast<KivInt>(r);
}

// Fills values in the order of vars, replacing what it held. Each element is cast without a test,
// so the array must hold variables and no null. If one value cannot be computed, the values before
// it remain in the result.
void KivAlgorithmI::getValues(const KivExtractableArray& vars, KivNumArray& values) {
  values.clear();
  for (KivInt i = 0; i < vars.getSize(); ++i) values.add(getValue(static_cast<KivNumVarI*>(vars.getPointer(i))));
}

void KivAlgorithmI::getIntValues(const KivExtractableArray& vars, KivIntArray& values) {
  values.clear();
  for (KivInt i = 0; i < vars.getSize(); ++i) values.add(getIntValue(static_cast<KivNumVarI*>(vars.getPointer(i))));
}

// The expression computes itself and asks this algorithm for the values it needs along the way.
KivNum KivAlgorithmI::getValue(KivNumExprI* expression) { return expression->eval(this); }

void KivAlgorithmI::setOut(std::ostream& os) {
  // The stream is stored before the hook runs, so an override of outChanged already sees it
  // through out().
  out_ = &os;
  outChanged(os);
}

// Only records the root; nothing is extracted until a later call. State belonging to a previous
// model is dropped first.
void KivAlgorithmI::setModel(KivExtractableI* root) {
  if (model_) clearExtracted();
  model_ = root;
}

// Elements must not be null, because extractOne reads their identity at once.
void KivAlgorithmI::extractAll(const KivExtractableArray& array) {
  for (KivInt i = 0; i < array.getSize(); ++i) extractOne(array.getPointer(i));
}

// Null elements are skipped, since typed arrays made with just a size start out with them. An
// empty handle counts as nothing extracted.
bool KivAlgorithmI::isAnyExtracted(const KivExtractableArray& array) const {
  if (array.isEmpty()) return false;
  for (KivInt i = 0; i < array.getSize(); ++i) {
    KivExtractableI* e = array.getPointer(i);
    if (e && isExtracted(e)) return true;
  }
  return false;
}

// Makes the evaluator on first use and keeps it, so later calls return the same one. The result is
// null when the environment has no evaluator factory, and callers must expect that.
KivAlgorithmI* KivAlgorithmI::getModelEvaluator() {
  if (modelEvaluator_) return modelEvaluator_;
  KivEvaluatorFactory factory = env_->getEvaluatorFactory();
  if (!factory) return nullptr;
  KivAlgorithmI* evaluator = nullptr;
  {
    // The factory allocates from the environment itself, not from an installed local one.
    KivLocalEnvAside aside(env_);
    evaluator = factory(env_, this);
  }
  modelEvaluator_ = evaluator;
  // The evaluator needs to know whom it serves; the destructor undoes this link when the evaluator
  // outlives this algorithm.
  if (auto* me = dynamic_cast<KivModelEvaluatorI*>(evaluator)) me->setServedAlgorithm(this);
  return modelEvaluator_;
}

// ---- named properties -------------------------------------------------------------------------------

namespace {

// Guards the static cast: a property found under the name but of another type raises BadType
// instead of being read as the wrong class.
template <class P>
P* typedProperty(KivNamedPropertyI* p, const char* name) {
  if (!p->isType(P::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
  return static_cast<P*>(p);
}

}  // namespace

void KivAlgorithmI::addProperty(KivNamedPropertyI* property) {
  KivPropertyHolder::AddProperty(holder_, env_->getAllocator(), property);
}

// An existing property of that name is updated in place, and it must already be of this type:
// setting another type raises BadType and does not replace it. The integer and numeric setters
// follow the same rule.
void KivAlgorithmI::setAnyProperty(const char* name, void* value) {
  if (KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name)) {
    typedProperty<KivNamedAnyPropertyI>(p, name)->setValue(value);
    return;
  }
  addProperty(new (env_->getAllocator()) KivNamedAnyPropertyI(env_->getAllocator(), name, value));
}

void KivAlgorithmI::setIntProperty(const char* name, KivInt value) {
  if (KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name)) {
    typedProperty<KivNamedIntPropertyI>(p, name)->setValue(value);
    return;
  }
  addProperty(new (env_->getAllocator()) KivNamedIntPropertyI(env_->getAllocator(), name, value));
}

void KivAlgorithmI::setNumProperty(const char* name, KivNum value) {
  if (KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name)) {
    typedProperty<KivNamedNumPropertyI>(p, name)->setValue(value);
    return;
  }
  addProperty(new (env_->getAllocator()) KivNamedNumPropertyI(env_->getAllocator(), name, value));
}

// Two different failures are possible: NotPresent when no property has the name, BadType when one
// exists with another type. The getters below behave alike.
void* KivAlgorithmI::getAnyProperty(const char* name) const {
  KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name);
  if (!p) throw KivNamedPropertySet::NotPresent(name);
  return typedProperty<KivNamedAnyPropertyI>(p, name)->getValue();
}

KivInt KivAlgorithmI::getIntProperty(const char* name) const {
  KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name);
  if (!p) throw KivNamedPropertySet::NotPresent(name);
  return typedProperty<KivNamedIntPropertyI>(p, name)->getValue();
}

KivNum KivAlgorithmI::getNumProperty(const char* name) const {
  KivNamedPropertyI* p = KivPropertyHolder::Find(holder_, name);
  if (!p) throw KivNamedPropertySet::NotPresent(name);
  return typedProperty<KivNamedNumPropertyI>(p, name)->getValue();
}

bool KivAlgorithmI::hasProperty(const char* name) const { return KivPropertyHolder::Find(holder_, name) != nullptr; }

void KivAlgorithmI::removeProperty(const char* name) {
  // Without a holder, or with a holder that has no set yet, no property can exist, so the removal
  // fails as for an unknown name.
  KivNamedPropertySetI* set = holder_ ? holder_->getPropertySet() : nullptr;
  if (!set) throw KivNamedPropertySet::NotPresent(name);
  set->remove(name);
}

void KivAlgorithmI::removeProperty(KivNamedPropertyI* property) {
  KivNamedPropertySetI* set = holder_ ? holder_->getPropertySet() : nullptr;
  if (!set) throw KivNamedPropertySet::NotPresent(property ? property->getName() : nullptr);
  set->remove(property);
}

void setAnyPropertyOf(KivAlgorithmI* algorithm, const char* name, void* value) {
  algorithm->setAnyProperty(name, value);
}
void setIntPropertyOf(KivAlgorithmI* algorithm, const char* name, KivInt value) {
  algorithm->setIntProperty(name, value);
}
void setNumPropertyOf(KivAlgorithmI* algorithm, const char* name, KivNum value) {
  algorithm->setNumProperty(name, value);
}

// Appends n copies of value; a count of zero or less changes nothing. The array is resized once
// and only the new tail is written: with size 3 and n = 2 it grows to 5 and elements 3 and 4 are
// set.
void addCopies(KivNumArray& array, KivInt n, KivNum value) {
  if (n <= 0) return;
  KivInt size = array.getSize();
  array.setSize(size + n);
  for (KivInt i = size; i < size + n; ++i) array[i] = value;
}

// ---- the handle -------------------------------------------------------------------------------------

KivAlgorithmI* KivAlgorithm::checked(bool wrongUsage) const {
  // An empty handle gives the same message under two exception types. Extracting and solving ask
  // for KivEmptyHandleException, while the queries pass true and get KivWrongUsage.
  if (impl_) return impl_;
  if (wrongUsage) throw KivWrongUsage(kNullHandle);
  throw KivEmptyHandleException(kNullHandle);
}

void KivAlgorithm::extract(const KivModel& model) const {
  KivAlgorithmI* a = checked(false);
  if (model.isEmpty()) throw KivEmptyHandleException("cannot extract empty model");
  a->extract(model.getImpl());
}

bool KivAlgorithm::solve() const {
  KivAlgorithmI* a = checked(false);
  a->getTimer().start();
  // The timer is stopped on every way out, also when the solve throws.
  KivAtScopeExit stopTimer([a] { a->getTimer().stop(); });
  return a->solve();
}

KivNum KivAlgorithm::getObjValue() const { return checked(true)->getObjValue(); }

KivNum KivAlgorithm::getValue(const KivExtractable& numVar) const {
  KivAlgorithmI* a = checked(true);
  if (numVar.isEmpty()) throw KivWrongUsage("Using empty KivNumVar handle.");
  KivExtractableI* e = numVar.getImpl();
  // The variable test comes first so that a variable reaches the algorithm's own overload instead
  // of the general expression path, which goes through eval.
  if (e->isType(KivNumVarI::GetTypeInfo())) return a->getValue(static_cast<KivNumVarI*>(e));
  if (e->isType(KivConstraintI::GetTypeInfo())) return a->getValue(static_cast<KivConstraintI*>(e));
  if (e->isType(KivNumExprI::GetTypeInfo())) return a->getValue(static_cast<KivNumExprI*>(e));
  throw KivWrongUsage("Using empty KivNumVar handle.");
}

void KivAlgorithm::getValues(const KivExtractableArray& vars, KivNumArray& values) const {
  KivAlgorithmI* a = checked(true);
  if (vars.isEmpty()) throw KivWrongUsage("Using empty KivNumVarArray.");
  // The result array has to exist beforehand: it is cleared and refilled in place, and an empty
  // handle offers nothing to fill.
  if (values.isEmpty()) throw KivWrongUsage("Using empty KivNumArray.");
  a->getValues(vars, values);
}

bool KivAlgorithm::isExtracted(const KivExtractable& extractable) const {
  KivAlgorithmI* a = checked(true);
  if (extractable.isEmpty()) throw KivWrongUsage("Using empty KivExtractable handle.");
  return a->isExtracted(extractable.getImpl());
}

KivEnv KivAlgorithm::getEnv() const { return KivEnv(checked(true)->getEnv()); }

KivExtractable KivAlgorithm::getModel() const { return KivExtractable(checked(true)->getModel()); }

std::ostream& KivAlgorithm::out() const {
  if (!impl_) throw KivEmptyHandleException("KivAlgorithm: Using empty handle");
  return impl_->out();
}

void KivAlgorithm::end() {
  if (!impl_) return;
  // The check precedes the delete, so an exception from it leaves both the algorithm and this
  // handle intact. Afterwards only this handle is reset; other handles to the same algorithm keep
  // a dangling pointer and must not be used.
  impl_->checkEndable();
  delete impl_;
  impl_ = nullptr;
}

void KivAlgorithm::clearExtracted() const {
  if (impl_) impl_->clearExtracted();
}

// ---- the environment's default evaluator ------------------------------------------------------------

KivAlgorithmI* KivEnvI::getDefaultEvaluator() {
  // The default evaluator is the one belonging to the environment's expander, made on demand by
  // getModelEvaluator. It is null without an expander or without a factory.
  KivAlgorithmI* expander = getExpander();
  return expander ? expander->getModelEvaluator() : nullptr;
}

// ---- KivExtractedTable --------------------------------------------------------------------------

void KivExtractedTable::reserve(KivInt n, KivInt initial) {
  // n is an identity that must become a valid index, so the capacity has to end up strictly above
  // it. Doubling from a capacity of 1000 for n = 2000 passes 2000, which is still too small, and
  // stops at 4000.
  if (n < capacity_) return;
  KivInt capacity = capacity_ > 0 ? capacity_ : initial;
  while (capacity <= n) capacity *= 2;
  // Rounded up, so that a partly used last page still has its entry. Only the page directories
  // grow here; existing pages stay where they are and new entries start without a page.
  const auto pages = static_cast<std::size_t>((capacity + PageSize - 1) >> PageBits);
  objects_.resize(pages);
  counts_.resize(pages);
  capacity_ = capacity;
}

// Drops the pages but keeps capacity_ and the directories, so identities that were in range stay
// in range and a following extraction need not reserve again.
void KivExtractedTable::clear() {
  for (auto& page : objects_) page.reset();
  for (auto& page : counts_) page.reset();
}

std::size_t KivExtractedTable::bytes() const {
  // Counts the directories by their allocated capacity rather than their size, then adds only
  // those pages that exist.
  std::size_t total = (objects_.capacity() + counts_.capacity()) * sizeof(void*);
  for (const auto& page : objects_)
    if (page) total += PageSize * sizeof(void*);
  for (const auto& page : counts_)
    if (page) total += PageSize * sizeof(Count);
  return total;
}

// Returns a zeroed page of PageSize slots, so that every count starts at 0 and every object as
// null. The memory comes from malloc and must therefore be given back with free.
void* KivExtractedTable::allocPage(std::size_t slotSize) {
  const std::size_t bytes = static_cast<std::size_t>(PageSize) * slotSize;
  void* page = std::malloc(bytes);
  if (!page) throw KivMemoryException();
  // Extractables are numbered densely: the page fills. Its pages are faulted in at once before
  // it is cleared.
  KivBigMemory::fillHeapPages(page, bytes);
  std::memset(page, 0, bytes);
  return page;
}
