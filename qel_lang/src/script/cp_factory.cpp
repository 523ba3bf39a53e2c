// The CP factory in scripts: "KivCP_factory" builds selectors and search phases, and its properties
// are the evaluators of the solver's catalog, called with numbers and model arrays. The objects built
// live until the environment of the scripting ends.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/interval_arrays.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"
#include "kivqel/exception.h"
#include "kivqel/script/values.h"
#include "script/cp_classes.h"
#include "script/flow_class.h"
#include "wuxscript/array.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/solver.h"

namespace {

namespace Names = KivQelScriptNames;

// The record's object is read first as KivAlgorithmI and then narrowed to KivCPI. Neither cast is
// checked at run time, so the record must belong to a proxy whose object really is a CP solver.
KivCPI* cpFactorySolverOf(KivQelScriptHostRecord* r) {
  return static_cast<KivCPI*>(static_cast<KivAlgorithmI*>(r->getObject()));
}

// The names of the argument kinds, as the language calls the types.
constexpr const char* cpFactoryKindNames[] = {"int", "float", "int[]", "float[]", "dvar int[ ]", "dvar float[ ]"};

// Gives the type name used in error messages: a host object answers with the name of its class,
// any other value with the text of its script type. If that text cannot be obtained the result is
// an empty string, so building a message does not fail over it.
std::string typeName(const WuxHValuePtr& value) {
  if (auto* proxy = dynamic_cast<WuxHHostProxy*>(value.val())) return proxy->getHostClass()->getName();
  WuxHValuePtr type;
  value->typeOf(type);
  WuxHValuePtr text;
  if (!type || type->toStringQuiet(text) || !text) return "";
  return text.as<WuxHString>()->getRep()->chars();
}

// The object an object of the scripting deletes when the environment ends.
template <class Object>
void keep(KivEnvI* env, Object* object) {
  // The keeper holds the object as void*, and the lambda casts it back to the same Object the
  // pointer came from. Callers should therefore pass the pointer under the type it was made with,
  // before converting it to a base.
  new (env) KivQelScriptKeeper(env, object, [](void* o) { delete static_cast<Object*>(o); });
}
void keepPhase(KivEnvI* env, KivSearchPhaseI* phase) {
  // A phase is released through its handle's end() and not with delete, which is why it does not
  // go through keep().
  new (env) KivQelScriptKeeper(env, phase, [](void* p) { KivSearchPhase(static_cast<KivSearchPhaseI*>(p)).end(); });
}

// The model map of a script value, or null.
KivMapI* cpFactoryMapOf(const WuxHValuePtr& value) {
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
  if (proxy == nullptr || proxy->isDeleted()) return nullptr;
  // The class name decides whether the unchecked cast below is valid, so it must be tested first.
  // Deleted proxies are turned away before their record is touched.
  const std::string name = proxy->getHostClass()->getName();
  if (name != Names::Map && name != Names::SubMap) return nullptr;
  return static_cast<KivMapI*>(proxy->getRecord()->object);
}

// The leaves of a map in index order, sub-maps walked in turn without recursion.
void leavesOf(KivMapI* map, std::vector<KivQelObject>& out) {
  // Each stack entry holds a map and the position of its next item. For a 2 by 3 map the outer
  // entry advances to 1 while the first sub-map yields its three leaves, then to 2 for the second,
  // giving six leaves in row order.
  std::vector<std::pair<KivMapI*, KivInt>> stack{{map, 0}};
  while (!stack.empty()) {
    KivMapI* current = stack.back().first;
    // The position is advanced in the stack before a sub-map is pushed, because emplace_back may
    // move the entries. When the sub-map is finished, its parent resumes at the following item.
    const KivInt next = stack.back().second++;
    if (next >= current->getSize()) {
      stack.pop_back();
      continue;
    }
    KivQelObject item = current->getAtAbsoluteIndex(next);
    // A map with more than one dimension holds sub-maps, and one with a single dimension holds the
    // leaves themselves.
    if (current->getNbDim() > 1) {
      auto* sub = static_cast<KivMapI*>(item.getPointer());
      if (sub == nullptr) throw KivWrongUsage("Map Item is not a submap.");
      stack.emplace_back(sub, 0);
    } else {
      out.push_back(item);
    }
  }
}

// Unchecked: the item must hold an extractable pointer. Callers look at the map's item type before
// they use the result, since the payload of a number is no pointer.
KivExtractableI* extractableOf(const KivQelObject& item) { return static_cast<KivExtractableI*>(item.getPointer()); }

// Whether every leaf is an integer variable (false for an empty map of no variables).
bool allIntVars(const KivMapI* map, const std::vector<KivQelObject>& items) {
  // The low bit of the item type is tested before any leaf is read as a pointer. An empty map that
  // has this bit set passes the loop and counts as integer variables.
  if ((map->getItemType() & 1) == 0) return false;
  for (const KivQelObject& item : items) {
    auto* var = dynamic_cast<KivNumVarI*>(extractableOf(item));
    if (var == nullptr || !var->isIntegerValued()) return false;
  }
  return true;
}

// One argument of a catalog function, converted; its array is released with it.
struct FactoryArgument {
  // One of the ZovEvalList argument kinds. It selects the overload and tells which member of value
  // is filled in.
  KivInt kind = 0;
  ZovEvalArgument value{};
  // Borrowed from the map and not released here. Null marks an argument that is a plain number,
  // which sameShape() skips.
  KivDiscreteDataCollectionI* indexer = nullptr;
  KivInt size = 0;
  // Owned by this struct, while value.array is a second, non-owning pointer to the same array.
  // Copying is deleted because two owners would end the array twice.
  KivArrayI* array = nullptr;
  FactoryArgument() = default;
  FactoryArgument(const FactoryArgument&) = delete;
  FactoryArgument& operator=(const FactoryArgument&) = delete;
  FactoryArgument(FactoryArgument&& other) noexcept
      : kind(other.kind), value(other.value), indexer(other.indexer), size(other.size), array(other.array) {
    // The source gives up the array, so that just one of the two destructors ends it.
    other.array = nullptr;
  }
  ~FactoryArgument() {
    if (array != nullptr) KivArray(array).end();
  }
};

// Whether the maps of the arguments agree: the same size, and the same keys position by position
// when their index sets differ.
bool sameShape(const std::vector<FactoryArgument>& arguments) {
  // The first map argument is the reference that the later ones are compared with. A call with
  // numbers alone, or with a single map, therefore always agrees.
  const FactoryArgument* first = nullptr;
  for (const FactoryArgument& a : arguments) {
    if (a.indexer == nullptr) continue;
    if (first == nullptr) {
      first = &a;
      continue;
    }
    // size counts the leaves of all dimensions, while the indexer is that of dimension 0. A 2 by 3
    // map has size 6 and an index set of two keys, so both comparisons are needed.
    if (a.size != first->size) return false;
    if (a.indexer == first->indexer) continue;
    if (a.indexer->getSize() != first->indexer->getSize()) return false;
    // Keys are compared by position, not as sets. Index sets 1, 2, 3 and 2, 3, 4 have the same
    // size but differ at position 0, and 1, 2 does not agree with 2, 1.
    for (KivInt i = 0; i < a.indexer->getSize(); ++i) {
      const KivObjectBase x = a.indexer->getValueAt(i);
      const KivObjectBase y = first->indexer->getValueAt(i);
      if (x.getTag() != y.getTag() || x.getWord() != y.getWord()) return false;
    }
  }
  return true;
}

}  // namespace

// A catalog function of the factory: the evaluators of that name, called with numbers and maps.
class KivQelScriptHCpFactoryFunc : public WuxHFunction {
public:
  // The record and the solver are borrowed and not released by this object. The name is turned
  // into a script string, so the function does not depend on the caller's buffer.
  KivQelScriptHCpFactoryFunc(WuxVM* vm, KivQelScriptHostRecord* record, KivCPI* cp, const char* name)
      : WuxHFunction(vm), record_(record), cp_(cp) {
    vm->makeString(name, name_);
  }
  const char* getClassName() const override { return "KivQelScriptHCpFactoryFunc"; }
  void markReferences(WuxRefVisitor& visitor) override {
    // name_ is the script value this class adds to its base, so it has to be reported to the
    // visitor next to the base's own references. Further fields holding script values would have
    // to be visited here as well.
    WuxHFunction::markReferences(visitor);
    visitor.visit(name_);
  }
  void typeOf(WuxHValuePtr& result) override { getVM()->makeString(getClassName(), result); }
  // "[access to CP factory method" ("s" for two signatures or more), each signature, "]".
  WuxStatus defaultString(WuxHValuePtr& result) override {
    std::string list;
    int count = 0;
    for (ZovEvalList::Iterator it(*cp_->getEvalList()); it.ok(); ++it) {
      const ZovEvalList::EvalInfo* info = *it;
      // Matching ignores case, so entries whose names differ in case alone are listed together,
      // each spelled as in the catalog.
      if (!KivStringEqualNoCase(info->getName(), name())) continue;
      if (count++ > 0) list += ", ";
      list += info->getName();
      list += "(";
      const KivIntArray& kinds = info->getArgumentKinds();
      for (KivInt i = 0; i < kinds.getSize(); ++i) {
        if (i > 0) list += ",";
        const KivInt kind = kinds[i];
        // The kind is used directly as an index into cpFactoryKindNames, so the order of that
        // table must follow the numbers of the ZovEvalList kinds. A kind outside the table is
        // shown as "?".
        list += kind >= 0 && kind < static_cast<KivInt>(std::size(cpFactoryKindNames)) ? cpFactoryKindNames[kind] : "?";
      }
      list += ")";
    }
    // For a name f with one signature taking int and one taking int[], the text is "[access to CP
    // factory methods f(int), f(int[])]".
    const std::string text = std::string("[access to CP factory method") + (count >= 2 ? "s" : "") + " " + list + "]";
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  // The pointer leads into the string held by name_, so it must not be kept beyond this object.
  const char* name() const { return name_.as<WuxHString>()->getRep()->chars(); }
  WuxStatus convert(const WuxHValuePtr& value, FactoryArgument& out);

  KivQelScriptHostRecord* record_;
  KivCPI* cp_;
  WuxHValuePtr name_;
};

// Turns a model map into an array and a value with a numeric conversion into a number, recording
// the kind that selects the overload. Anything else raises a script error that carries the value,
// and returns the status of that raise.
WuxStatus KivQelScriptHCpFactoryFunc::convert(const WuxHValuePtr& value, FactoryArgument& out) {
  WuxVM* vm = getVM();
  KivEnv env(record_->getEnv());
  if (KivMapI* map = cpFactoryMapOf(value)) {
    std::vector<KivQelObject> items;
    leavesOf(map, items);
    const std::int32_t tag = map->getItemType();
    out.indexer = map->getIndexer(0);
    out.size = static_cast<KivInt>(items.size());
    // Variables are recognised first, by looking at each leaf. The two number cases then go by the
    // item type alone, and an empty map becomes an empty array of the kind its item type gives.
    if (allIntVars(map, items)) {
      KivIntVarArray vars(env, 0);
      for (const KivQelObject& item : items) vars.add(KivIntVar(static_cast<KivNumVarI*>(extractableOf(item))));
      out.kind = ZovEvalList::IntVarArray;
      // out takes over the array here, and its destructor ends it. This holds for the three array
      // kinds, so every array built must be stored in out before the function returns.
      out.array = vars.getImpl();
    } else if (tag == 4) {
      KivIntArray numbers(env, 0);
      for (const KivQelObject& item : items) numbers.add(item.getWord());
      out.kind = ZovEvalList::IntArray;
      out.array = numbers.getImpl();
    } else if (tag == 8) {
      KivNumArray numbers(env, 0);
      for (const KivQelObject& item : items) numbers.add(item.toNum());
      out.kind = ZovEvalList::NumArray;
      out.array = numbers.getImpl();
    } else {
      // Clearing the indexer marks a map whose items fit none of the array kinds, for example one
      // of non-integer variables. Control then reaches the common error below.
      out.indexer = nullptr;
    }
    if (out.indexer != nullptr) {
      out.value.array = out.array;
      return WUX_STAT_OK;
    }
  } else if (value->getType() != WUX_TYPE_ARRAY && value->getType() != WUX_TYPE_HOST) {
    // Script arrays and host objects that are not maps do not get here, so they are refused
    // without a conversion being tried.
    double number = 0;
    if (value->toNumber(number) == WUX_STAT_OK) {
      out.kind = ZovEvalList::Number;
      out.value.number = number;
      return WUX_STAT_OK;
    }
    // The failed conversion may have left an exception pending. It is dropped so that the
    // factory's own message is the one the script sees.
    vm->disposePendingException();
  }
  std::vector<WuxHValuePtr> values{value};
  return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_CP_FACTORY_METHOD_ARG", {}, &values);
}

// Converts the arguments, checks that their maps agree, looks up the overload by name and kinds,
// then builds, keeps and wraps the evaluator. Bad arguments and a missing overload are raised as
// script errors, while disagreeing maps and an unknown result kind leave as C++ exceptions.
WuxStatus KivQelScriptHCpFactoryFunc::call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv,
                                           WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  // The vector owns the converted arrays until the call returns. If the third argument fails to
  // convert, the arrays of the first two are released with it.
  std::vector<FactoryArgument> arguments(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i)
    if (convert(argv[i], arguments[static_cast<std::size_t>(i)]) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (!sameShape(arguments)) throw KivWrongUsage("Dimensionnal problem with arrays for selectors.");
  // The two lists run parallel in argument order: the kinds choose the catalog entry, and the
  // values are then handed to that entry.
  std::vector<KivInt> kinds;
  std::vector<ZovEvalArgument> values;
  for (const FactoryArgument& a : arguments) {
    kinds.push_back(a.kind);
    values.push_back(a.value);
  }
  const ZovEvalList::EvalInfo* info =
      cp_->getEvalList()->findEvalInfo(name(), kinds.data(), static_cast<KivInt>(kinds.size()));
  if (info == nullptr) {
    // Without arguments there are no values to attach, so this case has a message of its own.
    if (argc == 0) return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_CP_FACTORY_METHOD_VOID", {name()});
    std::vector<WuxHValuePtr> attached(argv, argv + argc);
    return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_CP_FACTORY_METHOD", {name()}, &attached);
  }
  KivEnvI* env = record_->getEnv();
  // The evaluator is wrapped as a pointer to this common base, and FactoryClass::select() reads
  // the record's object back as the same type. Changing one side without the other would break the
  // cast there.
  KivExtensibleRttiEnvObjectI* evaluator = nullptr;
  switch (info->getKind()) {
    case ZovEvalList::VarEval: {
      KivIntVarEvalI* made = info->makeVarEval(KivEnv(env), values.data()).getImpl();
      // Kept under its own type before it is converted to the base, so that the keeper deletes it
      // as what it is. Being kept before it is wrapped, it is still released if wrapping fails.
      keep(env, made);
      evaluator = made;
      break;
    }
    case ZovEvalList::ValueEval: {
      KivIntValueEvalI* made = info->makeValueEval(KivEnv(env), values.data()).getImpl();
      keep(env, made);
      evaluator = made;
      break;
    }
    default:
      throw KivQelInternal("unknown CP factory method return type", "src/script/cp_factory", __LINE__);
  }
  KivQelScriptContext* context = record_->getContext();
  // Variable and value evaluators share one script class. select() tells them apart later by their
  // C++ type.
  return context->findClass(Names::CpEval)->wrapObject(context, evaluator, nullptr, result);
}

// The names of the catalog's evaluators in catalog order, overloads once each.
class KivQelScriptHCpFactoryPropIterator : public WuxHPropIterator {
public:
  KivQelScriptHCpFactoryPropIterator(WuxVM* vm, const ZovEvalList* catalog) : WuxHPropIterator(vm), catalog_(catalog) {}
  const char* getClassName() const override { return "KivQelScriptHCpFactoryPropIterator"; }
  WuxStatus next(WuxHValuePtr& out) override {
    // A null catalog stands for a deleted factory and gives an empty iteration.
    if (catalog_ == nullptr || position_ >= catalog_->getSize()) return WUX_STAT_NOT_FOUND;
    getVM()->makeString(catalog_->getEntry(position_++)->getName(), out);
    return WUX_STAT_OK;
  }

private:
  const ZovEvalList* catalog_;
  KivInt position_ = 0;
};

// The factory seen from scripts: its methods, then the catalog's evaluators by name.
class KivQelScriptHCpFactory : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHCpFactory"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    // Members of the class come first and hide an evaluator of the same name. The catalog is asked
    // only when the base finds nothing, and the deleted test has to come before the record is used
    // to reach the solver.
    const WuxStatus member = KivQelScriptHProxy::getNamedProperty(name, result);
    if (member != WUX_STAT_NOT_FOUND || isDeleted()) return member;
    KivCPI* cp = cpFactorySolverOf(getRecord());
    if (!cp->getEvalList()->hasEvalInfo(name->getName())) return WUX_STAT_NOT_FOUND;
    // Each read makes a new function object, so two reads of the same evaluator do not give the
    // same object. The overload is not chosen here but at the call, when the arguments are known.
    result = new KivQelScriptHCpFactoryFunc(getVM(), getRecord(), cp, name->getName());
    return WUX_STAT_OK;
  }
  // Names the class does not define cannot be assigned: the interpreter's refusal is raised here
  // (the interpreter knows no status that would stop the script with it).
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    const WuxStatus status = KivQelScriptHProxy::setNamedProperty(name, value);
    // Only "not found" becomes a refusal, and other statuses pass through unchanged. The catalog
    // is not consulted, so being readable does not make an evaluator's name assignable.
    return status == WUX_STAT_NOT_FOUND ? getVM()->raiseCannotSetProperty(name, value) : status;
  }
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    // A deleted factory must not be asked for its solver, so it passes a null catalog, which the
    // iterator accepts.
    const ZovEvalList* catalog = isDeleted() ? nullptr : cpFactorySolverOf(getRecord())->getEvalList();
    result = new KivQelScriptHCpFactoryPropIterator(getVM(), catalog);
    return WUX_STAT_OK;
  }
};

namespace {

// These values index FactoryMethods and ArgCounts and are the method index that callMethod()
// receives. A new method needs the same position in all three.
enum FactoryMethod { SearchPhase, SelectSmallest, SelectLargest, SelectRandomVar, SelectRandomValue };
const char* const FactoryMethods[] = {"searchPhase",     "selectSmallest",    "selectLargest",
                                      "selectRandomVar", "selectRandomValue", nullptr};
// The least and greatest number of arguments of each method. selectSmallest, at index 1, takes one
// or two.
constexpr int ArgCounts[][2] = {{1, 3}, {1, 2}, {1, 2}, {0, 0}, {0, 0}};

// The variables of a phase: integer variables, intervals or sequences.
enum class VarKind { None, Integer, Interval, Sequence };

// The script class behind the factory. Its fixed methods take the evaluators made by
// KivQelScriptHCpFactoryFunc and turn them into selectors, then selectors and variables into
// phases. Each object made is handed to a keeper before it is wrapped, as the wrapper is not what
// releases it.
class FactoryClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return Names::CpFactory; }
  const char* const* getMethodNames() override { return FactoryMethods; }
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    // Wrapping with this proxy type is what makes the catalog's evaluators appear as properties. A
    // plain KivQelScriptHProxy would offer the class members alone.
    result = new KivQelScriptHCpFactory(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass);
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    // The index must be checked before it is used to read ArgCounts.
    if (index < 0 || index >= static_cast<int>(std::size(ArgCounts))) return WUX_STAT_NOT_FOUND;
    if (checkArgCount(name, argc, ArgCounts[index][0], ArgCounts[index][1]) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    cpFactorySolverOf(r);
    KivQelScriptContext* context = r->getContext();
    KivEnvI* env = context->getEnv();
    switch (index) {
      case SearchPhase:
        return searchPhase(context, argc, argv, result);
      case SelectSmallest:
      case SelectLargest:
        return select(context, index == SelectSmallest, argc, argv, result);
      case SelectRandomVar: {
        KivVarSelectorI* selector = KivSelectRandomVar(KivEnv(env)).getImpl();
        keep(env, selector);
        return findClass(Names::VarSelector)->wrapObject(context, selector, nullptr, result);
      }
      // Only SelectRandomValue is left here, because the index was limited to the rows of
      // ArgCounts and the other four have their own cases.
      default: {
        KivValueSelectorI* selector = KivSelectRandomValue(KivEnv(env)).getImpl();
        keep(env, selector);
        return findClass(Names::ValueSelector)->wrapObject(context, selector, nullptr, result);
      }
    }
  }

private:
  WuxStatus select(KivQelScriptContext* context, bool smallest, int argc, const WuxHValuePtr* argv,
                   WuxHValuePtr& result) {
    // The evaluator is always the last argument, and a number may stand before it. With two
    // arguments argv[0] is the number and argv[1] the evaluator, with one argv[0] is the evaluator
    // and minNumber stays unused.
    double minNumber = 0;
    if (argc == 2 && getNumArg(argv[0], minNumber) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* given = nullptr;
    if (findClass(Names::CpEval)->toRecord(argv[argc - 1], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* evaluator = static_cast<KivExtensibleRttiEnvObjectI*>(given->getObject());
    KivEnvI* env = context->getEnv();
    // The type of the evaluator decides the result: a variable evaluator gives a variable
    // selector, a value evaluator a value selector. The script uses the same method name for both.
    if (auto* var = dynamic_cast<KivIntVarEvalI*>(evaluator)) {
      const KivIntVarEval e(var);
      KivVarSelectorI* selector =
          (argc == 2 ? (smallest ? KivSelectSmallest(minNumber, e) : KivSelectLargest(minNumber, e))
                     : (smallest ? KivSelectSmallest(e) : KivSelectLargest(e)))
              .getImpl();
      keep(env, selector);
      return findClass(Names::VarSelector)->wrapObject(context, selector, nullptr, result);
    }
    const KivIntValueEval e(dynamic_cast<KivIntValueEvalI*>(evaluator));
    KivValueSelectorI* selector =
        (argc == 2 ? (smallest ? KivSelectSmallest(minNumber, e) : KivSelectLargest(minNumber, e))
                   : (smallest ? KivSelectSmallest(e) : KivSelectLargest(e)))
            .getImpl();
    keep(env, selector);
    return findClass(Names::ValueSelector)->wrapObject(context, selector, nullptr, result);
  }

  // A chooser of the selectors of an argument (one selector or a script array of them).
  template <class Chooser, class SelectorArray, class Selector, class SelectorI>
  WuxStatus chooser(KivEnvI* env, const WuxHValuePtr& value, const char* className, Chooser& out) {
    KivQelScriptSuperClass* selectors = findClass(className);
    KivQelScriptHostRecord* r = nullptr;
    // A single selector goes straight into the chooser. A script array is first copied into a
    // solver array, in order, and its first element of another class stops the work with an error.
    if (value->getType() != WUX_TYPE_ARRAY) {
      if (selectors->toRecord(value, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
      out = Chooser(Selector(static_cast<SelectorI*>(r->getObject())));
    } else {
      SelectorArray array(KivEnv(env), 0);
      // The solver array is needed only to build the chooser. The guard ends it on the error
      // return inside the loop as well as at the end.
      KivAtScopeExit release([&array] { array.end(); });
      auto* elements = value.as<WuxHArray>();
      for (unsigned i = 0; i < elements->getLength(); ++i) {
        WuxHValuePtr element;
        elements->getAt(i, element);
        if (selectors->toRecord(element, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
        array.add(Selector(static_cast<SelectorI*>(r->getObject())));
      }
      out = Chooser(array);
    }
    // Reached only when every selector was accepted, so a refused argument leaves no chooser
    // behind.
    keep(env, out.getImpl());
    return WUX_STAT_OK;
  }

  // For one value that is no variable at all, while wrongArray() refuses the argument as a whole.
  // Both name the expected "dvar" and the type found, and attach the value.
  WuxStatus wrongArgument(const WuxHValuePtr& value) {
    std::vector<WuxHValuePtr> values{value};
    return KivQelScriptRaiseMessage(vm_, nullptr, "-SCRIPTING_CP_SEARCH_PHASE_WRONG_ARG", {"dvar", typeName(value)},
                                    &values);
  }
  WuxStatus wrongArray(const WuxHValuePtr& value) {
    std::vector<WuxHValuePtr> values{value};
    return KivQelScriptRaiseMessage(vm_, nullptr, "-SCRIPTING_ARG_WRONG_ARRAY", {"dvar", typeName(value)}, &values);
  }

  // The kind of one variable object, or None.
  VarKind kindOf(const WuxHValuePtr& value) {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
    if (proxy == nullptr || proxy->isDeleted()) return VarKind::None;
    WuxHostProxyClass* c = proxy->getHostClass();
    // Subclasses count as their base. A NumVar is reported as Integer without a look at its
    // values, so variables() must still ask isIntegerValued().
    if (isSubclassOf(c, findClass(Names::NumVar))) return VarKind::Integer;
    if (isSubclassOf(c, findClass(Names::Interval))) return VarKind::Interval;
    if (isSubclassOf(c, findClass(Names::Sequence))) return VarKind::Sequence;
    return VarKind::None;
  }

  // Every element a variable object or a script array of such (at any depth, walked without
  // recursion); the first other value is refused.
  WuxStatus checkVariables(const std::vector<WuxHValuePtr>& elements) {
    // Filled in reverse, so that taking from the back follows script order. For [a, [b, c], d] the
    // values come out as a, then the inner array, whose c and b are pushed in that order, then b,
    // c, d. The error thus names the first wrong value as the script reads.
    std::vector<WuxHValuePtr> pending(elements.rbegin(), elements.rend());
    while (!pending.empty()) {
      // Taken by value, because pop_back() destroys the entry and the pushes below may move the
      // others.
      const WuxHValuePtr element = pending.back();
      pending.pop_back();
      if (element->getType() == WUX_TYPE_ARRAY) {
        auto* array = element.as<WuxHArray>();
        // Counts down with the test before the decrement, so an empty array gives no round and the
        // unsigned index does not wrap inside the loop.
        for (unsigned i = array->getLength(); i-- > 0;) {
          WuxHValuePtr inner;
          array->getAt(i, inner);
          pending.push_back(inner);
        }
      } else if (kindOf(element) == VarKind::None) {
        return wrongArgument(element);
      }
    }
    return WUX_STAT_OK;
  }

  // The variables of a phase argument, checked, with their kind; 1 with the error raised.
  WuxStatus variables(const WuxHValuePtr& value, VarKind& kind, std::vector<KivExtractableI*>& out) {
    if (KivMapI* map = cpFactoryMapOf(value)) {
      std::vector<KivQelObject> items;
      leavesOf(map, items);
      kind = VarKind::None;
      if (allIntVars(map, items)) kind = VarKind::Integer;
      // Without the variable bit both flags start false, and the && below then never touches a
      // leaf as a pointer. An empty map is neither intervals nor sequences, so it can pass only as
      // integer variables.
      bool intervals = (map->getItemType() & 1) != 0 && !items.empty();
      bool sequences = intervals;
      for (const KivQelObject& item : items) {
        intervals = intervals && dynamic_cast<KivIntervalVarI*>(extractableOf(item)) != nullptr;
        sequences = sequences && dynamic_cast<KivIntervalSequenceVarI*>(extractableOf(item)) != nullptr;
      }
      if (kind == VarKind::None) kind = intervals ? VarKind::Interval : sequences ? VarKind::Sequence : VarKind::None;
      if (kind == VarKind::None) return wrongArray(value);
      // out is filled only after the whole map has been accepted, so a refused map adds nothing to
      // it.
      for (const KivQelObject& item : items) out.push_back(extractableOf(item));
      return WUX_STAT_OK;
    }
    std::vector<WuxHValuePtr> elements;
    if (value->getType() == WUX_TYPE_ARRAY) {
      auto* array = value.as<WuxHArray>();
      for (unsigned i = 0; i < array->getLength(); ++i) {
        WuxHValuePtr element;
        array->getAt(i, element);
        elements.push_back(element);
      }
    } else {
      // A single variable is handled as an array of one element.
      elements.push_back(value);
    }
    if (checkVariables(elements) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // An empty script array passes checkVariables() but has no first element to take the kind
    // from, so it must be refused before front() is called.
    if (elements.empty()) return wrongArray(value);
    kind = kindOf(elements.front());
    for (const WuxHValuePtr& element : elements) {
      // The first element sets the kind for the rest. An integer variable followed by an interval
      // is refused, with the whole argument named and not the interval.
      if (kindOf(element) != kind) return wrongArray(value);
      auto* object =
          static_cast<KivExtractableI*>(static_cast<KivQelScriptHProxy*>(element.val())->getRecord()->object);
      if (kind == VarKind::Integer) {
        auto* var = dynamic_cast<KivNumVarI*>(object);
        if (var == nullptr || !var->isIntegerValued()) return wrongArray(value);
      }
      out.push_back(object);
    }
    return WUX_STAT_OK;
  }

  // One argument gives the variables, two the variable and value selectors, three the variables
  // followed by both selectors. With two arguments the phase is built without a list of variables.
  WuxStatus searchPhase(KivQelScriptContext* context, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    KivEnvI* env = context->getEnv();
    KivEnv handle(env);
    KivIntVarChooser varChooser;
    KivIntValueChooser valueChooser;
    if (argc >= 2) {
      // The selectors are counted from the end, which serves both forms: argv[0] and argv[1] of
      // two arguments, argv[1] and argv[2] of three. The variable selectors come first, and if
      // they are refused the value selectors are not looked at.
      if (chooser<KivIntVarChooser, KivVarSelectorArray, KivVarSelector, KivVarSelectorI>(
              env, argv[argc - 2], Names::VarSelector, varChooser) != WUX_STAT_OK ||
          chooser<KivIntValueChooser, KivValueSelectorArray, KivValueSelector, KivValueSelectorI>(
              env, argv[argc - 1], Names::ValueSelector, valueChooser) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
    }
    KivSearchPhase phase;
    if (argc == 2) {
      phase = KivSearchPhase(handle, varChooser, valueChooser);
    } else {
      VarKind kind = VarKind::None;
      std::vector<KivExtractableI*> vars;
      if (variables(argv[0], kind, vars) != WUX_STAT_OK) return WUX_STAT_ERROR;
      KivExtractableArray array(handle, 0);
      // The array is only a means to build the phase, and the guard ends it when this block is
      // left.
      KivAtScopeExit release([&array] { array.end(); });
      for (KivExtractableI* var : vars) array.add(KivExtractable(var));
      switch (kind) {
        case VarKind::Integer:
          // The typed array is a handle on the same implementation as the general one, with no
          // check of the elements here. It relies on variables() having found each of them to be
          // an integer variable.
          phase = argc == 3 ? KivSearchPhase(handle, KivIntVarArray(array.getImpl()), varChooser, valueChooser)
                            : KivSearchPhase(handle, KivIntVarArray(array.getImpl()));
          break;
        case VarKind::Interval:
          phase = KivSearchPhase(handle, KivIntervalVarArray(array.getImpl()));
          break;
        default:
          phase = KivSearchPhase(handle, KivIntervalSequenceVarArray(array.getImpl()));
          break;
      }
    }
    // Registered before wrapping, so the phase is ended with the environment even if no wrapper
    // comes about.
    keepPhase(env, phase.getImpl());
    return findClass(Names::SearchPhase)->wrapObject(context, phase.getImpl(), nullptr, result);
  }
};

}  // namespace

// The name is compared exactly, case included. Each match allocates a new class object and hands
// it to the caller, with nothing cached here.
KivQelScriptSuperClass* KivQelScriptMakeCpFactoryClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::CpFactory) == 0) return new FactoryClass(env);
  return nullptr;
}
