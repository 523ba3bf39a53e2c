#include "kivqel/private/function_context.h"

#include <cstring>
#include <ostream>

#include "kiv/env.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/type.h"

namespace {

// Which contexts an entry of the registry file speaks for.
enum ContextMask : int { Eval = 1, Sorvo = 2, Cp = 4, PostEval = 8, Engine = Sorvo | Cp };
enum EntrySet : int { Allowed, Denied };

struct DeniedName {
  const char* name;
  int contexts;
};

struct ContextEntry {
  int contexts;
  EntrySet set;
  const char* name;
  const char* argumentTypes;
};

#include "functions/function_registry.def"

const DeniedName DeniedNames[] = {
#define KIV_QEL_DENIED_NAME(name, contexts) {name, contexts},
    KIV_QEL_DENIED_NAMES(KIV_QEL_DENIED_NAME)
#undef KIV_QEL_DENIED_NAME
};

const ContextEntry ContextEntries[] = {
#define KIV_QEL_CONTEXT_ENTRY(context, set, name, types) {context, set, name, types},
    KIV_QEL_CONTEXT_ENTRIES(KIV_QEL_CONTEXT_ENTRY)
#undef KIV_QEL_CONTEXT_ENTRY
};

// Fills the sets of a context from the registry file's entries for that context.
void fill(KivQelFunctionContext& context, int mask) {
  KivEnvI* env = context.getEnv();
  for (const DeniedName& d : DeniedNames)
    if ((d.contexts & mask) != 0) context.deniedNames().add(env->intern(d.name));
  for (const ContextEntry& e : ContextEntries) {
    if ((e.contexts & mask) == 0) continue;
    KivQelSignature signature(env);
    KivQelParseSignature(signature, e.argumentTypes);
    auto* id = new (env) KivQelFunctionId(e.name, signature);
    (e.set == Allowed ? context.allowed() : context.denied()).add(id);
  }
}

bool isDecisionType(const KivQelType* type) { return type != nullptr && type->isDecisionVariable(); }

}  // namespace

KivQelFunctionContext::KivQelFunctionContext(const char* name, KivQelFunctionTable* table)
    : KivEnvObjectI(table->getEnv()),
      name_(table->getEnv()->intern(name)),
      table_(table),
      allowed_(new (table->getEnv()->getAllocator()) KivQelFunctionIdSet(table->getEnv())),
      denied_(new (table->getEnv()->getAllocator()) KivQelFunctionIdSet(table->getEnv())),
      deniedNames_(new (table->getEnv()->getAllocator()) KivQelFunctionNameSet(table->getEnv())) {}

KivQelFunctionContext::~KivQelFunctionContext() {
  deniedNames_->clear();
  delete deniedNames_;
  delete denied_;
  delete allowed_;
}

bool KivQelFunctionContext::accepts(const KivQelFunctionId& id) const {
  return isAllowed(id) && table_->find(id) != nullptr;
}

DefaultFunctionContext::~DefaultFunctionContext() = default;
bool DefaultFunctionContext::isAllowed(const KivQelFunctionId&) const { return true; }
bool DefaultFunctionContext::supportsDecisionType(const KivQelType*) const { return false; }
bool DefaultFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType*) const { return true; }
bool DefaultFunctionContext::allowsDecisionUse() const { return false; }

std::ostream& DefaultFunctionContext::print(std::ostream& out) const {
  return out << "FunctionContext " << getName() << std::endl;
}

DefinedFunctionContext::~DefinedFunctionContext() = default;

bool DefinedFunctionContext::isAllowed(const KivQelFunctionId& id) const {
  if (allowed().containsMatch(id)) return true;
  if (deniedNames().contains(id.getName())) return false;
  if (denied().containsMatch(id)) return false;
  return DefaultFunctionContext::isAllowed(id);
}

std::ostream& DefinedFunctionContext::print(std::ostream& out) const {
  out << "----- FunctionContext START " << getName() << std::endl;
  DefaultFunctionContext::print(out);
  denied().dump(out, "denied");
  deniedNames().dump(out, "denied names");
  allowed().dump(out, "allowed");
  return out << "----- FunctionContext DONE  " << getName() << std::endl;
}

EvalFunctionContext::EvalFunctionContext(const char* name, KivQelFunctionTable* table)
    : DefinedFunctionContext(name, table) {
  fill(*this, Eval);
}

EvalFunctionContext::~EvalFunctionContext() = default;
bool EvalFunctionContext::supportsDecisionType(const KivQelType*) const { return false; }
bool EvalFunctionContext::allowsDecisionUse() const { return false; }

PostEvalFunctionContext::PostEvalFunctionContext(KivQelFunctionTable* table) : EvalFunctionContext("POSTEVAL", table) {
  fill(*this, PostEval);
}

PostEvalFunctionContext::~PostEvalFunctionContext() = default;
bool PostEvalFunctionContext::allowsDecisionUse() const { return true; }

SorvoFunctionContext::SorvoFunctionContext(KivQelFunctionTable* table) : DefinedFunctionContext("SORVO", table) {
  fill(*this, Sorvo);
}

SorvoFunctionContext::~SorvoFunctionContext() = default;
bool SorvoFunctionContext::supportsDecisionType(const KivQelType*) const { return true; }
bool SorvoFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType* indexType) const {
  return !isDecisionType(indexType);
}
bool SorvoFunctionContext::allowsDecisionUse() const { return true; }

CpFunctionContext::CpFunctionContext(KivQelFunctionTable* table) : DefinedFunctionContext("CP", table) {
  fill(*this, Cp);
}

CpFunctionContext::~CpFunctionContext() = default;
bool CpFunctionContext::supportsDecisionType(const KivQelType* type) const {
  return type->isInt() || type->isInterval() || type->isSequence();
}
bool CpFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType*) const { return true; }
bool CpFunctionContext::allowsDecisionUse() const { return true; }
