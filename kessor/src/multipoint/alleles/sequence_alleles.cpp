#include "zovp/multipoint/alleles/sequence_alleles.h"

#include <new>
#include <ostream>

#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/temporal_relations.h"
#include "zovp/search/rank_search.h"
#include "zovp/solver/solver.h"

namespace sequence_alleles {

constexpr std::int64_t CodeBound = 2147483647;
constexpr const char* KindNames[] = {"setNext", "setBefore", "rankFirst"};

std::int64_t modulo(std::int64_t x, std::int64_t n) {
  const std::int64_t r = x % n;
  return r < 0 ? r + n : r;
}

// The two sequence goals: the kind chooses before or next.
class SequenceGoalI : public ZovKSRGoalI {
public:
  SequenceGoalI(ZovManagerI* m, bool next, ZovsSequenceI* sequence, ZovsIntervalVarI* first, ZovsIntervalVarI* second)
      : ZovKSRGoalI(m), next_(next), sequence_(sequence), first_(first), second_(second) {}
  ZovKSRGoalI* execute() override {
    if (!next_) {
      sequence_->setBefore(first_, second_);
      return nullptr;
    }
    ZovsResourceI* resource = sequence_->getResource();
    if (resource && (resource->getFlags() & ZovsResourceI::Unary))
      first_->addPrecedence(ZovsTemporalRelations::EndBeforeStart, second_, 0);
    sequence_->setNext(first_, second_);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return next_ ? "ZovsSetSequenceNext" : "ZovsSetSequenceBefore"; }

private:
  bool next_;
  ZovsSequenceI* sequence_;
  ZovsIntervalVarI* first_;
  ZovsIntervalVarI* second_;
};

// A succession (sequence, first position, second position), hashed by its bytes.
struct Succession {
  std::int64_t sequence;
  std::int64_t first;
  std::int64_t second;
  bool operator==(const Succession& o) const {
    return sequence == o.sequence && first == o.first && second == o.second;
  }
};

}  // namespace sequence_alleles

ZovKSRGoalI* ZovsSetSequenceBefore(KivCPI* solver, ZovsSequenceI* sequence, ZovsIntervalVarI* first,
                                   ZovsIntervalVarI* second) {
  ZovManagerI* m = solver->getManager();
  return m->make<sequence_alleles::SequenceGoalI>(m, false, sequence, first, second);
}

ZovKSRGoalI* ZovsSetSequenceNext(KivCPI* solver, ZovsSequenceI* sequence, ZovsIntervalVarI* first,
                                 ZovsIntervalVarI* second) {
  ZovManagerI* m = solver->getManager();
  return m->make<sequence_alleles::SequenceGoalI>(m, true, sequence, first, second);
}

// ---------------------------------------------------------------------------------------------
// Allele

KivSequenceAlleleI::KivSequenceAlleleI(KivSequenceAlleleFactoryI* factory, std::int64_t sequence, std::int64_t kind,
                                       std::int64_t first, std::int64_t second)
    : KivAlleleI(factory), sequence_(sequence), kind_(kind), first_(first), second_(second) {}

KivSequenceAlleleI::~KivSequenceAlleleI() = default;

KivSequenceAlleleFactoryI* KivSequenceAlleleI::sequenceFactory() const {
  return static_cast<KivSequenceAlleleFactoryI*>(getFactory());
}

std::int64_t KivSequenceAlleleI::getSequenceIndex() const {
  return sequence_alleles::modulo(sequence_, sequenceFactory()->getSequenceCount());
}

std::int64_t KivSequenceAlleleI::getFirstPosition() const {
  return sequence_alleles::modulo(first_, sequenceFactory()->getIntervals(getSequenceIndex()).getSize());
}

std::int64_t KivSequenceAlleleI::getSecondPosition() const {
  return sequence_alleles::modulo(second_, sequenceFactory()->getIntervals(getSequenceIndex()).getSize());
}

void KivSequenceAlleleI::display(std::ostream& os) const {
  os << sequence_alleles::KindNames[kind_] << "(" << getSequenceIndex() << "," << getFirstPosition();
  if (kind_ != RankFirst) os << "," << getSecondPosition();
  os << ")";
}

KivAlleleI* KivSequenceAlleleI::mutate() {
  KivSequenceAlleleFactoryI* factory = sequenceFactory();
  KivCPI* solver = factory->getSolver();
  const double p = factory->mutationProbability();
  const std::int64_t n = factory->getSequenceCount();
  const std::int64_t j = getSequenceIndex();
  const auto j2 =
      static_cast<std::int64_t>(factory->mutateIndex(static_cast<std::uint64_t>(j), p, static_cast<std::uint64_t>(n)));
  const std::int64_t s = j2 == j ? sequence_ : factory->positionCode(j2, n);
  const auto kind = static_cast<std::int64_t>(factory->mutateIndex(static_cast<std::uint64_t>(kind_), p, 3));
  const double p2 = j2 == j ? p : 1.0;
  const std::int64_t a = KivAlleleHappens(solver, p2) ? KivAlleleRandom(solver, sequence_alleles::CodeBound) : first_;
  const std::int64_t length = factory->getIntervals(j2).getSize();
  std::int64_t b = second_;
  if (KivAlleleHappens(solver, p2) || sequence_alleles::modulo(a, length) == sequence_alleles::modulo(second_, length))
    b = factory->otherPosition(j2, a);
  if (s == sequence_ && kind == kind_ && a == first_ && b == second_) return this;
  return factory->makeAllele(s, kind, a, b);
}

int KivSequenceAlleleI::execute(int restore) {
  KivSequenceAlleleFactoryI* factory = sequenceFactory();
  KivCPI* solver = factory->getSolver();
  const std::int64_t j = getSequenceIndex();
  ZovsSequenceI* sequence = factory->getSequence(j);
  const auto& intervals = factory->getIntervals(j);
  ZovsIntervalVarI* x = intervals.at(getFirstPosition());
  if (x->isAbsent()) return 0;
  ZovKSRGoalI* goal;
  if (kind_ == RankFirst) {
    ZovsResourceI* resource = sequence->getResource();
    goal = ZovsMakeRankGoal(solver->getManager(), ZovsRankGoalKind::RankFirst, sequence->getNode(x),
                            ZovsGetRankingPosition(resource));
  } else {
    ZovsIntervalVarI* y = intervals.at(getSecondPosition());
    if (y->isAbsent()) return 0;
    goal =
        kind_ == SetNext ? ZovsSetSequenceNext(solver, sequence, x, y) : ZovsSetSequenceBefore(solver, sequence, x, y);
  }
  return KivAlleleExecuteUnderLimit(factory->alleleContext(), goal, restore);
}

// ---------------------------------------------------------------------------------------------
// Factory

KivAlleleFactoryI* KivMakeSequenceFactory(const KivAlleleFactoryArgs& args) {
  return new (args.memoryManager)
      KivSequenceAlleleFactoryI(args.memoryManager, args.solver, args.encoding, args.sequences, args.sequenceCount,
                                args.intervals, args.intervalCount);
}

KivSequenceAlleleFactoryI::KivSequenceAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver,
                                                     ZovEATreeEncodingI* encoding,
                                                     const KivEAEncodedSequence* sequences, std::int64_t sequenceCount,
                                                     const KivEAEncodedInterval* intervals, std::int64_t intervalCount)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      sequences_(memoryManager),
      models_(memoryManager),
      total_(0),
      positions_(memoryManager),
      intervals_(memoryManager) {
  const KivEAModelIntervals modelOf(memoryManager, intervals, intervalCount);
  for (std::int64_t k = 0; k < sequenceCount; ++k) {
    ZovsSequenceI* sequence = sequences[k].engine;
    if (!sequence || sequence->getCount() < 1 || sequence->isFixed()) continue;
    auto* list = new (memoryManager->alloc(sizeof(Intervals))) Intervals(memoryManager);
    intervals_.push(list);
    if (sequence->getResource())
      for (ZovIntervalSequenceVar::Iterator it(ZovIntervalSequenceVar(sequence->getResource()), 2); it.ok(); ++it)
        if (!(*it)->isAbsent()) list->push(*it);
    // Before the precedence graph exists, the sequence's own order.
    if (list->isEmpty())
      for (std::int64_t i = 0; i < sequence->getCount(); ++i)
        if (!sequence->getInterval(i)->isAbsent()) list->push(sequence->getInterval(i));
    auto* table = new (memoryManager->alloc(sizeof(Positions))) Positions(KivMemoryManager(memoryManager), 1, 2.0);
    positions_.push(table);
    for (std::int64_t i = 0; i < list->getSize(); ++i) {
      KivIntervalVarI* model = modelOf.find(list->at(i));
      if (model) table->findOrInsert(model, true)->value = i;
    }
    if (list->isEmpty()) {
      // Nothing of it can be ordered.
      intervals_.pop()->~Intervals();
      memoryManager->free(list, sizeof(Intervals));
      positions_.pop()->~Positions();
      memoryManager->free(table, sizeof(Positions));
      continue;
    }
    sequences_.push(sequence);
    models_.push(sequences[k].model);
    total_ += list->getSize();
  }
}

KivSequenceAlleleFactoryI::~KivSequenceAlleleFactoryI() {
  for (std::int64_t j = 0; j < intervals_.getSize(); ++j) {
    intervals_.at(j)->~Intervals();
    memoryManager_->free(intervals_.at(j), sizeof(Intervals));
    positions_.at(j)->~Positions();
    memoryManager_->free(positions_.at(j), sizeof(Positions));
  }
}

std::int64_t KivSequenceAlleleFactoryI::positionOf(std::int64_t j, const KivIntervalVarI* interval) const {
  const Positions* table = positions_.at(j);
  return table->contains(interval) ? table->find(interval) : -1;
}

KivAlleleI* KivSequenceAlleleFactoryI::makeAllele(std::int64_t sequence, std::int64_t kind, std::int64_t first,
                                                  std::int64_t second) {
  return new (this) KivSequenceAlleleI(this, sequence, kind, first, second);
}

std::int64_t KivSequenceAlleleFactoryI::positionCode(std::int64_t position, std::int64_t length) {
  const std::int64_t quotient = sequence_alleles::CodeBound / length;
  return quotient >= 2 ? position + length * KivAlleleRandom(getSolver(), quotient) : position;
}

std::int64_t KivSequenceAlleleFactoryI::otherPosition(std::int64_t j, std::int64_t a) {
  const std::int64_t length = intervals_.at(j)->getSize();
  const std::int64_t other =
      (sequence_alleles::modulo(a, length) + KivAlleleRandom(getSolver(), length - 1) + 1) % length;
  return positionCode(other, length);
}

KivAlleleI* KivSequenceAlleleFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  const std::int64_t s = KivAlleleRandom(solver, sequence_alleles::CodeBound);
  const std::int64_t kind = KivAlleleRandom(solver, 3);
  const std::int64_t a = KivAlleleRandom(solver, sequence_alleles::CodeBound);
  const std::int64_t b = otherPosition(sequence_alleles::modulo(s, sequences_.getSize()), a);
  return makeAllele(s, kind, a, b);
}

void KivSequenceAlleleFactoryI::orderIn(const KivSolution& solution, std::int64_t j, bool strict,
                                        ZovEADoublingArray<std::int64_t>& order) const {
  KivIntervalSequenceVarI* model = models_.at(j);
  if (!model) return;
  const KivIntervalSequenceVar sequence(model);
  if (!solution.contains(sequence)) return;
  const KivIntervalVarI* last = solution.getLast(sequence);
  // A walk of at most the sequence's intervals, so that a cyclic next never loops.
  std::int64_t steps = intervals_.at(j)->getSize() + 1;
  for (KivIntervalVarI* x = solution.getFirst(sequence); x && steps > 0; --steps) {
    const std::int64_t h = strict ? positions_.at(j)->get(x) : positionOf(j, x);
    if (h >= 0) order.push(h);
    if (x == last) break;
    x = solution.getNext(sequence, KivIntervalVar(x));
  }
}

void KivSequenceAlleleFactoryI::encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
  using sequence_alleles::Succession;
  auto* solutions = static_cast<KivKSRSolutionPoolI*>(pool);
  const std::int64_t s = solutions ? solutions->getSize() : 0;
  if (s == 0) return;
  KivCPI* solver = getSolver();
  KivGenAlloc* work = getGenomeFactory()->getWorkAllocator();
  KivBasicHashTable<Succession, std::int64_t> counts(KivMemoryManager(work), 1, 2.0);
  ZovEADoublingArray<Succession> common(work);
  ZovEADoublingArray<std::int64_t> order(work);
  for (std::int64_t k = 0; k < s; ++k) {
    const KivSolution solution = solutions->getSolution(k);
    for (std::int64_t j = 0; j < sequences_.getSize(); ++j) {
      order.clear();
      orderIn(solution, j, false, order);
      for (std::int64_t i = 1; i < order.getSize(); ++i) {
        const Succession succession{j, order.at(i - 1), order.at(i)};
        auto* entry = counts.findOrInsert(succession, true);
        if (++entry->value == s) common.push(succession);
      }
    }
  }
  if (common.isEmpty()) return;
  const std::int64_t n = randomBinomial(solver, encodingRatio(), common.getSize());
  const ZovEAAnyIntSet indices = makeRange(solver->getManager(), 0, common.getSize() - 1, true);
  for (std::int64_t draw = 0; draw < (n < 1 ? 1 : n) && indices.getCount() > 0; ++draw) {
    const std::int64_t index = indices.randomMember(KivEAGenerator(solver));
    indices.remove(index);
    const Succession& c = common.at(index);
    KivEAAppendLeaf(this, forest, locus, makeAllele(c.sequence, KivSequenceAlleleI::SetNext, c.first, c.second));
  }
}

void KivSequenceAlleleFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                           std::int64_t count, std::int64_t locus) {
  KivCPI* solver = getSolver();
  ZovManagerI* manager = solver->getManager();
  KivGenAlloc* work = getGenomeFactory()->getWorkAllocator();
  const KivSolution s(solution);
  const std::int64_t n = sequences_.getSize();
  ZovEADoublingArray<std::int64_t> items(work);
  for (std::int64_t j = 0; j < n; ++j) {
    KivIntervalSequenceVarI* model = models_.at(j);
    if (!model || !s.contains(KivIntervalSequenceVar(model))) continue;
    if (s.getFirst(KivIntervalSequenceVar(model)) != s.getLast(KivIntervalSequenceVar(model))) items.push(j);
  }
  const ZovEAAnyIntSet set = makeFromValues(manager, items.getSize(), items.getSize() ? &items.at(0) : nullptr, true);
  ZovEADoublingArray<std::int64_t> order(work);
  KivEASynthesizeItems(
      this, solver, set, forests, count, n, [&](std::int64_t j, ZovEADoublingArray<KivGenomeI*>* forest) {
        order.clear();
        orderIn(s, j, true, order);
        if (order.isEmpty()) return;
        const ZovEAAnyIntSet positions = makeRange(manager, 0, order.getSize() - 1, true);
        while (positions.getCount() > 1) {
          const std::int64_t x = positions.randomMember(KivEAGenerator(solver));
          positions.remove(x);
          const std::int64_t y = positions.randomMember(KivEAGenerator(solver));
          const std::int64_t kind = KivAlleleRandom(solver, 3);
          KivEAAppendLeaf(this, forest, locus, makeAllele(j, kind, order.at(x < y ? x : y), order.at(x < y ? y : x)));
        }
      });
}
