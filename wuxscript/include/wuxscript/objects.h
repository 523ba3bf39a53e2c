// Script objects: symbol maps, standard objects with prototypes, and the this object of programs.
#pragma once

#include "wuxscript/entrytable.h"
#include "wuxscript/hvalue.h"

// Resolves named members of script objects through layers of symbol-keyed tables. A standard
// object holds two handles, one to its prototype and one to a symbol map with its own members; its
// subclasses differ in class name and in where the prototype comes from. The this object joins two
// existing values instead of owning a table. Lookups report their outcome as a status and hand the
// value back through the result argument. Handles kept in fields have to be reported through
// markReferences.
class WuxHSymbolMap : public WuxHObject {
public:
  WuxHSymbolMap(WuxVM* vm, int capacity, double growth) : WuxHObject(vm), table_(vm, capacity, growth) {}
  // The base is built afresh from the other map's machine, so only the table is copied, not the
  // base object's state.
  WuxHSymbolMap(const WuxHSymbolMap& other) : WuxHObject(other.getVM()), table_(other.table_) {}
  ~WuxHSymbolMap() override {
    // This body runs before table_ is destroyed, so a map without a machine can detach the table
    // before the table's own destructor runs.
    if (!getVM()) table_.detachMachine();
  }
  const char* getClassName() const override { return "WuxHSymbolMap"; }
  void markReferences(WuxRefVisitor& visitor) override { table_.forEach(visitor); }
  void printContents(std::ostream& out) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;

  // The number stored under name, truncated, or -1.
  int getIndex(WuxHSymbol* name);
  WuxSymbolEntryTable& table() { return table_; }

private:
  WuxSymbolEntryTable table_;
};

// Own members, then the prototype for the members they lack.
class WuxHStdObject : public WuxHObject {
public:
  WuxHStdObject(WuxVM* vm, const WuxHValuePtr& prototype);
  const char* getClassName() const override { return "WuxHStdObject"; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  const WuxHValuePtr& getPrototype() const { return prototype_; }
  WuxHSymbolMap* members() const { return members_.as<WuxHSymbolMap>(); }

private:
  WuxHValuePtr prototype_;
  WuxHValuePtr members_;
};

// The object of Object(): its prototype is the machine's Object prototype.
class WuxHObjectObject : public WuxHStdObject {
public:
  explicit WuxHObjectObject(WuxVM* vm);
  const char* getClassName() const override { return "WuxHObjectObject"; }
};

// Inherits the constructor that takes a prototype, so the creator chooses it, where
// WuxHObjectObject accepts only the machine.
class WuxHUserObject : public WuxHStdObject {
public:
  using WuxHStdObject::WuxHStdObject;
  const char* getClassName() const override { return "WuxHUserObject"; }
};

// The this value of top-level code: the program's variables in front of the global object.
class WuxHThisObject : public WuxHObject {
public:
  // Both handles have the same type and back comes first; swapped arguments would still compile
  // but reverse which object is in front.
  WuxHThisObject(WuxVM* vm, const WuxHValuePtr& back, const WuxHValuePtr& front)
      : WuxHObject(vm), back_(back), front_(front) {}
  const char* getClassName() const override { return "WuxHThisObject"; }
  void markReferences(WuxRefVisitor& visitor) override {
    visitor.visit(back_);
    visitor.visit(front_);
  }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;

private:
  WuxHValuePtr back_;
  WuxHValuePtr front_;
};
