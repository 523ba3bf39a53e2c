// The class "KivSorvo": the LP/MIP solver object in scripts: its status, objective values and
// statistics, branching priorities and directions, MIP starts, cuts and lazy constraints,
// solution-pool filters, range bounds, virtual-machine configurations, and its parameters by name
// (a property per parameter, listed when changed) and by number ("params").
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

#include "kiv/conversion.h"
#include "kiv/forall.h"
#include "kiv/model.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/model.h"
#include "kivqel/private/sorvo_params.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "script/range_bounds.h"
#include "script_objects.h"
#include "sorvo/sorvo.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

// ---- parameters ----------------------------------------------------------------------------------------

enum ParamType { NoParam = 0, IntParam = 1, NumParam = 2, StrParam = 3, LongParam = 4 };

// The parameter that the property iterator lists as nodealg instead of under its library name.
constexpr int sorvoClassNodeAlgorithm = 2026;
// Ten characters that the iterator strips from a library name; names without them are not listed.
constexpr const char* sorvoClassParamPrefix = "SVO_PARAM_";

// The library number and type of the parameter a property name designates.
ParamType paramOf(KivSorvoI* sorvo, const char* name, int& number) {
  // The lookup's return code is taken over as a ParamType unchecked, so the two numberings must
  // agree. NoParam (0) means that the name designates no parameter, and callers must test for it
  // before they use number.
  return static_cast<ParamType>(KivQelSorvoParamByName(sorvo, name, number));
}

// Whether a parameter differs from its default (2055 never counts as changed).
bool isChanged(KivSorvoI* sorvo, int number, int type) {
  // The type is a plain int because the property iterator passes the library's own type code; the
  // case labels therefore rely on ParamType having the same values as that code. A type outside
  // the four counts as unchanged.
  if (number == 2055) return false;
  switch (type) {
    case IntParam:
      return sorvo->getIntParamDefault(number) != sorvo->getIntParam(number);
    case LongParam:
      return sorvo->getLongParamDefault(number) != sorvo->getLongParam(number);
    case NumParam: {
      const double value = sorvo->getNumParam(number);
      const double initial = sorvo->getNumParamDefault(number);
      // A NaN on either side counts as changed, even when both are NaN, since NaN never compares
      // equal to itself.
      return value != initial || std::isnan(value) || std::isnan(initial);
    }
    case StrParam:
      // Making a std::string of one side turns this into a comparison of contents; two bare char
      // pointers would be compared by address.
      return std::string(sorvo->getStrParamDefault(number)) != sorvo->getStrParam(number);
    default:
      return false;
  }
}

// The text of a library refusal up to the first ".\n" (or "\n").
std::string cutMessage(const char* message) {
  // A null message gives an empty text. "Bad value.\nDetails" becomes "Bad value", losing the full
  // stop with the line end, while "Bad value\nDetails" is cut at the line end alone. A message of
  // one line without a line end stays whole, with its full stop.
  std::string text = message != nullptr ? message : "";
  std::size_t end = text.find(".\n");
  if (end == std::string::npos) end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// A refusal of the library while a parameter is written: ENGINE_002 with the first line of the
// message, the parameter's name or number and the value.
WuxStatus refused(WuxVM* vm, const KivSorvo::Exception& e, const WuxHValuePtr& key, const WuxHValuePtr& value) {
  // The key and the value travel as script values beside the message text, so the error can show
  // what the script tried to write.
  std::vector<WuxHValuePtr> values{key, value};
  return KivQelScriptRaiseMessage(vm, nullptr, "ENGINE_002-SORVO_EXCEPTION", {cutMessage(e.getMessage())}, &values);
}

std::string sorvoClassTextOf(WuxHValue* value) {
  WuxHValuePtr text;
  // A value that cannot be turned into text gives an empty string and raises nothing, because this
  // runs while another error is being put together.
  if (value->toStringQuiet(text) || !text) return "";
  return text.as<WuxHString>()->getRep()->chars();
}

}  // namespace

// "params": parameters by number, straight through the library's parameter functions.
class KivQelScriptHSorvoParamsByNumber : public WuxHFunction {
public:
  // The solver pointer is borrowed: nothing here ends it.
  KivQelScriptHSorvoParamsByNumber(WuxVM* vm, KivSorvoI* sorvo) : WuxHFunction(vm), sorvo_(sorvo) {}
  const char* getClassName() const override { return "KivQelScriptHSorvoParamsByNumber"; }
  void typeOf(WuxHValuePtr& result) override { getVM()->makeString(getClassName(), result); }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString("[access to SORVO parameters by number]", result);
    return WUX_STAT_OK;
  }
  // Both ways of asking for an item share one lookup, so a parameter number means the same in
  // either.
  WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) override { return getItem(key, result); }
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    int number = 0;
    // numberOf has already raised the error, for a key that is no integer as well as for a number
    // the library does not know.
    if (numberOf(key, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    SVOENV env = sorvo_->getSorvoEnv();
    int i = 0;
    double x = 0;
    // The getters are tried in turn, integer, double, then string, and the first that returns 0
    // settles the type of the result. A getter that refuses the number costs nothing but the next
    // attempt.
    if (SVOgetintparam(env, number, &i) == 0) {
      vm->makeNumber(i, result);
      return WUX_STAT_OK;
    }
    if (SVOgetdblparam(env, number, &x) == 0) {
      vm->makeNumber(x, result);
      return WUX_STAT_OK;
    }
    // The library writes into a zero-filled buffer, and c_str() hands on only the part before the
    // first zero, not all 4096 characters.
    std::string text(4096, '\0');
    if (SVOgetstrparam(env, number, text.data()) == 0) {
      vm->makeString(text.c_str(), result);
      return WUX_STAT_OK;
    }
    WuxHValuePtr shown;
    // The number is turned into a fresh script value, so the message shows the converted number
    // and not the key as the script wrote it.
    vm->makeNumber(number, shown);
    return unknown(shown.val());
  }
  WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value) override {
    int number = 0;
    if (numberOf(key, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    SVOENV env = sorvo_->getSorvoEnv();
    const int kind = value->getType();
    if (kind == WUX_TYPE_NUMBER || kind == WUX_TYPE_BOOLEAN) {
      int i = 0;
      double x = 0;
      // The integer setter goes first and the double setter is the fallback: writing 3 to a double
      // parameter is refused by SVOsetintparam and then accepted by SVOsetdblparam. Booleans take
      // the same path as numbers.
      if (value->toInt32(i) == WUX_STAT_OK && SVOsetintparam(env, number, i) == 0) return WUX_STAT_OK;
      if (value->toNumber(x) == WUX_STAT_OK && SVOsetdblparam(env, number, x) == 0) return WUX_STAT_OK;
    } else if (kind == WUX_TYPE_STRING) {
      if (SVOsetstrparam(env, number, static_cast<WuxHString*>(value.val())->getRep()->chars()) == 0)
        return WUX_STAT_OK;
    }
    // Reached when the setters tried for the value's type have refused it, or when the value is
    // neither number, boolean nor string. The message then shows both key and value.
    std::vector<WuxHValuePtr> values{WuxHValuePtr(key), value};
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_019-SCRIPTING_SORVO_PARAM_TYPE", {std::to_string(number)},
                                    &values);
  }

private:
  WuxStatus numberOf(WuxHValue* key, int& number) {
    // Both steps are needed: the first makes an integer of the key, the second asks the library
    // whether such a parameter exists. The type itself is not used; only the return code counts.
    if (key->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    int type = 0;
    if (SVOgetparamtype(sorvo_->getSorvoEnv(), number, &type) != 0) return unknown(key);
    return WUX_STAT_OK;
  }
  WuxStatus unknown(WuxHValue* key) {
    std::vector<WuxHValuePtr> values{WuxHValuePtr(key)};
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_018-SCRIPTING_SORVO_PARAM_NO", {sorvoClassTextOf(key)},
                                    &values);
  }
  KivSorvoI* sorvo_;
};

// The names of the parameters from number 1000 up to 5999: every one, or the changed ones.
class KivQelScriptHSorvoPropIterator : public WuxHPropIterator {
public:
  // The flag all decides between listing every named parameter and only those whose value differs
  // from the default.
  KivQelScriptHSorvoPropIterator(WuxVM* vm, KivSorvoI* sorvo, bool all)
      : WuxHPropIterator(vm), sorvo_(sorvo), all_(all) {}
  const char* getClassName() const override { return "KivQelScriptHSorvoPropIterator"; }
  WuxStatus next(WuxHValuePtr& out) override {
    SVOENV env = sorvo_->getSorvoEnv();
    // The position lives in next_ across calls, so each call goes on behind the last name
    // delivered. Numbers without a parameter are skipped, as the range has gaps.
    for (; next_ < 6000; ++next_) {
      std::memset(name_, 0, sizeof name_);
      if (SVOgetparamname(env, next_, name_) != 0) continue;
      const char* found = std::strstr(name_, sorvoClassParamPrefix);
      if (found == nullptr) continue;
      int type = 0;
      // The type is looked up only in the changed-only listing. A parameter whose type cannot be
      // read is then left out, while the full listing would still show it.
      if (!all_ && (SVOgetparamtype(env, next_, &type) != 0 || !isChanged(sorvo_, next_, type))) continue;
      std::string shown;
      // Three numbers share one script name, so rootalg can turn up more than once in a single
      // listing.
      if (next_ == 1062 || next_ == 1063 || next_ == 2025) {
        shown = "rootalg";
      } else if (next_ == sorvoClassNodeAlgorithm) {
        shown = "nodealg";
      } else {
        // A library name such as SVO_PARAM_ABC is listed as abc. The cast to unsigned char is
        // needed because std::tolower is undefined for negative values other than EOF.
        shown = found + std::strlen(sorvoClassParamPrefix);
        for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // The return bypasses the loop's own increment; without this step the next call would
      // deliver the same name again.
      ++next_;
      getVM()->makeString(shown.c_str(), out);
      return WUX_STAT_OK;
    }
    return WUX_STAT_NOT_FOUND;
  }

private:
  KivSorvoI* sorvo_;
  bool all_;
  int next_ = 1000;
  char name_[516] = {};
};

namespace {

KivSorvoI* solverOfRecord(KivQelScriptHostRecord* record) {
  // The pointer is taken as a KivAlgorithmI first and only then narrowed. Both casts are
  // unchecked, so this may be used only for a record that holds a solver.
  return static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(record->getObject()));
}

}  // namespace

// The solver object seen from scripts: "params", "_all", its class members, then its parameters
// by name.
class KivQelScriptHSorvo : public KivQelScriptHProxy {
public:
  // The flag all is handed on to the property iterator; reading and writing single properties does
  // not depend on it.
  KivQelScriptHSorvo(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass, bool all)
      : KivQelScriptHProxy(vm, record, hostClass), allParameters_(all) {}
  const char* getClassName() const override { return "KivQelScriptHSorvo"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    // The test comes first because everything below takes the solver out of the record, which a
    // deleted object no longer offers.
    if (isDeleted()) return raiseDeletedProxy();
    KivSorvoI* sorvo = solverOfRecord(getRecord());
    const std::string text = name->getName();
    if (text == "params") {
      result = new KivQelScriptHSorvoParamsByNumber(getVM(), sorvo);
      return WUX_STAT_OK;
    }
    if (text == "_all") {
      KivQelScriptHostRecord* r = getRecord();
      // The same object in a new record and a new wrapper, with the full listing switched on. The
      // wrapper the script already holds keeps its own listing.
      result = new KivQelScriptHSorvo(getVM(), r->context->makeRecord(r->object, r->owner), getHostClass(), true);
      return WUX_STAT_OK;
    }
    const WuxStatus member = WuxHHostProxy::getNamedProperty(name, result);
    // Only "not found" leads on to the parameters. A value or an error from the class members is
    // final, so a member hides a parameter of the same name.
    if (member != WUX_STAT_NOT_FOUND) return member;
    int number = 0;
    WuxVM* vm = getVM();
    switch (paramOf(sorvo, name->getName(), number)) {
      case IntParam:
        vm->makeNumber(sorvo->getIntParam(number), result);
        return WUX_STAT_OK;
      case LongParam:
        // Script numbers are doubles, which hold whole numbers exactly up to 2 to the power of 53.
        vm->makeNumber(static_cast<double>(sorvo->getLongParam(number)), result);
        return WUX_STAT_OK;
      case NumParam:
        vm->makeNumber(sorvo->getNumParam(number), result);
        return WUX_STAT_OK;
      case StrParam:
        vm->makeString(sorvo->getStrParam(number), result);
        return WUX_STAT_OK;
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus member = WuxHHostProxy::setNamedProperty(name, value);
    // The same precedence as in reading: class members first, and parameters only for a name that
    // no member claims.
    if (member != WUX_STAT_NOT_FOUND) return member;
    KivSorvoI* sorvo = solverOfRecord(getRecord());
    int number = 0;
    const ParamType type = paramOf(sorvo, name->getName(), number);
    // This must precede setParam, whose default branch would treat an unknown name as a string
    // parameter.
    if (type == NoParam) return getVM()->raiseCannotSetProperty(name, value);
    try {
      return setParam(sorvo, type, number, value);
    } catch (const KivSorvo::Exception& e) {
      WuxHValuePtr shown;
      getVM()->makeString(name->getName(), shown);
      return refused(getVM(), e, shown, value);
    }
  }
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    // A deleted object does not raise here: the loop gets whatever iterator the null value
    // supplies.
    if (isDeleted()) return getVM()->nullValue()->getPropertyIterator(result);
    result = new KivQelScriptHSorvoPropIterator(getVM(), solverOfRecord(getRecord()), allParameters_);
    return WUX_STAT_OK;
  }

private:
  static WuxStatus setParam(KivSorvoI* sorvo, ParamType type, int number, const WuxHValuePtr& value) {
    switch (type) {
      case IntParam: {
        int i = 0;
        if (value->toIntChecked(i) != WUX_STAT_OK) return WUX_STAT_ERROR;
        // For 0 and 1 the raw setter runs before the regular one. The regular setter runs for
        // every value and comes last.
        if (i == 0 || i == 1) sorvo->setRawIntParam(number, i);
        sorvo->setIntParam(number, i);
        return WUX_STAT_OK;
      }
      case LongParam: {
        double x = 0;
        if (value->toNum(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
        // The fraction is cut towards zero, so 7.9 is written as 7 and -7.9 as -7.
        sorvo->setLongParam(number, static_cast<KivInt>(std::trunc(x)));
        return WUX_STAT_OK;
      }
      case NumParam: {
        double x = 0;
        if (value->toNum(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
        sorvo->setNumParam(number, x);
        return WUX_STAT_OK;
      }
      // Stands for StrParam, since the caller has already refused NoParam. The value is converted,
      // so a number can be written to a string parameter as its text.
      default: {
        WuxHValuePtr text;
        if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
        sorvo->setStrParam(number, text.as<WuxHString>()->getRep()->chars());
        return WUX_STAT_OK;
      }
    }
  }
  bool allParameters_;
};

namespace {

// ---- methods ---------------------------------------------------------------------------------------------

// Names of enumerations, by value (directions from -1, efforts and conversion types from their
// first value).
struct NamedValue {
  // The spelling scripts use, compared exactly and with case.
  const char* name;
  int value;
};
constexpr NamedValue Directions[] = {{"BranchGlobal", 0}, {"BranchUp", 1}, {"BranchDown", -1}};
constexpr NamedValue Efforts[] = {{"MIPStartAuto", 0},
                                  {"MIPStartCheckFeas", 1},
                                  {"MIPStartSolveFixed", 2},
                                  {"MIPStartSolveMIP", 3},
                                  {"MIPStartRepair", 4}};
constexpr NamedValue ConversionTypes[] = {{"KIVINT", 1}, {"KIVFLOAT", 2}, {"KIVBOOL", 3}};

template <std::size_t N>
const char* nameOf(const NamedValue (&names)[N], int value) {
  // The reverse of the lookup by name: 1 among the directions gives BranchUp. A value outside the
  // table gives null, which callers must test before they make a string of it.
  for (const NamedValue& entry : names)
    if (entry.value == value) return entry.name;
  return nullptr;
}

// An array of the solver's environment, ended with the guard.
template <class Array>
struct OwnedArray {
  explicit OwnedArray(KivEnvI* env) : array(KivEnv(env), 0) {}
  // Ends the array on every way out of a method body, including the early returns after a failed
  // conversion. Copying is deleted because two guards would end the same array twice.
  ~OwnedArray() { array.end(); }
  OwnedArray(const OwnedArray&) = delete;
  OwnedArray& operator=(const OwnedArray&) = delete;
  Array array;
};
using Extractables = OwnedArray<KivExtractableArray>;
using Numbers = OwnedArray<KivNumArray>;
using Integers = OwnedArray<KivIntArray>;

class sorvoClassSorvoClass;

// One call of a method: the solver, the arguments and the result slot.
struct MethodCall {
  // A call record holds references and borrowed pointers into the running call, so it must not
  // outlive it.
  sorvoClassSorvoClass& c;
  KivSorvoI* sorvo;
  WuxHSymbol* name;
  KivQelScriptHostRecord* record;
  int argc;
  const WuxHValuePtr* argv;
  WuxHValuePtr& result;
};

using MethodBody = WuxStatus (*)(MethodCall&);

// A method: its name, accepted argument counts and body (none: not handled, arguments unchecked).
struct Method {
  const char* name;
  // Both limits are inclusive. A body that indexes argv beyond minArgs has to look at argc first.
  int minArgs;
  int maxArgs;
  MethodBody body;
};

// The upper limit for a method that accepts however many arguments it is given.
constexpr int sorvoClassAnyCount = std::numeric_limits<int>::max();

// Connects the method table with the interpreter: it publishes the names, checks argument counts,
// and runs the body found at the method's index. It also gives the bodies public wrappers around
// the inherited argument conversions, which they call through the MethodCall. A conversion that
// fails has raised its error, so a body only has to return WUX_STAT_ERROR.
class sorvoClassSorvoClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Sorvo; }
  const char* const* getPropertyNames() override;
  const char* const* getMethodNames() override;

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    // Index 0 is "status", the single entry of getPropertyNames; a further property needs both a
    // name there and a case here.
    if (index != 0) return WUX_STAT_NOT_FOUND;
    return makeNum(solverOfRecord(record(host))->getSorvoStatus(), result);
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override;
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    // A wrapper made this way lists only changed parameters; the full listing is reached through
    // "_all".
    result = new KivQelScriptHSorvo(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass, false);
  }

  // ---- argument conversions of the method bodies (1: an error was raised) ----
  WuxStatus integer(const WuxHValuePtr& value, int& out) { return getIntArg(value, out); }
  WuxStatus number(const WuxHValuePtr& value, double& out) { return getNumArg(value, out); }
  // The holder belongs to the character pointer: keep it in scope for as long as out is read.
  WuxStatus text(const WuxHValuePtr& value, const char*& out, WuxHValuePtr& holder) {
    return getStringArg(value, out, holder);
  }
  WuxStatus variable(const WuxHValuePtr& value, KivExtractableI*& out) {
    // The class name decides what is accepted; the result is handed back as the common base type,
    // which the bodies narrow where they need to.
    return object(value, KivQelScriptNames::NumVar, out);
  }
  WuxStatus constraint(const WuxHValuePtr& value, KivExtractableI*& out) {
    return object(value, KivQelScriptNames::Constraint, out);
  }
  WuxStatus variables(const WuxHValuePtr& value, KivExtractableArray& out) {
    return toExtractableArray(value, out, KivQelScriptNames::NumVar);
  }
  WuxStatus constraints(const WuxHValuePtr& value, KivExtractableArray& out) {
    return toExtractableArray(value, out, KivQelScriptNames::Constraint);
  }
  WuxStatus numbers(const WuxHValuePtr& value, KivNumArray& out) { return toNumArray(value, out); }
  WuxStatus integers(const WuxHValuePtr& value, KivIntArray& out) { return toIntArray(value, out); }
  WuxStatus sameShape(const WuxHValuePtr& first, const WuxHValuePtr& second) { return checkSameArrays(first, second); }
  // The value of a name of the table; a name outside it is refused.
  template <std::size_t N>
  WuxStatus named(const NamedValue (&names)[N], const WuxHValuePtr& value, const char* what, int& out) {
    const char* name = nullptr;
    WuxHValuePtr holder;
    if (getStringArg(value, name, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
    for (const NamedValue& entry : names) {
      // The match is exact: "BranchUp" gives 1, while "branchup" falls through to the error, which
      // carries the text in what.
      if (std::strcmp(entry.name, name) == 0) {
        out = entry.value;
        return WUX_STAT_OK;
      }
    }
    return raiseOther(value, what);
  }
  // A variable or a constraint (getInfeasibility).
  WuxStatus variableOrConstraint(const WuxHValuePtr& value, KivExtractableI*& out, bool& isVariable) {
    // A value that is no host object cannot be a variable. It goes on to the constraint
    // conversion, which then reports the wrong type.
    auto* proxy = value->getType() == WUX_TYPE_HOST ? value.as<WuxHHostProxy>() : nullptr;
    isVariable = proxy != nullptr && isSubclassOf(proxy->getHostClass(), findClass(KivQelScriptNames::NumVar));
    return isVariable ? variable(value, out) : constraint(value, out);
  }
  // A range or forall range (SCRIPT_036 with the method's name for another constraint).
  WuxStatus range(MethodCall& call, KivConstraintI*& out) {
    KivExtractableI* object = nullptr;
    // The range is expected as the first argument, so methods using this helper must keep it in
    // that place.
    if (constraint(call.argv[0], object) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out = dynamic_cast<KivConstraintI*>(object);
    // Being a constraint is not enough: isRange also has to agree. Otherwise the error names the
    // method the script called.
    if (out != nullptr && out->isRange()) return WUX_STAT_OK;
    return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT",
                                    {call.name->getName()});
  }
  // The ranges of a constraint array, all plain ranges or all forall ranges.
  WuxStatus rangeArray(const WuxHValuePtr& value, KivExtractableArray& out, bool& forAll) {
    if (constraints(value, out) != WUX_STAT_OK) return WUX_STAT_ERROR;
    forAll = false;
    for (KivInt i = 0; i < out.getSize(); ++i) {
      KivExtractableI* element = out.getPointer(i);
      const bool isForAll = dynamic_cast<KivForAllRangeI*>(element) != nullptr;
      const bool isRange = dynamic_cast<KivRangeI*>(element) != nullptr;
      // The first element fixes the kind for the whole array. For a plain range followed by a
      // forall range, forAll is false at 0 and the element at 1 is refused. An empty array passes
      // with forAll false.
      if (i == 0) forAll = isForAll;
      if ((!isForAll && !isRange) || isForAll != forAll) return raiseOther(value, "Incorrect constraint array");
    }
    return WUX_STAT_OK;
  }
  WuxStatus null(WuxHValuePtr& result) {
    // Sets the script's answer to null explicitly. Bodies that return WUX_STAT_OK directly leave
    // the result slot as the caller passed it.
    result = vm_->nullValue();
    return WUX_STAT_OK;
  }
  // Counts go through double, the number type of scripts.
  WuxStatus whole(KivInt value, WuxHValuePtr& result) { return makeNum(static_cast<double>(value), result); }
  WuxStatus real(double value, WuxHValuePtr& result) { return makeNum(value, result); }
  WuxStatus flag(bool value, WuxHValuePtr& result) { return makeBool(value, result); }
  WuxStatus string(const char* value, WuxHValuePtr& result) { return makeString(value, result); }
  KivEnvI* envOf(KivSorvoI* sorvo) { return sorvo->getEnv(); }

private:
  WuxStatus object(const WuxHValuePtr& value, const char* className, KivExtractableI*& out) {
    KivQelScriptHostRecord* r = nullptr;
    // The conversion has checked the class, which is what the unchecked cast on the next line
    // relies on.
    if (findClass(className)->toRecord(value, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out = static_cast<KivExtractableI*>(r->getObject());
    return WUX_STAT_OK;
  }
};

// Extracts what the solver does not know yet, in order.
void extract(KivSorvoI* sorvo, KivExtractableI* object) {
  // Branching data, filters and MIP starts refer to the solver's own columns, so an object has to
  // be extracted before it is named to the solver.
  if (!sorvo->isExtracted(object)) sorvo->extractOne(object);
}
void extractAll(KivSorvoI* sorvo, const KivExtractableArray& objects) {
  // Follows the order of the array; what the solver already knows is passed over.
  for (KivInt i = 0; i < objects.getSize(); ++i) extract(sorvo, objects.getPointer(i));
}

// ---- method bodies ----

WuxStatus setPriority(MethodCall& m) {
  KivExtractableI* var = nullptr;
  double priority = 0;
  // All arguments are converted before the solver is touched, so a wrong second argument leaves it
  // as it was. The other bodies keep the same order.
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK || m.c.number(m.argv[1], priority) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  extract(m.sorvo, var);
  m.sorvo->setPriority(var, priority);
  return m.c.null(m.result);
}

WuxStatus getPriority(MethodCall& m) {
  KivExtractableI* var = nullptr;
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // Even a plain query may extract the variable, so reading a priority can change the solver.
  extract(m.sorvo, var);
  return m.c.real(m.sorvo->getPriority(var), m.result);
}

WuxStatus setDirection(MethodCall& m) {
  KivExtractableI* var = nullptr;
  int direction = 0;
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK ||
      m.c.named(Directions, m.argv[1], "unknown branching direction", direction) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  extract(m.sorvo, var);
  m.sorvo->setDirection(var, direction);
  return m.c.null(m.result);
}

WuxStatus getDirection(MethodCall& m) {
  KivExtractableI* var = nullptr;
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK) return WUX_STAT_ERROR;
  extract(m.sorvo, var);
  const char* name = nameOf(Directions, m.sorvo->getDirection(var));
  // A direction outside the table has no name, and the method then answers "not found" instead of
  // building a string from null.
  return name != nullptr ? m.c.string(name, m.result) : WUX_STAT_NOT_FOUND;
}

WuxStatus getObjValue(MethodCall& m) {
  if (m.argc == 1) {
    int pool = 0;
    if (m.c.integer(m.argv[0], pool) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // An empty solution pool is no error here: the answer is "not found", and the library is not
    // asked for a value.
    if (m.sorvo->getSolnPoolNsolns() == 0) return WUX_STAT_NOT_FOUND;
    return m.c.real(m.sorvo->getPoolObjValue(pool), m.result);
  }
  // With a model attached, its solution getter has the say over the objective value. The solver's
  // own value is the fallback when there is no model or the model has no getter.
  if (KivQelModelI* model = KivQelGetAttachedModel(m.sorvo)) {
    if (KivQelSolutionGetterI* getter = model->getSolutionGetter()) return m.c.real(getter->getObjValue(), m.result);
  }
  return m.c.real(m.sorvo->getObjValue(), m.result);
}

// The solution-pool filters: bounds, variables, coefficients (and reference values), name.
WuxStatus addFilter(MethodCall& m, bool diversity) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  double lower = 0;
  double upper = 0;
  Extractables vars(env);
  Numbers coefs(env);
  Numbers refs(env);
  const char* name = nullptr;
  WuxHValuePtr holder;
  // The position of the optional name, which is also the number of required arguments. A diversity
  // filter takes reference values at 4 and the name at 5; a range filter has no reference values
  // and takes the name at 4.
  const int named = diversity ? 5 : 4;
  if (m.c.number(m.argv[0], lower) != WUX_STAT_OK || m.c.number(m.argv[1], upper) != WUX_STAT_OK ||
      m.c.variables(m.argv[2], vars.array) != WUX_STAT_OK || m.c.numbers(m.argv[3], coefs.array) != WUX_STAT_OK ||
      (diversity && m.c.numbers(m.argv[4], refs.array) != WUX_STAT_OK) ||
      (m.argc > named && m.c.text(m.argv[named], name, holder) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  extractAll(m.sorvo, vars.array);
  if (diversity) {
    m.sorvo->addDiversityFilter(lower, upper, vars.array, coefs.array, refs.array, name);
  } else {
    m.sorvo->addRangeFilter(lower, upper, vars.array, coefs.array, name);
  }
  return WUX_STAT_OK;
}

WuxStatus getSolvedTime(MethodCall& m) {
  constexpr const char* Property = "__Solved_Time_Callback__";
  // The property is read only if it exists; before it has been set, the answer is 0.
  return m.c.real(m.sorvo->hasProperty(Property) ? m.sorvo->getNumProperty(Property) : 0.0, m.result);
}

// addMIPStart([vars, [values, [effort, [name]]]]) and changeMIPStart(index, vars, values, [effort]).
WuxStatus mipStart(MethodCall& m, bool change) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  Extractables vars(env);
  Numbers values(env);
  // Shifts all positions by one when an index leads the list. Adding reads variables, values and
  // effort at 0, 1 and 2; changing reads them at 1, 2 and 3.
  const int first = change ? 1 : 0;
  int index = 0;
  int effort = 0;
  const char* name = nullptr;
  WuxHValuePtr holder;
  // For a change with four arguments this is 4 > 3, so the effort is read; with three it is false.
  const bool withEffort = m.argc > first + 2;
  if ((change && m.c.integer(m.argv[0], index) != WUX_STAT_OK) ||
      (m.argc > first && m.c.variables(m.argv[first], vars.array) != WUX_STAT_OK) ||
      (m.argc > first + 1 && m.c.numbers(m.argv[first + 1], values.array) != WUX_STAT_OK) ||
      (withEffort && m.c.named(Efforts, m.argv[first + 2], "unknown MIP start effort", effort) != WUX_STAT_OK) ||
      (!change && m.argc > 3 && m.c.text(m.argv[3], name, holder) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  extractAll(m.sorvo, vars.array);
  // Missing arguments become empty arrays, effort 0 (MIPStartAuto) and a null name. The script
  // gets back the number that addMIPStart returns.
  if (!change) return m.c.whole(m.sorvo->addMIPStart(vars.array, values.array, effort, name), m.result);
  // A change without an effort uses the shorter overload, so that the 0 in the local variable is
  // not mistaken for a request for MIPStartAuto.
  if (withEffort) {
    m.sorvo->changeMIPStart(index, vars.array, values.array, effort);
  } else {
    m.sorvo->changeMIPStart(index, vars.array, values.array);
  }
  return WUX_STAT_OK;
}

WuxStatus deleteMIPStarts(MethodCall& m) {
  int first = 0;
  // The second argument is a count, not a last index: deleteMIPStarts(3) removes one start from
  // position 3 on, and deleteMIPStarts(3, 2) removes two.
  int count = 1;
  if (m.c.integer(m.argv[0], first) != WUX_STAT_OK || (m.argc > 1 && m.c.integer(m.argv[1], count) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  m.sorvo->deleteMIPStarts(first, count);
  return WUX_STAT_OK;
}

WuxStatus getMIPStart(MethodCall& m) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  int index = 0;
  Extractables vars(env);
  Numbers values(env);
  Integers flags(env);
  if (m.c.integer(m.argv[0], index) != WUX_STAT_OK || m.c.variables(m.argv[1], vars.array) != WUX_STAT_OK ||
      m.c.numbers(m.argv[2], values.array) != WUX_STAT_OK || m.c.integers(m.argv[3], flags.array) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  const char* effort =
      nameOf(Efforts, static_cast<int>(m.sorvo->getMIPStart(index, vars.array, values.array, flags.array)));
  return effort != nullptr ? m.c.string(effort, m.result) : WUX_STAT_NOT_FOUND;
}

WuxStatus getMIPStartName(MethodCall& m) {
  int index = 0;
  if (m.c.integer(m.argv[0], index) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return m.c.string(m.sorvo->getMIPStartName(index), m.result);
}

WuxStatus getMIPStartIndex(MethodCall& m) {
  const char* name = nullptr;
  WuxHValuePtr holder;
  if (m.c.text(m.argv[0], name, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return m.c.whole(m.sorvo->getMIPStartIndex(name), m.result);
}

WuxStatus conversion(MethodCall& m) {
  KivExtractableI* var = nullptr;
  int type = 0;
  const char* name = nullptr;
  WuxHValuePtr holder;
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK ||
      m.c.named(ConversionTypes, m.argv[1], "unknown conversion type", type) != WUX_STAT_OK ||
      (m.argc > 2 && m.c.text(m.argv[2], name, holder) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  // The handle is built on the solver's own model, so the conversion becomes part of that model.
  KivModel model(static_cast<KivModelI*>(m.sorvo->getModel()));
  // The number from the ConversionTypes table is passed on as the type, so the table must agree
  // with what KivConversion expects.
  model.add(KivConversion(KivEnv(m.sorvo->getEnv()), KivNumVar(static_cast<KivNumVarI*>(var)), type, name));
  return WUX_STAT_OK;
}

// addCut, addLazyConstraint, addUserCut (one constraint) and their array forms.
template <bool Lazy>
WuxStatus addCut(MethodCall& m) {
  KivExtractableI* ct = nullptr;
  if (m.c.constraint(m.argv[0], ct) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The template argument picks the solver function at compile time. In the method table addCut is
  // bound to the lazy form, just like addLazyConstraint; only addUserCut takes the other branch.
  if (Lazy) {
    m.sorvo->addLazyConstraint(static_cast<KivConstraintI*>(ct));
  } else {
    m.sorvo->addUserCut(static_cast<KivConstraintI*>(ct));
  }
  return m.c.null(m.result);
}

template <bool Lazy>
WuxStatus addCuts(MethodCall& m) {
  Extractables cts(m.c.envOf(m.sorvo));
  if (m.c.constraints(m.argv[0], cts.array) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The same choice as for a single constraint: addCuts and addLazyConstraints are lazy,
  // addUserCuts is not.
  if (Lazy) {
    m.sorvo->addLazyConstraints(cts.array);
  } else {
    m.sorvo->addUserCuts(cts.array);
  }
  return m.c.null(m.result);
}

// delDirection, delPriority.
template <bool Direction>
WuxStatus delBranching(MethodCall& m) {
  KivExtractableI* var = nullptr;
  if (m.c.variable(m.argv[0], var) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // One body serves both deletions, and the template argument chooses which of the two settings is
  // removed.
  if (Direction) {
    m.sorvo->delDirection(var);
  } else {
    m.sorvo->delPriority(var);
  }
  return m.c.null(m.result);
}

// delDirections, delPriorities, protectVariables.
template <void (KivSorvoI::*Operation)(const KivExtractableArray&)>
WuxStatus onVariables(MethodCall& m) {
  Extractables vars(m.c.envOf(m.sorvo));
  if (m.c.variables(m.argv[0], vars.array) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The extraction comes first, so the operation behind the member pointer meets only variables
  // the solver knows.
  extractAll(m.sorvo, vars.array);
  (m.sorvo->*Operation)(vars.array);
  return m.c.null(m.result);
}

// delSolnPoolSoln(n) and delSolnPoolSolns(first, last).
WuxStatus delSolnPoolSolns(MethodCall& m) {
  int first = 0;
  int last = 0;
  if (m.c.integer(m.argv[0], first) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // One argument means a range of one: delSolnPoolSoln(4) deletes from 4 to 4. A second argument
  // replaces the end and is an index, unlike the count of deleteMIPStarts.
  last = first;
  if (m.argc > 1 && m.c.integer(m.argv[1], last) != WUX_STAT_OK) return WUX_STAT_ERROR;
  m.sorvo->delSolnPoolSolns(first, last);
  return m.c.null(m.result);
}

WuxStatus getAX(MethodCall& m) {
  KivExtractableI* ct = nullptr;
  if (m.c.constraint(m.argv[0], ct) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return m.c.real(m.sorvo->getRowActivity(ct), m.result);
}

WuxStatus getInfeasibility(MethodCall& m) {
  KivExtractableI* object = nullptr;
  bool isVariable = false;
  if (m.c.variableOrConstraint(m.argv[0], object, isVariable) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The cast selects the overload for variables; without it the general one for constraints would
  // be called.
  if (isVariable) return m.c.real(m.sorvo->getInfeasibility(static_cast<KivNumVarI*>(object)), m.result);
  return m.c.real(m.sorvo->getInfeasibility(object), m.result);
}

WuxStatus basicPresolve(MethodCall& m) {
  // The method table lets through one to five arguments, but only one or five make sense. A call
  // with three passes the table's check and is refused here.
  if (m.argc > 1 && m.c.checkArgCount(m.name, m.argc, 5, 5) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivEnvI* env = m.c.envOf(m.sorvo);
  Extractables vars(env);
  Numbers lbs(env);
  Numbers ubs(env);
  Extractables ranges(env);
  Integers redundant(env);
  if (m.c.variables(m.argv[0], vars.array) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // With a single argument the other four arrays stay empty, but are still passed to the solver by
  // address.
  if (m.argc == 5 &&
      (m.c.numbers(m.argv[1], lbs.array) != WUX_STAT_OK || m.c.numbers(m.argv[2], ubs.array) != WUX_STAT_OK ||
       m.c.constraints(m.argv[3], ranges.array) != WUX_STAT_OK ||
       m.c.integers(m.argv[4], redundant.array) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  extractAll(m.sorvo, vars.array);
  m.sorvo->basicPresolve(vars.array, &lbs.array, &ubs.array, &ranges.array, &redundant.array);
  return m.c.null(m.result);
}

WuxStatus dualFarkas(MethodCall& m) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  Extractables cts(env);
  Numbers y(env);
  if (m.c.constraints(m.argv[0], cts.array) != WUX_STAT_OK || m.c.numbers(m.argv[1], y.array) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  return m.c.real(m.sorvo->dualFarkas(cts.array, y.array), m.result);
}

WuxStatus setPriorities(MethodCall& m) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  Extractables vars(env);
  Numbers priorities(env);
  // The shapes are compared on the script values, before the conversion flattens them into two
  // separate lists whose entries are matched by position.
  if (m.c.sameShape(m.argv[0], m.argv[1]) != WUX_STAT_OK || m.c.variables(m.argv[0], vars.array) != WUX_STAT_OK ||
      m.c.numbers(m.argv[1], priorities.array) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  extractAll(m.sorvo, vars.array);
  m.sorvo->setPriorities(vars.array, priorities.array);
  return m.c.null(m.result);
}

// setArrayBounds(cts, lbs, ubs), setArrayLbs(cts, lbs), setArrayUbs(cts, ubs).
template <KivQelRangeSide Side>
WuxStatus setArrayBounds(MethodCall& m) {
  KivEnvI* env = m.c.envOf(m.sorvo);
  Extractables ranges(env);
  Numbers first(env);
  Numbers second(env);
  bool forAll = false;
  const bool both = Side == KivQelRangeSide::Both;
  if (m.c.sameShape(m.argv[0], m.argv[1]) != WUX_STAT_OK ||
      (both && m.c.sameShape(m.argv[1], m.argv[2]) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  if (m.c.rangeArray(m.argv[0], ranges.array, forAll) != WUX_STAT_OK ||
      m.c.numbers(m.argv[1], first.array) != WUX_STAT_OK ||
      (both && m.c.numbers(m.argv[2], second.array) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  // In the one-sided forms first holds the bounds of the chosen side, so setArrayUbs passes upper
  // bounds there, and second stays empty.
  KivQelScriptSetRangeArrayBounds(ranges.array, forAll, Side, first.array, second.array);
  return WUX_STAT_OK;
}

// getLb, getUb of a range or forall range.
template <bool Lower>
WuxStatus getRangeBound(MethodCall& m) {
  KivConstraintI* range = nullptr;
  if (m.c.range(m, range) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The solver goes along with the range, since the helper needs both to find the bound.
  return m.c.real(KivQelScriptGetRangeBound(range, m.sorvo, Lower), m.result);
}

// setLb, setUb, setBounds of a range or forall range.
template <KivQelRangeSide Side>
WuxStatus setRangeBound(MethodCall& m) {
  KivConstraintI* range = nullptr;
  double first = 0;
  double second = 0;
  if (m.c.range(m, range) != WUX_STAT_OK || m.c.number(m.argv[1], first) != WUX_STAT_OK ||
      (Side == KivQelRangeSide::Both && m.c.number(m.argv[2], second) != WUX_STAT_OK))
    return WUX_STAT_ERROR;
  // As in the array form, first is the upper bound when only that side is set; second stays 0 and
  // matters only when Side is Both.
  KivQelScriptSetRangeBounds(range, Side, first, second);
  return WUX_STAT_OK;
}

// readVMConfig(file) and copyVMConfig(text).
template <bool File>
WuxStatus setVMConfig(MethodCall& m) {
  const char* text = nullptr;
  WuxHValuePtr holder;
  if (m.c.text(m.argv[0], text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (File) {
    // Only the file form resolves its argument, through the context of the script's record. The
    // text form passes the configuration itself, which must not be treated as a path.
    const std::string path = m.record->getContext()->resolvePath(text);
    m.sorvo->setVMConfig(path.c_str(), &SVOreadcopyvmconfig, &SVOdelvmconfig, &SVOdistmipopt);
  } else {
    m.sorvo->setVMConfig(text, &SVOcopyvmconfig, &SVOdelvmconfig, &SVOdistmipopt);
  }
  return WUX_STAT_OK;
}

// A statistic of the solver object.
template <class Value, Value (KivSorvoI::*Get)()>
WuxStatus statistic(MethodCall& m) {
  const Value value = (m.sorvo->*Get)();
  // The C++ type of the getter decides the script type. Booleans need a branch of their own, or
  // they would reach the last one and come out as 0 or 1.
  if constexpr (std::is_same_v<Value, bool>) {
    return m.c.flag(value, m.result);
  } else if constexpr (std::is_floating_point_v<Value>) {
    return m.c.real(value, m.result);
  } else {
    return m.c.whole(static_cast<KivInt>(value), m.result);
  }
}

// A count the solver object keeps (read without refreshing).
template <KivInt (KivSorvoI::*Get)() const>
WuxStatus kept(MethodCall& m) {
  // The getters bound here are const members, which the statistic template cannot take because its
  // pointer type is not const.
  return m.c.whole((m.sorvo->*Get)(), m.result);
}

// A count read from the library.
template <SVOSIZE (*Get)(SVOENV, SVOPROB)>
WuxStatus libraryCount(MethodCall& m) {
  return m.c.whole(static_cast<KivInt>(Get(m.sorvo->getSorvoEnv(), m.sorvo->getSorvoProblem())), m.result);
}

// The library's freeing of cuts, lazy constraints or presolve; its code is not the script's answer.
template <auto Operation>
WuxStatus act(MethodCall& m) {
  (void)(m.sorvo->*Operation)();
  return WUX_STAT_OK;
}

// Plain functions give these tests one common signature, so that refreshedFlag can take each as a
// template argument, also where the test is a comparison.
bool isMixedInteger(KivSorvoI* sorvo) { return sorvo->isMixedInteger(); }
bool hasQuadraticConstraints(KivSorvoI* sorvo) { return sorvo->getNQCs() > 0; }
bool hasQuadraticObjective(KivSorvoI* sorvo) { return sorvo->hasQuadraticObjective(); }

template <bool (*Test)(KivSorvoI*)>
WuxStatus refreshedFlag(MethodCall& m) {
  // The refresh must come first, because the tests read the state that it updates.
  m.sorvo->refreshStatus(true);
  return m.c.flag(Test(m.sorvo), m.result);
}

// Wrapped in a function for the same reason, here to fit the signature of counted.
KivInt filterCount(KivSorvoI* sorvo) { return sorvo->getNfilters(); }

template <KivInt (*Get)(KivSorvoI*)>
WuxStatus counted(MethodCall& m) {
  return m.c.whole(Get(m.sorvo), m.result);
}

// Answers with the number 1 or 0, so scripts get a number from hasVMConfig and not a boolean.
KivInt vmConfigFlag(KivSorvoI* sorvo) { return sorvo->hasVMConfig() ? 1 : 0; }

WuxStatus delVMConfig(MethodCall& m) {
  m.sorvo->delVMConfig();
  return WUX_STAT_OK;
}

// The methods in the order of the class's method list (the position is the index).
const Method Methods[] = {
    {"setPriority", 2, 2, &setPriority},
    {"getPriority", 1, 1, &getPriority},
    {"setDirection", 2, 2, &setDirection},
    {"getDirection", 1, 1, &getDirection},
    {"getObjValue", 0, 1, &getObjValue},
    {"getBestObjValue", 0, 0, &statistic<KivNum, &KivSorvoI::getBestObjValue>},
    {"getNiterations", 0, 0, &statistic<KivInt, &KivSorvoI::getNiterations>},
    {"getNnodes", 0, 0, &statistic<KivInt, &KivSorvoI::getNnodes>},
    {"getNnodesLeft", 0, 0, &statistic<KivInt, &KivSorvoI::getNnodesLeft>},
    {"getSorvoStatus", 0, 0, &statistic<int, &KivSorvoI::getSorvoStatus>},
    {"getNrows", 0, 0, &kept<&KivSorvoI::getNrows>},
    {"getNcols", 0, 0, &kept<&KivSorvoI::getNcols>},
    {"getNNZs", 0, 0, &statistic<KivInt, &KivSorvoI::getNNZs>},
    {"addDiversityFilter", 5, 6, [](MethodCall& m) { return addFilter(m, true); }},
    {"addRangeFilter", 4, 5, [](MethodCall& m) { return addFilter(m, false); }},
    {"getSorvoTime", 0, 0, &statistic<KivNum, &KivSorvoI::getSorvoTime>},
    {"getMIPRelativeGap", 0, 0, &statistic<KivNum, &KivSorvoI::getMIPRelativeGap>},
    {"isMIP", 0, 0, &refreshedFlag<&isMixedInteger>},
    {"getNintVars", 0, 0, &statistic<KivInt, &KivSorvoI::getNintVars>},
    {"getNbinVars", 0, 0, &statistic<KivInt, &KivSorvoI::getNbinVars>},
    {"getNQCs", 0, 0, &kept<&KivSorvoI::getNQCs>},
    {"getNSOSs", 0, 0, &kept<&KivSorvoI::getNSOSs>},
    {"getDetTime", 0, 0, &statistic<KivNum, &KivSorvoI::getDetTime>},
    {"getSolvedTime", 0, sorvoClassAnyCount, &getSolvedTime},
    {"addMIPStart", 0, 4, [](MethodCall& m) { return mipStart(m, false); }},
    {"changeMIPStart", 3, 4, [](MethodCall& m) { return mipStart(m, true); }},
    {"deleteMIPStarts", 1, 2, &deleteMIPStarts},
    {"getNMIPStarts", 0, 0, &statistic<KivInt, &KivSorvoI::getNMIPStarts>},
    {"getMIPStart", 4, 4, &getMIPStart},
    {"getMIPStartName", 1, 1, &getMIPStartName},
    {"getMIPStartIndex", 1, 1, &getMIPStartIndex},
    {"conversion", 2, 3, &conversion},
    {"addCut", 1, 1, &addCut<true>},
    {"addCuts", 1, 1, &addCuts<true>},
    {"addLazyConstraint", 1, 1, &addCut<true>},
    {"addUserCut", 1, 1, &addCut<false>},
    {"addUserCuts", 1, 1, &addCuts<false>},
    {"clearLazyConstraints", 0, 0, &act<&KivSorvoI::clearLazyConstraints>},
    {"clearUserCuts", 0, 0, &act<&KivSorvoI::clearUserCuts>},
    {"delDirection", 1, 1, &delBranching<true>},
    {"delPriority", 1, 1, &delBranching<false>},
    {"delSolnPoolSoln", 1, 1, &delSolnPoolSolns},
    {"delSolnPoolSolns", 2, 2, &delSolnPoolSolns},
    {"freePresolve", 0, 0, &act<&KivSorvoI::freePresolve>},
    {"getAX", 1, 1, &getAX},
    {"getInfeasibility", 1, 1, &getInfeasibility},
    {"getNbarrierIterations", 0, 0, &statistic<KivInt, &KivSorvoI::getNbarrierIterations>},
    {"getNcrossDExch", 0, 0, &statistic<KivInt, &KivSorvoI::getNcrossDExch>},
    {"getNcrossDPush", 0, 0, &statistic<KivInt, &KivSorvoI::getNcrossDPush>},
    {"getNcrossPExch", 0, 0, &statistic<KivInt, &KivSorvoI::getNcrossPExch>},
    {"getNcrossPPush", 0, 0, &statistic<KivInt, &KivSorvoI::getNcrossPPush>},
    {"getNdualSuperbasics", 0, 0, &statistic<KivInt, &KivSorvoI::getNdualSuperbasics>},
    {"getNfilters", 0, 0, &counted<&filterCount>},
    {"getNphaseOneIterations", 0, 0, &statistic<KivInt, &KivSorvoI::getNphaseOneIterations>},
    {"getNprimalSuperbasics", 0, 0, &statistic<KivInt, &KivSorvoI::getNprimalSuperbasics>},
    {"getNsemiContVars", 0, 0, &statistic<KivInt, &KivSorvoI::getNsemiContVars>},
    {"getNsemiIntVars", 0, 0, &statistic<KivInt, &KivSorvoI::getNsemiIntVars>},
    {"getNsiftingIterations", 0, 0, &statistic<KivInt, &KivSorvoI::getNsiftingIterations>},
    {"getNsiftingPhaseOneIterations", 0, 0, &statistic<KivInt, &KivSorvoI::getNsiftingPhaseOneIterations>},
    {"getNumCores", 0, 0, &statistic<KivInt, &KivSorvoI::getNumCores>},
    {"getCutoff", 0, 0, &statistic<KivNum, &KivSorvoI::getCutoff>},
    {"getIncumbentNode", 0, 0, &statistic<KivInt, &KivSorvoI::getIncumbentNode>},
    {"isDualFeasible", 0, 0, &statistic<bool, &KivSorvoI::isDualFeasible>},
    {"isPrimalFeasible", 0, 0, &statistic<bool, &KivSorvoI::isPrimalFeasible>},
    {"isQC", 0, 0, &refreshedFlag<&hasQuadraticConstraints>},
    {"isQO", 0, 0, &refreshedFlag<&hasQuadraticObjective>},
    {"getSolnPoolNreplaced", 0, 0, &statistic<KivInt, &KivSorvoI::getSolnPoolNreplaced>},
    {"getSolnPoolNsolns", 0, 0, &statistic<KivInt, &KivSorvoI::getSolnPoolNsolns>},
    {"getSolnPoolMeanObjValue", 0, 0, &statistic<KivNum, &KivSorvoI::getSolnPoolMeanObjValue>},
    // The second entry of the name: the first one is the one scripts reach.
    {"addDiversityFilter", 0, 0, nullptr},
    {"addLazyConstraints", 1, 1, &addCuts<true>},
    {"basicPresolve", 1, 5, &basicPresolve},
    {"delDirections", 1, 1, &onVariables<&KivSorvoI::delDirections>},
    {"dualFarkas", 2, 2, &dualFarkas},
    {"getBoundSA", 0, 0, nullptr},
    {"getObjSA", 0, 0, nullptr},
    {"getPriorities", 0, 0, nullptr},
    {"protectVariables", 1, 1, &onVariables<&KivSorvoI::protectVariables>},
    {"qpIndefCertificate", 0, 0, nullptr},
    {"setPriorities", 2, 2, &setPriorities},
    {"getInfeasibilities", 0, 0, nullptr},
    {"getReducedCosts", 0, 0, nullptr},
    {"delPriorities", 1, 1, &onVariables<&KivSorvoI::delPriorities>},
    {"setArrayBounds", 3, 3, &setArrayBounds<KivQelRangeSide::Both>},
    {"setArrayLbs", 2, 2, &setArrayBounds<KivQelRangeSide::Lower>},
    {"setArrayUbs", 2, 2, &setArrayBounds<KivQelRangeSide::Upper>},
    {"clearCuts", 0, 0, &act<&KivSorvoI::clearLazyConstraints>},
    {"getLb", 1, 1, &getRangeBound<true>},
    {"getUb", 1, 1, &getRangeBound<false>},
    {"setLb", 2, 2, &setRangeBound<KivQelRangeSide::Lower>},
    {"setUb", 2, 2, &setRangeBound<KivQelRangeSide::Upper>},
    {"setBounds", 3, 3, &setRangeBound<KivQelRangeSide::Both>},
    {"readVMConfig", 1, 1, &setVMConfig<true>},
    {"delVMConfig", 0, 0, &delVMConfig},
    {"hasVMConfig", 0, 0, &counted<&vmConfigFlag>},
    {"copyVMConfig", 1, 1, &setVMConfig<false>},
};
constexpr int sorvoMethodCount = static_cast<int>(std::size(Methods));
// Indexes are positions in the table, so an entry added or dropped by accident would shift all
// methods behind it. A deliberate change has to adjust this number as well.
static_assert(sorvoMethodCount == 96);

const char* const* sorvoClassSorvoClass::getPropertyNames() {
  // The null entry marks the end of the list for the reader of the array.
  static const char* const names[] = {"status", nullptr};
  return names;
}

const char* const* sorvoClassSorvoClass::getMethodNames() {
  // Built once, on the first call, from the same table that callMethod indexes, so names and
  // bodies cannot drift apart. The static vector is never changed afterwards, which keeps the
  // returned pointer valid.
  static const std::vector<const char*> names = [] {
    std::vector<const char*> list;
    for (const Method& method : Methods) list.push_back(method.name);
    list.push_back(nullptr);
    return list;
  }();
  return names.data();
}

WuxStatus sorvoClassSorvoClass::callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                                           WuxHValuePtr& result) {
  // Entries without a body end here, before any argument check, and answer "not found" as an index
  // outside the table does.
  if (index < 0 || index >= sorvoMethodCount || Methods[index].body == nullptr) return WUX_STAT_NOT_FOUND;
  const Method& method = Methods[index];
  // Every body relies on this check: it may read argv up to minArgs without looking at argc.
  if (checkArgCount(name, argc, method.minArgs, method.maxArgs) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivQelScriptHostRecord* r = record(host);
  MethodCall call{*this, solverOfRecord(r), name, r, argc, argv, result};
  return method.body(call);
}

}  // namespace

void KivQelScriptMakeSorvoClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  // The new class object is handed over through the list; nothing here keeps or deletes it.
  out.push_back(new sorvoClassSorvoClass(env));
}
