// The loader's tasks: the data read and the pre-processing ended once, script blocks compiled and
// run in order with the asserts written between them, asserts checked on the data or after each
// solve, and the warning for a task that does not run.
#include "kivqel/private/loader.h"

#include <optional>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/scope_guard.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/forall_label_callback.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/profiler.h"
#include "kivqel/profiler_section.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

// One assert run under the error handler: GENERATE_100 at the assert when it does not hold or its
// evaluation failed (the failure itself reported first).
class AssertAction : public StatementAction<KivQelAssertNode> {
public:
  using StatementAction::StatementAction;
  ~AssertAction() override;
  void execute() override { passed_ = loader_.holds(node_); }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0 && passed_) return;
    handler->reportError(KivQelKeyId::GENERATE_100_LOADER_ASSERT_FAIL, node_.getLocation());
  }

private:
  bool passed_ = false;
};
AssertAction::~AssertAction() = default;

}  // namespace

void KivQelLoader::preProcess() {
  checkAbort();
  if (phase_ != Declaring) return;
  readDataSources();
  if (dataOnly_) throw DataOnlyException();
  if (settings_ != nullptr && settings_->getUndefinedDataError()) table_->reportUnresolvedExternals();
  phase_ = PreProcessed;
  runPreProcessingBlocks();
}

void KivQelLoader::endPreProcessing() {
  checkAbort();
  if (phase_ != Declaring && phase_ != PreProcessed) return;
  preProcess();
  runPreProcessingBlocks();
  phase_ = PostProcessing;
  if (KivQelScripting* scripting = madeScripting()) scripting->enterPostProcessing();
}

void KivQelLoader::runPreProcessingBlocks() {
  KivQelScripting* scripting = madeScripting();
  const std::size_t blockCount = scripting != nullptr ? scripting->getPreProcessingBlocks().size() : 0;
  if (preProcessingRun_ >= blockCount && assertsRun_ >= preAsserts_.size()) return;
  constexpr int PreProcessingSection = 3;
  KivQelProfilerSection section(settings_, PreProcessingSection, nullptr);
  // In source order: the blocks written before each assert, then the assert.
  auto runBlocks = [&](std::size_t upTo) {
    const auto& blocks = scripting->getPreProcessingBlocks();
    while (preProcessingRun_ < upTo) {
      checkAbort();
      scripting->runBlock(blocks[preProcessingRun_++]);
    }
  };
  while (assertsRun_ < preAsserts_.size()) {
    const auto [blocksBefore, node] = preAsserts_[assertsRun_++];
    if (scripting != nullptr) runBlocks(blocksBefore);
    runAssert(*node);
  }
  if (scripting != nullptr) runBlocks(blockCount);
}

void KivQelLoader::runAssert(KivQelAssertNode& node) {
  checkAbort();
  if (settings_ != nullptr && settings_->getSkipAssert()) {
    // Said once per model, without location.
    if (assertSkipWarned_) return;
    assertSkipWarned_ = true;
    KivQelMessageImpl message(KivQelKeyId::INTERFACE_053_MODEL_ASSERT_SKIP);
    message.addStringArgument("");
    handler_->reportWarning(message, nullptr);
    return;
  }
  // The profiler's section of the assert carries the name the assert gives its constraint.
  KivQelProfilerI* profiler = settings_ != nullptr ? settings_->getProfiler() : nullptr;
  const char* name = nullptr;
  if (profiler != nullptr) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node.getChild(0));
    if (holder != nullptr) name = ConstraintNameFinder::find(*holder->getExpression());
  }
  KivQelProfilerSection section(settings_, KivQelSectionAssert, name);
  if (profiler != nullptr) profiler->setLocation(node.getLocation());
  handler_->tryCatch(new (env_) AssertAction(env_, *this, node));
}

void KivQelLoader::runPostProcessingAssert(KivQelAssertNode& node, KivQelSolutionGetterI* getter) {
  // Without a solution there is nothing to check the assert on.
  if (getter == nullptr || !getter->hasSolution()) return;
  KivQelSolutionBridgeUse bridge(getter);
  runAssert(node);
}

bool KivQelLoader::holds(KivQelAssertNode& node) {
  KivQelValue value;
  {
    // The labelled constraints of an assert carry their label: each failing combination is
    // reported under it while the value is evaluated.
    const bool outer = labellingAssert_;
    labellingAssert_ = true;
    KivAtScopeExit restore([this, outer] { labellingAssert_ = outer; });
    value = evaluateNode(node.getChild(0));
  }
  KivQelAssertLabelCallback callback(env_, handler_, node.getLocation());
  std::optional<KivQelForAllCallbackScope> installed;
  if (evaluator_ != nullptr) installed.emplace(evaluator_, &callback);
  KivQelValue constant;
  factory_.evaluateValue(constant, value);
  KIV_QEL_ASSERT(constant.getKind() == KivQelValue::Integer, "src/loader", __LINE__);
  // The expression evaluated ends with the model unless something refers to it.
  factory_.trackValueTemporary(value);
  return constant.getInt() >= 1;
}

void KivQelLoader::warnTaskNotRun(KivQelNode& node, const char* what) {
  // Script blocks and asserts are not run by this generator; one placed after pre-processing would
  // not run either way, which is said once instead of dropping it silently.
  if (phase_ != PreProcessed || tasksWarned_) return;
  tasksWarned_ = true;
  KivQelMessageImpl message(KivQelKeyId::LOADER_TASK_NOT_RUN);
  message.addStringArgument(what);
  handler_->reportWarning(message, node.getLocation());
}

void KivQelLoader::visitExecute(KivQelExecuteNode& node) {
  checkAbort();
  KivQelScripting* scripting = getScripting();
  if (scripting == nullptr) {
    warnTaskNotRun(node, "script block");
    return;
  }
  // The text without its braces; blocks met after the declarations are post-processing blocks.
  std::string text = node.getText() != nullptr ? node.getText() : "";
  text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  // The text starts one column after the opening brace.
  const KivQelLocationI* block = node.getBlockLocation();
  const KivQelLocationI* textLocation =
      block != nullptr ? KivQelMakeLocation(env_, block->getStartLine(), block->getStartColumn() + 1,
                                            block->getEndLine(), block->getEndColumn(), block->getFile())
                       : nullptr;
  if (node.isMain()) {
    scripting->compileMain(text.c_str(), textLocation, node.getLocation());
  } else if (KivQelIdNode* id = node.getId(); id != nullptr && id->getName() != nullptr) {
    scripting->compileBlock(id->getName(), text.c_str(), textLocation, node.getLocation());
  } else {
    scripting->compileAnonymousBlock(text.c_str(), textLocation, node.getLocation());
  }
  // A pre-processing block met after the data was read runs when the declarations end.
}

void KivQelLoader::visitAssert(KivQelAssertNode& node) {
  checkAbort();
  // An assert before the constraints runs with the pre-processing, after the script blocks written
  // before it (one between the objective and the constraints when the declarations end); one after
  // the constraints runs after each solve, in order with the post-processing script blocks.
  KivQelScripting* scripting = madeScripting();
  if (phase_ == Declaring || phase_ == PreProcessed) {
    preAsserts_.emplace_back(scripting != nullptr ? scripting->getPreProcessingBlocks().size() : 0, &node);
    return;
  }
  postAsserts_.emplace_back(scripting != nullptr ? scripting->getPostProcessingBlocks().size() : 0, &node);
}
