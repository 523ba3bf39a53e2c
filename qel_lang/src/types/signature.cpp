/*
 * Holds ordered lists of operand types, decides whether a declared list accepts the one of a call,
 * and prints lists and function identifiers as text. The constructors fill an array through
 * newTypes and the destructor deletes it, while the types in it are only pointed to. Matching goes
 * position by position, the declared type being asked whether it is assignable from the call's
 * type. An identifier pairs an interned name with its own signature, and an operator builds one
 * from its symbol.
 */
#include "kivqel/private/signature.h"

#include <initializer_list>

#include "kiv/env.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/type.h"

namespace {

KivArrayI* newTypes(KivEnvI* env, std::initializer_list<const KivQelType*> types) {
  auto* array = new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8);
  for (const KivQelType* t : types) array->add(const_cast<KivQelType*>(t));
  return array;
}

}  // namespace

KivQelSignature::KivQelSignature(KivEnvI* env) : KivEnvObjectI(env), types_(newTypes(env, {})) {}

KivQelSignature::KivQelSignature(KivEnvI* env, const KivQelType* t1)
    : KivEnvObjectI(env), types_(newTypes(env, {t1})) {}

KivQelSignature::KivQelSignature(KivEnvI* env, const KivQelType* t1, const KivQelType* t2)
    : KivEnvObjectI(env), types_(newTypes(env, {t1, t2})) {}

KivQelSignature::KivQelSignature(KivEnvI* env, const KivQelType* t1, const KivQelType* t2, const KivQelType* t3)
    : KivEnvObjectI(env), types_(newTypes(env, {t1, t2, t3})) {}

// The copy gets an array of its own because each destructor deletes types_; a shared array would
// be freed twice. The types themselves stay shared.
KivQelSignature::KivQelSignature(const KivQelSignature& other)
    : KivEnvObjectI(other.env_),
      types_(new (other.env_->getAllocator()) KivArrayI(other.env_->getAllocator(), *other.types_)),
      variadic_(other.variadic_),
      flag_(other.flag_) {}

KivQelSignature::~KivQelSignature() { delete types_; }

std::string KivQelSignature::toString() const {
  std::string text = "(";
  for (KivInt i = 0; i < getCount(); ++i) {
    if (i > 0) text += ",";
    text += getType(i)->getName();
  }
  if (isVariadic()) text += ", ...";
  text += ")";
  return text;
}

bool KivQelSignature::accepts(const KivQelSignature& call) const {
  if (&call == this) return true;
  KivInt n = getCount();
  KivInt m = call.getCount();
  if (!isVariadic()) {
    if (call.isVariadic() || n != m) return false;
    for (KivInt i = 0; i < n; ++i)
      if (!getType(i)->isAssignableFrom(call.getType(i))) return false;
    return true;
  }
  // The last declared type repeats and needs at least one argument. With two declared types and a
  // call of three, the first loop checks position 0 and the last loop checks positions 1 and 2
  // against the last type.
  if (n == 0 || m < n) return false;
  for (KivInt i = 0; i + 1 < n; ++i)
    if (!getType(i)->isAssignableFrom(call.getType(i))) return false;
  const KivQelType* last = getType(n - 1);
  if (call.isVariadic()) return last->isAssignableFrom(call.getType(n - 1));
  for (KivInt i = n - 1; i < m; ++i)
    if (!last->isAssignableFrom(call.getType(i))) return false;
  return true;
}

KivQelFunctionId::KivQelFunctionId(const char* name, const KivQelSignature& signature)
    : KivEnvObjectI(signature.getEnv()), name_(signature.getEnv()->intern(name)), signature_(signature) {}

KivQelFunctionId::~KivQelFunctionId() = default;

const char* KivQelFunctionId::internName(KivEnvI* env, const char* name) { return env->intern(name); }

std::string KivQelFunctionId::toString() const { return std::string(name_) + signature_.toString(); }

KivQelTypeList::KivQelTypeList(KivEnvI* env)
    : KivEnvObjectI(env), types_(new (env) SimpleArrayPtrI<const KivQelType>(env)) {}

KivQelTypeList::KivQelTypeList(KivEnvI* env, const KivQelType* t1, const KivQelType* t2) : KivQelTypeList(env) {
  add(t1);
  add(t2);
}

KivQelTypeList::KivQelTypeList(KivEnvI* env, const KivQelType* t1, const KivQelType* t2, const KivQelType* t3)
    : KivQelTypeList(env) {
  add(t1);
  add(t2);
  add(t3);
}

KivQelTypeList::~KivQelTypeList() { delete types_; }

// ---- operators ----------------------------------------------------------------------------------

KivQelOperator::~KivQelOperator() = default;

// Constructs into the caller's storage, which must be large enough and aligned for a
// KivQelFunctionId; the object is ended by its destructor, not by delete. The local string may go
// away on return, since the identifier keeps the interned name.
KivQelFunctionId* KivQelOperator::getFunctionId(void* out, const KivQelSignature& signature) const {
  std::string name = std::string("operator") + text_;
  return ::new (out) KivQelFunctionId(name.c_str(), signature);
}

KivQelPredefinedOperator::~KivQelPredefinedOperator() = default;
