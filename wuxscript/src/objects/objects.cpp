/*
 * Finds, changes and lists named properties on three kinds of holder: a symbol table, an object
 * with a prototype behind it, and a pair of objects seen as one. The layers cooperate through the
 * status: WUX_STAT_NOT_FOUND lets a caller try the next holder, while any other status, errors
 * included, ends the search. Setting changes only a name that exists, whereas putting may also
 * create it. Listings are built by chaining the holders' iterators and filtering out repeated
 * names.
 */
#include "wuxscript/objects.h"

#include <ostream>

#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

// ---- symbol maps

WuxStatus WuxHSymbolMap::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  int i = table_.find(name);
  if (i < 0) return WUX_STAT_NOT_FOUND;
  result = table_[i].value;
  return WUX_STAT_OK;
}

WuxStatus WuxHSymbolMap::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  int i = table_.find(name);
  if (i < 0) return WUX_STAT_NOT_FOUND;
  table_[i].value = value;
  return WUX_STAT_OK;
}

WuxStatus WuxHSymbolMap::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  WuxHValuePtr keep(value);  // the value may be held only by the entry being replaced
  table_[table_.insert(name)].value = keep;
  return WUX_STAT_OK;
}

WuxStatus WuxHSymbolMap::deleteNamedProperty(WuxHSymbol* name) {
  return table_.remove(name) ? WUX_STAT_OK : WUX_STAT_NOT_FOUND;
}

WuxStatus WuxHSymbolMap::getPropertyIterator(WuxHValuePtr& result) {
  // The names are copied into an array up front, so entries added or deleted later do not disturb
  // an iteration already running.
  auto names = std::make_unique<WuxHValuePtrArray>(table_.size());
  for (int i = 0; i < table_.size(); ++i) table_[i].key.as<WuxHSymbol>()->makeString((*names)[i]);
  result = new WuxHValueArrayIterator(getVM(), std::move(names));
  return WUX_STAT_OK;
}

// Reads the stored value as a slot number, dropping any fraction, so 2.0 gives 2. A missing name,
// a null value and a value that does not convert to a number all give -1.
int WuxHSymbolMap::getIndex(WuxHSymbol* name) {
  int i = table_.find(name);
  if (i < 0) return -1;
  double x = 0;
  if (!table_[i].value || table_[i].value->toNumber(x) != WUX_STAT_OK) return -1;
  return static_cast<int>(x);
}

// Two entries come out in the form [[key, value],[key, value]], with NULL standing for an entry
// that has no value.
void WuxHSymbolMap::printContents(std::ostream& out) {
  out << "[";
  for (int i = 0; i < table_.size(); ++i) {
    if (i > 0) out << ",";
    out << "[";
    table_[i].key.get()->print(out, false);
    out << ", ";
    if (table_[i].value) {
      table_[i].value.get()->print(out, false);
    } else {
      out << "NULL";
    }
    out << "]";
  }
  out << "]";
}

// ---- standard objects

WuxHStdObject::WuxHStdObject(WuxVM* vm, const WuxHValuePtr& prototype)
    : WuxHObject(vm), prototype_(prototype), members_(WuxMakeMemberMap(vm)) {}

void WuxHStdObject::markReferences(WuxRefVisitor& visitor) {
  visitor.visit(prototype_);
  visitor.visit(members_);
}

WuxStatus WuxHStdObject::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  WuxStatus s = members()->getNamedProperty(name, result);
  if (s != WUX_STAT_NOT_FOUND) return s;
  if (!prototype_) return WUX_STAT_NOT_FOUND;
  // The prototype runs its own lookup, so a chain of standard objects is walked one link at a time
  // until a name is found or a link has no prototype.
  return prototype_->getNamedProperty(name, result);
}

WuxStatus WuxHStdObject::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  // Prototypes are not consulted when writing: a name that is only inherited answers
  // WUX_STAT_NOT_FOUND here, and putting it creates an own member that hides the inherited one.
  return members()->setNamedProperty(name, value);
}

WuxStatus WuxHStdObject::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  return members()->putNamedProperty(name, value);
}

WuxStatus WuxHStdObject::deleteNamedProperty(WuxHSymbol* name) { return members()->deleteNamedProperty(name); }

WuxStatus WuxHStdObject::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  WuxHValuePtr own, inherited;
  WuxStatus s = members()->getPropertyIterator(own);
  if (s != WUX_STAT_OK) return s;
  if (prototype_) {
    // The prototype's iterator already covers its own prototypes, so two halves are enough for a
    // chain of any length.
    s = prototype_->getPropertyIterator(inherited);
    if (s != WUX_STAT_OK) return s;
  } else {
    WuxMakeEmptyIterator(vm, inherited);
  }
  WuxHValuePtr composed(new WuxHComposedIterator(vm, own, inherited));
  // Own names come first, so a name that is both own and inherited is reported once, at its own
  // position.
  result = new WuxHUniqueStringIterator(vm, composed);
  return WUX_STAT_OK;
}

WuxHObjectObject::WuxHObjectObject(WuxVM* vm) : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_OBJECT)) {}

// ---- the this object of programs

WuxStatus WuxHThisObject::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  // The front object hides the back one: a name present in both is read from and written to the
  // front.
  WuxStatus s = front_->getNamedProperty(name, result);
  if (s != WUX_STAT_NOT_FOUND) return s;
  return back_->getNamedProperty(name, result);
}

WuxStatus WuxHThisObject::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  WuxStatus s = front_->setNamedProperty(name, value);
  if (s != WUX_STAT_NOT_FOUND) return s;
  return back_->setNamedProperty(name, value);
}

WuxStatus WuxHThisObject::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  // Uses set rather than put on purpose of placement: set fails for a name the front lacks, so new
  // names are created in the back object and the front gains none.
  WuxStatus s = front_->setNamedProperty(name, value);
  if (s != WUX_STAT_NOT_FOUND) return s;
  return back_->putNamedProperty(name, value);
}

// Deletion goes to the back object alone; a name held only by the front is left in place.
WuxStatus WuxHThisObject::deleteNamedProperty(WuxHSymbol* name) { return back_->deleteNamedProperty(name); }

WuxStatus WuxHThisObject::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  WuxHValuePtr first, second;
  WuxStatus s = front_->getPropertyIterator(first);
  if (s != WUX_STAT_OK) return s;
  s = back_->getPropertyIterator(second);
  if (s != WUX_STAT_OK) return s;
  WuxHValuePtr composed(new WuxHComposedIterator(vm, first, second));
  result = new WuxHUniqueStringIterator(vm, composed);
  return WUX_STAT_OK;
}
