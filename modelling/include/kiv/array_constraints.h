// Constraints over two arrays of integer expressions: the inverse (f[i] = j exactly when
// invf[j] = i) and the lexicographic order (x before or equal to y). Each node owns its copies of
// the two arrays and holds one reference on every element.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivIntVarArray;

// The shape of both: two arrays taken over when the node is made, released with it.
template <class Derived>
class KivArrayPairConstraintI : public KivConstraintI {
public:
  KivArrayI* getFirst() const { return first_; }
  KivArrayI* getSecond() const { return second_; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  KivArrayPairConstraintI(KivEnvI* env, KivArrayI* first, KivArrayI* second);
  ~KivArrayPairConstraintI() override;
  KivArrayPairConstraintI(const KivArrayPairConstraintI&) = delete;
  KivArrayPairConstraintI& operator=(const KivArrayPairConstraintI&) = delete;
  // "<modelName>( " first ", " second ") ".
  void displayCall(std::ostream& os, const char* modelName) const;

  KivArrayI* first_;
  KivArrayI* second_;
};

class KivInverseI : public KivArrayPairConstraintI<KivInverseI> {
  KIV_RTTI_DECLARE(KivInverseI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivInverseI(KivEnvI* env, KivArrayI* f, KivArrayI* invf) : KivArrayPairConstraintI(env, f, invf) {}
  ~KivInverseI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  void display(std::ostream& os) const override;
  // 1.0 when every value of each array is a position of the other whose element points back.
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivLexicographicI : public KivArrayPairConstraintI<KivLexicographicI> {
  KIV_RTTI_DECLARE(KivLexicographicI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivLexicographicI(KivEnvI* env, KivArrayI* x, KivArrayI* y) : KivArrayPairConstraintI(env, x, y) {}
  ~KivLexicographicI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  void display(std::ostream& os) const override;
  // 1.0 when the values of the first array come before or equal those of the second in
  // lexicographic order (a proper prefix comes first).
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// Handles. The arrays are copied; KivEmptyHandleException for an empty environment or array handle,
// KivArrayError "KivInverse: empty handle in array" (resp. "KivLexicographic: ...") for an empty
// element.
class KivInverse : public KivConstraint {
public:
  KivInverse(KivInverseI* impl = nullptr) : KivConstraint(impl) {}
  KivInverse(const KivEnv& env, const KivIntVarArray& f, const KivIntVarArray& invf, const char* name = nullptr);
  KivInverseI* getImpl() const { return static_cast<KivInverseI*>(impl_); }
};

class KivLexicographic : public KivConstraint {
public:
  KivLexicographic(KivLexicographicI* impl = nullptr) : KivConstraint(impl) {}
  KivLexicographic(const KivEnv& env, const KivIntExprArray& x, const KivIntExprArray& y, const char* name = nullptr);
  KivLexicographicI* getImpl() const { return static_cast<KivLexicographicI*>(impl_); }
};
