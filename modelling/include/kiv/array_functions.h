// Expression nodes over arrays of expressions: minimum and maximum, the count of elements equal to
// a value, the count of distinct values, the (population) standard deviation and the element of an
// expression array selected by an integer expression; their builders, KivSum over an expression
// array, and the minimum and maximum of plain value arrays. Each node owns its copy of the array
// and holds one reference on every element (and on the index).
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/expr.h"
#include "kiv/expr_node.h"
#include "kiv/set_expr_nodes.h"
#include "kiv/types.h"

namespace kiv_detail {
class DisplayForm;
}

// Common part of the array nodes (not a run-time class of its own): the owned array of elements.
template <class Base>
class KivExprArrayNodeI : public KivNaryNodeI<Base> {
public:
  // Takes the array over and one reference on each non-null element.
  KivExprArrayNodeI(KivEnvI* env, KivArrayI* exprs) : KivNaryNodeI<Base>(env, exprs) {}

protected:
  // Drops the elements that are unregistered or marked for destruction (no release, no record).
  void removeEndedElements();
  // The written form "<modelName>( " array ") " in the modelling form, languageOpen array ")" in the
  // language form: the opening text to the stream, the rest to the form.
  void callForm(std::ostream& os, kiv_detail::DisplayForm& form, const char* modelName, const char* languageOpen) const;
  // The array as KivPrintArray writes it, to the form.
  void elementsForm(kiv_detail::DisplayForm& form) const;
  // "<modelName>( " array ") " in the modelling form, languageOpen array ")" in the language form,
  // written at once (for the constraints over arrays).
  void displayCall(std::ostream& os, const char* modelName, const char* languageOpen) const;
  void printElements(std::ostream& os) const;
};

#define KIV_ARRAY_NODE_COMMON()                                     \
  KIV_EXTRACTABLE_HOOKS_DECLARE()                                   \
public:                                                             \
  static void InitTypeIndex() { (void)GetTypeIndex(); }             \
  KivExtractableI* makeClone(KivEnvI* env) const override;          \
  void display(std::ostream& os) const override;                    \
  /* The written form, as the display walk takes it. */             \
  void form(std::ostream& os, kiv_detail::DisplayForm& form) const; \
  KivNum eval(KivAlgorithmI* algorithm) override;

// Largest value (KivArrayError "Array of size 0 in evaluation of KivMax" when empty); ended
// elements leave the array and the node lives on.
class KivNumMaxArrayI : public KivExprArrayNodeI<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumMaxArrayI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivNumMaxArrayI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivNumExprI>(env, exprs) {}
  ~KivNumMaxArrayI() override;
  void endIfUsingMarked() override;
  bool isIntegerValued() const override;
};

class KivNumMinArrayI : public KivExprArrayNodeI<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumMinArrayI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivNumMinArrayI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivNumExprI>(env, exprs) {}
  ~KivNumMinArrayI() override;
  void endIfUsingMarked() override;
  bool isIntegerValued() const override;
};

class KivIntMaxArrayI : public KivExprArrayNodeI<KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntMaxArrayI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivIntMaxArrayI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivIntExprI>(env, exprs) {}
  ~KivIntMaxArrayI() override;
  void endIfUsingMarked() override;
};

class KivIntMinArrayI : public KivExprArrayNodeI<KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntMinArrayI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivIntMinArrayI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivIntExprI>(env, exprs) {}
  ~KivIntMinArrayI() override;
  void endIfUsingMarked() override;
};

// Number of elements whose value equals the counted value.
class KivCountI : public KivExprArrayNodeI<KivIntExprI> {
  KIV_RTTI_DECLARE(KivCountI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivCountI(KivEnvI* env, KivArrayI* exprs, KivInt value) : KivExprArrayNodeI<KivIntExprI>(env, exprs), value_(value) {}
  ~KivCountI() override;
  KivInt getValue() const { return value_; }

private:
  KivInt value_;
};

// Number of distinct values.
class KivCountDifferentI : public KivExprArrayNodeI<KivIntExprI> {
  KIV_RTTI_DECLARE(KivCountDifferentI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivCountDifferentI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivIntExprI>(env, exprs) {}
  ~KivCountDifferentI() override;
};

// Population standard deviation; the two limits are kept for the solvers and take no part here.
class KivStandardDeviationI : public KivExprArrayNodeI<KivNumExprI> {
  KIV_RTTI_DECLARE(KivStandardDeviationI)
  KIV_ARRAY_NODE_COMMON()
public:
  KivStandardDeviationI(KivEnvI* env, KivArrayI* exprs, KivNum lowerLimit, KivNum upperLimit)
      : KivExprArrayNodeI<KivNumExprI>(env, exprs), lowerLimit_(lowerLimit), upperLimit_(upperLimit) {}
  ~KivStandardDeviationI() override;
  bool isIntegerValued() const override;
  KivNum getLowerLimit() const { return lowerLimit_; }
  KivNum getUpperLimit() const { return upperLimit_; }

private:
  KivNum lowerLimit_;
  KivNum upperLimit_;
};

// exprs[index]: KivArrayError "KivNumExprArrayIndex: index out of range" when the index's value is
// not a position of the array.
class KivNumExprArrayElementI : public KivExprArrayNodeI<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumExprArrayElementI)
  KIV_ARRAY_NODE_COMMON()
public:
  // Takes one reference on the index.
  KivNumExprArrayElementI(KivEnvI* env, KivIntExprI* index, KivArrayI* exprs);
  ~KivNumExprArrayElementI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The node is destroyed with an ended index; ended elements leave the array.
  void endIfUsingMarked() override;
  bool isIntegerValued() const override;
  KivIntExprI* getIndex() const { return index_.get(); }

private:
  KivOperandRef<KivIntExprI> index_;
};

#undef KIV_ARRAY_NODE_COMMON

// The element of an array of integer expressions exists only as a run-time type index: integer
// elements are made as KivNumExprArrayElementI, under which the algorithms register their entries.
KIV_TYPE_INDEX_ONLY_CLASS(KivIntExprArrayElementI, KivIntExprI)

// ---- builders -------------------------------------------------------------------------------------

// Elements of another environment: KivWrongUsage "KivMax: mixing mismatch Environments" (resp.
// "KivMin: ..."); an empty element: KivArrayError "KivMax: empty handle in array". An empty array is
// accepted (its evaluation fails).
KivIntExprArg KivMax(const KivIntExprArray& exprs);
KivNumExprArg KivMax(const KivNumExprArray& exprs);
KivIntExprArg KivMin(const KivIntExprArray& exprs);
KivNumExprArg KivMin(const KivNumExprArray& exprs);
// KivArrayError "KivCount: array of size 0" / "KivCount: empty handle in array".
KivIntExprArg KivCount(const KivIntExprArray& exprs, KivInt value);
// KivArrayError "KivCountDifferent: array of size 0" / "KivCountDifferent: empty handle in array".
KivIntExprArg KivCountDifferent(const KivIntExprArray& exprs);
// KivArrayError "KivStandardDeviation: array of size 0" / "KivStandardDeviation: empty handle in array".
KivNumExprArg KivStandardDeviation(const KivIntExprArray& exprs);
KivNumExprArg KivStandardDeviation(const KivIntExprArray& exprs, KivNum lowerLimit, KivNum upperLimit);
// 0 + e0 + e1 + ... as one linear expression; KivWrongUsage "using empty handle in KivSum" for an
// empty element.
KivNumExprArg KivSum(const KivNumExprArray& exprs);
// exprs[index] over a copy of the array (no checks at building); also KivNumExprArray::operator[].
KivNumExprArg KivElement(const KivNumExprArray& exprs, const KivIntExprArg& index);

// Largest / smallest element, the first on ties; KivArrayError "Array of size 0 in call to KivMax"
// (resp. "... KivMin") for an empty array.
KivNum KivMax(const KivNumArray& values);
KivNum KivMin(const KivNumArray& values);
KivInt KivMax(const KivIntArray& values);
KivInt KivMin(const KivIntArray& values);
