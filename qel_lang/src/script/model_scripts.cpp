// The model's post-processing tasks, run with the solution visible to the evaluator: the script
// blocks and the asserts written after the constraints, in source order.
#include <vector>

#include "kivqel/model.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/private/loader.h"
#include "kivqel/script/scripting.h"
#include "kivqel/solution_getter.h"

void KivQelModelI::runPostProcessingBlocks() {
  static const std::vector<KivQelScriptingThunkInfo*> none;
  const std::vector<KivQelScriptingThunkInfo*>& blocks =
      scripting_ != nullptr ? scripting_->getPostProcessingBlocks() : none;
  std::size_t next = 0;
  auto runBlocks = [&](std::size_t upTo) {
    for (; next < upTo && next < blocks.size(); ++next) {
      KivQelScriptingThunkInfo* block = blocks[next];
      scripting_->refreshModelProxy(block);
      // Every evaluation of the block reads the solution through the getter's bridge; without a
      // solution the block is refused (INTERFACE_005).
      KivQelSolutionGetterI* getter = getSolutionGetter();
      if (getter == nullptr) throw KivQelNoSolutionAvailable();
      KivQelSolutionBridgeUse bridge(getter);
      scripting_->runBlock(block);
    }
  };
  if (loader_ != nullptr) {
    // Each assert after the blocks written before it.
    for (const auto& [blocksBefore, node] : loader_->getPostProcessingAsserts()) {
      runBlocks(blocksBefore);
      loader_->runPostProcessingAssert(*node, getSolutionGetter());
    }
  }
  runBlocks(blocks.size());
}
