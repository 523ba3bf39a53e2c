// Operation codes and type codes of the intermediate (La) model of the CP solver: the codes a La
// object carries in its flags word, their printed names and the usable-as relation of types.
#pragma once

#include <cstdint>

// Which La class an object is; also the function code of its catalog records.
enum ZovLaOpCode : std::uint8_t {
  ZovLaOp_No = 0, ZovLaOp_IntVar, ZovLaOp_FloatVar, ZovLaOp_IntArray, ZovLaOp_FloatArray, ZovLaOp_TupleSet,
  ZovLaOp_ObjectArray, ZovLaOp_Plus, ZovLaOp_Minus, ZovLaOp_UnaryMinus, ZovLaOp_Times, ZovLaOp_IntDiv,
  ZovLaOp_Mod, ZovLaOp_FloatDiv, ZovLaOp_Power, ZovLaOp_Equal, ZovLaOp_Diff, ZovLaOp_GreaterOrEqual,
  ZovLaOp_LessOrEqual, ZovLaOp_Greater, ZovLaOp_Less, ZovLaOp_Or, ZovLaOp_And, ZovLaOp_IfThen, ZovLaOp_Not,
  ZovLaOp_Constant, ZovLaOp_True, ZovLaOp_False, ZovLaOp_Abs, ZovLaOp_Square, ZovLaOp_BinaryMin,
  ZovLaOp_BinaryMax, ZovLaOp_Min, ZovLaOp_Max, ZovLaOp_Sum, ZovLaOp_ScalProd, ZovLaOp_GeneralScalProd,
  ZovLaOp_Count, ZovLaOp_IntElement, ZovLaOp_ObjectElement, ZovLaOp_FloatToInt, ZovLaOp_Ceil, ZovLaOp_Floor,
  ZovLaOp_Sgn, ZovLaOp_Round, ZovLaOp_Trunc, ZovLaOp_Exponent, ZovLaOp_Log, ZovLaOp_DistToInt, ZovLaOp_Fract,
  ZovLaOp_FloatElement, ZovLaOp_StandardDeviation, ZovLaOp_SlopePiecewiseLinear,
  ZovLaOp_CoordinatePiecewiseLinear, ZovLaOp_IntMember, ZovLaOp_NotMember, ZovLaOp_AllowedAssignments,
  ZovLaOp_ForbiddenAssignments, ZovLaOp_Inverse, ZovLaOp_Alldiff, ZovLaOp_CountDifferent, ZovLaOp_SubCircuit,
  ZovLaOp_Distance, ZovLaOp_AsymDistance, ZovLaOp_EqAsymDistance, ZovLaOp_MinDistance, ZovLaOp_MaxDistance,
  ZovLaOp_AllMinDistance, ZovLaOp_Distribute, ZovLaOp_Pack, ZovLaOp_Lexicographic, ZovLaOp_TableElement,
  ZovLaOp_Sequence, ZovLaOp_Abstraction, ZovLaOp_BoolAbstraction, ZovLaOp_Spread, ZovLaOp_EqualOrEscape,
  ZovLaOp_Strong, ZovLaOp_Range, ZovLaOp_NotRange, ZovLaOp_BinarySPEqual, ZovLaOp_PiecewiseLinear,
  ZovLaOp_Conditional, ZovLaOp_Objective, ZovLaOp_ExoticObject, ZovLaOp_IntervalVar, ZovLaOp_StepFunction,
  ZovLaOp_SegmentedFunction, ZovLaOp_TransitionMatrix, ZovLaOp_IntervalArray, ZovLaOp_IntervalVarArray,
  ZovLaOp_IntervalPresence, ZovLaOp_IntervalExpr, ZovLaOp_IntervalModuloExpr, ZovLaOp_SequenceVar,
  ZovLaOp_ConstCumulAtom, ZovLaOp_VarCumulAtom, ZovLaOp_CumulFunction, ZovLaOp_OverlapLength,
  ZovLaOp_StateFunction, ZovLaOp_IntervalEval, ZovLaOp_SequenceExpr, ZovLaOp_AlternativeExpr,
  ZovLaOp_CumulHeight, ZovLaOp_CumulMinMax, ZovLaOp_Alternative, ZovLaOp_Span, ZovLaOp_Synchronize,
  ZovLaOp_Choice, ZovLaOp_Precedence, ZovLaOp_ItvImplication, ZovLaOp_SameItvDomain, ZovLaOp_SameCumulAtom,
  ZovLaOp_ForbidTimes, ZovLaOp_IntervalMapConstraint, ZovLaOp_SequenceFirstLast, ZovLaOp_SequencePrec,
  ZovLaOp_NoOverlap, ZovLaOp_SameSequence, ZovLaOp_CumulAlwaysIn, ZovLaOp_CumulRange, ZovLaOp_StateCondition,
  ZovLaOp_IntVarEval, ZovLaOp_VarIndex, ZovLaOp_VarLocalImpact, ZovLaOp_ExplicitVarEval, ZovLaOp_IntValueEval,
  ZovLaOp_ValueIndex, ZovLaOp_ExplicitValueEval, ZovLaOp_SelectSmallest, ZovLaOp_SelectLargest,
  ZovLaOp_SelectRandomVar, ZovLaOp_SelectRandomValue, ZovLaOp_SearchPhase, ZovLaOp_CustomVarEval,
  ZovLaOp_CustomValueEval, ZovLaOp_CustomVarChooser, ZovLaOp_CustomValueChooser, ZovLaOp_CustomConstraint,
};
inline constexpr int ZovLaOpCodeCount = 139;

// The type of a La object's value, of a call's result, of a parameter and of array elements.
enum ZovLaTypeCode : std::uint8_t {
  ZovLaType_Unknown = 0, ZovLaType_Int, ZovLaType_Float, ZovLaType_IntVar, ZovLaType_IntExpr,
  ZovLaType_BoolExpr, ZovLaType_FloatVar, ZovLaType_FloatExpr, ZovLaType_CumulAtom, ZovLaType_CumulFunction,
  ZovLaType_CumulExpr, ZovLaType_IntExprArray, ZovLaType_FloatExprArray, ZovLaType_Constraint,
  ZovLaType_IntervalVar, ZovLaType_SequenceVar, ZovLaType_StateFunction, ZovLaType_IntervalVarArray,
  ZovLaType_IntVarArray, ZovLaType_SegmentedFunction, ZovLaType_StepFunction, ZovLaType_TransitionMatrix,
  ZovLaType_IntervalArray, ZovLaType_IntArray, ZovLaType_FloatArray, ZovLaType_SequenceVarArray,
  ZovLaType_CumulAtomArray, ZovLaType_Objective, ZovLaType_TupleSet, ZovLaType_IntValueEval,
  ZovLaType_IntValueSelector, ZovLaType_IntValueSelectorArray, ZovLaType_IntValueChooser, ZovLaType_IntVarEval,
  ZovLaType_IntVarSelector, ZovLaType_IntVarSelectorArray, ZovLaType_IntVarChooser, ZovLaType_SearchPhase,
};
inline constexpr int ZovLaTypeCodeCount = 38;

// "No", "IntVar", ... "CustomConstraint", indexed by op code.
extern const char* const ZovLaFunctionCodeNames[ZovLaOpCodeCount];
// "unknown", "int", ... "searchPhase", indexed by type code.
extern const char* const ZovLaTypeNames[ZovLaTypeCodeCount];

// Whether a value of type `given` is accepted where type `expected` is: equal codes, or one of the
// listed promotions (not transitive; type 0 is accepted nowhere). With `arrayNumbers` false the
// promotions of intArray and floatArray are left out, as the usable-as relation of La objects has it.
bool ZovLaTypePromotes(int given, int expected, bool arrayNumbers = true);
