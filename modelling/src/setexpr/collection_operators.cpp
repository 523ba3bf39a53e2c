/*
 * Defines the run-time types, destructors, display and evaluation of the operators on collections,
 * such as cardinality, position, set algebra and membership. Macros generate nearly all of it: a
 * class names its root, its display form and its operator name, and its display method then goes
 * through operandsOf to KivDisplayOperator. Operators with a single numeric result hand eval to a
 * default evaluator, while the integer and numeric set-valued ones are paired with
 * KIV_SET_EXPR_REFUSE_EVAL.
 */
#include "kiv/collection_operators.h"

#include <ostream>
#include <utility>

// Writes one of three layouts. Tight gives "inter(a, b)", Spaced gives "card( a) " with its inner
// and trailing spaces, and Ord gives the infix "a ord b". A null b stands for a one-operand node
// and drops the comma.
void KivDisplayOperator(std::ostream& os, const KivEnvI* env, KivOperatorForm form, const char* name,
                        const KivExtractableI* a, const KivExtractableI* b) {
  KivSetDisplay out(os);
  // When apiDisplay(env) is true, an Ord operator falls through to the call layout below and, not
  // being Tight, comes out as "ord( a, b) ".
  if (form == KivOperatorForm::Ord && !KivSetExprOperands::apiDisplay(env)) {
    out << a << " " << name << " " << b;
    return;
  }
  const bool spaced = form != KivOperatorForm::Tight;
  out << name << (spaced ? "( " : "(") << a;
  if (b) out << ", " << b;
  out << (spaced ? ") " : ")");
}

// Run-time type, destructor and display of one operator class.
#define KIV_OPERATOR_DEFINE(Class, Root, Form, Name)                                                            \
  KIV_SET_EXPR_DEFINE(Class, Root)                                                                              \
  Class::~Class() = default;                                                                                    \
  void Class::display(std::ostream& os) const {                                                                 \
    KivDisplayOperator(os, env_, KivOperatorForm::Form, Name, operandsOf(this).first, operandsOf(this).second); \
  }
// The choice between this macro and the next follows the type of the result, not of the
// collection: the cardinality or ord of a numeric collection is an integer, while its first
// element is a KivNum expression. #Class gives the evaluator the name of the calling class.
#define KIV_OPERATOR_EVAL_INT(Class) \
  KivNum Class::eval(KivAlgorithmI*) { return KivEvalIntByDefaultEvaluator(this, #Class); }
#define KIV_OPERATOR_EVAL_NUM(Class) \
  KivNum Class::eval(KivAlgorithmI*) { return KivEvalNumByDefaultEvaluator(this, #Class); }

namespace {

// The operands of a one-operand node (the second null) or of a two-operand node.
template <class Node>
std::pair<const KivExtractableI*, const KivExtractableI*> operandsOf(const Node* node) {
  // The test is made at compile time, and the branch not taken is discarded, so a node with only
  // getExpr() still compiles. A node that has getRight() must also have getLeft(). This template
  // has to stay above the first KIV_OPERATOR_DEFINE use, whose display bodies call it.
  if constexpr (requires { node->getRight(); })
    return {node->getLeft(), node->getRight()};
  else
    return {node->getExpr(), nullptr};
}

}  // namespace

// Counting yields an integer whatever the elements are, hence the KivIntExprI root for all three
// classes.
KIV_OPERATOR_DEFINE(KivIntCollectionCardI, KivIntExprI, Spaced, "card")
KIV_OPERATOR_DEFINE(KivNumCollectionCardI, KivIntExprI, Spaced, "card")
KIV_OPERATOR_DEFINE(KivSymbolCollectionCardI, KivIntExprI, Spaced, "card")
KIV_OPERATOR_EVAL_INT(KivIntCollectionCardI)
KIV_OPERATOR_EVAL_INT(KivNumCollectionCardI)
KIV_OPERATOR_EVAL_INT(KivSymbolCollectionCardI)

KIV_OPERATOR_DEFINE(KivIntCollectionFirstI, KivIntExprI, Spaced, "first")
KIV_OPERATOR_DEFINE(KivNumCollectionFirstI, KivNumExprI, Spaced, "first")
KIV_OPERATOR_DEFINE(KivSymbolCollectionFirstI, KivSymbolExprI, Tight, "first")
KIV_OPERATOR_EVAL_INT(KivIntCollectionFirstI)
KIV_OPERATOR_EVAL_NUM(KivNumCollectionFirstI)
KIV_OPERATOR_DEFINE(KivIntCollectionLastI, KivIntExprI, Spaced, "last")
KIV_OPERATOR_DEFINE(KivNumCollectionLastI, KivNumExprI, Spaced, "last")
KIV_OPERATOR_DEFINE(KivSymbolCollectionLastI, KivSymbolExprI, Tight, "last")
KIV_OPERATOR_EVAL_INT(KivIntCollectionLastI)
KIV_OPERATOR_EVAL_NUM(KivNumCollectionLastI)

KIV_OPERATOR_DEFINE(KivIntCollectionOrdI, KivIntExprI, Spaced, "ord")
KIV_OPERATOR_DEFINE(KivNumCollectionOrdI, KivIntExprI, Ord, "ord")
KIV_OPERATOR_DEFINE(KivSymbolCollectionOrdI, KivIntExprI, Ord, "ord")
KIV_OPERATOR_EVAL_INT(KivIntCollectionOrdI)
KIV_OPERATOR_EVAL_INT(KivNumCollectionOrdI)
KIV_OPERATOR_EVAL_INT(KivSymbolCollectionOrdI)
void KivSymbolCollectionOrdI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The visitor is given the right operand before the left, the reverse of the display order. Code
  // that depends on the order of visits will notice a swap.
  KivSetExprOperands::visit(visitor, this, {right_, left_});
}

// In the set algebra below, integer and numeric results have scalar expression roots and therefore
// need an eval, which is refused. The symbol results are rooted in KivSymbolCollectionExprI and
// get no eval macro.
KIV_OPERATOR_DEFINE(KivIntCollectionExcludeI, KivIntExprI, Tight, "exclude")
KIV_OPERATOR_DEFINE(KivNumCollectionExcludeI, KivNumExprI, Tight, "exclude")
KIV_OPERATOR_DEFINE(KivSymbolCollectionExcludeI, KivSymbolCollectionExprI, Tight, "exclude")
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionExcludeI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumCollectionExcludeI)
KIV_OPERATOR_DEFINE(KivIntCollectionInterI, KivIntExprI, Tight, "inter")
KIV_OPERATOR_DEFINE(KivNumCollectionInterI, KivNumExprI, Tight, "inter")
KIV_OPERATOR_DEFINE(KivSymbolCollectionInterI, KivSymbolCollectionExprI, Tight, "inter")
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionInterI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumCollectionInterI)
KIV_OPERATOR_DEFINE(KivIntCollectionUnionI, KivIntExprI, Tight, "union")
KIV_OPERATOR_DEFINE(KivNumCollectionUnionI, KivNumExprI, Tight, "union")
KIV_OPERATOR_DEFINE(KivSymbolCollectionUnionI, KivSymbolCollectionExprI, Tight, "union")
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionUnionI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumCollectionUnionI)
KIV_OPERATOR_DEFINE(KivIntCollectionSymExcludeI, KivIntExprI, Tight, "symExclude")
KIV_OPERATOR_DEFINE(KivNumCollectionSymExcludeI, KivNumExprI, Tight, "symExclude")
KIV_OPERATOR_DEFINE(KivSymbolCollectionSymExcludeI, KivSymbolCollectionExprI, Tight, "symExclude")
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionSymExcludeI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumCollectionSymExcludeI)

KIV_OPERATOR_DEFINE(KivIntCollectionExprMemberI, KivConstraintI, Tight, "member")
KIV_OPERATOR_DEFINE(KivNumCollectionExprMemberI, KivConstraintI, Tight, "member")
KIV_OPERATOR_DEFINE(KivSymbolCollectionExprMemberI, KivConstraintI, Tight, "member")

KIV_RTTI_DEFINE(KivIntCollectionMinI, KivIntExprI)
KIV_RTTI_DEFINE(KivIntCollectionMaxI, KivIntExprI)
KIV_RTTI_DEFINE(KivNumCollectionMinI, KivNumExprI)
KIV_RTTI_DEFINE(KivNumCollectionMaxI, KivNumExprI)
KIV_SET_EXPR_DEFINE(KivIntCollectionExprSubsetI, KivConstraintI)
KIV_SET_EXPR_DEFINE(KivNumCollectionExprSubsetI, KivConstraintI)
KIV_SET_EXPR_DEFINE(KivSymbolCollectionExprSubsetI, KivConstraintI)
KivIntCollectionExprSubsetI::~KivIntCollectionExprSubsetI() = default;
// The subset classes use KIV_SET_EXPR_DEFINE directly, so their destructors are written out by
// hand and KivDisplayOperator is not wired to them here.
KivNumCollectionExprSubsetI::~KivNumCollectionExprSubsetI() = default;
KivSymbolCollectionExprSubsetI::~KivSymbolCollectionExprSubsetI() = default;

// The operand is an integer collection but the root is KivNumExprI, which lets the node stand
// where a numeric collection expression is expected.
KIV_OPERATOR_DEFINE(KivIntCollectionAsNumCollectionI, KivNumExprI, Tight, "asFloatSet")
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionAsNumCollectionI)
