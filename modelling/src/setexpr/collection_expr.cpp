/*
 * Implements constant collections, collection indexes and generators over collection expressions
 * for integers, floats and symbols. The common behaviour sits in templates that are instantiated
 * here for the three kinds, while the concrete classes add their type definitions and, where
 * numeric, refuse evaluation. A constant wraps a data collection that it may own. A generator
 * works over any collection expression but gives out a data collection only when that expression
 * is a constant.
 */
#include "kiv/collection_expr.h"

#include <ostream>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"

// ---- constants -------------------------------------------------------------------------------------

template <class Derived, class Root, class Collection>
KivCollectionConstBase<Derived, Root, Collection>::~KivCollectionConstBase() {
  // A constant deletes its collection only if it owns it. While the environment is ending the
  // collection is left alone, as the environment's memory is given back as a whole.
  if (owned_ != 0 && collection_ != nullptr && !this->env_->isEnding()) delete collection_;
}

template <class Derived, class Root, class Collection>
void KivCollectionConstBase<Derived, Root, Collection>::display(std::ostream& os) const {
  // A constant without a collection prints nothing.
  if (collection_ != nullptr) collection_->display(os);
}

// The template's members are defined in this source file, so other files can link only against the
// instantiations listed here. A further constant class would need its own line.
template class KivCollectionConstBase<KivIntCollectionConstI, KivIntExprI, KivIntCollectionI>;
template class KivCollectionConstBase<KivNumCollectionConstI, KivNumExprI, KivNumCollectionI>;
template class KivCollectionConstBase<KivSymbolCollectionConstI, KivSymbolCollectionExprI, KivAnyCollectionI>;

KIV_SET_EXPR_DEFINE(KivIntCollectionConstI, KivIntExprI)
KivIntCollectionConstI::~KivIntCollectionConstI() = default;
// A whole collection has no single number as its value, so evaluation always throws, whatever
// algorithm is passed.
KivNum KivIntCollectionConstI::eval(KivAlgorithmI*) { throw KivWrongUsage("can not evaluate"); }

KIV_SET_EXPR_DEFINE(KivNumCollectionConstI, KivNumExprI)
KivNumCollectionConstI::~KivNumCollectionConstI() = default;
KivNum KivNumCollectionConstI::eval(KivAlgorithmI*) { throw KivWrongUsage("can not evaluate"); }

KIV_RTTI_DEFINE(KivSymbolCollectionExprI, KivAnyExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolCollectionExprI)
KivSymbolCollectionExprI::~KivSymbolCollectionExprI() = default;

KIV_SET_EXPR_DEFINE(KivSymbolCollectionConstI, KivSymbolCollectionExprI)
KivSymbolCollectionConstI::~KivSymbolCollectionConstI() = default;

// ---- collection indexes ------------------------------------------------------------------------------

template <class Derived, class Root>
void KivCollectionIndexBase<Derived, Root>::display(std::ostream& os) const {
  const char* name = this->getName();
  // An index without a name is shown as "?X", so two unnamed ones look the same in the output.
  os << (name != nullptr ? name : "?X");
}

template class KivCollectionIndexBase<KivIntCollectionIndexI, KivIntExprI>;
template class KivCollectionIndexBase<KivNumCollectionIndexI, KivNumExprI>;
template class KivCollectionIndexBase<KivSymbolCollectionIndexI, KivSymbolCollectionExprI>;

KIV_SET_EXPR_DEFINE(KivIntCollectionIndexI, KivIntExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntCollectionIndexI)
KivIntCollectionIndexI::~KivIntCollectionIndexI() = default;

KIV_SET_EXPR_DEFINE(KivNumCollectionIndexI, KivNumExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumCollectionIndexI)
KivNumCollectionIndexI::~KivNumCollectionIndexI() = default;

KIV_SET_EXPR_DEFINE(KivSymbolCollectionIndexI, KivSymbolCollectionExprI)
KivSymbolCollectionIndexI::~KivSymbolCollectionIndexI() = default;

namespace {

KivEnvI* collectionExprCheckedEnv(const KivEnv& env) {
  // Tested before the index is made, because the index is allocated inside this environment.
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty Handle");
  return env.getImpl();
}

// Makes the index for the handle constructors below, which run it in their base initialiser, so an
// empty environment throws before the handle exists.
template <class Index>
Index* countedIndex(const KivEnv& env, const char* name) {
  KivEnvI* impl = collectionExprCheckedEnv(env);
  auto* index = new (impl) Index(impl, name);
  // The reference is counted here, before the pointer reaches the handle's base constructor.
  index->incrementReferenceCount();
  return index;
}

}  // namespace

KivIntCollectionIndex::KivIntCollectionIndex(const KivEnv& env, const char* name)
    : KivIntCollectionExprArg(countedIndex<KivIntCollectionIndexI>(env, name)) {}
KivNumCollectionIndex::KivNumCollectionIndex(const KivEnv& env, const char* name)
    : KivNumCollectionExprArg(countedIndex<KivNumCollectionIndexI>(env, name)) {}
KivSymbolCollectionIndex::KivSymbolCollectionIndex(const KivEnv& env, const char* name)
    : KivSymbolCollectionExprArg(countedIndex<KivSymbolCollectionIndexI>(env, name)) {}

// ---- generators over collection expressions ------------------------------------------------------

template <class Derived, class GeneratorBase, class Index, class Collection, class Constant>
void KivCollectionExprGeneratorBase<Derived, GeneratorBase, Index, Collection, Constant>::visitSubExtractables(
    KivExtractableVisitor* visitor) {
  // Children are visited in a fixed order between the begin and end calls: the collection, then
  // the index, then the filters in list order. Anything the generator refers to has to be listed
  // here for visitors to reach it.
  visitor->beginVisit(this);
  visitor->visitChild(this, collection_);
  visitor->visitChild(this, this->getIndex());
  for (const KivExtractableList::Node* node = this->getFilters().getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(this, node->member);
  visitor->endVisit(this);
}

template <class Derived, class GeneratorBase, class Index, class Collection, class Constant>
KivDiscreteDataCollectionI*
KivCollectionExprGeneratorBase<Derived, GeneratorBase, Index, Collection, Constant>::getDiscreteDataCollection() {
  // This test is what makes the cast below valid. Over any other expression the values are not
  // known as data, so the call throws with the class name in the message.
  if (!isOverConstantCollection()) {
    std::string message = this->getClassName();
    message += "::getDiscreteDataCollection";
    throw KivNotSupportedOperation(message.c_str(), 1);
  }
  return static_cast<Constant*>(collection_.get())->getCollection();
}

// The template arguments have to fit together: the last one is the constant class that
// getDiscreteDataCollection casts to, and it must derive from the collection class before it.
template class KivCollectionExprGeneratorBase<KivIntCollectionExprGeneratorI, KivIntGeneratorI, KivIntIndexI,
                                              KivIntExprI, KivIntCollectionConstI>;
template class KivCollectionExprGeneratorBase<KivNumCollectionExprGeneratorI, KivNumGeneratorI, KivNumIndexI,
                                              KivNumExprI, KivNumCollectionConstI>;
template class KivCollectionExprGeneratorBase<KivSymbolCollectionExprGeneratorI, KivSymbolGeneratorI, KivSymbolIndexI,
                                              KivSymbolCollectionExprI, KivSymbolCollectionConstI>;

KIV_SET_EXPR_DEFINE(KivIntCollectionExprGeneratorI, KivIntGeneratorI)
KivIntCollectionExprGeneratorI::~KivIntCollectionExprGeneratorI() = default;
KIV_SET_EXPR_DEFINE(KivNumCollectionExprGeneratorI, KivNumGeneratorI)
KivNumCollectionExprGeneratorI::~KivNumCollectionExprGeneratorI() = default;
KIV_SET_EXPR_DEFINE(KivSymbolCollectionExprGeneratorI, KivSymbolGeneratorI)
KivSymbolCollectionExprGeneratorI::~KivSymbolCollectionExprGeneratorI() = default;
