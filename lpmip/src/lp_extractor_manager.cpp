/*
 * Turns model objects into solver rows and columns by offering each to a chain of extractors until
 * one accepts. Two tables indexed by object id, one for rows and one for columns, keep a use
 * count, the accepting extractor and a record of the solver slot and the objects generated on the
 * way. Generated objects gather in pending_, and the extraction that caused them moves those past
 * its mark into its record. Removal runs backwards: records release their objects to pending_,
 * from where they are destroyed. Declined objects go to failures_, and a placeholder takes their
 * place.
 */
#include "kiv/lp_extractor_manager.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/expr_parser.h"
#include "kiv/label_callback.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"
#include "kiv/visited_set.h"
#include "stack_reserve.h"

KIV_RTTI_DEFINE(KivLPExtractorManager, KivPlugIn)

KivSorvoProfilerCallbackI::~KivSorvoProfilerCallbackI() = default;

namespace {

KivInt idCountOf(KivEnvI* env) { return env->getIdTable()->getHighWater(); }

// Has to run before a placeholder is made with new (env_), so that a wrong thread or a disabled
// allocation is reported while nothing exists yet.
void checkAllocation(KivEnvI* env) {
  if (!env->isAllocatorThread()) throw KivEnvAllocatorThreadMismatch();
  if (env->allocationDisabled != 0) throw KivEnvAllocationDisabled();
}

// A fresh expression parser for the solver during a scope; the previous one comes back at its end,
// whether the scope ends normally or by an exception.
class FreshExprParser {
public:
  explicit FreshExprParser(KivSorvoI* solver) : solver_(solver), previous_(solver->pushExprParser()) {}
  ~FreshExprParser() { solver_->popExprParser(previous_); }
  FreshExprParser(const FreshExprParser&) = delete;
  FreshExprParser& operator=(const FreshExprParser&) = delete;

private:
  KivSorvoI* solver_;
  KivExprParser* previous_;
};

// Acquires an object under a fresh expression parser; an acquired object joins the pending ones.
template <class Acquire, class Pending>
KivBool acquireUnderFreshParser(KivSorvoI* solver, KivExtractableI* object, Acquire acquire, Pending& pending) {
  KivBool ok = 0;
  {
    // The object may be needed while another one is half parsed. The terms gathered so far stay in
    // the previous parser, which is back in place as soon as this block ends.
    FreshExprParser parser(solver);
    ok = acquire(object);
  }
  // Only an object whose acquisition succeeded is listed. It then has a use count, which
  // releaseGenerated lowers when the record that took it over is released.
  if (ok != 0) pending.append(object);
  return ok;
}

}  // namespace

KivLPExtractorManager::KivLPExtractorManager(KivSorvoI* solver)
    : KivPlugIn(solver->getEnv()), solver_(solver), pending_(InitialListCapacity), failures_(InitialListCapacity) {
  name_[0] = '\0';
  ensureCapacity(idCountOf(env_));
}

KivLPExtractorManager::~KivLPExtractorManager() {
  // Each extractor unlinks itself from its chain when it is deleted.
  while (rowChain_ != nullptr) delete rowChain_;
  while (columnChain_ != nullptr) delete columnChain_;
}

// ---- chains ------------------------------------------------------------------------------------------

namespace {

// Appends an extractor at the end of a chain / unlinks it (nothing when absent).
template <class Extractor>
void appendToChain(Extractor*& head, Extractor* extractor) {
  // Cleared first, because a next pointer left from another chain would pull foreign extractors
  // into this one.
  extractor->setNext(nullptr);
  if (head == nullptr) {
    head = extractor;
    return;
  }
  Extractor* last = head;
  while (last->getNext() != nullptr) last = last->getNext();
  last->setNext(extractor);
}

template <class Extractor>
void unlinkFromChain(Extractor*& head, Extractor* extractor) {
  Extractor* previous = nullptr;
  for (Extractor* e = head; e != nullptr; previous = e, e = e->getNext()) {
    if (e != extractor) continue;
    if (previous == nullptr) {
      head = e->getNext();
    } else {
      previous->setNext(e->getNext());
    }
    break;
  }
  // Runs whether or not the extractor was found, so afterwards it points at no other extractor.
  extractor->setNext(nullptr);
}

}  // namespace

// Extractors are asked in the order in which they were added: with A added before B, B is offered
// an object only when A has declined it.
void KivLPExtractorManager::addRowExtractor(KivLPExtractor* extractor) {
  extractor->attach(this);
  appendToChain(rowChain_, extractor);
}

void KivLPExtractorManager::addColumnExtractor(KivExprExtractor* extractor) {
  extractor->attach(this);
  appendToChain(columnChain_, extractor);
}

// Detaches and unlinks but does not delete. The manager's destructor deletes only what is still in
// the chain, so whoever removes an extractor directly also takes over its deletion.
void KivLPExtractorManager::removeRowExtractor(KivLPExtractor* extractor) {
  extractor->attach(nullptr);
  unlinkFromChain(rowChain_, extractor);
}

void KivLPExtractorManager::removeColumnExtractor(KivExprExtractor* extractor) {
  extractor->attach(nullptr);
  unlinkFromChain(columnChain_, extractor);
}

// ---- records -----------------------------------------------------------------------------------------

KivGeneratedRecord* KivLPExtractorManager::makeRecord(Entry& entry, int* slot, KivInt start, KivInt end) {
  KivInt n = end - start;
  // With nothing generated there is only the slot to keep, and the entry stores that itself
  // without an allocation.
  if (n == 0) return entry.setOwnRecord(slot);
  if (n > INT32_MAX) throw KivMemoryException();
  // Two pointer-sized units hold the header fields and each object takes one more: 3 objects need
  // 5 units, which is 40 bytes with 8-byte pointers. freeRecord has to repeat this formula,
  // because the environment is told the size again when the block is returned.
  auto* record = static_cast<KivGeneratedRecord*>(env_->alloc(static_cast<std::size_t>(n + 2) * sizeof(void*)));
  record->slot = slot;
  record->madeCount = static_cast<std::int32_t>(n);
  record->holder = 0;
  for (KivInt i = 0; i < n; ++i) record->getObjects()[i] = pending_[start + i];
  return record;
}

void KivLPExtractorManager::freeRecord(KivGeneratedRecord* record) {
  // A record without objects is its entry's own.
  if (record == nullptr || record->getCount() == 0) return;
  env_->free(record, static_cast<std::size_t>(record->getCount() + 2) * sizeof(void*));
}

// Moves pending_[start, end) into the record of the row. The row may have a record already, in
// which case the new objects are added behind the old ones and a null slot leaves the old slot in
// force.
void KivLPExtractorManager::recordGenerated(KivInt id, KivInt start, KivInt end, int* slot) {
  Entry& row = rows_.at(id);
  KivGeneratedRecord* old = row.record();
  if (old == nullptr) {
    row.setRecord(makeRecord(row, slot, start, end));
  } else if (end == start) {
    if (slot != nullptr) old->slot = slot;
  } else {
    KivInt n = old->getCount() + (end - start);
    // madeCount is a 32-bit field, so a larger total is refused before anything is allocated or
    // changed.
    if (n > INT32_MAX) throw KivMemoryException();
    auto* record = static_cast<KivGeneratedRecord*>(env_->alloc(static_cast<std::size_t>(n + 2) * sizeof(void*)));
    // With 2 old objects, start 5 and end 8, n is 5: the old objects keep places 0 and 1, and
    // pending_[5] to pending_[7] go to places 2 to 4.
    record->slot = slot != nullptr ? slot : old->slot;
    record->madeCount = static_cast<std::int32_t>(n);
    record->holder = 0;
    for (KivInt i = 0; i < old->getCount(); ++i) record->getObjects()[i] = old->getObject(i);
    for (KivInt i = start; i < end; ++i) record->getObjects()[old->getCount() + (i - start)] = pending_[i];
    // The old record can go only now, after its slot and objects have been copied.
    freeRecord(old);
    row.setRecord(record);
  }
  // The objects belong to the record from here on. Left in the list, they would also be taken into
  // the record of an enclosing extraction.
  pending_.truncate(start);
}

// Takes a record apart and frees it. Each object joins pending_ before its own removal starts, so
// a nested remove finds the list non-empty and leaves the destruction to the outermost call. With
// flag 0 the objects are only listed and their use counts stay as they are.
void KivLPExtractorManager::releaseGenerated(KivGeneratedRecord* record, KivBool flag) {
  if (record == nullptr) return;
  for (KivInt i = 0; i < record->getCount(); ++i) {
    KivExtractableI* generated = record->getObject(i);
    if (generated == nullptr) continue;
    pending_.append(generated);
    if (flag == 0) continue;
    KivInt id = generated->getId();
    // A generated object can be in use as a row and as a column at the same time, a placeholder
    // variable for example, so both tables are checked. Removal starts when a count reaches zero;
    // the cast for the column needs the isNumExpr test.
    if (Entry* row = getRowEntry(id); row != nullptr && --row->count() <= 0) remove(generated);
    if (Entry* column = getColumnEntry(id); column != nullptr && --column->count() <= 0 && generated->isNumExpr()) {
      removeColumn(static_cast<KivNumExprI*>(generated));
    }
  }
  freeRecord(record);
}

// ---- extraction ----------------------------------------------------------------------------------

void KivLPExtractorManager::ensureCapacity(KivInt idCount) {
  // Creating objects raises the highest id, so this is called after new ones were made and before
  // their ids are looked up in the solver's tables.
  if (idCount >= solver_->getCapacity()) solver_->reserveExtractedTables(idCount);
}

// Every successful look-up counts as a use, but only the first one extracts: three uses of one
// object extract it once and leave the count at 3. A negative id has no entry and is answered with
// 0.
KivBool KivLPExtractorManager::acquire(KivExtractableI* extractable) {
  KivInt id = extractable->getId();
  if (id < 0) return 0;
  if (++rows_.at(id).count() <= 1) return extract(extractable);
  return 1;
}

KivBool KivLPExtractorManager::extract(KivExtractableI* extractable) {
  KivCheckExtractionStack();
  KivInt id = extractable->getId();
  // Entries stay in place while others are added.
  Entry& row = rows_.at(id);
  solver_->incrExtractionCount(extractable);
  for (KivLPExtractor* extractor = rowChain_; extractor != nullptr; extractor = extractor->getNext()) {
    // The mark is taken anew for each extractor, so the record receives only what the accepting
    // one generated.
    KivInt mark = pending_.getCount();
    KivLPEntry entry = extractor->lookup(extractable);
    if (entry.extract == nullptr) continue;
    int* slot = nullptr;
    KivBool accepted = 0;
    {
      // Not extracted: the next use extracts again.
      KivOnUnwind notExtracted([&] {
        row.count() = 0;
        solver_->decrExtractionCount(extractable);
      });
      accepted = entry.extract(entry.extractor, extractable, &slot);
    }
    if (accepted == 0) continue;
    rows_.setExtractor(row, extractor);
    recordGenerated(id, mark, pending_.getCount(), slot);
    // A labelled object is reported only once its row has been accepted and recorded, and only
    // while recording is on.
    if (forAll_ != nullptr && recording_ != 0 && extractable->hasProperty("__QEL_label")) {
      forAll_->update(extractable);
      forAll_->onLabel(extractable->getStringPropertyValue("__QEL_label"));
    }
    return 1;
  }
  // No extractor accepted the object. Its count goes back to zero so that a later use tries again,
  // and a placeholder range is extracted instead. The value returned is that of the placeholder,
  // so the failure shows in failures_ and not in the result.
  row.count() = 0;
  failures_.append(extractable);
  return extractPlaceholderRange();
}

KivBool KivLPExtractorManager::extractPlaceholderRange() {
  checkAllocation(env_);
  auto* placeholder = new (env_) KivRangeI(env_, 0.0, 0.0);
  ensureCapacity(idCountOf(env_));
  return acquireUnderFreshParser(
      solver_, placeholder, [this](KivExtractableI* e) { return acquire(e); }, pending_);
}

int* KivLPExtractorManager::extractColumn(KivNumExprI* expression) {
  KivCheckExtractionStack();
  return extractColumnAt(expression, columns_.at(expression->getId()));
}

namespace {

// The class index of decision variables, asked once: a column of a variable (of its class or a
// derived one) is kept even when recording is off.
KivInt variableTypeIndex() {
  static const KivInt variableType = KivNumVarI::GetTypeIndex();
  return variableType;
}

}  // namespace

int* KivLPExtractorManager::extractColumnAt(KivNumExprI* expression, Entry& column) {
  // A fresh entry goes from 0 to 1. Another value means that the column is already counted, for
  // instance when an expression turns up again inside its own extraction; it then gets a
  // placeholder column, which stops the recursion.
  if (++column.count() != 1) return failColumn(expression, column);
  const KivInt mark = pending_.getCount();
  solver_->incrExtractionCountOf(expression->getId());
  // The class of the expression, asked once: it selects each extractor's callback.
  return offerColumn(expression, column, columnChain_, expression->getTypeIndex(), mark);
}

int* KivLPExtractorManager::offerColumn(KivNumExprI* expression, Entry& column, KivExprExtractor* extractor,
                                        KivInt type, KivInt mark) {
  for (; extractor != nullptr; extractor = extractor->getNext()) {
    KivColumnEntry entry = extractor->lookupIndex(type);
    int* slot = entry.extract != nullptr ? entry.extract(entry.extractor, expression, &entry) : nullptr;
    if (slot != nullptr) return keepColumn(expression, column, extractor, slot, type, mark);
  }
  return failColumn(expression, column);
}

int* KivLPExtractorManager::keepColumn(KivNumExprI* expression, Entry& column, KivExprExtractor* extractor, int* slot,
                                       KivInt type, KivInt mark) {
  // With recording off, only variables keep their entry. Another expression still gets its slot,
  // but its count returns to 0 and the next use extracts it again. The comparison of class indices
  // settles the plain variable cheaply, and isType then catches derived classes.
  if (recording_ == 0 && type != variableTypeIndex() && !expression->isType(KivNumVarI::GetTypeInfo())) {
    column.count() = 0;
    return slot;
  }
  columns_.setExtractor(column, extractor);
  // A column that generated nothing (a variable's) keeps its slot in the entry's own record.
  if (pending_.getCount() == mark) {
    column.setOwnRecord(slot);
    return slot;
  }
  // What was generated past the mark becomes part of this column's record and leaves the pending
  // list, so an enclosing extraction does not record it as well.
  column.setRecord(makeRecord(column, slot, mark, pending_.getCount()));
  pending_.truncate(mark);
  return slot;
}

// The caller still receives a slot, that of a placeholder variable, and can go on with its own
// work. That the expression itself was declined can be seen only in failures_.
int* KivLPExtractorManager::failColumn(KivNumExprI* expression, Entry& column) {
  column.count() = 0;
  failures_.append(expression);
  return extractPlaceholderColumn();
}

int* KivLPExtractorManager::extractPlaceholderColumn() {
  checkAllocation(env_);
  auto* placeholder = new (env_) KivNumVarI(env_, 0.0, 0.0, 2);
  ensureCapacity(idCountOf(env_));
  // The variable is extracted as a column first, which yields the slot to return. It is then
  // acquired as a row too and joins pending_, so that the extraction in progress records it among
  // its generated objects.
  int* slot = extractColumn(placeholder);
  acquireUnderFreshParser(
      solver_, placeholder, [this](KivExtractableI* e) { return acquire(e); }, pending_);
  return slot;
}

int* KivLPExtractorManager::acquireAnyColumn(KivNumExprI* expression) {
  const KivInt id = expression->getId();
  // The next id after the run of columns just made (a model's variables met in order): its entry is
  // appended to the run, counted once, and the first column extractor asked at once; the usual
  // extraction when it declines.
  if (columns_.appendsToRun(id)) {
    KivCheckExtractionStack();
    Entry& column = columns_.appendToRun(id);
    // Set and not incremented, because the entry was appended just now and this is its first use.
    column.count() = 1;
    const KivInt mark = pending_.getCount();
    solver_->incrExtractionCountOf(id);
    const KivInt type = expression->getTypeIndex();
    KivExprExtractor* first = columnChain_;
    if (first == nullptr) return failColumn(expression, column);
    KivColumnEntry entry = first->lookupIndex(type);
    int* slot = entry.extract != nullptr ? entry.extract(entry.extractor, expression, &entry) : nullptr;
    // The first extractor has declined, so the search goes on with the second one and does not ask
    // the first again.
    if (slot == nullptr) return offerColumn(expression, column, first->getNext(), type, mark);
    // Short form of keepColumn for a plain variable that generated nothing. The recording test can
    // be left out because a variable is kept in either case.
    if (type == variableTypeIndex() && pending_.getCount() == mark) {
      columns_.setExtractor(column, first);
      column.setOwnRecord(slot);
      return slot;
    }
    return keepColumn(expression, column, first, slot, type, mark);
  }
  Entry* column = columns_.findOutsideRuns(id);
  // A recorded column is reused: its count rises and its slot is returned. The order of the tests
  // matters, since the count must not rise while there is no record; extractColumnAt expects to
  // raise it from 0 itself.
  if (column != nullptr && column->record() != nullptr && ++column->count() != 0) return column->record()->slot;
  if (id < 0) return extractColumn(expression);
  // The entry just looked up, or a new one: no second look-up.
  KivCheckExtractionStack();
  return extractColumnAt(expression, column != nullptr ? *column : columns_.addAbsent(id));
}

// An expression without an entry counts as released. Otherwise one use is given back, and the
// column is removed with the last: a count of 2 takes two calls.
KivBool KivLPExtractorManager::releaseColumn(KivNumExprI* expression) {
  Entry* column = getColumnEntry(expression->getId());
  if (column == nullptr) return 1;
  if (--column->count() <= 0) return removeColumn(expression);
  return 1;
}

void KivLPExtractorManager::extractGeneratedObject(KivExtractableI* object) {
  ensureCapacity(idCountOf(env_));
  acquireUnderFreshParser(
      solver_, object, [this](KivExtractableI* e) { return acquire(e); }, pending_);
}

// Differs from extractGeneratedObject in using no fresh parser: whatever the extraction parses
// goes through the solver's current one.
void KivLPExtractorManager::extractGeneratedHere(KivExtractableI* object) {
  ensureCapacity(idCountOf(env_));
  if (acquire(object) != 0) pending_.append(object);
}

const KivExtractableArray& KivLPExtractorManager::extractGeneratedArray(const KivExtractableArray& array) {
  ensureCapacity(idCountOf(env_));
  // One fresh parser serves the whole array and is dropped at the end of the method. Null elements
  // and elements that could not be acquired are not added to pending_.
  FreshExprParser parser(solver_);
  for (KivInt i = 0; i < array.getSize(); ++i) {
    KivExtractableI* element = array.getPointer(i);
    if (element != nullptr && acquire(element) != 0) pending_.append(element);
  }
  return array;
}

KivBool KivLPExtractorManager::remove(KivExtractableI* extractable) {
  KivInt id = extractable->getId();
  Entry* row = getRowEntry(id);
  if (row == nullptr) return 1;
  if (row->count() != 0) {
    row->count() = 0;
    return 1;
  }
  solver_->decrExtractionCount(extractable);
  KivInt mark = pending_.getCount();
  auto* extractor = static_cast<KivLPExtractor*>(rows_.extractorOf(*row));
  KivGeneratedRecord* record = row->record();
  KivBool result = 0;
  if (extractor != nullptr) {
    KivLPEntry entry = extractor->lookup(extractable);
    if (entry.remove != nullptr) {
      // An exception from the callback is turned into the result 0, so that the entry is still
      // emptied and the generated objects are still released below.
      try {
        result = entry.remove(entry.extractor, extractable, record != nullptr ? record->slot : nullptr);
      } catch (...) {
        result = 0;
      }
    }
  }
  // Looked up again because the callback ran in between and may have worked on the table. The
  // entry is emptied before the release, so a nested removal that comes back to this object finds
  // nothing recorded.
  row = getRowEntry(id);
  *row = Entry{};
  releaseGenerated(record, 1);
  // The list was empty on entry, which marks this as the outermost removal. Nested calls start
  // with a non-empty list and leave their objects to it, so nothing is destroyed while a removal
  // further out still walks its record.
  if (mark == 0 && pending_.getCount() > 0) destroyPending();
  return result;
}

KivBool KivLPExtractorManager::removeColumn(KivNumExprI* expression) {
  Entry* column = getColumnEntry(expression->getId());
  if (column == nullptr) return 1;
  if (column->count() != 0) {
    column->count() = 0;
    return 1;
  }
  solver_->decrExtractionCount(expression);
  KivGeneratedRecord* record = column->record();
  // Read before the entry is emptied, because a record without objects is part of the entry and is
  // wiped with it.
  int* slot = record != nullptr ? record->slot : nullptr;
  *column = Entry{};
  releaseGenerated(record, 1);
  // The column is deleted only when the index lies within the solver's columns and that column
  // still belongs to this expression. Otherwise another expression's column could be deleted.
  if (slot != nullptr && *slot >= 0 && *slot < solver_->getNcols() &&
      solver_->getColumnSet()->holds(*slot, expression)) {
    try {
      solver_->deleteColumn(*slot);
    } catch (...) {
      // The bookkeeping of the column is gone by now; the refusal is passed on through the list
      // and the result 0.
      failures_.append(expression);
      return 0;
    }
  }
  return 1;
}

// ---- changes -----------------------------------------------------------------------------------------

KivBool KivLPExtractorManager::dispatchChange(KivChange* change) {
  // Every extractor in both chains is told of the change, even after one has refused, and a single
  // 0 makes the result 0. The null record tells the callbacks that the change is aimed at no
  // particular object.
  KivBool result = 1;
  for (KivLPExtractor* extractor = rowChain_; extractor != nullptr; extractor = extractor->getNext()) {
    KivLPEntry entry = extractor->lookup(change);
    if (entry.change != nullptr && entry.change(entry.extractor, change, nullptr) == 0) result = 0;
  }
  for (KivExprExtractor* extractor = columnChain_; extractor != nullptr; extractor = extractor->getNext()) {
    KivColumnEntry entry = extractor->lookup(change);
    if (entry.change != nullptr && entry.change(entry.extractor, change, nullptr) == 0) result = 0;
  }
  return result;
}

KivBool KivLPExtractorManager::dispatchChangeTo(KivInt id, KivChange* change) {
  // Asks only the extractors that accepted the object, as a row, as a column or both. When it is
  // not extracted, no callback runs and the result stays 1, since the solver holds nothing that
  // the change could affect.
  KivBool result = 1;
  if (Entry* row = rows_.find(id); row != nullptr && row->count() > 0 && row->extractor() != 0) {
    auto* extractor = static_cast<KivLPExtractor*>(rows_.extractorOf(*row));
    KivLPEntry entry = extractor->lookup(change);
    if (entry.change != nullptr && entry.change(entry.extractor, change, row->record()) == 0) result = 0;
  }
  if (Entry* column = columns_.find(id); column != nullptr && column->count() > 0 && column->extractor() != 0) {
    auto* extractor = static_cast<KivExprExtractor*>(columns_.extractorOf(*column));
    KivColumnEntry entry = extractor->lookup(change);
    if (entry.change != nullptr && entry.change(entry.extractor, change, column->record()) == 0) result = 0;
  }
  return result;
}

void KivLPExtractorManager::raiseCannotChange(KivExtractableI* target, KivInt) {
  KivAlgorithm::CannotChangeException failure(solver_);
  solver_->clearExtracted();
  // The null marker of a broadcast change is not an extractable.
  bool targetListed = false;
  // The target is added at most once, although applyChangeTo lists it and a handler may list it
  // again: the failures T, A, T with target T give T, A.
  for (KivInt i = 0; i < failures_.getCount(); ++i) {
    KivExtractableI* failed = failures_[i];
    if (failed == nullptr) continue;
    if (failed == target) {
      if (targetListed) continue;
      targetListed = true;
    }
    failure.addExtractable(failed);
  }
  failures_.clear();
  throw failure;
}

void KivLPExtractorManager::applyChange(KivChange* change) { applyChangeTo(change, nullptr); }

// Without a target the change is dispatched by its kind alone.
void KivLPExtractorManager::applyChangeTo(KivChange* change, KivExtractableI* target) {
  // The target is listed first, so that it is named if the change fails. Success needs a nonzero
  // result and exactly mark + 1 entries: with mark 2, a count of 3 means that nothing else failed,
  // while 4 means that a handler noted a failure and the exception is raised even if the result
  // was nonzero.
  KivInt mark = failures_.getCount();
  failures_.append(target);
  KivBool ok = 0;
  {
    // A failed dispatch leaves the failure list as it found it and nothing pending.
    KivOnUnwind forget([&] { failures_.truncate(mark); });
    KivOnUnwind dropPending([&] { destroyPending(); });
    ok = target != nullptr ? dispatchChangeTo(target->getId(), change) : dispatchChange(change);
  }
  destroyPending();
  if (ok != 0 && failures_.getCount() == mark + 1) {
    failures_.truncate(mark);
    return;
  }
  if (target != nullptr) pending_.clear();
  raiseCannotChange(target, mark);
}

// ---- queries and bookkeeping -----------------------------------------------------------------------

KivBool KivLPExtractorManager::isExtracted(const KivExtractableI* extractable) const {
  // Uses find and not at, so asking about an unknown object does not create an entry for it.
  const Entry* row = rows_.find(extractable->getId());
  return row != nullptr && row->count() > 0 ? 1 : 0;
}

KivBool KivLPExtractorManager::isVariableExtracted(const KivExtractableI* extractable) const {
  const Entry* column = columns_.find(extractable->getId());
  return column != nullptr && column->count() > 0 ? 1 : 0;
}

int* KivLPExtractorManager::getColumnSlot(const KivExtractableI* extractable) {
  Entry* entry = getColumnEntry(extractable->getId());
  return entry != nullptr && entry->record() != nullptr ? entry->record()->slot : nullptr;
}

int* KivLPExtractorManager::getRowSlot(const KivExtractableI* extractable) {
  Entry* entry = getRowEntry(extractable->getId());
  return entry != nullptr && entry->record() != nullptr ? entry->record()->slot : nullptr;
}

KivInt KivLPExtractorManager::getGeneratedCount(KivInt id) {
  Entry* entry = getRowEntry(id);
  return entry != nullptr && entry->record() != nullptr ? entry->record()->getCount() : 0;
}

KivExtractableI* KivLPExtractorManager::getGeneratedAt(KivInt id, KivInt i) {
  Entry* entry = getRowEntry(id);
  if (entry == nullptr || entry->record() == nullptr || i < 0 || i >= entry->record()->getCount()) return nullptr;
  return entry->record()->getObject(i);
}

KivExtractableI* KivLPExtractorManager::getColumnGeneratedAt(KivInt id, KivInt i) {
  Entry* entry = getColumnEntry(id);
  if (entry == nullptr || entry->record() == nullptr || i < 0 || i >= entry->record()->getCount()) return nullptr;
  return entry->record()->getObject(i);
}

void KivLPExtractorManager::setColumnGeneratedAt(KivInt id, KivInt i, KivExtractableI* object) {
  Entry* entry = getColumnEntry(id);
  if (entry == nullptr || entry->record() == nullptr || i < 0 || i >= entry->record()->getCount()) return;
  // Only the pointer in the record is exchanged. The object that was there is neither ended nor
  // has its use count lowered, and the new one is not counted.
  entry->record()->getObjects()[i] = object;
}

void KivLPExtractorManager::getGenerated(const KivExtractable& extractable, const KivExtractableArray& out) {
  KivInt id = extractable.getImpl()->getId();
  if (Entry* row = getRowEntry(id); row != nullptr && row->record() != nullptr)
    for (KivInt i = 0; i < row->record()->getCount(); ++i) out.addPointer(row->record()->getObject(i));
  if (Entry* column = getColumnEntry(id); column != nullptr && column->record() != nullptr)
    for (KivInt i = 0; i < column->record()->getCount(); ++i) out.addPointer(column->record()->getObject(i));
}

void KivLPExtractorManager::getFailures(KivExtractableArray& out) {
  out = KivExtractableArray(KivEnv(env_), 0);
  for (KivInt i = 0; i < failures_.getCount(); ++i) out.addPointer(failures_[i]);
}

void KivLPExtractorManager::transferRecord(KivExtractableI* from, KivExtractableI* to) {
  Entry* source = getRowEntry(from->getId());
  // Moves a row to another object without extracting again: the solver is told the new owner of
  // the slot, the record passes to the target's entry, and the target starts with one use whatever
  // the source's count was.
  if (source != nullptr && source->record() != nullptr) solver_->replaceOwner(source->record()->slot, from, to);
  Entry& target = rows_.at(to->getId());
  if (source == nullptr) {
    target = Entry{};
  } else if (source != &target) {
    target.takeFrom(*source);
  }
  target.count() = 1;
}

// Unlike remove, this neither calls the extractor's remove callback nor lowers the solver's
// extraction count. It empties the entry first and then releases the generated objects, which
// remain in pending_ for a later call to destroy or end.
void KivLPExtractorManager::forgetRow(KivInt id) {
  Entry* entry = getRowEntry(id);
  if (entry == nullptr) return;
  KivGeneratedRecord* record = entry->record();
  *entry = Entry{};
  releaseGenerated(record, 1);
}

// Same as forgetRow for the column table; the column is not deleted from the solver here.
void KivLPExtractorManager::forgetColumn(KivInt id) {
  Entry* entry = getColumnEntry(id);
  if (entry == nullptr) return;
  KivGeneratedRecord* record = entry->record();
  *entry = Entry{};
  releaseGenerated(record, 1);
}

const char* KivLPExtractorManager::makeName(const char* text, const char* suffix) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  if (suffix == nullptr) suffix = "";
  // Text and suffix together get at most 255 characters, and it is the text that is cut: with a
  // suffix of 3 characters, a text of 300 keeps its first 252.
  std::size_t room = 255 - std::strlen(suffix);
  std::size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(name_, text, n);
  name_[n] = '\0';
  std::strcat(name_, suffix);
  // The result points into a buffer of the manager and is overwritten by the next call, so a
  // caller that needs it longer has to copy it.
  return name_;
}

void KivLPExtractorManager::refreshForAllCallback() {
  if (solver_->hasProperty("__ForAll_Callback")) {
    forAll_ = static_cast<KivLabelCallbackI*>(solver_->getAnyProperty("__ForAll_Callback"));
    // The dynamic_cast yields null when the solver's evaluator is of another class, and the
    // callback is then given a null evaluator.
    if (forAll_ != nullptr) forAll_->setEvaluator(dynamic_cast<KivAdvModelEvaluatorI*>(solver_->getModelEvaluator()));
  } else {
    forAll_ = nullptr;
  }
}

namespace {
// Calls `use` once for each distinct object of the pending list, newest first or oldest first.
// A short list (the objects one row generated) is searched in place. A long one is told apart by
// the objects' identities in a bit set when they are dense enough (the set no larger than the list),
// else sorted aside; neither allocates a node per object.
template <class Use>
void forEachDistinct(const KivSorvoBuffer<KivExtractableI*>& pending, bool newestFirst, Use use) {
  constexpr KivInt SearchedInPlace = 16;
  const KivInt n = pending.getCount();
  const auto at = [&](KivInt i) { return pending[newestFirst ? n - 1 - i : i]; };
  // Each object is compared with those before it, which is at most 120 comparisons for 16 objects
  // and needs no extra memory.
  if (n <= SearchedInPlace) {
    for (KivInt i = 0; i < n; ++i) {
      KivExtractableI* object = at(i);
      bool seen = false;
      for (KivInt k = 0; k < i && !seen; ++k) seen = at(k) == object;
      if (!seen) use(object);
    }
    return;
  }
  KivInt maxId = -1;
  for (KivInt i = 0; i < n; ++i) maxId = std::max(maxId, pending[i]->getId());
  // One 64-bit word of the set covers 64 ids. With 100 objects the set is used up to a highest id
  // of 6399, as 6399 / 64 is 99; from 6400 on the objects are sorted instead.
  if (maxId / 64 < n) {
    KivVisitedSet seen(pending[0]->getEnv());
    for (KivInt i = 0; i < n; ++i)
      if (seen.insert(at(i))) use(at(i));
    return;
  }
  // The objects in the order they are taken, each with its place; sorted by object, then place, the
  // first of each run of equal objects is the one taken.
  std::vector<std::pair<KivExtractableI*, KivInt>> order(static_cast<std::size_t>(n));
  for (KivInt i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = {at(i), i};
  // For the objects A, B, A the pairs sort to (A,0), (A,2), (B,1) if A comes first, so places 0
  // and 1 are marked and the second A is passed over. std::less is used because it gives a total
  // order even for unrelated pointers.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::less<KivExtractableI*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  std::vector<bool> first(static_cast<std::size_t>(n), false);
  for (std::size_t k = 0; k < order.size(); ++k)
    if (k == 0 || order[k].first != order[k - 1].first) first[static_cast<std::size_t>(order[k].second)] = true;
  for (KivInt i = 0; i < n; ++i)
    if (first[static_cast<std::size_t>(i)]) use(at(i));
}
}  // namespace

void KivLPExtractorManager::clear() {
  // Empties a table without calling the extractors' remove callbacks; the generated objects are
  // gathered in pending_ and ended together below.
  auto drop = [this](KivExtractionTable& table) {
    table.forEach([this](Entry& entry) {
      entry.count() = 0;
      if (entry.record() != nullptr && entry.extractor() != 0) {
        KivGeneratedRecord* record = entry.record();
        // An entry whose record is its own (the column of a variable, which generated nothing)
        // only becomes a zero entry.
        if (record->getCount() == 0) {
          entry = Entry{};
          return;
        }
        // The entry lets go of the record before the record is freed, so it does not keep a
        // pointer to released memory.
        entry.setRecord(nullptr);
        entry.setExtractorNumber(0);
        for (KivInt k = 0; k < record->getCount(); ++k)
          if (record->getObject(k) != nullptr) pending_.append(record->getObject(k));
        freeRecord(record);
      }
    });
    table.clear();
  };
  drop(rows_);
  drop(columns_);
  if (pending_.getCount() > 0) {
    // Objects that are about to be ended are taken out of failures_ first, since a pointer left
    // there would outlive its object.
    for (KivInt k = pending_.getCount() - 1; k >= 0; --k) {
      for (KivInt i = 0; i < failures_.getCount(); ++i) {
        if (failures_[i] == pending_[k]) {
          failures_.removeAt(i);
          break;
        }
      }
    }
    KivExtractableArray variables(KivEnv(env_), 0);
    KivExtractableArray others(KivEnv(env_), 0);
    // The objects are split so that variables are ended last, after the generated constraints and
    // expressions that may refer to them. Within each group the newest come first.
    forEachDistinct(pending_, true, [&](KivExtractableI* object) {
      if (object->isType(KivNumVarI::GetTypeInfo())) {
        variables.addPointer(object);
      } else {
        others.addPointer(object);
      }
    });
    // Emptied before the objects are ended, so the list holds no pointers to them while that runs.
    pending_.clear();
    others.endElements();
    variables.endElements();
  }
  pending_.clear();
}

void KivLPExtractorManager::destroyPending() {
  if (pending_.getCount() == 0) return;
  KivExtractableArray objects(KivEnv(env_), 0);
  // An object can be pending more than once, as it may have been generated by several extractions;
  // it must be handed over for destruction only once.
  forEachDistinct(pending_, false, [&](KivExtractableI* object) { objects.addPointer(object); });
  pending_.clear();
  // Ends the temporary array itself, also when destroyExtractables throws.
  KivAtScopeExit endList([&] { objects.end(); });
  env_->destroyExtractables(objects, 0, 1);
}

// Gathers the objects as destroyPending does, but ends them through the array's endElements and
// does not go through the environment's destroyExtractables.
void KivLPExtractorManager::endPending() {
  if (pending_.getCount() == 0) return;
  KivExtractableArray objects(KivEnv(env_), 0);
  forEachDistinct(pending_, false, [&](KivExtractableI* object) { objects.addPointer(object); });
  pending_.clear();
  objects.endElements();
}
