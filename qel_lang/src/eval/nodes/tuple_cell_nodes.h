// Tuple-cell nodes: one named column of the tuple a tuple-valued node holds. The column's position
// is found by name in the tuple's schema (once per schema met); the cell is bound when the tuple
// node is. Integer and float cells are range nodes; symbol and collection cells hold the cell's
// symbol or collection as their value.
#pragma once

#include <cstdint>
#include <vector>

#include "collection_nodes.h"
#include "range_nodes.h"
#include "tuple_expr_nodes.h"

class KivArrayI;
class KivIntCollectionI;
class KivNumCollectionI;
class KivAnyCollectionI;
class KivDiscreteDataCollectionI;
class KivEvalTupleIndexI;
class KivSymbolI;
class KivTupleCollectionI;
class KivTupleI;
class KivTupleSchemaI;

// The tuple a tuple node's value stands for.
KivTupleI* KivEvalTupleOf(void* value);

// A column found by name, kept for the last schema it was looked up in.
class KivEvalTupleColumn {
public:
  explicit KivEvalTupleColumn(KivSymbolI* name) : name_(name) {}
  // The column's position in the tuple's schema, checked before any cell is read: a schema
  // without the column raises KivInvalidExpression of kind 5 (invalid index) for the source.
  KivInt positionIn(KivTupleI* tuple, KivExtractableI* source);
  // The same in a schema (a tuple's, or a set's for a row read in place).
  KivInt positionIn(KivTupleSchemaI* schema, KivExtractableI* source) {
    return schema == schema_ && position_ >= 0 ? position_ : findIn(schema, source);
  }
  KivSymbolI* getName() const { return name_; }

private:
  KivInt findIn(KivTupleSchemaI* schema, KivExtractableI* source);

  KivSymbolI* name_;
  KivTupleSchemaI* schema_ = nullptr;
  KivInt position_ = -1;
};

// What every cell node shares: the tuple node it reads and the column it reads there.
class KivEvalTupleCellLink {
public:
  KivEvalTupleCellLink(KivEvalAnyExprI* tuple, KivSymbolI* column);
  virtual ~KivEvalTupleCellLink();
  KivEvalTupleCellLink(const KivEvalTupleCellLink&) = delete;
  KivEvalTupleCellLink& operator=(const KivEvalTupleCellLink&) = delete;

  KivEvalAnyExprI* getTupleNode() const { return tuple_; }
  KivSymbolI* getColumnName() const { return column_.getName(); }
  // Whether the cell reads, through cells only, the value of an index: true when the tuple node
  // has the index flag, else the tuple node's own answer (false for a node that is no cell).
  bool isIndexPath() const;
  // The tuple node under the chain of cells.
  KivEvalAnyExprI* getRootNode() const;
  // The column path from the root tuple down to this cell, whose depth is the number of cells
  // above it: the tuple node is asked first (with depth + 1; the root makes the path, one entry per
  // cell) and the cell writes its column's position at entry size - depth - 1 (KivWrongUsage
  // "ASSERT FAILED: Index out of bounds." outside the path). Positions are found by name in the
  // root schema and its sub-schemas (-1 for a name that is not a column). Answers the sub-schema
  // of the cell's column (null when the column holds no tuple).
  KivTupleSchemaI* makeTuplePath(KivInt depth, KivTupleSchemaI* rootSchema, std::vector<KivInt>& path) const;

protected:
  // The column of the tuple node's row binding (a tuple generator's plain index bound to a row
  // without its object) and the row: false when the tuple node has no such binding.
  bool boundRowColumn(KivExtractableI* source, KivDiscreteDataCollectionI*& column, KivInt& row);

  KivEvalAnyExprI* tuple_;
  KivEvalTupleColumn column_;
  // The tuple node as a tuple generator's plain index (null for any other node).
  KivEvalTupleIndexI* rowIndex_;
};

// The cell link of a node (null when the node is no tuple cell).
KivEvalTupleCellLink* KivEvalAsTupleCell(KivEvalExprI* node);

// Integer and float cells: [v, v] once the tuple is bound, else the full range; a narrowing of a
// bound cell fails unless it holds the value, and is stored otherwise.
template <class Value>
class KivEvalScalarTupleCell : public KivEvalRangeNode<Value>, public KivEvalTupleCellLink {
public:
  KivEvalScalarTupleCell(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* tuple,
                         KivSymbolI* column);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  // visitIndex with the cell, then visitChild with the tuple node.
  void accept(KivEvalExprVisitor* visitor) override;
  using KivEvalTupleCellLink::getTupleNode;
  // The tuple node as a tuple generator's plain index (null for any other node).
  KivEvalTupleIndexI* getRowIndex() const { return rowIndex_; }
  // The cell of the row the tuple node is bound to, read in place without a refresh (the tuple
  // node must hold a row binding).
  Value rowValue();
  // rowValue without a call where the column kept by the last rowValue is still the one to read (the
  // same set, serial and schema, positions that are the set's rows) and holds the row: false
  // otherwise, nothing read (defined in tuple_key_reads.h).
  [[gnu::always_inline]] inline bool keptRowValue(Value& value) const;

private:
  bool cellValue(Value& value);
  // Finds the column of the row binding's set and keeps it with the set, its serial and schema.
  void findRowColumn(KivTupleCollectionI* set);

  // The column last found for a row binding and the set (serial, schema) it was found in; its
  // storage when it holds values of this cell's kind (null otherwise: the column is asked).
  const KivTupleCollectionI* rowSet_ = nullptr;
  std::uint64_t rowSetSerial_ = 0;
  const KivTupleSchemaI* rowSchema_ = nullptr;
  KivDiscreteDataCollectionI* rowColumn_ = nullptr;
  const KivArrayI* rowValues_ = nullptr;
  // rowValues_ where the set's positions are its rows (it is no sorted set), else null.
  const KivArrayI* keptValues_ = nullptr;
};

class KivEvalIntTupleCellExprI : public KivEvalScalarTupleCell<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntTupleCellExprI)
public:
  using KivEvalScalarTupleCell::KivEvalScalarTupleCell;
};

class KivEvalNumTupleCellExprI : public KivEvalScalarTupleCell<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumTupleCellExprI)
public:
  using KivEvalScalarTupleCell::KivEvalScalarTupleCell;
};

// What a cell of a value kind reads out of a tuple.
enum class KivEvalCellKind { Symbol, IntCollection, NumCollection, SymbolCollection };

// The common base of the object-valued fields of a tuple node (symbol and set cells).
class KivEvalAnyTupleCellExprI : public KivEvalAnyExprI {
  KIV_RTTI_DECLARE(KivEvalAnyTupleCellExprI)
public:
  using KivEvalAnyExprI::KivEvalAnyExprI;
};

// Symbol and collection cells: the cell's object once the tuple is bound, else none; imposing a
// value on a bound cell fails unless it is the cell's.
template <KivEvalCellKind Kind>
class KivEvalAnyTupleCell : public KivEvalAnyTupleCellExprI, public KivEvalTupleCellLink {
public:
  KivEvalAnyTupleCell(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* tuple,
                      KivSymbolI* column);
  void computeValue() override;
  void setValueInternal(void* value) override;
  bool isCollectionBound() override;
  KivIntCollectionI* getSubstitutionAsIntCollection() override;
  KivNumCollectionI* getSubstitutionAsNumCollection() override;
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override;
  void accept(KivEvalExprVisitor* visitor) override;
  using KivEvalTupleCellLink::getTupleNode;

private:
  void* cellValue();
};

#define KIV_EVAL_ANY_TUPLE_CELL(Class, Kind)                        \
  class Class : public KivEvalAnyTupleCell<KivEvalCellKind::Kind> { \
    KIV_RTTI_DECLARE(Class)                                         \
  public:                                                           \
    using KivEvalAnyTupleCell::KivEvalAnyTupleCell;                 \
  };

KIV_EVAL_ANY_TUPLE_CELL(KivEvalSymbolTupleCellExprI, Symbol)
KIV_EVAL_ANY_TUPLE_CELL(KivEvalIntCollectionTupleCellExprI, IntCollection)
KIV_EVAL_ANY_TUPLE_CELL(KivEvalNumCollectionTupleCellExprI, NumCollection)
KIV_EVAL_ANY_TUPLE_CELL(KivEvalSymbolCollectionTupleCellExprI, SymbolCollection)

#undef KIV_EVAL_ANY_TUPLE_CELL

// A collection cell seen as a set node of its element kind, so that the readers and operators over
// sets (card, membership, first, union...) take it as their operand: the cell's collection,
// borrowed from the tuple, once the tuple is bound, else none.
template <class Root, class Collection, class Cell>
class KivEvalCellCollection : public Root {
public:
  KivEvalCellCollection(KivAdvModelEvaluatorI* evaluator, Cell* cell);
  bool isCollectionBound() override { return cell_->isCollectionBound(); }
  // The cell is its operand.
  void accept(KivEvalExprVisitor* visitor) override;

protected:
  void computeCollection() override;

private:
  Cell* cell_;
};

#define KIV_EVAL_CELL_COLLECTION(Class, Root, Collection, Cell)        \
  class Class : public KivEvalCellCollection<Root, Collection, Cell> { \
    KIV_RTTI_DECLARE(Class)                                            \
  public:                                                              \
    using KivEvalCellCollection::KivEvalCellCollection;                \
  };

KIV_EVAL_CELL_COLLECTION(KivEvalIntCellCollectionI, KivEvalIntCollectionExprI, KivIntCollectionI,
                         KivEvalIntCollectionTupleCellExprI)
KIV_EVAL_CELL_COLLECTION(KivEvalNumCellCollectionI, KivEvalFloatCollectionExprI, KivNumCollectionI,
                         KivEvalNumCollectionTupleCellExprI)
KIV_EVAL_CELL_COLLECTION(KivEvalSymbolCellCollectionI, KivEvalSymbolCollectionExprI, KivAnyCollectionI,
                         KivEvalSymbolCollectionTupleCellExprI)

#undef KIV_EVAL_CELL_COLLECTION

// The set node that reads a collection cell, for a set operand of class Set: a new node over the
// cell when the node is a collection cell of Set's element kind, null for any other node.
template <class Set>
Set* KivEvalCellAsSet(KivAdvModelEvaluatorI* evaluator, KivEvalExprI* node);

// A sub-tuple column of a tuple node's value: the sub-tuple (an evaluation tuple the node owns and
// refills) once the tuple node is bound, else none. A value imposed on a bound cell fails unless it
// is equal to the cell's sub-tuple; a generator binding the cell from a tuple's column imposes that
// column's sub-tuple.
class KivEvalTupleTupleCellExprI : public KivEvalTupleExprI, public KivEvalTupleCellLink {
  KIV_RTTI_DECLARE(KivEvalTupleTupleCellExprI)
public:
  KivEvalTupleTupleCellExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* tuple,
                             KivSymbolI* column);
  void computeValue() override;
  void setValueInternal(void* value) override;
  void substituteTo(KivTupleI* holder, KivInt position) override;
  void accept(KivEvalExprVisitor* visitor) override;
  using KivEvalTupleCellLink::getTupleNode;

private:
  // The sub-tuple at the column of the tuple, in the node's own tuple or in its buffer.
  void* subTuple(KivTupleI* tuple, KivInt position, bool buffer);
};
