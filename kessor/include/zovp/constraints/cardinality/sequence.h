// The sequence constraint: in every run of width consecutive variables, between lo and hi take a
// value of the list; cards[j] counts the variables equal to values[j]. Posting cuts the sequence into
// windows at every shift, maps each window's variables outside the list onto a value of the window's
// own, and counts per shift with a distribute constraint; level 3 also links windows shifted by one.
#pragma once

#include <cstdint>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/inference_level.h"

class ZovKSRIntVarI;

class ZovKSRSequenceConstraintI : public ZovKSRConstraintWithFilterI {
public:
  // A run of variables [start, start + length) of one shift.
  struct Chunk {
    ZovKSRIntVarArray vars;  // the abstracted variables
    ZovKSRIntVarI* count;    // how many of them take no value of the list
    std::int64_t value;      // the abstract value of the run
    std::int64_t start;
    std::int64_t length;
  };

  ZovKSRSequenceConstraintI(std::int64_t lo, std::int64_t hi, std::int64_t width, ZovKSRIntVarArray vars,
                            ZovKSRIntArray values, ZovKSRIntVarArray cards);
  void post() override;
  void propagate() override {}
  bool useInferenceLevel(std::int32_t level) override;

  // Runs of a shift, after posting.
  std::int64_t getChunkCount(std::int64_t phase) const { return chunkCounts_[phase]; }
  const Chunk& getChunk(std::int64_t phase, std::int64_t k) const { return chunks_[phase][k]; }

private:
  void buildPhase(std::int64_t phase, std::int64_t top);
  Chunk makeChunk(std::int64_t start, std::int64_t length, std::int64_t value, std::int64_t countMin);
  void linkWindows();
  void link(const Chunk& a, const Chunk& b);

  std::int64_t lo_;
  std::int64_t hi_;
  std::int64_t width_;
  ZovKSRIntVarArray vars_;
  ZovKSRIntArray values_;
  ZovKSRIntVarArray cards_;
  Chunk** chunks_;
  ZovKSRIntArray chunkCounts_;
};

// width must be positive and cards as long as values.
ZovKSRConstraintI* ZovKSRMakeSequence(std::int64_t lo, std::int64_t hi, std::int64_t width, ZovKSRIntVarArray vars,
                                      ZovKSRIntArray values, ZovKSRIntVarArray cards, std::int64_t level);
// A new array of vars[start .. start + count - 1].
ZovKSRIntVarArray ZovKSRExtractVars(ZovKSRIntVarArray vars, std::int64_t start, std::int64_t count);
