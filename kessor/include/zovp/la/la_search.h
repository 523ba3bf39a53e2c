// The La classes of objectives and search descriptions: the objective, search phases, variable
// and value evaluators, selectors, and the custom evaluators and choosers of the search API.
#pragma once

#include <cstdint>

#include "zovp/la/la_call.h"

// An objective over one criterion or an array of criteria. Sub-kinds: 0 maximise, 1 minimise,
// 2 and 3 static lexicographic, 4 and 5 dynamic lexicographic (odd ones minimise).
class ZovLaObjective final : public ZovLaCall<ZovLaObjective, ZovLaOp_Objective> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaObjective* makeSimple(ZovLaModel* model, int minimise, ZovLaObject* criterion,
                                    const char* name = nullptr) {
    return makeWithKind(model, minimise, 0, criterion, name);
  }
  // Form 0 simple, 1 static lexicographic, 2 dynamic lexicographic.
  static ZovLaObjective* makeWithKind(ZovLaModel* model, int minimise, int form, ZovLaObject* criterion,
                                      const char* name = nullptr) {
    return create(model, 2 * form + (minimise != 0 ? 1 : 0), {criterion}, {}, name);
  }
  // Checks the number of criteria against the sub-kind: null after error 260 (a simple objective
  // over several) or 249 (a lexicographic one over fewer than two).
  static ZovLaObjective* make(ZovLaModel* model, int subKind, ZovLaObject* criteria, const char* name = nullptr);
};

// A search phase. Sub-kind 0 over integer expressions and choosers: (expressions), (variable
// chooser, value chooser) or all three; 1 over interval variables; 2 over sequence variables,
// each with its array or nothing.
class ZovLaSearchPhase final : public ZovLaCall<ZovLaSearchPhase, ZovLaOp_SearchPhase> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaSearchPhase* make(ZovLaModel* model, ZovLaObject* expressions, ZovLaObject* variableChooser,
                                ZovLaObject* valueChooser, const char* name = nullptr);
  static ZovLaSearchPhase* makeWithChoosers(ZovLaModel* model, ZovLaObject* variableChooser, ZovLaObject* valueChooser,
                                            const char* name = nullptr) {
    return make(model, nullptr, variableChooser, valueChooser, name);
  }
  // The name the catalog's builders use for makeWithChoosers.
  static ZovLaSearchPhase* makeForChoosers(ZovLaModel* model, ZovLaObject* variableChooser, ZovLaObject* valueChooser,
                                           const char* name = nullptr) {
    return makeWithChoosers(model, variableChooser, valueChooser, name);
  }
  static ZovLaSearchPhase* makeForIntExprs(ZovLaModel* model, ZovLaObject* expressions, const char* name = nullptr) {
    return make(model, expressions, nullptr, nullptr, name);
  }
  static ZovLaSearchPhase* makeForIntervals(ZovLaModel* model, ZovLaObject* intervals, const char* name = nullptr) {
    return makeOver(model, 1, intervals, name);
  }
  static ZovLaSearchPhase* makeForSequences(ZovLaModel* model, ZovLaObject* sequences, const char* name = nullptr) {
    return makeOver(model, 2, sequences, name);
  }

private:
  static ZovLaSearchPhase* makeOver(ZovLaModel* model, int subKind, ZovLaObject* array, const char* name) {
    if (!array) return create(model, subKind, {}, {}, name);
    return create(model, subKind, {array}, {}, name);
  }
};

// An evaluator chosen by its sub-kind, without operands: the variable evaluators ("domainSize"
// 1 ... "_randomVar" 17) and the value evaluators ("value" 0 ... "_randomValue" 6).
template <class Class, int Op>
class ZovLaKindEval : public ZovLaCall<Class, Op> {
  using Call = ZovLaCall<Class, Op>;

public:
  using Call::Call;

  static Class* make(ZovLaModel* model, int subKind, const char* name = nullptr) {
    return Call::create(model, subKind, {}, {}, name);
  }
};
class ZovLaIntVarEval final : public ZovLaKindEval<ZovLaIntVarEval, ZovLaOp_IntVarEval> {
public:
  using ZovLaKindEval::ZovLaKindEval;
};
class ZovLaIntValueEval final : public ZovLaKindEval<ZovLaIntValueEval, ZovLaOp_IntValueEval> {
public:
  using ZovLaKindEval::ZovLaKindEval;
};

// The evaluators with a default value (or, for the local impact, an integer parameter).
class ZovLaVarIndex final : public ZovLaCall<ZovLaVarIndex, ZovLaOp_VarIndex, ZovLaFloatData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaVarIndex* make(ZovLaModel* model, double defaultValue, const char* name = nullptr) {
    return create(model, 0, {}, {{defaultValue}}, name);
  }
  static ZovLaVarIndex* makeForArray(ZovLaModel* model, ZovLaObject* expressions, double defaultValue,
                                     const char* name = nullptr) {
    return create(model, 0, {expressions}, {{defaultValue}}, name);
  }
  double getDefault() const { return data_.values[0]; }
};

class ZovLaVarLocalImpact final : public ZovLaCall<ZovLaVarLocalImpact, ZovLaOp_VarLocalImpact, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaVarLocalImpact* make(ZovLaModel* model, std::int64_t value, const char* name = nullptr) {
    return create(model, 0, {}, {{value}}, name);
  }
  std::int64_t getValue() const { return data_.values[0]; }
};

class ZovLaExplicitVarEval final : public ZovLaCall<ZovLaExplicitVarEval, ZovLaOp_ExplicitVarEval, ZovLaFloatData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaExplicitVarEval* make(ZovLaModel* model, ZovLaObject* evaluations, double defaultValue,
                                    const char* name = nullptr) {
    return create(model, 0, {evaluations}, {{defaultValue}}, name);
  }
  static ZovLaExplicitVarEval* makeWithArray(ZovLaModel* model, ZovLaObject* expressions, ZovLaObject* evaluations,
                                             double defaultValue, const char* name = nullptr) {
    return create(model, 0, {expressions, evaluations}, {{defaultValue}}, name);
  }
  double getDefault() const { return data_.values[0]; }
};

class ZovLaValueIndex final : public ZovLaCall<ZovLaValueIndex, ZovLaOp_ValueIndex, ZovLaFloatData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaValueIndex* make(ZovLaModel* model, ZovLaObject* values, double defaultValue,
                               const char* name = nullptr) {
    return create(model, 0, {values}, {{defaultValue}}, name);
  }
  double getDefault() const { return data_.values[0]; }
};

class ZovLaExplicitValueEval final
    : public ZovLaCall<ZovLaExplicitValueEval, ZovLaOp_ExplicitValueEval, ZovLaFloatData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  static ZovLaExplicitValueEval* make(ZovLaModel* model, ZovLaObject* values, ZovLaObject* evaluations,
                                      double defaultValue, const char* name = nullptr) {
    return create(model, 0, {values, evaluations}, {{defaultValue}}, name);
  }
  double getDefault() const { return data_.values[0]; }
};

// "selectSmallest" and "selectLargest" over an evaluator, with their float parameter. The
// sub-kind is 2 for the form with the float first, 0 for the form with it last, and the integer
// parameter of the three-argument form.
template <class Class, int Op>
class ZovLaSelector : public ZovLaCall<Class, Op, ZovLaFloatData<1>> {
  using Call = ZovLaCall<Class, Op, ZovLaFloatData<1>>;

public:
  using Call::Call;

  static constexpr const char* FunctionName = Op == ZovLaOp_SelectSmallest ? "selectSmallest" : "selectLargest";

  // The three-argument form: the integer parameter becomes the sub-kind. An integer outside
  // 0 to 255, which the sub-kind cannot hold, is reported (error 16) and gives null.
  static Class* make(ZovLaModel* model, ZovLaObject* evaluator, std::int64_t integer, double value,
                     const char* name = nullptr);
  // Unnamed; null after error 267 when the value is below 1.
  static Class* makeWithLeadingValue(ZovLaModel* model, int subKind, double value, ZovLaObject* evaluator);
  // Unnamed; null after error 266 when the value is negative.
  static Class* makeWithTrailingValue(ZovLaModel* model, int subKind, ZovLaObject* evaluator, double value);
  // The names the catalog's builders use for the two forms above.
  static Class* makeWithMinimum(ZovLaModel* model, int subKind, double value, ZovLaObject* evaluator) {
    return makeWithLeadingValue(model, subKind, value, evaluator);
  }
  static Class* makeWithTolerance(ZovLaModel* model, int subKind, ZovLaObject* evaluator, double value) {
    return makeWithTrailingValue(model, subKind, evaluator, value);
  }
  double getValue() const { return this->data_.values[0]; }
};
class ZovLaSelectSmallest final : public ZovLaSelector<ZovLaSelectSmallest, ZovLaOp_SelectSmallest> {
public:
  using ZovLaSelector::ZovLaSelector;
};
class ZovLaSelectLargest final : public ZovLaSelector<ZovLaSelectLargest, ZovLaOp_SelectLargest> {
public:
  using ZovLaSelector::ZovLaSelector;
};
extern template class ZovLaSelector<ZovLaSelectSmallest, ZovLaOp_SelectSmallest>;
extern template class ZovLaSelector<ZovLaSelectLargest, ZovLaOp_SelectLargest>;

class ZovLaSelectRandomVar final : public ZovLaOperator<ZovLaSelectRandomVar, ZovLaOp_SelectRandomVar, 0> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaSelectRandomValue final : public ZovLaOperator<ZovLaSelectRandomValue, ZovLaOp_SelectRandomValue, 0> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// A custom evaluator or chooser: the object supplied through the search API, not owned.
template <class Class, int Op>
class ZovLaCustomSearchObject : public ZovLaCall<Class, Op, ZovLaPointerData<1>> {
  using Call = ZovLaCall<Class, Op, ZovLaPointerData<1>>;

public:
  using Call::Call;

  static Class* make(ZovLaModel* model, void* supplied, const char* name = nullptr) {
    return Call::create(model, 0, {}, {{supplied}}, name);
  }
  void* getSupplied() const { return this->data_.values[0]; }
};
class ZovLaCustomVarEval final : public ZovLaCustomSearchObject<ZovLaCustomVarEval, ZovLaOp_CustomVarEval> {
public:
  using ZovLaCustomSearchObject::ZovLaCustomSearchObject;
};
class ZovLaCustomValueEval final : public ZovLaCustomSearchObject<ZovLaCustomValueEval, ZovLaOp_CustomValueEval> {
public:
  using ZovLaCustomSearchObject::ZovLaCustomSearchObject;
};
class ZovLaCustomVarChooser final : public ZovLaCustomSearchObject<ZovLaCustomVarChooser, ZovLaOp_CustomVarChooser> {
public:
  using ZovLaCustomSearchObject::ZovLaCustomSearchObject;
};
class ZovLaCustomValueChooser final
    : public ZovLaCustomSearchObject<ZovLaCustomValueChooser, ZovLaOp_CustomValueChooser> {
public:
  using ZovLaCustomSearchObject::ZovLaCustomSearchObject;
};
