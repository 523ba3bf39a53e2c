// The calls of the state-function, segment and overlap built-ins: the conditions on a state
// function over a window or an interval ("alwaysNoState", "alwaysConstant", "alwaysEqual",
// "alwaysIn", the last two also on cumul functions), the segment and value readings of a cumul or
// state function, and the overlap length of an interval with another or with a window.
#include "functions/scheduling_operands.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using namespace kivqel_scheduling;
using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

KivIntExprI* intAt(Factory& factory, const Args& args, KivInt i) { return factory.toIntExpr(args.get(i)).getImpl(); }

KivIntExprI* zero(KivEnvI* env) { return new (env) KivIntLinTermI(env, 0); }

// What a state condition holds besides the function: its window (start, end) or its interval, the
// allowed values and the alignment. Arguments are read by position; -1 is an absent one.
struct StateForm {
  bool onInterval;  // the window is the interval at position 1, else start and end at 1 and 2
  int valueMin;     // position of the single value or of the minimum
  int valueMax;     // position of the maximum
  int alignStart;   // positions of the two alignment expressions
  int alignEnd;
  bool zeroAlignment;  // without alignment positions: an alignment of two constants 0
};

// The condition on a state function, or on a cumul function for the forms that accept one; all
// arguments are converted before anything is built; recorded.
template <StateForm Form, bool AcceptsCumul>
KivQelValue& stateCondition(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivEnvI* env = factory.getEnv();
  const bool cumul = AcceptsCumul && isCumul(args.get(0));
  KivCumulFunctionExprI* cumulFunction = cumul ? cumulOf(args.get(0)) : nullptr;
  KivStateFunctionExprI* stateFunction = cumul ? nullptr : stateOf(args.get(0));
  KivIntervalExprI* interval = Form.onInterval ? intervalOf(args.get(1)) : nullptr;
  KivIntExprI* start = Form.onInterval ? nullptr : intAt(factory, args, 1);
  KivIntExprI* end = Form.onInterval ? nullptr : intAt(factory, args, 2);
  KivIntExprI* valueMin = Form.valueMin >= 0 ? intAt(factory, args, Form.valueMin) : nullptr;
  KivIntExprI* valueMax = Form.valueMax >= 0 ? intAt(factory, args, Form.valueMax) : nullptr;
  if (cumul) {
    KivExtractableI* made =
        interval != nullptr
            ? (valueMax != nullptr ? new (env) KivAlwaysInIntervalVarI(env, cumulFunction, interval, valueMin, valueMax)
                                   : new (env) KivAlwaysInIntervalVarI(env, cumulFunction, interval, valueMin))
            : static_cast<KivExtractableI*>(
                  new (env) KivAlwaysInIntervalI(env, cumulFunction, start, end, valueMin, valueMax));
    return tracked(result, factory, made);
  }
  KivIntExprI* alignStart = Form.alignStart >= 0 ? intAt(factory, args, Form.alignStart) : nullptr;
  KivIntExprI* alignEnd = Form.alignEnd >= 0 ? intAt(factory, args, Form.alignEnd) : nullptr;
  if (Form.zeroAlignment) {
    alignStart = zero(env);
    alignEnd = zero(env);
  }
  KivAdvStateRangeI* range = nullptr;
  if (valueMin != nullptr)
    range = valueMax != nullptr ? new (env) KivAdvStateRangeI(env, valueMin, valueMax)
                                : new (env) KivAdvStateRangeI(env, valueMin);
  KivAdvStateAlignmentI* alignment =
      alignStart != nullptr ? new (env) KivAdvStateAlignmentI(env, alignStart, alignEnd) : nullptr;
  KivExtractableI* made = interval != nullptr
                              ? static_cast<KivExtractableI*>(
                                    new (env) KivAdvStateAlwaysVarI(env, stateFunction, interval, range, alignment))
                              : new (env) KivAdvStateAlwaysConstI(env, stateFunction, start, end, range, alignment);
  return tracked(result, factory, made);
}

// The forms, by argument positions.
constexpr StateForm NoStateWindow{false, -1, -1, -1, -1, false};
constexpr StateForm NoStateInterval{true, -1, -1, -1, -1, false};
constexpr StateForm ConstantWindow{false, -1, -1, -1, -1, true};
constexpr StateForm ConstantInterval{true, -1, -1, -1, -1, true};
constexpr StateForm ConstantWindowAligned{false, -1, -1, 3, 4, false};
constexpr StateForm ConstantIntervalAligned{true, -1, -1, 2, 3, false};
constexpr StateForm EqualWindowAligned{false, 3, -1, 4, 5, false};
constexpr StateForm EqualIntervalAligned{true, 2, -1, 3, 4, false};
constexpr StateForm EqualWindow{false, 3, -1, -1, -1, true};
constexpr StateForm EqualInterval{true, 2, -1, -1, -1, true};
constexpr StateForm InWindow{false, 3, 4, -1, -1, false};
constexpr StateForm InInterval{true, 2, 3, -1, -1, false};

// A segment or value reading: the cumul form has the even code, the state form the next odd one;
// a form the function refuses raises an empty message; not recorded.
enum class Accepts { Both, CumulOnly, StateOnly };

template <std::int32_t CumulCode, Accepts Which, bool HasPoint>
KivQelValue& reading(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprI* point = HasPoint ? intAt(factory, args, 1) : nullptr;
  const bool cumul = isCumul(args.get(0));
  if ((cumul && Which == Accepts::StateOnly) || (!cumul && Which == Accepts::CumulOnly)) throw KivWrongUsage("");
  KivExtractableI* function = cumul ? static_cast<KivExtractableI*>(cumulOf(args.get(0))) : stateOf(args.get(0));
  KivEnvI* env = factory.getEnv();
  const std::int32_t code = cumul ? CumulCode : CumulCode + 1;
  return KivQelObjectResult(result, new (env) KivSegmentFunctionValueExprI(env, code, function, point));
}

// overlapLength of two intervals, with the absent value at position 2 or a new constant 0; not
// recorded.
template <bool WithAbsent>
KivQelValue& overlapOfIntervals(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* a = intervalOf(args.get(0));
  KivIntervalExprI* b = intervalOf(args.get(1));
  KivEnvI* env = factory.getEnv();
  KivIntExprI* absent = WithAbsent ? intAt(factory, args, 2) : zero(env);
  return KivQelObjectResult(result, new (env) KivOverlapVarExprI(env, a, b, absent));
}

// overlapLength of an interval with the window start..end, with the absent value at position 3 or
// a new constant 0; not recorded.
template <bool WithAbsent>
KivQelValue& overlapOfWindow(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* a = intervalOf(args.get(0));
  KivIntExprI* start = intAt(factory, args, 1);
  KivIntExprI* end = intAt(factory, args, 2);
  KivEnvI* env = factory.getEnv();
  KivIntExprI* absent = WithAbsent ? intAt(factory, args, 3) : zero(env);
  return KivQelObjectResult(result, new (env) KivOverlapConstExprI(env, a, start, end, absent));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::AlwaysInFctTiIntIntCt, stateCondition<InInterval, true>);
KIV_QEL_BUILTIN_CALL(B::AlwaysInFctIntIntIntIntCt, stateCondition<InWindow, true>);
KIV_QEL_BUILTIN_CALL(B::AlwaysEqualFctIntIntIntCt, stateCondition<EqualWindow, true>);
KIV_QEL_BUILTIN_CALL(B::AlwaysEqualFctTiIntCt, stateCondition<EqualInterval, true>);
KIV_QEL_BUILTIN_CALL(B::AlwaysConstantStateIntIntCt, stateCondition<ConstantWindow, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysConstantStateTiCt, stateCondition<ConstantInterval, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysConstantStateIntIntIntIntCt, stateCondition<ConstantWindowAligned, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysConstantStateTiIntIntCt, stateCondition<ConstantIntervalAligned, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysEqualStateIntIntIntIntIntCt, stateCondition<EqualWindowAligned, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysEqualStateTiIntIntIntCt, stateCondition<EqualIntervalAligned, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysNoStateStateIntIntCt, stateCondition<NoStateWindow, false>);
KIV_QEL_BUILTIN_CALL(B::AlwaysNoStateStateTiCt, stateCondition<NoStateInterval, false>);
KIV_QEL_BUILTIN_CALL(B::OverlapTiTiFct, overlapOfIntervals<false>);
KIV_QEL_BUILTIN_CALL(B::OverlapTiTiIntFct, overlapOfIntervals<true>);
KIV_QEL_BUILTIN_CALL(B::OverlapTiIntIntFct, overlapOfWindow<false>);
KIV_QEL_BUILTIN_CALL(B::OverlapTiIntIntIntFct, overlapOfWindow<true>);
KIV_QEL_BUILTIN_CALL(B::CumulFunctionValue, reading<KivCumulValue, Accepts::CumulOnly, true>);
KIV_QEL_BUILTIN_CALL(B::StateFunctionValue, reading<KivCumulValue, Accepts::StateOnly, true>);
KIV_QEL_BUILTIN_CALL(B::SegmentValue, reading<KivCumulSegmentValue, Accepts::Both, true>);
KIV_QEL_BUILTIN_CALL(B::SegmentEnd, reading<KivCumulSegmentEnd, Accepts::Both, true>);
KIV_QEL_BUILTIN_CALL(B::SegmentStart, reading<KivCumulSegmentStart, Accepts::Both, true>);
KIV_QEL_BUILTIN_CALL(B::NumberOfSegments, reading<KivCumulNumberOfSegments, Accepts::Both, false>);
