// Decision variables, decision expressions, constraints and objectives in scripts: names, solution
// values, bounds, reduced costs, duals, slacks, branching priorities and directions.
#include <cmath>
#include <limits>
#include <typeinfo>

#include "kiv/algorithm.h"
#include "kiv/comparison.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/model_evaluator.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/inspection.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "script/bound_sensitivity.h"
#include "script/range_bounds.h"
#include "script_objects.h"
#include "wuxscript/array.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

// Gives scripts access to decision variables, expressions, constraints and objectives. Host
// classes answer properties and methods by index, and take the native object and its owner model
// from the host record. Proxies add what the language itself asks for, such as conversion to a
// number or text, comparison, and use as a data element. Solution values, duals, slacks and
// reduced costs come from the model's solution getter; priorities, directions and bound
// sensitivity come from the solver, and an objective's value from the CP or LP/MIP algorithm.
constexpr const char* decisionUnit = "src/script/decision";

KivQelModelI* ownerOf(KivQelScriptHostRecord* r) { return r->getOwner(); }

WuxStatus undefined(WuxVM* vm, WuxHValuePtr& result) {
  result = vm->undefinedValue();
  return WUX_STAT_OK;
}

// In a relaxed model integer variables may take fractional values, so solutionValue neither reads
// them as integers nor rounds them.
bool isRelaxed(KivQelModelI* model) { return model->getIntegerRelaxation() != nullptr; }

// The solution value of a decision variable or expression through the model's current getter: the
// element table has the environment's model evaluator compute it, as for a decision element, an
// integer-valued one as an integer unless the model is relaxed. `typed` gives a decision variable
// the variable types, anything else the expression types.
KivNum solutionValue(KivQelModelI* model, KivNumExprI* expression, bool typed = false) {
  KivQelSolutionGetterI* getter = model->getSolutionGetter();
  KivQelElementTable* table = model->getElementTable();
  // The callers do not all check for a getter, so a missing one throws here instead of being
  // dereferenced.
  if (getter == nullptr || table == nullptr) throw KivQelAssertFailed(decisionUnit, __LINE__);
  const bool variable = typed && expression->isDecisionVar();
  KivQelValue value;
  // All three conditions are needed for the integer path. An expression that is integer-valued but
  // not of the integer class is read as a number and rounded at the end.
  if (auto* integer = dynamic_cast<KivIntExprI*>(expression);
      integer != nullptr && expression->isIntegerValued() && !isRelaxed(model)) {
    value.setObject(integer);
    value.setType(variable ? &KivQelTypeDvarInt : &KivQelTypeDexprInt);
    return static_cast<KivNum>(table->getIntSolutionValue(nullptr, value, getter));
  }
  value.setObject(expression);
  value.setType(variable ? &KivQelTypeDvarFloat : &KivQelTypeDexprFloat);
  KivNum number = table->getNumSolutionValue(nullptr, value, getter);
  // Takes away solver tolerance: 2.9999999 becomes 3. In a relaxed model 2.5 stays 2.5.
  return expression->isIntegerValued() && !isRelaxed(model) ? std::round(number) : number;
}

}  // namespace

// A decision variable or expression: prints and compares as its solution value when there is one.
class KivQelScriptHVariable : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHVariable"; }

  // Falls back on the general host conversion when the object is not numeric or no solution exists
  // yet.
  WuxStatus toNumber(double& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    KivQelScriptHostRecord* r = getRecord();
    auto* expression = dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(r->object));
    KivQelModelI* model = r->owner;
    KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
    if (expression == nullptr || getter == nullptr || !getter->hasSolution()) return WuxHHostProxy::toNumber(result);
    result = solutionValue(model, expression, true);
    return WUX_STAT_OK;
  }
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    double value = 0;
    // hasNumber() is asked first so that a variable without a solution prints its default text and
    // does not go through the general number conversion.
    if (!isDeleted() && hasNumber() && toNumber(value) == WUX_STAT_OK) {
      WuxHValuePtr number;
      getVM()->makeNumber(value, number);
      return number->toStringValue(result);
    }
    return defaultString(result);
  }
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    double value = 0;
    // With a solution, a number takes this object's place in the comparison, so a variable whose
    // value is 3 is compared as 3. Without one the ordinary proxy comparison applies.
    if (hasNumber() && toNumber(value) == WUX_STAT_OK) {
      WuxHValuePtr number;
      getVM()->makeNumber(value, number);
      return number->equals(other, !reversed, result);
    }
    return KivQelScriptHProxy::equals(other, reversed, result);
  }
  // Lets a script store the object as a data element. It is accepted when no type is wanted or the
  // wanted one is a decision variable; the integer or float form follows the object's own class.
  WuxStatus describeAsElement(KivQelValue& value, const KivQelType* target) override {
    if (target != nullptr && !target->isDecisionVariable()) return WUX_STAT_NOT_FOUND;
    auto* object = static_cast<KivExtractableI*>(getRecord()->object);
    value.setObject(object);
    value.setType(dynamic_cast<KivIntExprI*>(object) != nullptr ? &KivQelTypeDvarInt : &KivQelTypeDvarFloat);
    return WUX_STAT_OK;
  }
  // Refuses to assign onto an element that already holds a decision variable; elements of other
  // types, or without a type, pass.
  WuxStatus checkAssignTo(const KivQelValue& element, const char* name) override {
    if (element.getType() != nullptr && element.getType()->isDecisionVariable()) return cannotSet(name);
    return WUX_STAT_OK;
  }

private:
  // Tests what toNumber needs, so a true answer means that toNumber reads the solution and does
  // not fall back.
  bool hasNumber() {
    KivQelScriptHostRecord* r = getRecord();
    KivQelSolutionGetterI* getter = r->owner != nullptr ? r->owner->getSolutionGetter() : nullptr;
    return getter != nullptr && getter->hasSolution() &&
           dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(r->object)) != nullptr;
  }
  WuxStatus cannotSet(const char* name) {
    // The error call takes a symbol, so one is made from the plain name.
    WuxHValuePtr symbol;
    getVM()->makeSymbol(name, symbol);
    return getVM()->raiseCannotSetProperty(symbol.as<WuxHSymbol>(), WuxHValuePtr(this));
  }
};

class KivQelScriptHConstraint : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHConstraint"; }
  WuxStatus describeAsElement(KivQelValue& value, const KivQelType* target) override {
    // A constraint fits an untyped target or a constraint target, nothing else.
    if (target != nullptr && !target->isConstraint()) return WUX_STAT_NOT_FOUND;
    value.setObject(getRecord()->object);
    value.setType(&KivQelTypeConstraint);
    return WUX_STAT_OK;
  }
  WuxStatus checkAssignTo(const KivQelValue& element, const char* name) override {
    // Only an element that already holds a constraint is protected; any other may be assigned.
    if (element.getType() == nullptr || !element.getType()->isConstraint()) return WUX_STAT_OK;
    WuxHValuePtr symbol;
    getVM()->makeSymbol(name, symbol);
    return getVM()->raiseCannotSetProperty(symbol.as<WuxHSymbol>(), WuxHValuePtr(this));
  }
};

namespace {

KivSorvoI* decisionSorvoOf(KivQelModelI* model) {
  KivSorvo sorvo = model->getSorvo();
  return sorvo.getImpl();
}

// The variable is extracted into the solver first when it does not know it.
void ensureExtracted(KivSorvoI* sorvo, KivExtractableI* object) {
  if (!sorvo->isExtracted(object)) sorvo->extractOne(object);
}

// The position of a name in these arrays is the index that the class methods test: here 0 is
// "name", 1 "solutionValue" and 2 "_expandable". Moving or inserting an entry means changing the
// index tests with it. The null entry ends each list.
const char* const ExprProperties[] = {"name", "solutionValue", "_expandable", nullptr};
const char* const VariableProperties[] = {"LB", "UB", "priority", "direction", "reducedCost", "_boundSA", nullptr};
const char* const ConstraintProperties[] = {"dual", "slack", "name", "LB", "UB", "_expandable", nullptr};
// Index 0 is "setCoef" and 1 is "setBounds"; callMethod tests for 1 and treats the rest as
// "setCoef".
const char* const ConstraintMethods[] = {"setCoef", "setBounds", nullptr};
const char* const ObjectiveProperties[] = {"solutionValue", nullptr};
const char* const ObjectiveMethods[] = {"setCoef", nullptr};

// Serves decision expressions and is the base of the variable class, which inherits its wrapper.
class DecisionExprClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::NumExpr; }
  const char* const* getPropertyNames() override { return ExprProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* object = static_cast<KivExtractableI*>(r->getObject());
    if (index == 0) {
      // With "names" off the model's objects are named now, after their elements.
      if (object->getName() == nullptr) ownerOf(r)->nameGeneratedObjects();
      // Still unnamed after the model has named its objects: the script gets null, not an empty
      // string.
      if (object->getName() == nullptr) {
        result = vm_->nullValue();
        return WUX_STAT_OK;
      }
      return makeString(KivQelDisplayedName(object->getName()).c_str(), result);
    }
    if (index == 2) {
      KivQelScriptMakeExpandable(r->getContext(), object, 1, result);
      return WUX_STAT_OK;
    }
    // Only index 1, the solution value, is left at this point, and it needs a numeric expression.
    auto* expression = dynamic_cast<KivNumExprI*>(object);
    if (expression == nullptr) throw KivQelAssertFailed(decisionUnit, __LINE__);
    // Read with the expression types even for a variable, whereas the proxy's toNumber asks for
    // the variable types.
    return makeNum(solutionValue(ownerOf(r), expression), result);
  }
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    // "_expandable" answers as if it were unknown, while setting "solutionValue" raises an error.
    if (index == 2) return WUX_STAT_NOT_FOUND;
    if (index != 0) return raiseCannotSetProperty(name);
    const char* text = nullptr;
    // Declared beside `text` because it holds the converted string that `text` may point into; it
    // must live until the name has been set.
    WuxHValuePtr holder;
    if (getStringArg(value, text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
    static_cast<KivExtractableI*>(record(host)->getObject())->setName(text);
    return WUX_STAT_OK;
  }
  // Variables get the same proxy because VariableClass does not override this.
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new KivQelScriptHVariable(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }
};

class VariableClass : public DecisionExprClass {
public:
  using DecisionExprClass::DecisionExprClass;
  const char* getName() override { return KivQelScriptNames::NumVar; }
  // The variable class lists only what is special to variables; "name", "solutionValue" and
  // "_expandable" belong to the class named here.
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::NumExpr); }
  const char* const* getPropertyNames() override { return VariableProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* variable = static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(r->getObject()));
    KivQelModelI* model = ownerOf(r);
    switch (index) {
      case 0:
      case 1: {
        KivNum bound = index == 0 ? variable->getLB() : variable->getUB();
        // Bounds of an integer variable are shown as whole numbers. An infinite bound is passed on
        // unchanged.
        if (variable->isIntegerValued() && std::isfinite(bound)) bound = std::trunc(bound);
        return makeNum(bound, result);
      }
      case 2: {
        KivSorvoI* sorvo = decisionSorvoOf(model);
        // The solver is asked about a variable only once it knows it, so even this read may
        // extract the variable.
        ensureExtracted(sorvo, variable);
        return makeNum(static_cast<double>(sorvo->getPriority(variable)), result);
      }
      case 3: {
        KivSorvoI* sorvo = decisionSorvoOf(model);
        ensureExtracted(sorvo, variable);
        // The same codes as in setPropertyValue: 0 is global, 1 is up and -1 is down. Any other
        // code reads as an unknown property.
        switch (sorvo->getDirection(variable)) {
          case 0:
            return makeString("BranchGlobal", result);
          case 1:
            return makeString("BranchUp", result);
          case -1:
            return makeString("BranchDown", result);
          default:
            return WUX_STAT_NOT_FOUND;
        }
      }
      case 4: {
        KivQelSolutionGetterI* getter = model->getSolutionGetter();
        // Undefined covers both a model without a getter and a variable without a reduced cost,
        // such as before a solve.
        if (getter == nullptr || !getter->hasReducedCost(variable)) return undefined(vm_, result);
        return makeNum(getter->getReducedCost(variable), result);
      }
      case 5:
        return boundSensitivity(model, variable, result);
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    KivQelScriptHostRecord* r = record(host);
    auto* variable = static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(r->getObject()));
    KivQelModelI* model = ownerOf(r);
    switch (index) {
      case 0:
      case 1: {
        // Refused while the model runs its post-processing, not merely after its pre-processing:
        // a main block changes bounds between the solves of a generated model.
        const KivQelLoader* loader = model->getLoader();
        // A model without a loader has no such phase, so its bounds may be changed.
        if (loader != nullptr && loader->getPostProcessingFlag()) return raiseCannotSetProperty(name);
        double bound = 0;
        // An integer variable takes its bound through the integer conversion, so a value that it
        // refuses stops here and the old bound stays.
        if (variable->isIntegerValued()) {
          int whole = 0;
          if (getIntArg(value, whole) != WUX_STAT_OK) return WUX_STAT_ERROR;
          bound = whole;
        } else if (getNumArg(value, bound) != WUX_STAT_OK) {
          return WUX_STAT_ERROR;
        }
        try {
          if (index == 0) {
            variable->setLB(bound);
          } else {
            variable->setUB(bound);
          }
        } catch (const KivAlgorithm::CannotChangeException&) {
          return WUX_STAT_NOT_FOUND;
        }
        return WUX_STAT_OK;
      }
      case 2: {
        double priority = 0;
        // The argument is converted before the solver is touched, so a bad value neither extracts
        // the variable nor changes its priority.
        if (getNumArg(value, priority) != WUX_STAT_OK) return WUX_STAT_ERROR;
        KivSorvoI* sorvo = decisionSorvoOf(model);
        ensureExtracted(sorvo, variable);
        sorvo->setPriority(variable, priority);
        return WUX_STAT_OK;
      }
      case 3: {
        const char* text = nullptr;
        WuxHValuePtr holder;
        if (getStringArg(value, text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const std::string direction = text;
        // The code stays 0 for "BranchGlobal". The match is exact, and any other text returns
        // before the variable is extracted.
        int code = 0;
        if (direction == "BranchDown") {
          code = -1;
        } else if (direction == "BranchUp") {
          code = 1;
        } else if (direction != "BranchGlobal") {
          return WUX_STAT_NOT_FOUND;
        }
        KivSorvoI* sorvo = decisionSorvoOf(model);
        ensureExtracted(sorvo, variable);
        sorvo->setDirection(variable, code);
        return WUX_STAT_OK;
      }
      // "_boundSA" answers as if it were unknown, while "reducedCost" reaches the default case and
      // raises an error.
      case 5:
        return WUX_STAT_NOT_FOUND;
      default:
        return raiseCannotSetProperty(name);
    }
  }

private:
  // The variable's bound-sensitivity ranges in a solver's solution of a problem without cuts or lazy
  // constraints (undefined when the solver has not extracted it); null in every other case.
  WuxStatus boundSensitivity(KivQelModelI* model, KivNumVarI* variable, WuxHValuePtr& result) {
    KivSorvoI* sorvo = decisionSorvoOf(model);
    KivQelSolutionGetterI* getter = model->getSolutionGetter();
    // typeid compares the exact class, so only the default getter itself is ruled out; a class
    // derived from it would still count as a solver's getter.
    const bool ofSolver = getter != nullptr && typeid(*getter) != typeid(KivQelDefaultSolutionGetterI);
    if (!ofSolver || !getter->hasSolution() || sorvo->hasCutsOrLazyConstraints()) {
      result = vm_->nullValue();
      return WUX_STAT_OK;
    }
    // Tested after the null cases, so a script can tell a variable that the solver does not know
    // (undefined) from a solution without sensitivity data (null).
    if (!sorvo->isExtracted(variable)) return undefined(vm_, result);
    double ranges[4] = {};
    KivQelScriptGetBoundSA(sorvo, variable, ranges);
    auto* array = new WuxHArray(vm_, 0, 1.5);
    // The result holds the array before it is filled, so an early return from the loop does not
    // leave it without a holder.
    result = array;
    for (unsigned i = 0; i < 4; ++i) {
      WuxHValuePtr number;
      vm_->makeNumber(ranges[i], number);
      if (array->setAt(i, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    }
    return WUX_STAT_OK;
  }
};

// Reading works on all constraints, with undefined where a value does not exist. Changing bounds
// or coefficients works on ranges only.
class ConstraintClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Constraint; }
  const char* const* getPropertyNames() override { return ConstraintProperties; }
  const char* const* getMethodNames() override { return ConstraintMethods; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* constraint = static_cast<KivConstraintI*>(static_cast<KivExtractableI*>(r->getObject()));
    // May be null before a solve, so the cases that use it test it first.
    KivQelSolutionGetterI* getter = ownerOf(r)->getSolutionGetter();
    switch (index) {
      case 0:
        if (getter == nullptr || !getter->hasDual(constraint)) return undefined(vm_, result);
        return makeNum(getter->getDual(constraint), result);
      case 1:
        if (getter == nullptr || !getter->hasSlack(constraint)) return undefined(vm_, result);
        return makeNum(getter->getSlack(constraint), result);
      case 2:
        // An unnamed constraint makes the model name its objects on first demand; if it still has
        // no name, the script gets null.
        if (constraint->getName() == nullptr) ownerOf(r)->nameGeneratedObjects();
        if (constraint->getName() == nullptr) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return makeString(KivQelDisplayedName(constraint->getName()).c_str(), result);
      case 3:
      case 4:
        return bound(ownerOf(r), constraint, index == 3, result);
      case 5:
        KivQelScriptMakeExpandable(r->getContext(), constraint, 0, result);
        return WUX_STAT_OK;
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    KivQelScriptHostRecord* r = record(host);
    auto* constraint = static_cast<KivConstraintI*>(static_cast<KivExtractableI*>(r->getObject()));
    if (index == 2) {
      const char* text = nullptr;
      WuxHValuePtr holder;
      if (getStringArg(value, text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
      constraint->setName(text);
      return WUX_STAT_OK;
    }
    if (index == 5) return WUX_STAT_NOT_FOUND;
    // This leaves "dual" and "slack", which are results and cannot be set.
    if (index != 3 && index != 4) return raiseCannotSetProperty(name);
    double bound = 0;
    if (getNumArg(value, bound) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // A comparison can show its implied bounds through bound(), but only a range can have them
    // changed. The number is converted first, so a bad value is reported before a wrong kind of
    // constraint.
    if (!constraint->isRange()) return invalidContext(name->getName());
    try {
      // For one side the new bound is the third argument and the 0 merely fills the fourth;
      // setBounds passes both.
      KivQelScriptSetRangeBounds(constraint, index == 3 ? KivQelRangeSide::Lower : KivQelRangeSide::Upper, bound, 0);
    } catch (const KivAlgorithm::CannotChangeException&) {
      return WUX_STAT_NOT_FOUND;
    }
    return WUX_STAT_OK;
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr&) override {
    // Both methods take exactly two arguments, so one check serves them.
    if (checkArgCount(name, argc, 2, 2) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    auto* constraint = static_cast<KivConstraintI*>(static_cast<KivExtractableI*>(r->getObject()));
    if (index == 1) {
      double lb = 0;
      double ub = 0;
      // Both numbers are converted before either is applied, so a bad upper bound does not leave a
      // changed lower one.
      if (getNumArg(argv[0], lb) != WUX_STAT_OK || getNumArg(argv[1], ub) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (!constraint->isRange()) return invalidContext("setBounds");
      KivQelScriptSetRangeBounds(constraint, KivQelRangeSide::Both, lb, ub);
      return WUX_STAT_OK;
    }
    KivQelScriptHostRecord* variable = nullptr;
    KivQelScriptSuperClass* variables = findClass(KivQelScriptNames::NumVar);
    // The variable class turns the first argument into a record, and anything it does not accept
    // ends the call. The casts below rely on this.
    if (variables->toRecord(argv[0], variable) != WUX_STAT_OK) return WUX_STAT_ERROR;
    double coefficient = 0;
    if (getNumArg(argv[1], coefficient) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (!constraint->isRange()) return invalidContext("setCoef");
    KivQelScriptSetRangeCoef(constraint, static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(variable->getObject())),
                             coefficient);
    return WUX_STAT_OK;
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new KivQelScriptHConstraint(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }

private:
  // A range's stored bound; the bound of a forall range's row in the LP/MIP solver (undefined
  // without a row); the bound a comparison implies; undefined for anything else.
  WuxStatus bound(KivQelModelI* model, KivConstraintI* constraint, bool lower, WuxHValuePtr& result) {
    if (auto* range = dynamic_cast<KivRangeI*>(constraint))
      return makeNum(lower ? range->getLB() : range->getUB(), result);
    if (dynamic_cast<KivForAllRangeI*>(constraint) != nullptr) {
      // A forall range takes its bounds from a solver row, which a CP model does not have, so the
      // script gets an error about the context.
      if (model->isCPModel()) return invalidContext(lower ? "LB" : "UB");
      KivSorvoI* sorvo = model->isSorvoModel() ? decisionSorvoOf(model) : nullptr;
      if (sorvo == nullptr) throw KivQelAssertFailed(decisionUnit, __LINE__);
      try {
        return makeNum(KivQelScriptGetRangeBound(constraint, sorvo, lower), result);
      } catch (const KivAlgorithm::NotExtractedException&) {
        return undefined(vm_, result);
      }
    }
    // A comparison has no stored bounds; it works them out, with the environment's default
    // evaluator at hand for the expressions in it.
    if (auto* comparison = dynamic_cast<KivBinaryNumConstraintI*>(constraint)) {
      auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(constraint->getEnv()->getDefaultEvaluator());
      return makeNum(lower ? comparison->getLBValue(evaluator) : comparison->getUBValue(evaluator), result);
    }
    return undefined(vm_, result);
  }
  WuxStatus invalidContext(const char* what) {
    return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT", {what});
  }
};

// Has a single property and a single method, so the index is ignored in both calls.
class ObjectiveClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Objective; }
  const char* const* getPropertyNames() override { return ObjectiveProperties; }
  const char* const* getMethodNames() override { return ObjectiveMethods; }
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* objective = static_cast<KivObjectiveI*>(static_cast<KivExtractableI*>(r->getObject()));
    KivQelModelI* model = ownerOf(r);
    // CP is asked first, then the LP/MIP solver. A model that is neither has no algorithm to ask
    // and throws.
    KivAlgorithmI* algorithm = model->isCPModel()      ? model->getCP()
                               : model->isSorvoModel() ? decisionSorvoOf(model)
                                                       : nullptr;
    if (algorithm == nullptr) throw KivQelAssertFailed(decisionUnit, __LINE__);
    // The value comes straight from the algorithm, not from the solution getter that the variables
    // use.
    return makeNum(algorithm->getValue(objective), result);
  }
  WuxStatus callMethod(WuxHSymbol* name, int, void* host, int argc, const WuxHValuePtr* argv, WuxHValuePtr&) override {
    if (checkArgCount(name, argc, 2, 2) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* variable = nullptr;
    // As for constraints, the first argument must be a decision variable; the record it yields is
    // what makes the cast below valid.
    if (findClass(KivQelScriptNames::NumVar)->toRecord(argv[0], variable) != WUX_STAT_OK) return WUX_STAT_ERROR;
    double coefficient = 0;
    if (getNumArg(argv[1], coefficient) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* objective = static_cast<KivObjectiveI*>(static_cast<KivExtractableI*>(record(host)->getObject()));
    // Changes the objective object itself, without asking the solver or the getter.
    objective->setCoef(static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(variable->getObject())), coefficient);
    return WUX_STAT_OK;
  }
};

}  // namespace

// The classes find one another by name through findClass when a call needs it, so no links between
// them are set up here.
void KivQelScriptMakeDecisionClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new DecisionExprClass(env));
  out.push_back(new VariableClass(env));
  out.push_back(new ConstraintClass(env));
  out.push_back(new ObjectiveClass(env));
}
