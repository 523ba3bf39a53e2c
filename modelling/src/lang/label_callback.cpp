/*
 * Passes label texts to the label method and tracks which model objects enclose the current one.
 * Contexts form a stack, and the index array is fetched from the evaluator on demand and kept
 * until its combination count changes.
 */
#include "kiv/label_callback.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/exception.h"

KIV_RTTI_DEFINE(KivLabelCallbackI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivAdvLabelCallbackI, KivLabelCallbackI)

KivLabelCallbackI::~KivLabelCallbackI() = default;

// pending_ is cleared after label returns, so label still sees it; if label throws, it is not
// cleared.
KivInt KivLabelCallbackI::onLabel(const char* text) {
  KivInt answer = label(text);
  pending_ = 0;
  return answer;
}

void KivLabelCallbackI::setEvaluator(KivAdvModelEvaluatorI* evaluator) { evaluator_ = evaluator; }

void KivLabelCallbackI::update(KivExtractableI* extractable) {
  currentExtractable_ = extractable;
  currentIndexed_ = nullptr;
}

KivAdvLabelCallbackI::~KivAdvLabelCallbackI() = default;

void KivAdvLabelCallbackI::pushContext(KivExtractableI* context) {
  // Recorded just for the first push; nested pushes keep it.
  if (contexts_.empty()) outermost_ = context;
  contexts_.push_back(context);
  cachedCount_ = -1;
}

void KivAdvLabelCallbackI::popContext(KivExtractableI*) {
  if (!contexts_.empty()) contexts_.pop_back();
  currentIndexed_ = nullptr;
  currentExtractable_ = nullptr;
  if (contexts_.empty()) outermost_ = nullptr;
}

void KivAdvLabelCallbackI::setCurrent(KivExtractableI* extractable, KivExtractableI* marker) {
  currentExtractable_ = extractable;
  currentIndexed_ = marker;
}

const std::vector<KivQelObject>& KivAdvLabelCallbackI::getMapIndexArray() {
  if (contexts_.empty() || evaluator_ == nullptr) {
    indexArray_.clear();
    cachedCount_ = -1;
    return indexArray_;
  }
  // With a cached count of 4, the array is reused while the evaluator reports 4 and rebuilt at 5.
  // The -1 set by pushContext forces a rebuild.
  if (cachedCount_ != evaluator_->getCombinationCount()) {
    indexArray_ = evaluator_->makeMapIndexArray();
    cachedCount_ = evaluator_->getCombinationCount();
  }
  return indexArray_;
}

KivQelObject KivAdvLabelCallbackI::evaluate(const KivQelObject& value) {
  if (evaluator_ == nullptr) throw KivWrongUsage("KivAdvLabelCallbackI::evaluate : no evaluator");
  return evaluator_->evaluate(value);
}
