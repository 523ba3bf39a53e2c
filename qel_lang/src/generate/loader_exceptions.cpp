/*
 * Builds the error thrown when an expression names an element its initializer may not see, and
 * keeps a set expression's sort order as a named property on the expression itself.
 */
#include "kivqel/private/loader_exceptions.h"

#include "kiv/env.h"
#include "kiv/extractable.h"

ElementNotAvailable::ElementNotAvailable(const char* name, const KivQelLocationI* location)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_210_ELEMENT_NOT_AVAILABLE, location) {
  // A null name is passed as an empty text, so the message still receives its argument.
  addStringArgument(name != nullptr ? name : "");
}

ElementNotAvailable::~ElementNotAvailable() = default;

DataOnlyException::~DataOnlyException() = default;

KIV_RTTI_DEFINE(KivSortSetPropertyI, KivNamedPropertyI)

KivSortSetPropertyI::KivSortSetPropertyI(KivGenAlloc* memoryManager, std::int32_t order)
    : KivNamedPropertyI(memoryManager), order_(order) {}

KivSortSetPropertyI::~KivSortSetPropertyI() = default;

// Must stay equal to the literal that KivQelSetSortOrder looks up and removes, or an earlier order
// would not be found.
const char* KivSortSetPropertyI::getName() const { return "SortSet"; }

KivNamedPropertyI* KivSortSetPropertyI::makeClone(KivGenAlloc*) const {
  // No copy is ever returned: a caller that clones properties gets this exception.
  throw KivWrongUsage("can not clone this property");
}

void KivQelSetSortOrder(KivExtractableI* expression, std::int32_t order) {
  // The earlier order goes first, so setting 1 and then 2 leaves only 2.
  if (expression->hasProperty("SortSet")) expression->removeProperty("SortSet");
  expression->setProperty(new (expression->getEnv()->getAllocator())
                              KivSortSetPropertyI(expression->getEnv()->getAllocator(), order));
}
