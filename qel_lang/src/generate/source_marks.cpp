/*
 * Keeps the generator's notes as named properties on solver algorithms and extractables: the
 * attached model, the algorithm kind, and the location, position, label and operands of an object.
 * Readers test for the property first, so a missing note comes back as null, false, 0 or the
 * object's own id. Attaching a model ends the solver elements of the model attached before and
 * lets a KivSorvoI solver name objects through the new one; detaching drops the note and the
 * namer. Operands noted on a constraint go with reference counts that are taken and given back by
 * separate calls. The last part turns extractables into text and creates evaluators.
 */
#include "kivqel/private/source_marks.h"

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/map_item_expr.h"
#include "kiv/rtti.h"
#include "kiv/sorvo.h"
#include "kivqel/error_reports.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/printer.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/solution_getter.h"

namespace {

constexpr const char* sourceMarksFactoryUnit = "src/factory";

void addReference(KivExtractableI* operand) {
  // Numeric expressions are the only operands counted. The cast gives null for other objects and
  // for a null operand, so both pass without effect.
  if (auto* expression = dynamic_cast<KivNumExprI*>(operand)) expression->incrementReferenceCount();
}

}  // namespace

// A model that has a parent is ignored, so generating a submodel does not disturb what its root
// model has attached.
void KivQelAttachModel(KivAlgorithmI* algorithm, KivQelModelI* model) {
  if (algorithm == nullptr || (model != nullptr && model->getParentModel() != nullptr)) return;
  if (algorithm->hasProperty(KivQelMark::Attached)) {
    auto* previous = static_cast<KivQelModelI*>(algorithm->getAnyProperty(KivQelMark::Attached));
    // Attaching the same model again must stop here, since going on would end the solver elements
    // the model is still using.
    if (previous == model) return;
    // The solver elements of the model generated before on this solver object end.
    if (previous != nullptr) previous->releaseSolverElements();
    algorithm->removeProperty(KivQelMark::Attached);
  }
  algorithm->setAnyProperty(KivQelMark::Attached, model);
  // The files the solver writes show the names of the attached model's objects.
  if (auto* sorvo = dynamic_cast<KivSorvoI*>(algorithm)) {
    // The namer captures the bare model pointer, so it must be replaced or cleared before the
    // model is destroyed. KivQelDetachModel clears it.
    if (model != nullptr)
      sorvo->setNamer([model] { model->nameGeneratedObjects(); });
    else
      sorvo->setNamer(nullptr);
  }
}

// Ends the elements tied to the solver and leaves the others in place. The walk goes on after
// endElement has run on the current element, so ending an element must not upset the iterator.
void KivQelModelI::releaseSolverElements() {
  KivQelElementTable* table = getElementTable();
  if (table == nullptr) return;
  // The handles the owning iterator makes are its own: the model's kept handles are not touched.
  std::unique_ptr<KivQelElementIteratorI> elements(makeElementIterator(true));
  for (; elements->ok(); elements->next()) {
    KivQelElementI* element = elements->get();
    const KivInt type = element->getElementType();
    // Either the table, by name, or the element itself may know of a decision expression, and one
    // of the two is enough.
    if (table->isDecisionExpression(element->getName()) || element->isDecisionExpression() || type == 20 || type == 21)
      endElement(element->getName());
  }
}

// The model argument serves only for the parent test: whichever model is attached gets dropped.
// Unlike attaching another model, this leaves the solver elements alone.
void KivQelDetachModel(KivAlgorithmI* algorithm, KivQelModelI* model) {
  if (algorithm == nullptr || (model != nullptr && model->getParentModel() != nullptr)) return;
  if (algorithm->hasProperty(KivQelMark::Attached)) algorithm->removeProperty(KivQelMark::Attached);
  if (auto* sorvo = dynamic_cast<KivSorvoI*>(algorithm)) sorvo->setNamer(nullptr);
}

bool KivQelHasAttachedModel(const KivAlgorithmI* algorithm) {
  return algorithm != nullptr && algorithm->hasProperty(KivQelMark::Attached);
}

void KivQelSetAlgorithmMark(KivAlgorithmI* algorithm, KivInt kind) {
  if (algorithm == nullptr) return;
  if (!algorithm->hasProperty(KivQelMark::Algorithm)) {
    algorithm->setIntProperty(KivQelMark::Algorithm, kind);
    return;
  }
  const KivInt stored = algorithm->getIntProperty(KivQelMark::Algorithm);
  // Kinds 1 and 2 are interchangeable and the first one stored stays: with 1 stored, a request for
  // 2 returns and leaves 1, while a request for 3 throws.
  const bool bothLpMip = (stored == 1 || stored == 2) && (kind == 1 || kind == 2);
  if (stored == kind || bothLpMip) return;
  throw KivQelAssertFailed(sourceMarksFactoryUnit, 811);
}

KivInt KivQelGetAlgorithmMark(const KivAlgorithmI* algorithm) {
  // An algorithm without a mark reads as 0, the same as one marked with kind 0.
  if (algorithm == nullptr || !algorithm->hasProperty(KivQelMark::Algorithm)) return 0;
  return algorithm->getIntProperty(KivQelMark::Algorithm);
}

void KivQelSetLocation(KivExtractableI* object, const KivQelLocationI* location) {
  // A null or unknown location is not written, so a location set earlier stays in force.
  if (object == nullptr || location == nullptr || location->isUnknown()) return;
  object->setAnyProperty(KivQelMark::Location, const_cast<KivQelLocationI*>(location));
}

bool KivQelHasLocation(const KivExtractableI* object) {
  return object != nullptr && object->hasProperty(KivQelMark::Location);
}

void KivQelSetPosition(KivExtractableI* object, KivInt position) {
  if (object == nullptr) return;
  // A position equal to the id is kept as the absence of the property. For an object with id 7,
  // setting 3 stores 3; setting 7 afterwards must remove that property, or KivQelGetPosition would
  // go on answering 3.
  if (position == object->getId()) {
    if (object->hasProperty(KivQelMark::Position)) object->removeProperty(KivQelMark::Position);
    return;
  }
  object->setIntProperty(KivQelMark::Position, position);
}

// The object must not be null here, unlike in the functions around it.
KivInt KivQelGetPosition(const KivExtractableI* object) {
  if (object->hasProperty(KivQelMark::Position)) return object->getIntPropertyValue(KivQelMark::Position);
  return object->getId();
}

void KivQelSetLabel(KivExtractableI* object, const char* label) {
  if (object != nullptr) object->setStringProperty(KivQelMark::Label, label);
}

bool KivQelHasLabel(const KivExtractableI* object) {
  return object != nullptr && object->hasProperty(KivQelMark::Label);
}

const char* KivQelGetLabel(const KivExtractableI* object) {
  return KivQelHasLabel(object) ? object->getStringPropertyValue(KivQelMark::Label) : nullptr;
}

// An expression passed in two places is counted twice, which matches KivQelClearOperands releasing
// once per operand property.
void KivQelAddReferences(KivExtractableI* left, KivExtractableI* middle, KivExtractableI* right) {
  for (KivExtractableI* operand : {left, middle, right}) addReference(operand);
}

void KivQelSetOperands(KivExtractableI* constraint, KivExtractableI* left, KivExtractableI* middle,
                       KivExtractableI* right) {
  KivExtractableI* operands[] = {left, middle, right};
  for (int i = 0; i < 3; ++i) {
    // Storing takes no reference, yet KivQelClearOperands releases one for each numeric operand,
    // so callers need KivQelAddReferences as well. A null operand leaves that property as it was.
    if (operands[i] != nullptr) constraint->setAnyProperty(KivQelMark::Operands[i], operands[i]);
  }
}

void KivQelClearOperands(KivExtractableI* object) {
  if (object == nullptr) return;
  for (const char* name : KivQelMark::Operands) {
    if (!object->hasProperty(name)) continue;
    auto* operand = static_cast<KivExtractableI*>(object->getAnyPropertyValue(name));
    if (operand == nullptr) continue;
    if (auto* expression = dynamic_cast<KivNumExprI*>(operand)) object->getEnv()->releaseExpr(expression);
    // Removing the property after the release keeps a second call from releasing the same operand
    // again.
    object->removeProperty(name);
  }
}

const char* KivQelGetDecisionExprName(const KivExtractableI* object) {
  if (object == nullptr) return nullptr;
  // Other kinds of object give null even when they have a name.
  if (!object->isType(KivIntDExprI::GetTypeInfo()) && !object->isType(KivNumDExprI::GetTypeInfo())) return nullptr;
  return object->getName();
}

// ---- the display object -------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivMyQelDisplayI, KivQelDisplayI)

KivMyQelDisplayI::KivMyQelDisplayI(KivEnvI* env) : KivQelDisplayI(env) {}

KivMyQelDisplayI::~KivMyQelDisplayI() { delete printer_; }

char* KivMyQelDisplayI::display(const KivExtractableI* extractable) {
  // Most runs display nothing: the printer and its table of routines are made on the first display.
  if (printer_ == nullptr) printer_ = new (env_) KivQelPrinterI(env_);
  std::ostringstream os;
  printer_->printExtractable(os, extractable);
  const std::string text = os.str();
  // The caller owns the returned array and frees it with delete[]. The extra byte holds the
  // terminator: a text of 5 characters takes 6 bytes.
  auto* out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

KivQelDisplayI* KivMyQelDisplayI::Install(KivEnvI* env) {
  // A display registered earlier wins and is returned as it is, so the result need not be a
  // KivMyQelDisplayI.
  if (env->hasDisplayCallback()) return env->getDisplayCallback();
  auto* display = new (env) KivMyQelDisplayI(env);
  KivQelDisplayI::Register(env, display);
  return display;
}

KivAdvModelEvaluatorI* KivQelMakeEvaluator(KivEnvI* env) {
  // With nothrow a failed allocation gives null, which is turned into the library's own exception.
  // Each call makes a new evaluator that nothing here keeps.
  auto* evaluator = new (std::nothrow) KivQelModelEvaluatorI(env);
  if (evaluator == nullptr) throw KivMemoryException();
  return evaluator;
}

// The scope owns its object and ends it on every way out, exceptions included.
KivQelImplScope::~KivQelImplScope() { delete object_; }
