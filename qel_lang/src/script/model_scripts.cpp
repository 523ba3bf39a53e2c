// The model's post-processing script blocks.
#include "kivqel/model.h"
#include "kivqel/script/scripting.h"

void KivQelModelI::runPostProcessingBlocks() {
  if (scripting_ == nullptr) return;
  for (KivQelScriptingThunkInfo* block : scripting_->getPostProcessingBlocks()) {
    scripting_->refreshModelProxy(block);
    scripting_->runBlock(block);
  }
}
