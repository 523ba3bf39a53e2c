// Support of the type checker: type comparisons, and guards (a scope pushed for the life of the
// guard, a variable restored when the guard leaves, an action run when it leaves).
#pragma once

#include <cstring>

#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

// The same type: the same object, or the same name.
inline bool KivQelSameType(const KivQelType* a, const KivQelType* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a->getName(), b->getName()) == 0);
}

// The innermost item type of an array type, or the type itself.
inline const KivQelType* KivQelInnermostType(const KivQelType* t) {
  return t->isArray() ? t->asArray()->getInnermostItemType() : t;
}

class KivQelCheckScope {
public:
  explicit KivQelCheckScope(KivQelTypeChecker& checker) : checker_(checker) { checker_.pushScope(); }
  ~KivQelCheckScope() { checker_.popScope(); }
  KivQelCheckScope(const KivQelCheckScope&) = delete;
  KivQelCheckScope& operator=(const KivQelCheckScope&) = delete;
  KivQelTypeChecker::Scope* operator->() const { return checker_.scope(); }

private:
  KivQelTypeChecker& checker_;
};

template <class T>
class KivQelRestore {
public:
  KivQelRestore(T& variable, T value) : variable_(variable), saved_(variable) { variable_ = value; }
  ~KivQelRestore() { variable_ = saved_; }
  KivQelRestore(const KivQelRestore&) = delete;
  KivQelRestore& operator=(const KivQelRestore&) = delete;

private:
  T& variable_;
  T saved_;
};

template <class F>
class KivQelFinally {
public:
  explicit KivQelFinally(F f) : f_(f) {}
  ~KivQelFinally() { f_(); }
  KivQelFinally(const KivQelFinally&) = delete;
  KivQelFinally& operator=(const KivQelFinally&) = delete;

private:
  F f_;
};
