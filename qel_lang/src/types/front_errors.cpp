#include "kivqel/private/front_errors.h"

#include <string>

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

// TEMPORARY until the diagnostics land.
void KivQelFailAssert(const char* module, int line) {
  throw KivQelException((std::string("ASSERTION FAILED ") + module + " " + std::to_string(line)).c_str());
}
void KivQelFailInternal(const char* text) { throw KivQelException(text); }
void KivQelFailInternalLoc(const char* text, const char* module, int line) {
  throw KivQelException((std::string(text) + " " + module + " " + std::to_string(line)).c_str());
}
void KivQelFailInternal1Loc(const char* text, const char* detail, const char* module, int line) {
  throw KivQelException((std::string(text) + " " + detail + " " + module + " " + std::to_string(line)).c_str());
}
void KivQelTupleType::raiseNoComponent(const char* name) const { throw KivQelException(name); }
void KivQelTupleType::raiseNoComponent(KivInt index) const { throw KivQelException(std::to_string(index).c_str()); }
void KivQelRaiseWrongIndex(KivInt index, KivInt count) {
  throw KivQelException(("wrong index " + std::to_string(index) + " " + std::to_string(count)).c_str());
}
KivQelLocationI* KivQelNoLocation() { return nullptr; }
