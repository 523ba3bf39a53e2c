// Sequence alleles: two intervals of an interval sequence, the second directly after the first
// ("setNext"), somewhere after it ("setBefore"), or the first ranked first ("rankFirst"); and the
// two sequence goals that apply them.
#pragma once

#include <cstdint>

#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivIntervalSequenceVarI;
class KivSequenceAlleleFactoryI;
class ZovsSequenceI;
class ZovKSRGoalI;
struct KivAlleleFactoryArgs;
struct KivEAEncodedSequence;

// The maker of the tree encoding.
KivAlleleFactoryI* KivMakeSequenceFactory(const KivAlleleFactoryArgs& args);

// The goals of the sequence alleles, on the solver heap; both end without a further goal.
ZovKSRGoalI* ZovsSetSequenceBefore(KivCPI* solver, ZovsSequenceI* sequence, ZovsIntervalVarI* first,
                                   ZovsIntervalVarI* second);
ZovKSRGoalI* ZovsSetSequenceNext(KivCPI* solver, ZovsSequenceI* sequence, ZovsIntervalVarI* first,
                                 ZovsIntervalVarI* second);

class KivSequenceAlleleI : public KivAlleleI {
public:
  enum Kind : std::int64_t { SetNext = 0, SetBefore = 1, RankFirst = 2 };
  KivSequenceAlleleI(KivSequenceAlleleFactoryI* factory, std::int64_t sequence, std::int64_t kind, std::int64_t first,
                     std::int64_t second);
  ~KivSequenceAlleleI() override;
  // The kind's name, "(", the sequence, ",", the first position[, ",", the second], ")".
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  bool holds(KivSolutionI*) const override { return true; }
  int getAlleleFlag() const override { return 0; }
  std::int64_t getSequenceCode() const { return sequence_; }
  std::int64_t getKind() const { return kind_; }
  std::int64_t getFirstCode() const { return first_; }
  std::int64_t getSecondCode() const { return second_; }
  // The decoded sequence index and positions.
  std::int64_t getSequenceIndex() const;
  std::int64_t getFirstPosition() const;
  std::int64_t getSecondPosition() const;

private:
  KivSequenceAlleleFactoryI* sequenceFactory() const;
  std::int64_t sequence_;
  std::int64_t kind_;
  std::int64_t first_;
  std::int64_t second_;
};

class KivSequenceAlleleFactoryI : public KivAlleleFactoryI {
public:
  // Over the sequences that hold an interval and are not ordered completely; the intervals give
  // the model interval of each engine one.
  KivSequenceAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                            const KivEAEncodedSequence* sequences, std::int64_t sequenceCount,
                            const KivEAEncodedInterval* intervals, std::int64_t intervalCount);
  ~KivSequenceAlleleFactoryI() override;

  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  // The number of intervals over all encoded sequences.
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(total_); }

  std::int64_t getSequenceCount() const { return sequences_.getSize(); }
  ZovsSequenceI* getSequence(std::int64_t j) const { return sequences_.at(j); }
  const ZovEADoublingArray<ZovsIntervalVarI*>& getIntervals(std::int64_t j) const { return *intervals_.at(j); }
  // The position of a model interval in sequence j, -1 when it is not there.
  std::int64_t positionOf(std::int64_t j, const KivIntervalVarI* interval) const;
  KivAlleleI* makeAllele(std::int64_t sequence, std::int64_t kind, std::int64_t first, std::int64_t second);
  // The code of a position among L: position + L x random(floor(2147483647 / L)) when that
  // quotient is at least 2.
  std::int64_t positionCode(std::int64_t position, std::int64_t length);
  // The code of a position of sequence j other than a's (a's own when the sequence has one interval).
  std::int64_t otherPosition(std::int64_t j, std::int64_t a);

private:
  using Positions = KivBasicHashTable<const KivIntervalVarI*, std::int64_t>;
  using Intervals = ZovEADoublingArray<ZovsIntervalVarI*>;
  // The positions of the solution's order of sequence j, from its first interval following next
  // (the last one included); a missing interval raises the table's exception when strict.
  void orderIn(const KivSolution& solution, std::int64_t j, bool strict, ZovEADoublingArray<std::int64_t>& order) const;
  ZovEADoublingArray<ZovsSequenceI*> sequences_;
  ZovEADoublingArray<KivIntervalSequenceVarI*> models_;
  std::int64_t total_;
  ZovEADoublingArray<Positions*> positions_;
  ZovEADoublingArray<Intervals*> intervals_;
};
