// The serializer that writes decision expressions by their values.
#include "kivqel/script/evaluating_serializer.h"

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/variables.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/solution_getter.h"

namespace {
constexpr const char* evaluatingSerializerUnit = "src/script/evaluating_serializer";
}  // namespace

KIV_RTTI_DEFINE(KivQelScriptEvaluatingSerializerI, KivQelExtractableSerializerI)

KivQelScriptEvaluatingSerializerI::KivQelScriptEvaluatingSerializerI(KivQelModelI* model)
    : KivQelExtractableSerializerI(model->getEnv()),
      getter_(model->getSolutionGetter()),
      relaxed_(model->getIntegerRelaxation() != nullptr) {
  if (getter_ == nullptr) throw KivQelAssertFailed(evaluatingSerializerUnit, __LINE__);
}

KivQelScriptEvaluatingSerializerI::~KivQelScriptEvaluatingSerializerI() = default;

void KivQelScriptEvaluatingSerializerI::printExtractable(const KivExtractableI*, std::ostream&) {
  throw KivQelInternal("unexpected call", evaluatingSerializerUnit, __LINE__);
}

void KivQelScriptEvaluatingSerializerI::serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) {
  if (object == nullptr) throw KivEmptyHandleException("Using empty Handle");
  auto* expression = dynamic_cast<KivNumExprI*>(const_cast<KivExtractableI*>(object));
  if (expression == nullptr)
    throw KivQelInternal("cannot evaluate extractable to serialize", evaluatingSerializerUnit, __LINE__);
  // Variables are integer expressions of either kind: their own type decides.
  auto* variable = dynamic_cast<KivNumVarI*>(expression);
  auto* integer = dynamic_cast<KivIntExprI*>(expression);
  if (variable != nullptr && !variable->isIntegerValued()) integer = nullptr;
  if (!relaxed_ && integer != nullptr) {
    serializer.printInt(getter_->getIntValue(integer));
  } else {
    serializer.printNumDefault(getter_->getNumValue(expression));
  }
}
