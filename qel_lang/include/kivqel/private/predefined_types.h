// The predefined type objects: static singletons without environment, shared read-only by every
// environment and compared by address.
#pragma once

#include "kivqel/private/type.h"

// Scalars.
extern const KivQelPredefinedType KivQelTypeVoid;
extern const KivQelPredefinedType KivQelTypeBoolean;
extern const KivQelPredefinedType KivQelTypeInt;
extern const KivQelPredefinedType KivQelTypeIntPlus;
extern const KivQelPredefinedType KivQelTypeFloat;
extern const KivQelPredefinedType KivQelTypeFloatPlus;
extern const KivQelPredefinedType KivQelTypeString;
extern const KivQelPredefinedType KivQelTypeConstraint;
extern const KivQelPredefinedType KivQelTypeInterval;
extern const KivQelPredefinedType KivQelTypeSequence;
extern const KivQelPredefinedType KivQelTypeJoker;  // "*"
extern const KivQelPredefinedType KivQelTypeError;  // "ERROR"
extern const KivQelPredefinedType KivQelTypeTemplate;

// Ranges.
extern const KivQelRangeType KivQelTypeRange;       // "range"
extern const KivQelRangeType KivQelTypeOpenRange;   // "range*"
extern const KivQelRangeType KivQelTypeFloatRange;  // "range float"

// Decision types.
extern const KivQelDecisionVarType KivQelTypeDvarInt;
extern const KivQelDecisionVarType KivQelTypeDvarIntPlus;
extern const KivQelDecisionVarType KivQelTypeDvarFloat;
extern const KivQelDecisionVarType KivQelTypeDvarFloatPlus;
extern const KivQelDecisionVarType KivQelTypeDvarBoolean;
extern const KivQelDecisionVarType KivQelTypeDvarInterval;
extern const KivQelDecisionVarType KivQelTypeDvarSequence;
extern const KivQelDecisionVarType KivQelTypeDexprInt;
extern const KivQelDecisionVarType KivQelTypeDexprFloat;

// Function types.
extern const KivQelFunctionType KivQelTypeUserFunction;
extern const KivQelFunctionType KivQelTypePwlFunction;
extern const KivQelFunctionType KivQelTypeStepFunction;
extern const KivQelFunctionType KivQelTypeCumulFunction;
extern const KivQelFunctionType KivQelTypeStateFunction;

// Schema, joker and set types.
extern const KivQelSchemaType KivQelTypeSchema;          // "schema type"
extern const KivQelJokerTupleType KivQelTypeJokerTuple;  // "<*>"
extern const KivQelJokerSetType KivQelTypeJokerSet;      // "{*}"
extern const KivQelSetType KivQelTypeIntSet;             // "{int}"
extern const KivQelSetType KivQelTypeFloatSet;           // "{float}"
extern const KivQelSetType KivQelTypeStringSet;          // "{string}"
extern const KivQelSetType KivQelTypeTupleSet;           // "{tuple-type}"

// Array types ("int[]" one-dimensional, "int[ ]" of any dimension).
extern const KivQelArrayType KivQelTypeIntArray;                 // "int[]"
extern const KivQelArrayType KivQelTypeFloatArray;               // "float[]"
extern const KivQelArrayType KivQelTypeConstraintArray;          // "constraint[]"
extern const KivQelArrayType KivQelTypeRangeIndexedArray;        // "*[range]"
extern const KivQelArrayType KivQelTypeIntArrayAnyDim;           // "int[ ]"
extern const KivQelArrayType KivQelTypeIntervalArrayAnyDim;      // "interval[ ]"
extern const KivQelArrayType KivQelTypeDvarIntArrayAnyDim;       // "dvar int[ ]"
extern const KivQelArrayType KivQelTypeDvarFloatArrayAnyDim;     // "dvar float[ ]"
extern const KivQelArrayType KivQelTypeDvarIntervalArrayAnyDim;  // "dvar interval[ ]"
extern const KivQelArrayType KivQelTypeDexprIntArrayAnyDim;      // "dexpr int[ ]"
