#include "zovp/extraction/la_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/array.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/label_callback.h"
#include "kiv/model_evaluator.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/stack_reserve.h"
#include "kiv/variables.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/extraction/custom_constraint.h"
#include "zovp/extraction/source_location.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"
#include "zovp/la/la_value_spans.h"
#include "zovp/search/to_branch.h"
#include "zovp/solver/solver.h"

KivLaObjectExtractor::~KivLaObjectExtractor() = default;

// ---- extractor sets -----------------------------------------------------------------------------

KivLaExtractorSet::KivLaExtractorSet(KivLaExtractorI* owner) : owner_(owner), table_(&owner->getAllocator()) {}

KivLaExtractorSet::~KivLaExtractorSet() {
  for (KivLaObjectExtractor* extractor : table_) destroyExtractor(extractor);
}

void KivLaExtractorSet::registerAll() {}

ZovAllocator* KivLaExtractorSet::getAllocator() const { return &owner_->getAllocator(); }

void* KivLaExtractorSet::allocateExtractor(std::uint64_t bytes) {
  void* storage = getAllocator()->allocate(bytes);
  if (!storage) ZovLaThrowNoMemory();
  return storage;
}

void KivLaExtractorSet::destroyExtractor(KivLaObjectExtractor* extractor) {
  if (!extractor) return;
  const std::uint64_t bytes = extractor->getSize();
  extractor->~KivLaObjectExtractor();
  getAllocator()->free(extractor, bytes);
}

void KivLaExtractorSet::setExtractor(KivInt typeIndex, KivLaObjectExtractor* extractor) {
  if (typeIndex < 0) {
    destroyExtractor(extractor);
    return;
  }
  if (typeIndex >= table_.size) {
    // The table keeps the extractor when growing fails.
    struct Guard {
      KivLaExtractorSet* set;
      KivLaObjectExtractor* held;
      ~Guard() {
        if (held) set->destroyExtractor(held);
      }
    } guard{this, extractor};
    table_.growTo(typeIndex + 1, nullptr);
    guard.held = nullptr;
  }
  destroyExtractor(table_[typeIndex]);
  table_[typeIndex] = extractor;
}

// ---- the extractor --------------------------------------------------------------------------------

namespace {

// The marker that the model walk returns: a model has no La object of its own.
char modelMarkerByte;

}  // namespace

ZovLaObject* KivLaExtractorI::getModelMarker() { return reinterpret_cast<ZovLaObject*>(&modelMarkerByte); }

KivLaExtractorI::KivLaExtractorI(KivCPI* solver, ZovLaModel* model)
    : solver_(solver),
      model_(model),
      allocator_(nullptr, "La extractor"),
      sets_(&allocator_),
      laIndexTable_(&allocator_),
      intWork_(&allocator_),
      objectWork_(&allocator_),
      recordedExtractables_(&allocator_),
      recordedLaObjects_(&allocator_) {
  void* storage = allocator_.allocate(sizeof(KivLaKSRExtractorSet));
  if (!storage) ZovLaThrowNoMemory();
  ksrSet_ = ::new (storage) KivLaKSRExtractorSet(this);
  struct Guard {
    KivLaExtractorI* owner;
    ~Guard() {
      if (!owner) return;
      owner->ksrSet_->~KivLaKSRExtractorSet();
      owner->allocator_.free(owner->ksrSet_, sizeof(KivLaKSRExtractorSet));
      owner->ksrSet_ = nullptr;
    }
  } guard{this};
  addExtractorSet(ksrSet_);
  guard.owner = nullptr;
  fetchLabelCallback();
}

KivLaExtractorI::~KivLaExtractorI() {
  clearTables();
  // Once the environment ends, the markers go with it: destroying them one by one would sweep
  // objects of models the environment has already taken apart.
  if (solver_->getEnv()->hasEndBegun())
    forallExpansions_.clear();
  else
    endForallExpansions();
  if (ksrSet_) {
    ksrSet_->~KivLaKSRExtractorSet();
    allocator_.free(ksrSet_, sizeof(KivLaKSRExtractorSet));
  }
  sets_.release();
}

void KivLaExtractorI::addExtractorSet(KivLaExtractorSet* set) {
  set->registerAll();
  sets_.push(set);
}

KivLaObjectExtractor* KivLaExtractorI::getObjectExtractor(const KivExtractableI* extractable) const {
  return getObjectExtractorAt(extractable->getTypeIndex());
}

KivLaObjectExtractor* KivLaExtractorI::getObjectExtractorAt(KivInt typeIndex) const {
  for (const KivLaExtractorSet* set : sets_)
    if (KivLaObjectExtractor* extractor = set->getExtractor(typeIndex)) return extractor;
  return nullptr;
}

ZovLaObject* KivLaExtractorI::extract(KivExtractableI* extractable) {
  ZovLaObject* laObject = nullptr;
  if (KivLaObjectExtractor* extractor = getObjectExtractor(extractable))
    laObject = extractor->extract(*this, extractable);
  if (!laObject && extractable->isType(KivKSRCPConstraintI::GetTypeInfo()))
    laObject = KivLaExtractCustomConstraint(*this, extractable);
  if (!laObject) throw KivAlgorithm::CannotExtractException(solver_, extractable);
  if (isModelMarker(laObject)) return laObject;
  // A La object shared by several modelling objects keeps the first name it got.
  if (!model_->getName(*laObject)) model_->setName(laObject, extractable->getName());
  if (recording_) {
    recordedExtractables_.push(extractable);
    if (!getExtractableOf(laObject->getIndex())) recordedLaObjects_.push(laObject);
  }
  recordLaIndex(laObject, extractable);
  if (extractable->isType(KivConstraintI::GetTypeInfo())) reportLabel(extractable);
  return laObject;
}

namespace {

constexpr const char* LabelCallbackProperty = "__ForAll_Callback";
constexpr const char* LabelProperty = "__QEL_label";

}  // namespace

void KivLaExtractorI::fetchLabelCallback() {
  if (!solver_->hasProperty(LabelCallbackProperty)) return;
  labelCallback_ = static_cast<KivLabelCallbackI*>(solver_->getAnyProperty(LabelCallbackProperty));
  if (labelCallback_) labelCallback_->setEvaluator(dynamic_cast<KivAdvModelEvaluatorI*>(solver_->getModelEvaluator()));
}

void KivLaExtractorI::reportLabel(KivExtractableI* constraint) {
  if (!labelCallback_) fetchLabelCallback();
  if (!labelReporting_ || !labelCallback_) return;
  if (!constraint->hasProperty(LabelProperty)) return;
  const char* label = constraint->getStringPropertyValue(LabelProperty);
  labelCallback_->update(constraint);
  labelCallback_->label(label);
}

ZovLaObject* KivLaExtractorI::extractOperand(KivExtractableI* operand) {
  if (!operand) throw KivAlgorithm::ExtractFailure();
  // Each level of an expression nests the extraction of its operands: a tree deeper than the
  // stack can hold ends in the named error instead.
  if (KivStackInReserve()) throw ZovCPExceptions::Exception("Expression nested too deeply to extract");
  if (operand->isType(KivKSRToBranchI::GetTypeInfo())) throw KivAlgorithm::CannotExtractException(solver_, operand);
  solver_->extractOne(operand);
  return static_cast<ZovLaObject*>(solver_->getExtracted(operand));
}

ZovLaObject* KivLaExtractorI::extractMember(KivExtractableI* member) {
  if (!member || !member->isType(KivKSRToBranchI::GetTypeInfo())) return extractOperand(member);
  solver_->extractOne(member);
  return getModelMarker();
}

void KivLaExtractorI::extractElements(KivArrayI* array) {
  if (!array) return;
  for (KivInt i = 0; i < array->getSize(); ++i) extractOperand(array->get<KivExtractableI*>(i));
}

ZovLaObject* KivLaExtractorI::getObjectArray(KivArrayI* array, bool typed) {
  const std::int64_t n = array ? array->getSize() : 0;
  extractElements(array);
  ZovLaObject** objects = getObjectBuffer(n);
  for (std::int64_t i = 0; i < n; ++i)
    objects[i] = static_cast<ZovLaObject*>(solver_->getExtracted(array->get<KivExtractableI*>(i)));
  ZovLaObject* made = typed ? static_cast<ZovLaObject*>(model_->makeArray(n, objects))
                            : static_cast<ZovLaObject*>(ZovLaObjectArray::make(model_, n, objects));
  if (!made) ZovLaThrowNoMemory();
  return made;
}

void KivLaExtractorI::recordLaIndex(ZovLaObject* laObject, KivExtractableI* extractable) {
  const std::int64_t index = laObject->getIndex();
  laIndexTable_.growTo(index + 1, nullptr);
  // The first modelling object that produced a La object stays its owner.
  if (!laIndexTable_[index])
    laIndexTable_[index] = extractable;
  else if (laIndexTable_[index] != extractable)
    noteSharing(index, laIndexTable_[index], extractable);
}

void KivLaExtractorI::setSourceObject(ZovLaObject* laObject, KivExtractableI* extractable) {
  const std::int64_t index = laObject->getIndex();
  laIndexTable_.growTo(index + 1, nullptr);
  if (laIndexTable_[index] && laIndexTable_[index] != extractable)
    noteSharing(index, laIndexTable_[index], extractable);
  laIndexTable_[index] = extractable;
}

void KivLaExtractorI::noteSharing(std::int64_t index, const KivExtractableI* owner, const KivExtractableI* other) {
  std::vector<KivInt>& ids = sharingIds_[index];
  for (const KivExtractableI* e : {owner, other})
    if (std::find(ids.begin(), ids.end(), e->getId()) == ids.end()) ids.push_back(e->getId());
}

void KivLaExtractorI::unregisterLaObject(ZovLaObject* laObject) {
  KivExtractableI* owner = getExtractableOf(laObject->getIndex());
  if (!owner) return;
  solver_->setUseCount(owner, 0);
  laIndexTable_[laObject->getIndex()] = nullptr;
}

void KivLaExtractorI::laObjectCollected(ZovLaObject* laObject) {
  const std::int64_t index = laObject->getIndex();
  for (KivExtractableI* e : solver_->getExtractedTo(laObject)) solver_->setUseCount(e, 0);
  // A later La object of the index has owners of its own.
  if (index < laIndexTable_.size) laIndexTable_[index] = nullptr;
  sharingIds_.erase(index);
}

// ---- constants ------------------------------------------------------------------------------------

bool KivLaExtractorI::dependsOnVariables(KivExtractableI* expression) {
  if (auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(solver_->getModelEvaluator()))
    return evaluator->hasDecisionVar(expression);
  return expression->hasDecisionVar();
}

double KivLaExtractorI::evalNum(KivNumExprI* expression) {
  if (!expression) throw KivAlgorithm::ExtractFailure();
  if (!dependsOnVariables(expression)) {
    if (auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(solver_->getModelEvaluator()))
      return evaluator->evaluate(expression);
    return expression->eval(solver_);
  }
  if (expression->isType(KivNumVarI::GetTypeInfo())) {
    auto* var = static_cast<KivNumVarI*>(expression);
    if (var->getLB() == var->getUB()) return var->getLB();
  }
  throw KivAlgorithm::ExtractFailure();
}

std::int64_t KivLaExtractorI::evalInt(KivNumExprI* expression) {
  if (!expression) throw KivAlgorithm::ExtractFailure();
  if (!dependsOnVariables(expression)) return ZovLaTruncate(evalNum(expression));
  if (expression->isType(KivNumVarI::GetTypeInfo())) {
    auto* var = static_cast<KivNumVarI*>(expression);
    const double lb = var->getLB();
    if (lb == var->getUB() && var->getType() != KivVarTypeFloat && ZovLaIsIntegral(lb)) return ZovLaTruncate(lb);
  }
  throw KivAlgorithm::ExtractFailure();
}

void* KivLaExtractorI::getPiecewiseFunction(KivAdvExprPiecewiseLinearI* expression) {
  if (expression->getFunction()) throw KivWrongUsage("KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  return expression->getFunctionObject();
}

KivParameterI* KivLaExtractorI::resolveFunction(KivAdvPiecewiseFunctionExprI* expression) {
  if (expression->getTypeInfo() != KivAdvPiecewiseFunctionI::GetTypeInfo())
    throw KivWrongUsage("KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  return static_cast<KivAdvPiecewiseFunctionI*>(expression)->getSegmentedFunction();
}

KivNumExprI* KivLaExtractorI::asDiscreteVar(KivNumExprI* expression) {
  if (!expression || !expression->isType(KivNumVarI::GetTypeInfo())) return nullptr;
  return static_cast<KivNumVarI*>(expression)->getType() != KivVarTypeFloat ? expression : nullptr;
}

ZovLaObject* KivLaExtractorI::makeConstant(double value) {
  ZovLaObject* constant = ZovLaConstant::make(model_, value);
  if (!constant) ZovLaThrowNoMemory();
  return constant;
}

// ---- memoised value arrays -----------------------------------------------------------------------

namespace {

// The La array of a modelling value array, made once per pass for equal values (the memo key is
// the class tag and the values' bytes): the values go through the integer buffer (doubles bit for
// bit) into a new La array of class La.
template <class La, class Value>
ZovLaObject* memoisedArray(KivLaExtractorI& x, std::unordered_map<std::string, ZovLaObject*>& memo, KivArrayI* values,
                           char tag) {
  static_assert(sizeof(Value) == sizeof(std::int64_t), "values travel through the integer buffer");
  const std::int64_t n = values ? values->getSize() : 0;
  auto* buffer = reinterpret_cast<Value*>(x.getIntBuffer(n));
  for (std::int64_t i = 0; i < n; ++i) buffer[i] = values->get<Value>(i);
  std::string key(1, tag);
  key.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n) * sizeof(Value));
  ZovLaObject*& made = memo[key];
  if (made) return made;
  made = La::make(x.getModel(), n, buffer);
  if (!made) ZovLaThrowNoMemory();
  return made;
}

}  // namespace

ZovLaObject* KivLaExtractorI::getIntArray(KivArrayI* values) {
  return memoisedArray<ZovLaIntArray, KivInt>(*this, memo_, values, 'i');
}

ZovLaObject* KivLaExtractorI::getFloatArray(KivArrayI* values) {
  return memoisedArray<ZovLaFloatArray, KivNum>(*this, memo_, values, 'f');
}

std::int64_t* KivLaExtractorI::getIntBuffer(std::int64_t n) {
  intWork_.growTo(n, 0);
  return intWork_.buffer;
}

ZovLaObject** KivLaExtractorI::getObjectBuffer(std::int64_t n) {
  objectWork_.growTo(n, nullptr);
  return objectWork_.buffer;
}

// ---- trees --------------------------------------------------------------------------------------

namespace {

template <class Maker>
ZovLaObject* balancedTree(ZovLaModel* model, ZovLaObject* const* list, std::int64_t lo, std::int64_t hi) {
  if (lo == hi) return list[lo];
  const std::int64_t mid = lo + (hi - lo) / 2;
  ZovLaObject* left = balancedTree<Maker>(model, list, lo, mid);
  ZovLaObject* right = balancedTree<Maker>(model, list, mid + 1, hi);
  ZovLaObject* made = Maker::make(model, left, right);
  if (!made) ZovLaThrowNoMemory();
  return made;
}

}  // namespace

ZovLaObject* KivLaExtractorI::makeAndTree(ZovLaObject* const* list, std::int64_t lo, std::int64_t hi) {
  return balancedTree<ZovLaAnd>(model_, list, lo, hi);
}

ZovLaObject* KivLaExtractorI::makeOrTree(ZovLaObject* const* list, std::int64_t lo, std::int64_t hi) {
  return balancedTree<ZovLaOr>(model_, list, lo, hi);
}

// ---- maintenance --------------------------------------------------------------------------------

void KivLaExtractorI::clearTables() {
  laIndexTable_.release();
  sharingIds_.clear();
  objective_ = nullptr;
  intWork_.release();
  objectWork_.release();
  recordedExtractables_.release();
  recordedLaObjects_.release();
  labelCallback_ = nullptr;
  labelReporting_ = true;
}

void KivLaExtractorI::reset() {
  clearTables();
  memo_.clear();
  fetchLabelCallback();
  endForallExpansions();
}

void KivLaExtractorI::finishPass() {
  intWork_.release();
  objectWork_.release();
  laIndexTable_.trim();
  recordedExtractables_.trim();
  recordedLaObjects_.trim();
  std::unordered_map<std::string, ZovLaObject*>().swap(memo_);
}

void KivLaExtractorI::addForallExpansion(KivExtractableI* forall, const KivExtractableArray& generated) {
  KivArrayI*& entry = forallExpansions_[forall];
  if (!entry) {
    KivExtractableArray own(KivEnv(solver_->getEnv()), 0);
    entry = own.getImpl();
  }
  KivExtractableArray(entry).append(generated);
}

KivExtractableArray& KivLaExtractorI::appendForallExpansion(KivExtractableArray& array, KivExtractableI* forall) const {
  auto found = forallExpansions_.find(forall);
  if (found != forallExpansions_.end() && found->second->getSize() > 0)
    array.append(KivExtractableArray(found->second));
  return array;
}

void KivLaExtractorI::endForallExpansions() {
  // Taken out of the table first: ending an object may reach the extractor again.
  std::unordered_map<KivExtractableI*, KivArrayI*> expansions;
  expansions.swap(forallExpansions_);
  for (auto& [forall, array] : expansions) {
    KivExtractableArray generated(array);
    for (KivInt i = generated.getSize() - 1; i >= 0; --i)
      if (!generated.getPointer(i)) array->removeRange(i, 1);
    generated.endElements();
  }
}

void KivLaExtractorI::copyLaIndexTable(const KivLaExtractorI& other) {
  laIndexTable_.release();
  laIndexTable_.growTo(other.laIndexTable_.size, nullptr);
  for (std::int64_t i = 0; i < other.laIndexTable_.size; ++i) laIndexTable_[i] = other.laIndexTable_[i];
  sharingIds_ = other.sharingIds_;
  objective_ = other.objective_;
}

ZovLaLocation KivLaExtractorI::getSourceLocation(const KivExtractableI* extractable) const {
  ZovLaLocation where;
  if (!extractable) return where;
  if (const KivLocationI* location = KivLocationI::Get(extractable)) {
    where.sourceFile = location->getFileName() ? location->getFileName() : "";
    where.sourceLine = location->getLine();
    return where;
  }
  const char* property = KivCPPrettyPrinterCallbackI::PropertyName;
  if (!solver_ || !solver_->hasProperty(property)) return where;
  auto* printer = static_cast<KivCPPrettyPrinterCallbackI*>(solver_->getAnyProperty(property));
  const char* file = nullptr;
  std::int32_t line = -1;
  if (printer && printer->getSourceLine(extractable, file, line)) {
    where.sourceFile = file ? file : "";
    where.sourceLine = line;
  }
  return where;
}

namespace {

// A modelling object as the subject of a report: its source line, and the object itself for the
// reader of the reports (the modelling language finds its own location from it).
class ExtractableSubject final : public ZovMessageSubjectI {
public:
  ExtractableSubject(const KivExtractableI* object, const ZovLaLocation& location)
      : object_(object), location_(location) {}
  ZovLaLocation getLocation() const override { return location_; }
  const KivExtractableI* getSourceObject() const override { return object_; }
  void writeObject(std::ostream&) const override {}

private:
  const KivExtractableI* object_;
  ZovLaLocation location_;
};

}  // namespace

void KivLaExtractorI::refuseConstruct(const KivExtractableI* extractable, const char* construct) const {
  const ExtractableSubject subject(extractable, getSourceLocation(extractable));
  solver_->getMessageManager()->reportRow(61, nullptr, &subject, {ZovPrintfArg(construct)});
  throw KivAlgorithm::ExtractFailure();
}

namespace {

constexpr double IntegerLimit = 9007199254740991.0;

// A finite value that no engine integer equals.
bool beyondIntegers(double v) { return std::isfinite(v) && std::fabs(v) > IntegerLimit; }

// The extreme an integer linear form reaches from its variables' bounds, upward or downward
// (computed in long double, without overflow); false when the form is not linear.
bool linearExtreme(const ZovLaObject* e, bool upward, long double& extreme) {
  std::vector<std::pair<long double, const ZovLaObject*>> stack{{1.0L, e}};
  extreme = 0;
  while (!stack.empty()) {
    auto [c, x] = stack.back();
    stack.pop_back();
    switch (x->getOpCode()) {
      case ZovLaOp_IntVar: {
        const auto* v = static_cast<const ZovLaIntVar*>(x);
        const bool high = (c > 0) == upward;
        extreme += c * static_cast<long double>(high ? v->getMax() : v->getMin());
        break;
      }
      case ZovLaOp_Constant:
        extreme += c * static_cast<long double>(static_cast<const ZovLaConstant*>(x)->getValue());
        break;
      case ZovLaOp_Plus:
        stack.push_back({c, x->getArgument(0)});
        stack.push_back({c, x->getArgument(1)});
        break;
      case ZovLaOp_Minus:
        stack.push_back({c, x->getArgument(0)});
        stack.push_back({-c, x->getArgument(1)});
        break;
      case ZovLaOp_UnaryMinus:
        stack.push_back({-c, x->getArgument(0)});
        break;
      case ZovLaOp_Times: {
        const ZovLaObject* a = x->getArgument(0);
        const ZovLaObject* b = x->getArgument(1);
        if (a->getOpCode() == ZovLaOp_Constant)
          stack.push_back({c * static_cast<const ZovLaConstant*>(a)->getValue(), b});
        else if (b->getOpCode() == ZovLaOp_Constant)
          stack.push_back({c * static_cast<const ZovLaConstant*>(b)->getValue(), a});
        else
          return false;
        break;
      }
      case ZovLaOp_Sum: {
        const ZovLaObject* array = x->getArgument(0);
        for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) stack.push_back({c, array->getArgument(i)});
        break;
      }
      case ZovLaOp_ScalProd: {
        const ZovLaObject* values = x->getArgument(0);
        const ZovLaObject* array = x->getArgument(1);
        if (values->getOpCode() != ZovLaOp_IntArray && values->getOpCode() != ZovLaOp_FloatArray) return false;
        const std::int64_t n = std::min(array->getArgumentCount(), ZovLaElementCount(values));
        for (std::int64_t i = 0; i < n; ++i) stack.push_back({c * ZovLaNumberAt(values, i), array->getArgument(i)});
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

using Span = ZovLaValueSpan;
using Spans = ZovLaValueSpans;

// The operands of a constraint or expression where a value beyond the engine's integers cannot
// make it hold: the engine then drops such a value rightly. An equality of an expression with a
// variable or a constant, an allowed table's columns, a membership, a range within the integers,
// an element's index and a pack's bins.
void markExactUses(const ZovLaObject* o, std::unordered_set<const ZovLaObject*>& exact) {
  auto isPlain = [](const ZovLaObject* x) {
    return x->getOpCode() == ZovLaOp_IntVar || x->getOpCode() == ZovLaOp_Constant;
  };
  auto items = [&](const ZovLaObject* array) {
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) exact.insert(array->getArgument(i));
  };
  switch (o->getOpCode()) {
    case ZovLaOp_Equal:
      if (isPlain(o->getArgument(0))) exact.insert(o->getArgument(1));
      if (isPlain(o->getArgument(1))) exact.insert(o->getArgument(0));
      break;
    case ZovLaOp_AllowedAssignments:
      items(o->getArgument(0));
      break;
    case ZovLaOp_IntMember:
    case ZovLaOp_IntElement:
      exact.insert(o->getArgument(0));
      break;
    case ZovLaOp_Range: {
      const auto* range = static_cast<const ZovLaRange*>(o);
      if (std::fabs(range->getLower()) <= IntegerLimit && std::fabs(range->getUpper()) <= IntegerLimit)
        exact.insert(o->getArgument(0));
      break;
    }
    case ZovLaOp_Pack:
      items(o->getArgument(1));
      break;
    case ZovLaOp_Objective:
      // Checked on the side it is optimised toward (checkObjectiveRange).
      if (o->getArgumentCount() > 0) exact.insert(o->getArgument(0));
      break;
    default:
      break;
  }
}

// Flags of a model's objects, a byte each by the object's index (every object of a model has one
// below its next index): the checks below mark every object of a large model, where a hash set
// would take a node and a bucket an object.
class ObjectFlags {
public:
  static constexpr std::uint8_t Used = 1;
  static constexpr std::uint8_t Exact = 2;
  static constexpr std::uint8_t Inexact = 4;
  static constexpr std::uint8_t BoundedBelow = 8;
  static constexpr std::uint8_t BoundedAbove = 16;

  explicit ObjectFlags(const ZovLaModel& model) : flags_(static_cast<std::size_t>(model.getNextIndex()), 0) {}
  // An empty argument (null) is no object: it has no flags.
  void set(const ZovLaObject* o, std::uint8_t flag) {
    if (!o) return;
    const auto i = static_cast<std::size_t>(o->getIndex());
    if (i >= flags_.size()) flags_.resize(i + 1, 0);
    flags_[i] |= flag;
  }
  bool has(const ZovLaObject* o, std::uint8_t flag) const {
    const auto i = static_cast<std::size_t>(o->getIndex());
    return i < flags_.size() && (flags_[i] & flag) != 0;
  }

private:
  std::vector<std::uint8_t> flags_;
};

// A comparison `other op v` with the constant v on side `constantSide` of op: whether it bounds
// the other side from below, or from above.
bool boundsFromBelow(int op, int constantSide) {
  return constantSide == 1 ? (op == ZovLaOp_GreaterOrEqual || op == ZovLaOp_Greater)
                           : (op == ZovLaOp_LessOrEqual || op == ZovLaOp_Less);
}
bool boundsFromAbove(int op, int constantSide) { return boundsFromBelow(op, 1 - constantSide); }

// The integer variables' domains within the bounds that comparisons with a constant and ranges,
// each posted alone (not an operand of another object), set on them: `x >= a` and `x <= b` posted
// beside a variable of the whole range bound what its expressions may take.
std::unordered_map<const ZovLaObject*, Span> boundsPostedAlone(ZovLaModel& model, const ObjectFlags& used) {
  std::unordered_map<const ZovLaObject*, Span> bounds;
  auto narrow = [&](const ZovLaObject* x, long double low, long double high) {
    auto [at, fresh] = bounds.try_emplace(x);
    if (fresh) {
      const auto* v = static_cast<const ZovLaIntVar*>(x);
      at->second = {static_cast<long double>(v->getMin()), static_cast<long double>(v->getMax())};
    }
    at->second.low = std::max(at->second.low, low);
    at->second.high = std::min(at->second.high, high);
  };
  const long double infinity = std::numeric_limits<long double>::infinity();
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    const ZovLaObject* o = *it;
    if (!o->isAdded() || used.has(o, ObjectFlags::Used)) continue;
    const int op = o->getOpCode();
    if (op == ZovLaOp_Range) {
      if (o->getArgument(0)->getOpCode() != ZovLaOp_IntVar) continue;
      const auto* range = static_cast<const ZovLaRange*>(o);
      narrow(o->getArgument(0), range->getLower(), range->getUpper());
      continue;
    }
    if (op != ZovLaOp_Equal && op != ZovLaOp_GreaterOrEqual && op != ZovLaOp_LessOrEqual && op != ZovLaOp_Greater &&
        op != ZovLaOp_Less)
      continue;
    for (int side = 0; side < 2; ++side) {
      const ZovLaObject* x = o->getArgument(side);
      const ZovLaObject* k = o->getArgument(1 - side);
      if (x->getOpCode() != ZovLaOp_IntVar || k->getOpCode() != ZovLaOp_Constant) continue;
      const long double v = static_cast<const ZovLaConstant*>(k)->getValue();
      if (op == ZovLaOp_Equal)
        narrow(x, v, v);
      else if (boundsFromBelow(op, 1 - side))
        narrow(x, v, infinity);
      else if (boundsFromAbove(op, 1 - side))
        narrow(x, -infinity, v);
    }
  }
  return bounds;
}

// A value beyond the range that a term of a scalar product (a coefficient times an operand) may
// take, from its operand's span.
std::optional<long double> termBeyond(const ZovLaObject* o, Spans& spans) {
  if (o->getOpCode() != ZovLaOp_ScalProd) return std::nullopt;
  std::vector<Span> operands;
  for (const ZovLaObject* x : ZovLaComputedOperands(o)) operands.push_back(spans.of(x));
  if (std::any_of(operands.begin(), operands.end(), [](const Span& x) { return !x.known; })) return std::nullopt;
  const std::optional<std::vector<Span>> terms = ZovLaScaledTermSpans(o, operands);
  if (!terms) return std::nullopt;
  for (const Span& t : *terms) {
    if (t.low < -IntegerLimit) return t.low;
    if (t.high > IntegerLimit) return t.high;
  }
  return std::nullopt;
}

// The operand that a comparison with a constant bounds from below (first) or from above (second),
// where the constant lies within the range past that end: `e >= k` with k > -L holds for no value
// of e below -L, nor for -L itself. None of either for any other object.
std::pair<const ZovLaObject*, const ZovLaObject*> boundedByConstant(const ZovLaObject* o) {
  const int op = o->getOpCode();
  if (op != ZovLaOp_GreaterOrEqual && op != ZovLaOp_LessOrEqual && op != ZovLaOp_Greater && op != ZovLaOp_Less)
    return {};
  for (int side = 0; side < 2; ++side) {
    const ZovLaObject* k = o->getArgument(side);
    const ZovLaObject* other = o->getArgument(1 - side);
    if (k->getOpCode() != ZovLaOp_Constant || other->getOpCode() == ZovLaOp_Constant) continue;
    const double v = static_cast<const ZovLaConstant*>(k)->getValue();
    if (boundsFromBelow(op, side) && v > -IntegerLimit) return {other, nullptr};
    if (boundsFromAbove(op, side) && v < IntegerLimit) return {nullptr, other};
  }
  return {};
}

// The objects that others take as arguments: the rest are posted alone.
ObjectFlags usedObjects(ZovLaModel& model) {
  ObjectFlags used(model);
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it)
    for (std::int64_t i = 0; i < (*it)->getArgumentCount(); ++i) used.set((*it)->getArgument(i), ObjectFlags::Used);
  return used;
}

}  // namespace

void KivLaExtractorI::checkComputedRanges(ZovLaModel& model) const {
  // The objects used by others: a constraint is an exact use only where it is posted alone (a
  // negated or combined one holds also where such a value is taken). Beside that mark, each object
  // gets those of its uses: an operand used elsewhere than in an exact use is not exempted (a
  // shared one is checked); an operand bounded from below (above) by a comparison with a constant,
  // posted alone, has its values beyond the low (high) end dropped rightly there: no such value
  // satisfies the bound.
  ObjectFlags uses = usedObjects(model);
  // The elements met, each with its index: an element used only exactly has no value at an index
  // beyond the integers (no array reaches one), so its index is used exactly too.
  std::vector<std::pair<const ZovLaObject*, const ZovLaObject*>> indexes;
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    const ZovLaObject* o = *it;
    if (o->getOpCode() == ZovLaOp_ObjectArray) continue;
    std::unordered_set<const ZovLaObject*> mine;
    const int op = o->getOpCode();
    const bool alone = o->isAdded() && !uses.has(o, ObjectFlags::Used);
    if (alone) markExactUses(o, mine);
    const std::pair<const ZovLaObject*, const ZovLaObject*> bounds =
        alone ? boundedByConstant(o) : std::pair<const ZovLaObject*, const ZovLaObject*>{};
    const ZovLaObject* const below = bounds.first;
    const ZovLaObject* const above = bounds.second;
    auto use = [&](const ZovLaObject* x) {
      if (mine.count(x))
        uses.set(x, ObjectFlags::Exact);
      else if (x == below)
        uses.set(x, ObjectFlags::BoundedBelow);
      else if (x == above)
        uses.set(x, ObjectFlags::BoundedAbove);
      else
        uses.set(x, ObjectFlags::Inexact);
    };
    const bool element = op == ZovLaOp_IntElement || op == ZovLaOp_FloatElement || op == ZovLaOp_ObjectElement;
    for (std::int64_t i = 0; i < o->getArgumentCount(); ++i) {
      const ZovLaObject* x = o->getArgument(i);
      if (!x) continue;
      if (element && i == 0 && !mine.count(x)) {
        indexes.emplace_back(o, x);
        continue;
      }
      if (x->getOpCode() != ZovLaOp_ObjectArray) {
        use(x);
        continue;
      }
      for (std::int64_t j = 0; j < x->getArgumentCount(); ++j) use(x->getArgument(j));
    }
  }
  // An element indexing another is settled after it: each round settles at least the outermost.
  while (!indexes.empty()) {
    std::unordered_set<const ZovLaObject*> indexed;
    for (const auto& entry : indexes) indexed.insert(entry.second);
    std::vector<std::pair<const ZovLaObject*, const ZovLaObject*>> waiting;
    for (const auto& [element, index] : indexes) {
      if (indexed.count(element)) {
        waiting.emplace_back(element, index);
        continue;
      }
      const bool exactly = uses.has(element, ObjectFlags::Exact) && !uses.has(element, ObjectFlags::Inexact);
      uses.set(index, exactly ? ObjectFlags::Exact : ObjectFlags::Inexact);
    }
    if (waiting.size() == indexes.size()) break;
    indexes.swap(waiting);
  }
  std::unordered_map<const ZovLaObject*, Span> bounds = boundsPostedAlone(model, uses);
  // Bounds posted alone that leave a variable no value (x == -1 over {0, 1, 2}) leave the model no
  // solution: none of its expressions is ever computed, and none is refused.
  for (const auto& [x, span] : bounds)
    if (span.low > span.high) return;
  Spans spans(std::move(bounds));
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    const ZovLaObject* o = *it;
    if (!ZovLaIsComputedOperator(o->getOpCode()) || !ZovLaIsIntegerTyped(o)) continue;
    // The ends beyond which a value of o could satisfy a use of it (every end of an operand no
    // use is known of).
    const bool inexact = uses.has(o, ObjectFlags::Inexact);
    const bool below = uses.has(o, ObjectFlags::BoundedBelow);
    const bool above = uses.has(o, ObjectFlags::BoundedAbove);
    const bool unused = !uses.has(o, ObjectFlags::Exact) && !inexact && !below && !above;
    const bool checkLow = unused || inexact || above;
    const bool checkHigh = unused || inexact || below;
    // Such uses drop a value of the whole beyond the integers rightly, but not one of a scalar
    // product's terms: the engine computes each term on its own, and where one leaves its
    // integers (2 x with x near the end), bounds rounded onto the end lose solutions.
    auto checkTerms = [&] {
      if (const std::optional<long double> v = termBeyond(o, spans)) refuseValue(o, *v);
    };
    if (!checkLow && !checkHigh) {
      checkTerms();
      continue;
    }
    const Span& s = spans.of(o);
    if (!s.known) continue;
    if (checkLow && s.low < -IntegerLimit) refuseValue(o, s.low);
    if (checkHigh && s.high > IntegerLimit) refuseValue(o, s.high);
    if (s.low < -IntegerLimit || s.high > IntegerLimit) checkTerms();
  }
}

void KivLaExtractorI::refuseValue(const ZovLaObject* object, long double value) const {
  const long double limit = 9223372036854775807.0L;
  const std::int64_t shown = value >= limit    ? INT64_MAX
                             : value <= -limit ? INT64_MIN
                                               : static_cast<std::int64_t>(value);
  ZovMessageManager* messages = solver_->getMessageManager();
  messages->report<17>(getSourceLocation(getExtractableOf(object->getIndex())), shown, -KivIntMax, KivIntMax);
  messages->raiseErrors();
}

void KivLaExtractorI::checkIntegerConstants(ZovLaModel& model) const {
  // A bound posted alone on an expression whose values stay within the engine's integers (from its
  // variables' domains) simply does not hold beyond them: x / L > L, that is x / L >= L + 1, has
  // no solution, and the conversion keeps the bound exact (no value reaches it; a range
  // [L + 1, L] is empty). Only where a value beyond could satisfy it is the bound refused.
  const ObjectFlags used = usedObjects(model);
  // A float variable's values lie within its bounds: the ceiling of one over [-2.5, 2] stays
  // within the integers (1e299 - ceil(f) == 3 is -ceil(f) == -1e299, a float constant moved into
  // the bounds, which no value reaches).
  std::unordered_map<const ZovLaObject*, Span> floatBounds;
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it)
    if ((*it)->getOpCode() == ZovLaOp_FloatVar) {
      const auto* f = static_cast<const ZovLaFloatVar*>(*it);
      floatBounds[f] = {f->getMin(), f->getMax()};
    }
  Spans spans(std::move(floatBounds));
  auto staysInside = [&](const ZovLaObject* o, const ZovLaObject* e) {
    if (!o->isAdded() || used.has(o, ObjectFlags::Used)) return false;
    const Span& s = spans.of(e);
    return s.known && s.low >= -IntegerLimit && s.high <= IntegerLimit;
  };
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    const ZovLaObject* o = *it;
    const int op = o->getOpCode();
    // A bound that every engine integer satisfies (x <= 1e20, x != 2^60) is harmless; one that
    // none does, or an equality with such a value, is what the engine would round into its range.
    if (op >= ZovLaOp_Equal && op <= ZovLaOp_Less) {
      for (int side = 0; side < 2; ++side) {
        const ZovLaObject* k = o->getArgument(side);
        const ZovLaObject* other = o->getArgument(1 - side);
        if (k->getOpCode() != ZovLaOp_Constant || !ZovLaIsIntegerTyped(other)) continue;
        const double v = static_cast<const ZovLaConstant*>(k)->getValue();
        if (!beyondIntegers(v)) continue;
        if (op == ZovLaOp_Equal) refuseValue(o, v);
        if (((boundsFromBelow(op, side) && v > 0) || (boundsFromAbove(op, side) && v < 0)) && !staysInside(o, other))
          refuseValue(o, v);
      }
    } else if (op == ZovLaOp_Range && ZovLaIsIntegerTyped(o->getArgument(0))) {
      if (staysInside(o, o->getArgument(0))) continue;
      const auto* range = static_cast<const ZovLaRange*>(o);
      if (beyondIntegers(range->getLower()) && range->getLower() > 0) refuseValue(o, range->getLower());
      if (beyondIntegers(range->getUpper()) && range->getUpper() < 0) refuseValue(o, range->getUpper());
    }
  }
}

void KivLaExtractorI::checkObjectiveRange(ZovLaModel& model) const {
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_Objective); it.ok(); ++it) {
    const ZovLaObject* o = *it;
    if (o->getSubKind() >= 2 || o->getArgumentCount() == 0 || !ZovLaIsIntegerTyped(o->getArgument(0))) continue;
    long double extreme = 0;
    if (linearExtreme(o->getArgument(0), o->getSubKind() == 0, extreme) && std::fabs(extreme) > IntegerLimit)
      refuseValue(o, extreme);
  }
}

void KivLaExtractorI::transferLocations() {
  if (!model_) return;
  for (std::int64_t i = 0; i < laIndexTable_.size; ++i) {
    KivExtractableI* extractable = laIndexTable_[i];
    if (!extractable || !model_->getObject(i)) continue;
    const KivLocationI* location = KivLocationI::Get(extractable);
    if (!location) continue;
    ZovLaLocation where;
    where.sourceFile = location->getFileName();
    where.sourceLine = location->getLine();
    model_->setIndexRecord(i, where);
  }
}
