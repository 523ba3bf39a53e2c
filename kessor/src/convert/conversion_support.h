// Shared pieces of the conversion routines: operand tests, the type codes of the records, and the
// per-file lists of record conversions that make up the table by catalog position.
#pragma once

#include <cmath>
#include <cstdint>

#include "convert/la_access.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/convert/call_conversions.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_object.h"

class ZovKSRConstraintI;

namespace ZovLaConversion {

using C = ZovLaCPConverter;
using O = ZovLaObject;
using Ct = ZovKSRConstraintI;

inline ZovLaObject* arg(const ZovLaObject& call, std::int64_t k) { return call.getArgument(k); }
// An operand made by a constant (op code 25).
inline bool isConstant(const ZovLaObject* a) { return a->getOpCode() == ZovLaOp_Constant; }
inline double constantValue(const ZovLaObject* a) { return ZovLaAccess::constantValue(*a); }
// The integer operators take a constant truncated toward zero.
inline std::int64_t intConstant(const ZovLaObject* a) {
  return static_cast<std::int64_t>(std::trunc(constantValue(a)));
}
// Typed int, intVar, intExpr or boolExpr.
inline bool isIntegerTyped(const ZovLaObject* a) {
  int t = a->getTypeCode();
  return t == ZovLaType_Int || t == ZovLaType_IntVar || t == ZovLaType_IntExpr || t == ZovLaType_BoolExpr;
}

// The entries of each file, merged into the table by position.
struct EntryList {
  const ZovLaCallConversionEntry* entries;
  std::int64_t count;
};
EntryList arithmeticEntries();
EntryList globalEntries();
EntryList schedulingEntries();
EntryList sequenceEntries();
EntryList cumulEntries();
EntryList calendarEntries();
EntryList alternativeEntries();
EntryList sequenceExprEntries();
EntryList sameSequenceEntries();
EntryList stateEntries();
EntryList mapEntries();
// The conversion of the scheduling records that have no engine objects yet: it refuses the object.
ZovLaCallConversion schedulingRefusal();
// An equality of the model between an integer variable and the start, end, length, size or presence
// of an interval ties the variable to the interval: the pair goes to the scheduler's linked variables.
void noteLinkedVariable(C& c, const O& equality);

}  // namespace ZovLaConversion
