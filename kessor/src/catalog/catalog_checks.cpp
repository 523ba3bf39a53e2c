// The argument check that every record's signature implies, its two mismatch reports, and the
// shared bodies of the record operations that later behaviour classes fill per record.
#include "catalog_reports.h"
#include "zovp/catalog/catalog_conversion.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_object.h"

namespace {

// The acceptance class of a declared operand or element type: the type promotion of resolution
// without the promotions of number arrays (an intArray is not an expression array nor a float
// array, a floatArray not a float-expression array), so a constraint is accepted nowhere.
bool accepts(int declared, int given) { return ZovLaTypePromotes(given, declared, false); }

}  // namespace

void ZovLaCatalogRecord::reportParameterMismatch(ZovMessageManager* reporter, const ZovLaObject& call,
                                                 const ZovLaObject& operand, std::int64_t position,
                                                 int expectedType) const {
  int given = operand.getTypeCode();
  if (given == ZovLaType_Unknown || !reporter) return;
  reporter->report<122>(ZovLaObjectSubject(call), position, name, ZovLaTypeNames[given], ZovLaTypeNames[expectedType]);
}

void ZovLaCatalogRecord::reportElementMismatch(ZovMessageManager* reporter, const ZovLaObject& call,
                                               const ZovLaObject& element, std::int64_t index, int expectedType) const {
  int given = element.getTypeCode();
  if (given == ZovLaType_Unknown || !reporter) return;
  reporter->report<123>(ZovLaObjectSubject(call), index, name, ZovLaTypeNames[given], ZovLaTypeNames[expectedType]);
}

bool ZovLaTableRecord::checkElements(const ZovLaObject& call) const {
  std::int64_t n = call.getArgumentCount();
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovLaObject& element = *call.getArgument(i);
    if (accepts(elementType, element.getTypeCode())) continue;
    reportElementMismatch(ZovLaCatalogReporter(call), call, element, i + 1, elementType);
    return false;
  }
  return true;
}

bool ZovLaTableRecord::checkArguments(const ZovLaObject& call) const {
  if (acceptsAll_) return true;
  if (form_ == ZovLaSignatureForm::Array) return checkElements(call);
  std::int64_t n = call.getArgumentCount();
  std::int64_t operand = 0;
  std::int64_t plain = 0;
  for (std::int64_t j = 0; j < maxParams; ++j) {
    std::int64_t position = j + 1;
    switch (words_[j]) {
      case ZovLaParamWord::Operand: {
        if (operand >= n) {
          // An omitted optional operand passes; a required one cannot be missing from a resolved call.
          if (j >= minParams) continue;
          return false;
        }
        const ZovLaObject& given = *call.getArgument(operand++);
        int declared = static_cast<int>(params[j].type);
        if (accepts(declared, given.getTypeCode())) continue;
        reportParameterMismatch(ZovLaCatalogReporter(call), call, given, position, declared);
        return false;
      }
      case ZovLaParamWord::Sint:
      case ZovLaParamWord::Uint: {
        bool isSint = words_[j] == ZovLaParamWord::Sint;
        std::int64_t low = isSint ? SintMin : UintMin;
        std::int64_t high = isSint ? SintMax : UintMax;
        std::int64_t value = call.getPlainInt(plain++);
        if (value >= low && value <= high) continue;
        if (ZovMessageManager* reporter = ZovLaCatalogReporter(call))
          reporter->report<119>(ZovLaObjectSubject(call), position, name, low, high);
        return false;
      }
      case ZovLaParamWord::Int:
      case ZovLaParamWord::Bit:
      case ZovLaParamWord::Float:
        ++plain;
        continue;
    }
  }
  return true;
}

// The conversion of the record's catalog position, when it has one.
bool ZovLaTableRecord::convert(ZovLaCPConverter& converter, ZovLaObject& call) const {
  ZovLaCallConversion conversion = ZovLaGetCallConversion(static_cast<std::int64_t>(position));
  if (conversion) conversion(converter, call);
  return conversion != nullptr;
}

void ZovLaTableRecord::linearize(ZovLaLinearizer& linearizer, ZovLaCPConverter& converter,
                                 const ZovLaObject& call) const {
  if (ZovLaCallLinearization linearization = ZovLaGetCallLinearization(static_cast<std::int64_t>(position)))
    linearization(linearizer, converter, call);
}
