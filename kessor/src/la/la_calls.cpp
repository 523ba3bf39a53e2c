// The makers of the La operator classes that check their arguments or report, and the classes
// that own something.
#include <cstring>

#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"

namespace {

// Reports diagnostic Id at a location through the model's diagnostics, when it has them.
template <std::int64_t Id, class... Args>
void reportAt(ZovLaModel* model, const ZovLaLocation& location, const Args&... args) {
  // A model without diagnostics drops the report silently, so the caller's return value is then
  // the only sign of a refusal.
  if (ZovMessageManager* diagnostics = model->getDiagnostics()) diagnostics->report<Id>(location, args...);
}

// The same at the current location, which the object that is not made does not take.
template <std::int64_t Id, class... Args>
void reportRefusal(ZovLaModel* model, const Args&... args) {
  reportAt<Id>(model, model->takeCurrentLocation(), args...);
}

// Error 147 for each empty float array of a piecewise-linear function; the object is made anyway
// and takes the current location.
void reportEmptyArrays(ZovLaModel* model, const ZovLaObject* first, const ZovLaObject* second) {
  // Both arrays are checked, so two empty ones give two reports. The location is read with get,
  // not take, because the object is still to be made.
  for (const ZovLaObject* array : {first, second})
    if (ZovLaElementCount(array) <= 0) reportAt<147>(model, model->getCurrentLocation());
}

}  // namespace

ZovLaSlopePiecewiseLinear* ZovLaSlopePiecewiseLinear::make(ZovLaModel* model, ZovLaObject* x, ZovLaObject* first,
                                                           ZovLaObject* second, double firstValue, double secondValue,
                                                           const char* name) {
  reportEmptyArrays(model, first, second);
  return create(model, 0, {x, first, second}, {{firstValue, secondValue}}, name);
}

ZovLaCoordinatePiecewiseLinear* ZovLaCoordinatePiecewiseLinear::make(ZovLaModel* model, ZovLaObject* x,
                                                                     double firstValue, ZovLaObject* first,
                                                                     ZovLaObject* second, double secondValue,
                                                                     const char* name) {
  reportEmptyArrays(model, first, second);
  // The parameters interleave values and arrays, but storage groups them: operands x, first,
  // second, then the two values. This is the same layout as the slope form, so changing the order
  // here would make the two forms differ.
  return create(model, 0, {x, first, second}, {{firstValue, secondValue}}, name);
}

// The size-checked makers of the model (error 226 and null when the sizes differ).
ZovLaGeneralScalProd* ZovLaModel::makeGeneralScalProd(ZovLaObject* left, ZovLaObject* right, const char* name) {
  // Both operands are dereferenced before the check, so neither may be null.
  if (!checkSizes(left->getArgumentCount(), right->getArgumentCount())) return nullptr;
  return ZovLaGeneralScalProd::make(this, left, right, name);
}

ZovLaLexicographic* ZovLaModel::makeLexicographic(ZovLaObject* left, ZovLaObject* right, const char* name) {
  if (!checkSizes(left->getArgumentCount(), right->getArgumentCount())) return nullptr;
  return ZovLaLexicographic::make(this, left, right, name);
}

ZovLaScalProd* ZovLaModel::makeScalProd(ZovLaIntArray* coefficients, ZovLaObject* expressions, const char* name) {
  if (!checkSizes(coefficients->getCount(), expressions->getArgumentCount())) return nullptr;
  // Integer coefficients go through makeWithCoefficients, while the float overload below calls
  // make directly.
  return ZovLaScalProd::makeWithCoefficients(this, coefficients, expressions, name);
}

ZovLaScalProd* ZovLaModel::makeScalProd(ZovLaFloatArray* coefficients, ZovLaObject* expressions, const char* name) {
  if (!checkSizes(coefficients->getCount(), expressions->getArgumentCount())) return nullptr;
  return ZovLaScalProd::make(this, coefficients, expressions, name);
}

ZovLaCustomConstraintExtractor::~ZovLaCustomConstraintExtractor() = default;

ZovLaCustomConstraint::~ZovLaCustomConstraint() {
  if (ZovLaCustomConstraintExtractor* extractor = getExtractor()) {
    // The size has to be read while the extractor is still alive. It is then destroyed by an
    // explicit destructor call and its memory returned to the model by byte count, so plain delete
    // must not be used on it.
    std::uint64_t bytes = extractor->getSize();
    extractor->~ZovLaCustomConstraintExtractor();
    getModel()->free(extractor, bytes);
    data_.values[0] = nullptr;
  }
}

void ZovLaCustomConstraint::copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const {
  auto& to = static_cast<ZovLaCustomConstraint&>(copy);
  // The slot is cleared first so that the copy never holds this object's extractor. If copyInto
  // throws, or there is no extractor, the copy's destructor then finds nothing to free instead of
  // freeing the source's.
  to.data_.values[0] = nullptr;
  if (ZovLaCustomConstraintExtractor* extractor = getExtractor()) to.data_.values[0] = extractor->copyInto(target);
}

ZovLaExoticObject::ZovLaExoticObject(ZovLaModel* model, int subKind, std::int64_t n, ZovLaObject* const* operands,
                                     const ZovLaNoData& data, const char* name, int type)
    : ZovLaCall(model, subKind, n, operands, data, name, type), list_(model) {}

void ZovLaExoticObject::copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const {
  // The copy holds this object's bytes: its list must not share this list's buffer.
  auto& to = static_cast<ZovLaExoticObject&>(copy);
  ::new (&to.list_) ZovLaPtrArray(&target);
  // The list was built in place without destroying the old bytes, since those still refer to the
  // source's buffer. Only the buffer is new: the entries are pushed as the same pointers the
  // source holds.
  to.list_.reserve(list_.size);
  for (ZovLaObject* entry : list_) to.list_.push(entry);
}

ZovLaObjective* ZovLaObjective::make(ZovLaModel* model, int subKind, ZovLaObject* criteria, const char* name) {
  const bool isArray = criteria->getOpCode() == ZovLaOp_ObjectArray;
  // A criterion that is not an array counts as one.
  const std::int64_t count = isArray ? criteria->getArgumentCount() : 1;
  // Kinds below 2 take at most one criterion: kind 0 with an array of two is refused with 260,
  // while an array of one or none passes.
  if (subKind < 2 && count > 1) {
    reportRefusal<260>(model);
    return nullptr;
  }
  // Kinds from 2 up need an array of at least two, so a bare criterion or an array of one is
  // refused with 249.
  if (subKind >= 2 && count <= 1) {
    reportRefusal<249>(model);
    return nullptr;
  }
  // Only kinds below 2 get here with a bare criterion, as the check above refused the rest. Kind 1
  // is kept and anything else becomes 0; an array keeps its kind unchanged.
  if (!isArray) return create(model, subKind == 1 ? 1 : 0, {criteria}, {}, name);
  return create(model, subKind, {criteria}, {}, name);
}

ZovLaSearchPhase* ZovLaSearchPhase::make(ZovLaModel* model, ZovLaObject* expressions, ZovLaObject* variableChooser,
                                         ZovLaObject* valueChooser, const char* name) {
  // (variable chooser, value chooser); (expressions, variable chooser, value chooser);
  // (expressions). An absent chooser is left out rather than stored as a null operand.
  ZovLaObject* candidates[3] = {expressions, variableChooser, valueChooser};
  // With expressions but no variable chooser, a value chooser is dropped, leaving the expressions
  // as the only operand.
  if (expressions && !variableChooser) candidates[2] = nullptr;
  ZovLaObject* operands[3];
  std::int64_t n = 0;
  // Packs the non-null candidates in order. A null expressions with both choosers gives n = 2 and
  // the variable chooser first, so readers must tell the forms apart by operand count, not by
  // fixed position.
  for (ZovLaObject* candidate : candidates)
    if (candidate) operands[n++] = candidate;
  return create(model, 0, n, operands, {}, name);
}

template <class Class, int Op>
Class* ZovLaSelector<Class, Op>::make(ZovLaModel* model, ZovLaObject* evaluator, std::int64_t integer, double value,
                                      const char* name) {
  // The integer is stored as the object's sub-kind, so it must lie in 0 to 255: 255 is accepted,
  // 256 and -1 are refused with 16 and null.
  if (integer < 0 || integer > 255) {
    reportRefusal<16>(model, 2, FunctionName, 0, 255);
    return nullptr;
  }
  return Call::create(model, static_cast<int>(integer), {evaluator}, {{value}}, name);
}

template <class Class, int Op>
Class* ZovLaSelector<Class, Op>::makeWithLeadingValue(ZovLaModel* model, int subKind, double value,
                                                      ZovLaObject* evaluator) {
  // The bound here is 1, inclusive: 1 passes and 0.5 is refused with 267. The trailing form has
  // its own bound and diagnostic.
  if (value < 1) {
    reportRefusal<267>(model, 1, FunctionName);
    return nullptr;
  }
  return Call::create(model, subKind, {evaluator}, {{value}}, nullptr);
}

template <class Class, int Op>
Class* ZovLaSelector<Class, Op>::makeWithTrailingValue(ZovLaModel* model, int subKind, ZovLaObject* evaluator,
                                                       double value) {
  // Zero is accepted here, unlike in the leading form; -0.5 is refused with 266.
  if (value < 0) {
    reportRefusal<266>(model, 2, FunctionName);
    return nullptr;
  }
  return Call::create(model, subKind, {evaluator}, {{value}}, nullptr);
}

// The member templates are defined in this source file, so other sources can link only against the
// selectors instantiated here. A new selector class needs its own line.
template class ZovLaSelector<ZovLaSelectSmallest, ZovLaOp_SelectSmallest>;
template class ZovLaSelector<ZovLaSelectLargest, ZovLaOp_SelectLargest>;
