// The La extractor of models generated from the modelling language.
//
// Such models hold classes the plain extractor has no object extractor for (decision expressions
// indexed by maps, collected maps, aggregates and foralls over generators, tuple cells) and
// functions given as language-level expressions. KivLaQelExtractorI adds a second extractor set,
// consulted after the modelling layer's, and a lookup that falls back to the extractors of three
// base classes (KivConstraintI, KivNumExprI, KivTupleSetExprI) for a class without its own entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "zovp/extraction/la_extractor.h"

class KivAdvModelEvaluatorI;
class KivAdvPiecewiseFunctionExprI;
class KivCumulAtomI;
class KivExtractableI;
class KivForAllRangeI;
class KivLaQelExtractorI;
class KivTupleSetI;

// An object extractor of the language's set: extract hands the call to extractQel with the
// language extractor.
class KivLaQelObjectExtractor : public KivLaObjectExtractor {
public:
  ZovLaObject* extract(KivLaExtractorI& extractor, KivExtractableI* extractable) const final;
  virtual ZovLaObject* extractQel(KivLaQelExtractorI& extractor, KivExtractableI* extractable) const = 0;
};

template <ZovLaObject* (*Fn)(KivLaQelExtractorI&, KivExtractableI*)>
class KivLaQelFunctionExtractor final : public KivLaQelObjectExtractor {
public:
  ZovLaObject* extractQel(KivLaQelExtractorI& extractor, KivExtractableI* extractable) const override {
    return Fn(extractor, extractable);
  }
  std::uint64_t getSize() const override { return sizeof(KivLaQelFunctionExtractor); }
};

// The language's classes. The table is filled once, when the extractor adds the set; the object
// extractors of the language's own classes are the static members below (qel_classes*.cpp).
class KivLaQelExtractorSet : public KivLaExtractorSet {
public:
  using KivLaExtractorSet::KivLaExtractorSet;
  void registerAll() override;

  template <ZovLaObject* (*Fn)(KivLaQelExtractorI&, KivExtractableI*)>
  void registerQelFunction(KivInt typeIndex) {
    registerObject<KivLaQelFunctionExtractor<Fn>>(typeIndex);
  }

  // Values known at extraction: ground expressions, generator indexes, tuple cells.
  static ZovLaObject* extractKivIntExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivNumExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivConstraintI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivIntIndexI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivNumIndexI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivIntTupleCellExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivNumTupleCellExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivRangeWithExprBoundsI(KivLaQelExtractorI& x, KivExtractableI* e);
  // Conditional expressions, membership in an integer collection, strong arrays, tuple sets.
  static ZovLaObject* extractKivConditionalExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivIntCollectionExprMemberI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivStrongExprArrayI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivTupleSetExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  // Aggregates and foralls over ground generators.
  static ZovLaObject* extractKivIntAggregateExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivNumAggregateExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivAggregateConstraintI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivAggregatePwlExprI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivForAllI(KivLaQelExtractorI& x, KivExtractableI* e);
  static ZovLaObject* extractKivForAllRangeI(KivLaQelExtractorI& x, KivExtractableI* e);
  // The scheduling classes, which the La model cannot hold yet: no La object, so extraction
  // refuses them with KivAlgorithm::CannotExtractException.
  static ZovLaObject* refuseScheduling(KivLaQelExtractorI& x, KivExtractableI* e);

private:
  // The object is made in the owner's allocator; setExtractor owns it from then on, also when it
  // fails.
  template <class Extractor>
  void registerObject(KivInt typeIndex) {
    void* storage = getAllocator()->allocate(sizeof(Extractor));
    if (!storage) ZovLaThrowNoMemory();
    setExtractor(typeIndex, ::new (storage) Extractor());
  }
  void registerScheduling();
};

class KivLaQelExtractorI : public KivLaExtractorI {
public:
  // Creates the language set (in the extractor's allocator) and adds it after the modelling
  // layer's set.
  explicit KivLaQelExtractorI(KivCPI* solver, ZovLaModel* model = nullptr);
  ~KivLaQelExtractorI() override;

  bool isQelContext() const override { return true; }
  // The data function a function expression of the language stands for now; a function object
  // as the plain extractor.
  void* getPiecewiseFunction(KivAdvExprPiecewiseLinearI* expression) override;
  KivParameterI* resolveFunction(KivAdvPiecewiseFunctionExprI* expression) override;
  KivLaQelExtractorSet* getQelExtractorSet() const { return qelSet_; }

  // The object extractor of the extractable: the entry of its exact class in the sets, else the
  // entry of KivConstraintI for a constraint, of KivNumExprI for another numeric expression, of
  // KivTupleSetExprI for a tuple-set expression; null when none applies (extraction is then
  // refused with KivAlgorithm::CannotExtractException, as for the plain extractor).
  KivLaObjectExtractor* getObjectExtractor(const KivExtractableI* extractable) const override;

  // Whether the value of the expression is known now: it holds no open generator index, or it
  // does not depend on decision variables and the model evaluator finds it bound. An exception of
  // the modelling layer while deciding becomes KivAlgorithm::ExtractFailure.
  bool canEvaluate(KivNumExprI* expression) override;

  // The solver's model evaluator, which the language's models are generated with;
  // KivAlgorithm::ExtractFailure when the solver has none of the language runtime.
  KivAdvModelEvaluatorI* getLanguageEvaluator() const;
  // The value of a tuple-set expression: the tuple set its evaluator node holds, which must be
  // determined and have integer columns only (no sub-tuples), else KivAlgorithm::ExtractFailure.
  KivTupleSetI* evaluateIntTupleSet(KivExtractableI* expression);
  // A La tuple set of the tuples of an integer tuple set, in their order.
  ZovLaObject* makeLaTupleSet(KivTupleSetI* tupleSet);
  // A La integer array of the values of an integer collection expression, in the order of its
  // evaluator node, which must hold a determined collection (else KivAlgorithm::ExtractFailure).
  ZovLaObject* extractIntCollection(KivExtractableI* collection);

  // The range marker of a forall instance stands for the instance's La constraint: the forall
  // extraction sets both before it extracts the marker, the marker's extractor takes them.
  void setPendingForall(ZovLaObject* instance, KivForAllRangeI* marker) {
    pendingForallLa_ = instance;
    pendingForallRange_ = marker;
  }
  KivForAllRangeI* getPendingForallRange() const { return pendingForallRange_; }
  // The pending La constraint, both fields cleared.
  ZovLaObject* takePendingForall() {
    ZovLaObject* instance = pendingForallLa_;
    pendingForallLa_ = nullptr;
    pendingForallRange_ = nullptr;
    return instance;
  }

  // The atom with a fixed interval that a language atom with a range of heights stands for on the
  // interval, with those heights: one per such combination, so that every cumul expression that
  // holds the atom (the levels of its function, the heights read of it) meets one demand, also in
  // the extractions of the model that follow. The key holds the atom's kind too. A ground atom
  // ends with its interval (it uses it); an entry goes when its ground atom, atom or interval is
  // destroyed (forgetDestroyed), so that the objects of a later model made at their addresses meet
  // none.
  using GroundAtomKey =
      std::tuple<const KivExtractableI*, const KivExtractableI*, std::int64_t, std::int64_t, std::int64_t>;
  KivCumulAtomI* findGroundAtom(const GroundAtomKey& key) const {
    auto found = groundAtoms_.find(key);
    return found == groundAtoms_.end() ? nullptr : found->second;
  }
  void keepGroundAtom(const GroundAtomKey& key, KivCumulAtomI* atom);
  // The entries that name a destroyed object go; the cost is that of the destroyed objects and the
  // entries that go, whatever the number kept.
  void forgetDestroyed(const KivExtractableArray& destroyed) override;
  std::size_t getGroundAtomCount() const { return groundAtoms_.size(); }

private:
  using GroundAtoms = std::map<GroundAtomKey, KivCumulAtomI*>;
  using GroundAtomEntry = GroundAtoms::const_iterator;
  struct GroundAtomEntryHash {
    std::size_t operator()(GroundAtomEntry entry) const noexcept { return std::hash<const void*>{}(&*entry); }
  };
  using GroundAtomEntries = std::unordered_set<GroundAtomEntry, GroundAtomEntryHash>;

  // Destroys the language set and gives its memory back (nothing when there is none).
  void releaseQelSet();
  // The entry leaves the index of each of its parts, then the cache.
  void dropGroundAtom(GroundAtomEntry entry);

  KivLaQelExtractorSet* qelSet_ = nullptr;
  ZovLaObject* pendingForallLa_ = nullptr;
  KivForAllRangeI* pendingForallRange_ = nullptr;
  GroundAtoms groundAtoms_;
  // The ground atoms, atoms and intervals of the entries, each with the entries that name it.
  std::unordered_map<const KivExtractableI*, GroundAtomEntries> groundAtomParts_;
};
