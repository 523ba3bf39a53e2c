// The expression parser: turns a numeric expression into a constant, linear terms (coefficient,
// column) and quadratic terms (coefficient, column, column) over solver columns. Columns are held
// through their slots; every column in the lists holds one use until the expression is released.
// The accumulators live from one parse to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/evaluator_cast.h"
#include "kiv/expr.h"
#include "kiv/lp_extractor.h"
#include "kiv/model_evaluator.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivAlgorithmI;
class KivExtractableI;
class KivLPExtractorManager;
class KivNumVarI;

class KivExprParser : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivExprParser)
public:
  KivExprParser(KivLPExtractorManager* manager, KivExtensionArrays* extensions);
  ~KivExprParser() override;

  // Accumulates expr1 - expr2 (either may be null); exceptions propagate.
  KivBool parse(KivNumExprI* expr1, KivNumExprI* expr2);
  // Adds the terms of one expression.
  KivBool addExpr(KivNumExprI* expr);
  // Adds factor x expr.
  void addScaledExpr(KivNumExprI* expr, KivNum factor);
  // One more use of the expression's column; its slot.
  int* getColumn(KivNumExprI* expr);
  // Appends one linear term.
  void appendLinear(KivNum coefficient, int* column) {
    linearCoefs_.append(coefficient);
    linearColumns_.append(column);
  }
  // Releases what parsing the expression acquired.
  KivBool releaseExpr(KivNumExprI* expr);
  KivBool releaseExprs(KivNumExprI* expr1, KivNumExprI* expr2);
  void scaleLinear(KivNum factor, KivInt first, KivInt count);
  void scaleQuadratic(KivNum factor, KivInt first, KivInt count);
  // Whether a column occurs twice among the linear terms.
  KivBool hasRepeatedColumns(KivSorvoBuffer<KivInt>* marks = nullptr);
  // Adds the coefficients of repeated columns into their first term.
  void mergeRepeatedColumns(KivSorvoBuffer<KivInt>* marks = nullptr);
  // The same merge whatever the normalisation switch says.
  void addUpRepeatedColumns(KivSorvoBuffer<KivInt>* marks = nullptr);
  // Sorts and merges the quadratic terms; the nonzero count of the symmetric matrix.
  KivInt normalizeQuadratic();
  // Column-wise symmetric matrix Q with 1/2 x'Qx equal to the sum of the quadratic terms.
  void fillQuadraticMatrix(KivInt columns, long long* begin, int* count, int* index, double* value);
  // Whether the expression is a constant (null counts as 0), and its value.
  KivBool evalConstant(KivNumExprI* expr, KivNum& value);

  // Whether a parse is in progress (its lists hold terms not yet used).
  bool isParsing() const { return parseDepth_ > 0; }
  KivNum getConstant() const { return constant_; }
  void setConstant(KivNum constant) { constant_ = constant; }
  KivInt getLinearCount() const { return linearCoefs_.getCount(); }
  KivNum getLinearCoef(KivInt i) const { return linearCoefs_[i]; }
  int* getLinearColumn(KivInt i) const { return linearColumns_[i]; }
  KivInt getQuadraticCount() const { return quadCoefs_.getCount(); }
  KivNum getQuadraticCoef(KivInt i) const { return quadCoefs_[i]; }
  int* getQuadraticColumn1(KivInt i) const { return quadColumns1_[i]; }
  int* getQuadraticColumn2(KivInt i) const { return quadColumns2_[i]; }
  KivSorvoBuffer<KivNum>& getLinearCoefs() { return linearCoefs_; }
  KivSorvoBuffer<int*>& getLinearColumns() { return linearColumns_; }
  // Empties the lists and the constant.
  void reset();
  // reset, and gives back the memory of the term lists and of the column marks (a large expression
  // leaves them as large as it was). Only between extractions: every parse starts with a reset.
  void releaseBuffers();
  // Cuts the lists back to the given lengths.
  void truncate(KivInt linear, KivInt quadratic);
  // Appends one quadratic term, the column with the larger index first (b first when equal).
  void appendQuadratic(KivNum coefficient, int* a, int* b);
  // Adds the square of the expression; 0 (nothing added) when it is quadratic itself.
  KivBool addSquare(KivNumExprI* expr);
  // Removes the terms of [first, middle) (dropFirst) and of [middle, end) (dropSecond), in the
  // linear and the quadratic lists.
  void removeZeroBlocks(KivInt l0, KivInt l1, KivInt l2, bool dropFirst, bool dropSecond, KivInt q0, KivInt q1,
                        KivInt q2);

  void addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer);

  // Whether repeated columns are left as they are: normalisation is off and the NaN check
  // (parameter 1056) is not set.
  KivBool skipsRepeatedColumns() const;
  // The expression that the model evaluator gives as the value of an expression it has already
  // extracted (a decision expression standing for a variable or for another expression), or null.
  // Inside a parse, an expression whose node the evaluator calls plain is not asked about again.
  KivNumExprI* substitute(KivNumExprI* expr);
  // What substitute noted earlier in a parse, for a caller that meets the same expressions at
  // every term of a sum (nothing is asked for an expression not noted yet): whether the evaluator
  // called both expressions plain; the generation of the notes of the current parse (a new one
  // first when the evaluator's node epoch moved; 0 outside a parse or without a language
  // evaluator); the node noted for an expression in it (null when none is noted, or the expression
  // was noted plain); and the decision variable that a node noted for the expression stands for
  // now (null when substitute would not answer a variable from the node). What a caller learnt
  // from the notes holds while knownGeneration gives the generation it learnt them in.
  bool areKnownPlain(const KivNumExprI* expr1, const KivNumExprI* expr2);
  KivInt knownGeneration() {
    if (parseDepth_ == 0) return 0;
    KivModelEvaluatorI* evaluator = getLanguageEvaluator();
    if (evaluator == nullptr) return 0;
    if (evaluator->getNodeEpoch() != plainEpoch_) renewPlainGeneration();
    return plainGeneration_;
  }
  // knownGeneration() == generation, for a caller inside the parse whose knownGeneration gave it
  // `generation` (not 0): when the node epoch moved, false without the renewal (the next
  // knownGeneration makes it).
  bool notesHold(KivInt generation) const {
    return generation == plainGeneration_ && languageEvaluator_->getNodeEpoch() == plainEpoch_;
  }
  const void* knownNode(const KivNumExprI* expr) const {
    const PlainEntry* known = findKnown(expr);
    return known != nullptr ? known->node : nullptr;
  }
  KivNumExprI* nodeVariable(const void* node, KivNumExprI* expr) {
    bool answered = false;
    KivExtractableI* value = nullptr;
    try {
      value = languageEvaluator_->getNodeValueObject(node, expr, answered);
    } catch (const KivException&) {
      return nullptr;
    }
    // A decision variable is a numeric expression: its own answer is the one asked.
    if (!answered || value == nullptr || value == expr || !value->isDecisionVar()) return nullptr;
    return static_cast<KivNumExprI*>(value);
  }
  // The solver's model evaluator as the language's model evaluator and as the advanced one (null
  // when it is not one). Inside a parse the casts are made once, for every term of the parse.
  KivModelEvaluatorI* getLanguageEvaluator() {
    if (!isCast()) castEvaluator();
    return languageEvaluator_;
  }
  KivAdvModelEvaluatorI* getAdvancedEvaluator() {
    if (!isCast()) castEvaluator();
    return advancedEvaluator_;
  }

  // The first of the entries where a parse notes what it learnt of an expression.
  static std::size_t plainSlot(const KivNumExprI* expr) {
    // Fibonacci hashing of the address: its low bits are alike for every object.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(expr) * 0x9E3779B97F4A7C15ull) >>
                                    (64 - PlainBits));
  }

private:
  // Casts the solver's model evaluator unless the casts of the current parse are for it.
  void castEvaluator();
  // Whether the casts of the current parse are made (the solver keeps its evaluator for the length
  // of a parse: once cast, it serves every term).
  bool isCast() const { return parseDepth_ > 0 && castEvaluator_ != nullptr; }
  // addExpr and releaseExpr of the expression itself, without asking for a substitute.
  KivBool addOwnExpr(KivNumExprI* expr);
  KivBool releaseOwnExpr(KivNumExprI* expr);
  KivSorvoBuffer<KivInt>& marksFor(KivSorvoBuffer<KivInt>* marks);
  // Copies quadratic term `from` to position `to`.
  void moveQuadratic(KivInt to, KivInt from);
  void registerCallbacks();

  KivExtractorExtensions extensions_;
  KivNum constant_ = 0.0;
  KivSorvoBuffer<KivInt> marks_;
  KivSorvoBuffer<KivNum> linearCoefs_;
  KivSorvoBuffer<int*> linearColumns_;
  KivSorvoBuffer<KivNum> quadCoefs_;
  KivSorvoBuffer<int*> quadColumns1_;
  KivSorvoBuffer<int*> quadColumns2_;
  // The model evaluator the casts were made of, within the outermost parse running (depth > 0).
  KivAlgorithmI* castEvaluator_ = nullptr;
  KivModelEvaluatorI* languageEvaluator_ = nullptr;
  KivAdvModelEvaluatorI* advancedEvaluator_ = nullptr;
  KivEvaluatorCast<KivModelEvaluatorI> languageCast_;
  KivEvaluatorCast<KivAdvModelEvaluatorI> advancedCast_;
  KivInt parseDepth_ = 0;

  // Expressions of the current outermost parse whose evaluator nodes are known: plain nodes (never
  // stand for another expression; node null), and the variable and decision-expression nodes whose
  // value objects are read from the node directly. A table of PlainWays entries from an
  // expression's slot on (the slot's neighbours), so that the few expressions of a sum's body are
  // all kept whatever their addresses; an entry counts while its generation is the parse's and the
  // evaluator's node epoch is the one the generation began with (the nodes live as long).
  struct PlainEntry {
    KivNumExprI* expr = nullptr;
    const void* node = nullptr;
    KivInt generation = 0;
  };
  static constexpr int PlainBits = 6;
  static constexpr std::size_t PlainWays = 4;
  // Way k of an expression's slot.
  static std::size_t plainWay(std::size_t slot, std::size_t k) {
    return (slot + k) & ((std::size_t{1} << PlainBits) - 1);
  }
  // The entry of the expression in the current generation, or null.
  const PlainEntry* findKnown(const KivNumExprI* expr) const {
    const std::size_t slot = plainSlot(expr);
    for (std::size_t k = 0; k < PlainWays; ++k) {
      const PlainEntry& entry = plain_[plainWay(slot, k)];
      if (entry.expr == expr && entry.generation == plainGeneration_) return &entry;
    }
    return nullptr;
  }
  // Notes the expression's node (null: plain).
  void noteKnown(KivNumExprI* expr, const void* node);
  // A new generation when a parse begins or the evaluator's node epoch moved.
  void renewPlainGeneration();
  // The entry of the expression in the current parse (the generation renewed first if the node
  // epoch moved); null outside a parse, without a language evaluator, or when not noted.
  const PlainEntry* currentKnown(const KivNumExprI* expr);
  // The value object as the expression that stands for `expr`, or null.
  static KivNumExprI* standIn(KivExtractableI* value, KivNumExprI* expr) {
    return value != nullptr && value != expr && value->isNumExpr() ? static_cast<KivNumExprI*>(value) : nullptr;
  }
  PlainEntry plain_[1 << PlainBits];
  KivInt plainGeneration_ = 0;
  KivInt plainEpoch_ = 0;
};
