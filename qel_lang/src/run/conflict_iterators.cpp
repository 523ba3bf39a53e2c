// The conflict iterators of the LP/MIP and CP solver objects, the relaxation iterator of the LP/MIP
// solver object, their pair visitors and their printing.
#include "kivqel/conflict_iterators.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include "kiv/env.h"
#include "kiv/forall.h"
#include "kiv/model.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/data_serializer.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/printer.h"
#include "kivqel/private/expander.h"
#include "kivqel/settings.h"
#include "sorvo_refine.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivQelConflictIteratorI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelSorvoConflictIteratorI, KivQelConflictIteratorI)
KIV_RTTI_DEFINE(KivQelCPConflictIteratorI, KivQelConflictIteratorI)
KIV_RTTI_DEFINE(KivQelRelaxationIteratorI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelSorvoFeasOptIteratorI, KivQelRelaxationIteratorI)

namespace {

constexpr const char* conflictIteratorsModelUnit = "src/kivqelmodel";
// isRelaxed() uses this slack on both sides of a bound and on the size of an infeasibility, so
// rounding noise from the solve is not shown as a relaxation.
constexpr KivNum Tolerance = 1e-6;
// This is 2^53 - 1. isRelaxed() reads an integer variable's bound of exactly this size, with
// either sign, as no bound and puts LibraryInfinity in its place.
constexpr KivNum conflictIteratorsMaxInt = 9007199254740991.0;
constexpr KivNum LibraryInfinity = 1e20;

// Element types of constraints, arrays of constraints, and variables.
constexpr KivInt ConstraintElement = 20;
constexpr KivInt ConstraintArrayElement = 21;

std::string messageText(KivQelKeyId key) { return KivQelMessageImpl(key).getText(); }

// The environment's expander names the parts of labelled foralls while the findings are printed.
class ExpanderNaming {
public:
  // An environment with another kind of expander gives null here, and the object then does
  // nothing. The flag is captured before it is set; in the reverse order the captured value would
  // be true and the earlier setting would be lost.
  explicit ExpanderNaming(KivEnvI* env) : expander_(dynamic_cast<KivAdvExpanderI*>(env->getExpander())) {
    if (expander_ != nullptr) {
      saved_ = std::make_unique<KivExpanderSaved<bool>>(expander_->nameInstances);
      expander_->nameInstances = true;
    }
  }

private:
  KivAdvExpanderI* expander_;
  std::unique_ptr<KivExpanderSaved<bool>> saved_;
};

// The execution controller follows a refinement or relaxation as a solve of the solver.
template <class Work>
bool asAlgorithmTask(KivQelModelI* model, KivAlgorithmI* solver, Work work) {
  KivQelExecutionControllerI* controller = model->getSettings()->getExecutionController();
  if (controller != nullptr) controller->beginSolve(solver);
  // Declared ahead of the scope guard because the guard reads it on the way out. If work throws,
  // result is still false and the controller gets endSolve with 0, so each beginSolve that
  // returned is matched by an endSolve.
  bool result = false;
  KivAtScopeExit end([&] {
    if (controller != nullptr) controller->endSolve(solver, result ? 1 : 0);
  });
  result = work();
  return result;
}

// The name of the object, or the object as printed between double quotes; its location.
void printSubject(std::ostream& os, KivQelModelI* model, KivQelPrinterI& printer, const KivExtractableI* object) {
  // With "names" off the objects are named now, after their elements.
  if (object->getName() == nullptr) model->nameGeneratedObjects();
  // The name is read a second time because the naming above may have left this object without one;
  // it is then printed by its content in double quotes.
  if (object->getName() != nullptr) {
    KivQelPrintName(os, object->getName());
  } else {
    os << '"';
    printer.printExtractable(os, object);
    os << '"';
  }
  const KivQelLocationI* location = model->getLocationOf(object);
  if (location != nullptr) os << " at " << *location;
  os << '\n';
}

// The cast is unchecked, so the caller must know that the model runs on the LP/MIP solver. A model
// with no algorithm yet ends in the assertion instead of a null pointer further on.
KivSorvoI* sorvoOf(KivQelModelI* model) {
  auto* solver = static_cast<KivSorvoI*>(model->getAlgorithm());
  if (solver == nullptr) throw KivQelAssertFailed(conflictIteratorsModelUnit, 3205);
  return solver;
}

// A negative index means that the constraint has no row in the solver's problem.
bool hasRow(KivSorvoI* solver, const KivExtractableI* constraint) { return KivQelSorvoRowOf(solver, constraint) >= 0; }
bool hasEntities(KivSorvoI* solver, KivExtractableI* constraint) { return KivQelSorvoHasEntities(solver, constraint); }

// Every pair of a map of objects and its map of values, item by item in map order, until add
// refuses one.
template <class Values, class Add>
bool walkMapPairs(const KivExtractableMap& objects, const Values& values, Add add) {
  // The size comes from the objects alone and the values are read at the same absolute indexes, so
  // both maps need the same shape. A 2 by 3 map makes two recursive calls of three add calls each.
  // When add refuses the fourth pair, the first three stay added and false passes up through both
  // levels.
  KivMapI* map = objects.getMapImpl();
  for (KivInt i = 0; i < map->getSize(); ++i) {
    const bool ok = map->getNbDim() > 1 ? walkMapPairs(objects.getAtAbsoluteIndex(i), values.getAtAbsoluteIndex(i), add)
                                        : add(objects.eltAtAbsoluteIndex(i).getImpl(),
                                              static_cast<KivNum>(values.eltAtAbsoluteIndex(i)));
    if (!ok) return false;
  }
  return true;
}

// The conflict pair visitor: each extracted constraint of a pair becomes a candidate with its
// preference; one the solver did not extract stops the walk. `Extracted` is the solver kind's test.
template <class Extracted>
class ConflictPairVisitor : public KivQelElementPairRefusingVisitor {
public:
  ConflictPairVisitor(KivQelConflictIteratorI& iterator, Extracted extracted)
      : iterator_(iterator), extracted_(extracted) {}
  bool visitConstraintMapNumMap(KivQelElementPairConstraintMapNumMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond());
  }
  bool visitConstraintMapIntMap(KivQelElementPairConstraintMapIntMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond());
  }
  bool visitConstraintNum(KivQelElementPairConstraintNumI& pair) override {
    return add(pair.getFirst(), pair.getSecond());
  }

private:
  bool add(KivConstraintI* constraint, KivNum value) {
    // A null constraint is skipped and counts as success, so a gap in a map does not end the walk.
    // A constraint that was not extracted does end it, and the pairs taken before it stay in the
    // iterator.
    if (constraint == nullptr) return true;
    if (!extracted_(constraint)) return false;
    // setPreference overwrites on a repeat, so when two pairs name the same constraint, the later
    // value wins.
    iterator_.setPreference(constraint, value);
    return true;
  }
  template <class Values>
  bool walk(const KivExtractableMap& constraints, const Values& values) {
    return walkMapPairs(constraints, values, [this](KivExtractableI* item, KivNum value) {
      // The cast is unchecked: the maps of these pairs must hold constraints.
      return add(static_cast<KivConstraintI*>(item), value);
    });
  }

  KivQelConflictIteratorI& iterator_;
  Extracted extracted_;
};

// The LP/MIP solver has extracted a constraint that became solver entities.
struct SorvoExtracted {
  KivSorvoI* solver;
  bool operator()(KivExtractableI* constraint) const { return hasEntities(solver, constraint); }
};
// The CP solver has extracted a constraint it links to its model by id.
struct CPExtracted {
  KivCPI* solver;
  bool operator()(const KivExtractableI* constraint) const { return solver->isExtracted(constraint); }
};

using KivQelSorvoElementPairConflictVisitor = ConflictPairVisitor<SorvoExtracted>;
using KivQelCPElementPairConflictVisitor = ConflictPairVisitor<CPExtracted>;

// The relaxation pair visitor: constraints with a row and variables with a column join their
// groups with their preferences.
class RelaxationVisitor : public KivQelElementPairVisitor {
public:
  RelaxationVisitor(KivQelRelaxationIteratorI& iterator, KivSorvoI* solver) : iterator_(iterator), solver_(solver) {}
  bool visitConstraintMapNumMap(KivQelElementPairConstraintMapNumMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), false);
  }
  bool visitConstraintMapIntMap(KivQelElementPairConstraintMapIntMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), false);
  }
  bool visitNumVarMapNumMap(KivQelElementPairNumVarMapNumMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), true);
  }
  bool visitIntVarMapIntMap(KivQelElementPairIntVarMapIntMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), true);
  }
  bool visitNumVarMapIntMap(KivQelElementPairNumVarMapIntMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), true);
  }
  bool visitIntVarMapNumMap(KivQelElementPairIntVarMapNumMapI& pair) override {
    return walk(pair.getFirst(), pair.getSecond(), true);
  }
  bool visitConstraintNum(KivQelElementPairConstraintNumI& pair) override {
    return add(pair.getFirst(), pair.getSecond(), false);
  }
  bool visitNumVarNum(KivQelElementPairNumVarNumI& pair) override {
    return add(pair.getFirst(), pair.getSecond(), true);
  }

private:
  bool add(KivExtractableI* object, KivNum value, bool variable) {
    // Null is skipped as in the conflict visitor. A variable without a column or a constraint
    // without a row returns false and stops the walk. The row test holds for every constraint
    // given by a pair, whatever group it would join, while the collection from the model also
    // takes some constraints without a row.
    if (object == nullptr) return true;
    if (variable) {
      if (KivQelSorvoColumnOf(solver_, object) < 0) return false;
      iterator_.setVariablePreference(static_cast<KivNumVarI*>(object), value);
    } else {
      if (!hasRow(solver_, object)) return false;
      iterator_.setConstraintPreference(static_cast<KivConstraintI*>(object), value);
    }
    return true;
  }
  template <class Values>
  bool walk(const KivExtractableMap& objects, const Values& values, bool variables) {
    return walkMapPairs(objects, values,
                        [this, variables](KivExtractableI* item, KivNum value) { return add(item, value, variables); });
  }

  KivQelRelaxationIteratorI& iterator_;
  KivSorvoI* solver_;
};

// Every element of the model, through an owning iterator.
template <class Visit>
void forEachElement(KivQelModelI* model, Visit visit) {
  std::unique_ptr<KivQelElementIteratorI> elements(model->makeElementIterator(true));
  // A model that gives no iterator is treated as one without elements.
  if (elements == nullptr) return;
  for (; elements->ok(); elements->next()) visit(elements->get());
}

// The non-null items of a constraint map, in map order.
template <class Visit>
void forEachItem(const KivExtractableMap& map, Visit visit) {
  // The emptiness test comes before the implementation is used, here and again for each sub-map
  // that the recursion reaches.
  if (map.isEmpty()) return;
  KivMapI* impl = map.getMapImpl();
  for (KivInt i = 0; i < impl->getSize(); ++i) {
    if (impl->getNbDim() > 1) {
      forEachItem(map.getAtAbsoluteIndex(i), visit);
    } else if (KivExtractableI* item = map.eltAtAbsoluteIndex(i).getImpl()) {
      visit(item);
    }
  }
}

// The forall ranges the solver made for a forall.
std::vector<KivExtractableI*> forallParts(KivSorvoI* solver, KivExtractableI* forall) {
  std::vector<KivExtractableI*> parts;
  // The solver fills this temporary array. Its pointers are copied into parts, and the guard ends
  // the array on every way out, the exception path included. A forall the solver does not know
  // gives an empty result, so it adds no candidate and raises no error.
  KivExtractableArray generated(KivEnv(solver->getEnv()), 0);
  KivAtScopeExit drop([&] { generated.end(); });
  try {
    KivSorvo(solver).getForAllRanges(KivConstraint(static_cast<KivConstraintI*>(forall)), generated);
  } catch (const KivException&) {
    return parts;  // not extracted
  }
  for (KivInt i = 0; i < generated.getSize(); ++i) parts.push_back(generated.getPointer(i));
  return parts;
}

// The extracted constraints of the model's constraint elements and constraint maps, each with
// preference 1; a forall constraint gives the parts that `parts` answers for it.
template <class Extracted, class Parts>
void forEachLabelledConstraint(KivQelModelI* model, Extracted extracted, KivQelConflictIteratorI& iterator,
                               Parts parts) {
  auto addExtracted = [&](KivExtractableI* constraint) {
    // A constraint that was not extracted is left out and the scan goes on, unlike in the pair
    // visitor, where it stops the walk.
    if (extracted(constraint)) iterator.setPreference(static_cast<KivConstraintI*>(constraint), 1.0);
  };
  forEachElement(model, [&](KivQelElementI* element) {
    const KivInt type = element->getElementType();
    if (type == ConstraintElement) {
      KivConstraintI* constraint = element->asConstraint().getImpl();
      if (constraint == nullptr) return;
      // Only a forall held directly by a constraint element is split into parts. Items of a
      // constraint map are tested as they stand.
      if (constraint->isType(KivForAllI::GetTypeInfo())) {
        for (KivExtractableI* part : parts(constraint)) addExtracted(part);
      } else {
        addExtracted(constraint);
      }
    } else if (type == ConstraintArrayElement) {
      forEachItem(element->asConstraintMap(), addExtracted);
    }
  });
}

}  // namespace

// ---- conflicts ---------------------------------------------------------------------------------------------

KivQelConflictIteratorI::~KivQelConflictIteratorI() = default;

// The pair is only recorded here; whether the solver extracted the constraint is tested when the
// candidates are collected. The reset makes the next refine() collect again, so that the new pair
// is seen.
void KivQelConflictIteratorI::addPreference(KivConstraintI* constraint, KivNum value) {
  addPair(env_, new (env_) KivQelElementPairConstraintNumI(env_, constraint, value));
  reset();
}

void KivQelConflictIteratorI::addPreferences(const KivExtractableMap& constraints, const KivNumMap& values) {
  addPair(env_, new (env_) KivQelElementPairConstraintMapNumMapI(env_, constraints, values));
  reset();
}

void KivQelConflictIteratorI::addPreferences(const KivExtractableMap& constraints, const KivIntMap& values) {
  addPair(env_, new (env_) KivQelElementPairConstraintMapIntMapI(env_, constraints, values));
  reset();
}

void KivQelConflictIteratorI::reset() {
  collected_ = false;
  clearRefinement();
}

void KivQelConflictIteratorI::clearRefinement() { refined_ = false; }

// candidates_ and preferences_ are parallel, so a repeated constraint changes its value in place
// and keeps its index. The search is linear, which makes collecting n constraints cost about n * n
// / 2 comparisons.
void KivQelConflictIteratorI::setPreference(KivConstraintI* constraint, KivNum value) {
  auto found = std::find(candidates_.begin(), candidates_.end(), constraint);
  if (found != candidates_.end()) {
    preferences_[static_cast<size_t>(found - candidates_.begin())] = value;
    return;
  }
  candidates_.push_back(constraint);
  preferences_.push_back(value);
}

void KivQelConflictIteratorI::exclude(KivConstraintI* constraint) {
  auto found = std::find(candidates_.begin(), candidates_.end(), constraint);
  // The entry is marked and not erased. Erasing would shift the indexes shared with preferences_
  // and statuses_ while excludeConflict() is still walking over them. A constraint that is not a
  // candidate is ignored.
  if (found != candidates_.end()) preferences_[static_cast<size_t>(found - candidates_.begin())] = -1.0;
}

// The work is done once, and later calls answer from the stored state. The answer also depends on
// the cursor: after a walk to the end ok() fails and refine() returns false even though a conflict
// was found. Call start() to walk it again.
bool KivQelConflictIteratorI::refine() {
  if (!refined_) {
    collectCandidates();
    refined_ = true;
    found_ = false;
    // Set on each refinement and not just on collection, because a refinement that found nothing
    // has put end_ to 0 while the collected candidates are kept for the next one.
    end_ = static_cast<KivInt>(candidates_.size());
    runRefinement();
  }
  return found_ && ok();
}

void KivQelConflictIteratorI::start() {
  // next() steps from -1 to index 0 or to the first member that is not excluded. With end_ at 0
  // the test -1 < 0 still holds, so starting an empty walk does not throw; it stops at position 0,
  // which is already the end.
  position_ = -1;
  next();
}

void KivQelConflictIteratorI::next() {
  // Stepping on from the end is an error. Otherwise the cursor moves at least one place and passes
  // over excluded candidates: with end_ 4 and candidates 1 and 2 excluded, it goes from 0 to 3.
  // statuses_ must therefore hold end_ entries before the first call.
  if (!(position_ < end_)) throw KivQelAssertFailed(conflictIteratorsModelUnit, nextAssertLine());
  ++position_;
  while (position_ < end_ && isExcluded(statuses_[static_cast<size_t>(position_)])) ++position_;
}

KivConstraintI* KivQelConflictIteratorI::getConstraint() const {
  if (!ok()) throw KivQelAssertFailed(conflictIteratorsModelUnit, nextAssertLine());
  return candidates_[static_cast<size_t>(position_)];
}

KivInt KivQelConflictIteratorI::getStatus() const {
  if (!ok()) throw KivQelAssertFailed(conflictIteratorsModelUnit, nextAssertLine());
  // The stored status is translated for callers; next() tests the stored form, and printConflict()
  // tells the translated values 1 and 2 apart.
  return publicStatus(statuses_[static_cast<size_t>(position_)]);
}

bool KivQelConflictIteratorI::excludeConflict() {
  // start() rewinds first, so members the caller has already passed are excluded too. Only the
  // refinement is then dropped, and the next refine() runs on the same candidates with these at
  // -1.0. With no conflict at hand nothing is marked, but the next refine() still runs again.
  if (refined_ && found_) {
    for (start(); ok(); next()) exclude(getConstraint());
  }
  clearRefinement();
  return true;
}

KivInt KivQelConflictIteratorI::printConflict(std::ostream& os) {
  bool any = false;
  // An earlier refinement is reused and rewound, since a caller may have left the cursor at the
  // end, where refine() would answer false. The rewind needs a found conflict because start()
  // reads statuses_.
  if (refined_) {
    if (found_) start();
    any = found_ && ok();
  } else {
    any = refine();
  }
  if (!any) {
    os << "  "
       << messageText(hasCandidates() ? KivQelKeyId::INTERFACE_012_MODEL_NO_CONFLICTS
                                      : KivQelKeyId::INTERFACE_013_MODEL_NO_POSSIBLE_CONFLICTS)
       << '\n';
    return 0;
  }
  KivQelPrinterI printer(env_);
  // Created after the refinement and kept until the function returns, so the expander names
  // instances during the printing but not during the solve.
  ExpanderNaming naming(env_);
  KivInt count = 0;
  for (start(); ok(); next()) {
    printSubject(os, model_, printer, getConstraint());
    os << "  ";
    switch (getStatus()) {
      case 1:
        os << messageText(KivQelKeyId::MODEL_MAY_BE_IN_CONFLICT);
        break;
      case 2:
        os << messageText(KivQelKeyId::MODEL_IS_IN_CONFLICT);
        break;
      // Any other status prints no text, yet its line is still ended and counted.
      default:
        break;
    }
    os << '\n';
    ++count;
  }
  return count;
}

KivQelSorvoConflictIteratorI::~KivQelSorvoConflictIteratorI() = default;

KivSorvoI* KivQelSorvoConflictIteratorI::solver() const { return sorvoOf(model_); }

bool KivQelSorvoConflictIteratorI::collectFromPairs() {
  KivQelSorvoElementPairConflictVisitor visitor(*this, SorvoExtracted{solver()});
  // The result is false when the visitor refused a pair. collectCandidates() ignores it and goes
  // on with the candidates gathered up to that point.
  return getPairList()->accept(visitor);
}

void KivQelSorvoConflictIteratorI::collectCandidates() {
  if (collected_) return;
  collected_ = true;
  KivSorvoI* sorvo = solver();
  // The refinement leaves the solver's problem as it is, so nothing has to be handed to it again
  // before a new collection.
  candidates_.clear();
  preferences_.clear();
  statuses_.clear();
  end_ = 0;
  // Preferences given by the user replace the scan of the model completely; the two sources are
  // not merged.
  if (hasPairs()) {
    collectFromPairs();
    return;
  }
  // Each part the solver made of a labelled forall is a candidate of its own.
  forEachLabelledConstraint(model_, SorvoExtracted{sorvo}, *this,
                            [&](KivExtractableI* forall) { return forallParts(sorvo, forall); });
}

void KivQelSorvoConflictIteratorI::runRefinement() {
  // refine() has already set found_ to false, so no candidates means no conflict and the solver is
  // not called.
  if (candidates_.empty()) return;
  KivSorvoI* sorvo = solver();
  std::vector<KivExtractableI*> constraints(candidates_.begin(), candidates_.end());
  found_ = asAlgorithmTask(model_, sorvo,
                           [&] { return KivQelSorvoRefineConflict(sorvo, constraints, preferences_, statuses_); });
  if (!found_) {
    // An end of 0 makes the walk empty, so ok() cannot lead to entries of statuses_ that belong to
    // no conflict.
    end_ = 0;
    return;
  }
  // Moves to the first member, because refine() returns found_ together with ok() and the cursor
  // may still stand where an earlier walk left it.
  start();
}

KivQelCPConflictIteratorI::~KivQelCPConflictIteratorI() = default;

KivCPI* KivQelCPConflictIteratorI::solver() const {
  auto* cp = static_cast<KivCPI*>(model_->getCP());
  if (cp == nullptr) throw KivQelAssertFailed(conflictIteratorsModelUnit, 3205);
  return cp;
}

bool KivQelCPConflictIteratorI::collectFromPairs() {
  KivQelCPElementPairConflictVisitor visitor(*this, CPExtracted{solver()});
  return getPairList()->accept(visitor);
}

void KivQelCPConflictIteratorI::collectCandidates() {
  if (collected_) return;
  collected_ = true;
  KivCPI* cp = solver();
  // A model handed over for later extraction is extracted now: the candidates are the constraints
  // the solver object extracted.
  KivModelI* generated = model_->getGeneratedModel();
  // This has to come before the isExtracted tests of the collection, which would otherwise reject
  // the constraints of a model still waiting for extraction. It applies only if the solver object
  // holds the generated model, and a model already extracted is not extracted again.
  if (model_->isExtractionDelayed() && generated != nullptr && cp->getModel() == generated &&
      !cp->isExtracted(generated))
    cp->extractAll();
  candidates_.clear();
  preferences_.clear();
  statuses_.clear();
  end_ = 0;
  if (hasPairs()) {
    collectFromPairs();
    return;
  }
  // Reading a constraint element names its constraint after the element. A renamed extracted
  // object would make the solver extract its model anew before the refinement, which ends the parts
  // of the labelled foralls collected here: a name changes nothing the solver extracted, so the
  // solver does not hear of these names.
  const bool suspended = cp->isChangesSuspended();
  cp->setChangesSuspended(true);
  KivAtScopeExit restore([&] { cp->setChangesSuspended(suspended); });
  // The CP solver extracts a forall as one constraint, which is then one candidate.
  forEachLabelledConstraint(model_, CPExtracted{cp}, *this,
                            [](KivExtractableI* forall) { return std::vector<KivExtractableI*>{forall}; });
}

void KivQelCPConflictIteratorI::runRefinement() {
  KivCPI* cp = solver();
  KivEnv env(env_);
  found_ = asAlgorithmTask(model_, cp, [&] {
    // Here an empty candidate list still starts a refinement, unlike in the LP/MIP iterator, and
    // leaves the choice of constraints to the solver. If it succeeds, the walk is still empty
    // unless the branch on the parameter below fills in the conflict the solver reports.
    if (candidates_.empty()) return cp->refineConflict() > 0;
    KivConstraintArray constraints(env, 0);
    KivNumArray preferences(env, 0);
    // The arrays are ended when the lambda returns or throws, which is after the solver has used
    // them.
    KivAtScopeExit drop([&] {
      constraints.end();
      preferences.end();
    });
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      constraints.add(KivConstraint(candidates_[i]));
      preferences.add(preferences_[i]);
    }
    return cp->refineConflict(&constraints, &preferences) > 0;
  });
  if (!found_) {
    end_ = 0;
    return;
  }
  const ZovParamRecord* onLabelled = cp->getParameters()->getParameterByName("ConflictRefinerOnLabeledConstraints");
  // A parameter that the solver does not know counts as being at its default, which leads to the
  // second branch.
  if (onLabelled != nullptr && onLabelled->value != onLabelled->defaultValue) {
    // The conflict as the solver reports it replaces the candidates.
    KivConstraintArray constraints(env, 0);
    KivIntArray statuses(env, 0);
    KivAtScopeExit drop([&] {
      constraints.end();
      statuses.end();
    });
    // The reported conflict may contain constraints that were not among the candidates, so all
    // three parallel vectors are rebuilt from it, each entry with preference 1.0.
    cp->getConflict(constraints, statuses);
    candidates_.clear();
    preferences_.clear();
    statuses_.clear();
    for (KivInt i = 0; i < constraints.getSize(); ++i) {
      candidates_.push_back(static_cast<KivConstraintI*>(constraints.getPointer(i)));
      preferences_.push_back(1.0);
      statuses_.push_back(static_cast<std::int32_t>(statuses[i]));
    }
    // refine() set end_ from the old candidates. With 5 candidates and a reported conflict of 2
    // constraints, the old value would send the walk past the end of statuses_.
    end_ = static_cast<KivInt>(candidates_.size());
  } else {
    // The assignment gives statuses_ one entry per candidate, so that the loop can write by index;
    // each 2 is then replaced by the status the solver gives.
    statuses_.assign(candidates_.size(), 2);
    for (std::size_t i = 0; i < candidates_.size(); ++i) statuses_[i] = cp->getConflictStatus(candidates_[i]);
  }
  // Must follow the filling of statuses_, since finding the first member already reads them.
  start();
}

// ---- relaxations ---------------------------------------------------------------------------------------------

KivQelRelaxationIteratorI::~KivQelRelaxationIteratorI() = default;

// The pair is only recorded. Each run of compute() empties the groups and reads all pairs again,
// so there is no collected state to drop here as there is for conflicts.
void KivQelRelaxationIteratorI::addPreference(KivConstraintI* constraint, KivNum value) {
  addPair(env_, new (env_) KivQelElementPairConstraintNumI(env_, constraint, value));
}

void KivQelRelaxationIteratorI::addPreferences(const KivExtractableMap& constraints, const KivNumMap& values) {
  addPair(env_, new (env_) KivQelElementPairConstraintMapNumMapI(env_, constraints, values));
}

void KivQelRelaxationIteratorI::addPreferences(const KivExtractableMap& constraints, const KivIntMap& values) {
  addPair(env_, new (env_) KivQelElementPairConstraintMapIntMapI(env_, constraints, values));
}

void KivQelRelaxationIteratorI::addVariablePreference(KivNumVarI* variable, KivNum value) {
  addPair(env_, new (env_) KivQelElementPairNumVarNumI(env_, variable, value));
}

void KivQelRelaxationIteratorI::addVariablePreferences(const KivExtractableMap& variables, const KivNumMap& values) {
  addPair(env_, new (env_) KivQelElementPairNumVarMapNumMapI(env_, variables, values));
}

void KivQelRelaxationIteratorI::addVariablePreferences(const KivExtractableMap& variables, const KivIntMap& values) {
  addPair(env_, new (env_) KivQelElementPairNumVarMapIntMapI(env_, variables, values));
}

KivInt KivQelRelaxationIteratorI::printRelaxation(std::ostream& os) {
  // The first start() computes the relaxation if that has not been done and tells whether there is
  // anything to print.
  if (!start()) {
    os << "  "
       << messageText(hasPreferences() ? KivQelKeyId::INTERFACE_010_MODEL_NO_RELAXATIONS
                                       : KivQelKeyId::INTERFACE_011_MODEL_NO_POSSIBLE_RELAXATIONS)
       << '\n';
    return 0;
  }
  const auto precision = static_cast<KivInt>(model_->getSettings()->getDisplayPrecision());
  KivQelPrinterI printer(env_);
  ExpanderNaming naming(env_);
  KivInt count = 0;
  // refine() does not solve again here: with the computation done it only reports whether the
  // cursor is still on an element. next() at the end of the body moves to the next element that
  // was really relaxed.
  for (bool more = start(); more; more = refine()) {
    printSubject(os, model_, printer, getElement());
    os << "    relax ";
    if (isBoundRelaxation() == 1) {
      const KivNum lb = getLowerBound();
      const KivNum ub = getUpperBound();
      const KivNum v = getValue();
      KivQelDataSerializerI::printNumInterval(os, lb, ub, precision);
      os << " to ";
      // The interval is widened just enough to take in the value. For bounds 0 and 10 and a value
      // of 12 the line shows the interval from 0 to 10, then the one from 0 to 12, then 12.
      KivQelDataSerializerI::printNumInterval(os, std::min(lb, v), std::max(ub, v), precision);
      os << " value is ";
      KivQelDataSerializerI::printNum(os, v, precision);
    } else {
      os << " with infeasibility ";
      KivQelDataSerializerI::printNum(os, getInfeasibility(), precision);
    }
    os << '\n';
    ++count;
    next();
  }
  return count;
}

void KivQelSorvoFeasOptIteratorI::Group::add(KivExtractableI* item, KivNum low, KivNum high) {
  // A repeated item gets the new preferences in place, so items, lower and upper stay parallel and
  // no row or column is handed over twice from one group. values and infeasibilities are filled
  // later by compute(), in the same order.
  auto found = std::find(items.begin(), items.end(), item);
  if (found != items.end()) {
    lower[static_cast<size_t>(found - items.begin())] = low;
    upper[static_cast<size_t>(found - items.begin())] = high;
    return;
  }
  items.push_back(item);
  lower.push_back(low);
  upper.push_back(high);
}

void KivQelSorvoFeasOptIteratorI::Group::clear() {
  items.clear();
  lower.clear();
  upper.clear();
  values.clear();
  infeasibilities.clear();
}

KivQelSorvoFeasOptIteratorI::~KivQelSorvoFeasOptIteratorI() = default;

KivSorvoI* KivQelSorvoFeasOptIteratorI::solver() const { return sorvoOf(model_); }

bool KivQelSorvoFeasOptIteratorI::collectFromPairs() {
  RelaxationVisitor visitor(*this, solver());
  // The visitor's answer is not used: items gathered before a refused pair stay in the groups and
  // are relaxed.
  getPairList()->accept(visitor);
  hasPreferences_ = !groups_[0].items.empty() || !groups_[1].items.empty();
  return hasPreferences_;
}

// The group decides how the bounds of an element are read later: 0 holds ranges, whose bounds come
// from the object; 1 holds forall ranges, whose bounds come from the solver's row; 2 holds
// variables; 3 holds other constraints, which have no bounds and are judged by their
// infeasibility.
void KivQelSorvoFeasOptIteratorI::setConstraintPreference(KivConstraintI* constraint, KivNum value) {
  if (constraint->isType(KivRangeI::GetTypeInfo())) {
    groups_[0].add(constraint, value, value);
  } else if (constraint->isType(KivForAllRangeI::GetTypeInfo())) {
    groups_[1].add(constraint, value, value);
  } else {
    groups_[3].add(constraint, value, value);
  }
}

void KivQelSorvoFeasOptIteratorI::setVariablePreference(KivNumVarI* variable, KivNum value) {
  // One value serves as the preference for both the lower and the upper bound.
  groups_[2].add(variable, value, value);
}

void KivQelSorvoFeasOptIteratorI::collectFromModel() {
  KivSorvoI* sorvo = solver();
  // Variables join the relaxation only at level 0; at any other level their bounds stay fixed.
  const bool variables = model_->getSettings()->getRelaxationLevel() == 0;
  auto addVariable = [&](KivExtractableI* variable) {
    if (KivQelSorvoColumnOf(sorvo, variable) >= 0) groups_[2].add(variable, 1.0, 1.0);
  };
  forEachElement(model_, [&](KivQelElementI* element) {
    const KivInt type = element->getElementType();
    if (type == ConstraintElement) {
      KivConstraintI* constraint = element->asConstraint().getImpl();
      if (constraint == nullptr) return;
      if (constraint->isType(KivForAllI::GetTypeInfo())) {
        for (KivExtractableI* part : forallParts(sorvo, constraint))
          if (hasRow(sorvo, part)) groups_[1].add(part, 1.0, 1.0);
      } else if (constraint->isType(KivRangeI::GetTypeInfo())) {
        if (hasRow(sorvo, constraint)) groups_[0].add(constraint, 1.0, 1.0);
      } else {
        // No row is required here, unlike for the other constraints. compute() then passes on a
        // negative row index and takes 0.0 as the activity, and the infeasibility comes from the
        // solver object.
        groups_[3].add(constraint, 1.0, 1.0);
      }
    } else if (type == ConstraintArrayElement) {
      forEachItem(element->asConstraintMap(), [&](KivExtractableI* item) {
        // Items of a map go to group 1 whatever their type. That works because group 1 reads its
        // bounds from the row, and the test ensures there is one.
        if (hasRow(sorvo, item)) groups_[1].add(item, 1.0, 1.0);
      });
    } else if (variables && element->isDecisionVariable()) {
      switch (type) {
        case 1:
          addVariable(element->asIntVar().getImpl());
          break;
        case 2:
          addVariable(element->asNumVar().getImpl());
          break;
        case 5:
          forEachItem(element->asNumVarMap(), addVariable);
          break;
        case 6:
          forEachItem(element->asIntVarMap(), addVariable);
          break;
        default:
          // These four element types are the ones expected for decision variables; any other stops
          // the collection instead of being silently left out.
          throw KivQelInternal("unexpected dvar element type", conflictIteratorsModelUnit, 0);
      }
    }
  });
  // Variables alone do not count: with only group 2 filled the flag stays false.
  hasPreferences_ = !groups_[0].items.empty() || !groups_[1].items.empty() || !groups_[3].items.empty();
}

void KivQelSorvoFeasOptIteratorI::compute() {
  computed_ = true;
  found_ = false;
  group_ = -1;
  groupCount_ = 0;
  position_ = 0;
  // The groups are emptied first because Group::add keeps what is there; old items would otherwise
  // join the new relaxation and old values would no longer match the items.
  for (Group& group : groups_) group.clear();
  if (hasPairs()) {
    collectFromPairs();
  } else {
    collectFromModel();
  }
  KivSorvoI* sorvo = solver();
  KivQelSorvoRelaxation relaxation;
  // The three constraint groups are laid end to end in the order 0, 1, 3. The loop that reads the
  // results back must use the same order, as it finds its place by a running count. With 2, 1 and
  // 3 items, the first item of group 3 is at index 3.
  for (int g : {0, 1, 3}) {
    for (size_t i = 0; i < groups_[g].items.size(); ++i) {
      relaxation.constraints.push_back(groups_[g].items[i]);
      relaxation.rows.push_back(KivQelSorvoRowOf(sorvo, groups_[g].items[i]));
      // The lower preference stands for both sides, as every constraint is added with two equal
      // values.
      relaxation.rowPreferences.push_back(groups_[g].lower[i]);
    }
  }
  for (size_t i = 0; i < groups_[2].items.size(); ++i) {
    relaxation.variables.push_back(static_cast<KivNumVarI*>(groups_[2].items[i]));
    relaxation.columns.push_back(KivQelSorvoColumnOf(sorvo, groups_[2].items[i]));
    relaxation.lowerPreferences.push_back(groups_[2].lower[i]);
    relaxation.upperPreferences.push_back(groups_[2].upper[i]);
  }
  found_ = asAlgorithmTask(model_, sorvo, [&] {
    KivQelSorvoRelax(sorvo, relaxation);
    return relaxation.feasible;
  });
  // The groups have no values at this point. group_ is still -1, so getters that check the
  // position throw before they could read one.
  if (!found_) return;
  // The value of each element in the relaxed solution; the infeasibility of other constraints.
  size_t row = 0;
  for (int g : {0, 1, 3}) {
    Group& group = groups_[g];
    for (size_t i = 0; i < group.items.size(); ++i, ++row) {
      // rows runs parallel to the collected constraints, while activities is indexed by the
      // solver's row number. A negative number means no row and must not be used as an index.
      const int index = relaxation.rows[row];
      const KivNum activity = index >= 0 ? relaxation.activities[static_cast<size_t>(index)] : 0.0;
      group.values.push_back(activity);
      KivNum infeasibility = 0.0;
      if (g == 3) {
        // A constraint of another kind may have become general constraints as well as rows.
        infeasibility = sorvo->getInfeasibility(group.items[i], nullptr);
      } else if (index >= 0) {
        KivNum lb = 0;
        KivNum ub = 0;
        KivQelSorvoRowBounds(sorvo, index, lb, ub);
        // The sign tells the side: for bounds 2 and 5 an activity of 1 gives -1 and an activity of
        // 7 gives 2. Inside the bounds it stays 0.
        if (activity < lb) infeasibility = activity - lb;
        if (activity > ub) infeasibility = activity - ub;
      }
      group.infeasibilities.push_back(infeasibility);
    }
  }
  for (size_t i = 0; i < groups_[2].items.size(); ++i) {
    const int column = relaxation.columns[i];
    groups_[2].values.push_back(column >= 0 ? relaxation.values[static_cast<size_t>(column)] : 0.0);
    // A placeholder that keeps the vectors of the group equally long; variables are judged by
    // their value against their bounds.
    groups_[2].infeasibilities.push_back(0.0);
  }
}

bool KivQelSorvoFeasOptIteratorI::refine() {
  if (!computed_) compute();
  // group_ is 99 once the walk has ended. It is -1 before the first element, which also counts as
  // true here, so after a successful computation refine() holds even before start().
  return found_ && group_ < 99;
}

bool KivQelSorvoFeasOptIteratorI::start() {
  // The cursor is reset before refine() is asked, since after a finished walk group_ would be 99
  // and the answer false. The second refine() is false if the solve succeeded but no element was
  // relaxed.
  group_ = -1;
  groupCount_ = 0;
  if (!refine()) return false;
  position_ = -1;
  advance();
  return refine();
}

void KivQelSorvoFeasOptIteratorI::advance() {
  for (;;) {
    ++position_;
    // A loop and not a single test, so that empty groups are passed over. With group sizes 2, 0, 3
    // and 1, the step from the last item of group 0 goes through group 1 and lands on position 0
    // of group 2. After group 3 the cursor is parked at 99.
    while (position_ >= groupCount_) {
      ++group_;
      position_ = 0;
      if (group_ > 3) {
        group_ = 99;
        groupCount_ = 0;
        return;
      }
      groupCount_ = static_cast<KivInt>(groups_[group_].items.size());
    }
    // Elements that kept within their bounds are skipped, so callers see only relaxed ones.
    if (isRelaxed()) return;
  }
}

void KivQelSorvoFeasOptIteratorI::next() {
  if (!refine()) throw KivQelAssertFailed(conflictIteratorsModelUnit, 5837);
  advance();
}

bool KivQelSorvoFeasOptIteratorI::isRelaxed() const {
  // Group 3 has no bounds to compare with, so the size of its infeasibility decides, whatever its
  // sign.
  if (group_ == 3) return std::fabs(getInfeasibility()) > Tolerance;
  KivNum lb = getLowerBound();
  KivNum ub = getUpperBound();
  const KivNum v = getValue();
  // The group is tested first because the cast is valid only for variables. With the bound
  // replaced, an integer variable without a real upper bound and a value of 1e16 is not reported,
  // although 1e16 is above 2^53 - 1.
  if (group_ == 2 && static_cast<KivNumVarI*>(getElement())->getType() == 1) {
    if (lb == -conflictIteratorsMaxInt) lb = -LibraryInfinity;
    if (ub == conflictIteratorsMaxInt) ub = LibraryInfinity;
  }
  // For bounds 0 and 10, a value of 10.0000005 is within the tolerance and 10.00001 counts as
  // relaxed.
  return v < lb - Tolerance || v > ub + Tolerance;
}

void KivQelSorvoFeasOptIteratorI::checkPosition(int line) const {
  // Rejects a cursor before the first element or after the last one, where group_ is no index into
  // groups_.
  if (group_ >= 99 || group_ < 0) throw KivQelAssertFailed(conflictIteratorsModelUnit, line);
}

KivExtractableI* KivQelSorvoFeasOptIteratorI::getElement() const {
  checkPosition(5922);
  return groups_[group_].items[static_cast<size_t>(position_)];
}

const char* KivQelSorvoFeasOptIteratorI::getName() const { return getElement()->getName(); }

KivInt KivQelSorvoFeasOptIteratorI::isBoundRelaxation() const {
  // Before the first element the answer is -1 and not an error; after the last one it is an error.
  // In between, 1 means a relaxation of bounds and 0 a constraint described by its infeasibility.
  if (group_ < 0) return -1;
  if (group_ >= 99) throw KivQelAssertFailed(conflictIteratorsModelUnit, 5922);
  return group_ == 3 ? 0 : 1;
}

KivNum KivQelSorvoFeasOptIteratorI::getInfeasibility() const {
  checkPosition(5922);
  // For elements judged by their bounds the answer is -1.0, which is not a measured amount. Check
  // isBoundRelaxation() first, since a real infeasibility can also be negative.
  return group_ == 3 ? groups_[3].infeasibilities[static_cast<size_t>(position_)] : -1.0;
}

KivNum KivQelSorvoFeasOptIteratorI::getLowerBound() const {
  KivExtractableI* element = getElement();
  switch (group_) {
    case 0:
      return static_cast<KivRangeI*>(element)->getLB();
    case 1: {
      KivNum lb = 0;
      KivNum ub = 0;
      // The row is read when asked, after the relaxation has run. The comparison in isRelaxed()
      // therefore relies on the solver's rows still having their unrelaxed bounds at that time.
      KivQelSorvoRowBounds(solver(), KivQelSorvoRowOf(solver(), element), lb, ub);
      return lb;
    }
    case 2:
      return static_cast<KivNumVarI*>(element)->getLB();
    default:
      return -INFINITY;
  }
}

KivNum KivQelSorvoFeasOptIteratorI::getUpperBound() const {
  KivExtractableI* element = getElement();
  switch (group_) {
    case 0:
      return static_cast<KivRangeI*>(element)->getUB();
    case 1: {
      KivNum lb = 0;
      KivNum ub = 0;
      KivQelSorvoRowBounds(solver(), KivQelSorvoRowOf(solver(), element), lb, ub);
      return ub;
    }
    case 2:
      return static_cast<KivNumVarI*>(element)->getUB();
    default:
      return INFINITY;
  }
}

KivNum KivQelSorvoFeasOptIteratorI::getValue() const {
  checkPosition(5922);
  // As with getInfeasibility(), -1.0 only says that the question does not apply, here to group 3.
  return group_ == 3 ? -1.0 : groups_[group_].values[static_cast<size_t>(position_)];
}

KivConstraintI* KivQelSorvoFeasOptIteratorI::getConstraint() const {
  KivExtractableI* element = getElement();
  // Null tells the caller that the current element is a variable; getElement() gives the object in
  // both cases.
  return group_ == 2 ? nullptr : static_cast<KivConstraintI*>(element);
}

// ---- the model's iterators -------------------------------------------------------------------------------------

void KivQelModelI::IteratorDeleter::operator()(KivQelConflictIteratorI* iterator) const { delete iterator; }
void KivQelModelI::IteratorDeleter::operator()(KivQelRelaxationIteratorI* iterator) const { delete iterator; }

KivQelConflictIteratorI* KivQelModelI::getConflictIterator() {
  // The iterator is made on first use and stays with the model, so preferences and exclusions last
  // from one call to the next. The caller gets a borrowed pointer and must not delete it.
  if (conflictIterator_ == nullptr) {
    if (isSorvoModel())
      conflictIterator_.reset(new (env_) KivQelSorvoConflictIteratorI(env_, this));
    else
      conflictIterator_.reset(new (env_) KivQelCPConflictIteratorI(env_, this));
  }
  return conflictIterator_.get();
}

KivQelRelaxationIteratorI* KivQelModelI::getRelaxationIterator() {
  // Only an LP/MIP model has a relaxation iterator. For a CP model the result is null, and callers
  // have to test it as printRelaxation() does.
  if (relaxationIterator_ == nullptr && isSorvoModel())
    relaxationIterator_.reset(new (env_) KivQelSorvoFeasOptIteratorI(env_, this));
  return relaxationIterator_.get();
}

namespace {

void needGenerated(bool generated) {
  if (!generated) throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_007_MODEL_NEED_GENERATE);
}

}  // namespace

KivInt KivQelModelI::printConflict(std::ostream& os) {
  // Tested before the iterator is asked for, because collecting candidates needs the solver object
  // and its extracted constraints.
  needGenerated(generated_ && generatedModel_ != nullptr);
  return getConflictIterator()->printConflict(os);
}

KivInt KivQelModelI::printRelaxation(std::ostream& os) {
  needGenerated(generated_ && generatedModel_ != nullptr);
  KivQelRelaxationIteratorI* iterator = getRelaxationIterator();
  if (iterator == nullptr) return 0;
  const KivInt count = iterator->printRelaxation(os);
  // The computation is dropped after printing, so a later call solves again. printConflict()
  // leaves its refinement in place and can print it a second time without a solve.
  iterator->clearComputation();
  return count;
}
