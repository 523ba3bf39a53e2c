/*
 * Expands model objects into copies with their indexes substituted, either into a target model or
 * one element at a time into a sink. A forall is unrolled by evaluating its homomorphism with an
 * operator that produces the instances; other objects are copied through the environment, and
 * substitute looks up a handler by type index in the registered extractors. The flag expanding_
 * marks a running expansion, during which removals and changes are refused, and the scope exits
 * clear it before they reset the expander. The functions at the end install the expander and its
 * further extractors in an environment.
 */
#include "kivqel/private/expander.h"

#include <cstring>
#include <vector>

#include "../eval/nodes/generator_nodes.h"
#include "expander_operators.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Finds a named decision expression below an object, passing over the objects known to hold none;
// the objects it looked at are listed.
class DExprFinder : public KivExtractableVisitor {
public:
  explicit DExprFinder(const std::unordered_set<const KivExtractableI*>& ground) : ground_(ground) {}
  // The object is listed even when it is the decision expression itself, so the list means
  // something only when found is still 0 at the end of the walk.
  void beginVisit(KivExtractableI* object) override {
    if (object == nullptr) return;
    if (object->isDecisionExpr()) found = 1;
    seen.push_back(object);
  }
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    // Children already known to hold no decision expression are not walked again, which keeps
    // repeated checks of shared subexpressions cheap.
    if (found != 0 || child == nullptr || ground_.contains(child)) return;
    descend(child);
  }
  bool isDone() const override { return found != 0; }
  std::vector<const KivExtractableI*> seen;

private:
  const std::unordered_set<const KivExtractableI*>& ground_;
};

// The linear terms among a model's direct elements.
class NumLinTermFinder : public KivExtractableVisitor {
public:
  // Nothing here descends, so terms nested deeper are not collected. Comparing the type index as
  // well leaves out types derived from the linear term.
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (child != nullptr && child->isType(KivNumLinTermI::GetTypeInfo()) &&
        child->getTypeIndex() == KivNumLinTermI::GetTypeIndex())
      terms.push_back(static_cast<KivNumLinTermI*>(child));
  }
  std::vector<KivNumLinTermI*> terms;
};

}  // namespace

// ---- tables ----------------------------------------------------------------------------------------

KivExpanderInnerExtractor::~KivExpanderInnerExtractor() = default;

KivExpansionSink::~KivExpansionSink() = default;

KivExpanderExtractor::~KivExpanderExtractor() = default;

void KivExpanderExtractor::initTable() { table_.resize(128); }

// The size doubles until it reaches n: registering type index 300 asks for 301 slots, and a table
// of 128 goes to 256, then 512.
void KivExpanderExtractor::growTable(KivInt n) {
  std::size_t size = table_.empty() ? 128 : table_.size();
  while (KivInt(size) < n) size *= 2;
  table_.resize(size);
}

// Must hold before getHandler is used for a type: negative indexes, indexes past the table and
// empty slots are refused here.
bool KivExpanderExtractor::hasHandler(KivInt typeIndex) const {
  return typeIndex >= 0 && typeIndex < KivInt(table_.size()) && table_[std::size_t(typeIndex)] != nullptr;
}

// Takes ownership at once, so the handler is freed if resizing throws. A handler already
// registered for the type is destroyed and replaced.
void KivExpanderExtractor::registerHandler(KivInt typeIndex, KivExpanderInnerExtractor* inner) {
  std::unique_ptr<KivExpanderInnerExtractor> owned(inner);
  if (table_.empty()) initTable();
  if (typeIndex >= KivInt(table_.size())) growTable(typeIndex + 1);
  table_[std::size_t(typeIndex)] = std::move(owned);
}

// ---- the expander ----------------------------------------------------------------------------------

KivAdvExpanderI::KivAdvExpanderI(KivEnvI* env) : KivExpanderI(env) { installExtractors(); }

KivAdvExpanderI::~KivAdvExpanderI() = default;

// The common extractor is added before the hook runs, and substitute takes the first extractor
// that has a handler, so the common handlers win over those the hook adds for the same type.
void KivAdvExpanderI::installExtractors() {
  auto* common = new KivExpanderCommonExtractor(env_);
  addExtractor(common);
  common->registerAll();
  if (KivExtractorHook hook = env_->getExpanderExtractorHook(); hook != nullptr) hook(this);
}

void KivAdvExpanderI::addExtractor(KivExpanderExtractor* extractor) { extractors_.emplace_back(extractor); }

// What the expander extracts for an object is its copy. That copy may be null, so callers test it.
bool KivAdvExpanderI::extractImpl(KivExtractableI* extractable, void*& object) {
  object = env_->getCopyWithExpander(extractable);
  return true;
}

// Refused while an expansion runs, except when endCopy is letting go of a copy the expansion made
// itself.
bool KivAdvExpanderI::removeImpl(KivExtractableI*, void*) { return !expanding_ || endingCopy_; }

bool KivAdvExpanderI::changeImpl(KivChange*, void*&, KivExtractableI*) { return !expanding_ || endingCopy_; }

bool KivAdvExpanderI::solve() { return false; }

KivInt KivAdvExpanderI::getStatus() const { return 0; }

KivNum KivAdvExpanderI::getObjValue() { throw KivAlgorithm::NoObjectiveException(this); }

KivNum KivAdvExpanderI::getValue(KivObjectiveI*) { throw KivAlgorithm::NoObjectiveException(this); }

KivNum KivAdvExpanderI::getValue(KivNumVarI*) { throw KivNotImplemented("KivAdvExpanderI::getValue(KivNumVarI* var)"); }

void KivAdvExpanderI::clearExtracted() {
  // The set holds bare addresses, which may belong to other objects once the present ones have
  // ended.
  ground_.clear();
  KivExpanderI::clearExtracted();
}

void KivAdvExpanderI::reset() {
  clearExtracted();
  expansionCount = 0;
  instantiatingDExpr = false;
}

// The first extractor with a handler decides; later ones are not tried, even if it returns null.
// An index out of scope also gives null, the same result as having no handler.
KivExtractableI* KivAdvExpanderI::substitute(KivExtractableI* extractable) {
  const KivInt typeIndex = extractable->getTypeIndex();
  for (const auto& extractor : extractors_) {
    if (!extractor->hasHandler(typeIndex)) continue;
    try {
      return extractor->getHandler(typeIndex)->extract(this, getEvaluator(), extractable);
    } catch (const KivGenerator::OutOfScope&) {
      return nullptr;
    }
  }
  return nullptr;
}

// Integer collections are iterated through a closed iterator made in the given allocator. A null
// generator, a missing collection or one without an integer iterator falls back to the base class.
KivIntDataIterator* KivAdvExpanderI::evalForAll(KivGenAlloc* allocator, KivGeneratorI* generator) {
  KivDiscreteDataCollectionI* collection = generator != nullptr ? generator->getDiscreteDataCollection() : nullptr;
  auto* values = collection != nullptr ? dynamic_cast<KivIntDataIterator*>(collection->iterator(allocator)) : nullptr;
  if (values == nullptr) return KivExpanderI::evalForAll(allocator, generator);
  return new (allocator) KivEvalClosedIntIterator(allocator, values);
}

// With off false, or an evaluator of another kind, evaluator_ stays null and the destructor
// restores nothing. Otherwise the previous setting is saved, so that nested uses unwind to it.
KivExpanderFlatteningOff::KivExpanderFlatteningOff(KivAdvModelEvaluatorI* evaluator, bool off)
    : evaluator_(off ? dynamic_cast<KivQelModelEvaluatorI*>(evaluator) : nullptr) {
  if (evaluator_ == nullptr) return;
  saved_ = evaluator_->isMergingAggregates();
  evaluator_->setMergingAggregates(false);
}

KivExpanderFlatteningOff::~KivExpanderFlatteningOff() {
  if (evaluator_ != nullptr) evaluator_->setMergingAggregates(saved_);
}

KivAdvModelEvaluatorI* KivAdvExpanderI::getEvaluator() {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getModelEvaluator());
  if (evaluator == nullptr) throw KivWrongUsage("the expander has no model evaluator");
  return evaluator;
}

// Extracts the expression into the evaluator when no decision expression lies below it, and
// returns false without extracting otherwise.
bool KivAdvExpanderI::extractIfGround(KivExtractableI* expression) {
  if (!ground_.contains(expression)) {
    DExprFinder finder(ground_);
    // The root is examined by hand, since visitSubExtractables is only needed for what lies below
    // it.
    finder.beginVisit(expression);
    if (finder.found == 0) expression->visitSubExtractables(&finder);
    if (finder.found != 0) return false;
    // Reached only after a walk that found nothing, so every object seen can be remembered as
    // ground.
    ground_.insert(finder.seen.begin(), finder.seen.end());
  }
  getEvaluator()->extractOne(expression);
  return true;
}

// A generator that depends on an index out of scope, or on something not extracted, makes the
// answer no rather than an error.
bool KivAdvExpanderI::isComprehensionEvaluable(KivComprehensionI* comprehension) {
  auto* evaluator = dynamic_cast<KivQelModelEvaluatorI*>(getEvaluator());
  if (evaluator == nullptr) return false;
  try {
    return evaluator->canIterate(comprehension);
  } catch (const KivGenerator::OutOfScope&) {
    return false;
  } catch (const KivAlgorithm::NotExtractedException&) {
    return false;
  }
}

// Flattens nested models depth first, in member order: a model holding a, a model of b and c, then
// d gives a, b, c, d. Null members are passed on, so users of the array must expect them.
void KivAdvExpanderI::collectModelContents(KivModelI* model, KivExtractableArray& out) {
  for (auto* node = model->getMembers().getFirst(); node != nullptr; node = node->next) {
    KivExtractableI* member = node->member;
    if (member != nullptr && member->isModel())
      collectModelContents(static_cast<KivModelI*>(member), out);
    else
      out.addPointer(member);
  }
}

void KivAdvExpanderI::expand(KivModelI* target, KivExtractableI* object, void* key, void* value) {
  try {
    expandInto(target, object, static_cast<const char*>(key), static_cast<const char*>(value));
  } catch (const KivAlgorithm::ExtractFailure&) {
    // A part that could not be expanded (its failure was reported where it happened): the object
    // cannot be expanded.
    throw KivAlgorithm::CannotExtractException(this, object);
  }
}

KivInt KivAdvExpanderI::expandInto(KivModelI* target, KivExtractableI* object, const char* key, const char* value) {
  KivInt result;
  {
    // Whatever happens, the expansion ends with nothing extracted and the flag clear.
    KivAtScopeExit done([this] {
      // The flag falls before the reset because removeImpl and changeImpl refuse while it is set.
      expanding_ = false;
      reset();
    });
    // Once the budget is used up, a forall is copied whole like any other object instead of being
    // unrolled.
    if (object->isType(KivForAllI::GetTypeInfo()) && forallBudget > 0) {
      expandForAll(target, object, key, value);
    } else {
      expanding_ = true;
      extractOne(object);
      auto* copy = static_cast<KivExtractableI*>(getExtracted(object));
      if (copy != nullptr && copy->isModel()) {
        KivExtractableArray contents(KivEnv(env_), 0);
        KivAtScopeExit endArray([&contents] { contents.end(); });
        collectModelContents(static_cast<KivModelI*>(copy), contents);
        target->add(contents);
        expansionCount = contents.getSize();
      } else if (copy != nullptr) {
        target->add(copy);
      }
    }
    // The count is read inside the block, since the reset at its end sets expansionCount back to
    // 0.
    result = expansionCount;
  }
  // The linear terms among the target's elements, normalised.
  NumLinTermFinder finder;
  target->visitSubExtractables(&finder);
  for (KivNumLinTermI* term : finder.terms) term->normalize();
  return result;
}

// The sink's receive returns true for an element it holds on to, and one such element is enough to
// keep the whole copy. The result is the number of elements offered, kept or not.
KivInt KivAdvExpanderI::expandEach(KivExtractableI* object, KivExpansionSink& sink) {
  if (object->isType(KivForAllI::GetTypeInfo()) && forallBudget > 0) {
    KivAtScopeExit done([this] {
      expanding_ = false;
      reset();
    });
    try {
      return expandForAll(nullptr, object, nullptr, nullptr, &sink);
    } catch (const KivAlgorithm::ExtractFailure&) {
      throw KivAlgorithm::CannotExtractException(this, object);
    }
  }
  // Any other object: its copy with substitution, made without extracting the object, so that
  // nothing of the expander's tables is to be cleared afterwards (a clearing costs as much as the
  // environment's identities).
  KivExtractableI* copy = nullptr;
  {
    KivExpanderSaved<bool> expanding(expanding_);
    expanding_ = true;
    try {
      copy = env_->getCopyWithExpander(object);
    } catch (const KivAlgorithm::ExtractFailure&) {
      throw KivAlgorithm::CannotExtractException(this, object);
    }
  }
  if (copy == nullptr) return 0;
  // The environment may return the object itself instead of a copy; it then belongs to the caller
  // and must not be ended here.
  bool owned = copy != object;
  bool kept = false;
  // A copy the sink has not taken ends with the expansion when the sink fails.
  KivOnUnwind failed([&] {
    if (owned) endCopy(copy);
  });
  KivInt count = 0;
  if (copy->isModel()) {
    // The elements of a copied model, which may share the original's: only the model ends.
    KivExtractableArray contents(KivEnv(env_), 0);
    KivAtScopeExit endArray([&contents] { contents.end(); });
    collectModelContents(static_cast<KivModelI*>(copy), contents);
    for (KivInt i = 0; i < contents.getSize(); ++i) {
      KivExtractableI* element = contents.getPointer(i);
      if (element == nullptr) continue;
      normalizeIfLinTerm(element);
      if (sink.receive(element)) kept = true;
      ++count;
    }
  } else {
    normalizeIfLinTerm(copy);
    kept = sink.receive(copy);
    count = 1;
  }
  const bool ownedCopy = owned;
  // Ownership is given up before the hand-over, so the unwind handler cannot end the copy a second
  // time if keep or endCopy throws.
  owned = false;
  if (kept) {
    // The sink gets null when the original object served as its own copy, as there is then nothing
    // for it to end later.
    sink.keep(ownedCopy ? copy : nullptr);
  } else if (ownedCopy) {
    endCopy(copy);
  }
  return count;
}

void KivAdvExpanderI::normalizeIfLinTerm(KivExtractableI* object) {
  if (object->isType(KivNumLinTermI::GetTypeInfo()) && object->getTypeIndex() == KivNumLinTermI::GetTypeIndex())
    static_cast<KivNumLinTermI*>(object)->normalize();
}

void KivAdvExpanderI::endCopy(KivExtractableI* copy) {
  // The memory of what ends may serve new objects.
  ground_.clear();
  // Decision variables are never ended here, nor are objects with a negative id.
  if (copy == nullptr || copy->getId() < 0 || copy->isDecisionVar()) return;
  // A copy counted by reference ends with its last holder: the sink may hold it still.
  if (copy->getReferenceCount() > 0) return;
  KivExtractableArray one(KivEnv(env_), 0);
  KivAtScopeExit endArray([&one] { one.end(); });
  one.addPointer(copy);
  // The running expansion lets its own copies go.
  KivExpanderSaved<bool> ending(endingCopy_);
  // The expansion is usually still running at this point, so without this flag removeImpl and
  // changeImpl would refuse the destruction.
  endingCopy_ = true;
  env_->destroyExtractables(one, 0, 0);
}

KivInt KivAdvExpanderI::expandForAll(KivModelI* target, KivExtractableI* object, const char* key, const char* value,
                                     KivExpansionSink* sink) {
  KivExpanderSaved<KivInt> budget(forallBudget);
  // Foralls met while this one runs see a smaller budget: starting from 1, a nested one finds 0
  // and is not unrolled. The saved value comes back on return.
  --forallBudget;
  auto* forall = static_cast<KivForAllI*>(object);
  if (key != nullptr) {
    // When no part carries the label, the whole forall is expanded.
    KivForAllI* labelled = forall->selectByProperty(key, value);
    if (labelled != nullptr) forall = labelled;
  }
  if (forall->getBody() == nullptr) return expansionCount = 0;
  KivAdvModelEvaluatorI* evaluator = getEvaluator();
  // Without a label sought, a nested forall stays one instance body.
  KivExpanderFlatteningOff flattening(evaluator, key == nullptr);
  KivExpanderForAllToModelOperatorI op(this, target, sink);
  // The forall must be extracted into the evaluator before its homomorphism can be asked for.
  evaluator->getOrExtractEvalExpr(forall);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(forall);
  if (homomorphism == nullptr) throw KivWrongUsage("the forall has no homomorphism");
  // The flag is left set on return; the scope exits in expandInto and expandEach clear it.
  expanding_ = true;
  // A failure of one instance, reported and swallowed by the error handler, fails the expansion.
  if (evaluator->evaluateHomomorphism(homomorphism, &op, false) == 0) throw KivAlgorithm::ExtractFailure();
  // With a sink there is no target model, so the operator's own count is the result.
  if (sink != nullptr) return expansionCount = op.getCount();
  KivExtractableArray contents(KivEnv(env_), 0);
  KivAtScopeExit endArray([&contents] { contents.end(); });
  // The target's members are gathered before its list is emptied, then put back as one flat list.
  // The count therefore covers everything in the target, including what it held before: 2 earlier
  // elements and 3 new ones give 5.
  collectModelContents(target, contents);
  target->getMembers().clear();
  target->add(contents);
  return expansionCount = contents.getSize();
}

KivAlgorithmI* KivQelMakeExpander(KivEnvI* env) { return new KivAdvExpanderI(env); }

// Can be called repeatedly on one environment. Another expander factory is replaced, but an
// extractor hook already set is left in place.
void KivQelInstallExpander(KivEnvI* env) {
  if (env->getExpanderFactory() != &KivQelMakeExpander) env->setExpanderFactory(&KivQelMakeExpander);
  if (env->getExpanderExtractorHook() == nullptr) env->setExpanderExtractorHook(&KivQelInstallExpanderExtractors);
}

// Other kinds of algorithm are ignored. Each extractor is added to the expander before its
// handlers are registered, and the order of adding is the order in which substitute searches.
void KivQelInstallExpanderExtractors(KivAlgorithmI* algorithm) {
  auto* expander = dynamic_cast<KivAdvExpanderI*>(algorithm);
  if (expander == nullptr) return;
  auto* collectedMaps = new KivExpanderCPExtractor(expander->getEnv());
  expander->addExtractor(collectedMaps);
  collectedMaps->registerAll();
  auto* scheduling = new KivExpanderSchedulingExtractor(expander->getEnv());
  expander->addExtractor(scheduling);
  scheduling->registerAll();
}
