// Elements of a generated model, as the model object, the data sources and the scripts read them:
// typed questions about one named value. Element type codes (getElementType): 1 int, 2 float,
// 3 string, 4 tuple, 5-12 arrays of float, int, string, tuple, float set, int set, string set,
// tuple set, 13-16 sets of float, int, string, tuple, 17 float range, 18 int range, 19 tuple
// schema, 20 constraint, 21 array of constraints, 22 template, 23 interval, 24 sequence,
// 25 function, 26 cumul function, 27 state function, 28-32 arrays of intervals, sequences,
// functions, cumul functions, state functions; 0 any other type.
#pragma once

#include "kiv/collection_handles.h"
#include "kiv/constraint.h"
#include "kiv/map_handles.h"
#include "kiv/ranges.h"
#include "kiv/rtti.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/types.h"
#include "kiv/variables.h"
#include "kivqel/value.h"

class KivQelDataSerializerI;
class KivQelLocationI;

// The typed accessors an element class overrides (the value kinds, then the decision and
// scheduling ones).
#define KIV_QEL_ELEMENT_VALUE_ACCESSORS                    \
  KivNum asNum() const override;                           \
  KivInt asInt() const override;                           \
  const char* asString() const override;                   \
  KivTuple asTuple() const override;                       \
  KivNumMap asNumMap() const override;                     \
  KivIntMap asIntMap() const override;                     \
  KivSymbolMap asStringMap() const override;               \
  KivExtractableMap asTupleMap() const override;           \
  KivNumCollectionMap asNumSetMap() const override;        \
  KivIntCollectionMap asIntSetMap() const override;        \
  KivAnyCollectionMap asStringSetMap() const override;     \
  KivExtractableMap asTupleSetMap() const override;        \
  KivNumSet asNumSet() const override;                     \
  KivIntSet asIntSet() const override;                     \
  KivDiscreteDataCollection asCollection() const override; \
  KivSymbolSet asStringSet() const override;               \
  KivTupleSet asTupleSet() const override;                 \
  KivNumRange asNumRange() const override;                 \
  KivIntRange asIntRange() const override;                 \
  KivTupleSchema asTupleSchema() const override;           \
  KivConstraint asConstraint() const override;             \
  KivExtractableMap asConstraintMap() const override;
#define KIV_QEL_ELEMENT_DECISION_ACCESSORS                       \
  KivNumVar asNumVar() const override;                           \
  KivIntVar asIntVar() const override;                           \
  KivNumExprArg asDecisionExpression() const override;           \
  KivIntExprArg asIntDecisionExpression() const override;        \
  KivExtractableMap asNumVarMap() const override;                \
  KivExtractableMap asIntVarMap() const override;                \
  KivExtractableMap asNumDecisionExpressionMap() const override; \
  KivExtractableMap asIntDecisionExpressionMap() const override; \
  KivExtractableI* asTemplate() const override;                  \
  KivNumVarArray asVarArray() const override;                    \
  KivExtractableI* asInterval() const override;                  \
  KivExtractableMap asIntervalMap() const override;              \
  KivExtractableI* asSequence() const override;                  \
  KivExtractableMap asSequenceMap() const override;              \
  KivExtractableI* asFunction() const override;                  \
  KivExtractableMap asFunctionMap() const override;              \
  KivExtractableI* asCumulFunction() const override;             \
  KivExtractableMap asCumulFunctionMap() const override;         \
  KivExtractableI* asStateFunction() const override;             \
  KivExtractableMap asStateFunctionMap() const override;

class KivQelElementI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelElementI)
public:
  explicit KivQelElementI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelElementI() override;

  virtual const char* getName() const = 0;
  virtual KivInt getElementType() const = 0;
  virtual const KivQelLocationI* getLocation() const = 0;
  virtual KivNum asNum() const = 0;
  virtual KivInt asInt() const = 0;
  virtual const char* asString() const = 0;
  virtual KivTuple asTuple() const = 0;
  virtual KivNumMap asNumMap() const = 0;
  virtual KivIntMap asIntMap() const = 0;
  virtual KivSymbolMap asStringMap() const = 0;
  virtual KivExtractableMap asTupleMap() const = 0;
  virtual KivNumCollectionMap asNumSetMap() const = 0;
  virtual KivIntCollectionMap asIntSetMap() const = 0;
  virtual KivAnyCollectionMap asStringSetMap() const = 0;
  virtual KivExtractableMap asTupleSetMap() const = 0;
  virtual KivNumSet asNumSet() const = 0;
  virtual KivIntSet asIntSet() const = 0;
  virtual KivDiscreteDataCollection asCollection() const = 0;
  virtual KivSymbolSet asStringSet() const = 0;
  virtual KivTupleSet asTupleSet() const = 0;
  virtual KivNumRange asNumRange() const = 0;
  virtual KivIntRange asIntRange() const = 0;
  virtual KivTupleSchema asTupleSchema() const = 0;
  virtual KivConstraint asConstraint() const = 0;
  virtual KivExtractableMap asConstraintMap() const = 0;
  virtual bool isDecisionVariable() const = 0;
  virtual bool isArray() const = 0;
  virtual bool isSet() const = 0;
  virtual bool isDecisionExpression() const = 0;
  virtual bool isExternalData() const = 0;
  virtual bool isDecisionExpressionName() const = 0;
  virtual bool isPostProcessing() const = 0;
  virtual KivNumVar asNumVar() const = 0;
  virtual KivIntVar asIntVar() const = 0;
  virtual KivNumExprArg asDecisionExpression() const = 0;
  virtual KivIntExprArg asIntDecisionExpression() const = 0;
  virtual KivExtractableMap asNumVarMap() const = 0;
  virtual KivExtractableMap asIntVarMap() const = 0;
  virtual KivExtractableMap asNumDecisionExpressionMap() const = 0;
  virtual KivExtractableMap asIntDecisionExpressionMap() const = 0;
  virtual KivExtractableI* asTemplate() const = 0;
  // A new flat array of the variables of the element's map, in the map's order (the caller ends it).
  virtual KivNumVarArray asVarArray() const = 0;
  // Scheduling elements: the held objects.
  virtual KivExtractableI* asInterval() const = 0;
  virtual KivExtractableMap asIntervalMap() const = 0;
  virtual KivExtractableI* asSequence() const = 0;
  virtual KivExtractableMap asSequenceMap() const = 0;
  virtual KivExtractableI* asFunction() const = 0;
  virtual KivExtractableMap asFunctionMap() const = 0;
  virtual KivExtractableI* asCumulFunction() const = 0;
  virtual KivExtractableMap asCumulFunctionMap() const = 0;
  virtual KivExtractableI* asStateFunction() const = 0;
  virtual KivExtractableMap asStateFunctionMap() const = 0;
  // The element's value record; no value here.
  virtual KivQelValue getValue() const;

  // The selections of solution printing and data exports: a decision variable (or array of them)
  // that is not internal; a decision expression; data the model defined itself.
  virtual bool isDecisionVariableElement() const;
  virtual bool isDecisionExpressionElement() const;
  virtual bool isInternalData() const;
  // Writes the element's value in data syntax on the serializer's stream.
  virtual void serialize(KivQelDataSerializerI& serializer) const;
  // The value part of the element's data statement: here the serializer's element value writer,
  // which reads the element through its accessors.
  virtual void writeData(KivQelDataSerializerI& serializer) const;
};

// Walks elements: ok while a current element exists, next moves on, get answers the current one.
// Filed with the environment's destroyables: an iterator nobody deleted ends with the environment.
class KivQelElementIteratorI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelElementIteratorI)
public:
  explicit KivQelElementIteratorI(KivEnvI* env) : KivDestroyableI(env) {}
  ~KivQelElementIteratorI() override;
  virtual bool ok() const = 0;
  virtual void next() = 0;
  virtual KivQelElementI* get() = 0;
};
