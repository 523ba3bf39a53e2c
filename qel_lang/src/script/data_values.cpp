// Model values as script values: the conversions of typed values, decision objects and tagged map
// items, and back.
#include <cmath>

#include "kiv/constraint.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "script/scheduling_classes.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Converts between typed model values and script values. Plain data becomes numbers and strings,
// while arrays, tuples, collections and decision objects are wrapped by the script class that
// matches them. KivQelScriptConvertDecisionValue handles decision types and leaves the rest to
// KivQelScriptConvertValue; KivQelScriptConvertQelObject does the same job for map items, which
// carry a tag instead of a type. The way back asks a proxy to describe itself and converts plain
// script values by the wanted type or, without one, by their own kind.
constexpr const char* dataValuesUnit = "src/script/data_values";

// The common last step for wrapped objects. A null object becomes undefined instead of a proxy, so
// callers can pass on the result of a failed dynamic_cast.
WuxStatus wrapIn(KivQelScriptContext* context, const char* className, void* object, KivQelModelI* owner,
                 const KivQelType* declared, WuxHValuePtr& result) {
  if (object == nullptr) {
    result = context->getVM()->undefinedValue();
    return WUX_STAT_OK;
  }
  if (KivQelScriptWrapOwned(context, className, object, owner, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // Only proxies of this family can carry the declared type; any other result is left as it is.
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(declared);
  return WUX_STAT_OK;
}

// An array: a plain map is shown as it is; an array of tuples, and an indexed decision expression
// (a light expression map, whose cells are made when read), level by level through an access to
// its map.
WuxStatus wrapArray(KivQelScriptContext* context, KivRttiEnvObjectI* object, const KivQelType* item,
                    KivQelModelI* owner, const KivQelType* declared, WuxHValuePtr& result) {
  // Without an item type, or when the object is no abstract map, the object is wrapped directly.
  // So is a plain KivMapI of integers, while the same map with tuple items gets an access object.
  if (item != nullptr && object->isType(KivAbstractMapI::GetTypeInfo()) &&
      (item->isTuple() || !object->isType(KivMapI::GetTypeInfo()))) {
    KivQelMadrigoFactory* factory = context->getFactory();
    auto* map = static_cast<KivAbstractMapI*>(object);
    // The factory makes the access when the context has one; otherwise it is allocated in the
    // context's own environment.
    KivQelMapHelper::AbsoluteAccessI* access =
        factory != nullptr ? factory->makeAbsoluteAccess(map)
                           : new (context->getEnv()) KivQelMapHelper::AbsoluteAccessI(context->getEnv(), map);
    return wrapIn(context, KivQelScriptNames::Map, access, owner, declared, result);
  }
  return wrapIn(context, KivQelScriptNames::Map, object, owner, declared, result);
}

// A scalar element declared after the constraints may hold an expression over decisions: its value
// is the expression's value on the model's solution (refused by the getter when there is none).
double solutionValueOf(KivQelScriptContext* context, const KivQelValue& value) {
  auto* object = static_cast<KivRttiEnvObjectI*>(value.getObject());
  KivQelModelI* model = context->getModel();
  KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
  // Without a model or a getter there is nothing to evaluate the expression with, so this throws
  // instead of returning a number.
  if (getter == nullptr) throw KivQelImplMissing(dataValuesUnit, __LINE__);
  // Tested before the general numeric case, so that an integer expression is evaluated as an
  // integer even if it would pass the second cast as well.
  if (auto* integer = dynamic_cast<KivIntExprI*>(object)) return static_cast<double>(getter->evalIntExpr(integer));
  if (auto* number = dynamic_cast<KivNumExprI*>(object)) return getter->evalNumExpr(number);
  throw KivQelInternal("expression unexpected", dataValuesUnit, __LINE__);
}

// A tuple handed to a script: a tuple of the engine environment is first copied into the model
// environment when the factory copies across. A tuple is ended with its collection, so a counted
// collection gains one reference for the script value, kept until the environment ends (script
// values have no release of their own): ending the collection's element cannot free the tuple
// under the value. Collections without a counter are left alone.
KivTupleI* scriptTupleOf(KivQelScriptContext* context, KivTupleI* tuple) {
  KivQelMadrigoFactory* factory = context->getFactory();
  // Copying is needed only across environments; a tuple already in the model environment is used
  // as it stands.
  if (factory != nullptr && factory->isCopyAcross() && tuple->getEnv() != factory->getModelEnv())
    tuple = factory->copyTuple(tuple);
  // Read after the possible copy, so the reference goes to the collection of the tuple that the
  // script will really hold.
  KivTupleCollectionI* collection = tuple->getCollection();
  if (collection == nullptr) return tuple;
  // The manager sits in a slot of the collection's environment. An environment without one does no
  // counting, and the tuple is returned as it is.
  auto* manager = static_cast<KivQelRefCountManager*>(collection->getEnv()->getSlot(KivEnvSlotRefCountManager));
  if (manager == nullptr) return tuple;
  if (KivQelRefCounter* counter = manager->find(collection)) manager->addRef(counter);
  return tuple;
}

}  // namespace

// ---- conversions --------------------------------------------------------------------------------------

WuxStatus KivQelScriptWrapOwned(KivQelScriptContext* context, const char* className, void* object, KivQelModelI* owner,
                                WuxHValuePtr& result) {
  return context->findClass(className)->wrapObject(context, object, owner, result);
}

// Goes by the declared type, and by the value's kind when there is none. Array, range and set
// types are handled before the scalars, and a type that no test matches is shown by its name.
// Nothing is wrapped with an owner model here; decision values that need one come through
// KivQelScriptConvertDecisionValue.
WuxStatus KivQelScriptConvertValue(KivQelScriptContext* context, const KivQelValue& value, WuxHValuePtr& result) {
  WuxVM* vm = context->getVM();
  const KivQelType* type = value.getType();
  // An untyped integer, number or text converts by its kind; every other kind, an object included,
  // becomes undefined.
  if (type == nullptr) {
    switch (value.getKind()) {
      case KivQelValue::Integer:
        vm->makeNumber(static_cast<double>(value.getInt()), result);
        return WUX_STAT_OK;
      case KivQelValue::Number:
        vm->makeNumber(value.getNum(), result);
        return WUX_STAT_OK;
      case KivQelValue::Text:
        vm->makeString(value.getText() != nullptr ? value.getText() : "", result);
        return WUX_STAT_OK;
      default:
        result = vm->undefinedValue();
        return WUX_STAT_OK;
    }
  }
  if (type->isArray()) {
    if (value.getObject() == nullptr) throw KivQelAssertFailed(dataValuesUnit, __LINE__);
    // Type names may refer to other type names, so they are followed down to the real type before
    // its items are asked for. The proxy still gets the outer type as its declared one.
    const KivQelType* actual = type;
    while (const auto* named = dynamic_cast<const KivQelNamedType*>(actual)) actual = named->getReferent();
    const auto* array = dynamic_cast<const KivQelArrayType*>(actual);
    const KivQelType* item = array != nullptr ? array->getInnermostItemType() : nullptr;
    return wrapArray(context, static_cast<KivRttiEnvObjectI*>(value.getObject()), item, nullptr, type, result);
  }
  if (type->isRange() || type->isSet())
    return KivQelScriptConvertCollection(context, static_cast<KivDiscreteDataCollectionI*>(value.getObject()), type,
                                         result);
  if (type->isInt() || type->isBoolean()) {
    // Decision variables are wrapped, not evaluated, by the decision conversion, so meeting one
    // here is an internal error. Any other object under a scalar type is an expression, read at
    // the model's solution.
    if (type->isDecisionVariable() && value.getKind() == KivQelValue::Object)
      throw KivQelInternal("dvar unexpected", dataValuesUnit, __LINE__);
    if (value.getKind() == KivQelValue::Object) {
      vm->makeNumber(solutionValueOf(context, value), result);
      return WUX_STAT_OK;
    }
    // The stored kind may differ from the declared type, so the kind decides which field is read:
    // an integer type holding the Number 4.0 gives 4.
    vm->makeNumber(static_cast<double>(value.getKind() == KivQelValue::Number ? value.getNum() : value.getInt()),
                   result);
    return WUX_STAT_OK;
  }
  if (type->isFloat()) {
    if (type->isDecisionVariable() && value.getKind() == KivQelValue::Object)
      throw KivQelInternal("dvar unexpected", dataValuesUnit, __LINE__);
    if (value.getKind() == KivQelValue::Object) {
      vm->makeNumber(solutionValueOf(context, value), result);
      return WUX_STAT_OK;
    }
    // The mirror case: a float type may hold an Integer, and 3 is then read from the integer
    // field.
    vm->makeNumber(value.getKind() == KivQelValue::Integer ? static_cast<double>(value.getInt()) : value.getNum(),
                   result);
    return WUX_STAT_OK;
  }
  if (type->isString()) {
    vm->makeString(value.getText() != nullptr ? value.getText() : "", result);
    return WUX_STAT_OK;
  }
  if (type->isConstraint()) throw KivQelInternal("constraint unexpected", dataValuesUnit, __LINE__);
  if (type->isTuple()) {
    // An object that is not a tuple casts to null, which wrapIn turns into undefined.
    auto* tuple = dynamic_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value.getObject()));
    return wrapIn(context, KivQelScriptNames::Tuple, tuple, nullptr, type, result);
  }
  vm->makeString(type->getName() != nullptr ? type->getName() : "", result);
  return WUX_STAT_OK;
}

// Keeps decision objects as wrapped objects instead of reducing them to numbers, and gives them
// the model as owner, through which their properties later reach the solution and the solver.
// Types without a decision part go to the plain conversion.
WuxStatus KivQelScriptConvertDecisionValue(KivQelScriptContext* context, KivQelModelI* model, const KivQelValue& value,
                                           WuxHValuePtr& result) {
  KivQelErrorHandlerI* handler = model->getSettings()->getErrorHandler();
  // Checked at every conversion, so a script that loops over many decision elements also notices a
  // requested abort.
  if (handler->getAbortState() > 0) handler->raiseAbort();
  const KivQelType* type = value.getType();
  if (type == nullptr) return KivQelScriptConvertValue(context, value, result);
  // Asked before the numeric tests, so a type with a scheduling class gets that class whatever the
  // later tests would say.
  if (const char* scheduling = KivQelScriptSchedulingClassOf(type))
    return wrapIn(context, scheduling, value.getObject(), model, nullptr, result);
  if (type->isDecisionExpression() && !type->isArray())
    return wrapIn(context, KivQelScriptNames::NumExpr, value.getObject(), model, nullptr, result);
  if (type->isDecisionVariable() && !type->isArray())
    return wrapIn(context, KivQelScriptNames::NumVar, value.getObject(), model, nullptr, result);
  if (type->isConstraint() && !type->isArray()) {
    // A missing constraint is shown as null, while the other wrapped kinds become undefined
    // through wrapIn.
    if (value.getObject() == nullptr) {
      result = context->getVM()->nullValue();
      return WUX_STAT_OK;
    }
    return wrapIn(context, KivQelScriptNames::Constraint, value.getObject(), model, nullptr, result);
  }
  if (type->isArray()) {
    const KivQelType* actual = type;
    while (const auto* named = dynamic_cast<const KivQelNamedType*>(actual)) actual = named->getReferent();
    const auto* array = dynamic_cast<const KivQelArrayType*>(actual);
    const KivQelType* item = array != nullptr ? array->getInnermostItemType() : nullptr;
    // Only arrays whose innermost items are decision variables, decision expressions or
    // constraints are wrapped with the owner. An array of plain integers falls through to the
    // ordinary conversion.
    if (item != nullptr && (item->isDecisionVariable() || item->isDecisionExpression() || item->isConstraint())) {
      if (value.getObject() == nullptr) throw KivQelAssertFailed(dataValuesUnit, __LINE__);
      return wrapArray(context, static_cast<KivRttiEnvObjectI*>(value.getObject()), item, model, type, result);
    }
  }
  return KivQelScriptConvertValue(context, value, result);
}

WuxStatus KivQelScriptWrapNewTuple(KivQelScriptContext* context, KivTupleI* tuple, WuxHValuePtr& result,
                                   KivQelModelI* owner) {
  return context->findClass(KivQelScriptNames::Tuple)->wrapObject(context, tuple, owner, result, true);
}

// Picks the conversion from the bits of the item's tag, so the order of the tests matters. With
// newTuple set, the tuple is handed over to this function, which either gives it to the new
// wrapper or deletes it after copying.
WuxStatus KivQelScriptConvertQelObject(KivQelScriptContext* context, const KivQelObject& value, WuxHValuePtr& result,
                                       KivQelModelI* owner, bool newTuple) {
  WuxVM* vm = context->getVM();
  const std::int32_t tag = value.getTag();
  // An odd tag, or exactly 64, marks a modelling object even when number bits are set too. Tag 5
  // has bit 4 but is odd, so it skips the integer branch and is wrapped near the end.
  const bool extractable = (tag & 1) != 0 || tag == 64;
  if ((tag & 4) != 0 && !extractable) {
    // Bit 4 must stand alone here: tag 4 is an integer, while 12 throws.
    if (tag != 4) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    vm->makeNumber(static_cast<double>(value.getInt()), result);
    return WUX_STAT_OK;
  }
  if ((tag & 8) != 0 && !extractable) {
    vm->makeNumber(value.toNum(), result);
    return WUX_STAT_OK;
  }
  if ((tag & 2048) != 0) {
    vm->makeString(static_cast<const char*>(value.getPointer()), result);
    return WUX_STAT_OK;
  }
  if ((tag & 16) != 0) {
    // The same rule holds for symbols: tag 16 passes, 17 throws although it is odd, because this
    // test comes before the extractable branch.
    if (tag != 16) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
    KivSymbolI* symbol = value.getSymbol();
    vm->makeString(symbol != nullptr && symbol->getName() != nullptr ? symbol->getName() : "", result);
    return WUX_STAT_OK;
  }
  if ((tag & 32) != 0) {
    auto* tuple = dynamic_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value.getPointer()));
    // A tuple item without a tuple is shown as undefined.
    if (tuple == nullptr) return wrapIn(context, KivQelScriptNames::Tuple, nullptr, nullptr, nullptr, result);
    KivTupleI* shown = scriptTupleOf(context, tuple);
    if (!newTuple) return wrapIn(context, KivQelScriptNames::Tuple, shown, nullptr, nullptr, result);
    // When a copy was made, the caller's new tuple would have no holder left, so it is deleted;
    // without a copy the same tuple goes into the wrapper and must stay.
    if (shown != tuple) delete tuple;
    return KivQelScriptWrapNewTuple(context, shown, result, owner);
  }
  // These four bits mark discrete collections, which share one conversion. A map item has no
  // declared type to pass on, hence the null.
  if ((tag & 0x80) != 0 || (tag & 0x100) != 0 || (tag & 0x200) != 0 || (tag & 0x400) != 0)
    return KivQelScriptConvertCollection(
        context, dynamic_cast<KivDiscreteDataCollectionI*>(static_cast<KivRttiEnvObjectI*>(value.getPointer())),
        nullptr, result);
  if ((tag & 4096) != 0)
    return wrapIn(context, KivQelScriptNames::Constraint, value.getPointer(), owner, nullptr, result);
  if (extractable) {
    auto* object = static_cast<KivExtractableI*>(value.getPointer());
    // An empty cell reads as undefined.
    if (object == nullptr) {
      result = vm->undefinedValue();
      return WUX_STAT_OK;
    }
    // Constraints are expressions of the modelling layer too: they keep their own class (the cells of
    // a labelled forall hold the instances that the solver made).
    if (dynamic_cast<KivConstraintI*>(object) != nullptr)
      return wrapIn(context, KivQelScriptNames::Constraint, object, owner, nullptr, result);
    if (const char* scheduling = KivQelScriptSchedulingClassOf(object))
      return wrapIn(context, scheduling, object, owner, nullptr, result);
    // A variable is a numeric expression as well, so it must be tested first; otherwise it would
    // get the expression class and lose its bounds, priority and direction.
    if (dynamic_cast<KivNumVarI*>(object) != nullptr)
      return wrapIn(context, KivQelScriptNames::NumVar, object, owner, nullptr, result);
    if (dynamic_cast<KivNumExprI*>(object) != nullptr)
      return wrapIn(context, KivQelScriptNames::NumExpr, object, owner, nullptr, result);
    // A modelling object of some other class gives undefined, while a tag that no test knows
    // throws below.
    result = vm->undefinedValue();
    return WUX_STAT_OK;
  }
  throw KivQelInternal("unsupported index value", dataValuesUnit, __LINE__);
}

// Only proxies have a map item form. For plain script values `out` is left untouched and
// WUX_STAT_NOT_FOUND tells the caller to handle them.
WuxStatus KivQelScriptToQelObject(const WuxHValuePtr& value, KivQelObject& out) {
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val())) return proxy->toQelObject(out);
  return WUX_STAT_NOT_FOUND;
}

// WUX_STAT_ERROR means that a conversion failed, and WUX_STAT_NOT_FOUND that the value has no
// model form under this type. Callers such as the data elements proxy word their own message for
// the second case.
WuxStatus KivQelScriptToQelValue(KivQelScriptContext* context, const WuxHValuePtr& value, const KivQelType* type,
                                 KivQelValue& out) {
  // A proxy decides for itself whether it fits the wanted type; no plain conversion is tried after
  // it.
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val())) return proxy->describeAsElement(out, type);
  const int kind = value->getType();
  if (type != nullptr && (type->isInt() || type->isBoolean())) {
    int number = 0;
    if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out.setInt(number);
    return WUX_STAT_OK;
  }
  if (type != nullptr && type->isFloat()) {
    double number = 0;
    if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out.setNum(number);
    return WUX_STAT_OK;
  }
  // With a string type wanted, any plain value is turned into text. Without a wanted type only a
  // real string is, so that numbers stay numbers.
  if ((type != nullptr && type->isString()) || (type == nullptr && kind == WUX_TYPE_STRING)) {
    WuxHValuePtr text;
    if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Interned because `text` and its characters are local to this block.
    out.setText(context->getEnv()->intern(text.as<WuxHString>()->getRep()->chars()));
    // The type is filled in only when none was asked for; otherwise `out` is left with the type
    // that its caller gave it.
    if (type == nullptr) out.setType(&KivQelTypeString);
    return WUX_STAT_OK;
  }
  if (type == nullptr && (kind == WUX_TYPE_NUMBER || kind == WUX_TYPE_BOOLEAN)) {
    double number = 0;
    value->toNum(number);
    // Whole numbers of at most 2147483647 in size become integers: 7 gives an integer, while 7.5
    // and 3000000000 give floats. Infinity passes the first test but fails the second, and NaN
    // fails the first, so both end up as floats.
    if (std::trunc(number) == number && std::fabs(number) <= 2147483647.0) {
      out.setInt(static_cast<KivInt>(number));
      out.setType(&KivQelTypeInt);
    } else {
      out.setNum(number);
      out.setType(&KivQelTypeFloat);
    }
    return WUX_STAT_OK;
  }
  // The value is marked with the error type, yet the status still says that nothing was converted.
  if (type == nullptr && kind == WUX_TYPE_UNDEFINED) out.setType(&KivQelTypeError);
  return WUX_STAT_NOT_FOUND;
}
