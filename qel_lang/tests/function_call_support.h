// Calling the built-in functions in tests: argument values of the plain kinds, and a call of the
// overload of a name and argument types through a factory.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "kivqel/private/function.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/signature.h"
#include "kivqel/value.h"

inline KivQelValue integer(KivInt i) {
  KivQelValue v;
  v.setInt(i);
  return v;
}

inline KivQelValue number(KivNum n) {
  KivQelValue v;
  v.setNum(n);
  return v;
}

inline KivQelValue text(const char* t) {
  KivQelValue v;
  v.setText(t);
  return v;
}

// Calls the overload of that name and argument types on the values.
inline KivQelValue callFunction(KivEnvI* env, KivQelMadrigoFactory& factory, const char* name, const char* types,
                                std::initializer_list<KivQelValue> values) {
  KivQelSignature signature(env);
  KivQelParseSignature(signature, types);
  const KivQelFunction* f = KivQelGetFunctionTable(env)->find(KivQelFunctionId(name, signature));
  EXPECT_NE(f, nullptr) << name << "(" << types << ")";
  KivQelValueList args(env);
  for (const KivQelValue& v : values) args.add(v);
  KivQelValue result;
  return f->call(result, factory, args);
}
