// The genes of interval times: a time allele bounds the start or the end of an interval from below
// or from above by a value of the window the interval had when the factory was made.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/multipoint/encoding/encoded_variables.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivSolutionI;

class KivTimeAlleleFactoryI;

class KivTimeAlleleI : public KivAlleleI {
public:
  enum Part : std::int32_t { Start = 0, End = 1 };
  enum Bound : std::int32_t { SetMin = 0, SetMax = 1 };
  KivTimeAlleleI(KivTimeAlleleFactoryI* factory, std::int64_t index, std::int32_t part, std::int32_t bound,
                 std::int64_t valueCode);
  ~KivTimeAlleleI() override;
  // "set_min" or "set_max", "_", "start" or "end", "(", the index, ", ", the value, ")@", the phase
  // and an end of line.
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  bool holds(KivSolutionI*) const override { return true; }
  std::int64_t getPhase() const override;
  std::int64_t getIndex() const { return index_; }
  std::int32_t getPart() const { return part_; }
  std::int32_t getBound() const { return bound_; }
  std::int64_t getValueCode() const { return valueCode_; }
  // The window's minimum plus the code modulo the window's width.
  std::int64_t getValue() const;

private:
  KivTimeAlleleFactoryI* times() const;
  std::int64_t index_;
  std::int32_t part_;
  std::int32_t bound_;
  std::int64_t valueCode_;
};

class KivTimeAlleleFactoryI : public KivAlleleFactoryI {
public:
  struct Window {
    std::int64_t min;
    std::int64_t max;
  };
  // Reads the start and end windows of the intervals.
  KivTimeAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                        const KivEAEncodedInterval* intervals, const std::int64_t* phases, std::int64_t count);
  ~KivTimeAlleleFactoryI() override;
  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  // Through the pool generator over the one solution.
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(count_); }

  // The window of (interval, part) (OutOfBoundOperation outside the intervals).
  const Window& getWindow(std::int64_t index, std::int32_t part) const { return windows_.at(2 * index + part); }
  const KivEAEncodedInterval& getInterval(std::int64_t index) const;
  std::int64_t getPhaseOf(std::int64_t index) const;
  std::int64_t getCount() const { return count_; }
  // The code of value v in the window: (v - min) plus the width times a draw (kept below 2^63).
  std::int64_t codeOf(std::int64_t index, std::int32_t part, std::int64_t value) const;
  // Leaves of alleles drawn from the candidates the solutions agree on, into each of `count` forests.
  void generate(KivSolutionI* const* solutions, std::int64_t solutionCount, ZovEADoublingArray<KivGenomeI*>* forests,
                std::int64_t count, std::int64_t locus);

private:
  std::int64_t count_;
  const KivEAEncodedInterval* intervals_;
  const std::int64_t* phases_;
  ZovEADoublingArray<Window> windows_;
};
