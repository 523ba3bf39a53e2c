// What the constraints and expressions that record the arguments of a language call share: the
// copy of a node over guarded copies of its counted arguments, and the header of their debugging
// display.
#pragma once

#include <ostream>
#include <type_traits>

#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"
#include "sched_operands.h"

namespace kiv_adv {

template <class T>
struct IsOperandRef : std::false_type {};
template <class T>
struct IsOperandRef<KivOperandRef<T>> : std::true_type {};

// A counted argument's copy in env, held by the guard until a node has taken its own reference.
template <class T>
KivOperandRef<T> countedCopy(KivEnvI* env, T* operand) {
  return KivOperandRef<T>(kiv_sched::copyOf(env, operand));
}

template <class Arg>
decltype(auto) argumentOf(Arg& argument) {
  if constexpr (IsOperandRef<std::remove_cv_t<Arg>>::value)
    return argument.get();
  else
    return (argument);
}

// A new Node in env built from the arguments (guards give their copies); once built, every guard
// lets its copy go without the release step, so that the copy keeps the node's reference only. On
// failure the guards release their copies.
template <class Node, class... Args>
KivExtractableI* buildHolding(KivEnvI* env, Args&... arguments) {
  KivExtractableI* node = new (env) Node(env, argumentOf(arguments)...);
  auto letGo = [](auto& argument) {
    if constexpr (IsOperandRef<std::remove_cv_t<std::remove_reference_t<decltype(argument)>>>::value) argument.letGo();
  };
  (letGo(arguments), ...);
  return node;
}

// The object's name, or else its id.
inline void writeNameOrId(std::ostream& os, const KivExtractableI* self) {
  if (const char* name = self->getName())
    os << name;
  else
    os << self->getId();
}

}  // namespace kiv_adv
