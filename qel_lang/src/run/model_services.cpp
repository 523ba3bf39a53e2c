// The model object's smaller services: element iterators, external data collections, custom data
// handlers, the solution check and source locations of modelling objects.
#include <cstring>
#include <memory>
#include <string>

#include "kiv/env.h"
#include "kiv/forall.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_table.h"
#include "kiv/variables.h"
#include "kivqel/custom_data_handler.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"

namespace {

// Answers side requests about a model: which elements hold external data, which handler serves a
// custom name, and where a generated object was declared. Elements and locations are looked up in
// the element table, while the handlers are kept in a list of their own under interned names.
// Finding a variable's location may first give names to the unnamed generated objects, because the
// name is the way back to the declaration.
constexpr const char* modelServicesLocationProperty = "__QEL_location";

// Deletes the iterator it holds when it goes out of scope.
using IteratorScope = std::unique_ptr<KivQelElementIteratorI>;

// The property is tested first, so an object without a location of its own gives null.
const KivQelLocationI* ownLocation(const KivExtractableI* object) {
  return object != nullptr && object->hasProperty(modelServicesLocationProperty) ? KivQelGetLocation(object) : nullptr;
}

// The element name a generated variable name stands for: the part before the first "(", else
// before the first "#".
std::string modelServicesBaseName(const char* name) {
  // "x(1)(2)" gives "x" and "flow#3" gives "flow"; in "a#1(2)" the bracket takes precedence,
  // giving "a#1".
  const char* cut = std::strchr(name, '(');
  if (cut == nullptr) cut = std::strchr(name, '#');
  return cut != nullptr ? std::string(name, cut) : std::string(name);
}

}  // namespace

// Gives null when there is no element table, which callers must test; the iterator is theirs to
// delete.
KivQelElementIteratorI* KivQelModelI::makeElementIterator(bool ownsElements) {
  if (table_ == nullptr) return nullptr;
  return table_->makeIterator(ownsElements, getSolutionGetter());
}

KivQelDataElementsI* KivQelModelI::makeDataElements() {
  // The smart pointer frees the collection if collecting raises; on success it is released to the
  // caller.
  auto collection = std::unique_ptr<KivQelDataElementsI>(new (env_) KivQelDataElementsI(env_));
  collectExternalData(*collection);
  return collection.release();
}

void KivQelModelI::collectExternalData(KivQelDataElementsI& collection) {
  // Before generation there is no element table and nothing to collect.
  IteratorScope elements(makeElementIterator(true));
  if (elements == nullptr) return;
  for (; elements->ok(); elements->next()) {
    KivQelElementI* element = elements->get();
    if (element->isExternalData()) collection.add(*element);
  }
}

// Names are unique: a second handler of the same name is refused with an error, and the first one
// stays.
void KivQelModelI::addCustomDataHandler(KivQelCustomDataHandler* handler) {
  if (hasCustomDataHandler(handler->getName())) {
    KivQelExceptionImpl error(KivQelKeyId::MODEL_CUSTOM_HANDLER_EXISTS);
    error.addStringArgument(handler->getName());
    throw error;
  }
  // The interned name is stored, which findCustomDataHandler relies on when it compares pointers.
  customDataHandlers_.emplace_back(env_->makeSymbol(handler->getName())->getName(), handler);
}

KivQelCustomDataHandler* KivQelModelI::findCustomDataHandler(const char* name) {
  const char* interned = env_->makeSymbol(name)->getName();
  // Equal names share one symbol in this environment, so comparing the pointers is enough.
  for (const auto& [handlerName, handler] : customDataHandlers_)
    if (handlerName == interned) return handler;
  KivQelExceptionImpl error(KivQelKeyId::MODEL_CUSTOM_HANDLER_NOT_FOUND);
  error.addStringArgument(name);
  throw error;
}

// Compares characters, so asking for an unknown name creates no symbol.
bool KivQelModelI::hasCustomDataHandler(const char* name) const {
  for (const auto& entry : customDataHandlers_)
    if (std::strcmp(entry.first, name) == 0) return true;
  return false;
}

void KivQelModelI::listCustomDataHandlers(std::vector<const char*>& names) const {
  for (const auto& entry : customDataHandlers_) names.push_back(entry.first);
}

// The answer is never false: a failure shows only as an exception from ensureSolution.
bool KivQelModelI::checkSolution() {
  ensureSolution();
  return true;
}

void KivQelModelI::nameGeneratedObjects() {
  if (table_ == nullptr) return;
  auto* sorvo = dynamic_cast<KivSorvoI*>(getSolvingAlgorithm());
  // An object named here may already be extracted, so a Sorvo engine is told to rename its copy;
  // with another engine only the model's object gets the name.
  table_->nameUnnamedObjects([sorvo](KivExtractableI* named) {
    if (sorvo != nullptr) sorvo->renameExtracted(named);
  });
}

const KivQelLocationI* KivQelModelI::getLocationOf(const KivExtractableI* extractable) {
  if (const KivQelLocationI* own = ownLocation(extractable)) return own;
  if (extractable == nullptr) return nullptr;
  // A forall's range takes the location of the forall that owns it.
  if (extractable->isType(KivForAllRangeI::GetTypeInfo())) {
    return ownLocation(static_cast<const KivForAllRangeI*>(extractable)->getOwner());
  }
  if (!extractable->isType(KivNumVarI::GetTypeInfo()) || table_ == nullptr) return nullptr;
  if (extractable->getName() == nullptr) nameGeneratedObjects();
  const char* name = extractable->getName();
  if (name == nullptr) return nullptr;
  // The full name goes first, so a declared element called "x#1" wins over "x". The first declared
  // candidate decides, even when it has no value and the result is null.
  for (const std::string& candidate : {std::string(name), modelServicesBaseName(name)}) {
    if (table_->getDeclarationPosition(candidate.c_str()) < 0) continue;
    const KivQelValue* value = table_->find(candidate.c_str());
    return value != nullptr ? value->getLocation() : nullptr;
  }
  return nullptr;
}
