// Conflicts and relaxations of a model without solution seen from scripts: preferences attached
// before the refinement or relaxation runs, the printed findings, and an enumeration that yields
// one record object per member (its constraint or variable, label, location and texts).
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/conflict_iterators.h"
#include "kivqel/data_serializer.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/printer.h"
#include "kivqel/private/type.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/iterators.h"
#include "wuxscript/objects.h"
#include "wuxscript/vm.h"

namespace {

namespace Names = KivQelScriptNames;

// One member of a conflict or relaxation: what a record object shows.
struct MemberRecord {
  KivExtractableI* member = nullptr;
  std::string status;
  // For a conflict, info repeats the status and the other two stay empty. For a relaxed bound they
  // hold the original range, the widened range and the new value. For any other relaxation just
  // info2 is set, to the infeasibility.
  std::string info, info2, info3;
  double bounds[4] = {0, 0, 0, 0};  // LB, UB, relaxedUB, relaxedLB
};

std::string numberText(double value, KivInt precision) {
  std::ostringstream os;
  KivQelDataSerializerI::printNum(os, value, precision);
  return os.str();
}

// The text of a member: its name, else the member as the printer writes it, in brackets.
std::string labelOf(KivEnvI* env, KivQelPrinterI& printer, KivExtractableI* member) {
  std::ostringstream os;
  if (member->getName() != nullptr) {
    KivQelPrintName(os, member->getName());
  } else {
    // A member without a name that the printer writes as x <= 3 gets the text [x <= 3]; the
    // brackets set a printed form apart from a name.
    os << '[';
    printer.printExtractable(os, member);
    os << ']';
  }
  (void)env;
  return os.str();
}

// Enumerates the members of a conflict or of a relaxation as record objects.
class KivQelScriptHConflictOrRelaxationPropIterator : public WuxHPropIterator {
public:
  // One of the two iterators is given and the other is null; both are borrowed and must outlive
  // the enumeration. The current position lives in the host object, so starting a second
  // enumeration of the same object also moves the position this one reads from.
  KivQelScriptHConflictOrRelaxationPropIterator(WuxVM* vm, KivQelScriptContext* context,
                                                KivQelConflictIteratorI* conflict,
                                                KivQelRelaxationIteratorI* relaxation)
      : WuxHPropIterator(vm), context_(context), conflict_(conflict), relaxation_(relaxation) {
    KivEnvI* env = nullptr;
    bool any = false;
    if (conflict_ != nullptr) {
      env = conflict_->getEnv();
      // Refines unless done; every enumeration starts from the first member.
      conflict_->refine();
      conflict_->start();
      any = conflict_->ok();
    } else if (relaxation_ != nullptr) {
      env = relaxation_->getEnv();
      any = relaxation_->start();
    }
    // With nothing to enumerate both pointers are cleared, so next() answers WUX_STAT_NOT_FOUND
    // from its first call on. Two null arguments end up here as well.
    if (!any) {
      conflict_ = nullptr;
      relaxation_ = nullptr;
      return;
    }
    // Created only once a member is known to exist. makeRecord uses it without a test, since
    // next() gets that far only while one of the pointers is set.
    printer_.reset(new (env) KivQelPrinterI(env));
  }
  const char* getClassName() const override { return "KivQelScriptHConflictOrRelaxationPropIterator"; }

  // Copies what it needs of the current member, steps the host iterator, then builds the object
  // from the copy. If makeRecord fails, the iterator has already moved on, so a further call would
  // go on with the following member.
  WuxStatus next(WuxHValuePtr& out) override {
    MemberRecord record;
    KivQelModelI* model = nullptr;
    if (conflict_ != nullptr && conflict_->ok()) {
      model = conflict_->getModel();
      record.member = conflict_->getConstraint();
      const KivInt status = conflict_->getStatus();
      // Status 1 and 2 have a text; any other value gives an empty one, not an error.
      record.status = status == 1 ? "ConflictPossibleMember" : status == 2 ? "ConflictMember" : "";
      record.info = record.status;
      conflict_->next();
    } else if (relaxation_ != nullptr && relaxation_->refine()) {
      model = relaxation_->getModel();
      record.member = relaxation_->getElement();
      readRelaxation(model, record);
      relaxation_->next();
    } else {
      return WUX_STAT_NOT_FOUND;
    }
    return makeRecord(model, record, out);
  }

private:
  void readRelaxation(KivQelModelI* model, MemberRecord& record) {
    const KivInt precision = model->getSettings()->getDisplayPrecision();
    // Without a bound relaxation the record carries just the infeasibility, in info2. The four
    // bounds keep their initial 0, and that is what scripts read from LB, UB, relaxedUB and
    // relaxedLB.
    if (relaxation_->isBoundRelaxation() != 1) {
      record.info2 = numberText(relaxation_->getInfeasibility(), precision);
      return;
    }
    // The relaxation moves the member to its value: the relaxed bounds meet there.
    const double lb = relaxation_->getLowerBound();
    const double ub = relaxation_->getUpperBound();
    const double value = relaxation_->getValue();
    record.info = "[" + numberText(lb, precision) + "," + numberText(ub, precision) + "]";
    // Widens the original range just far enough to hold the value. With bounds 0 and 10, a value
    // of 12 gives 0 to 12, a value of -3 gives -3 to 10, and a value of 4 leaves 0 to 10.
    record.info2 =
        "[" + numberText(std::fmin(lb, value), precision) + "," + numberText(std::fmax(ub, value), precision) + "]";
    record.info3 = numberText(value, precision);
    record.bounds[0] = lb;
    record.bounds[1] = ub;
    record.bounds[2] = value;
    record.bounds[3] = value;
  }

  WuxStatus put(WuxHValuePtr& object, const char* name, const WuxHValuePtr& value) {
    WuxHValuePtr symbol;
    getVM()->makeSymbol(name, symbol);
    return object->putNamedProperty(symbol.as<WuxHSymbol>(), value);
  }
  WuxStatus putText(WuxHValuePtr& object, const char* name, const std::string& text) {
    WuxHValuePtr value;
    getVM()->makeString(text.c_str(), value);
    return put(object, name, value);
  }

  // Serves both kinds of member. out is assigned at the very end, so a failure part way leaves the
  // caller's value as it was, though a name already given to a constraint stays.
  WuxStatus makeRecord(KivQelModelI* model, MemberRecord& record, WuxHValuePtr& out) {
    WuxVM* vm = getVM();
    KivExtractableI* member = record.member;
    auto* constraint = dynamic_cast<KivConstraintI*>(member);
    // With "names" off the members are named now, after their elements.
    if (member->getName() == nullptr) model->nameGeneratedObjects();
    // Has to follow the naming above, so that a generated name is picked up; the printed form is
    // the fallback for a member that still has none.
    const std::string label = labelOf(member->getEnv(), *printer_, member);
    std::string location;
    if (const KivQelLocationI* at = model->getLocationOf(member); at != nullptr) {
      std::ostringstream os;
      KivQelPrintLocation(os, *at);
      location = os.str();
    }
    WuxHValuePtr object(new WuxHObjectObject(vm));
    // Both properties are stored in each record. The one that does not apply keeps the null value,
    // and a member that is neither a constraint nor a KivNumVarI leaves both null.
    WuxHValuePtr ct = vm->nullValue();
    WuxHValuePtr dvar = vm->nullValue();
    std::string shownLabel = "?";
    if (constraint != nullptr) {
      // An unnamed member is named after its label from now on.
      if (constraint->getName() == nullptr) constraint->setName(label.c_str());
      if (context_->findClass(Names::Constraint)->wrapObject(context_, constraint, model, ct) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      if (constraint->getName() != nullptr) shownLabel = constraint->getName();
    } else if (auto* var = dynamic_cast<KivNumVarI*>(member); var != nullptr) {
      if (context_->findClass(Names::NumVar)->wrapObject(context_, var, model, dvar) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
    }
    if (put(object, "ct", ct) != WUX_STAT_OK || put(object, "dvar", dvar) != WUX_STAT_OK ||
        putText(object, "label", shownLabel) != WUX_STAT_OK || putText(object, "location", location) != WUX_STAT_OK ||
        putText(object, "info", record.info) != WUX_STAT_OK || putText(object, "info2", record.info2) != WUX_STAT_OK ||
        putText(object, "info3", record.info3) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    // Decides the shape of the record: a conflict member gets a status, a relaxation member the
    // four bounds.
    if (conflict_ != nullptr) {
      if (putText(object, "status", record.status) != WUX_STAT_OK) return WUX_STAT_ERROR;
    } else {
      // Same order as MemberRecord::bounds, with relaxedUB ahead of relaxedLB. Reordering one list
      // without the other would swap values without any error.
      static const char* const names[] = {"LB", "UB", "relaxedUB", "relaxedLB"};
      for (int k = 0; k < 4; ++k) {
        WuxHValuePtr number;
        vm->makeNumber(record.bounds[k], number);
        if (put(object, names[k], number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      }
    }
    out = object;
    return WUX_STAT_OK;
  }

  KivQelScriptContext* context_;
  KivQelConflictIteratorI* conflict_;
  KivQelRelaxationIteratorI* relaxation_;
  std::unique_ptr<KivQelPrinterI> printer_;
};

// The script value of a conflict or relaxation iterator: its members enumerate as records.
template <bool Conflict>
class IteratorProxy : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override {
    return Conflict ? "KivQelScriptHConflictIterator" : "KivQelScriptHRelaxationIterator";
  }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    // A deleted proxy, or one whose host object is null, passes the request on to the null value,
    // so the casts below work on a real object.
    if (isDeleted() || getRecord()->object == nullptr) return getVM()->nullValue()->getPropertyIterator(result);
    KivQelScriptHostRecord* r = getRecord();
    void* object = r->getObject();
    // The object comes back as a void pointer, so the template flag alone decides the cast.
    // makeWrapperAs builds the proxy with the flag of its own class, which keeps the two in step.
    result = new KivQelScriptHConflictOrRelaxationPropIterator(
        getVM(), r->getContext(), Conflict ? static_cast<KivQelConflictIteratorI*>(object) : nullptr,
        Conflict ? nullptr : static_cast<KivQelRelaxationIteratorI*>(object));
    return WUX_STAT_OK;
  }
};

// What an attached argument is.
enum class Attached { Other, ConstraintMap, VariableMap, IntData, NumData, Constraint, Variable, Number };

// callMethod tells methods apart by their position: 0 attaches, 1 prints, 2 clears and 3 excludes.
// Both lists share the first two positions, which lets one callMethod serve both classes. A new
// method must keep these positions, with the null last.
const char* const ConflictMethods[] = {"attach", "printConflict", "clearAttachments", "excludeConflict", nullptr};
const char* const RelaxationMethods[] = {"attach", "printRelaxation", nullptr};

// One body for both script classes. The flag picks the names, the method list, the proxy and the
// host iterator type at compile time, and overload resolution on that type then picks the matching
// attachTo.
template <bool Conflict>
class IteratorClass : public KivQelScriptSuperClass {
  using Iterator = std::conditional_t<Conflict, KivQelConflictIteratorI, KivQelRelaxationIteratorI>;

public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return Conflict ? Names::ConflictIterator : Names::RelaxationIterator; }
  const char* const* getMethodNames() override { return Conflict ? ConflictMethods : RelaxationMethods; }
  WuxStatus getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    result = new IteratorProxy<Conflict>(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass);
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    const int wanted = index == 0 ? 2 : 0;
    if (checkArgCount(name, argc, wanted, wanted) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* iterator = static_cast<Iterator*>(record(host)->getObject());
    // A script can still hold a wrapper whose host object is gone, so this test comes before each
    // use of the iterator.
    if (iterator == nullptr) return vm_->raise(RT_DELETED_PROXY);
    if (index == 0) return attachTo(iterator, argv);
    if (index == 1) {
      std::ostringstream text;
      if constexpr (Conflict) {
        iterator->printConflict(text);
      } else {
        iterator->printRelaxation(text);
      }
      return makeString(text.str().c_str(), result);
    }
    if constexpr (Conflict) {
      // Positions 2 and 3 exist in the conflict list alone. if constexpr drops this block for
      // relaxations, whose iterator type therefore needs no such methods.
      if (index == 2) {
        iterator->clearAttachments();
      } else {
        iterator->excludeConflict();
      }
    }
    return WUX_STAT_OK;
  }

private:
  WuxStatus badArguments(const WuxHValuePtr& first) {
    std::vector<WuxHValuePtr> values{first};
    return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_031-SCRIPTING_ATTACH_BAD_ARGUMENTS", {}, &values);
  }

  bool isOf(const WuxHValuePtr& value, const char* className) {
    // False for values that are no host object and for wrappers with a null pointer, so a true
    // result is what allows a call of objectOf.
    auto* proxy = value->getType() == WUX_TYPE_HOST ? value.as<WuxHHostProxy>() : nullptr;
    return proxy != nullptr && proxy->getPointer() != nullptr &&
           isSubclassOf(proxy->getHostClass(), findClass(className));
  }
  void* objectOf(const WuxHValuePtr& value) {
    // Makes no test of its own. Callers cast the result to KivMapI or KivExtractableI first and
    // reach a derived class from there, because a direct cast from a void pointer would not adjust
    // the address.
    return static_cast<KivQelScriptHostRecord*>(value.as<WuxHHostProxy>()->getPointer())->getObject();
  }

  // The kind of an argument of attach.
  Attached classify(const WuxHValuePtr& value) {
    if (isOf(value, Names::Map)) {
      auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
      const KivQelType* type = proxy != nullptr ? proxy->getDeclaredType() : nullptr;
      // Arrays are judged by what they finally hold: an array of arrays of integers counts as
      // IntData.
      if (type != nullptr && type->isArray()) type = static_cast<const KivQelArrayType*>(type)->getInnermostItemType();
      if (type != nullptr) {
        if (type->isConstraint()) return Attached::ConstraintMap;
        // The order matters. Expressions are turned away before the variable test, so a type that
        // answers yes to both is Other, and the decision tests come ahead of isInt and isFloat.
        if (type->isDecisionExpression()) return Attached::Other;
        if (type->isDecisionVariable()) return Attached::VariableMap;
        if (type->isInt()) return Attached::IntData;
        if (type->isFloat()) return Attached::NumData;
        return Attached::Other;
      }
      // A map without declared type: by its items.
      const std::int32_t item = static_cast<KivMapI*>(objectOf(value))->getItemType();
      return item == 4 ? Attached::IntData : item == 8 ? Attached::NumData : Attached::Other;
    }
    if (isOf(value, Names::Constraint)) return Attached::Constraint;
    if (isOf(value, Names::NumVar)) return Attached::Variable;
    if (value->getType() == WUX_TYPE_NUMBER) return Attached::Number;
    return Attached::Other;
  }

  WuxStatus attachTo(KivQelConflictIteratorI* iterator, const WuxHValuePtr* argv) {
    auto* proxy = argv[0]->getType() == WUX_TYPE_HOST ? argv[0].as<WuxHHostProxy>() : nullptr;
    if (proxy == nullptr || proxy->getPointer() == nullptr) return badArguments(argv[0]);
    if (isOf(argv[0], Names::Map)) {
      KivQelScriptHostRecord* values = nullptr;
      if (findClass(Names::Map)->toRecord(argv[1], values) != WUX_STAT_OK) return WUX_STAT_ERROR;
      KivExtractableMap constraints(static_cast<KivMapI*>(objectOf(argv[0])));
      auto* map = static_cast<KivMapI*>(values->getObject());
      if (map->getItemType() == 4) {
        iterator->addPreferences(constraints, KivIntMap(map));
      } else {
        iterator->addPreferences(constraints, KivNumMap(map));
      }
      return WUX_STAT_OK;
    }
    // Conflict preferences go to constraints, singly or as a map; a single variable is refused
    // here, while the relaxation overload accepts it.
    if (!isOf(argv[0], Names::Constraint)) return badArguments(argv[0]);
    double preference = 0;
    if (getNumArg(argv[1], preference) != WUX_STAT_OK) return WUX_STAT_ERROR;
    iterator->addPreference(static_cast<KivConstraintI*>(static_cast<KivExtractableI*>(objectOf(argv[0]))), preference);
    return WUX_STAT_OK;
  }

  WuxStatus attachTo(KivQelRelaxationIteratorI* iterator, const WuxHValuePtr* argv) {
    auto* proxy = argv[0]->getType() == WUX_TYPE_HOST ? argv[0].as<WuxHHostProxy>() : nullptr;
    if (proxy == nullptr || proxy->getPointer() == nullptr) return badArguments(argv[0]);
    const Attached first = classify(argv[0]);
    const Attached second = classify(argv[1]);
    const bool mapFirst = first == Attached::ConstraintMap || first == Attached::VariableMap;
    const bool dataSecond = second == Attached::IntData || second == Attached::NumData;
    // The pair of kinds decides the call: a map of elements goes with a data map, a single element
    // with a number. Mixed pairs, such as a constraint map with one number, fall through to
    // badArguments.
    if (mapFirst && dataSecond) {
      KivExtractableMap elements(static_cast<KivMapI*>(objectOf(argv[0])));
      auto* values = static_cast<KivMapI*>(objectOf(argv[1]));
      const bool ints = second == Attached::IntData;
      if (first == Attached::ConstraintMap) {
        ints ? iterator->addPreferences(elements, KivIntMap(values))
             : iterator->addPreferences(elements, KivNumMap(values));
      } else {
        ints ? iterator->addVariablePreferences(elements, KivIntMap(values))
             : iterator->addVariablePreferences(elements, KivNumMap(values));
      }
      return WUX_STAT_OK;
    }
    if ((first == Attached::Constraint || first == Attached::Variable) && second == Attached::Number) {
      double preference = 0;
      if (getNumArg(argv[1], preference) != WUX_STAT_OK) return WUX_STAT_ERROR;
      auto* object = static_cast<KivExtractableI*>(objectOf(argv[0]));
      if (first == Attached::Constraint) {
        iterator->addPreference(static_cast<KivConstraintI*>(object), preference);
      } else {
        iterator->addVariablePreference(static_cast<KivNumVarI*>(object), preference);
      }
      return WUX_STAT_OK;
    }
    return badArguments(argv[0]);
  }
};

}  // namespace

// Creates a new object on each call and gives null for any other name, so the caller has to test
// the result.
KivQelScriptSuperClass* KivQelScriptMakeIteratorClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::ConflictIterator) == 0) return new IteratorClass<true>(env);
  if (std::strcmp(name, Names::RelaxationIterator) == 0) return new IteratorClass<false>(env);
  return nullptr;
}
