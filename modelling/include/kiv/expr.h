// Bases of numeric and integer expressions (KivNumExprI, KivIntExprI) with their reference count,
// the expression handles and the expression arrays.
//
// Reference counts: an expression with count 0 or less is a temporary held by nobody, which an
// operator may change in place; one with a positive count is copied (copyForUpdate) before any
// change. Named handles (KivNumExpr, KivIntExpr, KivExpr) take one reference; argument handles
// (KivNumExprArg, KivIntExprArg) take none. Destroying a handle never lowers a count.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/extractable.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivEnv;
class KivIntLinTermI;
class KivNumLinTermI;

class KivNumExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivNumExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivNumExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivNumExprI() override;

protected:
  KivNumExprI(KivEnvI* env, UnregisteredTag tag) : KivExtractableI(env, tag) {}

public:
  // Makes sure the class's type index is assigned (solver bindings call it before registering).
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  bool isEndedByRelease() const override;
  // Lowers the count by one; when it is then 0 or less the expression is destroyed through its
  // environment.
  void end() override;
  bool isNumExpr() const override;
  void resetReferenceCount() override;
  KivInt getReferenceCount() const override;

  // The expression to change in place: this one here; linear and quadratic expressions give a
  // fresh copy with count 0.
  virtual KivNumExprI* copyForUpdate();
  // end() unless the environment is ending.
  virtual void release();
  // A new linear expression with constant 0 holding this expression as its one non-linear part.
  virtual KivNumLinTermI* makeLinTerm();
  virtual bool isIntegerValued() const;
  // The value under the algorithm's current solution.
  virtual KivNum eval(KivAlgorithmI* algorithm) = 0;
  virtual KivNum getConstant() const;

  // Taking and dropping references without ending (the protocol of the in-place operators).
  void incrementReferenceCount() { ++referenceCount_; }
  void decrementReferenceCount() { --referenceCount_; }

protected:
  // 32 bits: it sits next to the identity, in the same word.
  std::int32_t referenceCount_ = 0;
};

class KivIntExprI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivIntExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivIntExprI(KivEnvI* env, const char* name = nullptr) : KivNumExprI(env, name) {}
  ~KivIntExprI() override;

protected:
  KivIntExprI(KivEnvI* env, UnregisteredTag tag) : KivNumExprI(env, tag) {}

public:
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  // Forwards to copyForUpdateInt.
  KivNumExprI* copyForUpdate() override;
  bool isIntegerValued() const override;
  virtual KivIntExprI* copyForUpdateInt();
  // A new integer linear expression with constant 0 holding this expression as its one
  // non-linear part.
  virtual KivIntLinTermI* makeIntLinTerm();
};

// Result of an expression operator or builder: takes no reference of its own.
class KivNumExprArg : public KivExtractable {
public:
  KivNumExprArg(KivNumExprI* impl = nullptr) : KivExtractable(impl) {}
  // A constant numeric linear expression with count 1.
  KivNumExprArg(const KivEnv& env, KivNum value);
  KivNumExprI* getImpl() const { return static_cast<KivNumExprI*>(impl_); }
};

class KivIntExprArg : public KivNumExprArg {
public:
  KivIntExprArg(KivIntExprI* impl = nullptr) : KivNumExprArg(impl) {}
  KivIntExprI* getImpl() const { return static_cast<KivIntExprI*>(impl_); }
};

// A named numeric expression: takes one reference.
class KivNumExpr : public KivNumExprArg {
public:
  KivNumExpr() = default;
  // Takes a reference on the argument's expression (nothing for an empty argument).
  KivNumExpr(const KivNumExprArg& arg);
  KivNumExpr(const KivNumExpr& other);
  // Takes a reference on the other handle's expression (the old one keeps its count).
  KivNumExpr& operator=(const KivNumExpr& other);
  // A new constant linear expression; its count becomes 1.
  KivNumExpr(const KivEnv& env, KivNum value);
};

// A named integer expression: takes one reference.
class KivIntExpr : public KivIntExprArg {
public:
  // Raised by integer arithmetic beyond -(2^53-1) .. 2^53-1.
  class KivOverflowOccurred : public KivException {
  public:
    explicit KivOverflowOccurred(const char* message = nullptr, KivBool copy = 0);
    KivOverflowOccurred(const KivOverflowOccurred&) = default;
    KivOverflowOccurred& operator=(const KivOverflowOccurred&) = default;
    ~KivOverflowOccurred() override;
  };

  KivIntExpr() = default;
  // Takes a reference on the argument's expression (nothing for an empty argument).
  KivIntExpr(const KivIntExprArg& arg);
  // Copies the pointer and raises the count by one.
  KivIntExpr(const KivIntExpr& other);
  // Takes a reference on the other handle's expression (the old one keeps its count).
  KivIntExpr& operator=(const KivIntExpr& other);
  // A new constant integer linear expression; its count becomes 1.
  KivIntExpr(const KivEnv& env, KivInt value);
};

// An editable linear expression with one reference, copied on write (always a KivNumLinTermI).
class KivExpr : public KivNumExprArg {
public:
  KivExpr() = default;
  // Takes copyForUpdate of the argument when its count is above 0, then its makeLinTerm, and
  // takes one reference on the result.
  KivExpr(const KivNumExprArg arg);
  // A second holder of the same expression: raises its count, so that a write copies.
  KivExpr(const KivExpr& other);
  KivExpr& operator=(const KivExpr& other);
  KivNumLinTermI* getLinTerm() const;
  // Copy on write: when the held expression has other holders, it is replaced by a copy holding
  // this handle's reference; returns the expression to change in place.
  KivNumLinTermI* prepareForUpdate();
};

// Array of numeric expressions (elements are argument handles).
class KivNumExprArray : public KivHandleArray<KivNumExprArg> {
public:
  KivNumExprArray(KivArrayI* impl = nullptr) : KivHandleArray<KivNumExprArg>(impl) {}
  KivNumExprArray(const KivHandleArray<KivNumExprArg>& other) : KivHandleArray<KivNumExprArg>(other) {}
  KivNumExprArray(const KivEnv& env, KivInt n) : KivHandleArray<KivNumExprArg>(env, n) {}
  KivNumExprArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<KivNumExprArg>(memoryManager, n) {}
  // Appends the expression and takes one reference on it (the array counts its elements, so that
  // operators copy an element before they change it); returns its place.
  KivInt add(const KivNumExprArg& expr) const;
  // Appends the elements of another array, taking one reference on each non-null one.
  void add(const KivHandleArray<KivNumExprArg>& other) const;
  // Passes every non-null element to the environment's release step.
  void releaseAll() const;
  // Raises the reference count of every non-null element by one (defined with the array copies).
  void addReferences() const;
  // Raises the reference count of every element by one; the elements must not be null.
  void addReferencesAll() const;
  // The same elements seen as an extractable array.
  KivExtractableArray asExtractableArray() const { return KivExtractableArray(impl_); }
  // Removes n elements from position i on (KivArrayError on a bad range); their counts are untouched.
  void remove(KivInt i, KivInt n = 1) const { removeRange(i, n); }
  // The element selected by an integer expression: a node over a copy of the array (defined with
  // the array functions).
  KivNumExprArg operator[](const KivIntExprArg& index) const;
  using KivHandleArray<KivNumExprArg>::operator[];
};

// Array of integer expressions (elements are argument handles).
class KivIntExprArray : public KivHandleArray<KivIntExprArg> {
public:
  KivIntExprArray(KivArrayI* impl = nullptr) : KivHandleArray<KivIntExprArg>(impl) {}
  KivIntExprArray(const KivHandleArray<KivIntExprArg>& other) : KivHandleArray<KivIntExprArg>(other) {}
  KivIntExprArray(const KivEnv& env, KivInt n) : KivHandleArray<KivIntExprArg>(env, n) {}
  KivIntExprArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<KivIntExprArg>(memoryManager, n) {}
  // Appends the expression and takes one reference on it; returns its place.
  KivInt add(const KivIntExprArg& expr) const;
  // Appends the elements of another array, taking one reference on each non-null one.
  void add(const KivHandleArray<KivIntExprArg>& other) const;
  // Passes every non-null element to the environment's release step.
  void releaseAll() const;
  KivExtractableArray asExtractableArray() const { return KivExtractableArray(impl_); }
};
