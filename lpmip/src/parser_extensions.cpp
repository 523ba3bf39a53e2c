// The expression parser's extension: generator indexes, sums over generators term by term, and
// array elements, map accesses, divisions and powers, decision expressions and conditionals whose
// data selects what they stand for.
#include "kiv/language_extractors.h"

#include "language_extractor_support.h"

using namespace KivLanguageExtractorSupport;

namespace {

template <class Index>
KivBool parseIndex(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivAdvModelEvaluatorI* evaluator = parser->getAdvancedEvaluator();
  if (evaluator == nullptr) return 0;
  KivNum value;
  if constexpr (std::is_same_v<Index, KivIntIndexI>)
    value = static_cast<KivNum>(evaluator->getIntIndexValue(static_cast<KivIntIndexI*>(object)));
  else
    value = evaluator->getNumIndexValue(static_cast<KivNumIndexI*>(object));
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool releaseNothing(void*, KivExtractableI*, int*) { return 1; }

// The indexes of a comprehension's generators.
std::vector<KivExtractableI*> indexesOf(KivComprehensionI* comprehension) {
  std::vector<KivExtractableI*> indexes;
  for (KivInt i = 0; i < comprehension->getGeneratorCount(); ++i)
    indexes.push_back(comprehension->getGenerator(i)->getIndex());
  return indexes;
}

template <class SubMap>
KivBool parseDataSubMap(void* extractor, KivExtractableI* object, int**);

// How an item of a map of data is read under the current combination (as parseDataSubMap reads it),
// and the evaluator's node it can be read through again.
using DataRead = bool (*)(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object, KivNum& value);
using DataNode = KivEvalNumExprI* (*)(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object);

struct DataKind {
  KivLPExtractFunction parse;
  DataRead read;
  DataNode node;
};

const DataKind DataKinds[] = {
    {&parseDataSubMap<KivIntSubMapExprI>, &selectedValue<KivIntSubMapExprI>, &selectedValueNode<KivIntSubMapExprI>},
    {&parseDataSubMap<KivNumSubMapExprI>, &selectedValue<KivNumSubMapExprI>, &selectedValueNode<KivNumSubMapExprI>},
};

// The kind of an expression this extension parses as an item of data, or null.
const DataKind* dataKindOf(KivExprParser* parser, KivNumExprI* e) {
  const KivLPEntry& entry = parser->lookup(e);
  for (const DataKind& kind : DataKinds)
    if (entry.extract == kind.parse) return &kind;
  return nullptr;
}

// The two factors of a product node of the given class, or false.
template <class Product>
bool factorsOf(KivNumExprI* term, KivNumExprI*& left, KivNumExprI*& right) {
  if (term->getTypeInfo() != Product::GetTypeInfo()) return false;
  left = static_cast<Product*>(term)->getLeft();
  right = static_cast<Product*>(term)->getRight();
  return true;
}

// Adds (or gives back) the body of a sum over generators once per combination.
class AggregateSumOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateSumOp(KivExprParser* parser, bool release, KivComprehensionI* comprehension)
      : KivEvalHomomorphismOperatorI(parser->getSolver()),
        parser_(parser),
        manager_(parser->getManager()),
        release_(release),
        comprehension_(comprehension) {}
  // The recording flag comes back also when the walk stops on an exception.
  ~AggregateSumOp() override { resumeRecording(); }
  AggregateSumOp(const AggregateSumOp&) = delete;
  AggregateSumOp& operator=(const AggregateSumOp&) = delete;
  void begin() override {}
  void end() override { resumeRecording(); }
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override {
    take<false>(static_cast<KivNumExprI*>(body));
  }
  // The combinations of a run one after another in this call, each taken as apply takes it (a
  // product inline here).
  bool applyRun(KivEvalCombinationRun& run, KivExtractableI* body, KivExtractableI*) override {
    auto* term = static_cast<KivNumExprI*>(body);
    do take<true>(term);
    while (!isStopped() && run.next());
    return true;
  }

private:
  // The body at one combination. The common case kept short: the body met again, its shape learnt
  // for the current notes. A single variable is added here; a product goes out of line but in a
  // run.
  template <bool InRun>
  void take(KivNumExprI* term) {
    const bool learnt = term == learntTerm_ && parser_->notesHold(shapeGeneration_);
    if (learnt) {
      // The recording paused as applyAny pauses it (once: the pause holds over learnt terms). A
      // recording already paused (a forall's instances) is paused again as it stands, without the
      // search of the indexes: the pause changes nothing then, whatever the search finds.
      if (!paused_ && (manager_->getRecording() == 0 || readsTheIndexes())) pauseRecording();
      if (data_ == nullptr ? addVariable(term) : InRun ? addProductHere() : addProduct()) return;
    }
    applyAny(term, learnt);
  }

  // The pause of applyAny, held from one learnt term to the next: the terms between which it is
  // not given back are walked by the evaluator alone, which never reads the flag. It is given back
  // before any other term is taken, and when the walk ends.
  void pauseRecording() {
    if (paused_) return;
    savedRecording_ = manager_->getRecording();
    manager_->setRecording(0);
    paused_ = true;
  }
  void resumeRecording() {
    if (!paused_) return;
    paused_ = false;
    if (savedRecording_ != 0) manager_->setRecording(savedRecording_);
  }

  // Any body at any combination (`shapeTried`: apply's learnt shape declined it just now). Kept out of
  // apply, whose common case then sets up no more than it needs.
  [[gnu::noinline]] void applyAny(KivNumExprI* term, bool shapeTried) {
    resumeRecording();
    learn(term);
    // A minimum or maximum over generators that depend on this sum's indexes is another one at
    // each of their values: its column is made for the values walked now, not kept by the term.
    if (lastMinMax_ && readsTheIndexes()) {
      if (release_) return;
      if (int* column = walkedMinMaxColumn(manager_, parser_->getSolver(), term)) {
        parser_->appendLinear(1.0, column);
        return;
      }
    }
    if (release_) {
      parser_->releaseExpr(term);
      return;
    }
    // A term that reads this sum's indexes is another expression at each combination: the columns
    // made for it (an absolute value, a piecewise function) are not kept under the term, or the
    // next combination would reuse them. (A recording already paused needs no pause, nor the search.)
    std::optional<RecordingPause> pause;
    if (manager_->getRecording() != 0 && readsTheIndexes()) pause.emplace(manager_);
    if (shapeTried || !addKnownShape(term)) parser_->addExpr(term);
  }

  static bool isMinMax(KivNumExprI* term) {
    std::int32_t code = -1;
    if (term->isType(KivNumAggregateExprI::GetTypeInfo()))
      code = static_cast<KivNumAggregateExprI*>(term)->getOperator();
    if (term->isType(KivIntAggregateExprI::GetTypeInfo()))
      code = static_cast<KivIntAggregateExprI*>(term)->getOperator();
    return code == KivAggregateMin || code == KivAggregateMax;
  }

  // The body is the same object at every combination: what is asked about it is asked once.
  void learn(KivNumExprI* term) {
    if (term == lastTerm_) return;
    lastTerm_ = term;
    lastMinMax_ = isMinMax(term);
    lastReads_ = -1;
    learnProduct(term);
  }

  // A product, taken by the parser's own callback, of an item of data and another factor, or
  // nothing. The item must come first: the product reads its factors in their order, and a factor
  // that stops the parse (a missing cell) must find the other one read or not, as there.
  void learnProduct(KivNumExprI* term) {
    shapeGeneration_ = 0;
    learntTerm_ = nullptr;
    data_ = nullptr;
    factor_ = nullptr;
    dataKind_ = nullptr;
    KivNumExprI* left = nullptr;
    KivNumExprI* right = nullptr;
    if (parser_->lookup(term).extractor != parser_) return;
    if (!factorsOf<KivNumTimesI>(term, left, right) && !factorsOf<KivIntTimesI>(term, left, right)) return;
    if ((dataKind_ = dataKindOf(parser_, left)) == nullptr) return;
    data_ = left;
    factor_ = right;
  }

  // The common bodies met again, taken without the general parse, with the terms, coefficients
  // and constant it would give: a body that stands for a decision variable (a cell of a map of
  // variables), and the product of an item of data and such a body. False, with nothing done, for
  // any other body or state (noted only by an earlier combination, an item without value, a
  // substitute that is no variable): the general parse takes it then.
  bool addKnownShape(KivNumExprI* term) { return knowsShape(term) && addShape(term); }

  // The terms of the body in the shape learnt for the current generation of notes.
  bool addShape(KivNumExprI* term) { return data_ == nullptr ? addVariable(term) : addProduct(); }

  // A body that stands for a decision variable: the variable's column with coefficient 1.
  [[gnu::always_inline]] bool addVariable(KivNumExprI* term) {
    KivNumExprI* variable = parser_->nodeVariable(cellNode_, term);
    if (variable == nullptr) return false;
    readColumnsAhead(variable);
    parser_->appendLinear(1.0, manager_->acquireColumn(variable));
    return true;
  }

  // The product of the item of data and a factor that stands for a decision variable.
  [[gnu::noinline]] bool addProduct() { return addProductHere(); }
  [[gnu::always_inline]] bool addProductHere() {
    // The item first, as the product reads it; its sum starts from zero there.
    KivNum value = 0.0;
    if (!readItem(value)) return false;
    value = 0.0 + value;
    // The notes hold only while the reading left the node epoch where it was.
    if (!parser_->notesHold(shapeGeneration_)) return false;
    KivNumExprI* variable = parser_->nodeVariable(cellNode_, factor_);
    if (variable == nullptr) return false;
    readColumnsAhead(variable);
    // The variable's column is used even when a zero item drops its term.
    int* column = manager_->acquireColumn(variable);
    parser_->setConstant(0.0 * value + parser_->getConstant());
    if (value != 0.0) parser_->appendLinear(1.0 * value, column);
    return true;
  }

  // A sum across the rows of a map of variables (z[p][m] for p = 1, 2, ... at one m) meets variables
  // whose ids step by a row's length: their column entries lie as far apart, each in memory of its
  // own. While the ids keep one such step, the entry a few terms ahead is asked for.
  [[gnu::always_inline]] void readColumnsAhead(KivNumExprI* variable) {
    constexpr KivInt ColumnsAhead = 4;
    const KivInt id = variable->getId();
    const KivInt step = id - lastId_;
    lastId_ = id;
    if (step == lastStep_ && step > 1) manager_->prefetchColumn(id + ColumnsAhead * step);
    lastStep_ = step;
  }

  // The product's item as the parse reads it: through the node learnt with the shape while the
  // evaluator answers from it, else by the parse's own read.
  bool readItem(KivNum& value) {
    if (dataNode_ != nullptr) {
      bool answered = false;
      const bool bound = readWhenBound([&] { value = evaluator_->getNodeNumValue(dataNode_, data_, answered); });
      if (answered) return bound;
    }
    return dataKind_->read(evaluator_, data_, value);
  }

  // Whether the parse's notes give the body its known shape: the body and the item noted plain
  // (for a product), and a node noted for the variable cell (the body itself, or the product's
  // other factor). Learnt once for each generation of the notes, with the item's node, then only
  // the generation is compared; a body whose notes are missing is asked again at the next
  // combination.
  bool knowsShape(KivNumExprI* term) {
    const KivInt generation = parser_->knownGeneration();
    if (generation == 0) return false;
    if (generation == shapeGeneration_) return true;
    if (data_ != nullptr && !parser_->areKnownPlain(term, data_)) return false;
    const void* node = parser_->knownNode(data_ == nullptr ? term : factor_);
    if (node == nullptr) return false;
    cellNode_ = node;
    evaluator_ = parser_->getAdvancedEvaluator();
    dataNode_ = data_ != nullptr ? dataKind_->node(evaluator_, data_) : nullptr;
    shapeGeneration_ = generation;
    learntTerm_ = lastMinMax_ ? nullptr : lastTerm_;
    return true;
  }

  // Whether the body reads this sum's indexes (the search runs once, when first asked; its finder
  // is made then too: a sum inside a forall's instance is seldom asked).
  bool readsTheIndexes() {
    if (lastReads_ < 0) {
      if (!finder_) finder_.emplace(indexesOf(comprehension_));
      lastReads_ = finder_->isBelow(lastTerm_) ? 1 : 0;
    }
    return lastReads_ != 0;
  }

  KivExprParser* parser_;
  KivLPExtractorManager* manager_;
  bool release_;
  // The sum's comprehension, and the finder of its indexes (made when first asked).
  KivComprehensionI* comprehension_;
  std::optional<KivFindObjects> finder_;
  KivNumExprI* lastTerm_ = nullptr;
  bool lastMinMax_ = false;
  int lastReads_ = -1;
  // The recording flag paused over learnt terms (paused_), and its value before.
  bool paused_ = false;
  KivBool savedRecording_ = 0;
  // A product body's item of data, its kind, and its other factor.
  KivNumExprI* data_ = nullptr;
  const DataKind* dataKind_ = nullptr;
  KivNumExprI* factor_ = nullptr;
  // The generation of the parse's notes the body's shape was learnt in (0: not learnt), the node of
  // its variable cell, the parse's evaluator, and the node of the item (null: read by the parse's
  // own read).
  KivInt shapeGeneration_ = 0;
  // The body whose learnt shape apply takes directly (the last body met, when its shape is learnt
  // and it is no minimum or maximum; else null).
  KivNumExprI* learntTerm_ = nullptr;
  const void* cellNode_ = nullptr;
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  KivEvalNumExprI* dataNode_ = nullptr;
  // The id of the last variable taken and the step from the one before it (readColumnsAhead).
  KivInt lastId_ = 0;
  KivInt lastStep_ = 0;
};

template <class Aggregate, bool Release>
KivBool sumOverGenerators(KivExprParser* parser, KivExtractableI* object) {
  auto* aggregate = static_cast<Aggregate*>(object);
  if (aggregate->getOperator() != KivAggregateSum) return 0;
  KivAdvModelEvaluatorI* evaluator = parser->getAdvancedEvaluator();
  if (evaluator == nullptr || aggregate->getComprehension()->hasDecisionVar()) return 0;
  evaluator->getOrExtractEvalExpr(aggregate);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);
  if (homomorphism == nullptr) return 0;
  AggregateSumOp op(parser, Release, aggregate->getComprehension());
  return KivEvalHomomorphismI::evaluate(homomorphism, &op, false) != 0 ? 1 : 0;
}

template <class Aggregate>
KivBool parseAggregate(void* extractor, KivExtractableI* object, int**) {
  return sumOverGenerators<Aggregate, false>(parserExt(extractor)->getOwner(), object);
}

template <class Aggregate>
KivBool releaseAggregate(void* extractor, KivExtractableI* object, int*) {
  // A recording parser gives back the column uses of every term.
  KivExprParser* parser = parserExt(extractor)->getOwner();
  if (parser->getManager()->getRecording() == 0) return 1;
  return sumOverGenerators<Aggregate, true>(parser, object);
}

template <class Element>
KivBool parseValueArrayElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNum value = 0.0;
  if (!selectedValue(parser->getSolver(), static_cast<Element*>(object), value)) return 0;
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool parseArrayElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser->getSolver(), static_cast<KivNumExprArrayElementI*>(object));
  if (selected == nullptr) return 0;
  parser->addExpr(selected);
  return 1;
}

KivBool releaseArrayElement(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser->getSolver(), static_cast<KivNumExprArrayElementI*>(object));
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

KivBool parseConstConstraint(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  if (static_cast<KivConstConstraintI*>(object)->getTruthValue() != 0) parser->setConstant(parser->getConstant() + 1.0);
  return 1;
}

template <class SubMap>
KivBool parseDataSubMap(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNum value = 0;
  if (!selectedValue<SubMap>(parser->getAdvancedEvaluator(), object, value)) return 0;
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

template <class SubMap>
KivBool parseExprSubMap(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedExpressionByNode<SubMap>(parser->getAdvancedEvaluator(), object);
  if (selected == nullptr) selected = selectedExpression<SubMap>(parser->getSolver(), object);
  if (selected == nullptr) return 0;
  return parser->addExpr(selected);
}

template <class SubMap>
KivBool releaseExprSubMap(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedExpression<SubMap>(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

// An item of data is its value; a key without item (KivInvalidExpression) is not caught here.
KivBool parseCollectedElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedCollectedItem(parser->getSolver(), object);
  if (selected != nullptr) return parser->addExpr(selected);
  KivNum value = 0.0;
  if (!dataValue(parser->getSolver(), static_cast<KivNumExprI*>(object), value)) return 0;
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool releaseCollectedElement(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedCollectedItem(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

// Numerator / data: the numerator scaled by 1/d; d = 0 is refused while the data check is on.
KivBool parseDivByData(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  auto* division = static_cast<KivNumDivI*>(object);
  KivNum d = 0.0;
  if (!dataValue(parser->getSolver(), division->getRight(), d)) return 0;
  if (parser->getSolver()->getDataCheck() != 0 && d == 0.0) return 0;
  parser->addScaledExpr(division->getLeft(), 1.0 / d);
  return 1;
}

KivBool releaseDivByData(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(static_cast<KivNumDivI*>(object)->getLeft());
}

// Base ^ data for the exponents 0, 1 and 2.
KivBool parsePowerByData(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  auto* power = static_cast<KivNumPowerI*>(object);
  KivNum exponent = 0.0;
  if (!dataValue(parser->getSolver(), power->getRight(), exponent)) return 0;
  if (exponent == 0.0) {
    parser->setConstant(parser->getConstant() + 1.0);
    return 1;
  }
  if (exponent == 1.0) {
    parser->addScaledExpr(power->getLeft(), 1.0);
    return 1;
  }
  if (exponent == 2.0) return parser->addSquare(power->getLeft());
  return 0;
}

KivBool releasePowerByData(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(static_cast<KivNumPowerI*>(object)->getLeft());
}

template <class DExpr>
KivBool parseDExpr(void* extractor, KivExtractableI* object, int**) {
  return parserExt(extractor)->getOwner()->addExpr(dexprOf<DExpr>(object));
}

template <class DExpr>
KivBool releaseDExpr(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(dexprOf<DExpr>(object));
}

template <class Conditional>
KivBool parseConditionalExpr(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedBranch<Conditional>(parser->getSolver(), object);
  if (selected == nullptr) return 0;
  return parser->addExpr(selected);
}

template <class Conditional>
KivBool releaseConditionalExpr(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedBranch<Conditional>(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

}  // namespace

KivAdvancedExprParser::KivAdvancedExprParser(KivExprParser* owner) : owner_(owner) {
  owner->setExtractCallbacks(KivIntIndexI::GetTypeIndex(), this, &parseIndex<KivIntIndexI>, &releaseNothing);
  owner->setExtractCallbacks(KivNumIndexI::GetTypeIndex(), this, &parseIndex<KivNumIndexI>, &releaseNothing);
  owner->setExtractCallbacks(KivIntAggregateExprI::GetTypeIndex(), this, &parseAggregate<KivIntAggregateExprI>,
                             &releaseAggregate<KivIntAggregateExprI>);
  owner->setExtractCallbacks(KivNumAggregateExprI::GetTypeIndex(), this, &parseAggregate<KivNumAggregateExprI>,
                             &releaseAggregate<KivNumAggregateExprI>);
  owner->setExtractCallbacks(KivNumExprArrayElementI::GetTypeIndex(), this, &parseArrayElement, &releaseArrayElement);
  owner->setExtractCallbacks(KivIntArrayElementI::GetTypeIndex(), this, &parseValueArrayElement<KivIntArrayElementI>,
                             &releaseNothing);
  owner->setExtractCallbacks(KivNumArrayElementI::GetTypeIndex(), this, &parseValueArrayElement<KivNumArrayElementI>,
                             &releaseNothing);
  owner->setExtractCallbacks(KivConstConstraintI::GetTypeIndex(), this, &parseConstConstraint, &releaseNothing);
  owner->setExtractCallbacks(KivNumDivI::GetTypeIndex(), this, &parseDivByData, &releaseDivByData);
  owner->setExtractCallbacks(KivNumPowerI::GetTypeIndex(), this, &parsePowerByData, &releasePowerByData);
  owner->setExtractCallbacks(KivIntDExprI::GetTypeIndex(), this, &parseDExpr<KivIntDExprI>,
                             &releaseDExpr<KivIntDExprI>);
  owner->setExtractCallbacks(KivNumDExprI::GetTypeIndex(), this, &parseDExpr<KivNumDExprI>,
                             &releaseDExpr<KivNumDExprI>);
  owner->setExtractCallbacks(KivConditionalIntExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalIntExprI>,
                             &releaseConditionalExpr<KivConditionalIntExprI>);
  owner->setExtractCallbacks(KivConditionalNumExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalNumExprI>,
                             &releaseConditionalExpr<KivConditionalNumExprI>);
  owner->setExtractCallbacks(KivConditionalIntSetExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalIntSetExprI>,
                             &releaseConditionalExpr<KivConditionalIntSetExprI>);
  owner->setExtractCallbacks(KivConditionalNumSetExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalNumSetExprI>,
                             &releaseConditionalExpr<KivConditionalNumSetExprI>);
  for (KivInt type : {KivElementCollectedMapIntExprI::GetTypeIndex(), KivElementCollectedMapNumExprI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseCollectedElement, &releaseCollectedElement);
  for (KivInt type : {KivIntSubMapRootI::GetTypeIndex(), KivIntSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseDataSubMap<KivIntSubMapExprI>, &releaseNothing);
  for (KivInt type : {KivNumSubMapRootI::GetTypeIndex(), KivNumSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseDataSubMap<KivNumSubMapExprI>, &releaseNothing);
  for (KivInt type : {KivIntExprSubMapRootI::GetTypeIndex(), KivIntExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseExprSubMap<KivIntExprSubMapExprI>,
                               &releaseExprSubMap<KivIntExprSubMapExprI>);
  for (KivInt type : {KivNumExprSubMapRootI::GetTypeIndex(), KivNumExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseExprSubMap<KivNumExprSubMapExprI>,
                               &releaseExprSubMap<KivNumExprSubMapExprI>);
}

KivAdvancedExprParser::~KivAdvancedExprParser() = default;

void* KivAdvancedExprParser::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedExprParser(static_cast<KivExprParser*>(owner));
}
