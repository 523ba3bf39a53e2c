// A stand-in for the language runtime's model evaluator in the tests of comprehensions,
// aggregates and set comprehensions: nodes are functions of the current index substitutions, and
// comprehensions are iterated over the constant collections of their generators (nested loops,
// first generator outermost, filters tested at their generator's level).
#pragma once

#include <functional>
#include <limits>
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

class FakeEvaluator;

class FakeNode : public KivEvalExprI {
public:
  FakeNode(KivExtractableI* owner) : owner_(owner) {}
  bool isBound() override { return bound ? bound() : true; }
  KivInt getIntValue() override { return static_cast<KivInt>(number()); }
  KivNum getNumMin() override { return isBound() ? number() : -std::numeric_limits<KivNum>::infinity(); }
  KivNum getNumMax() override { return isBound() ? number() : std::numeric_limits<KivNum>::infinity(); }
  KivObjectBase getValueObject() override {
    if (!isBound()) throw KivModelEvaluator::Unbound(owner_);
    return object();
  }
  bool isConstant() override { return constant; }
  bool needsDuplicateCheck(KivEvalExprI*) override { return duplicates; }
  // Set nodes: bound while the node is bound and has a collection.
  bool isCollectionBound() override { return collection && isBound(); }
  KivIntCollectionI* getSubstitutionAsIntCollection() override { return static_cast<KivIntCollectionI*>(collection()); }
  KivNumCollectionI* getSubstitutionAsNumCollection() override { return static_cast<KivNumCollectionI*>(collection()); }
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override { return static_cast<KivAnyCollectionI*>(collection()); }
  KivTupleSetI* getSubstitutionAsTupleSet() override { return static_cast<KivTupleSetI*>(collection()); }
  KivInt getEvalStamp() override { return stamp; }

  std::function<bool()> bound;
  std::function<KivNum()> number;
  std::function<KivObjectBase()> object;
  std::function<KivDiscreteDataCollectionI*()> collection;
  KivInt stamp = 1;
  bool constant = false;
  bool duplicates = true;

private:
  KivExtractableI* owner_;
};

class FakeEvaluator : public KivAdvModelEvaluatorI {
public:
  explicit FakeEvaluator(KivEnvI* env) : KivAdvModelEvaluatorI(env) {}

  // Makes the environment's default evaluator a fake one (of the given class) and returns it.
  template <class Evaluator = FakeEvaluator>
  static Evaluator* Install(KivEnvI* env) {
    env->setExpanderFactory(&IdleExpander::Make);
    env->setEvaluatorFactory([](KivEnvI* e, KivAlgorithmI*) -> KivAlgorithmI* { return new Evaluator(e); });
    return static_cast<Evaluator*>(env->getDefaultEvaluator());
  }

  // A numeric node (the body of an aggregate, a filter: non-zero holds).
  FakeNode& numberNode(KivExtractableI* x, std::function<KivNum()> f) {
    FakeNode& node = nodeOf(x);
    node.number = std::move(f);
    return node;
  }
  // A symbol or tuple node.
  FakeNode& objectNode(KivExtractableI* x, std::function<KivObjectBase()> f) {
    FakeNode& node = nodeOf(x);
    node.object = std::move(f);
    return node;
  }
  // Installs a node of the test's own (a tuple node, for instance); returns it.
  template <class Node>
  Node* installNode(KivExtractableI* x, std::unique_ptr<Node> node) {
    Node* raw = node.get();
    custom_[x] = std::move(node);
    nodes_.erase(x);
    return raw;
  }
  FakeNode& nodeOf(KivExtractableI* x) {
    auto& slot = nodes_[x];
    if (!slot) slot = std::make_unique<FakeNode>(x);
    return *slot;
  }
  // The current substitution of an index (the empty value when none).
  KivObjectBase valueOf(KivExtractableI* index) const {
    auto found = substitution_.find(index);
    return found != substitution_.end() ? found->second : KivObjectBase();
  }
  bool isSubstituted(KivExtractableI* index) const { return substitution_.count(index) != 0; }

  // Indexes get a node that reads their substitution; everything else must have a node already.
  void extractOne(KivExtractableI* x) override {
    extracted.push_back(x);
    if (nodes_.count(x) != 0 || custom_.count(x) != 0) return;
    if (x->isType(KivIntIndexI::GetTypeInfo()) || x->isType(KivNumIndexI::GetTypeInfo()) ||
        x->isType(KivSymbolIndexI::GetTypeInfo()) || x->isType(KivTupleIndexI::GetTypeInfo())) {
      FakeNode& node = nodeOf(x);
      node.bound = [this, x] { return isSubstituted(x); };
      node.number = [this, x] { return valueOf(x).toNum(); };
      node.object = [this, x] { return valueOf(x); };
    }
  }
  KivEvalExprI* getEvalExpr(KivExtractableI* x) override {
    auto own = custom_.find(x);
    if (own != custom_.end()) return own->second.get();
    auto found = nodes_.find(x);
    return found != nodes_.end() ? found->second.get() : nullptr;
  }
  KivInt getIntIndexValue(KivIntIndexI* index) override { return static_cast<KivInt>(indexValue(index).toNum()); }
  KivNum getNumIndexValue(KivNumIndexI* index) override { return indexValue(index).toNum(); }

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

  KivEvalIterationI* openIteration(KivComprehensionI* comprehension) override {
    ++openIterations;
    return new Iteration(this, comprehension);
  }

  std::vector<KivExtractableI*> extracted;
  int openIterations = 0;
  int closedIterations = 0;

private:
  KivObjectBase indexValue(KivExtractableI* index) {
    if (nodes_.count(index) == 0) throw KivWrongUsage("can not extract");
    if (!isSubstituted(index)) throw KivIndex::NotSubstituted(index);
    return valueOf(index);
  }

  // Nested loops over the generators' constant collections.
  class Iteration : public KivEvalIterationI {
  public:
    Iteration(FakeEvaluator* evaluator, KivComprehensionI* comprehension) : evaluator_(evaluator) {
      for (KivInt i = 0; i < comprehension->getGeneratorCount(); ++i) {
        KivGeneratorI* generator = comprehension->getGenerator(i);
        evaluator_->extractOne(generator->getIndex());
        generators_.push_back(generator);
        collections_.push_back(generator->getDiscreteDataCollection());
        positions_.push_back(0);
      }
      seek(0);
    }
    bool ok() override { return !done_; }
    void next() override {
      ++positions_.back();
      seek(static_cast<int>(generators_.size()) - 1);
    }
    void close() override {
      for (KivGeneratorI* generator : generators_) evaluator_->substitution_.erase(generator->getIndex());
      ++evaluator_->closedIterations;
    }

  private:
    bool filtersHold(std::size_t level) {
      for (auto* node = generators_[level]->getFilters().getFirst(); node != nullptr; node = node->next) {
        KivEvalExprI* filter = evaluator_->getEvalExpr(node->member);
        if (filter != nullptr && filter->getNumMin() == 0) return false;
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
        : evaluator_(evaluator), comprehension_(comprehension), body_(body), source_(source) {}
    void evaluate(KivEvalHomomorphismOperatorI* op) override {
      op->begin();
      KivAdvModelEvaluator::Iterator it(evaluator_, comprehension_);
      try {
        for (; it.ok() && !op->isStopped(); ++it) op->apply(nullptr, body_, source_);
      } catch (...) {
        op->end();
        throw;
      }
      it.end();
      op->end();
    }

  private:
    FakeEvaluator* evaluator_;
    KivComprehensionI* comprehension_;
    KivExtractableI* body_;
    KivExtractableI* source_;
  };

  std::map<KivExtractableI*, std::unique_ptr<FakeNode>> nodes_;
  std::map<KivExtractableI*, std::unique_ptr<KivEvalExprI>> custom_;
  std::map<KivExtractableI*, KivObjectBase> substitution_;
  std::vector<std::unique_ptr<Homomorphism>> homomorphisms_;
};

}  // namespace lang_test
