// The guard of the walks of the syntax tree: they recurse once per level of nesting of the model
// text, which the parser bounds by its own stacks but not by the stack of the thread that walks.
// Every dispatch of a node or an expression to a visitor asks the guard first.
#pragma once

#include <cstdint>

#include "kiv/stack_reserve.h"
#include "kivqel/exception.h"

class KivQelExpression;
class KivQelNode;

// Raised by a walk that reaches the end of its thread's stack: "Expression nested too deeply to
// compile." at the node where it stopped.
class KivQelNestingTooDeep : public KivQelExceptionImpl {
public:
  explicit KivQelNestingTooDeep(const KivQelLocationI* location);
  KivQelNestingTooDeep(const KivQelNestingTooDeep&) = default;
  KivQelNestingTooDeep& operator=(const KivQelNestingTooDeep&) = delete;
  ~KivQelNestingTooDeep() override;
};

// The deepest nesting of tuple types (a tuple type declared over a tuple type ...), the depth to
// which the parser's stacks let a model text nest expressions: a declaration that would nest tuple
// types deeper ends in KivQelNestingTooDeep at its component. The walks of tuple types, schemas
// and tuple values stay within it.
inline constexpr std::int64_t KivQelTupleNestingLimit = 10000;

// The stack a walk leaves below its deepest dispatch (within the reserve of a small stack, its
// lowest quarter): room for the work of one level and for raising the error.
inline constexpr std::uintptr_t KivQelNestingStackMargin = std::uintptr_t{64} << 10;

// Raise KivQelNestingTooDeep at the location of the node, of the expression's node (unknown
// without one).
[[noreturn]] void KivQelRefuseNesting(const KivQelNode* node);
[[noreturn]] void KivQelRefuseNesting(const KivQelExpression* expression);

// The check of one dispatch of a node or an expression.
template <class Walked>
inline void KivQelCheckNestingRoom(const Walked* walked) {
  if (KivStackNearEnd(KivQelNestingStackMargin)) [[unlikely]]
    KivQelRefuseNesting(walked);
}
