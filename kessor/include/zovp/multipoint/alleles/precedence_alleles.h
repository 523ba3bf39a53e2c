// Precedence alleles: interval j starts at or after the end of interval i. The genes are the
// ordered pairs of the n intervals (pair index i + j x n); an optional candidate set keeps the pairs
// that the temporal network neither implies nor rules out and that link intervals sharing a
// resource. The two stores of the candidate set: a flat bit set, or the engine's bit tree.
#pragma once

#include <cstdint>
#include <utility>

#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivIntervalVarI;
struct KivAlleleFactoryArgs;
struct KivEAEncodedInterval;
class ZovsIntervalVarI;

// The candidate set kept as a flat bit set.
struct ZovEAIntSetPrecedences {
  static constexpr bool Tree = false;
};
// The candidate set kept as a bit tree whose full and empty regions are shared.
struct ZovEATreePrecedences {
  static constexpr bool Tree = true;
};

template <class Store>
class KivPrecedenceAlleleFactoryI;

template <class Store>
class KivPrecedenceAlleleI : public KivAlleleI {
public:
  KivPrecedenceAlleleI(KivPrecedenceAlleleFactoryI<Store>* factory, std::int64_t first, std::int64_t second)
      : KivAlleleI(factory), first_(first), second_(second) {}
  ~KivPrecedenceAlleleI() override;
  // "startsAfterEnd(", i mod n, ",", j mod n, ")".
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  bool holds(KivSolutionI*) const override { return false; }
  // The smaller of the two intervals' phases.
  std::int64_t getPhase() const override;
  std::int64_t getFirst() const { return first_; }
  std::int64_t getSecond() const { return second_; }

private:
  KivPrecedenceAlleleFactoryI<Store>* precedenceFactory() const {
    return static_cast<KivPrecedenceAlleleFactoryI<Store>*>(getFactory());
  }
  std::int64_t first_;
  std::int64_t second_;
};

template <class Store>
class KivPrecedenceAlleleFactoryI : public KivAlleleFactoryI {
public:
  // Over the count intervals with their phases (null: all 0); reads parameters 97 and 1042. With
  // precedenceFromEnd the network distances and the pool comparison are taken from the end of the
  // first interval, else from its start.
  KivPrecedenceAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                              const KivEAEncodedInterval* intervals, const std::int64_t* phases, std::int64_t count,
                              bool precedenceFromEnd);
  ~KivPrecedenceAlleleFactoryI() override;

  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(n_); }

  KivAlleleI* makeAllele(std::int64_t first, std::int64_t second);
  std::pair<std::int64_t, std::int64_t> mutatePair(std::int64_t first, std::int64_t second, double p);
  std::int64_t randomPair();

  bool hasCandidates() const { return hasCandidates_; }
  bool isCandidate(std::int64_t pair) const { return !hasCandidates_ || candidates_.contains(pair); }
  std::int64_t getCandidateCount() const { return hasCandidates_ ? candidates_.getCount() : n_ * n_; }
  const ZovEAAnyIntSet& getCandidates() const { return candidates_; }
  ZovsIntervalVarI* getInterval(std::int64_t k) const { return intervals_.at(k); }
  std::int64_t getIntervalPhase(std::int64_t k) const { return phases_.at(k); }
  // The position of a model interval, -1 when it is not encoded.
  std::int64_t positionOf(const KivIntervalVarI* model) const;
  bool precedenceFromEnd() const { return fromEnd_; }

  // The pool generator: each forest gets the pairs whose order every solution of the pool shares
  // or contradicts, drawn alternately from the two pair pools.
  void generate(void* pool, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count, std::int64_t locus);

private:
  void reduceCandidates();
  std::int64_t n_;
  ZovEADoublingArray<ZovsIntervalVarI*> intervals_;
  ZovEADoublingArray<std::int64_t> phases_;
  ZovEADoublingArray<KivIntervalVarI*> models_;
  ZovEAAnyIntSet candidates_;
  bool hasCandidates_;
  bool fromEnd_;
  KivBasicHashTable<const KivIntervalVarI*, std::int64_t> index_;
};

// The makers of the tree encoding: the precedence factories over the arguments' intervals, with
// the running evolutionary search's precedenceFromEnd (on without one).
KivAlleleFactoryI* KivMakeIntSetPrecedenceFactory(const KivAlleleFactoryArgs& args);
KivAlleleFactoryI* KivMakeTreePrecedenceFactory(const KivAlleleFactoryArgs& args);

// Whether ZOVSQUAREPRECSAMPLESIZE was set when the process started (read once).
bool KivPrecedenceSquareSampleSize();
