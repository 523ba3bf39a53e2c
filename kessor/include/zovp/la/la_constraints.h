// The truth-valued La classes: comparisons, logical connectives, membership, range and table
// tests, distances and the global constraints, the custom constraint and the exotic object.
// Whether an object is a Boolean expression or a top-level constraint is the catalog's typing.
#pragma once

#include <cstdint>

#include "zovp/la/la_array.h"
#include "zovp/la/la_call.h"

class KivCPI;
class ZovKSRConstraintI;

// Comparisons and logic.
class ZovLaEqual final : public ZovLaOperator<ZovLaEqual, ZovLaOp_Equal, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaDiff final : public ZovLaOperator<ZovLaDiff, ZovLaOp_Diff, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaGreaterOrEqual final : public ZovLaOperator<ZovLaGreaterOrEqual, ZovLaOp_GreaterOrEqual, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaLessOrEqual final : public ZovLaOperator<ZovLaLessOrEqual, ZovLaOp_LessOrEqual, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaGreater final : public ZovLaOperator<ZovLaGreater, ZovLaOp_Greater, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaLess final : public ZovLaOperator<ZovLaLess, ZovLaOp_Less, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaOr final : public ZovLaOperator<ZovLaOr, ZovLaOp_Or, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaAnd final : public ZovLaOperator<ZovLaAnd, ZovLaOp_And, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaIfThen final : public ZovLaOperator<ZovLaIfThen, ZovLaOp_IfThen, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaNot final : public ZovLaOperator<ZovLaNot, ZovLaOp_Not, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// Membership and tables: (expression, integer array); (expression array, tuple set);
// (integer variable, integer array, integer variable).
class ZovLaIntMember final : public ZovLaOperator<ZovLaIntMember, ZovLaOp_IntMember, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaNotMember final : public ZovLaOperator<ZovLaNotMember, ZovLaOp_NotMember, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaAllowedAssignments final : public ZovLaOperator<ZovLaAllowedAssignments, ZovLaOp_AllowedAssignments, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaForbiddenAssignments final
    : public ZovLaOperator<ZovLaForbiddenAssignments, ZovLaOp_ForbiddenAssignments, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaTableElement final : public ZovLaOperator<ZovLaTableElement, ZovLaOp_TableElement, 3> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// Distances and global constraints without own fields.
class ZovLaEqAsymDistance final : public ZovLaOperator<ZovLaEqAsymDistance, ZovLaOp_EqAsymDistance, 3> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaInverse final : public ZovLaOperator<ZovLaInverse, ZovLaOp_Inverse, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaAlldiff final : public ZovLaOperator<ZovLaAlldiff, ZovLaOp_Alldiff, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaSubCircuit final : public ZovLaOperator<ZovLaSubCircuit, ZovLaOp_SubCircuit, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaLexicographic final : public ZovLaOperator<ZovLaLexicographic, ZovLaOp_Lexicographic, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaBoolAbstraction final : public ZovLaOperator<ZovLaBoolAbstraction, ZovLaOp_BoolAbstraction, 3> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaStrong final : public ZovLaOperator<ZovLaStrong, ZovLaOp_Strong, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// The construction shared by range and not-range: one expression and its two bounds.
class ZovLaRangeBase : public ZovLaCallBase<ZovLaFloatData<2>> {
public:
  double getLower() const { return data_.values[0]; }
  double getUpper() const { return data_.values[1]; }

protected:
  using ZovLaCallBase::ZovLaCallBase;
};

// The expression lies within [lower, upper]; outside it.
template <class Class, int Op>
class ZovLaRangeCall : public ZovLaCall<Class, Op, ZovLaFloatData<2>, ZovLaRangeBase> {
  using Call = ZovLaCall<Class, Op, ZovLaFloatData<2>, ZovLaRangeBase>;

public:
  using Call::Call;

  static Class* make(ZovLaModel* model, ZovLaObject* expression, double lower, double upper,
                     const char* name = nullptr) {
    return Call::create(model, 0, {expression}, {{lower, upper}}, name);
  }
};
class ZovLaRange final : public ZovLaRangeCall<ZovLaRange, ZovLaOp_Range> {
public:
  using ZovLaRangeCall::ZovLaRangeCall;
};
class ZovLaNotRange final : public ZovLaRangeCall<ZovLaNotRange, ZovLaOp_NotRange> {
public:
  using ZovLaRangeCall::ZovLaRangeCall;
};

// A call of N operands followed by one plain integer parameter: the minimum and maximum
// distances (a, b, int), all-min-distance (array, int), equal-or-escape (x, y, int) and the
// abstraction (array, array, values, int).
template <class Class, int Op, int N>
class ZovLaIntParamCall : public ZovLaCall<Class, Op, ZovLaIntData<1>> {
  using Call = ZovLaCall<Class, Op, ZovLaIntData<1>>;

public:
  using Call::Call;

  static Class* make(ZovLaModel* model, ZovLaObject* a, std::int64_t value,
                     const char* name = nullptr) requires(N == 1) {
    return Call::create(model, 0, {a}, {{value}}, name);
  }
  static Class* make(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b, std::int64_t value,
                     const char* name = nullptr) requires(N == 2) {
    return Call::create(model, 0, {a, b}, {{value}}, name);
  }
  static Class* make(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b, ZovLaObject* c, std::int64_t value,
                     const char* name = nullptr) requires(N == 3) {
    return Call::create(model, 0, {a, b, c}, {{value}}, name);
  }
  std::int64_t getValue() const { return this->data_.values[0]; }
};
class ZovLaMinDistance final : public ZovLaIntParamCall<ZovLaMinDistance, ZovLaOp_MinDistance, 2> {
public:
  using ZovLaIntParamCall::ZovLaIntParamCall;
};
class ZovLaMaxDistance final : public ZovLaIntParamCall<ZovLaMaxDistance, ZovLaOp_MaxDistance, 2> {
public:
  using ZovLaIntParamCall::ZovLaIntParamCall;
};
class ZovLaAllMinDistance final : public ZovLaIntParamCall<ZovLaAllMinDistance, ZovLaOp_AllMinDistance, 1> {
public:
  using ZovLaIntParamCall::ZovLaIntParamCall;
};
class ZovLaEqualOrEscape final : public ZovLaIntParamCall<ZovLaEqualOrEscape, ZovLaOp_EqualOrEscape, 2> {
public:
  using ZovLaIntParamCall::ZovLaIntParamCall;
};
class ZovLaAbstraction final : public ZovLaIntParamCall<ZovLaAbstraction, ZovLaOp_Abstraction, 3> {
public:
  using ZovLaIntParamCall::ZovLaIntParamCall;
};

// Cardinalities: (variables, cards) counts the values 0, 1, ...; with values, the listed ones.
class ZovLaDistribute final : public ZovLaCall<ZovLaDistribute, ZovLaOp_Distribute> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaDistribute* make(ZovLaModel* model, ZovLaObject* cards, ZovLaObject* variables,
                               const char* name = nullptr) {
    return create(model, 0, {cards, variables}, {}, name);
  }
  static ZovLaDistribute* makeWithValues(ZovLaModel* model, ZovLaObject* cards, ZovLaObject* values,
                                         ZovLaObject* variables, const char* name = nullptr) {
    return create(model, 0, {cards, values, variables}, {}, name);
  }
};

// Bin packing: loads, where, sizes and, when given, the number of used bins.
class ZovLaPack final : public ZovLaCall<ZovLaPack, ZovLaOp_Pack> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaPack* make(ZovLaModel* model, ZovLaObject* loads, ZovLaObject* where, ZovLaObject* sizes,
                         ZovLaObject* used, const char* name = nullptr) {
    if (!used) return create(model, 0, {loads, where, sizes}, {}, name);
    return create(model, 0, {loads, where, sizes, used}, {}, name);
  }
};

// The sequence constraint: its three integer parameters, then (variables, values, cards).
class ZovLaSequence final : public ZovLaCall<ZovLaSequence, ZovLaOp_Sequence, ZovLaIntData<3>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaSequence* make(ZovLaModel* model, std::int64_t first, std::int64_t second, std::int64_t third,
                             ZovLaObject* variables, ZovLaObject* values, ZovLaObject* cards,
                             const char* name = nullptr) {
    return create(model, 0, {variables, values, cards}, {{first, second, third}}, name);
  }
  std::int64_t getParameter(int k) const { return data_.values[k]; }
};

// Spread: the array and the mean and deviation expressions, kept both as operands and as own
// fields.
class ZovLaSpread final : public ZovLaCall<ZovLaSpread, ZovLaOp_Spread, ZovLaPointerData<3>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaSpread* make(ZovLaModel* model, ZovLaObject* array, ZovLaObject* mean, ZovLaObject* deviation,
                           const char* name = nullptr) {
    return create(model, 0, {array, mean, deviation}, {{array, mean, deviation}}, name);
  }
  ZovLaObject* getField(int k) const { return static_cast<ZovLaObject*>(data_.values[k]); }
};

// The binary scalar-product equality (coefficients, expressions, constant). The maker does not
// type it: the catalog's build sets the type afterwards.
class ZovLaBinarySPEqual final : public ZovLaCall<ZovLaBinarySPEqual, ZovLaOp_BinarySPEqual, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaBinarySPEqual* make(ZovLaModel* model, ZovLaObject* coefficients, ZovLaObject* expressions,
                                  std::int64_t constant, const char* name = nullptr) {
    return create(model, 0, {coefficients, expressions}, {{constant}}, name, ZovLaType_Unknown);
  }
  std::int64_t getConstant() const { return data_.values[0]; }
};

// What carries a user's custom constraint into the La model: allocated from the La model and
// owned by the custom constraint that holds it.
class ZovLaCustomConstraintExtractor {
public:
  virtual ~ZovLaCustomConstraintExtractor();
  // The engine constraint of the custom constraint `call`, built for the solver.
  virtual ZovKSRConstraintI* extract(KivCPI* solver, ZovLaObject* call) = 0;
  // Its storage size, given back to the La model with it.
  virtual std::uint64_t getSize() const = 0;
  // A copy allocated from `target`, for a copy of the custom constraint in that model.
  virtual ZovLaCustomConstraintExtractor* copyInto(ZovLaModel& target) const = 0;
};

// A custom constraint over n operands, typed "boolExpr" without the catalog. From the moment it is
// made it owns its extractor (when the maker returns null, the caller still does): its destructor
// destroys the extractor and gives the extractor's storage back to the model.
class ZovLaCustomConstraint final
    : public ZovLaCall<ZovLaCustomConstraint, ZovLaOp_CustomConstraint, ZovLaPointerData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaCustomConstraint* make(ZovLaModel* model, ZovLaCustomConstraintExtractor* extractor, std::int64_t n,
                                     ZovLaObject* const* operands, const char* name = nullptr) {
    return create(model, 0, n, operands, {{extractor}}, name, ZovLaType_BoolExpr);
  }
  ~ZovLaCustomConstraint() override;
  void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const override;
  ZovLaCustomConstraintExtractor* getExtractor() const {
    return static_cast<ZovLaCustomConstraintExtractor*>(data_.values[0]);
  }
};

// An object the CP model language has no operator for, typed by the catalog ("exoticObject"),
// with a list of pointers kept in the model's storage (empty when made).
class ZovLaExoticObject final : public ZovLaCall<ZovLaExoticObject, ZovLaOp_ExoticObject> {
public:
  ZovLaExoticObject(ZovLaModel* model, int subKind, std::int64_t n, ZovLaObject* const* operands,
                    const ZovLaNoData& data, const char* name, int type);

  static ZovLaExoticObject* make(ZovLaModel* model, const char* name = nullptr) {
    return create(model, 0, {}, {}, name);
  }
  void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const override;
  ZovLaPtrArray& getList() { return list_; }
  const ZovLaPtrArray& getList() const { return list_; }

private:
  ZovLaPtrArray list_;
};
