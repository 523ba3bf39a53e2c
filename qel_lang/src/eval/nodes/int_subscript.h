// An integer subscript node read once per cell (the index of an array element or of a map link):
// a generator's own integer index is read in place, its substitution taken without a refresh
// through the node's virtual calls; an integer field of a tuple generator's plain index (a.p) bound
// to a row is read in place from the row's column; any other node is refreshed as usual. The
// reads are defined with the generator indexes (eval_nodes.h), which the users' sources include;
// the construction and the field's read with the tuple cells (tuple_cell_nodes.cpp).
#pragma once

#include <cstdint>

#include "kiv/types.h"

class KivEvalIntExprI;
class KivEvalIntIndexI;
class KivEvalTupleIndexI;

class KivEvalIntSubscript {
public:
  explicit KivEvalIntSubscript(KivEvalIntExprI* node);
  KivEvalIntExprI* getNode() const { return node_; }
  // Whether the node holds one value.
  bool isBound() const;
  // The value of a bound node.
  KivInt getValue() const;
  // The node as a generator's own integer index (read in place by isBound and getValue), or null.
  KivEvalIntIndexI* getGeneratorIndex() const;
  // The value of a row field read in place from its column's storage (tuple_key_reads.h): false
  // for another node, or where the field is to be read through getValue.
  [[gnu::always_inline]] inline bool readRowField(KivInt& value) const;

private:
  enum class Kind : std::uint8_t { GeneratorIndex, RowField, Node };
  // The field of the row the tuple index is bound to (RowField, with a row binding).
  KivInt rowFieldValue() const;

  KivEvalIntExprI* node_;
  // The tuple index whose field the node reads (RowField).
  KivEvalTupleIndexI* rowIndex_ = nullptr;
  Kind kind_ = Kind::Node;
};
