// Objectives: what an algorithm optimises and in which direction, over one numeric expression
// (kept as a linear term so that single coefficients can be changed) or over several criteria
// optimised lexicographically (a multi-criterion expression).
#pragma once

#include <iosfwd>

#include "kiv/change.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"
#include "kiv/types.h"

class KivNumLinTermI;
class KivNumVarI;

// Raised by single-expression operations on a multi-criterion objective; its message is the
// operation's name and it prints "<name> - not allowed with multi-criterion models".
class KivNotAllowedWithMultiCriterionException : public KivException {
public:
  explicit KivNotAllowedWithMultiCriterionException(const char* operation);
  KivNotAllowedWithMultiCriterionException(const KivNotAllowedWithMultiCriterionException&) = default;
  KivNotAllowedWithMultiCriterionException& operator=(const KivNotAllowedWithMultiCriterionException&) = default;
  ~KivNotAllowedWithMultiCriterionException() override;
  void print(std::ostream& os) const override;
};

// An ordered array of numeric expressions optimised statically (kind 0) or dynamically (kind 1)
// lexicographically. Not an extractable: it has no identity.
class KivMultiCriterionExprI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivMultiCriterionExprI)
public:
  enum Kind : std::int32_t { StaticLex = 0, DynamicLex = 1 };

  // The criteria (each given one reference) of the array; none when the array is null.
  KivMultiCriterionExprI(KivEnvI* env, KivArrayI* criteria, std::int32_t kind, const char* name);
  // Frees the name, releases each criterion and deletes the array.
  ~KivMultiCriterionExprI() override;

  virtual KivInt getSize() const;
  virtual KivNumExprI* getCriterion(KivInt i) const;
  // The array, possibly null, without a check.
  virtual KivArrayI* getCriteriaArray() const { return criteria_; }
  // name (or "{MultiCriterion}") ", " "StaticLex"/"DynamicLex" "(" array ")".
  virtual void display(std::ostream& os) const;
  // A new expression on env, same kind, no name, over a new array of the same criteria.
  virtual KivMultiCriterionExprI* copy(KivEnvI* env) const;
  // A new expression on env whose criteria are env's copies of these.
  virtual KivMultiCriterionExprI* makeClone(KivEnvI* env) const;
  // KivWrongUsage "KivMultiCriterionExprI: numExprArray not initialized" without an array.
  virtual KivNumExprArray getExprArray() const;
  virtual bool isFlagSet() const;

  std::int32_t getKind() const { return kind_; }
  const char* getName() const { return name_; }

private:
  std::int32_t kind_;
  char* name_ = nullptr;
  KivArrayI* criteria_ = nullptr;
};

class KivMultiCriterionExpr {
public:
  KivMultiCriterionExpr(KivMultiCriterionExprI* impl = nullptr) : impl_(impl) {}
  // KivWrongUsage "KivEnv: using empty handle" on an empty environment.
  KivMultiCriterionExpr(const KivEnv& env, const KivNumExprArray& criteria, std::int32_t kind,
                        const char* name = nullptr);
  KivMultiCriterionExprI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivMultiCriterionExprI* impl_;
};

KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArray& criteria, const char* name = nullptr);
KivMultiCriterionExpr KivDynamicLex(const KivEnv& env, const KivNumExprArray& criteria, const char* name = nullptr);
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1);
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2);
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2,
                                   const KivNumExprArg& e3);
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2,
                                   const KivNumExprArg& e3, const KivNumExprArg& e4);

class KivObjectiveI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivObjectiveI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Engine hooks of objectives (installed by a solver family).
  static KivExtractableHook EngineExtractHook;
  static KivExtractableHook EngineRemoveHook;

  // The expression's linear form, with one reference taken.
  KivObjectiveI(KivEnvI* env, KivNumExprI* expr, std::int32_t sense, const char* name = nullptr);
  // Takes over the criteria (owned, deleted with the objective).
  KivObjectiveI(KivEnvI* env, KivMultiCriterionExprI* criteria, std::int32_t sense, const char* name = nullptr);
  ~KivObjectiveI() override;

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name (or "obj" and the id) " = (" expression ", KivObjective, Minimize);" and a line end.
  void display(std::ostream& os) const override;
  void* engineExtractHook(KivAlgorithmI* algorithm, void* argument) override;
  void* engineRemoveHook(KivAlgorithmI* algorithm, void* argument) override;

  std::int32_t getSense() const { return sense_; }
  // KivNotAllowedWithMultiCriterionException "KivObjective::getExpr" for a multi-criterion objective.
  KivNumLinTermI* getExpr() const;
  KivMultiCriterionExprI* getCriteria() const { return criteria_; }
  bool isMultiCriterion() const { return criteria_ != nullptr; }
  KivInt getNumberOfCriteria() const;
  // KivWrongUsage "KivObjectiveI: Criterion index out of range" beyond the criteria.
  KivNumExprI* getCriterion(KivInt i) const;
  // Replaces the expression and announces KivSetObjExpr.
  void setExpr(KivNumExprI* expr);
  // Changes one coefficient (copy on write) and announces KivSetObjCoef.
  void setCoef(KivNumVarI* var, KivNum coef);

private:
  // Takes the linear form over (its reference is the objective's).
  KivObjectiveI(KivEnvI* env, KivOperandRef<KivNumLinTermI>&& term, std::int32_t sense, const char* name);

  std::int32_t sense_;
  KivNumLinTermI* expr_ = nullptr;
  KivMultiCriterionExprI* criteria_ = nullptr;
};

class KivObjective : public KivExtractable {
public:
  enum Sense : std::int32_t { Minimize = 1, Maximize = -1 };

  KivObjective(KivObjectiveI* impl = nullptr) : KivExtractable(impl) {}
  // An objective over the constant.
  KivObjective(const KivEnv& env, KivNum constant, std::int32_t sense = Minimize, const char* name = nullptr);
  KivObjective(const KivEnv& env, const KivNumExprArg& expr, std::int32_t sense = Minimize, const char* name = nullptr);
  // An objective over a copy of the multi-criterion expression.
  KivObjective(const KivEnv& env, const KivMultiCriterionExpr& criteria, std::int32_t sense = Minimize,
               const char* name = nullptr);
  KivObjectiveI* getImpl() const { return static_cast<KivObjectiveI*>(impl_); }

  // Each raises KivEmptyHandleException "Using empty KivObjective handle." on an empty handle.
  std::int32_t getSense() const;
  KivNumExprArg getExpr() const;
  void setExpr(const KivNumExprArg& expr) const;
  void setCoef(const KivNumExprArg& var, KivNum coef) const;
};

KivObjective KivMinimize(const KivEnv& env, const KivNumExprArg& expr, const char* name = nullptr);
KivObjective KivMaximize(const KivEnv& env, const KivNumExprArg& expr, const char* name = nullptr);
// KivWrongUsage "Using empty handle" on an empty environment or expression, "Array of criteria has
// size 0" for no criteria.
KivObjective KivMinimize(const KivEnv& env, const KivMultiCriterionExpr& criteria, const char* name = nullptr);
KivObjective KivMaximize(const KivEnv& env, const KivMultiCriterionExpr& criteria, const char* name = nullptr);

// ---- change records ---------------------------------------------------------------------------------

class KivSetObjCoef : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjCoef)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjCoef(KivObjectiveI* objective, KivNumVarI* var, KivNum coef, KivNum previous)
      : objective_(objective), var_(var), coef_(coef), previous_(previous) {}
  ~KivSetObjCoef() override;
  // When the environment's deleter tracks the (context, variable) pair: the receiver's remove
  // step for a new coefficient 0, else its add step.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  KivNumVarI* getVar() const { return var_; }
  KivNum getCoef() const { return coef_; }
  KivNum getPreviousCoef() const { return previous_; }

private:
  KivObjectiveI* objective_;
  KivNumVarI* var_;
  KivNum coef_;
  KivNum previous_;
};

class KivSetObjExpr : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjExpr)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjExpr(KivObjectiveI* objective, KivNumExprI* previous, KivNumExprI* expr)
      : objective_(objective), previous_(previous), expr_(expr) {}
  ~KivSetObjExpr() override;
  // The receiver's remove step with the previous expression, then its add step with the new one.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  KivNumExprI* getPreviousExpr() const { return previous_; }
  KivNumExprI* getExpr() const { return expr_; }

private:
  KivObjectiveI* objective_;
  KivNumExprI* previous_;
  KivNumExprI* expr_;
};
