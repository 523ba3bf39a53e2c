// Forall constraints and forall ranges. A forall constraint states that its body holds for every
// tuple of a comprehension; bodies may nest. A forall range stands for one row a solver generated
// from a forall (its owner and the row's index); changes of such rows are announced as change
// records naming the forall range, which itself stores no bounds.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/end_watch.h"
#include "kiv/types.h"

class KivComprehensionI;
class KivNumVarI;

class KivForAllI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivForAllI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes one reference on the comprehension and computes the innermost body (the first body,
  // going down through nested foralls, that is not a forall).
  KivForAllI(KivEnvI* env, KivNumExprI* comprehension, KivConstraintI* body, const char* name = nullptr);
  // The same over a comprehension of generators (the language runtime's foralls).
  KivForAllI(KivEnvI* env, KivComprehensionI* comprehension, KivConstraintI* body, const char* name = nullptr);
  // Ends its reference on the comprehension through the environment.
  ~KivForAllI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  // A new forall on env over the copies of the body, then of the comprehension; same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "Forall( " comprehension " | " body " )".
  void display(std::ostream& os) const override;
  // Nothing: a forall is not extracted by an engine as a whole.
  void* engineExtractHook(KivAlgorithmI* algorithm, void* argument) override;
  bool isNonground() const override;
  // The innermost body.
  KivConstraintI* getConstraint() override;

  // The forall restricted to the member of its body labelled `value` under the string property
  // `name`: this forall when only the body itself carries the label, a new forall over the same
  // comprehension when a member inside the body does; null when nothing is labelled.
  KivForAllI* selectByProperty(const char* name, const char* value);
  // True when the body holds no forall: neither the body itself, nor (for a conditional body) a
  // forall anywhere in it, nor one inside the first conditional constraint found in the body.
  bool hasNoNestedForall() const;

  // A numeric expression or a comprehension (isComprehension).
  KivExtractableI* getComprehension() const { return comprehension_; }
  KivConstraintI* getBody() const { return body_; }
  KivConstraintI* getInnermostBody() const { return innermost_; }

private:
  KivForAllI(KivEnvI* env, KivExtractableI* comprehension, KivConstraintI* body, const char* name);

  KivExtractableI* comprehension_;
  KivConstraintI* body_;
  KivConstraintI* innermost_;
};

class KivForAllRangeI : public KivConstraintI, private KivEndWatcher {
  KIV_RTTI_DECLARE(KivForAllRangeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Watches the owner's end: the range then forgets its owner.
  KivForAllRangeI(KivEnvI* env, KivExtractableI* owner, KivInt index, const char* name = nullptr);
  ~KivForAllRangeI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  // A new forall range on env over the copy of the owner, same index and name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivForAllRange(" owner ", " index ")".
  void display(std::ostream& os) const override;
  bool isRange() const override;

  // Each announces its record; nothing is stored or compared.
  void setLB(KivNum lb);
  void setUB(KivNum ub);
  void setBounds(KivNum lb, KivNum ub);
  void setLinearCoef(KivNumVarI* var, KivNum coef);
  // vars[i] gets coefs[i]; "Using empty handle." for an empty array, KivWrongUsage "arrays of
  // different sizes" when the sizes differ.
  void setLinearCoefs(const KivExtractableArray& vars, const KivNumArray& coefs);

  // Null once the owner ended.
  KivExtractableI* getOwner() const { return owner_; }
  KivInt getIndex() const { return index_; }

private:
  void referentEnded(KivExtractableI* referent) override;

  KivExtractableI* owner_;
  KivInt index_;
};

// ---- handles and builders --------------------------------------------------------------------------

// A new forall on the comprehension's environment; KivEmptyHandleException on empty handles.
KivConstraint KivForAll(const KivNumExprArg& comprehension, const KivConstraint& body, const char* name = nullptr);
// A new forall range; KivEmptyHandleException on an empty environment.
KivConstraint KivForAllRange(const KivEnv& env, const KivExtractable& owner, KivInt index, const char* name = nullptr);

// Array of forall ranges. The setters broadcast one record each; nothing is stored or tested.
class KivForAllRangeArray : public KivExtractableArray {
public:
  KivForAllRangeArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivForAllRangeArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  KivForAllRangeI* getRange(KivInt i) const { return static_cast<KivForAllRangeI*>(getPointer(i)); }
  // KivEmptyHandleException on an empty array handle.
  void setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const;
  void setLBs(const KivNumArray& lbs) const;
  void setUBs(const KivNumArray& ubs) const;
};

// ---- change records ------------------------------------------------------------------------------

// Base of the records about one row: the forall range; the changed extractable is its owner.
class KivForAllRangeChange : public KivChange {
public:
  explicit KivForAllRangeChange(KivForAllRangeI* range) : range_(range) {}
  KivForAllRangeI* getRange() const { return range_; }
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;

protected:
  KivForAllRangeI* range_;
};

class KivSetForAllRangeLB : public KivForAllRangeChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeLB)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeLB(KivForAllRangeI* range, KivNum lb) : KivForAllRangeChange(range), lb_(lb) {}
  ~KivSetForAllRangeLB() override;
  KivNum getLB() const { return lb_; }

private:
  KivNum lb_;
};

class KivSetForAllRangeUB : public KivForAllRangeChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeUB)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeUB(KivForAllRangeI* range, KivNum ub) : KivForAllRangeChange(range), ub_(ub) {}
  ~KivSetForAllRangeUB() override;
  KivNum getUB() const { return ub_; }

private:
  KivNum ub_;
};

class KivSetForAllRangeBounds : public KivForAllRangeChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeBounds)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeBounds(KivForAllRangeI* range, KivNum lb, KivNum ub)
      : KivForAllRangeChange(range), lb_(lb), ub_(ub) {}
  ~KivSetForAllRangeBounds() override;
  KivNum getLB() const { return lb_; }
  KivNum getUB() const { return ub_; }

private:
  KivNum lb_;
  KivNum ub_;
};

class KivSetForAllRangeLinearCoef : public KivForAllRangeChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeLinearCoef)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeLinearCoef(KivForAllRangeI* range, KivNumVarI* var, KivNum coef)
      : KivForAllRangeChange(range), var_(var), coef_(coef) {}
  ~KivSetForAllRangeLinearCoef() override;
  KivNumVarI* getVar() const { return var_; }
  KivNum getCoef() const { return coef_; }

private:
  KivNumVarI* var_;
  KivNum coef_;
};

// Base of the records about many rows: the forall-range array (no run-time class of its own).
class KivSetForAllRangeArrayChange : public KivChange {
public:
  explicit KivSetForAllRangeArrayChange(const KivExtractableArray& ranges) : ranges_(ranges) {}
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override = 0;
  KivBool applyTo(KivAlgorithmI* algorithm, void* argument) override = 0;
  bool isArrayScoped() const override;
  KivExtractableArray getChangedExtractableArray() const override { return ranges_; }
  const KivExtractableArray& getRanges() const { return ranges_; }

protected:
  KivExtractableArray ranges_;
};

class KivSetForAllRangeArrayBounds : public KivSetForAllRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeArrayBounds)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeArrayBounds(const KivExtractableArray& ranges, const KivNumArray& lbs, const KivNumArray& ubs)
      : KivSetForAllRangeArrayChange(ranges), lbs_(lbs), ubs_(ubs) {}
  ~KivSetForAllRangeArrayBounds() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getLBs() const { return lbs_; }
  const KivNumArray& getUBs() const { return ubs_; }

private:
  KivNumArray lbs_;
  KivNumArray ubs_;
};

class KivSetForAllRangeArrayLBs : public KivSetForAllRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeArrayLBs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeArrayLBs(const KivExtractableArray& ranges, const KivNumArray& lbs)
      : KivSetForAllRangeArrayChange(ranges), lbs_(lbs) {}
  ~KivSetForAllRangeArrayLBs() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getLBs() const { return lbs_; }

private:
  KivNumArray lbs_;
};

class KivSetForAllRangeArrayUBs : public KivSetForAllRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeArrayUBs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeArrayUBs(const KivExtractableArray& ranges, const KivNumArray& ubs)
      : KivSetForAllRangeArrayChange(ranges), ubs_(ubs) {}
  ~KivSetForAllRangeArrayUBs() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getUBs() const { return ubs_; }

private:
  KivNumArray ubs_;
};

// New coefficients of several variables in one forall instance (variables[i] gets coefs[i]).
class KivSetForAllRangeLinearCoefs : public KivForAllRangeChange {
  KIV_RTTI_DECLARE(KivSetForAllRangeLinearCoefs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetForAllRangeLinearCoefs(KivForAllRangeI* range, const KivExtractableArray& vars, const KivNumArray& coefs)
      : KivForAllRangeChange(range), vars_(vars), coefs_(coefs) {}
  ~KivSetForAllRangeLinearCoefs() override;
  const KivExtractableArray& getVars() const { return vars_; }
  const KivNumArray& getCoefs() const { return coefs_; }

private:
  KivExtractableArray vars_;
  KivNumArray coefs_;
};
