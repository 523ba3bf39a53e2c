// The catalog's records as data: each record is made from one row of catalog_rows.inc (position,
// signature text, function code, sub-kind, set-times mark), and every other field follows from its
// signature text, which start-up parses. The rows name each record's class; the class derives from
// the behaviour class the row gives, ZovLaTableRecord when the record keeps the shared bodies.
#pragma once

#include <cstdint>

#include "zovp/catalog/catalog_record.h"

// What a parameter of a signature is: an operand of the call, or a plain value the call keeps, with
// the range its word asks for ("uint" non-negative, "sint" within the interval bounds).
enum class ZovLaParamWord : std::uint8_t { Operand, Int, Sint, Uint, Bit, Float };

// The form of a signature text.
enum class ZovLaSignatureForm : std::uint8_t { Function, Open, Array, Operator, Prefix, Constant };

class ZovLaTableRecord : public ZovLaCatalogRecord {
public:
  static constexpr int MaxParams = 10;
  static constexpr int MaxNameLength = 31;
  static constexpr std::int64_t NoSubKind = -1;
  // The ranges of the "sint" and "uint" words.
  static constexpr std::int64_t SintMin = -4503599627370494;
  static constexpr std::int64_t SintMax = 4503599627370494;
  static constexpr std::int64_t UintMin = 0;
  static constexpr std::int64_t UintMax = INT64_MAX;

  // The row's own values; the fields that the signature gives are filled by complete().
  constexpr ZovLaTableRecord(std::uint64_t rowPosition, const char* rowSignature, int rowCode, std::int64_t rowSubKind,
                             bool rowSetTimes) {
    name = nullptr;
    signature = rowSignature;
    precedence = -1;
    resultType = ZovLaType_Unknown;
    code = rowCode;
    hasSubKind = rowSubKind != NoSubKind;
    subKind = rowSubKind == NoSubKind ? 0 : rowSubKind;
    position = rowPosition;
    unchecked = 0;
    elementType = ZovLaType_Unknown;
    minParams = 0;
    maxParams = 0;
    params = nullptr;
    defaults = nullptr;
    minOperands = 0;
    maxOperands = 0;
    setTimesFlag = rowSetTimes;
    openSignature = 0;
  }

  // The check every record's signature implies: operands against their acceptance classes (absent
  // defaulted operands pass), "uint" and "sint" values against their ranges, array elements against
  // the element class; at most one report, for the leftmost fault.
  bool checkArguments(const ZovLaObject& call) const override;
  // The build of the record's row in the table of builds (catalog_builds.cpp).
  ZovLaObject* build(const ZovLaLocation& location, ZovLaModel& model,
                     const ZovKSRModelArgumentList& arguments) const override;
  // The list of the call's operands and data that the model-file writer prints (never null; the
  // caller releases it).
  ZovKSRModelArgumentList* getArgumentList(const ZovLaObject& call) const override;
  bool convert(ZovLaCPConverter& converter, ZovLaObject& call) const override;
  void linearize(ZovLaLinearizer& linearizer, ZovLaCPConverter& converter, const ZovLaObject& call) const override;
  int compareData(const ZovLaObject& a, const ZovLaObject& b) const override;
  std::uint64_t hashData(const ZovLaObject& call) const override;

  // Parses the signature text into the derived fields; false when the text is no signature (the
  // record is then left as the row made it).
  bool complete();

  ZovLaSignatureForm getForm() const { return form_; }
  // The word of parameter j (0-based).
  ZovLaParamWord getWord(std::int64_t j) const { return words_[j]; }
  // True when the check has nothing to test: no operand parameter and no ranged plain value.
  bool acceptsAll() const { return acceptsAll_; }

private:
  bool checkElements(const ZovLaObject& call) const;

  ZovLaCatalogParam paramStore_[MaxParams] = {};
  double defaultStore_[MaxParams] = {};
  ZovLaParamWord words_[MaxParams] = {};
  char nameStore_[MaxNameLength + 1] = {};
  ZovLaSignatureForm form_ = ZovLaSignatureForm::Function;
  bool acceptsAll_ = false;
};

// The position of each record, by the name of its class without the "ZovLaCatalogRecord_" prefix.
enum ZovLaCatalogPosition : int {
#define ZOV_LA_CATALOG_ROW(cls, pos, signature, code, subKind, setTimes, shadowedBy, Behaviour) \
  ZovLaCatalogPos_##cls = pos,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
};

// The class name of the record at each position ("ZovLaCatalogRecord_Plus1").
extern const char* const ZovLaCatalogRecordNames[ZovLaCatalogSize];
// The position of the earlier record that always wins over the one at each position, or -1.
extern const std::int16_t ZovLaCatalogShadowedBy[ZovLaCatalogSize];
