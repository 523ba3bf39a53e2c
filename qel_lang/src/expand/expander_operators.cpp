/*
 * Receives a forall, an and/or aggregate or an aggregate expression one index combination at a
 * time and copies the body under the current index values. Control runs through begin, then apply
 * for each combination, then end. The forall operator passes its copies straight on to a model or
 * a sink, while the other two gather theirs for the caller to read. Those two share the
 * environment's copy table with an enclosing copy, so they cut it back to a mark after each
 * combination. Products, minima and maxima are combined in end, so the accumulator is complete
 * only after it.
 */
#include "expander_operators.h"

#include <memory>
#include <sstream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array_functions.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/model.h"
#include "kiv/operators.h"
#include "kiv/qel_display.h"
#include "kiv/scope_guard.h"
#include "kivqel/private/expander.h"

KivExpanderOperatorI::KivExpanderOperatorI(KivAdvExpanderI* expander)
    : KivEvalHomomorphismOperatorI(expander), expander_(expander) {}

KivExpanderOperatorI::~KivExpanderOperatorI() = default;

// The count grows per constraint handed on, not per combination. With a limit of 4 and an and-body
// of three plain members, the counts after each combination are 3 and 6, so iteration stops after
// the second, with six handed on.
bool KivExpanderOperatorI::limitReached() const { return count_ >= expander_->instanceLimit; }

// ---- forall into a model -------------------------------------------------------------------------

KivExpanderForAllToModelOperatorI::~KivExpanderForAllToModelOperatorI() = default;

void KivExpanderForAllToModelOperatorI::begin() { count_ = 0; }

void KivExpanderForAllToModelOperatorI::end() {}

void KivExpanderForAllToModelOperatorI::apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI* source) {
  KivEnvI* env = expander_->getEnv();
  // One copy per combination: the copy operation forgets its copies when it ends.
  auto* instance = static_cast<KivConstraintI*>(env->getCopyWithExpander(body));
  // A copy may be the body itself when nothing in it had to change; that object still serves the
  // forall and must not be ended here.
  bool owned = sink_ != nullptr && instance != body;
  // Streamed, the instance ends once the sink has seen it (also when the sink fails), unless the
  // sink keeps a part of it.
  KivOnUnwind failed([&] {
    if (owned) expander_->endCopy(instance);
  });
  bool kept = false;
  // Only a body that is not a conjunction gets a name, and it gets it before the hand-over so that
  // the receiver already sees it.
  if (!body->isType(KivAndI::GetTypeInfo())) {
    if (expander_->nameInstances && source != nullptr && source->getName() != nullptr &&
        source->isType(KivForAllI::GetTypeInfo())) {
      nameInstance(static_cast<KivForAllI*>(source), instance);
    }
    kept = addOne(instance);
  } else {
    kept = addMembers(static_cast<KivConstraintI*>(body), instance);
  }
  if (owned) {
    // Cleared before the hand-over, because the unwind guard reads this flag by reference and
    // would otherwise end the instance again if keep or endCopy threw.
    owned = false;
    if (kept)
      sink_->keep(instance);
    else
      expander_->endCopy(instance);
  } else if (sink_ != nullptr && kept) {
    // The kept part lies in the body itself, so there is no separate instance to hand over, hence
    // null.
    sink_->keep(nullptr);
  }
  // Displays of labelled constraints stop at their instance limit.
  if (limitReached()) stop();
}

bool KivExpanderForAllToModelOperatorI::addOne(KivExtractableI* instance) {
  ++count_;
  if (sink_ != nullptr) {
    KivAdvExpanderI::normalizeIfLinTerm(instance);
    return sink_->receive(instance);
  }
  // The answer matters only to a sink, so adding to the model reports nothing kept.
  target_->add(instance);
  return false;
}

namespace {

// The index as the environment's display object prints it.
void printIndexName(std::ostream& os, KivQelDisplayI* display, const KivExtractableI* index) {
  // The display returns a character array that the caller must free; a null text prints as
  // nothing.
  std::unique_ptr<char[]> text(display->display(index));
  os << (text != nullptr ? text.get() : "");
}

}  // namespace

// The forall's name, then "(", each index "name = value" separated by ",", and ")".
void KivExpanderForAllToModelOperatorI::nameInstance(KivForAllI* forall, KivExtractableI* instance) {
  KivEnvI* env = expander_->getEnv();
  KivQelDisplayI* display = env->getDisplayCallback();
  if (display == nullptr) throw KivWrongUsage("no display object to name the instances of a forall");
  KivAdvModelEvaluatorI* evaluator = expander_->getEvaluator();
  std::ostringstream name;
  name << forall->getName() << "(";
  KivExtractableI* comprehension = forall->getComprehension();
  if (comprehension != nullptr && comprehension->isType(KivComprehensionI::GetTypeInfo())) {
    auto* generators = static_cast<KivComprehensionI*>(comprehension);
    for (KivInt i = 0; i < generators->getGeneratorCount(); ++i) {
      KivExtractableI* index = generators->getGenerator(i)->getIndex();
      if (i > 0) name << ",";
      printIndexName(name, display, index);
      name << " = ";
      if (index->isType(KivIntIndexI::GetTypeInfo())) {
        name << evaluator->getIntIndexValue(static_cast<KivIntIndexI*>(index));
      } else if (index->isType(KivNumIndexI::GetTypeInfo())) {
        name << evaluator->getNumIndexValue(static_cast<KivNumIndexI*>(index));
      } else {
        name << "??";
      }
    }
  }
  name << ")";
  instance->setName(name.str().c_str());
}

// The members of an and-body and of its instance walked in step; nested and-bodies likewise, and
// so is a forall member, whose instance is the conjunction of its own instances.
bool KivExpanderForAllToModelOperatorI::addMembers(KivConstraintI* body, KivConstraintI* instance) {
  const bool conjunction = body->isType(KivAndI::GetTypeInfo()) || body->isType(KivForAllI::GetTypeInfo());
  // When copying has turned a conjunction into something else, its members can no longer be paired
  // with the body's, so the instance goes on whole.
  if (!conjunction || !instance->isType(KivAndI::GetTypeInfo())) return addOne(instance);
  if (body->isType(KivForAllI::GetTypeInfo())) {
    bool kept = false;
    // These members are instances of the nested forall and have no counterparts in its body, so
    // each is handed on without descending further.
    for (auto* i = static_cast<KivAndI*>(instance)->getMembers().getFirst(); i != nullptr; i = i->next)
      kept = addOne(i->member) || kept;
    return kept;
  }
  bool kept = false;
  auto* b = static_cast<KivAndI*>(body)->getMembers().getFirst();
  auto* i = static_cast<KivAndI*>(instance)->getMembers().getFirst();
  // The call stands left of the or so that a member already kept does not short-circuit the
  // remaining ones away.
  for (; b != nullptr && i != nullptr; b = b->next, i = i->next)
    kept = addMembers(static_cast<KivConstraintI*>(b->member), static_cast<KivConstraintI*>(i->member)) || kept;
  return kept;
}

// ---- forall and and/or aggregates inside a copy --------------------------------------------------

KivExpanderForAllToAndOperatorI::KivExpanderForAllToAndOperatorI(KivAdvExpanderI* expander)
    : KivExpanderOperatorI(expander) {}

KivExpanderForAllToAndOperatorI::~KivExpanderForAllToAndOperatorI() = default;

void KivExpanderForAllToAndOperatorI::begin() {
  count_ = 0;
  instances_ = KivConstraintArray(KivEnv(expander_->getEnv()), 0);
  // Entries below this mark belong to the enclosing copy and must survive the truncation.
  copyMark_ = expander_->getEnv()->getCopyCount();
}

void KivExpanderForAllToAndOperatorI::end() { expander_->getEnv()->truncateCopies(copyMark_); }

void KivExpanderForAllToAndOperatorI::apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) {
  KivEnvI* env = expander_->getEnv();
  // Copied through the plain call, since the expander's copy is already running.
  instances_.addPointer(env->getCopy(body));
  ++count_;
  env->truncateCopies(copyMark_);
  copyMark_ = env->getCopyCount();
}

// ---- aggregate expressions -----------------------------------------------------------------------

namespace {
// The unused pointer argument only selects the overload by type, letting the template ask for an
// integer or float constant; callers pass null.
KivIntExprArg constant(KivEnvI* env, KivIntExprArg*, KivInt value) {
  return KivIntExprArg(new (env) KivIntLinTermI(env, value));
}
KivNumExprArg constant(KivEnvI* env, KivNumExprArg*, KivInt value) {
  return KivNumExprArg(new (env) KivNumLinTermI(env, static_cast<KivNum>(value)));
}
}  // namespace

template <class Arg, class Array>
KivExpanderExprOperatorI<Arg, Array>::KivExpanderExprOperatorI(KivAdvExpanderI* expander, std::int32_t kind)
    : KivExpanderOperatorI(expander), kind_(kind) {
  accumulator_ = constant(expander->getEnv(), static_cast<Arg*>(nullptr), 0);
}

template <class Arg, class Array>
KivExpanderExprOperatorI<Arg, Array>::~KivExpanderExprOperatorI() {
  // Sums never allocate the array, so the handle can be empty here.
  if (terms_.getImpl() != nullptr) terms_.end();
}

template <class Arg, class Array>
void KivExpanderExprOperatorI<Arg, Array>::begin() {
  count_ = 0;
  copyMark_ = expander_->getEnv()->getCopyCount();
  if (kind_ != 0 && terms_.getImpl() == nullptr) terms_ = Array(KivEnv(expander_->getEnv()), 0);
}

template <class Arg, class Array>
void KivExpanderExprOperatorI<Arg, Array>::apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) {
  KivEnvI* env = expander_->getEnv();
  using Impl = std::remove_pointer_t<decltype(Arg().getImpl())>;
  Arg term(static_cast<Impl*>(env->getCopy(body)));
  if (kind_ == 0)
    accumulator_ = accumulator_ + term;
  else
    terms_.add(term);
  ++count_;
  // Without this, the next combination would find the sub-objects already copied and reuse those
  // holding the previous index values.
  env->truncateCopies(copyMark_);
  copyMark_ = env->getCopyCount();
}

template <class Arg, class Array>
void KivExpanderExprOperatorI<Arg, Array>::end() {
  expander_->getEnv()->truncateCopies(copyMark_);
  if (kind_ == 1) {
    // An empty product is 1. Otherwise terms 2, 3 and 4 multiply to 24, which is added to the
    // accumulator's initial 0.
    if (terms_.getSize() == 0) {
      accumulator_ = constant(expander_->getEnv(), static_cast<Arg*>(nullptr), 1);
    } else {
      Arg product = terms_[0];
      for (KivInt i = 1; i < terms_.getSize(); ++i) product = product * terms_[i];
      accumulator_ = accumulator_ + product;
    }
  } else if (kind_ == 2) {
    accumulator_ = accumulator_ + KivMin(terms_);
  } else if (kind_ == 3) {
    accumulator_ = accumulator_ + KivMax(terms_);
  }
}

// The template bodies are defined in this file, so both variants are instantiated here for other
// files to link against.
template class KivExpanderExprOperatorI<KivIntExprArg, KivIntExprArray>;
template class KivExpanderExprOperatorI<KivNumExprArg, KivNumExprArray>;
