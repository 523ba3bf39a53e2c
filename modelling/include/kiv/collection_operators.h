// The collection operators over integer, float and symbol collections as modelling objects: card,
// first, last, ord, exclude, inter, union, symExclude and member, and their builders. The values are
// computed by the model evaluator; card, ord and the integer and float first and last answer eval
// through the environment's default evaluator.
#pragma once

#include <iosfwd>

#include "kiv/collection_expr.h"
#include "kiv/constraint.h"
#include "kiv/set_expr_nodes.h"

// How an operator writes itself.
enum class KivOperatorForm {
  Spaced,  // name "( " a ") ", or name "( " a ", " b ") "
  Tight,   // name "(" a ")", or name "(" a ", " b ")"
  Ord,     // "ord( " a ", " b ") " with the API-display flag set, else a " ord " b
};
void KivDisplayOperator(std::ostream& os, const KivEnvI* env, KivOperatorForm form, const char* name,
                        const KivExtractableI* a, const KivExtractableI* b = nullptr);

// One operator class over one operand (A) or two (A, B): its run-time type, constructor, display
// and, where given, eval.
#define KIV_UNARY_OPERATOR_CLASS(Class, Root, A, ...)    \
  class Class : public KivUnaryNodeI<Class, Root, A> {   \
    KIV_SET_EXPR_DECLARE(Class)                          \
  public:                                                \
    Class(KivEnvI* env, A* a) : KivUnaryNodeI(env, a) {} \
    ~Class() override;                                   \
    void display(std::ostream& os) const override;       \
    __VA_ARGS__                                          \
  };
#define KIV_BINARY_OPERATOR_CLASS(Class, Root, A, B, ...)          \
  class Class : public KivBinaryNodeI<Class, Root, A, B> {         \
    KIV_SET_EXPR_DECLARE(Class)                                    \
  public:                                                          \
    Class(KivEnvI* env, A* a, B* b) : KivBinaryNodeI(env, a, b) {} \
    ~Class() override;                                             \
    void display(std::ostream& os) const override;                 \
    __VA_ARGS__                                                    \
  };

#define KIV_OPERATOR_EVAL KivNum eval(KivAlgorithmI* algorithm) override;

// card: `collection`.
KIV_UNARY_OPERATOR_CLASS(KivIntCollectionCardI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivNumCollectionCardI, KivIntExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivSymbolCollectionCardI, KivIntExprI, KivSymbolCollectionExprI, KIV_OPERATOR_EVAL)
// first and last: `collection`.
KIV_UNARY_OPERATOR_CLASS(KivIntCollectionFirstI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivNumCollectionFirstI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivSymbolCollectionFirstI, KivSymbolExprI, KivSymbolCollectionExprI)
KIV_UNARY_OPERATOR_CLASS(KivIntCollectionLastI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivNumCollectionLastI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_UNARY_OPERATOR_CLASS(KivSymbolCollectionLastI, KivSymbolExprI, KivSymbolCollectionExprI)
// ord: `collection`, then `value`.
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionOrdI, KivIntExprI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionOrdI, KivIntExprI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
// The symbol ord visits its value before its collection.
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionOrdI, KivIntExprI, KivSymbolCollectionExprI, KivSymbolExprI,
                          KIV_OPERATOR_EVAL void visitSubExtractables(KivExtractableVisitor* visitor) override;)
// exclude, inter, union, symExclude: `left`, then `right`.
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionExcludeI, KivIntExprI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionExcludeI, KivNumExprI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionExcludeI, KivSymbolCollectionExprI, KivSymbolCollectionExprI,
                          KivSymbolCollectionExprI)
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionInterI, KivIntExprI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionInterI, KivNumExprI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionInterI, KivSymbolCollectionExprI, KivSymbolCollectionExprI,
                          KivSymbolCollectionExprI)
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionUnionI, KivIntExprI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionUnionI, KivNumExprI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionUnionI, KivSymbolCollectionExprI, KivSymbolCollectionExprI,
                          KivSymbolCollectionExprI)
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionSymExcludeI, KivIntExprI, KivIntExprI, KivIntExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionSymExcludeI, KivNumExprI, KivNumExprI, KivNumExprI, KIV_OPERATOR_EVAL)
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionSymExcludeI, KivSymbolCollectionExprI, KivSymbolCollectionExprI,
                          KivSymbolCollectionExprI)
// member: `value`, then `collection`; a constraint.
KIV_BINARY_OPERATOR_CLASS(KivIntCollectionExprMemberI, KivConstraintI, KivIntExprI, KivIntExprI)
KIV_BINARY_OPERATOR_CLASS(KivNumCollectionExprMemberI, KivConstraintI, KivNumExprI, KivNumExprI)
KIV_BINARY_OPERATOR_CLASS(KivSymbolCollectionExprMemberI, KivConstraintI, KivSymbolExprI, KivSymbolCollectionExprI)

// subset and subseteq of two collections.
KIV_SUBSET_CLASS(KivIntCollectionExprSubsetI, KivIntExprI)
KIV_SUBSET_CLASS(KivNumCollectionExprSubsetI, KivNumExprI)
KIV_SUBSET_CLASS(KivSymbolCollectionExprSubsetI, KivSymbolCollectionExprI)

// An integer collection seen as a float collection: `collection`.
KIV_UNARY_OPERATOR_CLASS(KivIntCollectionAsNumCollectionI, KivNumExprI, KivIntExprI, KIV_OPERATOR_EVAL)

// Operators known to the evaluator by their run-time type index only.
KIV_TYPE_INDEX_ONLY_CLASS(KivIntCollectionMinI, KivIntExprI)
KIV_TYPE_INDEX_ONLY_CLASS(KivIntCollectionMaxI, KivIntExprI)
KIV_TYPE_INDEX_ONLY_CLASS(KivNumCollectionMinI, KivNumExprI)
KIV_TYPE_INDEX_ONLY_CLASS(KivNumCollectionMaxI, KivNumExprI)

// ---- builders ------------------------------------------------------------------------------------
// Empty collection: KivEmptyHandleException "KivCard: empty handle" (KivFirst, KivLast alike).
KivIntExprArg KivCard(const KivIntCollectionExprArg& c);
KivIntExprArg KivCard(const KivNumCollectionExprArg& c);
KivIntExprArg KivCard(const KivSymbolCollectionExprArg& c);
KivIntExprArg KivFirst(const KivIntCollectionExprArg& c);
KivNumExprArg KivFirst(const KivNumCollectionExprArg& c);
KivSymbolExprArg KivFirst(const KivSymbolCollectionExprArg& c);
KivIntExprArg KivLast(const KivIntCollectionExprArg& c);
KivNumExprArg KivLast(const KivNumCollectionExprArg& c);
KivSymbolExprArg KivLast(const KivSymbolCollectionExprArg& c);
// Operands of two environments: KivWrongUsage "<handle type> <builder>: mixing environments".
KivIntCollectionExprArg KivExclude(const KivIntCollectionExprArg& l, const KivIntCollectionExprArg& r);
KivNumCollectionExprArg KivExclude(const KivNumCollectionExprArg& l, const KivNumCollectionExprArg& r);
KivSymbolCollectionExprArg KivExclude(const KivSymbolCollectionExprArg& l, const KivSymbolCollectionExprArg& r);
KivIntCollectionExprArg KivInter(const KivIntCollectionExprArg& l, const KivIntCollectionExprArg& r);
KivNumCollectionExprArg KivInter(const KivNumCollectionExprArg& l, const KivNumCollectionExprArg& r);
KivSymbolCollectionExprArg KivInter(const KivSymbolCollectionExprArg& l, const KivSymbolCollectionExprArg& r);
KivIntCollectionExprArg KivUnion(const KivIntCollectionExprArg& l, const KivIntCollectionExprArg& r);
KivNumCollectionExprArg KivUnion(const KivNumCollectionExprArg& l, const KivNumCollectionExprArg& r);
KivSymbolCollectionExprArg KivUnion(const KivSymbolCollectionExprArg& l, const KivSymbolCollectionExprArg& r);
KivIntCollectionExprArg KivSymExclude(const KivIntCollectionExprArg& l, const KivIntCollectionExprArg& r);
KivNumCollectionExprArg KivSymExclude(const KivNumCollectionExprArg& l, const KivNumCollectionExprArg& r);
KivSymbolCollectionExprArg KivSymExclude(const KivSymbolCollectionExprArg& l, const KivSymbolCollectionExprArg& r);
// The member constraint built in env; "KivMember: mixing environments" when an operand is of
// another environment.
KivConstraint KivMember(const KivEnv& env, const KivIntExprArg& v, const KivIntCollectionExprArg& c);
KivConstraint KivMember(const KivEnv& env, const KivNumExprArg& v, const KivNumCollectionExprArg& c);
KivConstraint KivMember(const KivEnv& env, const KivSymbolExprArg& v, const KivSymbolCollectionExprArg& c);
// The negation of the member constraint.
KivConstraint KivNotMember(const KivEnv& env, const KivIntExprArg& v, const KivIntCollectionExprArg& c);
KivConstraint KivNotMember(const KivEnv& env, const KivNumExprArg& v, const KivNumCollectionExprArg& c);
KivConstraint KivNotMember(const KivEnv& env, const KivSymbolExprArg& v, const KivSymbolCollectionExprArg& c);
// "KivOrd: mixing envs" when the operands are of two environments.
KivIntExprArg KivOrd(const KivIntCollectionExprArg& c, const KivIntExprArg& v);
KivIntExprArg KivOrd(const KivNumCollectionExprArg& c, const KivNumExprArg& v);
KivIntExprArg KivOrd(const KivSymbolCollectionExprArg& c, const KivSymbolExprArg& v);
// ord(c, a) < ord(c, b), over a constant copy of the value of c when the default evaluator can
// compute it, else over c itself; "KivOrdered: mixing environments" when the operands are of two
// environments.
KivConstraint KivOrdered(const KivIntCollectionExprArg& c, const KivIntExprArg& a, const KivIntExprArg& b);
KivConstraint KivOrdered(const KivNumCollectionExprArg& c, const KivNumExprArg& a, const KivNumExprArg& b);
KivConstraint KivOrdered(const KivSymbolCollectionExprArg& c, const KivSymbolExprArg& a, const KivSymbolExprArg& b);
