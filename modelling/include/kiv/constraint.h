// Constraints: integer expressions whose value is 1 when the constraint holds and 0 otherwise.
// Also the true / false constant constraints, the 0-1 indicator variable of a constraint's truth
// value and the constraint handles and arrays.
#pragma once

#include <iosfwd>

#include "kiv/end_watch.h"
#include "kiv/expr.h"
#include "kiv/types.h"
#include "kiv/variables.h"

class KivConstraintI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivConstraintI(KivEnvI* env, const char* name = nullptr) : KivIntExprI(env, name) {}
  ~KivConstraintI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }
  // Engine hooks of constraint classes (installed by a solver family).
  static KivExtractableHook EngineExtractHook;
  static KivExtractableHook EngineRemoveHook;

  bool isEndedByRelease() const override;
  // The extractable's plain end: no reference count is consulted.
  void end() override;
  void* engineExtractHook(KivAlgorithmI* algorithm, void* argument) override;
  void* engineRemoveHook(KivAlgorithmI* algorithm, void* argument) override;
  bool isConstraint() const override;
  // Nothing: constraints are ended directly.
  void release() override;
  // The default evaluator's answer when it is active, else the algorithm's value of the
  // constraint (falling back to the evaluator when the algorithm cannot answer).
  KivNum eval(KivAlgorithmI* algorithm) override;
  virtual KivConstraintI* getConstraint();
  virtual bool isRange() const;
};

// The constraint that always (truth value non-zero) or never holds.
class KivConstConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivConstConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivConstConstraintI(KivEnvI* env, KivInt truthValue, const char* name = nullptr)
      : KivConstraintI(env, name), truthValue_(truthValue) {}
  ~KivConstConstraintI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "TrueConstraint " or "FalseConstraint ".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  // 1 when the stored truth value is non-zero, else 0.
  virtual KivInt getTruthValue() const;

private:
  KivInt truthValue_;
};

// A Boolean variable that stands for the truth value of a constraint.
class KivConstraintIndVarI : public KivNumVarI, private KivEndWatcher {
  KIV_RTTI_DECLARE(KivConstraintIndVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivConstraintIndVarI(KivEnvI* env, KivExtractableI* constraint, const char* name = nullptr);
  ~KivConstraintIndVarI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Nothing: ending the constraint leaves the variable in place (without its constraint: the
  // variable watches the constraint's end and forgets it then).
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The constraint's display (nothing once the constraint ended).
  void display(std::ostream& os) const override;
  // Null once the constraint ended.
  KivExtractableI* getConstraint() const { return constraint_; }

private:
  void referentEnded(KivExtractableI* referent) override;

  KivExtractableI* constraint_;
};

class KivConstraint : public KivIntExprArg {
public:
  KivConstraint(KivConstraintI* impl = nullptr) : KivIntExprArg(impl) {}
  KivConstraintI* getImpl() const { return static_cast<KivConstraintI*>(impl_); }
};

// The constant constraints as handles.
KivConstraint KivTrueConstraint(const KivEnv& env);
KivConstraint KivFalseConstraint(const KivEnv& env);

// A new indicator variable for the constraint (on its environment, no name).
KivIntVar KivConstraintIndVar(const KivConstraint& constraint);

class KivConstraintArray : public KivExtractableArray {
public:
  KivConstraintArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivConstraintArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  // An empty array first; n other than 1 raises KivWrongUsage
  // "KivConstraintArray::KivConstraintArray: n !=1"; then the constraint is appended.
  KivConstraintArray(const KivEnv& env, KivInt n, const KivConstraint& constraint);
  KivConstraint operator[](KivInt i) const { return KivConstraint(static_cast<KivConstraintI*>(getPointer(i))); }
};
