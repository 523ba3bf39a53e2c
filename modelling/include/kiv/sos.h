// Special ordered sets of type 1 and 2 (a list of numeric variables with one weight each, handed
// to the LP/MIP solver as SOS constraints) and the difference constraint left != right.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/constraint.h"
#include "kiv/operand_ref.h"
#include "kiv/owned.h"
#include "kiv/types.h"

class KivNumVarArray;
class KivNumVarI;

// Common part of the two SOS classes (not a run-time class of its own): the owned variable and
// weight arrays, kept aligned.
class KivSOSI : public KivConstraintI {
public:
  // Takes both arrays over once made (a failed construction leaves them to the caller); they are
  // deleted with the node (the variables are not released).
  KivSOSI(KivEnvI* env, KivArrayI* vars, KivArrayI* weights, const char* name);
  // Never ends itself: ended variables leave the array together with their weights.
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

  KivExtractableArray getVars() const { return KivExtractableArray(vars_.get()); }
  KivNumArray getWeights() const { return KivNumArray(weights_.get()); }
  // Appends a member with its weight and announces it (KivAddToSOS1Change / KivAddToSOS2Change).
  virtual void addVar(KivNumVarI* var, KivNum weight) = 0;

protected:
  // "<className> (" name or id ")" line, then "  _varArray " and "  _valArray " lines.
  void displayAs(std::ostream& os, const char* className) const;
  // New arrays on env: env's copies of the variables, the same weights.
  void copyArrays(KivEnvI* env, KivOwned<KivArrayI>& vars, KivOwned<KivArrayI>& weights) const;
  // A new Derived on env over copies of the arrays; a clone that fails leaves no array behind.
  template <class Derived>
  KivExtractableI* cloneAs(KivEnvI* env) const {
    KivOwned<KivArrayI> vars;
    KivOwned<KivArrayI> weights;
    copyArrays(env, vars, weights);
    KivExtractableI* node = new (env) Derived(env, vars.get(), weights.get());
    (void)vars.release();
    (void)weights.release();
    return node;
  }

  KivOwned<KivArrayI> vars_;
  KivOwned<KivArrayI> weights_;
};

class KivSOS1I : public KivSOSI {
  KIV_RTTI_DECLARE(KivSOS1I)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSOS1I(KivEnvI* env, KivArrayI* vars, KivArrayI* weights, const char* name = nullptr)
      : KivSOSI(env, vars, weights, name) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  void addVar(KivNumVarI* var, KivNum weight) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

class KivSOS2I : public KivSOSI {
  KIV_RTTI_DECLARE(KivSOS2I)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSOS2I(KivEnvI* env, KivArrayI* vars, KivArrayI* weights, const char* name = nullptr)
      : KivSOSI(env, vars, weights, name) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  void addVar(KivNumVarI* var, KivNum weight) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// left != right.
class KivDiffI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivDiffI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Holds one reference on each operand (released with the node).
  KivDiffI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, const char* name = nullptr)
      : KivConstraintI(env, name), left_(left), right_(right) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  // A new unnamed constraint on env over the copies of the operands (the right one copied first).
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // With the display-style bit: name (or "c" and the id) ": KivDiff(" left " != " right ") ";
  // without it: the name and a blank, or left " != " right.
  void display(std::ostream& os) const override;
  // 1.0 when the operands' values differ (an unordered comparison counts as different), else 0.0.
  KivNum eval(KivAlgorithmI* algorithm) override;

  KivNumExprI* getLeft() const { return left_; }
  KivNumExprI* getRight() const { return right_; }

private:
  KivOperandRef<KivNumExprI> left_;
  KivOperandRef<KivNumExprI> right_;
};

// A new SOS over copies of the two arrays; KivEmptyHandleException on empty handles, KivWrongUsage
// when the arrays' sizes differ.
KivConstraint KivSOS1(const KivEnv& env, const KivNumVarArray& vars, const KivNumArray& weights,
                      const char* name = nullptr);
KivConstraint KivSOS2(const KivEnv& env, const KivNumVarArray& vars, const KivNumArray& weights,
                      const char* name = nullptr);
// A new difference constraint in the left operand's environment; KivEmptyHandleException on empty
// handles, KivWrongUsage "KivDiff: mixing mismatch Environments" for operands of different ones.
KivConstraint KivDiff(const KivEnv& env, const KivNumExprArg& left, const KivNumExprArg& right,
                      const char* name = nullptr);
