// Data iterators: walks over the elements of a discrete collection in position order. Integer and
// float iterators deliver only the values inside a window [lower bound, upper bound]; any
// iterators walk element pointers. The default iterators walk any collection through its value
// array; the dummy iterators walk nothing.
//
// Walking protocol: construct the iterator (or take it from the collection's iterator()), which
// leaves it on its first element; while ok(), read getCurrent() and call next().
#pragma once

#include "kiv/any_array.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivDiscreteDataCollectionI;

class KivDataIterator : public KivMemoryManagerObjectI {
public:
  // Without an allocator, the iterator takes the persistent allocator of the collection's
  // environment (when there is a collection).
  KivDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection);
  explicit KivDataIterator(KivDiscreteDataCollectionI* collection);
  KivDataIterator(const KivDataIterator&) = delete;
  KivDataIterator& operator=(const KivDataIterator&) = delete;
  ~KivDataIterator() override;

  // Sets the collection; an iterator without allocator takes the collection's environment's.
  virtual void setCollection(KivDiscreteDataCollectionI* collection);
  // Moves to the next element; returns ok().
  virtual bool next() = 0;
  virtual void reset();
  virtual bool isOpen() const;

  KivDiscreteDataCollectionI* getCollection() const { return collection_; }
  // Whether the iterator stands on an element.
  bool ok() const { return ok_ != 0; }

protected:
  KivDiscreteDataCollectionI* collection_;
  KivBool ok_;
};

class KivIntDataIterator : public KivDataIterator {
public:
  KivIntDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub);
  KivIntDataIterator(KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub);
  ~KivIntDataIterator() override;

  // With a collection: position -1, then ok = next(); without one: ok = 0.
  void reset() override;
  // -(2^53-1) and 2^53-1 here.
  virtual KivInt getMin() const;
  virtual KivInt getMax() const;
  // Replaces the window by [max(l, -(2^53-1)), min(u, 2^53-1)], then resets.
  virtual void setBounds(KivInt l, KivInt u);
  // Narrows the window to its intersection with [l, u] and puts current on its lower bound,
  // without reset.
  void narrowBounds(KivInt l, KivInt u);

  KivInt getCurrent() const { return current_; }
  KivInt operator*() const { return current_; }
  KivInt getPosition() const { return position_; }
  KivInt getLowerBound() const { return lb_; }
  KivInt getUpperBound() const { return ub_; }

protected:
  KivInt lb_;
  KivInt ub_;
  KivInt current_;
  KivInt position_;
};

class KivNumDataIterator : public KivDataIterator {
public:
  // The window starts infinite.
  KivNumDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection);
  explicit KivNumDataIterator(KivDiscreteDataCollectionI* collection);
  ~KivNumDataIterator() override;

  void reset() override;
  virtual void setBounds(KivNum l, KivNum u);
  // Minus and plus infinity here.
  virtual KivNum getMin() const;
  virtual KivNum getMax() const;
  void narrowBounds(KivNum l, KivNum u);

  KivNum getCurrent() const { return current_; }
  KivNum operator*() const { return current_; }
  KivInt getPosition() const { return position_; }
  KivNum getLowerBound() const { return lb_; }
  KivNum getUpperBound() const { return ub_; }

protected:
  KivNum lb_;
  KivNum ub_;
  KivNum current_;
  KivInt position_;
};

class KivAnyDataIterator : public KivDataIterator {
public:
  KivAnyDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection);
  explicit KivAnyDataIterator(KivDiscreteDataCollectionI* collection);
  ~KivAnyDataIterator() override;

  void reset() override;
  // Stands on the element when the collection holds it (ok), so that the next step ends the walk.
  virtual void positionAt(KivAny element);

  KivAny getCurrent() const { return current_; }
  KivAny operator*() const { return current_; }
  KivInt getPosition() const { return position_; }

protected:
  KivAny current_;
  KivInt position_;
};

// ---- default iterators: walk the collection's value array ----------------------------------------

class KivIntDefaultDataIterator : public KivIntDataIterator {
public:
  KivIntDefaultDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub)
      : KivIntDataIterator(allocator, collection, lb, ub) {}
  KivIntDefaultDataIterator(KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub)
      : KivIntDataIterator(collection, lb, ub) {}
  ~KivIntDefaultDataIterator() override;

  // The next value of the array inside the window.
  bool next() override;
  // Smallest / largest value of the whole collection, ignoring the window.
  KivInt getMin() const override;
  KivInt getMax() const override;
};

class KivNumDefaultDataIterator : public KivNumDataIterator {
public:
  KivNumDefaultDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
      : KivNumDataIterator(allocator, collection) {}
  explicit KivNumDefaultDataIterator(KivDiscreteDataCollectionI* collection) : KivNumDataIterator(collection) {}
  ~KivNumDefaultDataIterator() override;

  bool next() override;
  KivNum getMin() const override;
  KivNum getMax() const override;
};

class KivAnyDefaultDataIterator : public KivAnyDataIterator {
public:
  KivAnyDefaultDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
      : KivAnyDataIterator(allocator, collection) {}
  explicit KivAnyDefaultDataIterator(KivDiscreteDataCollectionI* collection) : KivAnyDataIterator(collection) {}
  ~KivAnyDefaultDataIterator() override;

  bool next() override;
};

// ---- dummy iterators: walk nothing ---------------------------------------------------------------

class KivDummyIntDataIterator : public KivIntDataIterator {
public:
  explicit KivDummyIntDataIterator(KivGenAlloc* allocator);
  ~KivDummyIntDataIterator() override;
  bool next() override;
};

class KivDummyNumDataIterator : public KivNumDataIterator {
public:
  explicit KivDummyNumDataIterator(KivGenAlloc* allocator);
  ~KivDummyNumDataIterator() override;
  bool next() override;
};

class KivDummyAnyDataIterator : public KivAnyDataIterator {
public:
  explicit KivDummyAnyDataIterator(KivGenAlloc* allocator);
  ~KivDummyAnyDataIterator() override;
  bool next() override;
};
