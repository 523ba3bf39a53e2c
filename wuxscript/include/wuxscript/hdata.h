// The root of every counted interpreter object and the handle through which code holds them.
#pragma once

#include <iosfwd>

class WuxVM;
class WuxHData;
class WuxHValue;
class WuxHValuePtr;

// Receives the address of every handle an object holds (the collector's traversal).
class WuxRefVisitor {
public:
  virtual void visit(WuxHValuePtr& ref) = 0;

protected:
  ~WuxRefVisitor() = default;
};

class WuxHData {
public:
  explicit WuxHData(WuxVM* vm);
  virtual ~WuxHData();
  WuxHData(const WuxHData&) = delete;
  WuxHData& operator=(const WuxHData&) = delete;

  virtual void markReferences(WuxRefVisitor& visitor);
  virtual const char* getClassName() const { return "WuxHData"; }
  virtual void print(std::ostream& out, bool withContents);
  virtual void printValue(std::ostream& out);
  virtual void printContents(std::ostream& out);

  WuxVM* getVM() const { return vm_; }
  int getRefCount() const { return refCount_; }
  void addRef() { ++refCount_; }
  void release() {
    if (--refCount_ == 0) destroy();
  }

  // Memory accounting of a root object.
  static constexpr long long kRootSize = 40;

private:
  friend class WuxVM;
  friend struct WuxGCAccess;
  // Deletes the object; one that outlived its machine first reports the access.
  void destroy();
  WuxVM* vm_;
  int refCount_ = 0;
  int mark_ = 0;
  WuxHData** prevLink_ = nullptr;
  WuxHData* next_ = nullptr;
};

// A counted handle: holds one reference while it holds an object.
class WuxHValuePtr {
public:
  WuxHValuePtr() = default;
  WuxHValuePtr(WuxHData* object) : p_(object) {  // NOLINT: handles are made from objects implicitly
    if (p_) p_->addRef();
  }
  WuxHValuePtr(const WuxHValuePtr& other) : WuxHValuePtr(other.p_) {}
  WuxHValuePtr(WuxHValuePtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  WuxHValuePtr& operator=(WuxHValuePtr&& other) noexcept {
    if (this != &other) {
      WuxHData* old = p_;
      p_ = other.p_;
      other.p_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  ~WuxHValuePtr() {
    if (p_) p_->release();
  }
  WuxHValuePtr& operator=(const WuxHValuePtr& other) { return *this = other.p_; }
  WuxHValuePtr& operator=(WuxHData* object) {
    // Add before releasing: self-assignment and assignment from a member of the released object stay safe.
    if (object) object->addRef();
    WuxHData* old = p_;
    p_ = object;
    if (old) old->release();
    return *this;
  }

  WuxHData* get() const { return p_; }
  WuxHValue* val() const;  // the held object as a script value (hvalue.h)
  WuxHValue* operator->() const { return val(); }
  template <class T>
  T* as() const {
    return static_cast<T*>(p_);
  }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const WuxHValuePtr& o) const { return p_ == o.p_; }
  void clear() { *this = nullptr; }

private:
  WuxHData* p_ = nullptr;
};

// A counted array of handles: made with n null handles, or with one element.
class WuxHValuePtrArray {
public:
  explicit WuxHValuePtrArray(int n) : n_(n), items_(n > 0 ? new WuxHValuePtr[n] : nullptr) {}
  explicit WuxHValuePtrArray(const WuxHValuePtr& one) : WuxHValuePtrArray(1) { items_[0] = one; }
  ~WuxHValuePtrArray() { delete[] items_; }
  WuxHValuePtrArray(const WuxHValuePtrArray&) = delete;
  WuxHValuePtrArray& operator=(const WuxHValuePtrArray&) = delete;

  int size() const { return n_; }
  WuxHValuePtr& operator[](int i) { return items_[i]; }
  const WuxHValuePtr& operator[](int i) const { return items_[i]; }

private:
  int n_;
  WuxHValuePtr* items_;
};
