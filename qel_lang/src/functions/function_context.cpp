/*
 * Decides which function overloads a context admits, from a registry compiled into static tables.
 * A context just notes its masks when it is built; the registry's overloads become function ids
 * later, for one name through readEntriesOf or for all remaining names through readAllEntries. An
 * explicitly allowed overload wins over a denied name, a denied name or overload is refused, and
 * what is not listed is admitted. The evaluation, post-evaluation, SORVO and CP contexts differ in
 * their masks and in their answers about decision types, array indexes and the use of decisions.
 */
#include "kivqel/private/function_context.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "kiv/env.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/type.h"

namespace {

// Which contexts an entry of the registry file speaks for.
enum ContextMask : int { Eval = 1, Sorvo = 2, Cp = 4, PostEval = 8, Engine = Sorvo | Cp };
enum EntrySet : int { Allowed, Denied };

// Denies a name as a whole, whatever the argument types, except for overloads that are explicitly
// allowed.
struct DeniedName {
  const char* name;
  // ContextMask bits; Engine is 2 | 4 = 6, so an entry carrying it counts for both SORVO and CP.
  int contexts;
};

// Allows or denies a single overload, whose argument types are written as a text for
// KivQelParseSignature.
struct ContextEntry {
  int contexts;
  EntrySet set;
  const char* name;
  const char* argumentTypes;
};

#include "functions/function_registry.def"

constexpr DeniedName DeniedNames[] = {
#define KIV_QEL_DENIED_NAME(name, contexts) {name, contexts},
    KIV_QEL_DENIED_NAMES(KIV_QEL_DENIED_NAME)
#undef KIV_QEL_DENIED_NAME
};

constexpr ContextEntry ContextEntries[] = {
#define KIV_QEL_CONTEXT_ENTRY(context, set, name, types) {context, set, name, types},
    KIV_QEL_CONTEXT_ENTRIES(KIV_QEL_CONTEXT_ENTRY)
#undef KIV_QEL_CONTEXT_ENTRY
};

// The positions of a table's entries sorted by name in byte order, those of one name in the table's
// order: worked out by the compiler (a stable insertion sort), so that no environment nor process
// pays for it, and a name's entries are then found by halving.
template <class Entry, std::size_t N>
constexpr std::array<std::uint16_t, N> orderByName(const Entry (&entries)[N]) {
  // Positions are stored in 16 bits, so a larger table must not compile.
  static_assert(N <= UINT16_MAX);
  std::array<std::uint16_t, N> order{};
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t j = i;
    // The strict comparison stops at an equal name, which keeps entries of one name in table
    // order. For the names b, a, b the order grows from [0] to [1, 0] and then to [1, 0, 2].
    for (; j > 0 && std::string_view(entries[i].name) < std::string_view(entries[order[j - 1]].name); --j)
      order[j] = order[j - 1];
    order[j] = static_cast<std::uint16_t>(i);
  }
  return order;
}

constexpr auto DeniedByName = orderByName(DeniedNames);
constexpr auto EntriesByName = orderByName(ContextEntries);

// Calls visit on each entry of that name, in the table's order.
template <class Entry, std::size_t N, class Visit>
void forEachNamed(const Entry (&entries)[N], const std::array<std::uint16_t, N>& order, const char* name,
                  Visit&& visit) {
  // The search must order names as orderByName did; strcmp and string_view both compare bytes as
  // unsigned. It lands on the first entry of the name, and the loop below goes on while the name
  // stays the same.
  auto it = std::lower_bound(order.begin(), order.end(), name, [&entries](std::uint16_t i, const char* key) {
    return std::strcmp(entries[i].name, key) < 0;
  });
  for (; it != order.end() && std::strcmp(entries[*it].name, name) == 0; ++it) visit(entries[*it]);
}

void addEntry(KivQelFunctionIdSet& allowed, KivQelFunctionIdSet& denied, KivEnvI* env, const ContextEntry& e) {
  auto* id = new (env) KivQelFunctionId(
      env, e.name, [&e](KivQelSignature& signature) { KivQelParseSignature(signature, e.argumentTypes); });
  (e.set == Allowed ? allowed : denied).add(id);
}

// Adds the registry's overloads for the contexts of the mask to the sets, in the registry's order:
// those of that name, or all but those of the names already read (null for all).
void addEntries(KivQelFunctionIdSet& allowed, KivQelFunctionIdSet& denied, KivEnvI* env, int mask, const char* name,
                const KivQelFunctionNameSet* namesRead) {
  // A given name is looked up by halving and namesRead is not consulted; the caller has already
  // checked it.
  if (name != nullptr) {
    forEachNamed(ContextEntries, EntriesByName, name, [&](const ContextEntry& e) {
      if ((e.contexts & mask) != 0) addEntry(allowed, denied, env, e);
    });
    return;
  }
  // The full pass leaves out names that were read one by one before, so their overloads are not
  // added a second time.
  for (const ContextEntry& e : ContextEntries)
    if ((e.contexts & mask) != 0 && (namesRead == nullptr || !namesRead->contains(e.name)))
      addEntry(allowed, denied, env, e);
}

// A null type counts as no decision type.
bool isDecisionType(const KivQelType* type) { return type != nullptr && type->isDecisionVariable(); }

}  // namespace

KivQelFunctionContext::KivQelFunctionContext(const char* name, KivQelFunctionTable* table)
    : KivEnvObjectI(table->getEnv()),
      name_(table->getEnv()->intern(name)),
      table_(table),
      allowed_(new (table->getEnv()->getAllocator()) KivQelFunctionIdSet(table->getEnv())),
      denied_(new (table->getEnv()->getAllocator()) KivQelFunctionIdSet(table->getEnv())) {}

KivQelFunctionContext::~KivQelFunctionContext() {
  // Still null when no name was ever read singly; delete accepts that.
  delete namesRead_;
  delete denied_;
  delete allowed_;
}

// There are two slots, and zero marks a free one: the first call fills slot 0, any later call slot
// 1, so a third mask would replace the second. Call it before any name is read, because names
// already in namesRead_ are not read again for a mask added later.
void KivQelFunctionContext::takeRegistryEntries(int mask) {
  masks_[masks_[0] == 0 ? 0 : 1] = mask;
  allRead_ = false;
}

// Const for callers although it fills the sets: they serve as a cache that grows by one name at a
// time.
void KivQelFunctionContext::readEntriesOf(const char* name) const {
  if (allRead_) return;
  KivEnvI* env = getEnv();
  if (namesRead_ == nullptr) namesRead_ = new (env->getAllocator()) KivQelFunctionNameSet(env);
  if (namesRead_->contains(name)) return;
  for (int mask : masks_)
    if (mask != 0) addEntries(*allowed_, *denied_, env, mask, name, nullptr);
  // Recorded even when the registry has no entry for the name, so that asking again returns at
  // once.
  namesRead_->add(env->intern(name));
}

void KivQelFunctionContext::readAllEntries() const {
  if (allRead_) return;
  allRead_ = true;
  for (int mask : masks_)
    if (mask != 0) addEntries(*allowed_, *denied_, getEnv(), mask, nullptr, namesRead_);
}

// Works on the static table and needs no ids. Both masks are merged, and one shared bit is enough
// to deny: with masks 1 and 8 the test is against 9.
bool KivQelFunctionContext::deniesName(const char* name) const {
  const int mask = masks_[0] | masks_[1];
  bool denied = false;
  if (mask != 0)
    forEachNamed(DeniedNames, DeniedByName, name,
                 [&](const DeniedName& d) { denied = denied || (d.contexts & mask) != 0; });
  return denied;
}

void KivQelFunctionContext::dumpDeniedNames(std::ostream& out, const char* title) const {
  const int mask = masks_[0] | masks_[1];
  KivQelDumpHeading(out, title, "Start");
  const char* last = nullptr;
  for (std::uint16_t i : DeniedByName) {
    const DeniedName& d = DeniedNames[i];
    // Entries of one name are neighbours in DeniedByName, so comparing with the last printed name
    // is enough to print each name once.
    if ((d.contexts & mask) == 0 || (last != nullptr && std::strcmp(last, d.name) == 0)) continue;
    out << "  " << d.name << std::endl;
    last = d.name;
  }
  KivQelDumpHeading(out, title, "Done");
}

// Being allowed is not enough: the function table must also know the overload, since unlisted ids
// pass isAllowed.
bool KivQelFunctionContext::accepts(const KivQelFunctionId& id) const {
  return isAllowed(id) && table_->find(id) != nullptr;
}

DefaultFunctionContext::~DefaultFunctionContext() = default;
bool DefaultFunctionContext::isAllowed(const KivQelFunctionId&) const { return true; }
bool DefaultFunctionContext::supportsDecisionType(const KivQelType*) const { return false; }
bool DefaultFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType*) const { return true; }
bool DefaultFunctionContext::allowsDecisionUse() const { return false; }

std::ostream& DefaultFunctionContext::print(std::ostream& out) const {
  return out << "FunctionContext " << getName() << std::endl;
}

DefinedFunctionContext::~DefinedFunctionContext() = default;

// The order of the tests carries the rule: the allowed overloads come first, so that one overload
// can be admitted although its whole name is denied. An id that no list mentions falls through to
// the default, which accepts it.
bool DefinedFunctionContext::isAllowed(const KivQelFunctionId& id) const {
  if (allowedOf(id.getName()).containsMatch(id)) return true;
  if (deniesName(id.getName())) return false;
  if (deniedOf(id.getName()).containsMatch(id)) return false;
  return DefaultFunctionContext::isAllowed(id);
}

std::ostream& DefinedFunctionContext::print(std::ostream& out) const {
  out << "----- FunctionContext START " << getName() << std::endl;
  DefaultFunctionContext::print(out);
  denied().dump(out, "denied");
  dumpDeniedNames(out, "denied names");
  allowed().dump(out, "allowed");
  return out << "----- FunctionContext DONE  " << getName() << std::endl;
}

EvalFunctionContext::EvalFunctionContext(const char* name, KivQelFunctionTable* table)
    : DefinedFunctionContext(name, table) {
  takeRegistryEntries(Eval);
}

EvalFunctionContext::~EvalFunctionContext() = default;
bool EvalFunctionContext::supportsDecisionType(const KivQelType*) const { return false; }
bool EvalFunctionContext::allowsDecisionUse() const { return false; }

// The base constructor has already taken the Eval mask into slot 0, so PostEval goes into slot 1
// and the entries of both contexts apply.
PostEvalFunctionContext::PostEvalFunctionContext(KivQelFunctionTable* table) : EvalFunctionContext("POSTEVAL", table) {
  takeRegistryEntries(PostEval);
}

PostEvalFunctionContext::~PostEvalFunctionContext() = default;
// Decisions may be used here, although supportsDecisionType, inherited from the evaluation
// context, still answers false.
bool PostEvalFunctionContext::allowsDecisionUse() const { return true; }

SorvoFunctionContext::SorvoFunctionContext(KivQelFunctionTable* table) : DefinedFunctionContext("SORVO", table) {
  takeRegistryEntries(Sorvo);
}

SorvoFunctionContext::~SorvoFunctionContext() = default;
bool SorvoFunctionContext::supportsDecisionType(const KivQelType*) const { return true; }
// The index alone decides, not the array type: SORVO refuses an index of decision type, whereas CP
// takes any index.
bool SorvoFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType* indexType) const {
  return !isDecisionType(indexType);
}
bool SorvoFunctionContext::allowsDecisionUse() const { return true; }

CpFunctionContext::CpFunctionContext(KivQelFunctionTable* table) : DefinedFunctionContext("CP", table) {
  takeRegistryEntries(Cp);
}

CpFunctionContext::~CpFunctionContext() = default;
// Reads the type without a null test, so the caller must pass one.
bool CpFunctionContext::supportsDecisionType(const KivQelType* type) const {
  return type->isInt() || type->isInterval() || type->isSequence();
}
bool CpFunctionContext::allowsArrayIndex(const KivQelType*, const KivQelType*) const { return true; }
bool CpFunctionContext::allowsDecisionUse() const { return true; }
