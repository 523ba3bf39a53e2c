/*
 * Holds the flat cells of one tuple together with the position of that tuple in its collection.
 * The cells are filled from outside; then finish() stores them, or find() only looks them up, and
 * both leave the result in position_, which makeTuple() uses. finish() does not clear the cells,
 * so call reset() before filling the next tuple.
 */
#include "kivqel/private/tuple_cell_array_with_pointer.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivQelTupleCellArrayWithPointerI, KivRttiEnvObjectI)

KivQelTupleCellArrayWithPointerI::KivQelTupleCellArrayWithPointerI(KivEnvI* env, KivTupleCollectionI* collection,
                                                                   bool keyCheck, bool bulk)
    : KivRttiEnvObjectI(env),
      cells_(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), collection->getFlatWidth())),
      collection_(collection),
      fixedPosition_(-1),
      keyCheck_(keyCheck),
      bulk_(bulk && collection->isType(KivTupleSetI::GetTypeInfo()) && !collection->hasKeys()) {}

KivQelTupleCellArrayWithPointerI::KivQelTupleCellArrayWithPointerI(KivEnvI* env, KivTupleCollectionI* collection,
                                                                   KivInt position)
    : KivRttiEnvObjectI(env),
      cells_(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), collection->getFlatWidth())),
      collection_(collection),
      fixedPosition_(position),
      keyCheck_(true),
      bulk_(false) {}

KivQelTupleCellArrayWithPointerI::~KivQelTupleCellArrayWithPointerI() { delete cells_; }

void KivQelTupleCellArrayWithPointerI::reset() {
  for (KivInt i = 0; i < cells_->getSize(); ++i) (*cells_)[i] = KivTupleCell{};
  // Only the result is forgotten; a position fixed at construction stays in force.
  position_ = -1;
}

KivInt KivQelTupleCellArrayWithPointerI::finish() {
  // Zero is a valid fixed position; -1 means that the cells are added to the collection instead.
  if (fixedPosition_ >= 0) {
    setLine(fixedPosition_);
    return position_;
  }
  auto* set = collection_->isType(KivTupleSetI::GetTypeInfo()) ? static_cast<KivTupleSetI*>(collection_) : nullptr;
  KivInt row;
  if (set == nullptr)
    row = collection_->addCells(cells_);
  else if (bulk_)
    // Without keys every column is part of the key: an equal tuple is the one already there.
    row = set->addTuple(cells_, 1);
  else
    row = set->addCells(cells_, keyCheck_ ? 1 : 0);
  // Rows and index positions are numbered separately, so the row just stored is converted before
  // it is kept.
  position_ = collection_->getIndexOfRow(row);
  return position_;
}

KivInt KivQelTupleCellArrayWithPointerI::find() {
  KivInt row = collection_->find(cells_);
  // A negative row means not found and must not be converted; callers get -1.
  position_ = row < 0 ? -1 : collection_->getIndexOfRow(row);
  return position_;
}

KivTupleI* KivQelTupleCellArrayWithPointerI::makeTuple() const {
  return new (env_) KivTupleI(env_, collection_, position_);
}

void KivQelTupleCellArrayWithPointerI::setLine(KivInt position) {
  // Takes an index position, not a row, and is thus the reverse of the conversion in finish().
  KivInt row = collection_->getRowOfIndex(position);
  if (collection_->isType(KivTupleSetI::GetTypeInfo()))
    static_cast<KivTupleSetI*>(collection_)->setLine(row, cells_, keyCheck_ ? 1 : 0);
  else
    collection_->setLine(row, cells_);
  position_ = position;
}

void KivQelTupleCellArrayWithPointerI::printDotted(std::ostream& os) const {
  for (KivInt i = 0; i < cells_->getSize(); ++i) {
    // Dots go only between cells: three cells get two dots.
    if (i > 0) os << '.';
    cells_->printValue(os, i);
  }
}
