// Iterators over collected maps, read under a model evaluator, and the visitors that keep the
// evaluator's use counts in step while a comprehension is walked. An iterator is made by its map's
// iterator operation on the environment's persistent allocator; the caller reads while ok, calls
// next after each item, then end, then deletes it.
#pragma once

#include <cstdint>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/extractable_visitor.h"
#include "kiv/map_handles.h"
#include "kiv/memory.h"

// ==== roots ========================================================================================

class KivNumCollectedMapIteratorI : public KivMemoryManagerObjectI {
public:
  KivNumCollectedMapIteratorI(KivGenAlloc* allocator, KivNumCollectedMapI* map)
      : KivMemoryManagerObjectI(allocator), map_(map) {}
  ~KivNumCollectedMapIteratorI() override;

  // The current item as a float (integer) variable or expression.
  virtual KivExtractableI* getNumVar() = 0;
  virtual KivExtractableI* getIntVar() = 0;
  // The current item's value.
  virtual KivNum getNumValue() = 0;
  virtual KivInt getIntValue() = 0;
  // The number of next calls since construction.
  virtual KivInt getItemNumber() const = 0;
  virtual KivInt getKey() = 0;
  virtual bool ok() const = 0;
  virtual void next() = 0;
  // Releases what the iterator holds in the evaluator.
  virtual void end() = 0;

  KivNumCollectedMapI* getMap() const { return map_; }

protected:
  KivNumCollectedMapI* map_;
};

class KivExtractableCollectedMapIteratorI : public KivMemoryManagerObjectI {
public:
  KivExtractableCollectedMapIteratorI(KivGenAlloc* allocator, KivExtractableCollectedMapI* map)
      : KivMemoryManagerObjectI(allocator), map_(map) {}
  ~KivExtractableCollectedMapIteratorI() override;

  // The current item as a modelling object.
  virtual KivExtractableI* getExtractable() = 0;
  virtual KivInt getItemNumber() const = 0;
  virtual KivInt getKey() = 0;
  virtual bool ok() const = 0;
  virtual void next() = 0;
  virtual void end() = 0;

  KivExtractableCollectedMapI* getMap() const { return map_; }

protected:
  KivExtractableCollectedMapI* map_;
};

// ==== comprehension iterators ======================================================================

// Walks the comprehension; the value stays extracted (one use count) until end.
class KivRealNumCollectedMapIteratorI : public KivNumCollectedMapIteratorI {
public:
  // KivWrongUsage "Invalid all statement : impossible to extract sub expression" when the value
  // cannot be extracted; nothing stays open then.
  KivRealNumCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator, KivRealNumCollectedMapI* map);
  ~KivRealNumCollectedMapIteratorI() override;

  // Refresh the value's node under the open iterations; KivWrongUsage "bad CP context" when it is
  // not a variable node.
  KivExtractableI* getNumVar() override;
  KivExtractableI* getIntVar() override;
  KivNum getNumValue() override;
  KivInt getIntValue() override;
  KivInt getItemNumber() const override { return itemNumber_; }
  // The item number plus the lower bound of the index range (which must be extracted and fixed).
  KivInt getKey() override;
  bool ok() const override { return comprehension_.ok(); }
  void next() override;
  void end() override;

private:
  KivAdvModelEvaluatorI* evaluator_;
  KivAdvModelEvaluator::Iterator comprehension_;
  KivInt itemNumber_ = 0;
};

class KivRealExtractableCollectedMapIteratorI : public KivExtractableCollectedMapIteratorI {
public:
  KivRealExtractableCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator, KivRealExtractableCollectedMapI* map);
  ~KivRealExtractableCollectedMapIteratorI() override;

  // An interval variable itself; an interval sub-map expression through its node; "bad CP
  // context" otherwise.
  KivExtractableI* getExtractable() override;
  KivInt getItemNumber() const override { return itemNumber_; }
  KivInt getKey() override;
  bool ok() const override { return comprehension_.ok(); }
  void next() override;
  void end() override;

  // The run-time types of interval variables and of their sub-map expressions, set by the
  // scheduling objects when they are present (null otherwise).
  static KivTypeToken IntervalVarType;
  static KivTypeToken IntervalVarSubMapExprType;

private:
  KivAdvModelEvaluatorI* evaluator_;
  KivAdvModelEvaluator::Iterator comprehension_;
  KivInt itemNumber_ = 0;
};

// ==== map-based iterators ==========================================================================

class KivMapAsNumCollectedMapIteratorI : public KivNumCollectedMapIteratorI {
public:
  KivMapAsNumCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator, KivMapAsNumCollectedMapI* map);
  ~KivMapAsNumCollectedMapIteratorI() override;

  // The item word as the modelling object it holds.
  KivExtractableI* getNumVar() override;
  KivExtractableI* getIntVar() override;
  KivNum getNumValue() override;
  KivInt getIntValue() override;
  KivInt getItemNumber() const override { return itemNumber_; }
  KivInt getKey() override { return itemNumber_; }
  bool ok() const override { return items_.ok(); }
  void next() override;
  void end() override {}

protected:
  KivInt currentWord() const { return items_.getCurrentWord(); }

  KivAdvModelEvaluatorI* evaluator_;
  KivMapIterator items_;
  KivInt itemNumber_ = 0;
};

// The items are expressions valued through the evaluator.
class KivMapExprAsNumCollectedMapIteratorI : public KivMapAsNumCollectedMapIteratorI {
public:
  using KivMapAsNumCollectedMapIteratorI::KivMapAsNumCollectedMapIteratorI;
  ~KivMapExprAsNumCollectedMapIteratorI() override;

  // A variable itself; else the variable (value) object of the expression's node, "bad CP
  // context" when the node is not a variable node.
  KivExtractableI* getNumVar() override;
  KivExtractableI* getIntVar() override;
  KivNum getNumValue() override;
  // The float value truncated toward zero.
  KivInt getIntValue() override;

private:
  KivExtractableI* currentExpr() const { return reinterpret_cast<KivExtractableI*>(currentWord()); }
};

class KivMapAsExtractableCollectedMapIteratorI : public KivExtractableCollectedMapIteratorI {
public:
  KivMapAsExtractableCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator, KivMapAsExtractableCollectedMapI* map);
  ~KivMapAsExtractableCollectedMapIteratorI() override;

  KivExtractableI* getExtractable() override;
  KivInt getItemNumber() const override { return itemNumber_; }
  KivInt getKey() override { return itemNumber_; }
  bool ok() const override { return items_.ok(); }
  void next() override;
  void end() override {}

protected:
  KivExtractableI* currentItem() const { return reinterpret_cast<KivExtractableI*>(items_.getCurrentWord()); }

  KivAdvModelEvaluatorI* evaluator_;
  KivMapIterator items_;
  KivInt itemNumber_ = 0;
};

class KivMapExprAsExtractableCollectedMapIteratorI : public KivMapAsExtractableCollectedMapIteratorI {
public:
  using KivMapAsExtractableCollectedMapIteratorI::KivMapAsExtractableCollectedMapIteratorI;
  ~KivMapExprAsExtractableCollectedMapIteratorI() override;

  // The object the item's node designates; "bad CP context" when none.
  KivExtractableI* getExtractable() override;
};

// ==== appended iterators ===========================================================================

// Reads the left part, then switches once to the right part; item numbers and keys run on.
template <class Root, class Handle, class AppendedMap>
class KivAppendedIteratorBase : public Root {
public:
  // The left part's iterator (the right part's when the left one is empty); the handles'
  // refusals for empty parts.
  KivAppendedIteratorBase(KivAdvModelEvaluatorI* evaluator, AppendedMap* map);
  // Deletes a part iterator still held.
  ~KivAppendedIteratorBase() override;

  KivInt getItemNumber() const override { return itemNumber_; }
  KivInt getKey() override { return itemNumber_; }
  bool ok() const override;
  void next() override;
  void end() override;

protected:
  using PartIterator = typename Handle::Iterator;
  // The part iterator; the handle's empty-iterator refusal when there is none.
  auto* current() const;
  void switchToRight();

  KivAdvModelEvaluatorI* evaluator_;
  PartIterator current_;
  KivInt onRight_ = 0;
  KivInt itemNumber_ = 0;
};

class KivAppendedNumCollectedMapIteratorI
    : public KivAppendedIteratorBase<KivNumCollectedMapIteratorI, KivNumCollectedMap, KivAppendedNumCollectedMapI> {
public:
  using KivAppendedIteratorBase::KivAppendedIteratorBase;
  ~KivAppendedNumCollectedMapIteratorI() override;

  // Through the iterator handle (the part's kind is tested).
  KivExtractableI* getNumVar() override;
  KivExtractableI* getIntVar() override;
  KivNum getNumValue() override;
  KivInt getIntValue() override;
};

class KivAppendedExtractableCollectedMapIteratorI
    : public KivAppendedIteratorBase<KivExtractableCollectedMapIteratorI, KivExtractableCollectedMap,
                                     KivAppendedExtractableCollectedMapI> {
public:
  using KivAppendedIteratorBase::KivAppendedIteratorBase;
  ~KivAppendedExtractableCollectedMapIteratorI() override;

  // Through the iterator handle (kind 0 required).
  KivExtractableI* getExtractable() override;
};

// ==== use-count visitors ===========================================================================

// One more use of the child and of everything below it.
class KivFastUseVisitor : public KivExtractableVisitor {
public:
  explicit KivFastUseVisitor(KivAlgorithmI* evaluator) : evaluator_(evaluator) {}
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;

protected:
  KivAlgorithmI* evaluator_;
};

// One use less of the child and of everything below it ("Model has been changed" when the model
// changed since extraction).
class KivFastReleaseVisitor : public KivExtractableVisitor {
public:
  explicit KivFastReleaseVisitor(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator) {}
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;

protected:
  KivAdvModelEvaluatorI* evaluator_;
};

// No use left of the child and of everything below it, index variables skipped.
class KivFastReleaseVBVisitor : public KivFastReleaseVisitor {
public:
  using KivFastReleaseVisitor::KivFastReleaseVisitor;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
};
