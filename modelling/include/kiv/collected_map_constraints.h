// The objects that the language's constraint-programming functions build around collected maps
// ("allDifferent", "allMinDistance", "strong", "inverse", "lex", "pack", "allowedAssignments",
// "forbiddenAssignments", "count", "element", "standardDeviation"). They only record their
// arguments: the CP extraction reads their members, the model evaluator builds nodes for them.
// Maps are held without counting; expression members are counted and released on destruction.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/collected_map.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"

// The debugging display of the objects of this file: the class name, " (", the name or else the
// id, ")", a line break, then one line per member ("  ", label, " ", value).
class KivMemberDisplay {
public:
  KivMemberDisplay(std::ostream& os, const KivExtractableI* object);
  // A map or expression member: its address (a null one as the stream writes it).
  KivMemberDisplay& member(const char* label, const void* object);
  KivMemberDisplay& member(const char* label, KivInt value);
  KivMemberDisplay& member(const char* label, const KivExtractableArray& array);

private:
  std::ostream& os_;
};

// The evaluation hook of the count and standard-deviation expressions: the value of the
// expression under the algorithm's solution.
using KivCollectedMapEvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivExtractableI* expression);

// The value of an expression through its class hook (KivNotImplemented with the given text when the
// hook is empty); on any failure the environment's default evaluator when it has a solution getter
// (its own failure dropped), else the first failure again.
KivNum KivEvaluateThroughHook(KivCollectedMapEvalHook hook, KivAlgorithmI* algorithm, KivNumExprI* expression,
                              const char* notImplemented);

// ==== one map ======================================================================================

template <class Derived, class Base>
class KivOneCollectedMapI : public Base {
public:
  KivOneCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, const char* name) : Base(env, name), map_(map) {}

  KivNumCollectedMapI* getCollectedMap() const { return map_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The map.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

protected:
  KivNumCollectedMapI* map_;
};

class KivAllDiffCollectedMapI : public KivOneCollectedMapI<KivAllDiffCollectedMapI, KivConstraintI> {
  KIV_RTTI_DECLARE(KivAllDiffCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAllDiffCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, const char* name = nullptr)
      : KivOneCollectedMapI(env, map, name) {}
  ~KivAllDiffCollectedMapI() override;
};

class KivStrongCollectedMapI : public KivOneCollectedMapI<KivStrongCollectedMapI, KivConstraintI> {
  KIV_RTTI_DECLARE(KivStrongCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivStrongCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, const char* name = nullptr)
      : KivOneCollectedMapI(env, map, name) {}
  ~KivStrongCollectedMapI() override;
};

class KivStandardDeviationCollectedMapI : public KivOneCollectedMapI<KivStandardDeviationCollectedMapI, KivNumExprI> {
  KIV_RTTI_DECLARE(KivStandardDeviationCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivStandardDeviationCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, const char* name = nullptr)
      : KivOneCollectedMapI(env, map, name) {}
  ~KivStandardDeviationCollectedMapI() override;
  // Through EvalHook; on any failure the environment's default evaluator when it has a solution
  // getter, else the failure (KivNotImplemented "KivStandardDeviationCollectedMapI::eval(const
  // KivAlgorithm) const not implemented" without a hook).
  KivNum eval(KivAlgorithmI* algorithm) override;

  static KivCollectedMapEvalHook EvalHook;
};

// ==== two maps =====================================================================================

template <class Derived>
class KivTwoCollectedMapsI : public KivConstraintI {
public:
  KivTwoCollectedMapsI(KivEnvI* env, KivNumCollectedMapI* map1, KivNumCollectedMapI* map2, const char* name)
      : KivConstraintI(env, name), map1_(map1), map2_(map2) {}

  KivNumCollectedMapI* getCollectedMap1() const { return map1_; }
  KivNumCollectedMapI* getCollectedMap2() const { return map2_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

protected:
  KivNumCollectedMapI* map1_;
  KivNumCollectedMapI* map2_;
};

class KivInverseCollectedMapI : public KivTwoCollectedMapsI<KivInverseCollectedMapI> {
  KIV_RTTI_DECLARE(KivInverseCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivInverseCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map1, KivNumCollectedMapI* map2,
                          const char* name = nullptr)
      : KivTwoCollectedMapsI(env, map1, map2, name) {}
  ~KivInverseCollectedMapI() override;
};

class KivLexCollectedMapI : public KivTwoCollectedMapsI<KivLexCollectedMapI> {
  KIV_RTTI_DECLARE(KivLexCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivLexCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map1, KivNumCollectedMapI* map2, const char* name = nullptr)
      : KivTwoCollectedMapsI(env, map1, map2, name) {}
  ~KivLexCollectedMapI() override;
};

// ==== a map and one counted expression =============================================================

// Displayed map first, then the expression; visited expression first (when present), then map.
// Derived gives ExprLabel.
template <class Derived, class Base, class Expr>
class KivMapAndExprI : public Base {
public:
  KivMapAndExprI(KivEnvI* env, KivNumCollectedMapI* map, Expr* expr, const char* name)
      : Base(env, name), map_(map), expr_(expr) {}

  KivNumCollectedMapI* getCollectedMap() const { return map_; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

protected:
  KivNumCollectedMapI* map_;
  KivOperandRef<Expr> expr_;
};

class KivAllMinDistanceCollectedMapI
    : public KivMapAndExprI<KivAllMinDistanceCollectedMapI, KivConstraintI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivAllMinDistanceCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* ExprLabel = "_offset";
  // A null offset is stored as null.
  KivAllMinDistanceCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* offset,
                                 const char* name = nullptr)
      : KivMapAndExprI(env, map, offset, name) {}
  ~KivAllMinDistanceCollectedMapI() override;
  KivIntExprI* getOffset() const { return expr_.get(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

class KivCountCollectedMapI : public KivMapAndExprI<KivCountCollectedMapI, KivIntExprI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivCountCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* ExprLabel = "_value";
  // KivWrongUsage "KivCountCollectedMapI constructor, value empty" for a null value.
  KivCountCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* value, const char* name = nullptr);
  ~KivCountCollectedMapI() override;
  KivIntExprI* getValue() const { return expr_.get(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // As the standard deviation's, with "KivCountCollectedMapI::eval(const KivAlgorithm) const not
  // implemented".
  KivNum eval(KivAlgorithmI* algorithm) override;

  static KivCollectedMapEvalHook EvalHook;
};

// The item at an index (origin: 0 built by "element", 1 by the loader for a subscripted map).
template <class Derived, class Base>
class KivElementCollectedMapI : public KivMapAndExprI<Derived, Base, KivIntExprI> {
public:
  static constexpr const char* ExprLabel = "_index";
  KivElementCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* index, KivInt origin, const char* name);
  KivIntExprI* getIndex() const { return this->expr_.get(); }
  KivInt getOrigin() const { return origin_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // KivWrongUsage Derived::NullIndexText for a null index.
  // KivNotImplemented Derived::EvalText: evaluated by the model evaluator only.
  KivNum eval(KivAlgorithmI* algorithm) override;

private:
  KivInt origin_;
};

class KivElementCollectedMapIntExprI : public KivElementCollectedMapI<KivElementCollectedMapIntExprI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivElementCollectedMapIntExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* NullIndexText = "KivElementCollectedMapIntExprI constructor :index empty";
  static constexpr const char* EvalText = "KivElementCollectedMapIntExprI::eval(const KivAlgorithm alg)";
  KivElementCollectedMapIntExprI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* index, KivInt origin,
                                 const char* name = nullptr)
      : KivElementCollectedMapI(env, map, index, origin, name) {}
  ~KivElementCollectedMapIntExprI() override;
};

class KivElementCollectedMapNumExprI : public KivElementCollectedMapI<KivElementCollectedMapNumExprI, KivNumExprI> {
  KIV_RTTI_DECLARE(KivElementCollectedMapNumExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* NullIndexText = "KivElementCollectedMapNumtExprI constructor :index empty";
  static constexpr const char* EvalText = "KivElementCollectedMapNumExprI::eval(const KivAlgorithm alg)";
  KivElementCollectedMapNumExprI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* index, KivInt origin,
                                 const char* name = nullptr)
      : KivElementCollectedMapI(env, map, index, origin, name) {}
  ~KivElementCollectedMapNumExprI() override;
};

// ==== the others ===================================================================================

class KivPackCollectedMapI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivPackCollectedMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A null numBinUsed is stored as null.
  KivPackCollectedMapI(KivEnvI* env, KivNumCollectedMapI* load, KivNumCollectedMapI* where, KivNumCollectedMapI* weight,
                       KivIntExprI* numBinUsed = nullptr, const char* name = nullptr);
  KivPackCollectedMapI(KivEnvI* env, KivNumCollectedMapI* load, KivNumCollectedMapI* where, KivNumCollectedMapI* weight,
                       const char* name);
  ~KivPackCollectedMapI() override;

  KivNumCollectedMapI* getLoad() const { return load_; }
  KivNumCollectedMapI* getWhere() const { return where_; }
  KivNumCollectedMapI* getWeight() const { return weight_; }
  KivIntExprI* getNumBinUsed() const { return numBinUsed_.get(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Load, where, the number of used bins (when present); never the weights.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivNumCollectedMapI* load_;
  KivNumCollectedMapI* where_;
  KivNumCollectedMapI* weight_;
  KivOperandRef<KivIntExprI> numBinUsed_;
};

// "strong" over several scalar expressions: its own copy of the array, each element counted.
class KivStrongExprArrayI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivStrongExprArrayI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivStrongExprArrayI(KivEnvI* env, const KivExtractableArray& exprs, const char* name = nullptr);
  // Releases every element and deletes the array.
  ~KivStrongExprArrayI() override;

  const KivNumExprArray& getExprs() const { return exprs_; }
  bool hasDecisionVar() override { return true; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivNumExprArray exprs_;
};

// Allowed (compatible 1) or forbidden (0) combinations of values of the expressions.
class KivTableConstraintMapI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivTableConstraintMapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Adopts the array (deleted with the constraint) and counts its non-null elements and the values.
  KivTableConstraintMapI(KivEnvI* env, const KivNumExprArray& exprs, KivAnyExprI* values, KivInt compatible,
                         const char* name = nullptr);
  ~KivTableConstraintMapI() override;

  const KivNumExprArray& getExprs() const { return exprs_; }
  KivAnyExprI* getValues() const { return values_; }
  KivInt getCompatible() const { return compatible_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The expressions (as an array), then the values.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivNumExprArray exprs_;
  KivAnyExprI* values_;
  KivInt compatible_;
};
