// Reads of tuple keys without a call, for the readers that take them in place: a pattern's guessed
// row in the set it checked last, and an integer field of a row bound by a tuple generator's walk
// (a.p) from the cell's kept column storage at the row.
#pragma once

#include <cstdint>

#include "../eval_nodes.h"
#include "int_subscript.h"
#include "kiv/array.h"
#include "kiv/tuple_collection.h"
#include "tuple_cell_nodes.h"
#include "tuple_pattern_nodes.h"

template <class Value>
inline bool KivEvalScalarTupleCell<Value>::keptRowValue(Value& value) const {
  const KivTupleCollectionI* set = rowIndex_->getRowSet();
  const KivArrayI* values = keptValues_;
  if (set != rowSet_ || values == nullptr || set->getSerial() != rowSetSerial_ || set->getSchema() != rowSchema_)
    return false;
  const KivInt row = rowIndex_->getRowPosition();
  if (static_cast<std::uint64_t>(row) >= static_cast<std::uint64_t>(values->getSize())) return false;
  value = values->template get<Value>(row);
  return true;
}

inline bool KivEvalIntSubscript::readRowField(KivInt& value) const {
  return kind_ == Kind::RowField && static_cast<const KivEvalIntTupleCellExprI*>(node_)->keptRowValue(value);
}

inline KivInt KivEvalTuplePatternI::guessedPositionIn(KivDiscreteDataCollectionI* indexer) {
  if (lastRow_ < 0 || substitution_ != nullptr || boundTuple_ != nullptr || indexer == nullptr) return -1;
  // The set checked last, unless another has its address now or it was given reference columns.
  if ((indexer != guessSet_ || guessSet_->getSerial() != guessSerial_ || guessSet_->hasReferenceColumns()) &&
      !checkGuessShape(indexer))
    return -1;
  const KivTupleSetI* set = guessSet_;
  const KivInt rows = set->getSize();
  const KivInt guess = stepAfter(lastRow_, rows);
  if (static_cast<std::uint64_t>(guess) >= static_cast<std::uint64_t>(rows)) return -1;
  // A set holds a tuple once: the row whose every cell is the pattern's is the pattern's tuple.
  if (indexCells_) [[likely]] {
    for (KivInt i = 0; i < count_; ++i) {
      const auto* index = static_cast<const KivEvalIntIndexI*>(components_[i]);
      const KivArrayI* values = guessValues_[i];
      if (!index->isSubstituted() || guess >= values->getSize() ||
          values->get<KivInt>(guess) != index->getSubstitutedValue())
        return -1;
    }
  } else {
    if (!guessedCellsMatch(guess)) return -1;
  }
  // The set's positions are its rows unless it orders them itself.
  const KivInt position = guessRowsArePositions_ ? guess : set->rowToPosition(guess);
  if (static_cast<std::uint64_t>(position) >= static_cast<std::uint64_t>(rows)) return -1;
  lastRow_ = guess;
  // A walk across the set's rows (a column of a grid of tuples) reads a row far from the last at
  // every step: the cells of the row a few steps further are asked for now, so that the reads
  // there need not wait for them.
  if (indexCells_ && rowStep_ > 1) {
    constexpr KivInt RowsAhead = 4;
    const KivInt ahead = guess + RowsAhead * rowStep_;
    if (static_cast<std::uint64_t>(ahead) < static_cast<std::uint64_t>(rows))
      for (KivInt i = 0; i < count_; ++i)
        if (ahead < guessValues_[i]->getSize()) guessValues_[i]->prefetch(ahead);
  }
  return position;
}
