// The argument lists the model-file writer prints for the calls of a La model: the list itself
// (growable, on the La model's allocator) and what each catalog record puts into it. Most records
// list their operands and plain parameters in signature order, leaving out the trailing optional
// ones that hold their default; the records named in the table below list their own data.
#include <new>

#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_array.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_terms.h"
#include "zovp/sched/functions.h"

// ---------------------------------------------------------------------------------------------
// The list

namespace {

ZovKSRModelArgument* allocateArguments(ZovLaModel* model, std::int64_t capacity) {
  void* block = model->allocate(static_cast<std::uint64_t>(capacity) * sizeof(ZovKSRModelArgument));
  if (!block) ZovLaThrowNoMemory();
  return static_cast<ZovKSRModelArgument*>(block);
}

void freeArguments(ZovLaModel* model, ZovKSRModelArgument* arguments, std::int64_t capacity) {
  model->free(arguments, static_cast<std::uint64_t>(capacity) * sizeof(ZovKSRModelArgument));
}

}  // namespace

ZovKSRModelArgumentList::ZovKSRModelArgumentList(ZovLaModel* model)
    : allocator_(model), arguments_(allocateArguments(model, InitialCapacity)) {}

ZovKSRModelArgumentList* ZovKSRModelArgumentList::create(ZovLaModel* model) {
  void* storage = model->allocate(sizeof(ZovKSRModelArgumentList));
  if (!storage) ZovLaThrowNoMemory();
  ZovLaStorageGuard guard{model, storage, sizeof(ZovKSRModelArgumentList)};
  auto* list = ::new (storage) ZovKSRModelArgumentList(model);
  guard.storage = nullptr;
  return list;
}

void ZovKSRModelArgumentList::release() {
  ZovLaModel* model = allocator_;
  freeArguments(model, arguments_, capacity_);
  model->free(this, sizeof(ZovKSRModelArgumentList));
}

void ZovKSRModelArgumentList::append(const ZovKSRModelArgument& argument) {
  if (count_ == capacity_) {
    ZovKSRModelArgument* grown = allocateArguments(allocator_, 2 * capacity_);
    for (std::int64_t i = 0; i < count_; ++i) ::new (&grown[i]) ZovKSRModelArgument(arguments_[i]);
    freeArguments(allocator_, arguments_, capacity_);
    arguments_ = grown;
    capacity_ *= 2;
  }
  ::new (&arguments_[count_]) ZovKSRModelArgument(argument);
  ++count_;
}

void ZovKSRModelArgumentList::appendNumbers(const ZovLaObject& floatArray) {
  const auto& array = static_cast<const ZovLaFloatArray&>(floatArray);
  for (std::int64_t i = 0; i < array.getCount(); ++i) append(ZovKSRModelArgument::makeNumber(array.getValue(i)));
}

void ZovKSRModelArgumentList::appendIntegers(const std::int64_t* values, std::int64_t count) {
  std::int64_t i = 0;
  while (i < count) {
    if (i + 2 < count && values[i + 1] == values[i] + 1 && values[i + 2] == values[i] + 2) {
      std::int64_t j = i + 3;
      while (j < count && values[j] == values[j - 1] + 1) ++j;
      append(ZovKSRModelArgument::makeRange(values[i], values[j - 1]));
      i = j;
      continue;
    }
    append(ZovKSRModelArgument::makeNumber(static_cast<double>(values[i])));
    ++i;
  }
}

// ---------------------------------------------------------------------------------------------
// What each record lists

namespace {

using Builder = void (*)(const ZovLaTableRecord& record, const ZovLaObject& call, ZovKSRModelArgumentList& list);

// Operands and plain parameters in signature order; an optional operand the call lacks keeps its
// place as a reference without object when a later argument is written. Trailing optional
// arguments that hold their default are left out, never one that stands before a written one.
void listBySignature(const ZovLaTableRecord& record, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  bool omissible[ZovLaTableRecord::MaxParams] = {};
  std::int64_t operands = call.getArgumentCount();
  std::int64_t operand = 0;
  std::int64_t ints = 0;
  std::int64_t floats = 0;
  for (std::int64_t j = 0; j < record.maxParams; ++j) {
    bool optional = j >= record.minParams;
    double fallback = optional && record.defaults ? record.defaults[j - record.minParams] : 0;
    switch (record.getWord(j)) {
      case ZovLaParamWord::Operand: {
        ZovLaObject* object = operand < operands ? call.getArgument(operand) : nullptr;
        ++operand;
        omissible[j] = optional && !object;
        list.append(ZovKSRModelArgument::makeObject(object));
        break;
      }
      case ZovLaParamWord::Float: {
        double value = call.getPlainFloat(floats++);
        omissible[j] = optional && value == fallback;
        list.append(ZovKSRModelArgument::makeNumber(value));
        break;
      }
      case ZovLaParamWord::Int:
      case ZovLaParamWord::Sint:
      case ZovLaParamWord::Uint:
      case ZovLaParamWord::Bit: {
        std::int64_t value = call.getPlainInt(ints++);
        omissible[j] = optional && value == static_cast<std::int64_t>(fallback);
        list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(value)));
        break;
      }
    }
  }
  for (std::int64_t j = record.maxParams - 1; j >= 0 && omissible[j]; --j) list.removeLast();
}

void listOperands(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  for (std::int64_t i = 0; i < call.getArgumentCount(); ++i)
    list.append(ZovKSRModelArgument::makeObject(call.getArgument(i)));
}

void listNothing(const ZovLaTableRecord&, const ZovLaObject&, ZovKSRModelArgumentList&) {}

// The explicit values with their runs collapsed; else the single value; else the range.
void listIntVar(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const auto& var = static_cast<const ZovLaIntVar&>(call);
  if (var.getValueCount() != 0)
    list.appendIntegers(var.getValues(), var.getValueCount());
  else if (var.getMin() == var.getMax())
    list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(var.getMin())));
  else
    list.append(ZovKSRModelArgument::makeRange(var.getMin(), var.getMax()));
}

void listFloatVar(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const auto& var = static_cast<const ZovLaFloatVar&>(call);
  list.append(ZovKSRModelArgument::makeNumber(var.getMin()));
  list.append(ZovKSRModelArgument::makeNumber(var.getMax()));
}

void listIntConstant(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  double value = static_cast<const ZovLaConstant&>(call).getValue();
  list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(ZovLaTruncate(value))));
}

void listFloatConstant(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  list.append(ZovKSRModelArgument::makeNumber(static_cast<const ZovLaConstant&>(call).getValue()));
}

void listIntArray(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const auto& array = static_cast<const ZovLaIntArray&>(call);
  list.appendIntegers(array.getValues(), array.getCount());
}

void listFloatArray(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  list.appendNumbers(call);
}

// The three-argument selectors keep their integer as the sub-kind.
void listSubKindSelector(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  list.append(ZovKSRModelArgument::makeObject(call.getArgument(0)));
  list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(call.getSubKind())));
  list.append(ZovKSRModelArgument::makeNumber(call.getPlainFloat(0)));
}

// A range of an interval variable under its name, unless it is the whole line [0, intervalmax]; a
// single value as a number.
void appendIntervalRange(ZovKSRModelArgumentList& list, const char* name, std::int64_t lo, std::int64_t hi) {
  constexpr std::int64_t IntervalMax = 4503599627370494;
  if (lo == 0 && hi == IntervalMax) return;
  list.append(lo == hi ? ZovKSRModelArgument::makeNumber(static_cast<double>(lo), name)
                       : ZovKSRModelArgument::makeRange(lo, hi, name));
}

// "absent" alone, or "optional", then start, end, length and size where they narrow the line (the
// size also where it is the length, unless an intensity stretches it); the intensity with its
// granularity last.
void listIntervalVar(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const auto& v = static_cast<const ZovLaIntervalVar&>(call);
  ZovLaObject* intensity = v.getIntensity();
  enum : std::int32_t { Present = 0, Absent = 2 };
  if (v.getStatus() == Absent) {
    list.append(ZovKSRModelArgument::makeKeyword("absent"));
  } else {
    if (v.getStatus() != Present) list.append(ZovKSRModelArgument::makeKeyword("optional"));
    appendIntervalRange(list, "start", v.getStartMin(), v.getStartMax());
    appendIntervalRange(list, "end", v.getEndMin(), v.getEndMax());
    appendIntervalRange(list, "length", v.getLengthMin(), v.getLengthMax());
    if (intensity || v.getSizeMin() != v.getLengthMin() || v.getSizeMax() != v.getLengthMax())
      appendIntervalRange(list, "size", v.getSizeMin(), v.getSizeMax());
  }
  if (!intensity) return;
  if (v.getGranularity() != 100)
    list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(v.getGranularity()), "granularity"));
  list.append(ZovKSRModelArgument::makeObject(intensity, "intensity"));
}

// One (start, end) pair per interval of the table.
void listIntervalArray(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const ZovsIntervalArrayI* table = static_cast<const ZovLaIntervalArray&>(call).getFunction();
  for (std::int64_t i = 0; table && i < table->getCount(); ++i) {
    const ZovsIntervalArrayI::Record& r = table->getRecord(i);
    list.append(ZovKSRModelArgument::makePair(static_cast<double>(r.start), static_cast<double>(r.end)));
  }
}

// The first segment as (slope, value), its start being minus infinity; the others as (start, value,
// slope).
void listSegmentedFunction(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const ZovsSegmentedFunctionI* f = static_cast<const ZovLaSegmentedFunction&>(call).getFunction();
  for (std::int64_t i = 0; f && i < f->getCount(); ++i) {
    const ZovPwlSegment& s = f->getSegment(i);
    list.append(i == 0 ? ZovKSRModelArgument::makePair(s.slope, s.y)
                       : ZovKSRModelArgument::makeTriple(s.x, s.y, s.slope));
  }
}

// One (start, value) pair per step.
void listStepFunction(const ZovLaTableRecord&, const ZovLaObject& call, ZovKSRModelArgumentList& list) {
  const ZovsStepFunctionI* f = static_cast<const ZovLaStepFunction&>(call).getFunction();
  for (std::int64_t i = 0; f && i < f->getCount(); ++i)
    list.append(
        ZovKSRModelArgument::makePair(static_cast<double>(f->getPoint(i)), static_cast<double>(f->getValue(i))));
}

struct Special {
  int position;
  Builder builder;
};

// The records whose list is not their signature walk (array and "(...)" records list every operand).
// The writer prints transition matrices from their data, so their list is empty.
constexpr Special Specials[] = {
    {ZovLaCatalogPos_intVar1, &listIntVar},
    {ZovLaCatalogPos__intVar1, &listIntVar},
    {ZovLaCatalogPos_floatVar1, &listFloatVar},
    {ZovLaCatalogPos__floatVar1, &listFloatVar},
    {ZovLaCatalogPos_Constant1, &listIntConstant},
    {ZovLaCatalogPos_Constant2, &listFloatConstant},
    {ZovLaCatalogPos_intArray1, &listIntArray},
    {ZovLaCatalogPos_floatArray1, &listFloatArray},
    {ZovLaCatalogPos_selectSmallest5, &listSubKindSelector},
    {ZovLaCatalogPos_selectSmallest6, &listSubKindSelector},
    {ZovLaCatalogPos_selectLargest5, &listSubKindSelector},
    {ZovLaCatalogPos_selectLargest6, &listSubKindSelector},
    {ZovLaCatalogPos_transitionMatrix1, &listNothing},
    {ZovLaCatalogPos_intervalVar1, &listIntervalVar},
    {ZovLaCatalogPos__intervalArray1, &listIntervalArray},
    {ZovLaCatalogPos_segmentedFunction1, &listSegmentedFunction},
    {ZovLaCatalogPos_stepFunction1, &listStepFunction},
};

Builder builderOf(const ZovLaTableRecord& record) {
  for (const Special& s : Specials)
    if (static_cast<std::uint64_t>(s.position) == record.position) return s.builder;
  ZovLaSignatureForm form = record.getForm();
  if (form == ZovLaSignatureForm::Array || form == ZovLaSignatureForm::Open) return &listOperands;
  return &listBySignature;
}

}  // namespace

ZovKSRModelArgumentList* ZovLaTableRecord::getArgumentList(const ZovLaObject& call) const {
  ZovKSRModelArgumentListGuard list(ZovKSRModelArgumentList::create(call.getModel()));
  builderOf (*this)(*this, call, *list.get());
  return list.handOver();
}
