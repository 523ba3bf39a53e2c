// The catalog record root and overload resolution of La calls: the candidates of the call's
// function code in catalog order, the first that admits its sub-kind, operand count and operand
// types; when none does, the one report that says why.
#include "zovp/catalog/catalog_record.h"

#include "catalog_reports.h"
#include "zovp/catalog/catalog_operand_types.h"
#include "zovp/la/la_object.h"

ZovLaCatalogRecord::~ZovLaCatalogRecord() = default;

bool ZovLaCatalogRecord::matchOperands(const ZovLaObject& call) const {
  std::int64_t n = call.getArgumentCount();
  std::int64_t i = 0;
  for (std::int64_t j = 0; j < maxParams && i < n; ++j) {
    if (!params[j].isOperand) continue;
    if (!ZovLaTypePromotes(call.getArgument(i)->getTypeCode(), static_cast<int>(params[j].type))) return false;
    ++i;
  }
  return true;
}

bool ZovLaCatalogRecord::checkArrayElements(const ZovLaObject& call) const {
  std::int64_t n = call.getArgumentCount();
  for (std::int64_t i = 0; i < n; ++i)
    if (!ZovLaTypePromotes(call.getArgument(i)->getTypeCode(), elementType)) return false;
  return true;
}

namespace {

bool admitsSubKind(const ZovLaCatalogRecord& record, int subKind) {
  return !record.hasSubKind || record.subKind == subKind;
}

// No candidate fits `call`: report why, once. An untyped operand was reported where it arose; a
// top-level constraint used as an operand is named by its own function; otherwise the call is
// reported with the candidates that admit its sub-kind.
void reportNoCandidate(const ZovLaObject& call, ZovLaCatalogRange candidates, const ZovLaCatalogRecord* first) {
  std::int64_t n = call.getArgumentCount();
  for (std::int64_t i = 0; i < n; ++i)
    if (call.getArgument(i)->getTypeCode() == ZovLaType_Unknown) return;
  ZovMessageManager* reporter = ZovLaCatalogReporter(call);
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovLaObject& operand = *call.getArgument(i);
    if (operand.getTypeCode() != ZovLaType_Constraint) continue;
    if (reporter) {
      const ZovLaCatalogRecord* own = operand.findCatalogRecord();
      const char* name = own ? own->name : ZovLaFunctionCodeNames[operand.getOpCode()];
      reporter->report<112>(ZovLaObjectSubject(operand), name);
    }
    return;
  }
  // No candidate of the code admits the sub-kind: no maker of La calls makes such a call, and there
  // is no candidate to list.
  if (!first || !reporter) return;
  ZovLaObjectSubject subject(call);
  if (first->elementType != ZovLaType_Unknown) {
    reporter->report<51>(subject);
    return;
  }
  if (first->precedence == -1)
    reporter->report<52>(subject, first->name);
  else
    reporter->report<53>(subject, first->name);
  ZovLaLocation location = subject.getLocation();
  int subKind = call.getSubKind();
  for (const ZovLaCatalogRecord* const* p = candidates.first; p != candidates.last; ++p)
    if (admitsSubKind(**p, subKind)) reporter->report<41>(location, (*p)->signature);
}

}  // namespace

namespace {

// The operand descriptor at operand position `position` (from 0); null past the last.
const ZovLaCatalogParam* operandParam(const ZovLaCatalogRecord& record, std::int64_t position) {
  std::int64_t operand = 0;
  for (std::int64_t j = 0; j < record.maxParams; ++j) {
    if (!record.params[j].isOperand) continue;
    if (operand++ == position) return &record.params[j];
  }
  return nullptr;
}

}  // namespace

bool ZovLaRecordAcceptsType(const ZovLaCatalogRecord* record, std::int64_t position, int type) {
  if (!record) return false;
  int declared = record->elementType;
  if (declared == 0) {
    const ZovLaCatalogParam* param = operandParam(*record, position);
    declared = param ? static_cast<int>(param->type) : 0;
  }
  return declared != 0 && ZovLaTypePromotes(type, declared, false);
}

// Follows findCatalogRecord over the candidates: a candidate's verdict changes only where the
// operand at the position is checked against a type that one of the two types promotes to and the
// other does not.
bool ZovLaFindsSameRecordAfter(const ZovLaObject& call, std::int64_t position, int from, int to) {
  if (from == to) return true;
  ZovLaCatalogRange candidates = ZovLaCatalogCandidates(call.getOpCode());
  std::int64_t n = call.getArgumentCount();
  int subKind = call.getSubKind();
  for (const ZovLaCatalogRecord* const* p = candidates.first; p != candidates.last; ++p) {
    const ZovLaCatalogRecord& record = **p;
    if (!admitsSubKind(record, subKind)) continue;
    if (n < record.minOperands || n > record.maxOperands) continue;
    if (record.unchecked) return true;
    int checked = record.elementType;
    if (checked == ZovLaType_Unknown) {
      const ZovLaCatalogParam* param = operandParam(record, position);
      if (!param) continue;
      checked = static_cast<int>(param->type);
    }
    if (ZovLaTypePromotes(from, checked) != ZovLaTypePromotes(to, checked)) return false;
  }
  return true;
}

const ZovLaCatalogRecord* ZovLaObject::findCatalogRecord() const {
  ZovLaCatalogRange candidates = ZovLaCatalogCandidates(getOpCode());
  std::int64_t n = getArgumentCount();
  int subKind = getSubKind();
  const ZovLaCatalogRecord* first = nullptr;
  for (const ZovLaCatalogRecord* const* p = candidates.first; p != candidates.last; ++p) {
    const ZovLaCatalogRecord& record = **p;
    if (!admitsSubKind(record, subKind)) continue;
    if (!first) first = &record;
    if (n < record.minOperands || n > record.maxOperands) continue;
    if (record.unchecked) return &record;
    if (record.elementType != ZovLaType_Unknown ? record.checkArrayElements(*this) : record.matchOperands(*this))
      return &record;
  }
  reportNoCandidate(*this, candidates, first);
  return nullptr;
}
