// The tuple iterator over tuple sets, fully or through a request.
#include "kiv/tuple_iterator.h"

#include "kiv/env.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_request.h"

KivTupleIterator::KivTupleIterator(KivGenAlloc* allocator) : KivAnyDataIterator(allocator, nullptr) { ok_ = 0; }

// Without a set the iterator stays not ok and has no current tuple; with one it already stands on
// the first tuple.
KivTupleIterator::KivTupleIterator(KivGenAlloc* allocator, KivTupleSetI* set) : KivAnyDataIterator(allocator, set) {
  ok_ = 0;
  if (set) {
    current_ = new (set->getEnv()) KivEvalTupleI(set->getEnv(), set, 0);
    reset();
  }
}

KivTupleIterator::KivTupleIterator(KivTupleSetI* set) : KivTupleIterator(nullptr, set) {}

KivTupleIterator::~KivTupleIterator() {
  releaseRows();
  delete current_;
}

KivTupleSetI* KivTupleIterator::getTupleSet() const { return static_cast<KivTupleSetI*>(collection_); }

KivTupleSchemaI* KivTupleIterator::getSchema() const { return collection_ ? getTupleSet()->getSchema() : nullptr; }

// The row array is ended only when slice() handed over ownership; otherwise just the handle is
// dropped. Clearing the flag makes repeated calls harmless.
KivInt KivTupleIterator::releaseRows() {
  if (ownsRows_ && !requestRows_.isEmpty()) requestRows_.end();
  requestRows_ = KivIntArray();
  ownsRows_ = 0;
  return 0;
}

void KivTupleIterator::moveTo(KivInt position) {
  position_ = position;
  if (current_) current_->setIndex(position);
}

// The old rows go first, since requestRows_ is about to be overwritten. The request is analyzed
// before the set is sliced with it.
void KivTupleIterator::select() {
  releaseRows();
  request_->analyze();
  KivBool owned = 0;
  requestRows_ = getTupleSet()->slice(request_, owned);
  ownsRows_ = owned;
}

void KivTupleIterator::reset() {
  if (!collection_) {
    ok_ = 0;
    return;
  }
  KivTupleSetI* set = getTupleSet();
  moveTo(0);
  counter_ = 0;
  if (request_) {
    select();
    if (!requestRows_.isEmpty() && requestRows_.getSize() > 0) {
      ok_ = 1;
      // A request yields row numbers, while the current tuple is indexed by position, hence the
      // conversion.
      moveTo(set->rowToPosition(requestRows_[0]));
    } else {
      // No row matched, so the current tuple is left at -1 rather than on the position 0 set
      // above.
      moveTo(-1);
      ok_ = 0;
    }
    return;
  }
  releaseRows();
  ok_ = set->getSize() > 0 ? 1 : 0;
}

// counter_ counts through the selected rows, or through the positions of the set when there is no
// request. At the end the current tuple stays on the last position reached.
bool KivTupleIterator::next() {
  if (!collection_) return false;
  ++counter_;
  KivTupleSetI* set = getTupleSet();
  if (request_) {
    ok_ = !requestRows_.isEmpty() && counter_ < requestRows_.getSize() ? 1 : 0;
    if (ok_) moveTo(set->rowToPosition(requestRows_[counter_]));
  } else {
    ok_ = counter_ < set->getSize() ? 1 : 0;
    if (ok_) moveTo(counter_);
  }
  return ok_ != 0;
}

void KivTupleIterator::positionAt(KivAny tuple) {
  auto* t = static_cast<KivTupleI*>(tuple);
  if (!collection_ || !t) {
    ok_ = 0;
    return;
  }
  moveTo(t->getIndex());
  // Makes this tuple the last one: in a set of 5, next() raises the counter to 6 and fails. With a
  // request, the released rows end the walk as well.
  counter_ = getTupleSet()->getSize();
  ok_ = 1;
  releaseRows();
}

// Retargets the request and the current tuple, but selects no rows and leaves counter_ alone;
// reset() has to follow before a walk.
void KivTupleIterator::setCollection(KivDiscreteDataCollectionI* collection) {
  KivAnyDataIterator::setCollection(collection);
  auto* set = static_cast<KivTupleSetI*>(collection);
  releaseRows();
  if (!set) return;
  if (request_) {
    if (!set->isSelectIndexEnabled()) set->enableSelectIndexesOnColumn();
    request_->setTupleSet(set);
  }
  if (current_)
    current_->setCollection(set, false);
  else
    current_ = new (set->getEnv()) KivEvalTupleI(set->getEnv(), set, set->rowToPosition(0));
  position_ = current_->getIndex();
}

// With selectNow the rows are chosen at once, yet counter_ and the position stay as they were
// until reset(). A null request returns the iterator to walking the whole set.
void KivTupleIterator::setRequest(KivTupleRequestI* request, bool selectNow) {
  if (request == request_) return;
  request_ = request;
  releaseRows();
  if (selectNow && request_ && collection_) select();
}
