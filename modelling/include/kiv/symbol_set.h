// Symbol sets: sets of interned symbols. Their elements live in an any set (KivAnySetI) or in a
// sorted symbol set, whose data-type code 3 marks it as a set of symbols. These handles make, fill,
// query and print such sets; copying a handle shares the set.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/collection_handles.h"
#include "kiv/data_iterator.h"
#include "kiv/symbol_table.h"

class KivAnySetI;

template <class T, class TI>
class KivHandleSet;

// The set handle over symbol elements. Every operation refuses an empty handle with
// KivEmptyHandleException "Using empty KivSet handle.".
template <>
class KivHandleSet<KivSymbol, KivSymbolI> : public KivAnyCollection {
public:
  KivHandleSet(KivAnySetI* impl = nullptr);
  // A new empty any set.
  KivHandleSet(const KivEnv& env, bool withIndex);
  // A new plain any set copied from the given one (same elements, same order).
  KivHandleSet(const KivEnv& env, const KivAnySetI* source);
  virtual ~KivHandleSet();

  KivAnySetI* getImpl() const;
  bool contains(KivSymbol symbol) const;
  // Adds every symbol of the other set (the set's own addAll).
  void add(const KivHandleSet& set) const;
  // Keeps the symbols the other set holds.
  void intersect(const KivHandleSet& set) const;
  // "[ ", every symbol's text followed by " ", then "]".
  virtual void display(std::ostream& os) const;

protected:
  KivAnySetI* checkedSet() const;
};

class KivSymbolSet : public KivHandleSet<KivSymbol, KivSymbolI> {
public:
  // Walks the symbols in position order.
  class Iterator : public KivAnyDefaultDataIterator {
  public:
    explicit Iterator(const KivSymbolSet& set);
    ~Iterator() override;
  };

  // Shares the implementation (plain or sorted) and marks it as a set of symbols.
  KivSymbolSet(KivAnySetI* impl = nullptr);
  KivSymbolSet(const KivEnv& env, bool withIndex);
  // A plain copy of the source set.
  KivSymbolSet(const KivEnv& env, KivSymbolSet source);
  // A set of the symbols of the array, each once, at its first place.
  KivSymbolSet(const KivEnv& env, const KivAnyArray& symbols, bool withIndex);
  // By sort kind: 10 a plain set (index enabled), 11 ascending, any other value descending.
  KivSymbolSet(const KivEnv& env, std::int32_t sortKind);
  // The symbols of a that b does not hold, in a's order; KivEmptyHandleException "Using empty
  // KivSymbolSet handle." when either is empty.
  KivSymbolSet(KivSymbolSet a, KivSymbolSet b);
  ~KivSymbolSet() override;

  using KivHandleSet<KivSymbol, KivSymbolI>::add;
  using KivHandleSet<KivSymbol, KivSymbolI>::contains;
  // By name; an empty handle: KivEmptyHandleException "KivSymbolSet: Using empty handle".
  void add(const char* name) const;
  // 0 without entering the name in the symbol table when no symbol has it.
  bool contains(const char* name) const;
  // Enters the name in the symbol table, then removes its symbol when the set holds it.
  void remove(const char* name) const;
  // "[", the texts separated by ", ", "]".
  void display(std::ostream& os) const override;

private:
  KivAnySetI* checkedByName() const;
};

// The handle's own display (virtual: a symbol set handle writes its form).
std::ostream& operator<<(std::ostream& os, const KivHandleSet<KivSymbol, KivSymbolI>& set);
std::ostream& operator<<(std::ostream& os, const KivSymbolSet& set);
