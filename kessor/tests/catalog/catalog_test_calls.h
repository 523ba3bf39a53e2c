// Calls of any function code for the catalog's tests: the La classes of many codes (scheduling,
// search, expressions) come later, so a test call is a plain La object with the op code, sub-kind,
// operands and plain values it is given, typed through resolution and the record's check as every
// La call constructor types its object.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zovp/catalog/catalog_record.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"

class ZovLaTestCall final : public ZovLaObject {
public:
  static constexpr int Untyped = -1;

  // With `type` Untyped the call is typed through the catalog; otherwise it takes that type as it is
  // (an operand of a given type for the calls under test).
  ZovLaTestCall(ZovLaModel* model, int opCode, int subKind, const std::vector<ZovLaObject*>& operands,
                std::vector<std::int64_t> plain, int type)
      : ZovLaObject(model, opCode, subKind, static_cast<std::int64_t>(operands.size()),
                    operands.empty()
                        ? nullptr
                        : makeArgumentArray(model, static_cast<std::int64_t>(operands.size()), operands.data()),
                    nullptr),
        plain_(std::move(plain)) {
    if (type == Untyped)
      resolveType();
    else
      setTypeCode(type);
  }
  std::uint64_t getSize() const override { return sizeof(ZovLaTestCall); }
  std::int64_t getPlainInt(std::int64_t k) const override {
    return k >= 0 && k < static_cast<std::int64_t>(plain_.size()) ? plain_[k] : 0;
  }

private:
  std::vector<std::int64_t> plain_;
};

// The La model of one test, with its diagnostics, and its test calls.
class ZovLaTestCalls {
public:
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};

  // An operand of the given type (op code No).
  ZovLaObject* leaf(int type) { return make(ZovLaOp_No, 0, {}, {}, type); }
  // A call typed through the catalog.
  ZovLaObject* call(int opCode, int subKind, std::vector<ZovLaObject*> operands, std::vector<std::int64_t> plain = {}) {
    return make(opCode, subKind, std::move(operands), std::move(plain), ZovLaTestCall::Untyped);
  }
  // A call of operands of the given types, not typed (for resolution alone).
  ZovLaObject* untypedCall(int opCode, int subKind, const std::vector<int>& operandTypes,
                           std::vector<std::int64_t> plain = {}) {
    std::vector<ZovLaObject*> operands;
    for (int t : operandTypes) operands.push_back(leaf(t));
    return make(opCode, subKind, std::move(operands), std::move(plain), ZovLaType_Unknown);
  }

private:
  ZovLaObject* make(int opCode, int subKind, const std::vector<ZovLaObject*>& operands, std::vector<std::int64_t> plain,
                    int type) {
    return ZovLaMake<ZovLaTestCall>(&model, opCode, subKind, operands, std::move(plain), type);
  }
};

// The id and text of every error reported so far, in report order.
using ZovLaTestErrors = std::vector<std::pair<std::int64_t, std::string>>;
inline ZovLaTestErrors ZovLaErrorsOf(const ZovMessageManager& messages) {
  ZovLaTestErrors out;
  const ZovMessageStore& store = messages.getErrors();
  for (std::int64_t i = 0; i < store.size(); ++i) out.emplace_back(store.get(i).id, store.get(i).text);
  return out;
}
