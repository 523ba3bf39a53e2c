// A stand-in for the language runtime's model evaluator in the unit tests of modelling objects that
// read evaluation nodes: the test gives the nodes of the objects it cares about (numbers, symbols
// or tuples, collections) as functions; index nodes read the values the stand-in's iteration
// substitutes (nested loops over the generators' constant collections, first generator outermost,
// filters tested at their generator's level). The evaluator itself, with its own extraction,
// generators and aggregates, is tested with the language runtime.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/comprehension.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/tuple_collection.h"
#include "modelling_test_support.h"

namespace lang_test {

// A float node whose range is the value of `number` when `bound` holds (always, without `bound`),
// else -inf..+inf; recomputed at every step of an iteration and every lookup of the node.
class FakeNumberNode : public KivEvalFloatExprI {
public:
  FakeNumberNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalFloatExprI(evaluator, source) {}
  void computeRange() override {
    bool isBound = !bound || bound();
    KivNum value = isBound ? number() : 0.0;
    lb_ = isBound ? value : -INFINITY;
    ub_ = isBound ? value : INFINITY;
  }
  // Bound as `bound` says, also for a NaN value.
  bool isBound() override {
    getMin();
    return !bound || bound();
  }
  void setRangeInternal(KivNum lb, KivNum ub) override {
    lb_ = lb;
    ub_ = ub;
  }
  bool isConstant() const override { return constant; }
  KivInt checkGeneratorDependency(KivEvalComprehensionI*) override { return duplicates ? 1 : 0; }

  std::function<bool()> bound;
  std::function<KivNum()> number;
  bool constant = false;
  bool duplicates = true;
};

// A symbol or tuple node whose value is `object` when `bound` holds.
class FakeObjectNode : public KivEvalAnyExprI {
public:
  FakeObjectNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalAnyExprI(evaluator, source) {}
  void computeValue() override { value_ = !bound || bound() ? object() : nullptr; }
  bool isConstant() const override { return constant; }
  KivInt checkGeneratorDependency(KivEvalComprehensionI*) override { return duplicates ? 1 : 0; }

  std::function<bool()> bound;
  std::function<void*()> object;
  bool constant = false;
  bool duplicates = true;
};

// A collection node: bound while `bound` holds and `collection` gives a collection.
class FakeSetNode : public KivEvalExprI {
public:
  // Evaluated from the start (stamp 1).
  FakeSetNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalExprI(evaluator, source) {
    stamp_ = 1;
  }
  bool isCollectionBound() override { return (!bound || bound()) && collection; }
  KivIntCollectionI* getSubstitutionAsIntCollection() override { return static_cast<KivIntCollectionI*>(collection()); }
  KivNumCollectionI* getSubstitutionAsNumCollection() override { return static_cast<KivNumCollectionI*>(collection()); }
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override { return static_cast<KivAnyCollectionI*>(collection()); }
  KivTupleSetI* getSubstitutionAsTupleSet() override { return static_cast<KivTupleSetI*>(collection()); }
  void setStamp(KivInt stamp) { stamp_ = stamp; }

  std::function<bool()> bound;
  std::function<KivDiscreteDataCollectionI*()> collection;
};

// The node of a generator: its index link is the generator's index.
class FakeGeneratorNode : public KivEvalExprI {
public:
  FakeGeneratorNode(KivAdvModelEvaluatorI* evaluator, KivGeneratorI* generator) : KivEvalExprI(evaluator, generator) {
    initIndexLink();
  }
  void initIndexLink() override { indexLink_ = static_cast<KivGeneratorI*>(source_)->getIndex(); }
};

class FakeEvaluator : public KivAdvModelEvaluatorI {
public:
  explicit FakeEvaluator(KivEnvI* env) : KivAdvModelEvaluatorI(env) {}
  ~FakeEvaluator() override { endOpenIterators(); }

  // Makes the environment's default evaluator a fake one (of the given class) and returns it.
  template <class Evaluator = FakeEvaluator>
  static Evaluator* Install(KivEnvI* env) {
    env->setExpanderFactory(&IdleExpander::Make);
    env->setEvaluatorFactory([](KivEnvI* e, KivAlgorithmI*) -> KivAlgorithmI* { return new Evaluator(e); });
    return static_cast<Evaluator*>(env->getDefaultEvaluator());
  }

  // A numeric node (the body of an aggregate, a filter: non-zero holds).
  FakeNumberNode& numberNode(KivExtractableI* x, std::function<KivNum()> f) {
    auto* node = installNode(x, std::make_unique<FakeNumberNode>(this, x));
    node->number = std::move(f);
    return *node;
  }
  // A symbol or tuple node.
  FakeObjectNode& objectNode(KivExtractableI* x, std::function<void*()> f) {
    auto* node = installNode(x, std::make_unique<FakeObjectNode>(this, x));
    node->object = std::move(f);
    return *node;
  }
  // A collection node.
  FakeSetNode& setNode(KivExtractableI* x, std::function<KivDiscreteDataCollectionI*()> f) {
    auto* node = installNode(x, std::make_unique<FakeSetNode>(this, x));
    node->collection = std::move(f);
    return *node;
  }
  // Installs a node of the test's own (a tuple node, for instance); returns it.
  template <class Node>
  Node* installNode(KivExtractableI* x, std::unique_ptr<Node> node) {
    Node* raw = node.get();
    nodes_[x] = std::move(node);
    return raw;
  }
  // The current substitution of an index (the empty value when none).
  KivObjectBase valueOf(KivExtractableI* index) const {
    auto found = substitution_.find(index);
    return found != substitution_.end() ? found->second : KivObjectBase();
  }
  bool isSubstituted(KivExtractableI* index) const { return substitution_.count(index) != 0; }

  // Indexes get a node that reads their substitution, comprehensions a node over their generators;
  // everything else must have a node already.
  void extractOne(KivExtractableI* x) override {
    extracted.push_back(x);
    if (nodes_.count(x) != 0) return;
    if (x->isType(KivComprehensionI::GetTypeInfo())) {
      auto* comprehension = static_cast<KivComprehensionI*>(x);
      KivInt n = comprehension->getGeneratorCount();
      auto** generators = static_cast<KivEvalExprI**>(allocateNodeMemory(sizeof(KivEvalExprI*) * (n + 1)));
      for (KivInt i = 0; i < n; ++i) {
        KivGeneratorI* generator = comprehension->getGenerator(i);
        extractOne(generator->getIndex());
        generators[i] = installNode(generator, std::make_unique<FakeGeneratorNode>(this, generator));
      }
      installNode(x, std::make_unique<KivEvalComprehensionI>(this, x, n, generators));
      return;
    }
    if (x->isType(KivIntIndexI::GetTypeInfo()) || x->isType(KivNumIndexI::GetTypeInfo())) {
      FakeNumberNode& node = numberNode(x, [this, x] { return valueOf(x).toNum(); });
      node.bound = [this, x] { return isSubstituted(x); };
    } else if (x->isType(KivSymbolIndexI::GetTypeInfo()) || x->isType(KivTupleIndexI::GetTypeInfo())) {
      FakeObjectNode& node = objectNode(x, [this, x] { return valueOf(x).getPointer(); });
      node.bound = [this, x] { return isSubstituted(x); };
    }
  }
  KivEvalExprI* getEvalExpr(KivExtractableI* x) override {
    auto found = nodes_.find(x);
    if (found == nodes_.end()) return nullptr;
    if (found->second->isNum() || found->second->isAny()) found->second->clearStamp();
    return found->second.get();
  }

  KivEvalHomomorphismI* getExprHomomorphism(KivExtractableI* aggregate) override {
    KivComprehensionI* comprehension = nullptr;
    KivExtractableI* body = nullptr;
    if (auto* i = dynamic_cast<KivIntAggregateExprI*>(aggregate)) {
      comprehension = i->getComprehension();
      body = i->getBody();
    } else if (auto* n = dynamic_cast<KivNumAggregateExprI*>(aggregate)) {
      comprehension = n->getComprehension();
      body = n->getBody();
    } else if (auto* c = dynamic_cast<KivAggregateConstraintI*>(aggregate)) {
      comprehension = c->getComprehension();
      body = c->getBody();
    }
    if (comprehension == nullptr) return nullptr;
    homomorphisms_.push_back(std::make_unique<Homomorphism>(this, comprehension, body, aggregate));
    return homomorphisms_.back().get();
  }

  KivEvalIteratorI* openIteration(KivComprehensionI* comprehension) override {
    ++openIterations;
    return new Iteration(this, comprehension);
  }

  // The operator over the combinations, the body's node given when asked for values.
  KivInt evaluateHomomorphism(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op, bool withValues) override {
    auto* own = static_cast<Homomorphism*>(h);
    if (op == nullptr) {
      for (KivAdvModelEvaluator::Iterator it(this, own->comprehension); it.ok(); ++it) {
      }
      return 1;
    }
    op->begin();
    KivAdvModelEvaluator::Iterator it(this, own->comprehension);
    try {
      for (; it.ok() && !op->isStopped(); ++it)
        op->apply(withValues ? getEvalExpr(h->getBody()) : nullptr, h->getBody(), h->getSource());
    } catch (...) {
      op->end();
      throw;
    }
    it.end();
    op->end();
    return 1;
  }

  std::vector<KivExtractableI*> extracted;
  int openIterations = 0;
  int closedIterations = 0;

private:
  // Nested loops over the generators' constant collections.
  class Iteration : public KivEvalIteratorI {
  public:
    Iteration(FakeEvaluator* evaluator, KivComprehensionI* comprehension)
        : KivEvalIteratorI(evaluator, comprehension, nullptr), evaluator_(evaluator) {
      for (KivInt i = 0; i < comprehension->getGeneratorCount(); ++i) {
        KivGeneratorI* generator = comprehension->getGenerator(i);
        evaluator_->extractOne(generator->getIndex());
        generators_.push_back(generator);
        collections_.push_back(generator->getDiscreteDataCollection());
        positions_.push_back(0);
      }
      seek(0);
    }
    bool ok() const override { return !done_; }
    void next() override {
      ++positions_.back();
      seek(static_cast<int>(generators_.size()) - 1);
    }
    void close() override {
      for (KivGeneratorI* generator : generators_) evaluator_->substitution_.erase(generator->getIndex());
      ++evaluator_->closedIterations;
    }
    KivInt getGeneratorCount() const override { return static_cast<KivInt>(generators_.size()); }

  private:
    bool filtersHold(std::size_t level) {
      for (auto* node = generators_[level]->getFilters().getFirst(); node != nullptr; node = node->next) {
        KivEvalNumExprI* filter = KivEvalAsNum(evaluator_->getEvalExpr(node->member));
        if (filter != nullptr && filter->getMin() == 0) return false;
      }
      return true;
    }
    void seek(int level) {
      const int n = static_cast<int>(generators_.size());
      while (level < n) {
        if (level < 0) {
          done_ = true;
          return;
        }
        auto l = static_cast<std::size_t>(level);
        bool found = false;
        while (positions_[l] < collections_[l]->getSize()) {
          evaluator_->substitution_[generators_[l]->getIndex()] = collections_[l]->getValueAt(positions_[l]);
          evaluator_->advanceStamp();
          if (filtersHold(l)) {
            found = true;
            break;
          }
          ++positions_[l];
        }
        if (found) {
          ++level;
          if (level < n) positions_[static_cast<std::size_t>(level)] = 0;
        } else {
          --level;
          if (level >= 0) ++positions_[static_cast<std::size_t>(level)];
        }
      }
    }

    FakeEvaluator* evaluator_;
    std::vector<KivGeneratorI*> generators_;
    std::vector<KivDiscreteDataCollectionI*> collections_;
    std::vector<KivInt> positions_;
    bool done_ = false;
  };

  class Homomorphism : public KivEvalHomomorphismI {
  public:
    Homomorphism(FakeEvaluator* evaluator, KivComprehensionI* comprehension, KivExtractableI* body,
                 KivExtractableI* source)
        : KivEvalHomomorphismI(evaluator, comprehension, nullptr, source, body), comprehension(comprehension) {}
    KivComprehensionI* comprehension;
  };

  std::map<KivExtractableI*, std::unique_ptr<KivEvalExprI>> nodes_;
  std::map<KivExtractableI*, KivObjectBase> substitution_;
  std::vector<std::unique_ptr<Homomorphism>> homomorphisms_;
};

}  // namespace lang_test
