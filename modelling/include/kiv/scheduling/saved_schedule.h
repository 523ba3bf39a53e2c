// The saved forms of scheduling objects in a solution: interval variables, sequences (first, last
// and a precedence graph), the environment's scheduling extractable with its precedences, state
// functions (segments) and cumul atoms (a value range). Each starts with a mask word telling which
// parts are stored. The solution operations that add, read and change them are members of
// KivSolution (kiv/solution.h).
#pragma once

#include <iosfwd>

#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/ptr_stack.h"
#include "kiv/scheduling/saved_prec_graph.h"
#include "kiv/solution.h"

// The mask word every scheduling element starts with.
class KivSavedSchedElementI : public KivSolutionElementI {
public:
  KivSavedSchedElementI(KivGenAlloc* memoryManager, KivExtractableI* extractable, KivInt mask)
      : KivSolutionElementI(memoryManager, extractable), mask_(mask) {}
  ~KivSavedSchedElementI() override;

  KivInt getMask() const { return mask_; }
  // Replaces the whole word.
  void setMask(KivInt mask) { mask_ = mask; }

protected:
  // KivCopySolutionException "Extractable differ in copy of KivSolution" (base message "Solution
  // exception", source "../../../src/kivssol") when other saves another extractable.
  void checkSameExtractable(const KivSolutionElementI* other, const char* method, KivInt line) const;

  KivInt mask_;
};

class KivSavedIntervalI : public KivSavedSchedElementI {
public:
  // Mask bits 0-11: the stored parts; bit 12: the search's mark.
  enum : KivInt { PresenceBit = 1, StartBit = 2, EndBit = 4, LengthBit = 8, SizeBit = 16 };
  enum : KivInt { AllParts = 4095, StoredPartsMask = 4095, MarkBit = 4096 };
  // Status: 0 undetermined, 1 present, 2 absent.
  enum : KivInt { Undetermined = 0, Present = 1, Absent = 2 };

  // Status undetermined, every bound at its default.
  KivSavedIntervalI(KivGenAlloc* memoryManager, KivIntervalVarI* interval, KivInt mask);
  ~KivSavedIntervalI() override;

  KivIntervalVarI* getInterval() const { return static_cast<KivIntervalVarI*>(extractable_); }
  KivInt getStatus() const { return status_; }
  bool isPresent() const { return (status_ & Present) != 0; }
  bool isAbsent() const { return (status_ & Absent) != 0; }
  void setPresent() { status_ = Present; }
  void setAbsent() { status_ = Absent; }
  void setUndetermined() { status_ = Undetermined; }
  void setStatus(KivInt status) { status_ = status; }

  KivInt getStartMin() const { return startMin_; }
  KivInt getStartMax() const { return startMax_; }
  KivInt getEndMin() const { return endMin_; }
  KivInt getEndMax() const { return endMax_; }
  KivInt getLengthMin() const { return lengthMin_; }
  KivInt getLengthMax() const { return lengthMax_; }
  KivInt getSizeMin() const { return sizeMin_; }
  KivInt getSizeMax() const { return sizeMax_; }
  void setStart(KivInt v) { startMin_ = startMax_ = v; }
  void setStartMin(KivInt v) { startMin_ = v; }
  void setStartMax(KivInt v) { startMax_ = v; }
  void setEnd(KivInt v) { endMin_ = endMax_ = v; }
  void setEndMin(KivInt v) { endMin_ = v; }
  void setEndMax(KivInt v) { endMax_ = v; }
  void setLength(KivInt min, KivInt max) {
    lengthMin_ = min;
    lengthMax_ = max;
  }
  void setSize(KivInt min, KivInt max) {
    sizeMin_ = min;
    sizeMax_ = max;
  }
  // KivSolution::Exception "KivSolution::getStart - saved domain not bound" (getEnd: "...getEnd...")
  // unless minimum and maximum are equal.
  KivInt getStart() const;
  KivInt getEnd() const;

  bool isMarked() const { return (mask_ & MarkBit) != 0; }
  void mark() { mask_ |= MarkBit; }
  void unmark() { mask_ &= ~MarkBit; }
  // Replaces bits 0-11.
  void setStoredParts(KivInt bits) { mask_ = (mask_ & ~StoredPartsMask) | (bits & StoredPartsMask); }

  // Mask, status and the eight bounds (KivCopySolutionException for another interval).
  void copyFrom(const KivSolutionElementI* other) override;
  // The interval's name (or "KivIntervalVar(" id ")"), then the domain as the interval displays it.
  void display(std::ostream& os) const override;
  // Same interval, same stored parts and, for each stored part, the same values.
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;

private:
  KivInt status_ = Undetermined;
  KivInt startMin_ = KivIntervalMin;
  KivInt startMax_ = KivIntervalMax;
  KivInt endMin_ = KivIntervalMin;
  KivInt endMax_ = KivIntervalMax;
  KivInt lengthMin_ = 0;
  KivInt lengthMax_ = KivIntervalMax;
  KivInt sizeMin_ = 0;
  KivInt sizeMax_ = KivIntervalMax;
};

// The common part of saved schedules and sequences: a precedence graph made on first need.
class KivSavedPrecedencesI : public KivSavedSchedElementI {
public:
  using KivSavedSchedElementI::KivSavedSchedElementI;
  // Destroys the graph.
  ~KivSavedPrecedencesI() override;

  KivSavedPrecGraphI* getGraph() const { return graph_; }
  KivSavedPrecGraphI* ensureGraph();
  bool hasPrecedences() const { return graph_ != nullptr && !graph_->isEmpty(); }
  // Empties the graph (kept for reuse).
  void clearPrecedences();
  // When the node of the interval exists and is not marked: marks it.
  void markInterval(const KivExtractableI* interval);
  // The node of the interval (made when absent) gets the value word.
  void setNodeValue(KivExtractableI* interval, KivInt value);
  // The mask and the value word of every node become value.
  void setGraphValue(KivInt value);
  // The contraction of the graph (nothing without a graph).
  void contract();
  // Writes the arcs of the graph as the displays of schedules and sequences show them; tells
  // whether it wrote anything.
  bool displayArcs(std::ostream& os) const;

protected:
  // Takes the other's graph (a copy), or empties its own when the other has no precedences.
  void copyGraphFrom(const KivSavedPrecedencesI* other);
  // Neither has precedences.
  bool bothWithoutPrecedences(const KivSavedPrecedencesI* other) const;

  KivSavedPrecGraphI* graph_ = nullptr;
};

// The saved environment's scheduling extractable: its precedences.
class KivSavedScheduleI : public KivSavedPrecedencesI {
public:
  KivSavedScheduleI(KivGenAlloc* memoryManager, KivExtractableI* schedule, KivInt mask)
      : KivSavedPrecedencesI(memoryManager, schedule, mask) {}
  ~KivSavedScheduleI() override;

  // Adds an arc of the kind unless the same one exists.
  void addPrecedence(KivExtractableI* before, KivExtractableI* after, KivInt kind);

  // The mask, then the other's graph.
  void copyFrom(const KivSolutionElementI* other) override;
  // "PrecedenceNetwork[" arcs "]".
  void display(std::ostream& os) const override;
  // Same mask, and neither has precedences.
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;
};

// A saved sequence: its first and last intervals and its precedences (next arcs have bit 2).
class KivSavedSequenceI : public KivSavedPrecedencesI {
public:
  // Mask bit 8: first and last are shown.
  enum : KivInt { ShowEndsBit = 0x100 };

  KivSavedSequenceI(KivGenAlloc* memoryManager, KivExtractableI* sequence, KivInt mask)
      : KivSavedPrecedencesI(memoryManager, sequence, mask) {}
  ~KivSavedSequenceI() override;

  KivExtractableI* getFirst() const { return first_; }
  KivExtractableI* getLast() const { return last_; }
  void setFirst(KivExtractableI* interval) { first_ = interval; }
  void setLast(KivExtractableI* interval) { last_ = interval; }
  // An arc of kind 4 (isNext) or 0, without looking for the same arc.
  void addPrecedence(KivExtractableI* before, KivExtractableI* after, bool isNext);
  // The target of the interval's first out-arc marked next, or null.
  KivExtractableI* getNext(const KivExtractableI* interval) const;
  // First and last to null; empties the graph.
  void clear();

  void copyFrom(const KivSolutionElementI* other) override;
  // The sequence's name (or "KivIntervalSequenceVar(" id ")") "[" ... "]".
  void display(std::ostream& os) const override;
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;

private:
  KivExtractableI* first_ = nullptr;
  KivExtractableI* last_ = nullptr;
};

// A saved state function: its segments (value -1 where the function has no state).
class KivSavedStateFunctionI : public KivSavedSchedElementI {
public:
  struct SegmentI {
    KivInt start;
    KivInt end;
    KivInt value;
  };

  KivSavedStateFunctionI(KivGenAlloc* memoryManager, KivExtractableI* function, KivInt mask);
  // Gives every segment and both stacks back.
  ~KivSavedStateFunctionI() override;

  // A segment from the free pool (or a new one) at the end of the current ones.
  void addSegment(KivInt start, KivInt end, KivInt value);
  // The current segments go to the free pool; the complete flag is cleared.
  void clearSegments();
  KivInt getSegmentCount() const { return segments_.getSize(); }
  const SegmentI* getSegment(KivInt i) const { return static_cast<const SegmentI*>(segments_.get(i)); }
  // The cursor over the current segments: first and past-the-end positions.
  const SegmentI* const* begin() const { return reinterpret_cast<const SegmentI* const*>(segments_.getItems()); }
  const SegmentI* const* end() const { return begin() + segments_.getSize(); }
  KivInt getPoolSize() const { return pool_.getSize(); }
  bool isComplete() const { return complete_ != 0; }
  void setComplete(bool complete) { complete_ = complete ? 1 : 0; }

  // The other's segments in order and its complete flag (KivCopySolutionException for another
  // function).
  void copyFrom(const KivSolutionElementI* other) override;
  // The function's name (or "KivStateFunction(" id ")") "[" "(" start ".." end ":" value ")"... "]".
  void display(std::ostream& os) const override;
  // Never equal.
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;

private:
  KivPtrStack segments_;
  KivPtrStack pool_;
  KivInt complete_ = 0;
};

// A saved cumul atom: a value range. Mask bit 10 tells that the range is stored.
class KivSavedAtomI : public KivSavedSchedElementI {
public:
  enum : KivInt { ValueBit = 0x400 };

  KivSavedAtomI(KivGenAlloc* memoryManager, KivExtractableI* atom, KivInt mask)
      : KivSavedSchedElementI(memoryManager, atom, mask) {}
  ~KivSavedAtomI() override;

  KivInt getValueMin() const { return valueMin_; }
  KivInt getValueMax() const { return valueMax_; }
  void setValue(KivInt min, KivInt max) {
    valueMin_ = min;
    valueMax_ = max;
  }

  void copyFrom(const KivSolutionElementI* other) override;
  // The atom's name (or "KivCumulAtom(" id ")") "[" min (".." max) "]".
  void display(std::ostream& os) const override;
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;

private:
  KivInt valueMin_ = 0;
  KivInt valueMax_ = KivIntMax;
};

// Walks the saved interval variables of a solution in its order (only the present ones when
// asked). An empty solution handle raises KivModelException "KivSolution: using empty handle.".
class KivSavedIntervalIterator {
public:
  explicit KivSavedIntervalIterator(const KivSolution& solution, bool presentOnly = false);
  bool ok() const { return node_ != nullptr; }
  KivSavedIntervalIterator& operator++();
  KivSavedIntervalI* getElement() const;
  KivIntervalVarI* operator*() const { return getElement()->getInterval(); }

private:
  void skip();
  KivSolutionElementListI* node_;
  bool presentOnly_;
};
