// Decision variables: one class (KivNumVarI) for float, integer and Boolean variables, whose kind
// and bounds live in a domain record (kiv/var_domain.h); the semi-continuous variable; the bound
// change record; and the variable handles and arrays.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/change.h"
#include "kiv/expr.h"
#include "kiv/types.h"
#include "kiv/var_domain.h"

class KivEnv;
class KivEnvI;
struct KivTermCell;

class KivNumVarI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivNumVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Tag of the constructor used for array elements and semi-continuous variables.
  struct ArrayElementTag {};

  // Bounds and type code (1 integer, 2 float, 3 Boolean) turned into a domain record.
  KivNumVarI(KivEnvI* env, KivNum lb, KivNum ub, KivInt type, const char* name = nullptr);
  // Uses the given record (null: float on [0, +infinity]).
  KivNumVarI(KivEnvI* env, KivVarDomainI* domain, const char* name = nullptr);
  // Array elements and semi-continuous variables (Boolean bounds rounded differently).
  KivNumVarI(ArrayElementTag, KivEnvI* env, KivInt type, KivNum lb, KivNum ub, const char* name = nullptr);
  // Releases a private domain record.
  ~KivNumVarI() override;

  // Makes `count` unnamed variables over the record `domain` (null: float on [0, +infinity]) as
  // `new (env) KivNumVarI(env, domain)` one after the other makes them: the same cells, the same
  // identities. made[k] is the k-th; when making one fails, the ones made before are in `made` and
  // the other entries are null.
  static void MakeShared(KivEnvI* env, KivVarDomainI* domain, KivNumVarI** made, KivInt count);

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  bool isEndedByRelease() const override;
  // The extractable's plain end: destroyed at once, whatever the reference count.
  void end() override;
  void display(std::ostream& os) const override;
  bool isGround() override;
  bool hasDecisionVar() override;
  bool isNumExpr() const override;
  bool isDecisionVar() const override;
  // Nothing: a variable is not ended by the release of a reference.
  void release() override;
  KivNumLinTermI* makeLinTerm() override;
  KivIntLinTermI* makeIntLinTerm() override;
  bool isIntegerValued() const override;
  // The algorithm's value of the variable (with the default evaluator as fallback).
  KivNum eval(KivAlgorithmI* algorithm) override;

  // Bound changes, broadcast as KivSetNumVarBounds.
  virtual void setUB(KivNum v);
  virtual void setLB(KivNum v);
  virtual void setBounds(KivNum lb, KivNum ub);
  // The same as setBounds without the broadcast.
  void setBoundsInternal(KivNum lb, KivNum ub);

  KivNum getLB() const;
  KivNum getUB() const;
  KivInt getType() const;
  bool isEnumerated() const;
  KivVarDomainI* getDomain() const { return domain_; }

  // Scratch word used while linear expressions merge repeated variables.
  KivTermCell* getScratch() const { return scratch_; }
  void setScratch(KivTermCell* cell) { scratch_ = cell; }

protected:
  // The display after the name or the fallback.
  void displayDomain(std::ostream& os) const;
  void displayVar(std::ostream& os) const;
  // Replaces the record, releasing the old one when it is private and not kept.
  void replaceDomain(KivVarDomainI* domain);

  KivVarDomainI* domain_ = nullptr;
  KivTermCell* scratch_ = nullptr;

private:
  KivNumVarI(KivEnvI* env, KivVarDomainI* domain, UnregisteredTag tag) : KivIntExprI(env, tag), domain_(domain) {}
};

// A variable that is 0 or at least its threshold (up to its upper bound).
class KivSemiContVarI : public KivNumVarI {
  KIV_RTTI_DECLARE(KivSemiContVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSemiContVarI(KivEnvI* env, KivNum threshold, KivNum ub, KivInt type, const char* name = nullptr);
  ~KivSemiContVarI() override;
  // The clone carries the threshold, the name and a private copy of the domain.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
  KivNum getThreshold() const { return threshold_; }
  // A new threshold, announced by a KivNumVarChangeB.
  void setThreshold(KivNum threshold);

private:
  KivNum threshold_;
};

// The bounds of a variable changed.
class KivSetNumVarBounds : public KivChange {
  KIV_RTTI_DECLARE(KivSetNumVarBounds)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetNumVarBounds(KivNumVarI* var, KivNum lb, KivNum ub) : var_(var), lb_(lb), ub_(ub) {}
  ~KivSetNumVarBounds() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivNumVarI* getVar() const { return var_; }
  KivNum getLB() const { return lb_; }
  KivNum getUB() const { return ub_; }

private:
  KivNumVarI* var_;
  KivNum lb_;
  KivNum ub_;
};

// New bounds of several variables at once: vars[i] on [lbs[i], ubs[i]]; broadcast.
class KivNumVarChangeA : public KivChange {
  KIV_RTTI_DECLARE(KivNumVarChangeA)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivNumVarChangeA(const KivExtractableArray& vars, const KivNumArray& lbs, const KivNumArray& ubs)
      : vars_(vars), lbs_(lbs), ubs_(ubs) {}
  ~KivNumVarChangeA() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  bool isArrayScoped() const override { return true; }
  KivExtractableArray getChangedExtractableArray() const override { return vars_; }
  const KivNumArray& getLBs() const { return lbs_; }
  const KivNumArray& getUBs() const { return ubs_; }

private:
  KivExtractableArray vars_;
  KivNumArray lbs_;
  KivNumArray ubs_;
};

// The threshold of a semi-continuous variable changed.
class KivNumVarChangeB : public KivChange {
  KIV_RTTI_DECLARE(KivNumVarChangeB)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivNumVarChangeB(KivSemiContVarI* var, KivNum threshold) : var_(var), threshold_(threshold) {}
  ~KivNumVarChangeB() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return var_; }
  KivSemiContVarI* getVar() const { return var_; }
  KivNum getThreshold() const { return threshold_; }

private:
  KivSemiContVarI* var_;
  KivNum threshold_;
};

// ---- handles ---------------------------------------------------------------------------------------

class KivNumVar : public KivNumExprArg {
public:
  KivNumVar(KivNumVarI* impl = nullptr) : KivNumExprArg(impl) {}
  // A float variable on [lb, ub] (no domain record for [0, +infinity]).
  KivNumVar(const KivEnv& env, KivNum lb, KivNum ub, const char* name = nullptr);
  // A variable of the given type code on [lb, ub].
  KivNumVar(const KivEnv& env, KivNum lb, KivNum ub, KivInt type, const char* name);
  KivNumVarI* getImpl() const { return static_cast<KivNumVarI*>(impl_); }

  KivNum getLB() const;
  KivNum getUB() const;
  // KivEmptyHandleException "Using empty handle KivNumVar::getType" on an empty handle.
  KivInt getType() const;
  void setLB(KivNum v) const;
  void setUB(KivNum v) const;
  void setBounds(KivNum lb, KivNum ub) const;
};

class KivIntVar : public KivIntExprArg {
public:
  KivIntVar(KivNumVarI* impl = nullptr) : KivIntExprArg(impl) {}
  // An integer variable on [ceil(min), floor(max)] clamped to +-(2^53-1).
  KivIntVar(const KivEnv& env, KivNum min, KivNum max, const char* name = nullptr);
  KivNumVarI* getImpl() const { return static_cast<KivNumVarI*>(impl_); }
  operator KivNumVar() const { return KivNumVar(getImpl()); }

  // The bounds truncated to integers (0 / +infinity truncated without a domain).
  KivInt getLB() const;
  KivInt getUB() const;
  KivInt getType() const;
  // The explicit values (an empty handle when the domain lists none).
  KivIntArray getValues() const;
  void setLB(KivNum v) const;
  void setUB(KivNum v) const;
};

class KivBoolVar : public KivIntVar {
public:
  KivBoolVar(KivNumVarI* impl = nullptr) : KivIntVar(impl) {}
  // A Boolean variable (the shared record of [0, 1]).
  explicit KivBoolVar(const KivEnv& env, const char* name = nullptr);
};

// Arrays of variables: extractable arrays of n null elements, or filled from bounds.
class KivNumVarArray : public KivExtractableArray {
public:
  KivNumVarArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivNumVarArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  // n float variables on [lb, ub].
  KivNumVarArray(const KivEnv& env, KivInt n, KivNum lb, KivNum ub);
  // One unnamed variable per lower bound, all with the upper bound ub and the type code; each
  // gets one reference for the array. KivEmptyHandleException on an empty lower-bound array.
  KivNumVarArray(const KivEnv& env, const KivNumArray& lbs, KivNum ub, KivInt type);
  KivNumVar operator[](KivInt i) const { return KivNumVar(static_cast<KivNumVarI*>(getPointer(i))); }
  // Element i on [lbs[i], ubs[i]], announced by one KivNumVarChangeA; KivEmptyHandleException
  // "Using empty handle." for an empty array, KivWrongUsage "arrays of different sizes" when the
  // sizes differ.
  void setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const;
};

class KivIntVarArray : public KivExtractableArray {
public:
  KivIntVarArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivIntVarArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  // n integer variables on [min, max].
  KivIntVarArray(const KivEnv& env, KivInt n, KivInt min, KivInt max);
  KivIntVar operator[](KivInt i) const { return KivIntVar(static_cast<KivNumVarI*>(getPointer(i))); }
};

class KivBoolVarArray : public KivIntVarArray {
public:
  KivBoolVarArray(KivArrayI* impl = nullptr) : KivIntVarArray(impl) {}
  // n null elements, like every typed array made with a size.
  KivBoolVarArray(const KivEnv& env, KivInt n);
  KivBoolVar operator[](KivInt i) const { return KivBoolVar(static_cast<KivNumVarI*>(getPointer(i))); }
};

// The variable-array builder: one unnamed variable per element of lbs (lower bound from the
// element), upper bound ub, type code; raises each one's count for the array.
KivNumVarArray KivMakeNumVarArray(const KivEnv& env, const KivNumArray& lbs, KivNum ub, KivInt type);
// The semi-continuous builder: [0, ub] and the threshold.
KivNumVar KivSemiContVar(const KivEnv& env, KivNum threshold, KivNum ub, KivInt type = 2, const char* name = nullptr);
