// The calls of the built-in classes: each family file defines the call of every class it
// implements (KivQelBuiltinCall<KivQelBuiltins::...>::call); the declarations below, one per class of
// the registry, are what the registry rows refer to.
#pragma once

#include <type_traits>

#include "kiv/number.h"
#include "kivqel/private/builtin_classes.h"
#include "kivqel/private/function.h"
#include "kivqel/value.h"

class KivRtti;
class KivRttiEnvObjectI;

// The result holding the object, its type and location left null.
inline KivQelValue& KivQelObjectResult(KivQelValue& result, KivRttiEnvObjectI* object) {
  result = KivQelValue();
  result.setObject(object);
  return result;
}

#include "functions/function_registry.def"

// The declarations of the calls, one per class of the registry.
#define KIV_QEL_DECLARE_CALL(cls, ...) \
  template <>                          \
  const KivQelCall KivQelBuiltinCall<KivQelBuiltins::cls>::call;
KIV_QEL_FUNCTIONS(KIV_QEL_DECLARE_CALL)
#undef KIV_QEL_DECLARE_CALL

// Defines the call of the built-in class Class (a type of KivQelBuiltins) as the call that follows it.
#define KIV_QEL_BUILTIN_CALL(Class, ...) \
  template <>                            \
  const KivQelCall KivQelBuiltinCall<Class>::call = __VA_ARGS__

// The call of the one-argument numeric families: an object argument goes to Build, a datum to
// Evaluate. The integer family (Datum KivInt) truncates a number toward zero (clamped to the
// integer limits), the float family
// (Datum KivNum) converts an integer. Both write the result record; its type and location stay null.
template <class Datum, void (*Evaluate)(KivQelValue& result, KivQelMadrigoFactory& factory, Datum datum),
          void (*Build)(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValue& object)>
KivQelValue& KivQelUnaryNumericCall(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                                    const KivQelValueList& args) {
  KivQelValue argument = args.get(0);
  result = KivQelValue();
  if (argument.getKind() == KivQelValue::Object) {
    Build(result, factory, argument);
  } else if (argument.getKind() == KivQelValue::Integer) {
    Evaluate(result, factory, static_cast<Datum>(argument.getInt()));
  } else if constexpr (std::is_same_v<Datum, KivInt>) {
    Evaluate(result, factory, KivClampToInt(argument.getNum()));
  } else {
    Evaluate(result, factory, argument.getNum());
  }
  return result;
}
