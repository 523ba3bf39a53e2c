// The no-goods of the restart search: sets of variable = value assignments that must not all hold
// together, made from the refuted paths of abandoned dives, propagated with two watched pairs each
// and purged when there are too many.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class KivCPI;
class ZovKSRIntVarI;
class ZovManagerI;

class ZovNoGoodStore {
public:
  struct Literal;
  struct Pair {
    Literal* literal;
    std::int64_t value;
  };
  struct NoGood {
    std::int64_t created = 0;
    std::int64_t lastUsed = 0;
    std::int64_t size = 0;
    // size pairs followed by the sentinel pair, which is never true.
    std::vector<Pair> pairs;
    NoGood* prev[2] = {nullptr, nullptr};
    NoGood* next[2] = {nullptr, nullptr};
    // The values of the two watched pairs (pairs 0 and 1), beside the links: the walk of a fixed
    // literal's lists reads no pair of a no-good whose watched value the literal did not take.
    std::int64_t watched[2] = {0, 0};
  };
  struct Literal {
    ZovKSRIntVarI* var = nullptr;
    NoGood* watch[2] = {nullptr, nullptr};
    std::int64_t mark = 0;
  };

  explicit ZovNoGoodStore(KivCPI* solver);
  ZovNoGoodStore(const ZovNoGoodStore&) = delete;
  ZovNoGoodStore& operator=(const ZovNoGoodStore&) = delete;

  void registerVariables(const std::vector<ZovKSRIntVarI*>& vars);
  void addPositive(ZovKSRIntVarI* var, std::int64_t value);
  void addNegative(ZovKSRIntVarI* var, std::int64_t value);
  void addNoGood();
  void clearPending();
  // The variable became fixed: its literal takes the value and the no-goods watching it are
  // propagated (a no-good whose pairs all hold fails).
  void onVariableFixed(ZovKSRIntVarI* var);
  // The same for a literal handed out by literalFor while the store's generation was the one
  // given: a demon keeps its variable's literal instead of looking it up at every fixing; a
  // literal of an earlier generation (the store was released since) is looked up again.
  void onLiteralFixed(Literal* literal, std::uint64_t generation, ZovKSRIntVarI* var);
  Literal* literalFor(ZovKSRIntVarI* var) { return literalOf(var); }
  std::uint64_t getGeneration() const { return generation_; }
  void applyUnits();
  void release();
  // Removes at least n no-goods.
  void purge(std::int64_t n);

  std::int64_t getCount() const { return static_cast<std::int64_t>(noGoods_.size()); }
  std::int64_t getConflicts() const { return conflicts_; }
  std::int64_t getUnitCount() const { return static_cast<std::int64_t>(units_.size()); }
  std::int64_t getLimit() const { return limit_; }
  std::int64_t getPropagations() const { return propagations_; }
  const NoGood* getNoGood(std::int64_t i) const { return noGoods_[static_cast<std::size_t>(i)].get(); }
  // The assignments of no-good i, in the order of their variables' registration.
  std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>> describe(std::int64_t i) const;

private:
  Literal* literalOf(ZovKSRIntVarI* var);
  // A pair holds when its variable is fixed to its value; read from the variable, so that two
  // variables fixed in one propagation step are both seen at once. The sentinel never holds.
  static bool isTrue(const Pair& p);
  void link(NoGood* g, int list, Literal* l);
  void unlink(NoGood* g, int list, Literal* l);
  void remove(const std::vector<bool>& drop);
  void watchFailed(NoGood* g, int list);

  void propagateLiteral(Literal* l);

  KivCPI* solver_;
  ZovManagerI* manager_;
  std::uint64_t generation_ = 0;
  std::vector<std::unique_ptr<Literal>> literals_;
  std::unordered_map<const ZovKSRIntVarI*, Literal*> literalOf_;
  std::unordered_map<const Literal*, std::int64_t> order_;
  std::vector<std::unique_ptr<NoGood>> noGoods_;
  std::vector<Pair> units_;
  std::int64_t limit_ = INT64_MAX;
  std::vector<Pair> positives_;
  std::vector<Pair> negatives_;
  Literal sentinel_;
  struct Visit {
    NoGood* noGood;
    int list;
  };
  std::vector<Visit> visited_;
  std::vector<Pair> toApply_;
  std::int64_t propagations_ = 0;
  std::int64_t unitChecks_ = 0;
  std::int64_t conflicts_ = 0;
};
