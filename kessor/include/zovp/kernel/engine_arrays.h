// Engine arrays: integer and integer-expression arrays with their manager and size in front of the
// first element, float arrays behind a descriptor, and the value-addressed expression arrays.
#pragma once

#include <cstdint>
#include <iosfwd>

class ZovManagerI;
class ZovKSRExprI;
class ZovKSRIntExpI;
class ZovKSRFloatExpI;

// Handle of an array whose manager and size are the two words before the first element.
template <class T>
class ZovKSRHeaderArray {
public:
  explicit ZovKSRHeaderArray(T* first = nullptr) : first_(first) {}
  T* getImpl() const { return first_; }
  // None for an empty handle.
  ZovManagerI* getManager() const { return first_ ? reinterpret_cast<ZovManagerI* const*>(first_)[-2] : nullptr; }
  // 0 for an empty handle.
  std::int64_t getSize() const { return first_ ? reinterpret_cast<const std::int64_t*>(first_)[-1] : 0; }
  T& operator[](std::int64_t i) const { return first_[i]; }
  T* begin() const { return first_; }
  T* end() const { return first_ + getSize(); }

protected:
  T* first_;
};

class ZovKSRIntArray : public ZovKSRHeaderArray<std::int64_t> {
public:
  explicit ZovKSRIntArray(std::int64_t* first = nullptr) : ZovKSRHeaderArray(first) {}
  // n elements equal to value.
  ZovKSRIntArray(ZovManagerI* manager, std::int64_t n, std::int64_t value);
  // n elements copied from values.
  ZovKSRIntArray(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);
  bool contains(std::int64_t value) const;
  // Positions whose element occurs again later: a value present k times counts k - 1.
  std::int64_t countRepeated() const;
  // The manager's shared copy (size in front, no manager word); null for an empty array.
  const std::int64_t* makeShared() const;
  static const std::int64_t* makeShared(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);
  ZovKSRIntExpI* elementAt(ZovKSRIntExpI* index) const;  // element.cpp
};

// Array of integer-expression pointers; its block starts with two reserved words.
class ZovKSRIntVarArray : public ZovKSRHeaderArray<ZovKSRIntExpI*> {
public:
  explicit ZovKSRIntVarArray(ZovKSRIntExpI** first = nullptr) : ZovKSRHeaderArray(first) {}
  // n null pointers.
  ZovKSRIntVarArray(ZovManagerI* manager, std::int64_t n);
  // n new unnamed variables [min, max].
  ZovKSRIntVarArray(ZovManagerI* manager, std::int64_t n, std::int64_t min, std::int64_t max);
  ZovKSRIntVarArray copy() const;
  // Every element fixed (checked in order, up to the first that is not).
  bool allFixed() const;
  // Largest maximum of positions from..to-1; -(2^63 - 1) for an empty range.
  std::int64_t maxOfMax(std::int64_t from, std::int64_t to) const;
  // Smallest minimum of positions from..to-1; 2^63 - 1 for an empty range.
  std::int64_t minOfMin(std::int64_t from, std::int64_t to) const;
  // Sums and scalar products (int_sum.cpp): the sum of a copy of the array, and the sum of the
  // products x[i]·y[i] or x[i]·c[i] (arrays of different sizes are reported, code 5).
  static ZovKSRIntExpI* sum(const ZovKSRIntVarArray& array);
  static ZovKSRIntExpI* scalProd(const ZovKSRIntVarArray& x, const ZovKSRIntVarArray& y);
  static ZovKSRIntExpI* scalProd(const ZovKSRIntVarArray& x, const ZovKSRIntArray& coefficients);
  ZovKSRIntExpI* elementAt(ZovKSRIntExpI* index, int level = 2) const;  // var_element.cpp
};

// Array of doubles behind a three-word descriptor on the manager.
class ZovKSRFloatArray {
public:
  struct Descriptor {
    std::int64_t size;
    double* values;
    ZovManagerI* manager;
  };
  explicit ZovKSRFloatArray(Descriptor* impl = nullptr) : impl_(impl) {}
  // n elements equal to value; a negative size is reported (code 5) and takes no storage.
  ZovKSRFloatArray(ZovManagerI* manager, std::int64_t n, double value);
  // Makes the descriptor if needed and gives it n unset elements.
  void init(ZovManagerI* manager, std::int64_t n);
  double& operator[](std::int64_t i) const { return impl_->values[i]; }
  std::int64_t getSize() const { return impl_->size; }
  ZovManagerI* getManager() const { return impl_->manager; }
  Descriptor* getImpl() const { return impl_; }

private:
  Descriptor* impl_;
};

// Expression pointers addressed by value: the element of v is number (v - first) / step.
class ZovKSRExpArrayI {
public:
  ZovKSRExpArrayI(ZovManagerI* manager, std::int64_t n);
  virtual ~ZovKSRExpArrayI();
  virtual void display(std::ostream& os) const = 0;
  ZovKSRExprI*& at(std::int64_t v) const { return elements_[step_ == 0 ? v - first_ : (v - first_) / step_]; }
  // The element of index i (0 .. count - 1), whatever value addresses it.
  ZovKSRExprI* getElement(std::int64_t i) const { return elements_[i]; }
  std::int64_t getCount() const { return count_; }
  std::int64_t getFirst() const { return first_; }
  std::int64_t getStep() const { return step_; }
  ZovManagerI* getManager() const { return manager_; }
  const char* getName() const { return name_; }
  // Keeps a copy of the text on the manager (null clears).
  void setName(const char* name);

protected:
  std::int64_t first_;
  std::int64_t bound_;
  std::int64_t step_;
  ZovManagerI* manager_;
  std::int64_t reserved0_;
  const char* name_;
  std::int64_t reserved1_;
  std::int64_t count_;
  ZovKSRExprI** elements_;
  std::int64_t reserved2_[4];
};

class ZovKSRFloatVarArrayI : public ZovKSRExpArrayI {
public:
  // A negative size throws KivCP::WrongUsage; 0 is accepted.
  ZovKSRFloatVarArrayI(ZovManagerI* manager, std::int64_t n);
  ~ZovKSRFloatVarArrayI() override;
  // The name or "ZovFloatVarArrayI", then the elements between "[" and "]" separated by " ".
  void display(std::ostream& os) const override;

private:
  std::int64_t reserved3_[4];
};

class ZovKSRExpArray {
public:
  explicit ZovKSRExpArray(ZovKSRExpArrayI* impl = nullptr) : impl_(impl) {}
  ZovKSRExpArrayI* getImpl() const { return impl_; }
  ZovKSRExprI*& operator[](std::int64_t v) const { return impl_->at(v); }

protected:
  ZovKSRExpArrayI* impl_;
};

class ZovKSRFloatVarArray : public ZovKSRExpArray {
public:
  explicit ZovKSRFloatVarArray(ZovKSRFloatVarArrayI* impl = nullptr) : ZovKSRExpArray(impl) {}
  // n null elements.
  ZovKSRFloatVarArray(ZovManagerI* manager, std::int64_t n);
  // One element, at value 0.
  ZovKSRFloatVarArray(ZovManagerI* manager, ZovKSRFloatExpI* expression);
  ZovKSRFloatExpI* get(std::int64_t v) const;
  std::int64_t getSize() const { return impl_->getCount(); }
};

std::ostream& operator<<(std::ostream& os, const ZovKSRExpArrayI& array);
