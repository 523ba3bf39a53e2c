// Logical constraints: conjunctions and disjunctions of any number of member constraints (members
// may be added and removed afterwards, each change announced by a change record), negations,
// implications and conditional constraints. Member constraints are not reference counted: holding,
// adding or removing one does not change its count and ending the holder does not end it. Only
// the condition of a conditional constraint is a counted expression.
#pragma once

#include <iosfwd>

#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/expr_node.h"
#include "kiv/model.h"
#include "kiv/operand_ref.h"
#include "kiv/owned.h"
#include "kiv/types.h"

namespace kiv_detail {
class DisplayForm;
}

// Common part of conjunctions and disjunctions: the member list and its maintenance. Not a run-time
// class of its own: the run-time base of both is the constraint base.
class KivLogicalListConstraintI : public KivConstraintI {
public:
  KivLogicalListConstraintI(KivEnvI* env, const char* name) : KivConstraintI(env, name) {}
  // Empties the member list (its nodes go back to the environment).
  ~KivLogicalListConstraintI() override;

  // Appends the constraint, then announces one record over a new one-element array.
  void add(KivConstraintI* constraint);
  // Appends every non-empty element in order, then announces one record naming the array;
  // nothing at all for an array of size 0. KivWrongUsage "Using empty handle" for an empty handle.
  void add(const KivConstraintArray& array);
  // Unlinks the first node holding the constraint (nothing when it is not a member), then
  // announces a removal record in any case.
  void remove(KivConstraintI* constraint);
  // Drops, without any record, every member that is unregistered or marked for destruction.
  void endIfUsingMarked() override;
  // The member's removal with its record.
  void endIfUsingMarked(KivExtractableI* member);
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

  const KivExtractableList& getMembers() const { return members_; }
  KivInt getSize() const { return members_.getSize(); }

protected:
  virtual void announceAdd(const KivConstraintArray& array, KivInt ownsArray) = 0;
  virtual void announceRemove(const KivConstraintArray& array) = 0;
  // The written form, as the display walk takes it. The modelling-layer form: word ("KivAnd " /
  // "KivOr "), the name or the fallback ("and" / "or") with the id, the members in braces. The plain
  // form: members in parentheses joined by the separator, members of the same class flattened into
  // the chain.
  void listForm(std::ostream& os, kiv_detail::DisplayForm& form, const char* word, const char* fallback,
                const char* separator) const;
  void cloneMembersInto(KivEnvI* env, KivLogicalListConstraintI* target) const;
  // The first member value equal to decisive, else 1.0 - decisive.
  KivNum evalUntil(KivAlgorithmI* algorithm, KivNum decisive) const;
  // A new empty List on env adding the copies of the members in order; a clone that fails half
  // way leaves no list behind.
  template <class List>
  KivExtractableI* cloneAs(KivEnvI* env) const {
    KivOwned<List> clone(new (env) List(env));
    cloneMembersInto(env, clone.get());
    return clone.release();
  }

  KivExtractableList members_;
};

// Conjunction (KivAndI: 0.0 at the first member whose value is exactly 0.0, else 1.0, so that an
// empty conjunction holds) and disjunction (KivOrI: 1.0 at the first member whose value is exactly
// 1.0, else 0.0, so that an empty disjunction fails). The clone is a new empty list on env adding
// the copies of the members in order.
#define KIV_LOGICAL_LIST_CLASS(Class)                                                                  \
  class Class : public KivLogicalListConstraintI {                                                     \
    KIV_RTTI_DECLARE(Class)                                                                            \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                    \
  public:                                                                                              \
    explicit Class(KivEnvI* env, const char* name = nullptr) : KivLogicalListConstraintI(env, name) {} \
    ~Class() override;                                                                                 \
    static void InitTypeIndex() { (void)GetTypeIndex(); }                                              \
    KivExtractableI* makeClone(KivEnvI* env) const override;                                           \
    void display(std::ostream& os) const override;                                                     \
    void form(std::ostream& os, kiv_detail::DisplayForm& form) const;                                  \
    KivNum eval(KivAlgorithmI* algorithm) override;                                                    \
                                                                                                       \
  protected:                                                                                           \
    void announceAdd(const KivConstraintArray& array, KivInt ownsArray) override;                      \
    void announceRemove(const KivConstraintArray& array) override;                                     \
  };

KIV_LOGICAL_LIST_CLASS(KivAndI)
KIV_LOGICAL_LIST_CLASS(KivOrI)

#undef KIV_LOGICAL_LIST_CLASS

// The negation of a member constraint (not counted); its clone negates the member's copy.
class KivNotI : public KivUnaryNodeI<KivNotI, KivConstraintI, KivConstraintI, KivNoValue, KivMemberRef> {
  KIV_RTTI_DECLARE(KivNotI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNotI(KivEnvI* env, KivConstraintI* constraint, const char* name = nullptr)
      : KivUnaryNodeI(env, name, constraint) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  void display(std::ostream& os) const override;
  void form(std::ostream& os, kiv_detail::DisplayForm& form) const;
  // 1.0 when the constraint's value is exactly 0.0, else 0.0.
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivConstraintI* getNegated() const { return getExpr(); }
};

// left implies right, over two member constraints (not counted); its clone copies the left one
// first.
class KivIfThenI : public KivBinaryNodeI<KivIfThenI, KivConstraintI, KivConstraintI, KivConstraintI, KivMemberRef> {
  KIV_RTTI_DECLARE(KivIfThenI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIfThenI(KivEnvI* env, KivConstraintI* left, KivConstraintI* right, const char* name = nullptr)
      : KivBinaryNodeI(env, name, left, right) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  void display(std::ostream& os) const override;
  void form(std::ostream& os, kiv_detail::DisplayForm& form) const;
  // The right constraint first: holding (or NaN) gives 1.0 without looking at the left one; else
  // 1.0 exactly when the left one's value is 0.0.
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivConditionalConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivConditionalConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Stores the three parts and takes one reference on the condition (released with the node).
  KivConditionalConstraintI(KivEnvI* env, KivNumExprI* condition, KivConstraintI* thenConstraint,
                            KivConstraintI* elseConstraint, const char* name = nullptr)
      : KivConstraintI(env, name), condition_(condition), then_(thenConstraint), else_(elseConstraint) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "if (" condition ") then (" then ") else (" else ")".
  void display(std::ostream& os) const override;
  void form(std::ostream& os, kiv_detail::DisplayForm& form) const;
  KivNumExprI* getCondition() const { return condition_; }
  KivConstraintI* getThen() const { return then_; }
  KivConstraintI* getElse() const { return else_; }

private:
  KivOperandRef<KivNumExprI> condition_;
  KivConstraintI* then_;
  KivConstraintI* else_;
};

// ---- handles and builders ------------------------------------------------------------------------

class KivAnd : public KivConstraint {
public:
  KivAnd(KivAndI* impl = nullptr) : KivConstraint(impl) {}
  // A new empty conjunction; KivEmptyHandleException on an empty environment.
  explicit KivAnd(const KivEnv& env, const char* name = nullptr);
  KivAndI* getImpl() const { return static_cast<KivAndI*>(impl_); }
  // Each raises KivEmptyHandleException on an empty handle.
  void add(const KivConstraint& constraint) const;
  void add(const KivConstraintArray& array) const;
  void remove(const KivConstraint& constraint) const;
};

class KivOr : public KivConstraint {
public:
  KivOr(KivOrI* impl = nullptr) : KivConstraint(impl) {}
  explicit KivOr(const KivEnv& env, const char* name = nullptr);
  KivOrI* getImpl() const { return static_cast<KivOrI*>(impl_); }
  void add(const KivConstraint& constraint) const;
  void add(const KivConstraintArray& array) const;
  void remove(const KivConstraint& constraint) const;
};

// a && b and a || b: a new conjunction (disjunction) on a's environment holding a, then b.
KivConstraint operator&&(const KivConstraint& a, const KivConstraint& b);
KivConstraint operator||(const KivConstraint& a, const KivConstraint& b);
// A new negation on c's environment; KivWrongUsage "Using empty handle" for an empty handle.
KivConstraint operator!(const KivConstraint& c);
// A new implication; KivWrongUsage "Using empty handle" for an empty handle.
KivConstraint KivIfThen(const KivEnv& env, const KivConstraint& left, const KivConstraint& right,
                        const char* name = nullptr);
// A new always-satisfied constant constraint with a name.
KivConstraint KivTrueConstraint(const KivEnv& env, const char* name);

// ---- change records ------------------------------------------------------------------------------

// Base of the four records: the changed conjunction or disjunction and the constraints concerned.
class KivLogicalListChange : public KivChange {
public:
  KivLogicalListChange(KivLogicalListConstraintI* changed, const KivConstraintArray& array, KivInt ownsArray)
      : changed_(changed), array_(array), ownsArray_(ownsArray) {}
  // Deletes the array when the record owns it.
  ~KivLogicalListChange() override;
  KivExtractableI* getChangedExtractable() const override { return changed_; }
  const KivConstraintArray& getConstraints() const { return array_; }
  KivInt ownsArray() const { return ownsArray_; }

protected:
  KivLogicalListConstraintI* changed_;
  KivConstraintArray array_;
  KivInt ownsArray_;
};

#define KIV_LOGICAL_LIST_CHANGE(Class, Holder)                                                    \
  class Class : public KivLogicalListChange {                                                     \
    KIV_RTTI_DECLARE(Class)                                                                       \
    KIV_CHANGE_HOOK_DECLARE()                                                                     \
  public:                                                                                         \
    Class(Holder* changed, const KivConstraintArray& array, KivInt ownsArray)                     \
        : KivLogicalListChange(changed, array, ownsArray) {}                                      \
    ~Class() override;                                                                            \
    void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override; \
    Holder* getHolder() const { return static_cast<Holder*>(changed_); }                          \
  };

// Constraints added (replayed onto the receiver's add step) or removed (its remove step).
KIV_LOGICAL_LIST_CHANGE(KivAddToAnd, KivAndI)
KIV_LOGICAL_LIST_CHANGE(KivAddToOr, KivOrI)
KIV_LOGICAL_LIST_CHANGE(KivRemoveFromAnd, KivAndI)
KIV_LOGICAL_LIST_CHANGE(KivRemoveFromOr, KivOrI)

#undef KIV_LOGICAL_LIST_CHANGE
