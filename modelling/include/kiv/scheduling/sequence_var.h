// Sequence variables: an order, decided by the solver, over the present intervals of an array;
// each interval carries an integer type.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/extractable.h"

class KivIntervalVarI;

// Root of sequence-valued expressions.
class KivIntervalSequenceExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivIntervalSequenceExprI)
public:
  explicit KivIntervalSequenceExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivIntervalSequenceExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override = 0;
  void display(std::ostream& os) const override = 0;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
};

class KivIntervalSequenceVarI : public KivIntervalSequenceExprI {
  KIV_RTTI_DECLARE(KivIntervalSequenceVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Own copies of the arrays (none for an empty handle); types[i] is the type of intervals[i].
  KivIntervalSequenceVarI(KivEnvI* env, const KivExtractableArray& intervals, const KivIntArray& types,
                          const char* name = nullptr);
  // The same with a creation flag (1 for sequences made by the model generation).
  KivIntervalSequenceVarI(KivEnvI* env, const KivExtractableArray& intervals, const KivIntArray& types,
                          KivInt creationFlag, const char* name);
  ~KivIntervalSequenceVarI() override;

  const KivExtractableArray& getIntervals() const { return intervals_; }
  const KivIntArray& getTypes() const { return types_; }
  KivInt getCreationFlag() const { return creationFlag_; }
  KivInt getSize() const { return intervals_.isEmpty() ? 0 : intervals_.getSize(); }
  // The interval at position i (no check).
  KivExtractableI* getInterval(KivInt i) const { return intervals_.getPointer(i); }
  // The first position holding the interval, -1 when it is not in the sequence.
  KivInt getIndexOf(const KivExtractableI* interval) const;
  // The type of the first position holding the interval; -1 when it is not in the sequence (or
  // the sequence has no types).
  KivInt getTypeOf(const KivExtractableI* interval) const;
  // Removes the first position holding the interval with its type, after a change of kind 2 with
  // the interval as object; nothing when it is not in the sequence.
  void removeInterval(KivExtractableI* interval);

  // Intervals that are gone leave the sequence with their types (no change record); the sequence
  // itself stays.
  void endIfUsingMarked() override;
  // Over the copies of the intervals, with the same types, unnamed, creation flag 0.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // begin, the intervals array, end.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name (or "KivIntervalSequenceVar") "[{" intervals by name or display, separated by ", " "}]".
  void display(std::ostream& os) const override;

private:
  KivExtractableArray intervals_;
  KivIntArray types_;
  KivInt creationFlag_;
};

class KivIntervalSequenceVar : public KivExtractable {
public:
  KivIntervalSequenceVar(KivIntervalSequenceVarI* impl = nullptr) : KivExtractable(impl) {}
  KivIntervalSequenceVar(const KivEnv& env, const KivExtractableArray& intervals, const KivIntArray& types,
                         const char* name = nullptr);
  KivIntervalSequenceVarI* getImpl() const { return static_cast<KivIntervalSequenceVarI*>(impl_); }
};
