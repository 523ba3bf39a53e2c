// Shared parts of the set expressions.
#include "kiv/set_expr.h"

#include <algorithm>
#include <string>

#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"
#include <ostream>

void KivRefuseCollectionEval(const char* className) {
  std::string message = className ? className : "";
  message += "::eval : a collection expression cannot be evaluated to a number.";
  throw KivWrongUsage(message.c_str(), 1);
}

KivExtractableI* KivCheckedOperand(const KivExtractable& handle) {
  if (handle.isEmpty()) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  return handle.getImpl();
}

void KivSetExprOperands::visit(KivExtractableVisitor* visitor, KivExtractableI* self,
                               std::initializer_list<KivExtractableI*> operands) {
  visitor->beginVisit(self);
  for (KivExtractableI* operand : operands) visitor->visitChild(self, operand);
  visitor->endVisit(self);
}

bool KivSetExprOperands::apiDisplay(const KivEnvI* env) { return env && env->isVerboseDisplay(); }

// ---- iterators over evaluated sets ---------------------------------------------------------------

namespace {

// Runs fetch; a KivException from it propagates unless quiet, when stop runs instead. True when
// fetch succeeded.
template <class Fetch, class Stop>
bool fetchOrStop(bool quiet, Fetch fetch, Stop stop) {
  try {
    fetch();
  } catch (const KivException&) {
    if (!quiet) throw;
    stop();
    return false;
  }
  return true;
}

}  // namespace

KivIntSetExprIterator::KivIntSetExprIterator(KivGenAlloc* allocator, KivExtractableI* expression,
                                             KivAlgorithmI* evaluator)
    : KivIntDefaultDataIterator(allocator, nullptr, -KivIntMax, KivIntMax),
      expression_(expression),
      evaluator_(evaluator) {}

KivIntSetExprIterator::~KivIntSetExprIterator() = default;

bool KivIntSetExprIterator::refresh(bool quiet) {
  return fetchOrStop(
      quiet, [this] { setCollection(fetchCollection()); },
      [this] {
        collection_ = nullptr;
        ok_ = 0;
      });
}

void KivIntSetExprIterator::reset() { reset(false); }

void KivIntSetExprIterator::reset(bool quiet) {
  if (!refresh(quiet)) return;
  KivIntDefaultDataIterator::reset();
}

void KivIntSetExprIterator::setBounds(KivInt l, KivInt u) { setBounds(l, u, false); }

void KivIntSetExprIterator::setBounds(KivInt l, KivInt u, bool quiet) {
  lb_ = std::max(l, -KivIntMax);
  ub_ = std::min(u, KivIntMax);
  if (!refresh(quiet)) return;
  KivIntDefaultDataIterator::reset();
}

KivNumSetExprIterator::KivNumSetExprIterator(KivGenAlloc* allocator, KivExtractableI* expression,
                                             KivAlgorithmI* evaluator)
    : KivNumDefaultDataIterator(allocator, nullptr), expression_(expression), evaluator_(evaluator) {}

KivNumSetExprIterator::~KivNumSetExprIterator() = default;

bool KivNumSetExprIterator::refresh(bool quiet) {
  return fetchOrStop(
      quiet, [this] { setCollection(fetchCollection()); },
      [this] {
        collection_ = nullptr;
        ok_ = 0;
      });
}

void KivNumSetExprIterator::reset() { reset(false); }

void KivNumSetExprIterator::reset(bool quiet) {
  if (!refresh(quiet)) return;
  KivNumDefaultDataIterator::reset();
}

void KivNumSetExprIterator::setBounds(KivNum l, KivNum u) { setBounds(l, u, false); }

void KivNumSetExprIterator::setBounds(KivNum l, KivNum u, bool quiet) {
  lb_ = l;
  ub_ = u;
  if (!refresh(quiet)) return;
  KivNumDefaultDataIterator::reset();
}

// ---- displays, handle checks, evaluation by the default evaluator ---------------------------------

KivSetDisplay& KivSetDisplay::operator<<(const char* text) {
  os_ << text;
  return *this;
}

KivSetDisplay& KivSetDisplay::operator<<(const KivExtractableI* operand) {
  if (operand) operand->display(os_);
  return *this;
}

void KivCheckHandle(const KivExtractable& handle, const char* message) {
  if (handle.isEmpty()) throw KivEmptyHandleException(message);
}

void KivCheckSameEnv(const KivExtractableI* a, const KivExtractableI* b, const char* message) {
  if (a->getEnv() != b->getEnv()) throw KivWrongUsage(message);
}

namespace {

KivModelEvaluatorI* defaultEvaluatorOf(KivEnvI* env, const char* className) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env->getDefaultEvaluator());
  if (!evaluator) {
    std::string message = className;
    message += "::eval : no model evaluator";
    throw KivWrongUsage(message.c_str(), 1);
  }
  return evaluator;
}

}  // namespace

KivNum KivEvalIntByDefaultEvaluator(KivIntExprI* expression, const char* className) {
  return static_cast<KivNum>(defaultEvaluatorOf(expression->getEnv(), className)->evaluate(expression));
}

KivNum KivEvalNumByDefaultEvaluator(KivNumExprI* expression, const char* className) {
  return defaultEvaluatorOf(expression->getEnv(), className)->evaluate(expression);
}
