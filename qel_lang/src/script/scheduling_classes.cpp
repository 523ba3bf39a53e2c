// Scheduling objects in scripts: interval variables, interval sequences, cumul and state functions
// read through the model's solution getter, and piecewise functions called like script functions.
#include "script/scheduling_classes.h"

#include <cstring>
#include <string>
#include <vector>

#include "kiv/piecewise_function_expr.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/data_serializer.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

namespace Names = KivQelScriptNames;

// Gives scripts their view of intervals, sequences, cumul, state and piecewise functions.
// KivQelScriptMakeSchedulingClass picks a class by name, and that class wraps each host record in
// a SchedulingValue whose behaviour comes from a constant row. Solution values are read through
// the getter of the model the object belongs to, with the position of a property or method in its
// name table choosing the operation, so the tables and the index tests must change together.
// Calling a piecewise function takes another path, through the language's function table and the
// model's factory.
constexpr const char* schedulingClassesUnit = "src/script/scheduling_classes";

KivExtractableI* extractableOf(KivQelScriptHostRecord* r) { return static_cast<KivExtractableI*>(r->getObject()); }

// The model the object belongs to: its owner, else the model of the script.
KivQelModelI* modelOf(KivQelScriptHostRecord* r) {
  return r->owner != nullptr ? r->owner : r->getContext()->getModel();
}

// The model's current solution getter (made on first use).
KivQelSolutionGetterI* getterOf(KivQelScriptHostRecord* r) {
  KivQelModelI* model = modelOf(r);
  // The model is null when the record has no owner and the context has no model; that case and a
  // missing getter end in the same assertion.
  KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
  if (getter == nullptr) throw KivQelAssertFailed(schedulingClassesUnit, __LINE__);
  return getter;
}

// "name" of intervals and sequences: brackets shown as the language shows them, null without one.
WuxStatus readName(KivQelScriptSuperClass* c, KivExtractableI* object, WuxHValuePtr& result) {
  if (object->getName() == nullptr) {
    result = c->getVM()->nullValue();
    return WUX_STAT_OK;
  }
  return c->makeString(KivQelDisplayedName(object->getName()).c_str(), result);
}

WuxStatus writeName(KivQelScriptSuperClass* c, KivExtractableI* object, const WuxHValuePtr& value) {
  const char* text = nullptr;
  // The text may belong to the converted value, so holder has to stay in scope until setName has
  // read it.
  WuxHValuePtr holder;
  if (c->getStringArg(value, text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
  object->setName(text);
  return WUX_STAT_OK;
}

// The exact integer as a script number (the interpreter's numbers hold every integer up to 2^53-1).
WuxStatus makeExact(WuxVM* vm, KivInt value, WuxHValuePtr& result) {
  // Above that limit the cast rounds to a nearby double: 9007199254740993 would reach the script
  // as 9007199254740992.
  vm->makeNumber(static_cast<double>(value), result);
  return WUX_STAT_OK;
}

// ---- value proxies -------------------------------------------------------------------------------------

// How a live object with a solution is printed; null: the framework's default text.
using SolutionWriter = void (*)(KivQelDataSerializerI& serializer, KivExtractableI* object);

// The downcast relies on this writer being named only in IntervalRow, whose proxies wrap interval
// variables. The sequence writer depends on its row in the same way.
void writeInterval(KivQelDataSerializerI& serializer, KivExtractableI* object) {
  serializer.writeIntervalSolution(static_cast<KivIntervalVarI*>(object));
}

void writeSequence(KivQelDataSerializerI& serializer, KivExtractableI* object) {
  serializer.writeSequenceSolution(static_cast<KivIntervalSequenceVarI*>(object));
}

void writeCumul(KivQelDataSerializerI& serializer, KivExtractableI* object) {
  // Cumul and state functions share one serializer call; the flag tells them apart, false here and
  // true in writeState.
  serializer.writeFunctionSolution(object, false);
}

void writeState(KivQelDataSerializerI& serializer, KivExtractableI* object) {
  serializer.writeFunctionSolution(object, true);
}

// The language type an object is handed over as, for the expected type (null: any); null when it
// is refused.
using LanguageType = const KivQelType* (*)(KivExtractableI* object, const KivQelType* target);

// An interval is refused when the expected type is known and is not a decision variable; the null
// returned then becomes WUX_STAT_NOT_FOUND in describeAsElement.
const KivQelType* asDvarInterval(KivExtractableI*, const KivQelType* target) {
  return target == nullptr || target->isDecisionVariable() ? &KivQelTypeDvarInterval : nullptr;
}

const KivQelType* asDvarSequence(KivExtractableI*, const KivQelType* target) {
  return target == nullptr || target->isDecisionVariable() ? &KivQelTypeDvarSequence : nullptr;
}

// The target is ignored here and in asStateFunction, so these two kinds are never refused,
// whatever type is expected.
const KivQelType* asCumulFunction(KivExtractableI*, const KivQelType*) { return &KivQelTypeCumulFunction; }

const KivQelType* asStateFunction(KivExtractableI*, const KivQelType*) { return &KivQelTypeStateFunction; }

// A step function goes only where a step function or any function is expected, a piecewise-linear
// one only where no step function is.
const KivQelType* asPiecewiseFunction(KivExtractableI* object, const KivQelType* target) {
  const bool step = static_cast<KivAdvPiecewiseFunctionExprI*>(object)->isStepFunction();
  const bool stepExpected = target != nullptr && target->isStepFunction();
  const bool pwlExpected = target != nullptr && target->isPwlFunction();
  if ((stepExpected && !step) || (pwlExpected && step)) return nullptr;
  // Only the expected type selects the step type: a step function offered with a null target
  // passes the test above and is handed over as KivQelTypePwlFunction. The cast gives both
  // branches a common pointer type.
  return stepExpected ? static_cast<const KivQelType*>(&KivQelTypeStepFunction) : &KivQelTypePwlFunction;
}

// One proxy class serves the five classes: the row says how each converts.
struct SchedulingValueRow {
  // The name the proxy reports through getClassName, separate from the class name that scripts
  // look up.
  const char* proxyName;
  // May be null, in which case toStringValue falls back to the default text unless the row is a
  // function.
  SolutionWriter solutionWriter;
  // Called with the type the receiving side expects; it must not be null, as describeAsElement
  // calls it without a test.
  LanguageType languageType;
  // A piecewise function: printed without a solution, and callable.
  bool function;
};

// Classes and proxies keep references to these rows, not copies, so the rows must live as long as
// the program does.
const SchedulingValueRow IntervalRow{"KivQelScriptHInterval", &writeInterval, &asDvarInterval, false};
const SchedulingValueRow SequenceRow{"KivQelScriptHSequence", &writeSequence, &asDvarSequence, false};
const SchedulingValueRow CumulRow{"KivQelScriptHCumulFunction", &writeCumul, &asCumulFunction, false};
const SchedulingValueRow StateRow{"KivQelScriptHStateFunction", &writeState, &asStateFunction, false};
// The null writer is never reached, because toStringValue handles function rows before it looks at
// the writer.
const SchedulingValueRow PiecewiseRow{"KivQelScriptHPiecewiseFunction", nullptr, &asPiecewiseFunction, true};

class SchedulingValue : public KivQelScriptHProxy {
public:
  SchedulingValue(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                  const SchedulingValueRow& row)
      : KivQelScriptHProxy(vm, record, hostClass), row_(row) {}
  const char* getClassName() const override { return row_.proxyName; }

  WuxStatus toStringValue(WuxHValuePtr& result) override {
    // Printing a deleted object gives the default text, whereas converting or calling one raises
    // an error.
    if (isDeleted()) return defaultString(result);
    KivQelScriptHostRecord* r = getRecord();
    KivQelScriptContext* context = r->getContext();
    KivEnvI* env = context->getEnv();
    // Handled before getterOf, so printing a function neither needs a model nor causes a solution
    // getter to be made.
    if (row_.function) {
      KivQelDataSerializerI serializer(env, -1);
      serializer.printExtractable(extractableOf(r));
      return makeString(serializer.getText(), result);
    }
    if (row_.solutionWriter == nullptr) return defaultString(result);
    KivQelSolutionGetterI* getter = getterOf(r);
    if (!getter->hasSolution()) return defaultString(result);
    KivQelDataSerializerI serializer(env, -1);
    // The writer receives only the serializer and the object, so the getter has to be attached
    // before it runs.
    serializer.setSolutionGetter(getter);
    row_.solutionWriter(serializer, extractableOf(r));
    return makeString(serializer.getText(), result);
  }

  WuxStatus describeAsElement(KivQelValue& value, const KivQelType* target) override {
    if (isDeleted()) return raiseDeletedProxy();
    auto* object = extractableOf(getRecord());
    const KivQelType* type = row_.languageType(object, target);
    // A refusal is reported by status alone: value stays untouched and no script error is raised
    // here.
    if (type == nullptr) return WUX_STAT_NOT_FOUND;
    value.setObject(object);
    value.setType(type);
    return WUX_STAT_OK;
  }

  // The extractable, tagged by its class.
  WuxStatus toQelObject(KivQelObject& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    value = KivQelObject(extractableOf(getRecord()));
    return WUX_STAT_OK;
  }

  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override {
    // Kinds that cannot be called go to the base class before the deletion test, so they get its
    // answer even when the object is deleted.
    if (!row_.function) return KivQelScriptHProxy::call(thisValue, argc, argv, result);
    if (isDeleted()) return raiseDeletedProxy();
    return callPiecewise(argc, argv, result);
  }

private:
  // The serializer's text without the separator it writes before a first value.
  WuxStatus makeString(const std::string& text, WuxHValuePtr& result) {
    const std::size_t first = text.find_first_not_of(' ');
    // Skips leading blanks by offset: for two blanks and then "abc", first is 2 and the script
    // gets "abc". A text that is empty or all blanks has no such offset and gives an empty string.
    getVM()->makeString(first == std::string::npos ? "" : text.c_str() + first, result);
    return WUX_STAT_OK;
  }

  // The language's "InvokePwlFunction" on the function and the one argument; its result made a
  // constant by the model's factory.
  WuxStatus callPiecewise(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    WuxVM* vm = getVM();
    KivQelScriptHostRecord* r = getRecord();
    KivQelScriptContext* context = r->getContext();
    KivEnvI* env = context->getEnv();
    auto* function = extractableOf(r);
    const std::string name = function->getName() != nullptr ? KivQelDisplayedName(function->getName()) : "";
    // A call without arguments has its own message, as there are no values to show; with two or
    // more, the values go into the message next to the function's name. An unnamed function is
    // reported with an empty name.
    if (argc != 1) {
      if (argc == 0) return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION_VOID", {name});
      const std::vector<WuxHValuePtr> values(argv, argv + argc);
      return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION", {name}, &values);
    }
    KivQelSignature signature(env);
    // The lookup needs the exact signature, function first and float second, and the argument list
    // built below follows the same order.
    signature.addType(&KivQelTypeUserFunction);
    signature.addType(&KivQelTypeFloat);
    KivQelFunctionTable* table = KivQelGetFunctionTable(env);
    const KivQelFunction* invoke =
        table != nullptr ? table->find(KivQelFunctionId("InvokePwlFunction", signature)) : nullptr;
    KivQelMadrigoFactory* factory = context->getFactory();
    // A missing table entry or factory is an internal failure and throws, while a wrong argument
    // is reported to the script as a message.
    if (invoke == nullptr || factory == nullptr) throw KivQelAssertFailed(schedulingClassesUnit, __LINE__);
    KivQelValue argument;
    // An argument that cannot become a float gets the same message as a wrong number of arguments.
    if (KivQelScriptToQelValue(context, argv[0], &KivQelTypeFloat, argument) != WUX_STAT_OK) {
      const std::vector<WuxHValuePtr> values(argv, argv + argc);
      return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION", {name}, &values);
    }
    // The conversion can leave the type unset, and the chosen signature calls for a float.
    if (argument.getType() == nullptr) argument.setType(&KivQelTypeFloat);
    KivQelValue declared;
    declared.setObject(function);
    // The type follows the function's own kind here, not an expected type as in
    // asPiecewiseFunction.
    declared.setType(static_cast<KivAdvPiecewiseFunctionExprI*>(function)->isStepFunction()
                         ? static_cast<const KivQelType*>(&KivQelTypeStepFunction)
                         : &KivQelTypePwlFunction);
    // A function declared over data expressions is applied as the function they stand for.
    KivQelValue self;
    factory->evaluateValue(self, declared);
    KivQelValueList arguments(env);
    arguments.add(self);
    arguments.add(argument);
    KivQelValue out;
    invoke->call(out, *factory, arguments);
    if (out.getType() == nullptr) out.setType(&KivQelTypeFloat);
    // The call may yield an expression object instead of a number; only then is the evaluation
    // below needed, and a plain value goes straight to the conversion.
    if (out.getKind() == KivQelValue::Object && out.getObject() != nullptr) {
      const KivQelLocationI* location = KivQelScriptCurrentLocation(vm, env);
      // The location is attached before evaluateValue, so the expression already carries the
      // script's position while it is evaluated.
      if (location != nullptr && !location->isUnknown())
        KivQelSetLocation(static_cast<KivExtractableI*>(out.getObject()), location);
      KivQelValue constant;
      factory->evaluateValue(constant, out);
      if (constant.getType() == nullptr) constant.setType(&KivQelTypeFloat);
      out = constant;
    }
    return KivQelScriptConvertValue(context, out, result);
  }

  const SchedulingValueRow& row_;
};

// ---- classes --------------------------------------------------------------------------------------------

const char* const IntervalProperties[] = {"name",  "start",   "end",     "size",   "present", "inMin",
                                          "inMax", "sizeMin", "sizeMax", "length", "absent",  nullptr};
const char* const SequenceProperties[] = {"name", nullptr};
// The order counts: callMethod treats positions 2 and 3 as taking an interval, and positions 1 and
// 2 as looking backward.
const char* const SequenceMethods[] = {"first", "last", "prev", "next", nullptr};
// The position of each name is passed to the getter as its kind, so reordering the list would make
// methods return each other's values.
const char* const FunctionMethods[] = {"getNumberOfSegments", "getSegmentStart", "getSegmentEnd",
                                       "getSegmentValue",     "getValue",        nullptr};
// Holds just the terminator, for classes that have no properties.
const char* const NoNames[] = {nullptr};

// Getter kinds of the interval properties by position (-1: not a solution value).
constexpr KivInt IntervalKinds[] = {-1, 2, 3, 5, 0, -1, -1, -1, -1, 4, 1};

// Common base of the script classes here, and used directly for piecewise functions, which have no
// properties or methods and do their work when called.
class SchedulingClass : public KivQelScriptSuperClass {
public:
  SchedulingClass(KivEnvI* env, const char* name, const SchedulingValueRow& row)
      : KivQelScriptSuperClass(env), name_(name), row_(row) {}
  const char* getName() override { return name_; }
  const char* const* getPropertyNames() override { return NoNames; }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    // The host pointer must be a KivQelScriptHostRecord, as the cast is unchecked. The row passed
    // on is what makes the proxy act as an interval, a sequence or a function.
    result = new SchedulingValue(vm_, static_cast<KivQelScriptHostRecord*>(host), this, row_);
  }

private:
  const char* name_;
  const SchedulingValueRow& row_;
};

class IntervalClass : public SchedulingClass {
public:
  explicit IntervalClass(KivEnvI* env) : SchedulingClass(env, Names::Interval, IntervalRow) {}
  const char* const* getPropertyNames() override { return IntervalProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* interval = static_cast<KivIntervalVarI*>(extractableOf(r));
    // The name and the bounds at positions 5 to 8 come from the interval variable itself, so they
    // can be read without a solution getter. The window runs from the earliest start to the latest
    // end.
    switch (index) {
      case 0:
        return readName(this, interval, result);
      case 5:
        return makeExact(vm_, interval->getStartMin(), result);
      case 6:
        return makeExact(vm_, interval->getEndMax(), result);
      case 7:
        return makeExact(vm_, interval->getSizeMin(), result);
      case 8:
        return makeExact(vm_, interval->getSizeMax(), result);
      default:
        break;
    }
    // Guards the table access below. The entries marked -1 do not get this far, because the switch
    // has already returned for positions 0 and 5 to 8.
    if (index < 0 || index >= static_cast<int>(std::size(IntervalKinds))) return WUX_STAT_NOT_FOUND;
    KivQelSolutionGetterI* getter = getterOf(r);
    KivInt value = 0;
    {
      // The braces end this use as soon as the value is read, before it is turned into a script
      // number.
      KivQelSolutionBridgeUse use(getter);
      // For example "end" is at position 2 and asks for kind 3, while "absent" is at position 10
      // and asks for kind 1.
      value = getter->getIntervalValue(interval, IntervalKinds[index]);
    }
    return makeExact(vm_, value, result);
  }
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    // Only the name, at position 0, can be written; start, end and the other properties are
    // read-only for scripts.
    if (index != 0) return raiseCannotSetProperty(name);
    return writeName(this, extractableOf(record(host)), value);
  }
};

class SequenceClass : public SchedulingClass {
public:
  explicit SequenceClass(KivEnvI* env) : SchedulingClass(env, Names::Sequence, SequenceRow) {}
  const char* const* getPropertyNames() override { return SequenceProperties; }
  const char* const* getMethodNames() override { return SequenceMethods; }
  // The index is not looked at, since the name is the sole property of a sequence.
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    return readName(this, extractableOf(record(host)), result);
  }
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    if (index != 0) return raiseCannotSetProperty(name);
    return writeName(this, extractableOf(record(host)), value);
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    // "first" and "last" take nothing, "prev" and "next" one interval.
    const bool withInterval = index >= 2;
    // Must come before argv[0] is read, which exists only once the count has been checked.
    if (checkArgCount(name, argc, withInterval ? 1 : 0, withInterval ? 1 : 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    auto* sequence = static_cast<KivIntervalSequenceVarI*>(extractableOf(r));
    KivIntervalVarI* interval = nullptr;
    if (withInterval) {
      KivQelScriptHostRecord* given = nullptr;
      // The interval class converts the argument itself, and a failure returns before the
      // unchecked downcast below.
      if (findClass(Names::Interval)->toRecord(argv[0], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
      interval = static_cast<KivIntervalVarI*>(extractableOf(given));
    }
    // Together with the interval this encodes the four methods: no interval and forward is
    // "first", no interval and backward is "last", an interval and backward is "prev", an interval
    // and forward is "next".
    const bool backward = index == 1 || index == 2;
    KivQelSolutionGetterI* getter = getterOf(r);
    KivIntervalVarI* neighbour = nullptr;
    {
      KivQelSolutionBridgeUse use(getter);
      neighbour = getter->getSequenceNeighbour(sequence, interval, backward);
    }
    // When there is no neighbour the script gets null and not an error, so a loop over "next" can
    // stop on it.
    if (neighbour == nullptr) {
      result = vm_->nullValue();
      return WUX_STAT_OK;
    }
    // The neighbour is wrapped with the sequence's model as owner, so its own start or end is
    // later read from the same model's solution, even if the script runs in another model.
    return KivQelScriptWrapOwned(r->getContext(), Names::Interval, static_cast<KivExtractableI*>(neighbour), modelOf(r),
                                 result);
  }
};

// The cumul and state classes: the same five methods over the getter's operation of their kind.
template <class Function, KivInt (KivQelSolutionGetterI::*Value)(Function*, KivInt, KivInt)>
class FunctionClass : public SchedulingClass {
public:
  FunctionClass(KivEnvI* env, const char* name, const SchedulingValueRow& row) : SchedulingClass(env, name, row) {}
  const char* const* getMethodNames() override { return FunctionMethods; }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    // The method's position is the getter's kind; all but the first take one integer.
    const int wanted = index == 0 ? 0 : 1;
    if (checkArgCount(name, argc, wanted, wanted) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Stays 0 for "getNumberOfSegments" and is passed to the getter all the same. The other
    // methods read it as an int, so their argument is limited to that range although the getter
    // takes a KivInt.
    int argument = 0;
    if (wanted == 1 && getIntArg(argv[0], argument) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    // The cast is unchecked: the Function type must match the class name and row given to the
    // constructor.
    auto* function = static_cast<Function*>(extractableOf(r));
    KivQelSolutionGetterI* getter = getterOf(r);
    KivInt value = 0;
    {
      KivQelSolutionBridgeUse use(getter);
      // A script's getValue(7) arrives with index 4, so the getter is called with kind 4 and
      // argument 7.
      value = (getter->*Value)(function, index, argument);
    }
    return makeExact(vm_, value, result);
  }
};

using CumulClass = FunctionClass<KivCumulFunctionExprI, &KivQelSolutionGetterI::getCumulValue>;
using StateClass = FunctionClass<KivStateFunctionExprI, &KivQelSolutionGetterI::getStateValue>;

}  // namespace

// The name is compared by content and must not be null. Each match allocates a new object and
// nothing here keeps it, so it belongs to the caller.
KivQelScriptSuperClass* KivQelScriptMakeSchedulingClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::Interval) == 0) return new IntervalClass(env);
  if (std::strcmp(name, Names::Sequence) == 0) return new SequenceClass(env);
  // Name, row and template instance have to agree, since the row's writer and the class's methods
  // cast the same object.
  if (std::strcmp(name, Names::CumulFunction) == 0) return new CumulClass(env, Names::CumulFunction, CumulRow);
  if (std::strcmp(name, Names::StateFunction) == 0) return new StateClass(env, Names::StateFunction, StateRow);
  if (std::strcmp(name, Names::PiecewiseFunction) == 0)
    return new SchedulingClass(env, Names::PiecewiseFunction, PiecewiseRow);
  return nullptr;
}

const char* KivQelScriptSchedulingClassOf(const KivQelType* type) {
  // Arrays are ruled out before the kind tests, so an array of intervals gives null and not the
  // interval class.
  if (type == nullptr || type->isArray()) return nullptr;
  if (type->isInterval()) return Names::Interval;
  if (type->isSequence()) return Names::Sequence;
  if (type->isCumulFunction()) return Names::CumulFunction;
  if (type->isStateFunction()) return Names::StateFunction;
  // Step and piecewise-linear functions share one script class; the difference shows up later,
  // when asPiecewiseFunction or a call asks the object.
  if (type->isStepFunction() || type->isPwlFunction()) return Names::PiecewiseFunction;
  return nullptr;
}

// Decides by the object's run-time type, for callers that have no language type at hand. An object
// of another kind gives null, just as a null pointer does.
const char* KivQelScriptSchedulingClassOf(KivExtractableI* object) {
  if (object == nullptr) return nullptr;
  if (object->isType(KivIntervalVarI::GetTypeInfo())) return Names::Interval;
  if (object->isType(KivIntervalSequenceVarI::GetTypeInfo())) return Names::Sequence;
  if (object->isType(KivCumulFunctionExprI::GetTypeInfo())) return Names::CumulFunction;
  if (object->isType(KivStateFunctionExprI::GetTypeInfo())) return Names::StateFunction;
  if (object->isType(KivAdvPiecewiseFunctionExprI::GetTypeInfo())) return Names::PiecewiseFunction;
  return nullptr;
}
