// Helpers of the set and collection-operator node classes: the parenthesised base-type argument of
// the class-declaring macros and the classes that exist only as a run-time type index.
#pragma once

#include "kiv/expr_node.h"
#include "kiv/set_expr.h"

// The type T of a parenthesised type argument (T) of a macro, written as void (T).
template <class Signature>
struct KivParenthesisedType;
template <class T>
struct KivParenthesisedType<void(T)> {
  using Type = T;
};

// A class that exists only as a run-time type index (the evaluator registers extractors under it).
#define KIV_TYPE_INDEX_ONLY_CLASS(Class, Base) \
  class Class : public Base {                  \
    KIV_RTTI_DECLARE(Class)                    \
  public:                                      \
    Class() = delete;                          \
  };
