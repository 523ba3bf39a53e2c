#include "wuxscript/cerror.h"
#include "wuxscript/compile.h"
#include "wuxscript/config.h"
#include "wuxscript/environment.h"
#include "wuxscript/objects.h"
#include "wuxscript/stream.h"
#include "wuxscript/symbol.h"
#include "wuxscript/varset.h"
#include "wuxscript/vm.h"

WuxHValuePtr WuxCompContext::symbolOf(const WuxIdentifier& name) {
  WuxHValuePtr symbol;
  vm->makeSymbol(name.name, name.length, symbol);
  return symbol;
}

int WuxCompContext::localIndex(WuxHSymbol* symbol) { return variables.as<WuxHSymbolMap>()->getIndex(symbol); }

void WuxCompContext::declare(const WuxIdentifier& name) {
  WuxHValuePtr symbol = symbolOf(name);
  auto* table = variables.as<WuxHSymbolMap>();
  if (table->getIndex(symbol.as<WuxHSymbol>()) >= 0) return;
  WuxHValuePtr index;
  vm->makeNumber(table->table().size() + 1, index);
  table->putNamedProperty(symbol.as<WuxHSymbol>(), index);
}

bool WuxCompContext::declareUnique(const WuxIdentifier& name, int messageId) {
  WuxHValuePtr symbol = symbolOf(name);
  if (localIndex(symbol.as<WuxHSymbol>()) < 0) {
    declare(name);
    return false;
  }
  addError(messageId, name.name, name.start, name.end);
  return true;
}

int WuxCompContext::lineOf(int position) const {
  int line = -1, column = -1;
  if (!source.stream->getLineMap().find(position, line, column)) {
    WuxAssertionFailed("isFound", "src/ccontext", __LINE__);
  }
  return line;
}

void WuxCompContext::addError(const WuxCAst* node, int messageId) {
  errors.append(
      std::make_unique<WuxCompileError>(vm, 1, WuxMessage(vm->getCatalog(), messageId), node->start, node->end));
}

void WuxCompContext::addError(int messageId, const std::string& arg, int start, int end) {
  errors.append(std::make_unique<WuxCompileError>(vm, 1, WuxMessage(vm->getCatalog(), messageId, arg), start, end));
}

WuxCommandCompContext::WuxCommandCompContext(WuxVM* vm, const WuxSource& source, WuxCompileErrorList& errors, int mode,
                                             const WuxHValuePtr& scope, const WuxHValuePtr& varSet)
    : WuxCompContext(vm, source, errors, mode), varSet(varSet) {
  variables = new WuxHSymbolMap(*varSet.as<WuxHVarSet>()->names());
  env = new WuxHVarSetEnvironment(vm, varSet, nullptr, scope);
}

std::unique_ptr<WuxCommandThunk> WuxCommandCompContext::makeCommandThunk(WuxRStmtPtr body) {
  auto* set = varSet.as<WuxHExtensibleVarSet>();
  set->addVariable(variables);
  set->resize(variables.as<WuxHSymbolMap>()->table().size() + 1);
  if (mode == Normal) {
    set->values()[0] = new WuxHThisObject(vm, vm->getGlobalObject(), varSet);
  } else {
    set->values()[0] = *env.as<WuxHEnvironment>()->getParent().as<WuxHEnvironment>()->getThisRef();
  }
  return std::make_unique<WuxCommandThunk>(std::move(body), source.desc, env);
}

WuxFunctionCompContext::WuxFunctionCompContext(WuxCompContext& enclosing, int nparams)
    : WuxCompContext(enclosing.vm, enclosing.source, enclosing.errors, enclosing.mode),
      nparams(nparams),
      outerEnv(enclosing.environment()) {
  variables = new WuxHSymbolMap(vm, 0, 1.3);
}

std::unique_ptr<WuxFunctionThunk> WuxFunctionCompContext::makeFunctionThunk(WuxRStmtPtr body) {
  return std::make_unique<WuxFunctionThunk>(std::move(body), nparams, source.desc, variables, outerEnv);
}
