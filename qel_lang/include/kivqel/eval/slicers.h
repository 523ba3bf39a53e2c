// Slicers: the keys that select rows of a tuple generator's request. A slicer holds the condition
// of the request it feeds (its tuple path: the column positions and the key cell) and the node
// whose value is the key; before each walk of the generator the slicer writes the node's current
// value into the key cell, so that the tuple set answers by an indexed lookup instead of a scan.
// Slicers are not expression nodes; they are made in the evaluator's node memory by the
// normaliser (equality filters on tuple fields, pattern items bound by earlier generators).
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivEvalExprI;
class KivEvalExprVisitor;
class KivIntArray;
class KivTuplePath;

class KivEvalSlicerI : public KivRtti {
  KIV_RTTI_DECLARE(KivEvalSlicerI)
public:
  explicit KivEvalSlicerI(KivTuplePath* path) : path_(path) {}
  ~KivEvalSlicerI() override;
  KivEvalSlicerI(const KivEvalSlicerI&) = delete;
  KivEvalSlicerI& operator=(const KivEvalSlicerI&) = delete;

  // Writes the sliced node's current value into the key cell; KivAdvModelEvaluator::UnboundSlicer
  // (with the node's source) when the node is not bound.
  virtual void setSliceKey() = 0;
  // Hands the sliced node to the visitor.
  virtual void accept(KivEvalExprVisitor* visitor) = 0;
  // Whether the node is the sliced node and the positions are the slicer's column path (same
  // count, same positions in order).
  virtual bool matches(const KivEvalExprI* node, const KivIntArray& positions) const = 0;
  // Registers a dependent with the sliced node.
  virtual void addDependent(KivEvalExprI* node) = 0;

  KivTuplePath* getPath() const { return path_; }

protected:
  KivTuplePath* path_;
};

// The slicers over one node: integer keys (cell kind 7), numeric keys (kind 8), object keys (kind
// 9: symbols and other value objects).
// (The shared part has no run-time type of its own: its classes answer as slicers.)
class KivEvalNodeSlicerI : public KivEvalSlicerI {
public:
  KivEvalNodeSlicerI(KivTuplePath* path, KivEvalExprI* node) : KivEvalSlicerI(path), node_(node) {}
  ~KivEvalNodeSlicerI() override;
  void accept(KivEvalExprVisitor* visitor) override;
  bool matches(const KivEvalExprI* node, const KivIntArray& positions) const override;
  void addDependent(KivEvalExprI* node) override;
  KivEvalExprI* getNode() const { return node_; }

protected:
  KivEvalExprI* node_;
};

class KivEvalIntSlicerI : public KivEvalNodeSlicerI {
  KIV_RTTI_DECLARE(KivEvalIntSlicerI)
public:
  using KivEvalNodeSlicerI::KivEvalNodeSlicerI;
  ~KivEvalIntSlicerI() override;
  void setSliceKey() override;
};

class KivEvalNumSlicerI : public KivEvalNodeSlicerI {
  KIV_RTTI_DECLARE(KivEvalNumSlicerI)
public:
  using KivEvalNodeSlicerI::KivEvalNodeSlicerI;
  ~KivEvalNumSlicerI() override;
  void setSliceKey() override;
};

class KivEvalAnySlicerI : public KivEvalNodeSlicerI {
  KIV_RTTI_DECLARE(KivEvalAnySlicerI)
public:
  using KivEvalNodeSlicerI::KivEvalNodeSlicerI;
  ~KivEvalAnySlicerI() override;
  void setSliceKey() override;
};

class KivEvalSymbolSlicerI : public KivEvalAnySlicerI {
  KIV_RTTI_DECLARE(KivEvalSymbolSlicerI)
public:
  using KivEvalAnySlicerI::KivEvalAnySlicerI;
  ~KivEvalSymbolSlicerI() override;
};

// A tuple-valued key: one key cell per flat column of the tuple (the conditions of the request
// on the columns below the tuple's path, in flat order). It has no path of its own and never
// matches.
class KivEvalTupleSlicerI : public KivEvalAnySlicerI {
  KIV_RTTI_DECLARE(KivEvalTupleSlicerI)
public:
  // The key cells are the array's elements (KivTuplePath pointers, as the request's
  // expandSubTuple answers them); the array is not owned.
  KivEvalTupleSlicerI(KivEvalExprI* node, KivInt count, KivTuplePath* const* keys);
  ~KivEvalTupleSlicerI() override;
  // The bound tuple's row cells (made by its collection, which keeps them), copied cell by cell
  // into the key cells; KivModelEvaluator::Unbound when the node has no tuple.
  void setSliceKey() override;
  bool matches(const KivEvalExprI* node, const KivIntArray& positions) const override;
  KivInt getKeyCount() const { return count_; }

private:
  KivInt count_;
  KivTuplePath* const* keys_;
};
