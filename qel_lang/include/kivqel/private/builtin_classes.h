// The implementing classes of the built-in functions, each declared by its own name. The registry
// rows (functions/function_registry.def) and the calls the family files define name a class by its
// type, so a class name that is not declared here fails the build, and so does a class of the
// registry whose call no family file defines (an undefined KivQelBuiltinCall<...>::call).
#pragma once

namespace KivQelBuiltins {
// Comparisons, logical connectives and arithmetic.
class EqInt;
// These declarations leave the types incomplete, which is enough for a template argument or a
// pointer; sizeof, an object or a member access doesn't compile on them until a definition is
// seen.
class LtInt;
class GtInt;
class EqNum;
class NeNum;
class LeNum;
class GeNum;
class LtNum;
class GtNum;
class EqSymbol;
class NeSymbol;
class LtSymbol;
class GtSymbol;
class LeSymbol;
class GeSymbol;
class AndCt;
// Order within the list has no effect on the build, and repeating a declaration would be legal;
// what counts is the exact spelling inside this namespace.
class BooleanBlock;
class OrCt;
class ImplyCt;
class NotCt;
class PlusInt;
class MinusInt;
class MultInt;
class DivInt;
class ModInt;
class PlusNum;
class MinusNum;
class MultNum;
class DivNum;
class PowNum;
class NegInt;
class NegNum;
class SumInt;
class ProdInt;
class MinInt;
class MaxInt;
class SumNum;
class ProdNum;
class MinNum;
class MaxNum;
class AggAndCt;
class AggOrCt;
class ForAll;

// Random numbers.
class RandInt;
class RandInt0;
class SRand;

// Membership and set operators.
class InInt;
class InRangeInt;
class InNum;
class InTuple;
class InSymbol;
class NotInInt;
class NotInRangeInt;
class NotInNum;
class NotInTuple;
class NotInSymbol;
class InterIntSet;
class InterNumSet;
class InterSymbolSet;
class InterTupleSet;
class AggInterIntSet;
class AggInterNumSet;
// Spelling varies between neighbours: InterSymbolSet above, but AggInterStringSet here.
// AggInterSymbolSet is not declared, so a row formed by analogy with the plain set class doesn't
// compile.
class AggInterStringSet;
class AggInterTupleSet;
class UnionIntSet;
class UnionNumSet;
class UnionSymbolSet;
class UnionTupleSet;
class AggUnionIntSet;
class AggUnionNumSet;
class AggUnionStringSet;
class AggUnionTupleSet;
class DiffIntSet;
class DiffNumSet;
class DiffSymbolSet;
class DiffTupleSet;
class SymDiffIntSet;
class SymDiffNumSet;
class SymDiffSymbolSet;
class SymDiffTupleSet;

// Ordered-set navigation.
class PrevInt;
class PrevNInt;
class PrevNum;
class PrevNNum;
class PrevSymbol;
class PrevNSymbol;
class PrevTuple;
class PrevNTuple;
class PrevCInt;
class PrevCNInt;
class PrevCNum;
class PrevCNNum;
class PrevCSymbol;
class PrevCNSymbol;
class PrevCTuple;
class PrevCNTuple;
class NextInt;
class NextNInt;
class NextNum;
class NextNNum;
class NextSymbol;
class NextNSymbol;
class NextTuple;
class NextNTuple;
class NextCInt;
class NextCNInt;
class NextCNum;
class NextCNNum;
class NextCSymbol;
class NextCNSymbol;
class NextCTuple;
class NextCNTuple;
class FirstInt;
class FirstNum;
class FirstSymbol;
class FirstTuple;
class LastInt;
class LastNum;
class LastSymbol;
class LastTuple;
class OrdInt;
class OrdNum;
class OrdSymbol;
class OrdTuple;
class CardTuple;
class CardRange;
class Card;

// Numeric and string functions, conditionals.
class Log;
class Log2;
class Log10;
class FtoI;
class Abs;
class Ceil;
class DistToInt;
class Exp;
class Floor;
class Frac;
class Round;
class Sqrt;
class Trunc;
class StringLength;
class StringMatchAt;
class StringIntValue;
class StringFloatValue;
class ConditionalCt;
class ConditionalInt;
class ConditionalNum;
// Here too the name part is String, where the comparison and membership classes have Symbol;
// ConditionalSymbol is undeclared.
class ConditionalString;
class ConditionalTuple;
class ConditionalIntSet;
class ConditionalNumSet;
class ConditionalStringSet;
class ConditionalTupleSet;
class ConditionalCumulFunction;
class ConditionalPwlFunction;

// Range constraints.
class RangeCtLELEInt;
class RangeCtLELENum;
class RangeCtLTLEInt;
class RangeCtLTLENum;
class RangeCtLELTInt;
class RangeCtLELTNum;
class RangeCtLTLTInt;
class RangeCtLTLTNum;
class RangeCtGEGEInt;
class RangeCtGEGENum;
class RangeCtGTGEInt;
class RangeCtGTGENum;
class RangeCtGEGTInt;
class RangeCtGEGTNum;
class RangeCtGTGTInt;
class RangeCtGTGTNum;
class AsSet;
class EqTuple;
class NeTuple;
// MaxlInt and MaxInt are two types with two keys. As both are declared, writing one for the other
// still compiles, and the build check on names can't catch it.
class MaxlInt;
class MaxlNum;
class MinlInt;
class MinlNum;
class ItemInt;
class ItemNum;
class ItemString;
class ItemTuple;
class ItemKeyTuple;
class KeySet;
class Slack;
class Dual;
class ReducedCost;
// Short names such as All, Card or Log rely on the namespace to stay apart from others. A
// using-directive for it at file scope can make such a name ambiguous wherever another one is
// visible.
class All;
class AllInterval;

// Global constraints.
class AllDiffCt;
class AllMinDistanceCt;
class StrongCt;
class StrongMultiArgsCt;
class InverseCt;
class CountCt;
class StandardDeviationCt;
class LexCt;
class PackCt;
class PackIntCt;
class AllowedAssignmentsCt;
class ForbiddenAssignmentsCt;
class ElementFunction;
class Sgn;
class AppendScal;
class AppendArrayScal;
class AppendArray;

// Lexicographic objectives and piecewise-linear functions.
class StaticLex1MC;
class StaticLex2MC;
class StaticLex3MC;
class StaticLex4MC;
class StaticLexAllMC;
class StaticLexNumListMC;
class InvokePwlFunction;
class AppendIntervalArrayArray;
class AppendIntervalScalScal;
class AppendIntervalArrayScal;

// Interval accessors.
class StartOf;
class StartOfBin;
class EndOf;
class EndOfBin;
class LengthOf;
class LengthOfBin;
class SizeOf;
class SizeOfBin;
class PresenceOf;

// Sequences.
class NoOverlapBinIntCt;
class TypeOfNext;
class TypeOfNextBin;
class StartOfNext;
class StartOfNextBin;
class EndOfNext;
class EndOfNextBin;
class SizeOfNext;
class SizeOfNextBin;
class LengthOfNext;
class LengthOfNextBin;
class TypeOfPrev;
class TypeOfPrevBin;
class StartOfPrev;
class StartOfPrevBin;
class EndOfPrev;
class EndOfPrevBin;
class SizeOfPrev;
class SizeOfPrevBin;
class LengthOfPrev;
class LengthOfPrevBin;

// Precedences and presence relations.
class ImpliesCt;
class ImpliesNotCt;
class OrWithCt;
class EquivalentCt;
class OppositeCt;
class StartBeforeStartBinCt;
class StartBeforeStartTerCt;
class StartBeforeEndBinCt;
class StartBeforeEndTerCt;
class EndBeforeStartBinCt;
class EndBeforeStartTerCt;
class EndBeforeEndBinCt;
class EndBeforeEndTerCt;
class StartAtStartBinCt;
class StartAtStartTerCt;
class StartAtEndBinCt;
class StartAtEndTerCt;
class EndAtStartBinCt;
class EndAtStartTerCt;
class EndAtEndBinCt;
class EndAtEndTerCt;
class FirstCt;
class LastCt;
class PreviousCt;
class BeforeCt;
class NoOverlapCt;
// NoOverlapBinCt here and NoOverlapBinIntCt under the sequences are separate types, so a lookup by
// the key of one doesn't match the other.
class NoOverlapBinCt;
class NoOverlapIntervalArrayCt;

// Interval combinations.
class AlternativeCt;
class AlternativeTerCt;
class SynchronizeCt;
class SpanCt;

// Evaluations of functions over intervals, forbidden times.
class StartEvalBin;
class StartEvalTer;
class EndEvalBin;
class EndEvalTer;
class LengthEvalBin;
class LengthEvalTer;
class SizeEvalBin;
class SizeEvalTer;
class ForbidStartCt;
class ForbidExtentCt;
class ForbidEndCt;

// Cumul functions.
class PulseTiInt;
class PulseTiIntInt;
class PulseIntIntInt;
class StepAtStartTiInt;
class StepAtStartTiIntInt;
class StepAtEndTiInt;
class StepAtEndTiIntInt;
class StepIntInt;
class CumulFctLEInt;
// IntLECumulFct and CumulFctLEInt differ just in the order of their name parts; both are declared,
// so a swap compiles.
class IntLECumulFct;
class CumulFctGEInt;
class IntGECumulFct;
class RangeCtLELECumul;
class RangeCtGEGECumul;
class PlusCumulFct;
class MinusCumulFct;
class NegCumul;
class HeightAtStartTiCf;
class HeightAtStartTiCfInt;
class HeightAtEndTiCf;
class HeightAtEndTiCfInt;

// State functions, segments and overlaps.
class AlwaysInFctTiIntIntCt;
class AlwaysInFctIntIntIntIntCt;
class AlwaysEqualFctIntIntIntCt;
class AlwaysEqualFctTiIntCt;
class SumCumulFct;
class AlwaysConstantStateIntIntCt;
class AlwaysConstantStateTiCt;
// Count the Int parts when copying this name: with three the name is undeclared and the build
// fails, but with two it is AlwaysConstantStateIntIntCt, which is declared and compiles.
class AlwaysConstantStateIntIntIntIntCt;
class AlwaysConstantStateTiIntIntCt;
class AlwaysEqualStateIntIntIntIntIntCt;
class AlwaysEqualStateTiIntIntIntCt;
// The doubled State belongs to the name and has to be repeated wherever the class is named.
class AlwaysNoStateStateIntIntCt;
class AlwaysNoStateStateTiCt;
class OverlapTiTiFct;
class OverlapTiTiIntFct;
class OverlapTiIntIntFct;
class OverlapTiIntIntIntFct;
class IsomorphismCt;
class IsomorphismIndexCt;
class MultipleSpanCt;
class MultipleSpanIndexCt;
class SameSequenceCt;
class SameSequenceMapCt;
class SameCommonSubsequenceCt;
class SameCommonSubsequenceMapCt;
class CumulFunctionValue;
class StateFunctionValue;
class SegmentValue;
class SegmentEnd;
class SegmentStart;
// A new class has to be declared before the closing brace below: the same name declared outside
// the namespace is a different type, with a different key.
class NumberOfSegments;

}  // namespace KivQelBuiltins

// The key of a built-in class: one address per class, the same in every file.
using KivQelClassKey = const void*;
// The value 0 is the same for every class and carries nothing; the identity is the address, since
// each instantiation is an object of its own. inline makes all files share that object, where a
// copy per file would give one class several keys. Class is not used in the initializer, so an
// incomplete type will do.
template <class Class>
inline constexpr char KivQelClassTag = 0;
// The address is a constant expression, so keys can fill static tables without depending on
// initialization order. Compare keys with == : those of AndCt and OrCt differ although both point
// to a char 0. The key follows the exact type, so const AndCt would have another key than AndCt.
// Addresses can change from run to run, so a key is not a value to store in a file, and < between
// unrelated keys has no specified result; std::less gives an order.
template <class Class>
inline constexpr KivQelClassKey KivQelClassKeyOf = &KivQelClassTag<Class>;
