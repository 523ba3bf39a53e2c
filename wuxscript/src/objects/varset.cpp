/*
 * Stores local variables in an array of values, while a separate map from names to slot numbers
 * says where each one lives. Reads and writes go through slotOf and then touch the array directly.
 * The basic set has a fixed collection of names; the extensible one owns its array and grows it
 * when given a new name map. Environments link such scopes into a chain that is searched from the
 * inside out.
 */
#include "wuxscript/varset.h"

#include "wuxscript/environment.h"
#include "wuxscript/iterators.h"
#include "wuxscript/objects.h"
#include "wuxscript/vm.h"

void WuxHVarSet::markReferences(WuxRefVisitor& visitor) {
  visitor.visit(names_);
  for (int i = 0; i < count_; ++i) visitor.visit(values_[i]);
}

int WuxHVarSet::slotOf(WuxHSymbol* name) {
  int i = names()->getIndex(name);
  // The map may name more slots than the array has: with count_ at 3, index 3 becomes -1 and
  // counts as not found.
  return i < count_ ? i : -1;
}

WuxStatus WuxHVarSet::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  int i = slotOf(name);
  if (i < 0) return WUX_STAT_NOT_FOUND;
  result = values_[i];
  return WUX_STAT_OK;
}

WuxStatus WuxHVarSet::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  int i = slotOf(name);
  if (i < 0) return WUX_STAT_NOT_FOUND;
  values_[i] = value;
  return WUX_STAT_OK;
}

WuxStatus WuxHVarSet::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  int i = slotOf(name);
  // Unlike a symbol map, a variable set cannot gain a name by putting it, so an unknown name is an
  // error rather than a new entry.
  if (i < 0) return getVM()->raise(RT_CANNOT_ADD_LOCAL_VAR);
  values_[i] = value;
  return WUX_STAT_OK;
}

WuxStatus WuxHVarSet::deleteNamedProperty(WuxHSymbol* name) {
  if (slotOf(name) < 0) return WUX_STAT_NOT_FOUND;
  return getVM()->raiseCannotDeleteLocal();
}

WuxStatus WuxHVarSet::getPropertyIterator(WuxHValuePtr& result) { return names()->getPropertyIterator(result); }

WuxHExtensibleVarSet::WuxHExtensibleVarSet(WuxVM* vm, const WuxHValuePtr& names, int count)
    : WuxHVarSet(vm, names, new WuxHValuePtr[count > 0 ? count : 1], count) {
  for (int i = 0; i < count_; ++i) values_[i] = vm->undefinedValue();
}

WuxHExtensibleVarSet::~WuxHExtensibleVarSet() { delete[] values_; }

void WuxHExtensibleVarSet::resize(int n) {
  auto* values = new WuxHValuePtr[n > 0 ? n : 1];
  // Going from 2 to 4 slots moves values 0 and 1 across and fills 2 and 3 with undefined;
  // shrinking drops the values past n.
  for (int i = 0; i < n; ++i) values[i] = i < count_ ? std::move(values_[i]) : getVM()->undefinedValue();
  WuxHValuePtr* old = values_;
  values_ = values;
  count_ = n;
  // The old array goes last, so destructors run by this line already see the new array and count.
  delete[] old;
}

void WuxHExtensibleVarSet::addVariable(const WuxHValuePtr& names) {
  // Values keep their slots, so the new map must give the old names their old numbers. It has to
  // be stored before resize, whose size is taken from it.
  names_ = names;
  resize(this->names()->table().size());
}

WuxHValuePtr* WuxHVarSetEnvironment::getThisRef() { return getScope().as<WuxHVarSet>()->values(); }

WuxStatus WuxHEnvironment::lookupChain(WuxHEnvironment* env, WuxHSymbol* name, WuxHValuePtr& result) {
  for (; env; env = env->getParent().as<WuxHEnvironment>()) {
    WuxStatus s = env->getScope()->getNamedProperty(name, result);
    // An error in an inner scope ends the search too, so it is not masked by an outer variable of
    // the same name.
    if (s != WUX_STAT_NOT_FOUND) return s;
  }
  return WUX_STAT_NOT_FOUND;
}
