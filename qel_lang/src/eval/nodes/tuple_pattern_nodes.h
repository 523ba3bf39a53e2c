// Tuple patterns: a tuple written as a list of components (<i, "a", x + 1>, <k, <a, b>>), one node
// per column; a component may itself be a pattern (a sub-tuple column). Looked up in the tuple set
// it is told to use (its indexer), a pattern whose components are all bound stands for the tuple
// with those cells; without an indexer (a free-standing pattern) it stands for the row of those
// cells in the evaluator's pattern set of its schema. As the index of a tuple generator it binds
// its index components to the cells of every tuple the generator walks, and a tuple whose cells
// differ from its other (bound) components is not one of its values.
#pragma once

#include <cstdint>

#include "../eval_nodes.h"
#include "kiv/tuple_cell.h"

class KivArrayI;
class KivDiscreteDataCollectionI;
class KivQelModelEvaluatorI;
class KivTupleCellArrayI;
class KivTupleI;
class KivTuplePatternI;
class KivTupleSchemaI;
class KivTupleSetI;

class KivEvalTuplePatternI : public KivEvalTupleIndexI {
  KIV_RTTI_DECLARE(KivEvalTuplePatternI)
public:
  // The components (nodes of the source's items, in column order); the node is a dependent of
  // every component that is not constant.
  KivEvalTuplePatternI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source, KivInt count,
                       KivEvalExprI** components);
  ~KivEvalTuplePatternI() override;

  // The tuple the generator bound, else (once every component is bound) the indexer's tuple with
  // the components' cells (KivAdvModelEvaluator::NotFoundTuple when the indexer has none), or the
  // row of those cells in the evaluator's pattern set of the pattern's schema; else none.
  void computeValue() override;
  // Every component is bound.
  bool isBound() override;
  // An imposed tuple gives its cells to the components (a sub-pattern its sub-tuple).
  void setValueInternal(void* value) override;
  // The tuple set the pattern's tuples are looked up in; a sub-pattern component is given the set
  // of its sub-tuple column.
  void useIndexer(KivTupleSetI* tupleSet) override;
  bool isConstant() const override;
  // The components first. A pattern equal, item for item, to the pattern index of a tuple
  // generator of the scope that walks this pattern's indexer is matched to that index: its value
  // is then the generator's tuple (the pattern becomes the generator's dependent). Otherwise the
  // pattern is reported as an index of the scope when a generator binds it, and depends on its
  // components when none does.
  void normalize(KivEvalNormalizer* normalizer) override;
  // Whether a set built from the pattern over the comprehension's combinations can meet a tuple
  // twice: no for the pattern index of the only generator; yes when the distinct components (on
  // the indexer's key columns when it has keys) are fewer than the generators; with more
  // components, repeated ones or non-key ones, yes as soon as one component is a sub-pattern or can
  // itself repeat; otherwise yes unless each component is, in order, the index of its generator
  // and that generator's values cannot repeat.
  KivInt checkGeneratorDependency(KivEvalComprehensionI* comprehension) override;
  // The index of the enclosing generator this pattern is matched to (null when none).
  KivEvalTuplePatternI* getBoundTupleNode() const { return boundTuple_; }
  void accept(KivEvalExprVisitor* visitor) override;
  // The number of cells the pattern stands for: a sub-pattern or a sub-tuple counts its own cells,
  // any other component one.
  KivInt getArity() const override;
  // The sum of the components' leaf counts (a sub-pattern counts its own leaves).
  KivInt getLeafCount() const override;
  // A cell array sized to the arity, made on first use and reused.
  KivTupleCellArrayI* getTupleCellArray() override;
  // The components' cells (a sub-tuple flattened) from the position on, the position advanced
  // past them; KivModelEvaluator::Unbound when a component is not bound.
  void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) override;

  // The generator's binding: the index components that no outer generator binds take the tuple's
  // cells; the other components must equal their cells (false otherwise, nothing kept bound).
  bool bindTo(void* tuple);
  // The components this pattern bound lose their values.
  void unbind();

  // The schema the source pattern holds, else one built from its items by the evaluator's
  // makeTupleSchema, stored in the source and announced to the environment's end-collection
  // callback.
  KivTupleSchemaI* getPatternSchema();

  // The n-th leaf item under the pattern, walking sub-patterns in column order: a leaf component
  // takes one position; a sub-pattern takes its leaves' positions followed by one position of its
  // own (where the sub-pattern itself is answered); the walk descends by the sub-pattern's leaf
  // count, so a deeper sub-pattern's own position is reached only from its parent. Null for a
  // position past the last.
  static KivEvalExprI* getLeafItem(KivEvalTuplePatternI* pattern, KivInt n);

  // The position of the pattern's row in a tuple set (the first indexer of a map) read in place: the row after the last
  // one found (one step further, the step being the one between the last two found, a walk down a column of pairs
  // turning to the next column past the last row), when the pattern is flat, its components are bound integers and they
  // equal that row's integer columns, one for one; -1 otherwise: the caller then looks the pattern up and tells the
  // position it found (noteFoundPosition).
  // Defined in tuple_key_reads.h.
  [[gnu::always_inline]] inline KivInt guessedPositionIn(KivDiscreteDataCollectionI* indexer);
  // The position the pattern's lookup found in the indexer (-1 when none): the next guess follows.
  void noteFoundPosition(KivDiscreteDataCollectionI* indexer, KivInt position);

  // The step between the positions of the last two guessed rows when the guesses walk across the
  // set by a step of more than one row (0 otherwise): the position a few guesses on is that many
  // steps further, while the walk goes on. The step is tested first: a walk along the set's rows
  // steps by one, and the other conditions hold nearly always.
  KivInt guessedPositionStep() const {
    return rowStep_ > 1 && indexCells_ && guessRowsArePositions_ && lastRow_ >= 0 ? rowStep_ : 0;
  }
  KivInt getComponentCount() const { return count_; }
  KivEvalExprI* getComponent(KivInt i) const { return components_[i]; }

protected:
  // Whether each component gives one cell (no sub-pattern nor sub-tuple).
  bool isFlat() const;
  // Appends the components' cells.
  void gatherCells(KivTupleCellArrayI* cells);
  // The tuple with the components' cells in the evaluator's pattern set of the pattern's schema
  // (added when absent; the keys of an existing set are checked).
  void* commitToPatternSet();

private:
  // Whether the component at a column agrees with the tuple's cell (an unbound one agrees); when
  // `bind` is set, a free index component takes the cell.
  bool matchCell(KivInt i, KivTupleI* tuple, bool bind);

  // Whether every component's cell equals the guessed row's cell in the checked set's columns.
  bool guessedCellsMatch(KivInt guess);
  // Whether a guess can be read from the indexer's columns: records it as guessSet_ when it can.
  bool checkGuessShape(KivDiscreteDataCollectionI* indexer);

  // What gives a flat pattern's cell at a column (the kinds of the components do not change).
  enum CellSource : std::int8_t { SetCell, IntCell, IntIndexCell, NumCell, ObjectCell };
  // The cell of component i of a flat pattern.
  KivTupleCell flatCell(KivInt i) const;

  KivInt count_;
  KivEvalExprI** components_;
  // Per component: 1 when the generator's binding sets it (decided at the first binding).
  KivInt* owned_;
  // Per component: the component as an index node (null when it is none), and its cell source.
  KivEvalIndexExprI** indexes_;
  CellSource* cellSources_;
  bool flat_ = true;
  // Every component gives an integer cell (IntCell or IntIndexCell).
  bool intCells_ = true;
  // Every component is a generator's own integer index (IntIndexCell).
  bool indexCells_ = true;
  bool ownershipKnown_ = false;
  // The row the last lookup in a map's set found, and its step from the one before.
  KivInt lastRow_ = -1;
  KivInt rowStep_ = 1;
  // The row one step after `row` in a set of `rows` rows: a step of more than one row that passes
  // the end goes on from the next column of a grid (the row after the first one).
  KivInt stepAfter(KivInt row, KivInt rows) const {
    const KivInt next = row + rowStep_;
    return rowStep_ > 1 && next >= rows ? next - (rows - 1) : next;
  }
  // The set whose shape a guess can be read from (no reference column, one integer leaf column per
  // component) and its serial; null until a set passes the check. Per component, the storage of
  // its leaf column there (a column keeps its storage for its life).
  KivTupleSetI* guessSet_ = nullptr;
  std::uint64_t guessSerial_ = 0;
  // The set's positions are its rows (it is no sorted set).
  bool guessRowsArePositions_ = true;
  const KivArrayI** guessValues_;
  void* substitution_ = nullptr;
  KivTupleCellArrayI* cells_ = nullptr;
  KivEvalTuplePatternI* boundTuple_ = nullptr;
};

// A pattern whose components are all constants: its tuple is added to the evaluator's pattern set
// of its schema at construction and is its value (KivTupleCollection::DuplicatedException when
// the set's keys refuse it). Told an indexer, it is looked up there as any pattern.
class KivEvalTuplePatternConstI : public KivEvalTuplePatternI {
  KIV_RTTI_DECLARE(KivEvalTuplePatternConstI)
public:
  KivEvalTuplePatternConstI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source, KivInt count,
                            KivEvalExprI** components);
  void computeValue() override;
  bool isBound() override { return true; }
  bool isConstant() const override { return true; }
  void normalize(KivEvalNormalizer*) override {}
  void accept(KivEvalExprVisitor* visitor) override;

private:
  void* fixed_;
};
