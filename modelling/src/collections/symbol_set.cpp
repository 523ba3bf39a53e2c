#include "kiv/symbol_set.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kiv/sorted_set.h"

namespace {

constexpr const char* EmptySet = "Using empty KivSet handle.";

KivAnySetI* markSymbols(KivAnySetI* set) {
  if (set) set->setElementKind(KivDataTypeSymbolSet);
  return set;
}

const char* textOf(KivAny element) { return KivSymbol(static_cast<KivSymbolI*>(element)).getName(); }

}  // namespace

// ==== set handle over symbols =====================================================================

KivHandleSet<KivSymbol, KivSymbolI>::KivHandleSet(KivAnySetI* impl) : KivAnyCollection(impl) {}

KivHandleSet<KivSymbol, KivSymbolI>::KivHandleSet(const KivEnv& env, bool withIndex)
    : KivAnyCollection(new (env.getImpl()) KivAnySetI(env.getImpl(), withIndex)) {}

KivHandleSet<KivSymbol, KivSymbolI>::KivHandleSet(const KivEnv& env, const KivAnySetI* source)
    : KivAnyCollection(new (env.getImpl()) KivAnySetI(env.getImpl(), *source)) {}

KivHandleSet<KivSymbol, KivSymbolI>::~KivHandleSet() = default;

KivAnySetI* KivHandleSet<KivSymbol, KivSymbolI>::getImpl() const { return static_cast<KivAnySetI*>(impl_); }

KivAnySetI* KivHandleSet<KivSymbol, KivSymbolI>::checkedSet() const {
  if (!impl_) throw KivEmptyHandleException(EmptySet);
  return getImpl();
}

bool KivHandleSet<KivSymbol, KivSymbolI>::contains(KivSymbol symbol) const {
  return checkedSet()->contains(symbol.getImpl());
}

void KivHandleSet<KivSymbol, KivSymbolI>::add(const KivHandleSet& set) const { checkedSet()->addAll(set.getImpl()); }

void KivHandleSet<KivSymbol, KivSymbolI>::intersect(const KivHandleSet& set) const {
  checkedSet()->setIntersection(set.getImpl());
}

void KivHandleSet<KivSymbol, KivSymbolI>::display(std::ostream& os) const {
  KivAnySetI* set = checkedSet();
  os << "[ ";
  for (KivInt i = 0, n = set->getSize(); i < n; ++i) os << textOf(set->getAnyValue(i)) << " ";
  os << "]";
}

// ==== symbol set handle ===========================================================================

KivSymbolSet::Iterator::Iterator(const KivSymbolSet& set)
    : KivAnyDefaultDataIterator(set.getImpl() ? set.getImpl()->getEnv()->getAllocator() : nullptr, set.getImpl()) {
  reset();
}

KivSymbolSet::Iterator::~Iterator() = default;

KivSymbolSet::KivSymbolSet(KivAnySetI* impl) : KivHandleSet(markSymbols(impl)) {}

KivSymbolSet::KivSymbolSet(const KivEnv& env, bool withIndex) : KivHandleSet(env, withIndex) { markSymbols(getImpl()); }

KivSymbolSet::KivSymbolSet(const KivEnv& env, KivSymbolSet source) : KivHandleSet(env, source.checkedSet()) {
  markSymbols(getImpl());
}

KivSymbolSet::KivSymbolSet(const KivEnv& env, const KivAnyArray& symbols, bool withIndex)
    : KivHandleSet(env, withIndex) {
  markSymbols(getImpl());
  KivInt n = symbols.isEmpty() ? 0 : symbols.getSize();
  for (KivInt i = 0; i < n; ++i) getImpl()->add(symbols[i]);
}

static KivAnySetI* newSymbolSet(KivEnvI* env, std::int32_t sortKind) {
  if (sortKind == 10) return new (env) KivAnySetI(env, true);
  if (sortKind == 11) return new (env) KivAscSortedSymbolSetI(env);
  return new (env) KivDescSortedSymbolSetI(env);
}

KivSymbolSet::KivSymbolSet(const KivEnv& env, std::int32_t sortKind)
    : KivHandleSet(markSymbols(newSymbolSet(env.getImpl(), sortKind))) {}

static KivAnySetI* differenceOf(const KivSymbolSet& a, const KivSymbolSet& b) {
  if (a.isEmpty() || b.isEmpty()) throw KivEmptyHandleException("Using empty KivSymbolSet handle.");
  return a.getImpl()->makeDifference(a.getImpl(), b.getImpl());
}

KivSymbolSet::KivSymbolSet(KivSymbolSet a, KivSymbolSet b) : KivHandleSet(markSymbols(differenceOf(a, b))) {}

KivSymbolSet::~KivSymbolSet() = default;

KivAnySetI* KivSymbolSet::checkedByName() const {
  if (!impl_) throw KivEmptyHandleException("KivSymbolSet: Using empty handle");
  return getImpl();
}

void KivSymbolSet::add(const char* name) const {
  KivAnySetI* set = checkedByName();
  set->add(set->getEnv()->makeSymbol(name));
}

bool KivSymbolSet::contains(const char* name) const {
  KivAnySetI* set = checkedByName();
  KivEnvI* env = set->getEnv();
  if (!env->symbolTableHas(name)) return false;
  return set->contains(env->makeSymbol(name));
}

void KivSymbolSet::remove(const char* name) const {
  KivAnySetI* set = checkedByName();
  set->remove(set->getEnv()->makeSymbol(name));
}

void KivSymbolSet::display(std::ostream& os) const {
  KivAnySetI* set = checkedSet();
  os << "[";
  for (KivInt i = 0, n = set->getSize(); i < n; ++i) {
    if (i > 0) os << ", ";
    os << textOf(set->getAnyValue(i));
  }
  os << "]";
}

std::ostream& operator<<(std::ostream& os, const KivHandleSet<KivSymbol, KivSymbolI>& set) {
  set.display(os);
  return os;
}

std::ostream& operator<<(std::ostream& os, const KivSymbolSet& set) {
  set.display(os);
  return os;
}
