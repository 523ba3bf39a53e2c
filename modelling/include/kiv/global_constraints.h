// Global constraints over arrays of integer expressions that the CP solver reads: distribute,
// pack, sequence, spread, the two abstractions, strong propagation and the table element. Every class is made of the
// same parts (up to two expression arrays, a value array, up to two expressions and up to three
// integers), held by one template that owns its copies of the arrays and one reference on every
// element and expression. The parts keep the order the solvers read them in.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"
#include "kiv/types.h"

class KivIntVar;
class KivIntVarArray;

// What a global constraint is made of; arrays and expressions may be null when a class has none.
struct KivGlobalParts {
  KivArrayI* first = nullptr;
  KivArrayI* second = nullptr;
  // Copied by the node (an empty handle when the class has no values).
  KivIntArray values;
  KivNumExprI* expr1 = nullptr;
  KivNumExprI* expr2 = nullptr;
  KivInt ints[3] = {0, 0, 0};
};

// The shape of every class below (not a run-time class of its own).
template <class Derived>
class KivGlobalConstraintI : public KivConstraintI {
public:
  // Copies the values, then takes the arrays over and one reference on every element and
  // expression (a failed construction leaves them to the caller).
  KivGlobalConstraintI(KivEnvI* env, const KivGlobalParts& parts);
  ~KivGlobalConstraintI() override;
  KivGlobalConstraintI(const KivGlobalConstraintI&) = delete;
  KivGlobalConstraintI& operator=(const KivGlobalConstraintI&) = delete;

  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  static void InitTypeIndex() { (void)Derived::GetTypeIndex(); }

  KivArrayI* getFirst() const { return first_; }
  KivArrayI* getSecond() const { return second_; }
  const KivIntArray& getValues() const { return values_; }
  KivNumExprI* getExpr1() const { return expr1_.get(); }
  KivNumExprI* getExpr2() const { return expr2_.get(); }
  KivInt getInt(int k) const { return ints_[k]; }

protected:
  // "<modelName>( " the parts present, separated by ", ", ") ".
  void displayCall(std::ostream& os, const char* modelName) const;

  KivIntArray values_;
  KivArrayI* first_;
  KivArrayI* second_;
  KivOperandRef<KivNumExprI> expr1_;
  KivOperandRef<KivNumExprI> expr2_;
  KivInt ints_[3];
};

#define KIV_GLOBAL_CONSTRAINT_CLASS(Class)                                                        \
  class Class : public KivGlobalConstraintI<Class> {                                              \
    KIV_RTTI_DECLARE(Class)                                                                       \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                               \
  public:                                                                                         \
    Class(KivEnvI* env, const KivGlobalParts& parts) : KivGlobalConstraintI<Class>(env, parts) {} \
    ~Class() override;                                                                            \
    void display(std::ostream& os) const override;                                                \
    KivNum eval(KivAlgorithmI* algorithm) override;                                               \
  };

// First: the variables; second: the cardinalities; values: the counted values (empty: 0, 1, ...,
// n - 1 for n cardinalities). The number of variables equal to values[i] is cards[i].
KIV_GLOBAL_CONSTRAINT_CLASS(KivDistributeI)
// First: the bin loads; second: the bin of each item; values: the item sizes; expr1: the number of
// used bins (null when none). Every item lies in a bin 0 .. m - 1; each load is the total size of
// its bin's items; the used bins are those holding at least one item.
KIV_GLOBAL_CONSTRAINT_CLASS(KivPackI)
// Ints: least and greatest count per window and the window width; first: the variables; values:
// the counted values; second: the cardinalities of the values. Every window of width consecutive
// variables holds between the least and the greatest number of variables taking a counted value
// (a window reaching past an end holds at least the least count less its places outside), and
// cards[i] variables take values[i].
KIV_GLOBAL_CONSTRAINT_CLASS(KivSequenceI)
// First: the variables; expr1: their mean; expr2: their (population) standard deviation.
KIV_GLOBAL_CONSTRAINT_CLASS(KivSpreadI)
// First: the abstracted variables y; second: the variables x; values: the kept values; ints[0]:
// the abstract value. y[i] = x[i] when x[i] is a kept value, else the abstract value.
KIV_GLOBAL_CONSTRAINT_CLASS(KivIntAbstractionI)
// First: the 0-1 variables b; second: the variables x; values: the kept values. b[i] is 1 exactly
// when x[i] is a kept value.
KIV_GLOBAL_CONSTRAINT_CLASS(KivBoolIntAbstractionI)
// First: the variables whose combined values the solver propagates exactly; always true itself.
KIV_GLOBAL_CONSTRAINT_CLASS(KivStrongI)
// Expr1: the index x; values: the table; expr2: the variable y. x lies within the table and y is
// the table's value at x.
KIV_GLOBAL_CONSTRAINT_CLASS(KivIntTableElementConstraint2I)

#undef KIV_GLOBAL_CONSTRAINT_CLASS

// ---- handles ----------------------------------------------------------------------------------------
// Arrays and value arrays are copied. An empty environment, array or value-array handle raises
// KivEmptyHandleException; an empty element KivArrayError "<handle>: empty handle in array" (for
// example "KivDistribute: empty handle in array").

class KivDistribute : public KivConstraint {
public:
  KivDistribute(KivDistributeI* impl = nullptr) : KivConstraint(impl) {}
  // cards[i] variables take the value i.
  KivDistribute(const KivEnv& env, const KivIntVarArray& cards, const KivIntVarArray& vars, const char* name = nullptr);
  // cards[i] variables take values[i].
  KivDistribute(const KivEnv& env, const KivIntVarArray& cards, const KivIntArray& values, const KivIntVarArray& vars,
                const char* name = nullptr);
  KivDistributeI* getImpl() const { return static_cast<KivDistributeI*>(impl_); }
};

class KivPack : public KivConstraint {
public:
  KivPack(KivPackI* impl = nullptr) : KivConstraint(impl) {}
  // An empty used-bin expression leaves the count free.
  KivPack(const KivEnv& env, const KivIntExprArray& loads, const KivIntExprArray& where, const KivIntArray& sizes,
          const KivIntExprArg& used = KivIntExprArg(), const char* name = nullptr);
  KivPackI* getImpl() const { return static_cast<KivPackI*>(impl_); }
};

class KivSequence : public KivConstraint {
public:
  KivSequence(KivSequenceI* impl = nullptr) : KivConstraint(impl) {}
  KivSequence(const KivEnv& env, KivInt nbMin, KivInt nbMax, KivInt width, const KivIntVarArray& vars,
              const KivIntArray& values, const KivIntVarArray& cards, const char* name = nullptr);
  KivSequenceI* getImpl() const { return static_cast<KivSequenceI*>(impl_); }
};

class KivSpread : public KivConstraint {
public:
  KivSpread(KivSpreadI* impl = nullptr) : KivConstraint(impl) {}
  KivSpread(const KivEnv& env, const KivIntExprArray& vars, const KivNumExprArg& mean, const KivNumExprArg& deviation,
            const char* name = nullptr);
  KivSpreadI* getImpl() const { return static_cast<KivSpreadI*>(impl_); }
};

class KivAbstraction : public KivConstraint {
public:
  KivAbstraction(KivIntAbstractionI* impl = nullptr) : KivConstraint(impl) {}
  KivAbstraction(const KivEnv& env, const KivIntVarArray& y, const KivIntVarArray& x, const KivIntArray& values,
                 KivInt abstractValue, const char* name = nullptr);
  KivIntAbstractionI* getImpl() const { return static_cast<KivIntAbstractionI*>(impl_); }
};

class KivBoolAbstraction : public KivConstraint {
public:
  KivBoolAbstraction(KivBoolIntAbstractionI* impl = nullptr) : KivConstraint(impl) {}
  KivBoolAbstraction(const KivEnv& env, const KivIntVarArray& b, const KivIntVarArray& x, const KivIntArray& values,
                     const char* name = nullptr);
  KivBoolIntAbstractionI* getImpl() const { return static_cast<KivBoolIntAbstractionI*>(impl_); }
};

class KivStrong : public KivConstraint {
public:
  KivStrong(KivStrongI* impl = nullptr) : KivConstraint(impl) {}
  KivStrong(const KivEnv& env, const KivIntVarArray& vars, const char* name = nullptr);
  KivStrongI* getImpl() const { return static_cast<KivStrongI*>(impl_); }
};

class KivTableElement : public KivConstraint {
public:
  KivTableElement(KivIntTableElementConstraint2I* impl = nullptr) : KivConstraint(impl) {}
  // y takes values[x]; an empty variable handle raises KivEmptyHandleException.
  KivTableElement(const KivEnv& env, const KivIntVar& x, const KivIntArray& values, const KivIntVar& y,
                  const char* name = nullptr);
  KivIntTableElementConstraint2I* getImpl() const { return static_cast<KivIntTableElementConstraint2I*>(impl_); }
};
