#include "kivqel/private/front_errors.h"

#include "kiv/exception.h"
#include "kivqel/exception.h"
#include "kivqel/private/simple_array.h"
#include "kivqel/private/type.h"

void KivQelCheckArrayIndex(KivInt i, KivInt size) {
  if (i < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  if (i >= size)
    throw KivWrongUsage(
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of "
        "array");
}

void KivQelFailAssert(const char* module, int line) { throw KivQelAssertFailed(module, line); }

void KivQelFailInternal(const char* text) {
  KivQelInternal error(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR);
  error.addStringArgument(text);
  throw error;
}

void KivQelFailInternalLoc(const char* text, const char* module, int line) { throw KivQelInternal(text, module, line); }

void KivQelFailInternal1Loc(const char* text, const char* detail, const char* module, int line) {
  KivQelInternal error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument(text).addStringArgument(detail).addStringArgument(module).addIntArgument(line);
  throw error;
}

KivQelTupleType::NoComponent::NoComponent(const KivQelTupleType* tuple)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_047_NO_TUPLE_COMPONENT) {
  const char* declared = tuple->getDeclaredName();
  addStringArgument(declared != nullptr ? declared : tuple->getName());
}

KivQelTupleType::NoComponent::~NoComponent() = default;

void KivQelTupleType::raiseNoComponent(const char* name) const {
  NoComponent error(this);
  error.addStringArgument(name);
  throw error;
}

void KivQelTupleType::raiseNoComponent(KivInt index) const {
  NoComponent error(this);
  error.addLongArgument(index);
  throw error;
}
