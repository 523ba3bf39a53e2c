// The CP function catalog: one record per overload of a function or operator of the CP model
// language, the candidate index by function code, and overload resolution of La calls.
#pragma once

#include <cstdint>

#include "zovp/la/la_codes.h"

class ZovLaObject;
class ZovLaModel;
class ZovLaCPConverter;
class ZovLaLinearizer;
struct ZovKSRModelArgument;
class ZovKSRModelArgumentList;
class ZovMessageManager;
struct ZovLaLocation;

// One parameter of a signature: its expected type code, and whether it is an operand of the call
// (1) or a plain value the call keeps itself (0).
struct ZovLaCatalogParam {
  std::int64_t type;
  std::int64_t isOperand;
};

// The 64-bit FNV-1a hash: values are folded byte by byte, in little-endian order.
struct ZovLaFnvHash {
  static constexpr std::uint64_t OffsetBasis = 14695981039346656037u;
  static constexpr std::uint64_t Prime = 1099511628211u;
  std::uint64_t value = OffsetBasis;

  void foldBytes(std::uint64_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) value = (value ^ ((word >> (8 * i)) & 0xffu)) * Prime;
  }
  void fold(std::uint64_t word) { foldBytes(word, 8); }
  void fold(std::int64_t word) { foldBytes(static_cast<std::uint64_t>(word), 8); }
  void fold(double number);
};

class ZovLaCatalogRecord {
public:
  const char* name;
  const char* signature;
  std::int64_t precedence;
  std::int32_t resultType;
  std::int32_t code;
  std::int64_t hasSubKind;
  std::int64_t subKind;
  std::uint64_t position;
  std::int64_t unchecked;
  std::int32_t elementType;
  std::int64_t minParams;
  std::int64_t maxParams;
  const ZovLaCatalogParam* params;
  const double* defaults;
  std::int64_t minOperands;
  std::int64_t maxOperands;
  std::int64_t setTimesFlag;
  std::int64_t openSignature;

  // Whether the call's operands and plain values are acceptable; reports the leftmost fault.
  virtual bool checkArguments(const ZovLaObject& call) const = 0;
  virtual ~ZovLaCatalogRecord();
  // The La object of a parsed call standing at `location`, typed with the result type; null after
  // a fault reported through the model's diagnostics, or when the maker gives none.
  virtual ZovLaObject* build(const ZovLaLocation& location, ZovLaModel& model,
                             const ZovKSRModelArgumentList& arguments) const = 0;
  // The argument list the model-file writer prints.
  virtual ZovKSRModelArgumentList* getArgumentList(const ZovLaObject& call) const = 0;
  // The engine objects of the call, recorded in the converter's table.
  virtual bool convert(ZovLaCPConverter& converter, ZovLaObject& call) const = 0;
  virtual void linearize(ZovLaLinearizer& linearizer, ZovLaCPConverter& converter, const ZovLaObject& call) const = 0;
  // Order and hash of the call's own data (not its code, sub-kind or operands).
  virtual int compareData(const ZovLaObject& a, const ZovLaObject& b) const = 0;
  virtual std::uint64_t hashData(const ZovLaObject& call) const = 0;

  // The declaration builds that the records of one kind share, `function` naming the record in
  // their messages; the new object (typed by the caller), or null after a report. An integer
  // variable whose values are refused is still made, with an empty domain.
  static ZovLaObject* buildIntVar(ZovLaModel& model, bool auxiliary, const char* function,
                                  const ZovLaLocation& location, const ZovKSRModelArgumentList& arguments);
  static ZovLaObject* buildIntervalVar(ZovLaModel& model, const char* function, const ZovLaLocation& location,
                                       const ZovKSRModelArgumentList& arguments);
  static ZovLaObject* buildIntervalArray(ZovLaModel& model, const char* function, const ZovLaLocation& location,
                                         const ZovKSRModelArgumentList& arguments);
  static ZovLaObject* buildStepFunction(ZovLaModel& model, const char* function, const ZovLaLocation& location,
                                        const ZovKSRModelArgumentList& arguments);
  static ZovLaObject* buildSegmentedFunction(ZovLaModel& model, const char* function, const ZovLaLocation& location,
                                             const ZovKSRModelArgumentList& arguments);

  // The two type tests of resolution: the operands in order against the operand descriptors, and
  // every operand against the element type, both under type promotion.
  bool matchOperands(const ZovLaObject& call) const;
  bool checkArrayElements(const ZovLaObject& call) const;

  // Error 122 at `call` for its refused operand at parameter `position` (from 1) where
  // `expectedType` is declared; nothing when the operand is itself untyped (type 0), since that
  // fault was reported where it arose. A null reporter reports nothing.
  void reportParameterMismatch(ZovMessageManager* reporter, const ZovLaObject& call, const ZovLaObject& operand,
                               std::int64_t position, int expectedType) const;
  // The same with error 123 for the element at `index` (from 1) of an array-building call.
  void reportElementMismatch(ZovMessageManager* reporter, const ZovLaObject& call, const ZovLaObject& element,
                             std::int64_t index, int expectedType) const;

protected:
  ZovLaCatalogRecord() = default;
};

// The 312 records in position order. The pointers are constant from the start; the records' fields
// are complete once start-up has run, or once any function below has been called.
inline constexpr int ZovLaCatalogSize = 312;
extern const ZovLaCatalogRecord* const* ZovLaCatalog;
// The records of one function code, in position order (empty for a code outside 0..138).
struct ZovLaCatalogRange {
  const ZovLaCatalogRecord* const* first;
  const ZovLaCatalogRecord* const* last;
};
ZovLaCatalogRange ZovLaCatalogCandidates(int code);

// The order of the candidate index, given pointers to two record pointers: by code (signed), then
// by position (unsigned); -1, 0 or 1.
int ZovLaCompareCatalogRecords(const void* a, const void* b);
// Sorts the record pointers by code and position and sets the start of each code's range. Start-up
// runs it once the records are complete; running it again gives the same index.
void ZovLaBuildCatalogIndex();
