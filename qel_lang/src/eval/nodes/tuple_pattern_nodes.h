// Tuple patterns: a tuple written as a list of components (<i, "a", x + 1>), one node per column.
// Looked up in the tuple set it is told to use (its indexer), a pattern whose components are all
// bound stands for the tuple with those cells; as the index of a tuple generator it binds its
// index components to the cells of every tuple the generator walks, and a tuple whose cells differ
// from its other (bound) components is not one of its values.
#pragma once

#include "../eval_nodes.h"

class KivTupleCellArrayI;
class KivTupleI;
class KivTuplePatternI;
class KivTupleSetI;

class KivEvalTuplePatternI : public KivEvalAnyExprI {
  KIV_RTTI_DECLARE(KivEvalTuplePatternI)
public:
  // The components (nodes of the source's items, in column order); the node is a dependent of
  // every component that is not constant.
  KivEvalTuplePatternI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source, KivInt count,
                       KivEvalExprI** components);
  ~KivEvalTuplePatternI() override;

  // The tuple the generator bound, else the indexer's tuple with the components' cells once every
  // component is bound (KivAdvModelEvaluator::NotFoundTuple when the indexer has none), else none.
  void computeValue() override;
  // Every component is bound.
  bool isBound() override;
  // An imposed tuple gives its cells to the components.
  void setValueInternal(void* value) override;
  // The tuple set the pattern's tuples are looked up in.
  void useIndexer(KivTupleSetI* tupleSet) override;
  KivTupleSetI* getValueTupleSet() override { return indexer_; }
  bool isConstant() const override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;
  KivInt getArity() const override { return count_; }

  // The generator's binding: the index components that no outer generator binds take the tuple's
  // cells; the other components must equal their cells (false otherwise, nothing kept bound).
  bool bindTo(void* tuple);
  // The components this pattern bound lose their values.
  void unbind();

  KivInt getComponentCount() const { return count_; }
  KivEvalExprI* getComponent(KivInt i) const { return components_[i]; }

private:
  // Whether the component at a column agrees with the tuple's cell (an unbound one agrees); when
  // `bind` is set, a free index component takes the cell.
  bool matchCell(KivInt i, KivTupleI* tuple, bool bind);
  // The components' cells, in column order.
  void gatherCells(KivTupleCellArrayI* cells);

  KivInt count_;
  KivEvalExprI** components_;
  // Per component: 1 when the generator's binding sets it (decided at the first binding).
  KivInt* owned_;
  bool ownershipKnown_ = false;
  void* substitution_ = nullptr;
  KivTupleSetI* indexer_ = nullptr;
};
