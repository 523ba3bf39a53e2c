// The cumul and state objects that the language's scheduling functions build: the elementary atoms
// ("pulse", "step", "stepAtStart", "stepAtEnd") with heights given by expressions, the height of a
// cumul function at an interval's start or end ("heightAtStart", "heightAtEnd"), the conditions on
// a cumul function over an interval ("alwaysIn", "alwaysEqual"), the conditions on a state function
// over a window or an interval ("alwaysIn", "alwaysEqual", "alwaysConstant", "alwaysNoState") with
// their value-range and alignment companions, and the always-in constraints that comparisons of a
// cumul function with levels make.
//
// Like the objects of kiv/scheduling/adv_constraints.h they record their arguments: expressions are
// counted, intervals, functions and companions are only referred to; extraction is refused; copies
// go over the target environment's copies; an object ends when one of its arguments ends.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/state_function.h"

class KivIntervalExprI;

// ==== atoms =======================================================================================

// "step"(t, h) (no end) or "pulse"(start, end, h) on fixed times given by expressions.
class KivAdvCumulConstAtomI : public KivAdvCumulAtomI {
  KIV_RTTI_DECLARE(KivAdvCumulConstAtomI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A pulse; start, end and height are counted.
  KivAdvCumulConstAtomI(KivEnvI* env, KivNumExprI* start, KivNumExprI* end, KivNumExprI* height,
                        const char* name = nullptr);
  // A step at the time.
  KivAdvCumulConstAtomI(KivEnvI* env, KivNumExprI* time, KivNumExprI* height, const char* name = nullptr);
  ~KivAdvCumulConstAtomI() override;

  KivNumExprI* getStart() const { return start_.get(); }
  KivNumExprI* getEnd() const { return end_.get(); }

  bool isPulse() const override;
  bool isStep() const override;
  KivNumExprArg getHeight() const override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The height, start, end.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivAdvCumulConstAtomI (" name or id "):  " "step( " t or "pulse( " start " , " end, then " , "
  // and the height's display, " )".
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivNumExprI> start_;
  KivOperandRef<KivNumExprI> end_;
};

// Kinds of an atom on an interval.
enum KivAdvCumulVarAtomKind : KivInt { KivStepAtStartAtom = -1, KivPulseAtom = 0, KivStepAtEndAtom = 1 };

// "pulse", "stepAtStart" or "stepAtEnd" on an interval, with a height or a height range.
class KivAdvCumulVarAtomI : public KivAdvCumulAtomI {
  KIV_RTTI_DECLARE(KivAdvCumulVarAtomI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // The height (the minimum when maxHeight is given) and maxHeight (may be null) are counted.
  // KivWrongUsage "ASSERT FAILED: KivAdvCumulVarAtomI: wrong type!" for a kind other than -1, 0, 1,
  // before anything is registered or counted.
  KivAdvCumulVarAtomI(KivEnvI* env, KivInt kind, KivIntervalExprI* interval, KivNumExprI* height,
                      KivNumExprI* maxHeight, const char* name = nullptr);
  ~KivAdvCumulVarAtomI() override;

  KivInt getKind() const { return kind_; }
  KivIntervalExprI* getInterval() const { return interval_; }
  KivNumExprI* getMinHeight() const { return getHeightExpr(); }
  KivNumExprI* getMaxHeight() const { return maxHeight_.get(); }

  bool isPulse() const override;
  bool isStep() const override;
  // KivWrongUsage "ASSERT FAILED: KivAdvCumulVarAtomI cannot get a non-const value " when the
  // height is a range.
  KivNumExprArg getHeight() const override;
  bool isStepAtStart() const { return kind_ == KivStepAtStartAtom; }
  bool isStepAtEnd() const { return kind_ == KivStepAtEndAtom; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The height, the interval, maxHeight.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivAdvCumulVarAtomI (" name or id "):  " "pulse" / "stepAtStart" / "stepatend" "( " interval
  // " , " the height's display (" , " maxHeight's display) " )".
  void display(std::ostream& os) const override;

private:
  KivInt kind_;
  KivIntervalExprI* interval_;
  KivOperandRef<KivNumExprI> maxHeight_;
};

// ==== the height of a cumul function at an interval's start or end ===============================

class KivAdvCumulHeightExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivAdvCumulHeightExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Installed by the CP extraction: the height in the CP solver's solution.
  static KivAdvEvalHook EvalHook;

  // atStart non-zero: "heightAtStart"; absentValue (may be null) is counted.
  KivAdvCumulHeightExprI(KivEnvI* env, KivInt atStart, KivIntervalExprI* interval, KivCumulFunctionExprI* function,
                         KivIntExprI* absentValue, const char* name = nullptr);
  ~KivAdvCumulHeightExprI() override;

  KivInt getAtStart() const { return atStart_; }
  KivIntervalExprI* getInterval() const { return interval_; }
  KivCumulFunctionExprI* getFunction() const { return function_; }
  KivIntExprI* getAbsentValue() const { return absentValue_.get(); }

  // As the neighbour values of sequences, with "KivAdvCumulHeightExprI::eval(const KivAlgorithm)
  // const not implemented".
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivInt atStart_;
  KivIntervalExprI* interval_;
  KivCumulFunctionExprI* function_;
  KivOperandRef<KivIntExprI> absentValue_;
};

// ==== a cumul function over an interval ===========================================================

// "alwaysIn"(f, interval, min, max), or "alwaysEqual"(f, interval, v) without maximum.
class KivAlwaysInIntervalVarI : public KivExprAlwaysInI {
  KIV_RTTI_DECLARE(KivAlwaysInIntervalVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAlwaysInIntervalVarI(KivEnvI* env, KivCumulFunctionExprI* function, KivIntervalExprI* interval, KivNumExprI* min,
                          KivNumExprI* max, const char* name = nullptr);
  KivAlwaysInIntervalVarI(KivEnvI* env, KivCumulFunctionExprI* function, KivIntervalExprI* interval, KivNumExprI* value,
                          const char* name = nullptr);
  ~KivAlwaysInIntervalVarI() override;

  KivIntervalExprI* getInterval() const { return interval_; }

  // Also copies the options word.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The function, the minimum, the maximum, the interval.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* interval_;
};

// ==== conditions on a state function ==============================================================

class KivAdvStateRangeI;
class KivAdvStateAlignmentI;

// The common part: the state function, its allowed values (range) and the alignment of the window.
// Which companions are present tells the condition: both "alwaysEqual", range only "alwaysIn",
// alignment only "alwaysConstant", neither "alwaysNoState".
class KivAdvStateAlwaysI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAdvStateAlwaysI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  ~KivAdvStateAlwaysI() override;

  KivStateFunctionExprI* getFunction() const { return function_; }
  KivAdvStateRangeI* getRange() const { return range_; }
  KivAdvStateAlignmentI* getAlignment() const { return alignment_; }
  // "alwaysEqual", "alwaysIn", "alwaysConstant" or "alwaysNoState".
  const char* getConditionWord() const;

  // The class's name and " (".
  virtual void printHeader(std::ostream& os) const = 0;
  // " , " and the window's arguments.
  virtual void printExtraArguments(std::ostream& os) const = 0;
  // Header, name or id, "):  ", the condition word, "( " function, the window, (" , " range)
  // (" , " alignment) " ) " and a line end; arguments as addresses.
  void display(std::ostream& os) const override;

protected:
  KivAdvStateAlwaysI(KivEnvI* env, KivStateFunctionExprI* function, KivAdvStateRangeI* range,
                     KivAdvStateAlignmentI* alignment, const char* name);
  bool usesGoneCommonArgument() const;

  KivStateFunctionExprI* function_;
  KivAdvStateRangeI* range_;
  KivAdvStateAlignmentI* alignment_;
};

// Over the window start..end (both counted).
class KivAdvStateAlwaysConstI : public KivAdvStateAlwaysI {
  KIV_RTTI_DECLARE(KivAdvStateAlwaysConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvStateAlwaysConstI(KivEnvI* env, KivStateFunctionExprI* function, KivIntExprI* start, KivIntExprI* end,
                          KivAdvStateRangeI* range, KivAdvStateAlignmentI* alignment, const char* name = nullptr);
  ~KivAdvStateAlwaysConstI() override;

  KivIntExprI* getStart() const { return start_.get(); }
  KivIntExprI* getEnd() const { return end_.get(); }

  void printHeader(std::ostream& os) const override;
  void printExtraArguments(std::ostream& os) const override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The function, range, alignment, start, end.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

private:
  KivOperandRef<KivIntExprI> start_;
  KivOperandRef<KivIntExprI> end_;
};

// Over an interval.
class KivAdvStateAlwaysVarI : public KivAdvStateAlwaysI {
  KIV_RTTI_DECLARE(KivAdvStateAlwaysVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvStateAlwaysVarI(KivEnvI* env, KivStateFunctionExprI* function, KivIntervalExprI* interval,
                        KivAdvStateRangeI* range, KivAdvStateAlignmentI* alignment, const char* name = nullptr);
  ~KivAdvStateAlwaysVarI() override;

  KivIntervalExprI* getInterval() const { return interval_; }

  void printHeader(std::ostream& os) const override;
  void printExtraArguments(std::ostream& os) const override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The function, range, alignment, interval.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

private:
  KivIntervalExprI* interval_;
};

// The companions of state conditions: two counted integer expressions, the second one optional.
template <class Derived>
class KivAdvExprPairI : public KivExtractableI {
public:
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The first, the second when present.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The class's name, " ( ", the first, (" , " the second) " ) ", addresses, no line end.
  void display(std::ostream& os) const override;

protected:
  KivAdvExprPairI(KivEnvI* env, KivIntExprI* first, KivIntExprI* second, const char* name)
      : KivExtractableI(env, name), first_(first), second_(second) {}

  KivOperandRef<KivIntExprI> first_;
  KivOperandRef<KivIntExprI> second_;
};

// The values allowed: min..max, or the single value min (max null).
class KivAdvStateRangeI : public KivAdvExprPairI<KivAdvStateRangeI> {
  KIV_RTTI_DECLARE(KivAdvStateRangeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvStateRangeI(KivEnvI* env, KivIntExprI* min, KivIntExprI* max, const char* name = nullptr)
      : KivAdvExprPairI(env, min, max, name) {}
  KivAdvStateRangeI(KivEnvI* env, KivIntExprI* value, const char* name = nullptr)
      : KivAdvExprPairI(env, value, nullptr, name) {}
  ~KivAdvStateRangeI() override;

  KivIntExprI* getMin() const { return first_.get(); }
  KivIntExprI* getMax() const { return second_.get(); }
};

// The alignment of a state condition's window.
class KivAdvStateAlignmentI : public KivAdvExprPairI<KivAdvStateAlignmentI> {
  KIV_RTTI_DECLARE(KivAdvStateAlignmentI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvStateAlignmentI(KivEnvI* env, KivIntExprI* alignStart, KivIntExprI* alignEnd, const char* name = nullptr)
      : KivAdvExprPairI(env, alignStart, alignEnd, name) {}
  ~KivAdvStateAlignmentI() override;

  KivIntExprI* getAlignStart() const { return first_.get(); }
  KivIntExprI* getAlignEnd() const { return second_.get(); }
};

// ==== comparisons of a cumul function with levels =================================================

// The written forms, with the bits each records in the options word of the constraint.
enum class KivCumulComparison : std::int32_t {
  FunctionLeLevel,    // f <= h: levels 0 .. h, 0x100000
  LevelGeFunction,    // h >= f: levels 0 .. h, 0x200000
  LevelLeFunction,    // h <= f: levels h .. 2^52-2, 0x400000
  FunctionGeLevel,    // f >= h: levels h .. 2^52-2, 0x800000
  LevelLeFunctionLe,  // a <= f <= b: levels a .. b, 0x500000
  LevelGeFunctionGe,  // a >= f >= b: levels b .. a, 0xa00000
};

// The unnamed always-in constraint over the whole time line that the comparison writes (the
// extreme times and the missing levels are new constant integer expressions). a is h for the
// one-level forms (b is then not used).
KivAlwaysInIntervalI* KivMakeCumulComparison(KivEnvI* env, KivCumulFunctionExprI* function, KivCumulComparison form,
                                             KivIntExprI* a, KivIntExprI* b = nullptr);
