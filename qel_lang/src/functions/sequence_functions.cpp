// The calls of the built-in functions over sequence variables: the values of the interval that
// follows or precedes an interval ("typeOfNext", "startOfPrev" and their kin, with and without the
// value of an absent interval), the orders "first", "last", "prev" and "before", the no-overlap
// constraints over a sequence (with a transition matrix and the direct-successor flag) or over an
// array of intervals, and "sameSequence" and "sameCommonSubsequence". Each builds one scheduling
// object; the constraints are recorded with the factory, the neighbour values are not.
#include "functions/scheduling_operands.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kivqel/private/function_calls.h"

namespace {

using namespace kivqel_scheduling;
using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// typeOfNext(s, a, last) and its kin: the value of an absent interval is 0; with a fourth argument
// it is that argument.
template <std::int32_t Kind>
KivQelValue& neighbourValue(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalSequenceExprI* sequence = sequenceOf(args.get(0));
  KivIntervalExprI* interval = intervalExprOf(args.get(1));
  KivIntExprArg last = factory.toIntExpr(args.get(2));
  KivIntExprArg absent = args.getCount() > 3 ? factory.toIntExpr(args.get(3)) : factory.makeIntConstant(0);
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(
      result, new (env) KivAdvSequenceExprI(env, Kind, sequence, interval, last.getImpl(), absent.getImpl()));
}

// first(s, a): a has no predecessor; last(s, a): a has no successor. A first argument that is not a
// sequence is refused here rather than building a constraint without sequence.
enum class End { First, Last };

template <End Which>
KivQelValue& sequenceEnd(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  auto* sequence = dynamic_cast<KivIntervalSequenceExprI*>(Factory::objectOf(args.get(0)));
  if (sequence == nullptr)
    throw KivWrongUsage(Which == End::First ? "first: the first argument is not a sequence"
                                            : "last: the first argument is not a sequence");
  KivIntervalExprI* interval = intervalExprOf(args.get(1));
  KivIntervalExprI* prev = Which == End::Last ? interval : nullptr;
  KivIntervalExprI* next = Which == End::First ? interval : nullptr;
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvSequenceNextConstraintI(env, sequence, prev, next));
}

// prev(s, a, b) and before(s, a, b).
template <class Order>
KivQelValue& sequenceOrder(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalSequenceExprI* sequence = sequenceOf(args.get(0));
  KivIntervalExprI* a = intervalExprOf(args.get(1));
  KivIntervalExprI* b = intervalExprOf(args.get(2));
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) Order(env, sequence, a, b));
}

// noOverlap(s), noOverlap(s, M) and noOverlap(s, M, direct): a matrix given as data becomes a
// constant tuple-set expression; the flag is converted before the matrix is read.
KivQelValue& sequenceNoOverlap(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalSequenceExprI* sequence = sequenceOf(args.get(0));
  KivIntExprI* direct = args.getCount() > 2 ? factory.toIntExpr(args.get(2)).getImpl() : nullptr;
  KivTupleSetExprI* matrix = args.getCount() > 1 ? factory.toTupleSetExpr(args.get(1)) : nullptr;
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvNoOverlapI(env, sequence, matrix, direct));
}

KivQelValue& arrayNoOverlap(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivExtractableCollectedMapI* intervals = factory.toExtractableCollectedMap(args.get(0));
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvNoOverlapI(env, intervals));
}

// sameSequence (Same 1) and sameCommonSubsequence (0), with or without the two arrays that pair the
// intervals of the sequences.
template <KivInt Same>
KivQelValue& sameSequence(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalSequenceExprI* first = sequenceOf(args.get(0));
  KivIntervalSequenceExprI* second = sequenceOf(args.get(1));
  KivExtractableCollectedMapI* map1 = nullptr;
  KivExtractableCollectedMapI* map2 = nullptr;
  if (args.getCount() > 3) {
    map1 = factory.toExtractableCollectedMap(args.get(2));
    map2 = factory.toExtractableCollectedMap(args.get(3));
  }
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvSameSequenceI(env, first, second, map1, map2, Same));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::TypeOfNext, neighbourValue<KivTypeOfNext>);
KIV_QEL_BUILTIN_CALL(B::TypeOfNextBin, neighbourValue<KivTypeOfNext>);
KIV_QEL_BUILTIN_CALL(B::StartOfNext, neighbourValue<KivStartOfNext>);
KIV_QEL_BUILTIN_CALL(B::StartOfNextBin, neighbourValue<KivStartOfNext>);
KIV_QEL_BUILTIN_CALL(B::EndOfNext, neighbourValue<KivEndOfNext>);
KIV_QEL_BUILTIN_CALL(B::EndOfNextBin, neighbourValue<KivEndOfNext>);
KIV_QEL_BUILTIN_CALL(B::SizeOfNext, neighbourValue<KivSizeOfNext>);
KIV_QEL_BUILTIN_CALL(B::SizeOfNextBin, neighbourValue<KivSizeOfNext>);
KIV_QEL_BUILTIN_CALL(B::LengthOfNext, neighbourValue<KivLengthOfNext>);
KIV_QEL_BUILTIN_CALL(B::LengthOfNextBin, neighbourValue<KivLengthOfNext>);
KIV_QEL_BUILTIN_CALL(B::TypeOfPrev, neighbourValue<KivTypeOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::TypeOfPrevBin, neighbourValue<KivTypeOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::StartOfPrev, neighbourValue<KivStartOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::StartOfPrevBin, neighbourValue<KivStartOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::EndOfPrev, neighbourValue<KivEndOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::EndOfPrevBin, neighbourValue<KivEndOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::SizeOfPrev, neighbourValue<KivSizeOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::SizeOfPrevBin, neighbourValue<KivSizeOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::LengthOfPrev, neighbourValue<KivLengthOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::LengthOfPrevBin, neighbourValue<KivLengthOfPrevious>);
KIV_QEL_BUILTIN_CALL(B::FirstCt, sequenceEnd<End::First>);
KIV_QEL_BUILTIN_CALL(B::LastCt, sequenceEnd<End::Last>);
KIV_QEL_BUILTIN_CALL(B::PreviousCt, sequenceOrder<KivAdvSequenceNextConstraintI>);
KIV_QEL_BUILTIN_CALL(B::BeforeCt, sequenceOrder<KivAdvSequenceBeforeConstraintI>);
KIV_QEL_BUILTIN_CALL(B::NoOverlapCt, sequenceNoOverlap);
KIV_QEL_BUILTIN_CALL(B::NoOverlapBinCt, sequenceNoOverlap);
KIV_QEL_BUILTIN_CALL(B::NoOverlapBinIntCt, sequenceNoOverlap);
KIV_QEL_BUILTIN_CALL(B::NoOverlapIntervalArrayCt, arrayNoOverlap);
KIV_QEL_BUILTIN_CALL(B::SameSequenceCt, sameSequence<1>);
KIV_QEL_BUILTIN_CALL(B::SameSequenceMapCt, sameSequence<1>);
KIV_QEL_BUILTIN_CALL(B::SameCommonSubsequenceCt, sameSequence<0>);
KIV_QEL_BUILTIN_CALL(B::SameCommonSubsequenceMapCt, sameSequence<0>);
