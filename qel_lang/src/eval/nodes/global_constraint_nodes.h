// The model evaluator's nodes of the global constraints and statistics over collected maps
// ("allDifferent", "allMinDistance", "strong", "inverse", "lex", "pack", "allowedAssignments",
// "forbiddenAssignments", "count", "standardDeviation"). They check, they do not narrow: a
// constraint stays undecided ([0, 1]) until every item of its maps and every scalar operand is
// bound, then it is true ([1, 1]) or false ([0, 0]); posted, a violated constraint fails the
// evaluation. The expressions keep their last range while an operand is unbound.
//
// The items of a map are read from the source object's collected map at each computation: constant
// items directly, expression items through their nodes (extracted on first use, with this node
// made their dependent).
#pragma once

class KivTupleSetI;

#include <vector>

#include "../eval_nodes.h"
#include "kiv/collected_map.h"
#include "kivqel/eval/model_evaluator.h"

// What a check decides on its operands.
enum class KivEvalVerdict { Unknown, False, True };

// A global constraint or statistic node: its scalar operand nodes (registered with in the
// constructor, in order) and the reading of its maps.
class KivEvalCollectedMapOperands {
public:
  // The tuple set of the table constraints, else null.
  KivEvalCollectedMapOperands(KivEvalExprI* owner, std::vector<KivEvalIntExprI*> scalars,
                              KivEvalExprI* tupleSet = nullptr);

  // Whether every item of the map is bound; then values holds them in key order (integers read
  // from floats are truncated). Ends with the map's range check against the number of items.
  bool readInts(KivNumCollectedMapI* map, std::vector<KivInt>& values) const;
  bool readNums(KivNumCollectedMapI* map, std::vector<KivNum>& values) const;
  // Whether the scalar operand is bound; then its value.
  bool readScalar(std::size_t i, KivInt& value) const;
  bool hasScalar(std::size_t i) const { return i < scalars_.size() && scalars_[i] != nullptr; }
  // The key of the map's first item.
  KivInt firstKey(KivNumCollectedMapI* map) const;
  const std::vector<KivEvalIntExprI*>& getScalars() const { return scalars_; }
  // The tuple set once its node is bound, else null.
  KivTupleSetI* readTupleSet() const;
  KivEvalExprI* getTupleSetNode() const { return tupleSet_; }
  KivQelModelEvaluatorI* getEvaluator() const;

private:
  template <class Value>
  bool read(KivNumCollectedMapI* map, std::vector<Value>& values) const;

  KivEvalExprI* owner_;
  std::vector<KivEvalIntExprI*> scalars_;
  KivEvalExprI* tupleSet_;
};

// The decision of one constraint class, given its source and operands; `posted` asks for the
// decision used when the constraint must hold (the lexicographic order compares prefixes then).
using KivEvalCollectedMapCheck = KivEvalVerdict (*)(KivExtractableI* source,
                                                    const KivEvalCollectedMapOperands& operands, bool posted);

// A constraint over collected maps decided by its check.
class KivEvalCollectedMapCtI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalCollectedMapCtI)
public:
  KivEvalCollectedMapCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalCollectedMapCheck check,
                         std::vector<KivEvalIntExprI*> scalars, KivEvalExprI* tupleSet = nullptr);
  void computeRange() override;
  // A violated constraint fails the evaluation; an undecided one waits.
  void post() override;
  // visit, then visitChild with every scalar operand.
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalCollectedMapCheck check_;
  KivEvalCollectedMapOperands operands_;
};

// The number of items of a map equal to a value.
class KivEvalCountCollectedMapI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalCountCollectedMapI)
public:
  KivEvalCountCollectedMapI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* value);
  void computeRange() override;
  // Nothing: the items are not narrowed.
  void setRangeInternal(KivInt, KivInt) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalCollectedMapOperands operands_;
};

// The population standard deviation of the integer items of a map.
class KivEvalStandardDeviationCollectedMapI : public KivEvalFloatExprI {
  KIV_RTTI_DECLARE(KivEvalStandardDeviationCollectedMapI)
public:
  KivEvalStandardDeviationCollectedMapI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  void computeRange() override;
  void setRangeInternal(KivNum, KivNum) override {}

private:
  KivEvalCollectedMapOperands operands_;
};

// The checks of the constraint classes, one per modelling class.
KivEvalVerdict KivEvalAllDiffCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
KivEvalVerdict KivEvalAllMinDistanceCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands,
                                          bool posted);
KivEvalVerdict KivEvalStrongCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
KivEvalVerdict KivEvalInverseCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
KivEvalVerdict KivEvalLexCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
KivEvalVerdict KivEvalTableCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
KivEvalVerdict KivEvalPackCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted);
