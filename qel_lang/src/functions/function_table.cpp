/*
 * Resolves a function name and signature of the language to a function object, making the
 * built-ins of a name only when that name is first needed. A process-wide index sorts the registry
 * rows by name; a table's overloads() takes the span of a name from it and fills the table's map,
 * which find() then searches in order. Lookups through find() and contains() go to the root of the
 * parent chain, while add() and getMap() work on the table they are called on. The table is kept
 * as a property of its environment and made on first request.
 */
#include "kivqel/private/function_table.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

KIV_RTTI_DEFINE(KivQelFunctionTable, KivDestroyableI)

namespace {

constexpr const char* TableProperty = "KivQelFunctionTable";
constexpr KivInt Buckets = 31;

// The keys of a string table, sorted by byte value.
template <class Table>
std::vector<const char*> sortedKeys(const Table& table) {
  std::vector<const char*> keys;
  for (typename Table::Iterator it(table); it; ++it) keys.push_back(it.getKey());
  std::sort(keys.begin(), keys.end(), [](const char* a, const char* b) { return std::string(a) < std::string(b); });
  return keys;
}

// The rows of the registry sorted by language name, each name's rows in registry order: made once for
// the process, so that an environment makes only the built-ins its models call.
using RowSpan = std::pair<const KivQelFunctionRow* const*, const KivQelFunctionRow* const*>;

const std::vector<const KivQelFunctionRow*>& rowsByName() {
  // Initialised once, on the first call, and then only read. The pointers refer into the registry
  // array itself, so no row is copied.
  static const std::vector<const KivQelFunctionRow*> rows = [] {
    KivInt count = 0;
    const KivQelFunctionRow* row = KivQelFunctionRows(&count);
    std::vector<const KivQelFunctionRow*> sorted;
    sorted.reserve(static_cast<std::size_t>(count));
    for (KivInt i = 0; i < count; ++i) sorted.push_back(&row[i]);
    // The sort has to be stable: KivQelFunctionMap::find returns the first overload that accepts,
    // so rows of equal name must keep their registry order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KivQelFunctionRow* a, const KivQelFunctionRow* b) {
      return std::strcmp(a->name, b->name) < 0;
    });
    return sorted;
  }();
  return rows;
}

// The rows of a name; an empty span for a name no built-in has.
RowSpan builtinRows(const char* name) {
  // Binary search over the sorted index: with names a, b, b, c the key b gives the span from
  // position 1 up to 3, and a name that is absent gives two equal pointers.
  const std::vector<const KivQelFunctionRow*>& rows = rowsByName();
  if (name == nullptr) return {rows.data(), rows.data()};
  struct ByName {
    // equal_range compares row with key and key with row, so both operand orders are needed, and
    // both must use the strcmp order of the sort.
    bool operator()(const KivQelFunctionRow* row, const char* key) const { return std::strcmp(row->name, key) < 0; }
    bool operator()(const char* key, const KivQelFunctionRow* row) const { return std::strcmp(key, row->name) < 0; }
  };
  auto [first, last] = std::equal_range(rows.begin(), rows.end(), name, ByName{});
  return {rows.data() + (first - rows.begin()), rows.data() + (last - rows.begin())};
}

}  // namespace

KivQelFunctionMap::KivQelFunctionMap(KivEnvI* env) : KivStringHashTable<KivQelOverloads*>(env, Buckets), env_(env) {}

// The map owns the functions given to add as well as the overload lists, so a function may be
// added to one map only.
KivQelFunctionMap::~KivQelFunctionMap() {
  for (Iterator it(*this); it; ++it) {
    KivQelOverloads* overloads = it.getValue();
    for (KivInt i = 0; i < overloads->getCount(); ++i) delete (*overloads)[i];
    delete overloads;
  }
}

void KivQelFunctionMap::add(const KivQelFunction* function) {
  KivQelOverloads* overloads = nullptr;
  // lookup returns 0 when the name is found; another result means this is the first function of
  // the name and its list must be made.
  if (lookup(function->getName(), overloads) != 0) {
    overloads = new (env_) KivQelOverloads(env_);
    KivStringHashTable<KivQelOverloads*>::add(function->getName(), overloads);
  }
  overloads->add(function);
}

const KivQelOverloads* KivQelFunctionMap::getOverloads(const char* name) const {
  KivQelOverloads* overloads = nullptr;
  return lookup(name, overloads) == 0 ? overloads : nullptr;
}

const KivQelFunction* KivQelFunctionMap::find(const KivQelFunctionId& id) const {
  const KivQelOverloads* overloads = getOverloads(id.getName());
  if (overloads == nullptr) return nullptr;
  for (KivInt i = 0; i < overloads->getCount(); ++i) {
    const KivQelFunction* f = (*overloads)[i];
    if (f->getSignature().accepts(id.getSignature())) return f;
  }
  return nullptr;
}

KivQelFunctionIdSet::KivQelFunctionIdSet(KivEnvI* env)
    : KivStringHashTable<SimpleArrayPtrI<KivQelFunctionId>*>(env, Buckets), env_(env) {}

KivQelFunctionIdSet::~KivQelFunctionIdSet() {
  for (Iterator it(*this); it; ++it) {
    SimpleArrayPtrI<KivQelFunctionId>* ids = it.getValue();
    for (KivInt i = 0; i < ids->getCount(); ++i) delete (*ids)[i];
    delete ids;
  }
}

// Takes over the id, which the destructor deletes. Ids of one name share a list, and duplicates
// are not filtered out.
void KivQelFunctionIdSet::add(KivQelFunctionId* id) {
  SimpleArrayPtrI<KivQelFunctionId>* ids = nullptr;
  if (lookup(id->getName(), ids) != 0) {
    ids = new (env_) SimpleArrayPtrI<KivQelFunctionId>(env_);
    KivStringHashTable<SimpleArrayPtrI<KivQelFunctionId>*>::add(id->getName(), ids);
  }
  ids->add(id);
}

bool KivQelFunctionIdSet::containsMatch(const KivQelFunctionId& id) const {
  SimpleArrayPtrI<KivQelFunctionId>* ids = nullptr;
  if (lookup(id.getName(), ids) != 0) return false;
  for (KivInt i = 0; i < ids->getCount(); ++i)
    if ((*ids)[i]->getSignature().accepts(id.getSignature())) return true;
  return false;
}

void KivQelDumpHeading(std::ostream& out, const char* title, const char* mark) {
  out << "------- " << title << " " << mark << " " << std::endl;
}

void KivQelFunctionIdSet::dump(std::ostream& out, const char* title) const {
  KivQelDumpHeading(out, title, "Start");
  // Sorted names make the dump independent of the iteration order of the hash table.
  for (const char* name : sortedKeys(*this)) {
    SimpleArrayPtrI<KivQelFunctionId>* ids = nullptr;
    lookup(name, ids);
    for (KivInt i = 0; i < ids->getCount(); ++i) out << "  " << (*ids)[i]->toString() << std::endl;
  }
  KivQelDumpHeading(out, title, "Done");
}

KivQelFunctionNameSet::KivQelFunctionNameSet(KivEnvI* env) : KivStringHashTable<KivInt>(env, Buckets) {}

KivQelFunctionNameSet::~KivQelFunctionNameSet() = default;

bool KivQelFunctionNameSet::contains(const char* name) const {
  KivInt value = 0;
  // A name stored with value 0 counts as absent.
  return lookup(name, value) == 0 && value != 0;
}

KivQelFunctionTable::KivQelFunctionTable(KivEnvI* env) : KivDestroyableI(env) {
  map_ = new (env->getAllocator()) KivQelFunctionMap(env);
  auto* transition = new (env) KivQelTransitionTupleType(env);
  transition->addComponent(&KivQelTypeInt, "from", false);
  transition->addComponent(&KivQelTypeInt, "to", false);
  transition->addComponent(&KivQelTypeInt, "transition", false);
  transition->close();
  transitionSetType_ = new (env) KivQelTransitionSetType(env, transition);
  transitionTuple_ = transition;
}

KivQelFunctionTable::~KivQelFunctionTable() {
  // The property is removed only while it still names this table, so a table made apart from
  // KivQelGetFunctionTable leaves the registered one in place.
  if (!env_->isEnding() && env_->hasProperty(TableProperty) && env_->getAnyProperty(TableProperty) == this)
    env_->removeProperty(TableProperty);
  delete map_;
  delete defaultContext_;
  delete evalContext_;
  delete sorvoContext_;
  delete cpContext_;
  delete postEvalContext_;
  delete transitionSetType_;
  delete transitionTuple_;
}

template <class Context>
KivQelFunctionContext* KivQelFunctionTable::context(KivQelFunctionContext*& slot) const {
  // Made on first use and kept in the slot, which the destructor deletes. The context takes a
  // non-const table, hence the const_cast in a const method.
  if (slot == nullptr) slot = new (env_) Context(const_cast<KivQelFunctionTable*>(this));
  return slot;
}

KivQelFunctionContext* KivQelFunctionTable::getDefaultContext() const {
  return context<DefaultFunctionContext>(defaultContext_);
}
KivQelFunctionContext* KivQelFunctionTable::getEvalContext() const {
  return context<EvalFunctionContext>(evalContext_);
}
KivQelFunctionContext* KivQelFunctionTable::getPostEvalContext() const {
  return context<PostEvalFunctionContext>(postEvalContext_);
}
KivQelFunctionContext* KivQelFunctionTable::getSorvoContext() const {
  return context<SorvoFunctionContext>(sorvoContext_);
}
KivQelFunctionContext* KivQelFunctionTable::getCpContext() const { return context<CpFunctionContext>(cpContext_); }

const KivQelFunctionTable* KivQelFunctionTable::root() const {
  const KivQelFunctionTable* table = this;
  while (table->parent_ != nullptr) table = table->parent_;
  return table;
}

// Although const, this may fill the map: the first request for a name makes all its built-in rows
// at once, in registry order, and later requests find the list. Null means that neither a function
// in this map nor a built-in has the name.
const KivQelOverloads* KivQelFunctionTable::overloads(const char* name) const {
  if (const KivQelOverloads* made = map_->getOverloads(name)) return made;
  const RowSpan rows = builtinRows(name);
  if (rows.first == rows.second) return nullptr;
  for (auto row = rows.first; row != rows.second; ++row) map_->add(new (env_) KivQelBuiltinFunction(env_, **row));
  return map_->getOverloads(name);
}

const KivQelFunctionMap& KivQelFunctionTable::getMap() const {
  KivInt count = 0;
  const KivQelFunctionRow* rows = KivQelFunctionRows(&count);
  // Brings the built-ins of the whole registry into the map before it is handed out; a name with
  // several rows is made at its first row and merely found at the others.
  for (KivInt i = 0; i < count; ++i) overloads(rows[i].name);
  return *map_;
}

void KivQelFunctionTable::add(const KivQelFunction* function) {
  // The built-ins of the name come first, as when every built-in is made up front.
  overloads(function->getName());
  map_->add(function);
}

const KivQelFunction* KivQelFunctionTable::find(const KivQelFunctionId& id) const {
  const KivQelFunctionTable* table = root();
  // overloads must run before the map is searched, since the built-ins of the name may not have
  // been made yet.
  return table->overloads(id.getName()) != nullptr ? table->map_->find(id) : nullptr;
}

bool KivQelFunctionTable::contains(const char* name) const {
  const KivQelFunctionTable* table = root();
  // Answers from the index without making a function.
  const RowSpan rows = builtinRows(name);
  return table->map_->getOverloads(name) != nullptr || rows.first != rows.second;
}

KivQelFunctionTable* KivQelGetFunctionTable(KivEnvI* env) {
  if (env->hasProperty(TableProperty)) return static_cast<KivQelFunctionTable*>(env->getAnyProperty(TableProperty));
  auto* table = new (env) KivQelFunctionTable(env);
  env->setAnyProperty(TableProperty, table);
  return table;
}
