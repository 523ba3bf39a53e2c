// The built-in functions and operators of the language: one object per overload, with its identity
// (language name and argument types), its declared result type, the result type of a call for the
// type checker and the call itself for model generation.
#pragma once

#include <string>

#include "kiv/memory.h"
#include "kivqel/private/builtin_classes.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/simple_array.h"
#include "kivqel/value.h"

class KivQelMadrigoFactory;
class KivQelType;

// The argument values of one call, in argument order.
class KivQelValueList : public KivEnvObjectI {
public:
  explicit KivQelValueList(KivEnvI* env) : KivEnvObjectI(env), values_(new (env) SimpleArrayI<KivQelValue>(env)) {}
  ~KivQelValueList() override { delete values_; }
  KivQelValueList(const KivQelValueList&) = delete;
  KivQelValueList& operator=(const KivQelValueList&) = delete;

  KivInt getCount() const { return values_->getCount(); }
  // A copy of value i.
  KivQelValue get(KivInt i) const { return (*values_)[i]; }
  void add(const KivQelValue& value) { values_->add(value); }

private:
  SimpleArrayI<KivQelValue>* values_;
};

class KivQelFunction : public KivEnvObjectI {
public:
  // Copies the identity (the name is interned).
  KivQelFunction(KivEnvI* env, const KivQelFunctionId& id, const KivQelType* resultType);
  // An identity of that name whose signature is read from type names as KivQelParseSignature reads
  // them, made in place (the name is interned).
  KivQelFunction(KivEnvI* env, const char* name, const char* argumentTypes, const KivQelType* resultType);
  ~KivQelFunction() override;
  KivQelFunction(const KivQelFunction&) = delete;
  KivQelFunction& operator=(const KivQelFunction&) = delete;

  // The type of a call with these argument types; the predefined "ERROR" refuses the call.
  virtual const KivQelType* getResultType(const KivQelTypeList& types) const;
  // Fills the result from the argument values and returns it.
  virtual KivQelValue& call(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValueList& args) const = 0;

  const KivQelFunctionId& getId() const { return id_; }
  const char* getName() const { return id_.getName(); }
  const KivQelSignature& getSignature() const { return id_.getSignature(); }
  const KivQelType* getDeclaredResultType() const { return resultType_; }
  // The identity's text, ":" and the declared result type's name, e.g. operator+(int,int):int.
  std::string toString() const;

private:
  KivQelFunctionId id_;
  const KivQelType* resultType_;
};

// How a built-in overload computes the result type of a call.
enum class KivQelResultRule {
  Declared,              // the declared type
  BinInt,                // "dexpr int" when it yields decision expressions and an operand is a decision type
  BinNum,                // the same with "dexpr float"
  UnInt,                 // "dexpr int" when it yields decision expressions and the operand is a decision type
  UnNum,                 // the same with "dexpr float"
  Aggregate,             // the body (type 1) decides: a decision int or float body gives "dexpr int" / "dexpr float"
  TupleCompare,          // "boolean" when either tuple type accepts the other
  All,                   // an array comprehension over an integer range
  Conditional,           // the then-type when the else-type accepts it, else the else-type when it accepts it
  TupleSetOperator,      // type 0 when it accepts type 1, else type 1 when it accepts type 0
  SetAggregate,          // the body when it is a set
  InTuple,               // the set's items accept the tuple
  SetItemTuple,          // the set's item type when it accepts the tuple (also by key)
  SetItemNTuple,         // the set's item type when it accepts the tuple
  OrdTuple,              // "int" when the set's items accept the tuple (also by key)
  SetItemType,           // the item type of the set (type 0)
  ItemTuple,             // the item type of the set (type 0)
  ItemKeyTuple,          // the set's tuple type when its key tuple matches type 1
  Element,               // the innermost item type of the array when it is int or float data or dvar
  AppendScalars,         // scalars of one type: "dvar int[ ]" or "int[]"
  AppendArrayScalars,    // an array then scalars: type 0
  FirstArgument,         // type 0
  TransitionMatrix,      // the matrix must be a set of transition tuples
  WholeArrays,           // no array argument may be one dimension of a larger array
  IntervalMaps,          // the arrays read whole; with an index array, the first array indexed by integers
  PwlFunction,           // the declared type when type 0 is a step or piecewise-linear function type
  ConditionalPwl,        // the then-type (1) when it is a function type of the else-type's (2) name
  Inverse,               // the first array whole, both indexed by integers (the second one's nesting not tested)
  Lex,                   // both arrays whole, the first one's indexer accepting the second one's
  Pack,                  // three whole arrays, loads indexed by integers, weights not decision variables
  Table,                 // as many arguments as the tuple set (type 0) has columns, plus the set
  DataOnly,              // the declared type when no argument of the three is a decision type, else "ERROR"
  TimeFunction,          // the declared type when type 0 is a cumul or state function
  TimeFunctionOverData,  // TimeFunction, and no argument declared "int" is a decision type
  OverData,              // the declared type when no argument declared "int" is a decision type
};

class KivQelBuiltinFunction;

// The call of one built-in class: reads the arguments, fills and returns the result.
using KivQelCall = KivQelValue& (*)(const KivQelBuiltinFunction& function, KivQelValue& result,
                                    KivQelMadrigoFactory& factory, const KivQelValueList& args);

// The call of the built-in class Class, defined by the family file that implements the class. Every
// class of the registry has its call declared (functions/function_calls.h) and the registry rows
// refer to it, so a class that no family implements fails the link.
template <class Class>
struct KivQelBuiltinCall {
  static const KivQelCall call;
};

// One row of the built-in registry.
struct KivQelFunctionRow {
  const char* className;
  KivQelClassKey classKey;
  const KivQelCall* call;
  const char* name;
  KivQelResultRule rule;
  int yieldsDecisionExpression;
  const char* argumentTypes;
  const char* resultType;
};

// The call of a class of the registry, or null for a key no row has.
KivQelCall KivQelFindCall(KivQelClassKey classKey);

// A built-in overload made from its registry row.
class KivQelBuiltinFunction : public KivQelFunction {
public:
  // The signature and result type are read from the row's type names.
  KivQelBuiltinFunction(KivEnvI* env, const KivQelFunctionRow& row);
  ~KivQelBuiltinFunction() override;

  const KivQelType* getResultType(const KivQelTypeList& types) const override;
  KivQelValue& call(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValueList& args) const override;

  const char* getClassName() const { return row_->className; }
  bool yieldsDecisionExpression() const { return row_->yieldsDecisionExpression != 0; }
  const KivQelFunctionRow& getRow() const { return *row_; }

private:
  const KivQelFunctionRow* row_;
};

// The rows of the registry, in registration order.
const KivQelFunctionRow* KivQelFunctionRows(KivInt* count);
// The predefined type printed with that name; KivQelInternal for an unknown name.
const KivQelType* KivQelPredefinedTypeByName(const char* name);
// A signature from type names separated by ","; a trailing "..." makes it variadic.
void KivQelParseSignature(KivQelSignature& signature, const char* text);
