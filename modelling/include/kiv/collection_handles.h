// Handles of discrete collections and of the three ordered-set kinds: one pointer to the
// implementation, copied freely (copies share the collection), null for an empty handle. Also the
// set iterators and the free set operations on set handles.
#pragma once

#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/data_collection.h"
#include "kiv/data_iterator.h"

class KivAnySetI;
class KivIntSetI;
class KivNumSetI;

class KivDiscreteDataCollection : public KivDataCollection {
public:
  KivDiscreteDataCollection(KivDiscreteDataCollectionI* impl = nullptr) : KivDataCollection(impl) {}
  // The implementation, null for an empty handle.
  KivDiscreteDataCollectionI* getImpl() const;
  // The implementation's environment (the handle must not be empty).
  KivEnv getEnv() const;
  // KivEmptyHandleException "KivDiscreteDataCollection: Using empty handle" on an empty handle.
  KivInt getSize() const;
  KivInt getIndex(KivInt value) const;
  KivInt getIndex(KivNum value) const;
  KivInt getIndex(KivAny value) const;
  // The handle must not be empty.
  KivObjectBase getValueAt(KivInt i) const;
  bool isAscSorted() const;
  bool isDescSorted() const;
  // Neither ascending nor descending sorted.
  bool isPlain() const;
};

// Writes the collection's display; nothing for an empty handle.
std::ostream& operator<<(std::ostream& os, const KivDiscreteDataCollection& collection);

class KivIntCollection : public KivDiscreteDataCollection {
public:
  KivIntCollection(KivIntCollectionI* impl = nullptr) : KivDiscreteDataCollection(impl) {}
  KivIntCollectionI* getImpl() const;
};

class KivNumCollection : public KivDiscreteDataCollection {
public:
  KivNumCollection(KivNumCollectionI* impl = nullptr) : KivDiscreteDataCollection(impl) {}
  KivNumCollectionI* getImpl() const;
};

class KivAnyCollection : public KivDiscreteDataCollection {
public:
  KivAnyCollection(KivAnyCollectionI* impl = nullptr) : KivDiscreteDataCollection(impl) {}
  KivAnyCollectionI* getImpl() const;
};

// ---- set handles ---------------------------------------------------------------------------------
// Every operation refuses an empty handle with KivEmptyHandleException "Using empty KivIntSet
// handle." (resp. KivNumSet, KivAnySet).

class KivIntSet : public KivIntCollection {
public:
  // Walk over an integer collection in position order; full window, on the first element.
  class Iterator : public KivIntDefaultDataIterator {
  public:
    Iterator(KivGenAlloc* allocator, KivIntCollectionI* collection);
    explicit Iterator(KivIntCollectionI* collection);
    explicit Iterator(const KivDiscreteDataCollection& collection);
    ~Iterator() override;
  };

  KivIntSet(KivIntSetI* impl = nullptr);
  // A new empty set in the environment.
  KivIntSet(const KivEnv& env, bool withIndex = false);
  // A new set filled from the array (duplicates skipped).
  KivIntSet(const KivEnv& env, const KivIntArray& values, bool withIndex = false);
  // The collection as an integer set; KivWrongUsage "Collection is not of the correct type"
  // when it is not one.
  explicit KivIntSet(const KivDataCollection& collection);
  // A new empty set of a sort kind: 10 a plain set with its index enabled, 11 an ascending sorted
  // set, any other value a descending sorted set (defined with the sort kinds).
  KivIntSet(const KivEnv& env, std::int32_t sortKind);

  KivIntSetI* getImpl() const;
  void add(KivInt value) const;
  bool contains(KivInt value) const;
  KivInt getSize() const;
  void remove(KivInt value) const;
};

class KivNumSet : public KivNumCollection {
public:
  class Iterator : public KivNumDefaultDataIterator {
  public:
    Iterator(KivGenAlloc* allocator, KivNumCollectionI* collection);
    explicit Iterator(KivNumCollectionI* collection);
    explicit Iterator(const KivDiscreteDataCollection& collection);
    ~Iterator() override;
  };

  KivNumSet(KivNumSetI* impl = nullptr);
  KivNumSet(const KivEnv& env, bool withIndex = false);
  KivNumSet(const KivEnv& env, const KivNumArray& values, bool withIndex = false);
  // The collection as a float set; KivWrongUsage "Collection is not of the correct type".
  explicit KivNumSet(const KivDataCollection& collection);
  // A new empty set of a sort kind: 10 plain (index enabled), 11 ascending, other descending.
  KivNumSet(const KivEnv& env, std::int32_t sortKind);

  KivNumSetI* getImpl() const;
  void add(KivNum value) const;
  bool contains(KivNum value) const;
  KivInt getSize() const;
  void remove(KivNum value) const;
  void addAll(const KivNumSet& other) const;
  void setIntersection(const KivNumSet& other) const;
};

class KivAnySet : public KivAnyCollection {
public:
  class Iterator : public KivAnyDefaultDataIterator {
  public:
    Iterator(KivGenAlloc* allocator, KivAnySetI* set);
    ~Iterator() override;
  };

  KivAnySet(KivAnySetI* impl = nullptr);
  KivAnySet(const KivEnv& env, bool withIndex = false);
  KivAnySet(const KivEnv& env, const KivAnyArray& values, bool withIndex = false);

  KivAnySetI* getImpl() const;
  void add(KivAny element) const;
  bool contains(KivAny element) const;
  KivInt getSize() const;
};

// ---- free set operations: each returns a new set; the operands are not changed -------------------

// a's elements in a's order, then b's elements that a lacks; KivWrongUsage "KivUnion: empty handle"
// for an empty a.
KivIntSet KivUnion(const KivIntSet& a, const KivIntSet& b);
KivNumSet KivUnion(const KivNumSet& a, const KivNumSet& b);
// The elements of a that b lacks.
KivIntSet KivExclude(const KivIntSet& a, const KivIntSet& b);
KivNumSet KivExclude(const KivNumSet& a, const KivNumSet& b);
// The elements of a that b contains, in a's order.
KivIntSet KivInter(const KivIntSet& a, const KivIntSet& b);
KivNumSet KivInter(const KivNumSet& a, const KivNumSet& b);
// The elements of exactly one of a and b.
KivIntSet KivSymExclude(const KivIntSet& a, const KivIntSet& b);
KivNumSet KivSymExclude(const KivNumSet& a, const KivNumSet& b);
