#include "kivqel/private/predefined_types.h"

#include "kivqel/private/operator.h"

// Scalars.
const KivQelPredefinedType KivQelTypeVoid("void");
const KivQelPredefinedType KivQelTypeBoolean("boolean");
const KivQelPredefinedType KivQelTypeInt("int");
const KivQelPredefinedType KivQelTypeIntPlus("int+");
const KivQelPredefinedType KivQelTypeFloat("float");
const KivQelPredefinedType KivQelTypeFloatPlus("float+");
const KivQelPredefinedType KivQelTypeString("string");
const KivQelPredefinedType KivQelTypeConstraint("constraint");
const KivQelPredefinedType KivQelTypeInterval("interval");
const KivQelPredefinedType KivQelTypeSequence("sequence");
const KivQelPredefinedType KivQelTypeJoker("*");
const KivQelPredefinedType KivQelTypeError("ERROR");
const KivQelPredefinedType KivQelTypeTemplate("template");

// Ranges.
const KivQelRangeType KivQelTypeRange("range", &KivQelTypeInt, false);
const KivQelRangeType KivQelTypeOpenRange("range*", &KivQelTypeInt, true);
const KivQelRangeType KivQelTypeFloatRange("range float", &KivQelTypeFloat, false);

// Decision types.
const KivQelDecisionVarType KivQelTypeDvarInt("dvar int", &KivQelTypeInt, false);
const KivQelDecisionVarType KivQelTypeDvarIntPlus("dvar int+", &KivQelTypeIntPlus, false);
const KivQelDecisionVarType KivQelTypeDvarFloat("dvar float", &KivQelTypeFloat, false);
const KivQelDecisionVarType KivQelTypeDvarFloatPlus("dvar float+", &KivQelTypeFloatPlus, false);
const KivQelDecisionVarType KivQelTypeDvarBoolean("dvar boolean", &KivQelTypeBoolean, false);
const KivQelDecisionVarType KivQelTypeDvarInterval("dvar interval", &KivQelTypeInterval, false);
const KivQelDecisionVarType KivQelTypeDvarSequence("dvar sequence", &KivQelTypeSequence, false);
const KivQelDecisionVarType KivQelTypeDexprInt("dexpr int", &KivQelTypeInt, true);
const KivQelDecisionVarType KivQelTypeDexprFloat("dexpr float", &KivQelTypeFloat, true);

// Function types.
const KivQelFunctionType KivQelTypeUserFunction("userFunction", nullptr);
const KivQelFunctionType KivQelTypePwlFunction("pwlFunction", "InvokePwlFunction");
const KivQelFunctionType KivQelTypeStepFunction("stepFunction", "InvokePwlFunction");
const KivQelFunctionType KivQelTypeCumulFunction("cumulFunction", nullptr);
const KivQelFunctionType KivQelTypeStateFunction("stateFunction", nullptr);

// Schema, joker and set types.
const KivQelSchemaType KivQelTypeSchema("schema type");
const KivQelJokerTupleType KivQelTypeJokerTuple("<*>");
const KivQelJokerSetType KivQelTypeJokerSet("{*}", &KivQelTypeJoker);
const KivQelSetType KivQelTypeIntSet("{int}", &KivQelTypeInt);
const KivQelSetType KivQelTypeFloatSet("{float}", &KivQelTypeFloat);
const KivQelSetType KivQelTypeStringSet("{string}", &KivQelTypeString);
const KivQelSetType KivQelTypeTupleSet("{tuple-type}", &KivQelTypeJokerTuple);

// Arrays.
const KivQelArrayType KivQelTypeIntArray("int[]", &KivQelTypeInt, &KivQelTypeJoker, nullptr);
const KivQelArrayType KivQelTypeFloatArray("float[]", &KivQelTypeFloat, &KivQelTypeJoker, nullptr);
const KivQelArrayType KivQelTypeConstraintArray("constraint[]", &KivQelTypeConstraint, &KivQelTypeJoker, nullptr);
const KivQelArrayType KivQelTypeRangeIndexedArray("*[range]", &KivQelTypeJoker, &KivQelTypeRange, nullptr);
const KivQelArrayType KivQelTypeIntArrayAnyDim("int[ ]", &KivQelTypeJoker, &KivQelTypeJoker, &KivQelTypeInt);
const KivQelArrayType KivQelTypeIntervalArrayAnyDim("interval[ ]", &KivQelTypeJoker, &KivQelTypeJoker,
                                                    &KivQelTypeInterval);
const KivQelArrayType KivQelTypeDvarIntArrayAnyDim("dvar int[ ]", &KivQelTypeJoker, &KivQelTypeJoker,
                                                   &KivQelTypeDvarInt);
const KivQelArrayType KivQelTypeDvarFloatArrayAnyDim("dvar float[ ]", &KivQelTypeJoker, &KivQelTypeJoker,
                                                     &KivQelTypeDvarFloat);
const KivQelArrayType KivQelTypeDvarIntervalArrayAnyDim("dvar interval[ ]", &KivQelTypeJoker, &KivQelTypeJoker,
                                                        &KivQelTypeDvarInterval);
const KivQelArrayType KivQelTypeDexprIntArrayAnyDim("dexpr int[ ]", &KivQelTypeJoker, &KivQelTypeJoker,
                                                    &KivQelTypeDexprInt);

// Operators.
const KivQelPredefinedOperator KivQelOpPlus("+");
const KivQelPredefinedOperator KivQelOpMinus("-");
const KivQelPredefinedOperator KivQelOpNegate("-");
const KivQelPredefinedOperator KivQelOpTimes("*");
const KivQelPredefinedOperator KivQelOpDivide("/");
const KivQelPredefinedOperator KivQelOpDiv("DIV");
const KivQelPredefinedOperator KivQelOpMod("MOD");
const KivQelPredefinedOperator KivQelOpPercent("%");
const KivQelPredefinedOperator KivQelOpPower("^");
const KivQelPredefinedOperator KivQelOpEq("==");
const KivQelPredefinedOperator KivQelOpNe("!=");
const KivQelPredefinedOperator KivQelOpLe("<=");
const KivQelPredefinedOperator KivQelOpLt("<");
const KivQelPredefinedOperator KivQelOpGe(">=");
const KivQelPredefinedOperator KivQelOpGt(">");
const KivQelPredefinedOperator KivQelOpAnd("&&");
const KivQelPredefinedOperator KivQelOpOr("||");
const KivQelPredefinedOperator KivQelOpNot("!");
const KivQelPredefinedOperator KivQelOpImply("=>");
const KivQelPredefinedOperator KivQelOpConditional("?:");
const KivQelPredefinedOperator KivQelOpIn("IN");
const KivQelPredefinedOperator KivQelOpNotIn("NOTIN");
const KivQelPredefinedOperator KivQelOpUnion("UNION");
const KivQelPredefinedOperator KivQelOpInter("INTER");
const KivQelPredefinedOperator KivQelOpDiff("DIFF");
const KivQelPredefinedOperator KivQelOpSymDiff("SYMDIFF");
const KivQelPredefinedOperator KivQelOpSum("SUM");
const KivQelPredefinedOperator KivQelOpProd("PROD");
const KivQelPredefinedOperator KivQelOpMin("MIN");
const KivQelPredefinedOperator KivQelOpMax("MAX");
const KivQelPredefinedOperator KivQelOpAggAnd("AND");
const KivQelPredefinedOperator KivQelOpAggOr("OR");
const KivQelPredefinedOperator KivQelOpForall("FORALL");
const KivQelPredefinedOperator KivQelOpAll("ALL");
const KivQelPredefinedOperator KivQelOpRangeLeLe("<=.<=");
const KivQelPredefinedOperator KivQelOpRangeLeLt("<=.<");
const KivQelPredefinedOperator KivQelOpRangeLtLe("<.<=");
const KivQelPredefinedOperator KivQelOpRangeLtLt("<.<");
const KivQelPredefinedOperator KivQelOpRangeGeGe(">=.>=");
const KivQelPredefinedOperator KivQelOpRangeGeGt(">=.>");
const KivQelPredefinedOperator KivQelOpRangeGtGe(">.>=");
const KivQelPredefinedOperator KivQelOpRangeGtGt(">.>");
const KivQelPredefinedOperator KivQelOpNoRange("NO-RANGE-OP");
