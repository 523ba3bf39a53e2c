// The evaluator's iterations: a comprehension's generators opened on the generator stack and the
// trail, run one combination at a time for an open iterator or a homomorphism's operator, and
// closed again whatever way the run ends.
#include <iostream>

#include "eval_nodes.h"
#include "extract/common_extractors.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"
#include "nodes/generator_nodes.h"

void KivQelModelEvaluatorI::beginIteration(IterationState& state, KivEvalExtendedComprehensionI* comprehension) {
  state.mark = generatorStack_.getMark();
  ring_.reset();
  advanceStamp();
  for (KivInt i = generatorStack_.getTop(); i >= 0; --i) generatorStack_.at(i).node->markEvaluated();
  trail_.setRecording(true);
  state.trail = trail_.getPosition();
  KivAtScopeExit recordingOff([this] {
    trail_.setRecording(false);
    initialisingGenerator_ = 0;
  });
  // A generator refusing its initialisation leaves the stack and the trail as they were.
  KivInt top = generatorStack_.getTop();
  KivOnUnwind undo([this, &state, top] {
    trail_.restore(state.trail);
    generatorStack_.setMark(state.mark);
    generatorStack_.setTop(top);
  });
  for (KivInt i = 0; i < comprehension->getCount(); ++i) {
    KivEvalExprI* generator = comprehension->getGenerator(i);
    generatorStack_.push(generator->getIndexLink(), generator);
    initialisingGenerator_ = 1;
    comprehension->generatorAt(i)->initialise();
    initialisingGenerator_ = 0;
  }
  generatorStack_.setMark(generatorStack_.getTop() + 1);
}

bool KivQelModelEvaluatorI::canIterate(KivExtractableI* comprehension) {
  KivSubstitutionManager::Frame saved{};
  pushSubstitutionFrame(saved);
  KivAtScopeExit closeFrame([&] { popSubstitutionFrame(saved); });
  extractOne(comprehension);
  KivEvalExprI* node = getEvalExpr(comprehension);
  if (node == nullptr || !node->isType(KivEvalExtendedComprehensionI::GetTypeInfo())) return false;
  auto* comprehensionNode = static_cast<KivEvalExtendedComprehensionI*>(node);
  IterationState state{};
  beginIteration(state, comprehensionNode);
  KivAtScopeExit restore([&] {
    comprehensionNode->resetGenerators();
    endIteration(state);
  });
  try {
    comprehensionNode->next(-1, 0);
  } catch (const KivModelEvaluator::Unbound&) {
    return false;
  } catch (const KivAdvModelEvaluator::UnboundSlicer&) {
    return false;
  }
  return true;
}

void KivQelModelEvaluatorI::endIteration(const IterationState& state) {
  trail_.restore(state.trail);
  generatorStack_.setMark(state.mark);
  generatorStack_.setTop(state.mark - 1);
}

void KivQelModelEvaluatorI::markGeneratorsAbove(const KivEvalExprI* generator) {
  for (KivInt i = generatorStack_.getTop(); i >= 0; --i) {
    KivEvalExprI* node = generatorStack_.at(i).node;
    if (node == generator) break;
    node->markEvaluated();
  }
}

std::vector<KivQelObject> KivQelModelEvaluatorI::makeMapIndexArray() {
  std::vector<KivQelObject> values;
  values.reserve(static_cast<std::size_t>(generatorStack_.getTop() + 1));
  for (KivInt i = 0; i <= generatorStack_.getTop(); ++i) {
    KivExtractableI* source = generatorStack_.at(i).node->getSource();
    std::int32_t tag = KivTagNone;
    if (source == nullptr)
      tag = KivTagNone;
    else if (source->isType(KivIntGeneratorI::GetTypeInfo()))
      tag = KivTagIntIndex;
    else if (source->isType(KivNumGeneratorI::GetTypeInfo()))
      tag = KivTagNumIndex;
    else if (source->isType(KivSymbolGeneratorI::GetTypeInfo()))
      tag = KivTagSymbolIndex;
    else if (source->isType(KivTupleGeneratorI::GetTypeInfo()))
      tag = KivTagTupleIndex;
    if (tag == KivTagNone) throw KivWrongUsage("KivAdvModelEvaluatorI::makeMapIndexArray : bad generator type");
    KivExtractableI* index = static_cast<KivGeneratorI*>(source)->getIndex();
    values.emplace_back(tag, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(index)));
  }
  return values;
}

KivEvalIntBufferI* KivQelModelEvaluatorI::getIntBuffer(KivInt n) {
  for (KivEvalIntBufferI* buffer : intBuffers_)
    if (!buffer->isLocked()) return buffer->lock(n);
  intBuffers_.push_back(new KivEvalIntBufferI());
  return intBuffers_.back()->lock(n);
}

namespace {

// reportOverflow past its check, out of the walks' loops.
[[gnu::noinline]] void reportMetOverflow(KivQelModelEvaluatorI* evaluator, KivEvalHomomorphismI* h,
                                         KivAlgorithmI* algorithm) {
  evaluator->setOverflow(false);
  KivHomomorphismErrorHandlerI* handler = KivHomomorphismErrorHandlerI::Of(evaluator->getEnv());
  if (handler == nullptr || !handler->handleOverflow(h, algorithm)) std::cout << "Overflow occurred" << std::endl;
}

// An overflow met while iterating: the environment's homomorphism error handler reports it, or
// "Overflow occurred" goes to standard output. The iteration goes on.
inline void reportOverflow(KivQelModelEvaluatorI* evaluator, KivEvalHomomorphismI* h, KivAlgorithmI* algorithm) {
  if (evaluator->hasOverflow()) [[unlikely]]
    reportMetOverflow(evaluator, h, algorithm);
}

// The run of a walk's innermost generator while it counts without filters (an integer generator its
// range, a tuple generator the positions of the set whose rows it binds): each next value bound as
// the walk's own step binds it, with the index's value written straight into the substitution entry
// that step would update. The entry is found at the first step of a run; a run ends at the count's
// end, or when the kept index values were dropped under it.
template <class Generator>
class CountedRun final : public KivEvalCombinationRun {
public:
  CountedRun(KivQelModelEvaluatorI* evaluator, KivEvalHomomorphismI* h, KivAlgorithmI* algorithm, Generator* generator)
      : evaluator_(evaluator),
        substitutions_(evaluator->getSubstitutionManager()),
        h_(h),
        algorithm_(algorithm),
        generator_(generator) {}
  // Whether a run starts at the current combination (the count has a value left).
  bool open() {
    if (generator_ == nullptr || !generator_->canAdvanceCounted()) return false;
    entry_ = nullptr;
    return true;
  }
  // The walk's step between two combinations: what the combination left in the frame dropped, the
  // next value bound, the combination reached and an overflow reported. The common case (a frame
  // left as the run found it, a generator that steps alone, no overflow) calls nothing.
  bool next() override {
    if (entry_ == nullptr || substitutions_.getMarks().keptValues != kept_ || substitutions_.hasCombinationEntries())
        [[unlikely]]
      return nextFromAnyFrame();
    if (!generator_->canAdvanceCounted()) return false;
    if (!evaluator_->stepsAlone(generator_)) [[unlikely]]
      return stepAnyway();
    generator_->template advanceCountedInto<true>(entry_);
    evaluator_->advanceCombinationCount();
    if (evaluator_->hasOverflow()) [[unlikely]]
      return reportOverflowAfterStep();
    return true;
  }

private:
  [[gnu::noinline]] bool nextFromAnyFrame() {
    substitutions_.dropCombinationEntries();
    if (entry_ == nullptr) {
      entry_ = substitutions_.findValueEntry(generator_->getIndexNode());
      if (entry_ == nullptr) return false;
      kept_ = substitutions_.getMarks().keptValues;
    } else if (substitutions_.getMarks().keptValues != kept_) {
      // The kept index values were dropped: the entry may be gone.
      return false;
    }
    if (!generator_->canAdvanceCounted()) return false;
    return stepAnyway();
  }
  // The step of advanceCounted, its substitution written into the entry. The index values stay
  // kept as they are: the step pushes no entry.
  [[gnu::noinline]] bool stepAnyway() {
    generator_->template advanceCountedInto<false>(entry_);
    evaluator_->reachCombination();
    reportOverflow(evaluator_, h_, algorithm_);
    return true;
  }
  [[gnu::noinline]] bool reportOverflowAfterStep() {
    reportMetOverflow(evaluator_, h_, algorithm_);
    return true;
  }

  KivQelModelEvaluatorI* evaluator_;
  KivSubstitutionManager& substitutions_;
  KivEvalHomomorphismI* h_;
  KivAlgorithmI* algorithm_;
  Generator* generator_;
  KivSubstitutionTable::Entry* entry_ = nullptr;
  KivSubstitutionTable::Entry* kept_ = nullptr;
};

// An open iteration: a substitution frame and the comprehension's generators, one combination at
// a time.
class Iteration : public KivEvalIteratorI {
public:
  Iteration(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalExtendedComprehensionI* comprehension)
      : KivEvalIteratorI(evaluator, source, nullptr), qel_(evaluator), comprehensionNode_(comprehension) {
    qel_->pushSubstitutionFrame(frame_);
    framed_ = true;
    KivOnUnwind close([this] { finish(); });
    qel_->beginIteration(state_, comprehensionNode_);
    open_ = true;
    valid_ = comprehensionNode_->next(-1, 0);
    if (valid_)
      reportOverflow(qel_, this, qel_);
    else
      finish();
  }
  ~Iteration() override { finish(); }
  bool ok() const override { return valid_; }
  void next() override {
    if (!valid_) return;
    // A failed step finishes the iteration (a flag rather than a look at the exceptions in flight:
    // this runs once per combination).
    bool stepped = false;
    KivAtScopeExit close([this, &stepped] {
      if (stepped) return;
      try {
        finish();
      } catch (...) {
        // the failure of the step is the one the caller sees
      }
    });
    valid_ = comprehensionNode_->nextCombination();
    stepped = true;
    if (valid_)
      reportOverflow(qel_, this, qel_);
    else
      finish();
  }
  void close() override { finish(); }
  KivInt getGeneratorCount() const override { return comprehensionNode_->getCount(); }

private:
  void finish() {
    valid_ = false;
    if (open_) {
      open_ = false;
      comprehensionNode_->resetGenerators();
      qel_->endIteration(state_);
    }
    if (framed_) {
      framed_ = false;
      qel_->popSubstitutionFrame(frame_);
    }
  }

  KivQelModelEvaluatorI* qel_;
  KivEvalExtendedComprehensionI* comprehensionNode_;
  KivQelModelEvaluatorI::IterationState state_{};
  KivSubstitutionManager::Frame frame_{};
  bool framed_ = false;
  bool open_ = false;
  bool valid_ = false;
};

}  // namespace

KivEvalIteratorI* KivQelModelEvaluatorI::openIteration(KivComprehensionI* comprehension) {
  ensureExtracted(comprehension);
  KivEvalExtendedComprehensionI* node = KivComprehensionNodeOf(this, comprehension);
  return new Iteration(this, comprehension, node);
}

void* KivQelModelEvaluatorI::extractUnderSubstitution(KivAlgorithmI* algorithm, KivExtractableI* extractable) {
  if (algorithm == this) {
    extractOne(extractable);
    return getExtracted(extractable);
  }
  KivAtScopeExit drop([this] { dropFrameEntries(); });
  KivExtractedObjectStore* previous = algorithm->getExtractedObjectStore();
  if (previous == &dataVector_) {
    algorithm->extractOne(extractable);
  } else {
    algorithm->setExtractedObjectStore(&dataVector_);
    KivAtScopeExit restore([algorithm, previous] { algorithm->setExtractedObjectStore(previous); });
    algorithm->extractOne(extractable);
  }
  return dataVector_.getExtracted(extractable->getId());
}

KivInt KivQelModelEvaluatorI::evaluateHomomorphism(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op,
                                                   bool withValues) {
  h->setFailed(false);
  h->setRunning(true);
  KivAtScopeExit notRunning([h] { h->setRunning(false); });
  auto* comprehension = static_cast<KivEvalExtendedComprehensionI*>(h->getComprehension());
  KivAlgorithmI* algorithm = op != nullptr ? op->getAlgorithm() : this;
  bool internal = op != nullptr && algorithm == this;
  KivExtractableI* body = h->getBody();
  // The operators of this evaluator get the body's own node, read with the override map aside.
  KivEvalExprI* bodyNode = nullptr;
  if (internal && body != nullptr) {
    KivExtractedObjectStore* store = getExtractedObjectStore();
    setExtractedObjectStore(nullptr);
    KivAtScopeExit restoreStore([this, store] { setExtractedObjectStore(store); });
    bodyNode = getEvalExpr(body);
  }
  KivSubstitutionManager::Frame saved{};
  pushSubstitutionFrame(saved);
  IterationState state{};
  bool begun = false;
  KivAtScopeExit restore([&] {
    if (begun) {
      comprehension->resetGenerators();
      endIteration(state);
    }
    popSubstitutionFrame(saved);
  });
  try {
    beginIteration(state, comprehension);
    begun = true;
    // Outside every iteration but the open iterators the body is normalised in the scope of the
    // comprehension, once.
    if (state.mark == openGeneratorCount_ && !h->isBodyNormalized()) {
      h->setBodyNormalized();
      normalizer_.reset(h->getSource());
      normalizeScope(h, &normalizer_);
    }
    // The way the body goes to the operator is chosen once for the walk, not at every combination.
    KivExtractableI* source = h->getSource();
    // applyOne takes one combination and answers whether the walk stops there.
    auto walk = [&](auto&& applyOne) {
      for (bool more = comprehension->next(-1, 0); more; more = comprehension->nextCombination()) {
        reportOverflow(this, h, algorithm);
        if (applyOne()) break;
      }
    };
    if (op != nullptr) op->begin();
    if (op == nullptr) {
      walk([] { return false; });
    } else if (internal) {
      walk([&] {
        op->apply(bodyNode, body, source);
        return op->isStopped();
      });
    } else if (withValues && body != nullptr) {
      // Another algorithm's object for the body, handed over in the node's place.
      walk([&] {
        op->apply(static_cast<KivEvalExprI*>(extractUnderSubstitution(algorithm, body)), body, source);
        return op->isStopped();
      });
    } else {
      // The generators' values stay in the frame, updated in place at the next combination. The
      // operator may take the run of the innermost generator's counted values in one call.
      auto walkRuns = [&](auto&& run) {
        walk([&] {
          substitution_.keepIndexValues();
          if (!run.open() || !op->applyRun(run, body, source)) op->apply(nullptr, body, source);
          substitution_.dropCombinationEntries();
          return op->isStopped();
        });
      };
      if (KivEvalTupleGeneratorI* rows = comprehension->getInnermostTuple())
        walkRuns(CountedRun(this, h, algorithm, rows));
      else
        walkRuns(CountedRun(this, h, algorithm, comprehension->getInnermostInt()));
    }
    if (op != nullptr) op->end();
  } catch (const KivAlgorithm::ExtractFailure&) {
    throw;
  } catch (const KivEnv::AbortException&) {
    throw;
  } catch (const KivWongJump&) {
    throw;
  } catch (const KivException& e) {
    bool passes =
        internal && dynamic_cast<const KivAdvModelEvaluator::Overflow*>(&e) != nullptr && DefaultOf(getEnv()) == this;
    if (passes) throw;
    if (op != nullptr) op->end();
    KivHomomorphismErrorHandlerI* handler = KivHomomorphismErrorHandlerI::Of(getEnv());
    if (handler == nullptr || !handler->handleExecuteException(h, algorithm)) throw;
    h->setFailed(true);
    return 0;
  }
  return 1;
}
