// The operators that turn an aggregate of the modelling language (sum, product, minimum, maximum
// of terms; conjunction and disjunction of constraints) over ground generators into La objects.
//
// The model evaluator runs an operator over the combinations of the aggregate's generators with
// values: begin, then apply once per combination with the La object the solver extracted for the
// body under that combination (handed over in the evaluation node's place), then end. The result
// is read after the run.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "kiv/aggregate.h"
#include "kiv/array_handles.h"
#include "zovp/la/la_array.h"

class KivAdvLabelCallbackI;
class KivConstraintI;
class KivForAllI;
class KivLaQelExtractorI;
class ZovLaMax;
class ZovLaMin;
class ZovLaModel;
class ZovLaObject;
class ZovLaSum;

// What the arithmetic and constraint operators share: the La terms gathered and the result.
class KivLaAggregateOperatorBase : public KivEvalHomomorphismOperatorI {
public:
  explicit KivLaAggregateOperatorBase(KivLaQelExtractorI* extractor);
  ZovLaObject* getResult() const { return result_; }

protected:
  // The La object of a combination; KivAlgorithm::ExtractFailure when the body gave none.
  static ZovLaObject* valueOf(KivEvalExprI* node);
  ZovLaModel* getModel() const;

  KivLaQelExtractorI* extractor_;
  ZovLaPtrArray terms_;
  ZovLaObject* result_ = nullptr;
};

// Sums, products, minima and maxima of integer (T = long long) or float (T = double) terms: the
// constant terms are folded into one constant, the last term, which is left out when it equals the
// neutral value.
template <class T>
class KivLaAggregateArithmeticalOperator : public KivLaAggregateOperatorBase {
public:
  using KivLaAggregateOperatorBase::KivLaAggregateOperatorBase;
  void begin() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  void end() override;

protected:
  virtual void makeResult() = 0;
  virtual void combine(T value) = 0;
  virtual T getNeutral() const = 0;
  // A La object array of the terms.
  ZovLaObject* makeOperandArray();

  T accumulator_{};
};

// How an aggregate folds its constant terms: the start value and the step (integers wrap; a NaN
// never becomes a minimum or a maximum).
template <class T>
struct KivLaSumFold {
  static T neutral() { return T(0); }
  static void combine(T& accumulator, T value);
};
template <class T>
struct KivLaProductFold {
  static T neutral() { return T(1); }
  static void combine(T& accumulator, T value);
};
template <class T>
struct KivLaMinFold {
  // The largest value an integer term can take here; the largest finite double.
  static T neutral() {
    if constexpr (std::is_same_v<T, double>)
      return std::numeric_limits<double>::max();
    else
      return T(9007199254740990LL);
  }
  static void combine(T& accumulator, T value) {
    if (value < accumulator) accumulator = value;
  }
};
template <class T>
struct KivLaMaxFold {
  static T neutral() { return -KivLaMinFold<T>::neutral(); }
  static void combine(T& accumulator, T value) {
    if (value > accumulator) accumulator = value;
  }
};

// An aggregate whose result is one La object over the array of its terms (Maker: ZovLaSum,
// ZovLaMin, ZovLaMax).
template <class T, class Maker, class Fold>
class KivLaAggregateListOperator final : public KivLaAggregateArithmeticalOperator<T> {
public:
  using KivLaAggregateArithmeticalOperator<T>::KivLaAggregateArithmeticalOperator;

private:
  void makeResult() override;
  void combine(T value) override { Fold::combine(this->accumulator_, value); }
  T getNeutral() const override { return Fold::neutral(); }
};

template <class T>
using KivLaAggregateSumOperator = KivLaAggregateListOperator<T, ZovLaSum, KivLaSumFold<T>>;
template <class T>
using KivLaAggregateMinOperator = KivLaAggregateListOperator<T, ZovLaMin, KivLaMinFold<T>>;
template <class T>
using KivLaAggregateMaxOperator = KivLaAggregateListOperator<T, ZovLaMax, KivLaMaxFold<T>>;

// A product: a balanced tree of La products over the terms.
template <class T>
class KivLaAggregateProdOperator final : public KivLaAggregateArithmeticalOperator<T> {
public:
  using KivLaAggregateArithmeticalOperator<T>::KivLaAggregateArithmeticalOperator;

private:
  void makeResult() override;
  void combine(T value) override { KivLaProductFold<T>::combine(this->accumulator_, value); }
  T getNeutral() const override { return KivLaProductFold<T>::neutral(); }
  // The balanced product of terms[first..last]; a constant 0 or 1 on either side is folded.
  ZovLaObject* makeProductTree(std::int64_t first, std::int64_t last);
};

// Conjunctions and disjunctions of the La constraints of the combinations, as balanced trees.
class KivLaAggregateConstraintOperator : public KivLaAggregateOperatorBase {
public:
  using KivLaAggregateOperatorBase::KivLaAggregateOperatorBase;
  void begin() override {}
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  void end() override;

protected:
  virtual void makeResult() = 0;
  virtual void makeEmptyResult() = 0;
};

class KivLaAggregateAndOperator final : public KivLaAggregateConstraintOperator {
public:
  using KivLaAggregateConstraintOperator::KivLaAggregateConstraintOperator;

private:
  void makeResult() override;
  void makeEmptyResult() override;
};

class KivLaAggregateOrOperator final : public KivLaAggregateConstraintOperator {
public:
  using KivLaAggregateConstraintOperator::KivLaAggregateConstraintOperator;

private:
  void makeResult() override;
  void makeEmptyResult() override;
};

// The instances of a forall over ground generators: the model evaluator runs the operator over
// the combinations (without values); the operator extracts the body's constraints of each
// combination into the La model (conjunctions member by member, conditional constraints by their
// condition) and marks them. Each instance gets a range marker (a KivForAllRangeI that stands for
// its La constraint) when the solver's "ConflictRefinerOnLabeledConstraints" is not at its default
// or the instance carries a label; the markers go to the extractor's forall table at the end. The
// solver's label callback ("__ForAll_Callback") follows the foralls walked and hears the labels.
class KivLaExtractForallOperator : public KivEvalHomomorphismOperatorI {
public:
  // KivWrongUsage "ASSERT FAILED: " when the solver's label callback property holds null.
  KivLaExtractForallOperator(KivLaQelExtractorI* extractor, KivForAllI* forall);
  // Releases the array of markers (the markers stay in the environment and the forall table).
  ~KivLaExtractForallOperator() override;
  KivLaExtractForallOperator(const KivLaExtractForallOperator&) = delete;
  KivLaExtractForallOperator& operator=(const KivLaExtractForallOperator&) = delete;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  // The markers made so far, in creation order.
  const KivExtractableArray& getRangeMarkers() const { return markers_; }

protected:
  virtual void extractMember(KivEvalExprI* value, KivConstraintI* member, KivExtractableI* owner);
  virtual void extractInstance(KivEvalExprI* value, KivConstraintI* constraint, KivExtractableI* owner);
  // Tells the label callback of a labelled constraint and the marker of its instance.
  void reportLabel(KivExtractableI* constraint, KivExtractableI* marker);

private:
  // The owner of the instances: the label callback's outermost forall, else `fallback`.
  KivExtractableI* ownerOf(KivExtractableI* fallback) const;
  // Whether every instance gets a marker whatever its label.
  bool markersForAll() const;

  KivLaQelExtractorI* extractor_;
  KivForAllI* forall_;
  KivAdvLabelCallbackI* labelCallback_ = nullptr;
  KivExtractableArray markers_;
};

// The extraction of a forall over ground generators (its body holds no nested forall, else
// KivAlgorithm::ExtractFailure): every instance is extracted and marked; the forall itself is the
// La true constraint with its name.
ZovLaObject* KivLaQelExtractForall(KivLaQelExtractorI& extractor, KivExtractableI* forall);
