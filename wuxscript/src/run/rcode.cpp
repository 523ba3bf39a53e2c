#include <type_traits>

#include "run/rnodes.h"
#include "wuxscript/config.h"
#include "wuxscript/environment.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/vm.h"

WuxStatus WuxRCode::evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function, WuxHValuePtr& thisValue) {
  thisValue = vm->undefinedValue();
  return eval(vm, locals, function);
}

WuxStatus WuxRStatement::prologue(WuxVM* vm) {
  if (WuxCallFrame* frame = vm->getCurrentFrame()) frame->statement = this;
  return vm->statementTick();
}

WuxStatus WuxRLValue::eval(WuxVM*, WuxHValuePtr*, WuxHValuePtr&) {
  WuxInternalError("evaluating an lvalue", "src/rcodelval", __LINE__);
  return WUX_STAT_OK;
}

// ---- places

WuxStatus WuxRLocalVarLValue::deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) {
  return vm->raiseCannotDeleteLocal();
}

namespace {
WuxHEnvironment* currentEnv(WuxVM* vm) { return vm->currentEnvironment().as<WuxHEnvironment>(); }

// Scope-chain read; the scope object where the name was found is stored in scope when asked.
WuxStatus readChain(WuxVM* vm, WuxHSymbol* name, WuxHValuePtr& result, WuxHValuePtr* scope) {
  for (WuxHEnvironment* env = currentEnv(vm); env; env = env->getParent().as<WuxHEnvironment>()) {
    WuxStatus s = env->getScope()->getNamedProperty(name, result);
    if (s == WUX_STAT_NOT_FOUND) continue;
    if (scope) *scope = env->getScope();
    return s;
  }
  return WUX_STAT_NOT_FOUND;
}
}  // namespace

WuxStatus WuxRVarLValue::getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&, WuxHValuePtr& result) {
  WuxStatus s = readChain(vm, symbol(), result, nullptr);
  if (s == WUX_STAT_NOT_FOUND) return vm->raise(RT_UNKNOWN_VAR, std::string(symbol()->getName()));
  return s;
}

WuxStatus WuxRVarLValue::setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&, const WuxHValuePtr& v) {
  for (WuxHEnvironment* env = currentEnv(vm); env; env = env->getParent().as<WuxHEnvironment>()) {
    WuxStatus s = env->getScope()->setNamedProperty(symbol(), v);
    if (s != WUX_STAT_NOT_FOUND) return s;
  }
  return vm->getGlobalObject()->putNamedProperty(symbol(), v);
}

WuxStatus WuxRVarLValue::deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) {
  for (WuxHEnvironment* env = currentEnv(vm); env; env = env->getParent().as<WuxHEnvironment>()) {
    WuxStatus s = env->getScope()->deleteNamedProperty(symbol());
    if (s != WUX_STAT_NOT_FOUND) return s;
  }
  return WUX_STAT_NOT_FOUND;
}

WuxStatus WuxRVarLValue::evalCallee(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& function, WuxHValuePtr& thisValue) {
  WuxStatus s = readChain(vm, symbol(), function, &thisValue);
  if (s == WUX_STAT_NOT_FOUND) return vm->raise(RT_UNKNOWN_FUNCTION, std::string(symbol()->getName()));
  return s;
}

namespace {
WuxStatus absentIsUndefined(WuxVM* vm, WuxStatus s, WuxHValuePtr& result) {
  if (s != WUX_STAT_NOT_FOUND) return s;
  result = vm->undefinedValue();
  return WUX_STAT_OK;
}
}  // namespace

WuxStatus WuxRNamedPropertyLValue::getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&,
                                            WuxHValuePtr& result) {
  return absentIsUndefined(vm, o->getNamedMethod(symbol(), result), result);
}

namespace {
// A store that no one handled (status 2, nothing pending) is refused as a read-only property rather
// than ending the script without an error.
WuxStatus refuseUnhandledStore(WuxVM* vm, WuxStatus s, WuxHSymbol* name, const WuxHValuePtr& v) {
  if (s != WUX_STAT_NOT_FOUND) return s;
  return vm->raiseCannotSetProperty(name, v);
}
}  // namespace

WuxStatus WuxRNamedPropertyLValue::setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&,
                                            const WuxHValuePtr& v) {
  return refuseUnhandledStore(vm, o->putNamedProperty(symbol(), v), symbol(), v);
}

WuxStatus WuxRNamedPropertyLValue::deleteValue(WuxVM*, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&) {
  return o->deleteNamedProperty(symbol());
}

WuxStatus WuxRNamedPropertyLValue::evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function,
                                              WuxHValuePtr& thisValue) {
  if (object->eval(vm, locals, thisValue) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (absentIsUndefined(vm, thisValue->getNamedMethod(symbol(), function), function) != WUX_STAT_OK) {
    return WUX_STAT_ERROR;
  }
  if (function->getType() == WUX_TYPE_UNDEFINED) return vm->raise(RT_UNKNOWN_METHOD, std::string(symbol()->getName()));
  return WUX_STAT_OK;
}

WuxStatus WuxRPropertyLValue::evalReference(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef,
                                            WuxHValuePtr& keyRef) {
  if (object->eval(vm, locals, objectRef) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return key->eval(vm, locals, keyRef);
}

WuxStatus WuxRPropertyLValue::getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k,
                                       WuxHValuePtr& result) {
  return absentIsUndefined(vm, o->getMethodItem(k.val(), result), result);
}

WuxStatus WuxRPropertyLValue::setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k,
                                       const WuxHValuePtr& v) {
  const WuxStatus s = o->setItem(k.val(), v);
  if (s != WUX_STAT_NOT_FOUND) return s;
  WuxHValuePtr text, name;
  if (k->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
  vm->makeSymbol(text.as<WuxHString>()->getRep()->chars(), name);
  return refuseUnhandledStore(vm, s, name.as<WuxHSymbol>(), v);
}

WuxStatus WuxRPropertyLValue::deleteValue(WuxVM*, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k) {
  return o->deleteItem(k.val());
}

WuxStatus WuxRPropertyLValue::evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function,
                                         WuxHValuePtr& thisValue) {
  WuxHValuePtr k;
  if (evalReference(vm, locals, thisValue, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return absentIsUndefined(vm, thisValue->getMethodItem(k.val(), function), function);
}

template <class Place>
WuxStatus WuxRGet<Place>::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if constexpr (std::is_same_v<Place, WuxRLocalVarLValue>) {
    result = locals[this->index];
    return WUX_STAT_OK;
  } else {
    WuxHValuePtr o, k;
    if (this->evalReference(vm, locals, o, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return this->getValue(vm, locals, o, k, result);
  }
}

template <class Place>
const char* WuxRGet<Place>::getVariableName() const {
  if constexpr (std::is_same_v<Place, WuxRVarLValue>) {
    return this->symbol()->getName();
  } else {
    return nullptr;
  }
}

template <class Place>
WuxStatus WuxRSet<Place>::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  WuxHValuePtr o, k;
  if (this->evalReference(vm, locals, o, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (value->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return this->setValue(vm, locals, o, k, result);
}

template class WuxRGet<WuxRLocalVarLValue>;
template class WuxRGet<WuxRVarLValue>;
template class WuxRGet<WuxRNamedPropertyLValue>;
template class WuxRGet<WuxRPropertyLValue>;
template class WuxRSet<WuxRLocalVarLValue>;
template class WuxRSet<WuxRVarLValue>;
template class WuxRSet<WuxRNamedPropertyLValue>;
template class WuxRSet<WuxRPropertyLValue>;

// ---- expressions

WuxStatus WuxRUndef::eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& result) {
  result = vm->undefinedValue();
  return WUX_STAT_OK;
}

WuxStatus WuxRArguments::eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& result) {
  WuxCallRecord* record = currentEnv(vm)->getCallRecord();
  if (!record) return vm->raise(RT_ARGUMENTS_OUTSIDE_FUN);
  record->getArguments(result);
  return WUX_STAT_OK;
}

WuxStatus WuxRUnaryOp::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  WuxHValuePtr v;
  if (operand->eval(vm, locals, v) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return WuxEvalUnaryOperator(vm, op, v.val(), result);
}

WuxStatus WuxROperatorChain::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  WuxHValuePtr value;
  if (first->eval(vm, locals, value) != WUX_STAT_OK) return WUX_STAT_ERROR;
  for (const Step& step : steps) {
    const bool takesOperand = step.op == WUX_OP_AND || step.op == WUX_OP_OR || step.op == WUX_OP_COMMA;
    if ((step.op == WUX_OP_AND && !value->isTrue()) || (step.op == WUX_OP_OR && value->isTrue())) continue;
    WuxHValuePtr operand;
    if (step.operand->eval(vm, locals, operand) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (takesOperand) {
      value = operand;
      continue;
    }
    WuxHValuePtr combined;
    if (WuxEvalBinaryOperator(vm, step.op, value.val(), operand.val(), combined) != WUX_STAT_OK) return WUX_STAT_ERROR;
    value = combined;
  }
  result = value;
  return WUX_STAT_OK;
}

template <int Pre>
WuxStatus WuxRLValueOp<Pre>::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  WuxHValuePtr o, k, old, right;
  if (place->evalReference(vm, locals, o, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (place->getValue(vm, locals, o, k, Pre ? old : result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (operand->eval(vm, locals, right) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if constexpr (Pre) {
    if (WuxEvalBinaryOperator(vm, op, old.val(), right.val(), result) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return place->setValue(vm, locals, o, k, result);
  } else {
    WuxHValuePtr updated;
    if (WuxEvalBinaryOperator(vm, op, result.val(), right.val(), updated) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return place->setValue(vm, locals, o, k, updated);
  }
}
template class WuxRLValueOp<0>;
template class WuxRLValueOp<1>;

WuxStatus WuxRIfExpr::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (condition->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return (result->isTrue() ? whenTrue : whenFalse)->eval(vm, locals, result);
}

WuxStatus WuxRDelete::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  WuxHValuePtr o, k;
  if (place->evalReference(vm, locals, o, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
  WuxStatus s = place->deleteValue(vm, locals, o, k);
  if (s == WUX_STAT_ERROR) return s;
  result = vm->booleanValue(s != WUX_STAT_REFUSED);
  return WUX_STAT_OK;
}

namespace {
template <bool IsNew>
WuxStatus evalArguments(WuxVM* vm, WuxHValuePtr* locals, const std::vector<WuxRExprPtr>& args, WuxHValuePtr* argv) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i]->eval(vm, locals, argv[i]) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  return WUX_STAT_OK;
}

template <bool IsNew>
WuxStatus invoke(WuxVM* vm, WuxHValuePtr* locals, WuxRExpression* function, const std::vector<WuxRExprPtr>& args,
                 WuxHValuePtr* argv, WuxHValuePtr& result) {
  WuxHValuePtr f, self;
  if constexpr (IsNew) {
    if (function->eval(vm, locals, f) != WUX_STAT_OK) return WUX_STAT_ERROR;
  } else {
    if (function->evalCallee(vm, locals, f, self) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  if (evalArguments<IsNew>(vm, locals, args, argv) != WUX_STAT_OK) return WUX_STAT_ERROR;
  const int argc = static_cast<int>(args.size());
  WuxStatus s;
  if constexpr (IsNew) {
    s = f->construct(argc, argv, result);
  } else {
    s = f->call(self, argc, argv, result);
  }
  // A function that did not handle its call (status 2, nothing pending) gives undefined.
  if (s != WUX_STAT_NOT_FOUND) return s;
  result = vm->undefinedValue();
  return WUX_STAT_OK;
}
}  // namespace

template <int N, bool IsNew>
WuxStatus WuxRCall<N, IsNew>::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if constexpr (N >= 0) {
    WuxHValuePtr argv[N > 0 ? N : 1];
    return invoke<IsNew>(vm, locals, function.get(), args, argv, result);
  } else {
    WuxValueBuffer argv(static_cast<int>(args.size()));
    return invoke<IsNew>(vm, locals, function.get(), args, argv.data(), result);
  }
}

// ---- statements

WuxStatus WuxREmpty::eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&) { return prologue(vm); }

WuxStatus WuxRExprStatement::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return expression->eval(vm, locals, result);
}

WuxStatus WuxRIfElse::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (condition->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (result->isTrue()) return thenPart->eval(vm, locals, result);
  return elsePart ? elsePart->eval(vm, locals, result) : WUX_STAT_OK;
}

namespace {
// A loop body that ended abruptly: 0 to leave the loop (break), 2 to go on (continue), 1 to pass it on.
WuxStatus loopExit(WuxVM* vm) {
  WuxException* e = vm->getPendingException();
  if (e && e->isBreak()) {
    vm->takePendingException();
    return WUX_STAT_OK;
  }
  if (e && e->isContinue()) {
    vm->takePendingException();
    return WUX_STAT_NOT_FOUND;
  }
  return WUX_STAT_ERROR;
}
}  // namespace

WuxStatus WuxRForLoop::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (init && init->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  for (;;) {
    if (init && prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (condition->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (!result->isTrue()) return WUX_STAT_OK;
    if (body->eval(vm, locals, result) != WUX_STAT_OK) {
      WuxStatus s = loopExit(vm);
      if (s != WUX_STAT_NOT_FOUND) return s;
    }
    if (!update) {
      if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
      continue;
    }
    if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (update->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
}

WuxStatus WuxRForInLoop::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  WuxHValuePtr o, k, enumerated, iterator;
  if (variable->evalReference(vm, locals, o, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (object->eval(vm, locals, enumerated) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (enumerated->getPropertyIterator(iterator) != WUX_STAT_OK) return WUX_STAT_ERROR;
  for (;;) {
    if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
    WuxHValuePtr name;
    WuxStatus s = iterator.as<WuxHPropIterator>()->next(name);
    if (s == WUX_STAT_NOT_FOUND) return WUX_STAT_OK;
    if (s != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (variable->setValue(vm, locals, o, k, name) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (body->eval(vm, locals, result) != WUX_STAT_OK) {
      s = loopExit(vm);
      if (s != WUX_STAT_NOT_FOUND) return s;
    }
  }
}

namespace {
// Makes an environment current for the life of the guard, in the machine and in the current frame.
class EnvironmentSwitch {
public:
  EnvironmentSwitch(WuxVM* vm, const WuxHValuePtr& env) : vm_(vm), saved_(vm->currentEnvironment()) {
    vm->currentEnvironment() = env;
    if (WuxCallFrame* frame = vm->getCurrentFrame()) {
      savedFrameEnv_ = frame->environment;
      frame->environment = env;
    }
  }
  ~EnvironmentSwitch() {
    vm_->currentEnvironment() = saved_;
    if (WuxCallFrame* frame = vm_->getCurrentFrame()) frame->environment = savedFrameEnv_;
  }
  EnvironmentSwitch(const EnvironmentSwitch&) = delete;
  EnvironmentSwitch& operator=(const EnvironmentSwitch&) = delete;

private:
  WuxVM* vm_;
  WuxHValuePtr saved_;
  WuxHValuePtr savedFrameEnv_;
};
}  // namespace

WuxStatus WuxRWith::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  WuxHValuePtr scope;
  if (object->eval(vm, locals, scope) != WUX_STAT_OK) return WUX_STAT_ERROR;
  WuxHEnvironment* outer = currentEnv(vm);
  WuxHValuePtr env(
      new WuxHObjectEnvironment(vm, scope, outer->getLocals(), vm->currentEnvironment(), *outer->getThisRef()));
  env.as<WuxHEnvironment>()->setCallRecord(outer->getCallRecord());
  EnvironmentSwitch guard(vm, env);
  return body->eval(vm, locals, result);
}

template <int Kind>
WuxStatus WuxRJump<Kind>::eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return Kind == 0 ? vm->raiseBreak() : vm->raiseContinue();
}
template class WuxRJump<0>;
template class WuxRJump<1>;

WuxStatus WuxRReturn::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (expression->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (prologue(vm) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return vm->raiseReturn();
}

template <int N>
WuxStatus WuxRSequenceN<N>::eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) {
  for (const WuxRStmtPtr& s : statements) {
    if (s->eval(vm, locals, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  return WUX_STAT_OK;
}

namespace {
template <int N>
WuxRExprPtr makeCall(bool isNew, WuxRExprPtr f, std::vector<WuxRExprPtr> args) {
  if (isNew) return std::make_unique<WuxRCall<N, true>>(std::move(f), std::move(args));
  return std::make_unique<WuxRCall<N, false>>(std::move(f), std::move(args));
}
}  // namespace

WuxRExprPtr WuxMakeCall(bool isNew, WuxRExprPtr function, std::vector<WuxRExprPtr> args) {
  using Maker = WuxRExprPtr (*)(bool, WuxRExprPtr, std::vector<WuxRExprPtr>);
  static const Maker kMakers[] = {makeCall<0>, makeCall<1>, makeCall<2>, makeCall<3>, makeCall<4>, makeCall<5>};
  if (args.size() <= 5) return kMakers[args.size()](isNew, std::move(function), std::move(args));
  return makeCall<-1>(isNew, std::move(function), std::move(args));
}

WuxRStmtPtr WuxMakeSequence(int line, std::vector<WuxRStmtPtr> statements) {
  if (statements.empty()) return std::make_unique<WuxREmpty>(line);
  if (statements.size() <= 5) return std::make_unique<WuxRSequenceN<5>>(line, std::move(statements));
  return std::make_unique<WuxRSequence>(line, std::move(statements));
}
