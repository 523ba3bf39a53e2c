// The builders of the collection operators over integer, float and symbol collections.
#include <memory>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/data_collection.h"
#include "kiv/logical_constraints.h"

namespace {

// Per element kind: the handle types, the expression classes and the names in the messages.
struct collectionBuildersIntKind {
  using Collection = KivIntExprI;
  using Value = KivIntExprI;
  using Card = KivIntCollectionCardI;
  using First = KivIntCollectionFirstI;
  using Last = KivIntCollectionLastI;
  using Ord = KivIntCollectionOrdI;
  using Member = KivIntCollectionExprMemberI;
  using Exclude = KivIntCollectionExcludeI;
  using Inter = KivIntCollectionInterI;
  using Union = KivIntCollectionUnionI;
  using SymExclude = KivIntCollectionSymExcludeI;
  using Constant = KivIntCollectionConstI;
  using Data = KivIntCollectionI;
  // Begins the error text of setOperation, which for a union reads "KivIntCollectionExprArg
  // KivUnion: mixing environments".
  static constexpr const char* HandleName = "KivIntCollectionExprArg";
};

// As with integers, values and collections share one expression class, so a cast cannot tell them
// apart. Only the handle types of the builders at the end keep the two roles separate.
struct collectionBuildersNumKind {
  using Collection = KivNumExprI;
  using Value = KivNumExprI;
  using Card = KivNumCollectionCardI;
  using First = KivNumCollectionFirstI;
  using Last = KivNumCollectionLastI;
  using Ord = KivNumCollectionOrdI;
  using Member = KivNumCollectionExprMemberI;
  using Exclude = KivNumCollectionExcludeI;
  using Inter = KivNumCollectionInterI;
  using Union = KivNumCollectionUnionI;
  using SymExclude = KivNumCollectionSymExcludeI;
  using Constant = KivNumCollectionConstI;
  using Data = KivNumCollectionI;
  static constexpr const char* HandleName = "KivNumCollectionExprArg";
};

// Here values and collections have different expression classes, and Data is the general
// collection class rather than one specific to symbols. Swapping Collection and Value would go
// unnoticed for the other two kinds but not for this one.
struct collectionBuildersSymbolKind {
  using Collection = KivSymbolCollectionExprI;
  using Value = KivSymbolExprI;
  using Card = KivSymbolCollectionCardI;
  using First = KivSymbolCollectionFirstI;
  using Last = KivSymbolCollectionLastI;
  using Ord = KivSymbolCollectionOrdI;
  using Member = KivSymbolCollectionExprMemberI;
  using Exclude = KivSymbolCollectionExcludeI;
  using Inter = KivSymbolCollectionInterI;
  using Union = KivSymbolCollectionUnionI;
  using SymExclude = KivSymbolCollectionSymExcludeI;
  using Constant = KivSymbolCollectionConstI;
  using Data = KivAnyCollectionI;
  static constexpr const char* HandleName = "KivSymbolCollectionExprArg";
};

// An unchecked cast: the caller must know that the handle holds an expression of class T, as
// nothing here tests it.
template <class T>
T* implOf(const KivExtractable& handle) {
  return static_cast<T*>(handle.getImpl());
}

// Passes the handle through KivCheckedOperand before casting. The cast itself still trusts that
// the handle type matches T.
template <class T>
T* checkedImplOf(const KivExtractable& handle) {
  return static_cast<T*>(KivCheckedOperand(handle));
}

// One operand: the message of an empty handle.
template <class Node, class Kind>
Node* unary(const KivExtractable& c, const char* emptyMessage) {
  // Must come first, as the next lines use the expression to reach its environment. The caller
  // supplies the message so that it names the builder the user called.
  KivCheckHandle(c, emptyMessage);
  auto* collection = implOf<typename Kind::Collection>(c);
  // The node is allocated in the operand's own environment, so these builders need no environment
  // argument.
  return new (collection->getEnv()) Node(collection->getEnv(), collection);
}

// Two collections of one environment.
template <class Node, class Kind>
Node* setOperation(const KivExtractable& l, const KivExtractable& r, const char* builder) {
  auto* left = checkedImplOf<typename Kind::Collection>(l);
  auto* right = checkedImplOf<typename Kind::Collection>(r);
  // Environments are compared by address. A node lives in one environment, so an operand from
  // another could disappear before the node does.
  if (left->getEnv() != right->getEnv()) {
    // The text is put together only on failure, so the normal path builds no string.
    std::string message = Kind::HandleName;
    message += " ";
    message += builder;
    message += ": mixing environments";
    throw KivWrongUsage(message.c_str(), 1);
  }
  return new (left->getEnv()) Node(left->getEnv(), left, right);
}

// Both operands must belong to the environment that the caller names, because the constraint is
// created there. The branches enforce the same rule but check in a different order, which decides
// the error reported when several things are wrong.
template <class Kind>
KivConstraintI* member(const KivEnv& env, const KivExtractable& v, const KivExtractable& c) {
  const char* mixing = "KivMember: mixing environments";
  KivEnvI* target = env.getImpl();
  auto* collection = implOf<typename Kind::Collection>(c);
  if constexpr (std::is_same_v<Kind, collectionBuildersIntKind>) {
    auto* value = checkedImplOf<typename Kind::Value>(v);
    // Together with the next test this requires both environments to be the target. A collection
    // in the value's foreign environment passes here, but the value then fails below; with the
    // value in the target, the collection has to be there too.
    if (collection->getEnv() != value->getEnv() && collection->getEnv() != target) throw KivWrongUsage(mixing);
    if (value->getEnv() != target) throw KivWrongUsage(mixing);
  } else {
    // For floats and symbols the collection is judged before the value handle is checked, so a
    // foreign collection is reported even when the value handle is also bad.
    if (collection->getEnv() != target) throw KivWrongUsage(mixing);
    auto* value = checkedImplOf<typename Kind::Value>(v);
    if (value->getEnv() != target) throw KivWrongUsage(mixing);
  }
  // The value is cast again because the checked pointer was local to each branch above.
  return new (target) typename Kind::Member(target, implOf<typename Kind::Value>(v), collection);
}

// Creates the node in the collection's environment without comparing it to the value's, so callers
// must have made sure that they agree.
template <class Kind>
KivIntExprI* ord(typename Kind::Collection* collection, typename Kind::Value* value) {
  return new (collection->getEnv()) typename Kind::Ord(collection->getEnv(), collection, value);
}

template <class Kind>
KivIntExprArg checkedOrd(const KivExtractable& c, const KivExtractable& v) {
  auto* collection = checkedImplOf<typename Kind::Collection>(c);
  auto* value = checkedImplOf<typename Kind::Value>(v);
  // Supplies the check that ord leaves out, so it has to come before that call.
  KivCheckSameEnv(collection, value, "KivOrd: mixing envs");
  return ord<Kind>(collection, value);
}

// The constant wrapper of a free copy of the collection's current value, owning it; null when the
// default evaluator cannot compute the value.
template <class Kind>
typename Kind::Constant* constantCopyOf(typename Kind::Collection* collection, KivEnvI* env) {
  try {
    // The evaluator is the default one of the collection's environment. Having none is not an
    // error: null tells the caller to keep the expression.
    KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(collection->getEnv());
    if (!evaluator) return nullptr;
    // The copy is held by a smart pointer until the constant exists, so it is freed if creating
    // the constant throws.
    std::unique_ptr<KivDataCollectionI> value(evaluator->evaluateCollectionCopy(collection));
    auto* constant = new (env) typename Kind::Constant(env, static_cast<typename Kind::Data*>(value.get()), 1);
    // The constant owns the copy from here on. Releasing earlier would leak it if the construction
    // threw, and not releasing would delete it twice.
    value.release();
    return constant;
  } catch (...) {
    // The value is not computable now: the constraint is stated over the expression itself.
    return nullptr;
  }
}

// States that the ord of a is strictly less than the ord of b in the collection, so equal ord
// values do not satisfy it. Where the collection can be evaluated, the constraint uses its value
// at this moment and does not follow later changes; otherwise it refers to the expression itself.
template <class Kind>
KivConstraint ordered(const KivExtractable& c, const KivExtractable& a, const KivExtractable& b) {
  const char* mixing = "KivOrdered: mixing environments";
  typename Kind::Collection* collection = nullptr;
  typename Kind::Value* first = nullptr;
  typename Kind::Value* second = nullptr;
  // Integers check the two values before the collection, the other kinds check the collection
  // first. The accepted input is the same, but the first error reported can differ.
  if constexpr (std::is_same_v<Kind, collectionBuildersIntKind>) {
    first = checkedImplOf<typename Kind::Value>(a);
    second = checkedImplOf<typename Kind::Value>(b);
    KivCheckSameEnv(first, second, mixing);
    collection = checkedImplOf<typename Kind::Collection>(c);
    // The values already agree with each other, so comparing the collection with one of them
    // covers all three.
    KivCheckSameEnv(collection, first, mixing);
  } else {
    collection = checkedImplOf<typename Kind::Collection>(c);
    first = checkedImplOf<typename Kind::Value>(a);
    KivCheckSameEnv(collection, first, mixing);
    second = checkedImplOf<typename Kind::Value>(b);
    KivCheckSameEnv(collection, second, mixing);
  }
  typename Kind::Collection* over = collection;
  // The copy is made in the environment of the first value, which the checks above have matched
  // with the collection's, so both ord nodes end up there as well.
  if (auto* constant = constantCopyOf<Kind>(collection, first->getEnv())) over = constant;
  // Both ord nodes refer to the same collection object, so the two positions are taken from one
  // ordering.
  KivIntExprI* p = ord<Kind>(over, first);
  KivIntExprI* q = ord<Kind>(over, second);
  // The pointers are wrapped in handles because p < q on the raw pointers would compare addresses
  // instead of building a constraint.
  return KivConstraint(static_cast<KivConstraintI*>((KivIntExprArg(p) < KivIntExprArg(q)).getImpl()));
}

}  // namespace

// clang-format off
#define KIV_UNARY_BUILDERS(Kind, Arg)                                                                      \
  KivIntExprArg KivCard(const Arg& c) { return unary<Kind::Card, Kind>(c, "KivCard: empty handle"); }  \
  auto KivFirst(const Arg& c)->decltype(KivFirst(c)) { return unary<Kind::First, Kind>(c, "KivFirst: empty handle"); } \
  auto KivLast(const Arg& c)->decltype(KivLast(c)) { return unary<Kind::Last, Kind>(c, "KivLast: empty handle"); }
// clang-format on

KIV_UNARY_BUILDERS(collectionBuildersIntKind, KivIntCollectionExprArg)
KIV_UNARY_BUILDERS(collectionBuildersNumKind, KivNumCollectionExprArg)
KIV_UNARY_BUILDERS(collectionBuildersSymbolKind, KivSymbolCollectionExprArg)

#define KIV_SET_OPERATION_BUILDERS(Name)                                                                           \
  KivIntCollectionExprArg Kiv##Name(const KivIntCollectionExprArg& l, const KivIntCollectionExprArg& r) {          \
    return setOperation<collectionBuildersIntKind::Name, collectionBuildersIntKind>(l, r, "Kiv" #Name);            \
  }                                                                                                                \
  KivNumCollectionExprArg Kiv##Name(const KivNumCollectionExprArg& l, const KivNumCollectionExprArg& r) {          \
    return setOperation<collectionBuildersNumKind::Name, collectionBuildersNumKind>(l, r, "Kiv" #Name);            \
  }                                                                                                                \
  KivSymbolCollectionExprArg Kiv##Name(const KivSymbolCollectionExprArg& l, const KivSymbolCollectionExprArg& r) { \
    return setOperation<collectionBuildersSymbolKind::Name, collectionBuildersSymbolKind>(l, r, "Kiv" #Name);      \
  }

KIV_SET_OPERATION_BUILDERS(Exclude)
KIV_SET_OPERATION_BUILDERS(Inter)
KIV_SET_OPERATION_BUILDERS(Union)
KIV_SET_OPERATION_BUILDERS(SymExclude)

#define KIV_MEMBER_BUILDERS(Kind, ValueArg, CollectionArg)                                           \
  KivConstraint KivMember(const KivEnv& env, const ValueArg& v, const CollectionArg& c) {            \
    return member<Kind>(env, v, c);                                                                  \
  }                                                                                                  \
  KivConstraint KivNotMember(const KivEnv& env, const ValueArg& v, const CollectionArg& c) {         \
    return !KivMember(env, v, c);                                                                    \
  }                                                                                                  \
  KivIntExprArg KivOrd(const CollectionArg& c, const ValueArg& v) { return checkedOrd<Kind>(c, v); } \
  KivConstraint KivOrdered(const CollectionArg& c, const ValueArg& a, const ValueArg& b) {           \
    return ordered<Kind>(c, a, b);                                                                   \
  }

KIV_MEMBER_BUILDERS(collectionBuildersIntKind, KivIntExprArg, KivIntCollectionExprArg)
KIV_MEMBER_BUILDERS(collectionBuildersNumKind, KivNumExprArg, KivNumCollectionExprArg)
KIV_MEMBER_BUILDERS(collectionBuildersSymbolKind, KivSymbolExprArg, KivSymbolCollectionExprArg)
