#include "chain_extraction.h"

#include <span>

#include "constraint_extractors.h"
#include "extractor_entries.h"
#include "float_extractors.h"
#include "int_extractors.h"
#include "kiv/scope_guard.h"
#include "scalar_extractors.h"

namespace {

// The chain builds nested in one another on this thread.
thread_local int Nesting = 0;

// Nested deeper than this, a chain build walks its operands ahead.
constexpr int DeepNesting = 32;

// The orders of the chain classes by type index (assigned once per process, here for every class).
class OrderIndex {
public:
  explicit OrderIndex(std::initializer_list<std::span<const KivExtractorEntry>> tables) {
    for (std::span<const KivExtractorEntry> table : tables)
      for (const KivExtractorEntry& entry : table) {
        if (entry.inner.getOrder() == nullptr) continue;
        auto index = static_cast<std::size_t>(entry.typeIndex());
        if (index >= byIndex_.size()) byIndex_.resize(index + 1, nullptr);
        byIndex_[index] = entry.inner.getOrder();
      }
  }
  const KivOperandOrder* find(const KivExtractableI* e) const {
    KivInt index = e->getTypeIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= byIndex_.size()) return nullptr;
    return byIndex_[static_cast<std::size_t>(index)];
  }

private:
  std::vector<const KivOperandOrder*> byIndex_;
};

// A link whose operands [first, end) of the operand stack are being extracted; `next` is the
// position of the next one to consider.
struct Walk {
  KivExtractableI* link;
  const KivOperandOrder* order;
  std::size_t first;
  std::size_t end;
  std::size_t next;
};

// The walks and their operands, the innermost on top; a walk started by a build inside another
// walk (an operand of another class holding a chain) works on top of it.
thread_local std::vector<Walk> Walks;
thread_local std::vector<KivExtractableI*> Operands;

}  // namespace

const KivOperandOrder* KivOperandOrderOf(const KivExtractableI* extractable) {
  static const OrderIndex index{KivFloatExtractorEntries(), KivIntExtractorEntries(), KivScalarExtractorEntries(),
                                KivConstraintExtractorEntries()};
  return extractable != nullptr ? index.find(extractable) : nullptr;
}

KivChainNesting::KivChainNesting() { ++Nesting; }

KivChainNesting::~KivChainNesting() { --Nesting; }

bool KivChainNesting::isDeep() const { return Nesting > DeepNesting; }

void KivExtractOperandsAhead(KivQelModelEvaluatorI* evaluator, KivExtractableI* link, const KivOperandOrder& order) {
  std::vector<Walk>& walks = Walks;
  std::vector<KivExtractableI*>& operands = Operands;
  const std::size_t walkBase = walks.size();
  const std::size_t operandBase = operands.size();
  KivAtScopeExit drop([&, walkBase, operandBase] {
    walks.resize(walkBase);
    operands.resize(operandBase);
  });
  order.operands(link, operands);
  walks.push_back({link, &order, operandBase, operands.size(), operandBase});
  while (walks.size() > walkBase) {
    Walk& top = walks.back();
    if (top.next < top.end) {
      const std::size_t position = top.next - top.first;
      KivOperandOrder::Step step = top.order->step == nullptr
                                       ? KivOperandOrder::Take
                                       : top.order->step(evaluator, operands.data() + top.first, position);
      if (step == KivOperandOrder::Stop) {
        top.next = top.end;
        continue;
      }
      KivExtractableI* operand = operands[top.next++];
      if (step == KivOperandOrder::Skip || operand == nullptr || evaluator->isExtracted(operand)) continue;
      const KivOperandOrder* inner = KivOperandOrderOf(operand);
      if (inner == nullptr) {
        evaluator->extractOne(operand);
        continue;
      }
      const std::size_t first = operands.size();
      inner->operands(operand, operands);
      walks.push_back({operand, inner, first, operands.size(), first});  // invalidates top
      continue;
    }
    const Walk done = top;
    walks.pop_back();
    operands.resize(done.first);
    // The link that asked is built by its caller.
    if (walks.size() > walkBase) evaluator->extractOne(done.link);
  }
}
