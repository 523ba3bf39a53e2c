// The model's post-processing script blocks, run with the solution visible to the evaluator.
#include "kivqel/model.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/script/scripting.h"
#include "kivqel/solution_getter.h"

void KivQelModelI::runPostProcessingBlocks() {
  if (scripting_ == nullptr) return;
  for (KivQelScriptingThunkInfo* block : scripting_->getPostProcessingBlocks()) {
    scripting_->refreshModelProxy(block);
    // Every evaluation of the block reads the solution through the getter's bridge; without a
    // solution the block is refused (INTERFACE_005).
    KivQelSolutionGetterI* getter = getSolutionGetter();
    if (getter == nullptr) throw KivQelNoSolutionAvailable();
    KivQelSolutionBridgeUse bridge(getter);
    scripting_->runBlock(block);
  }
}
