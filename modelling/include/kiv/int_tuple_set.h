// Sets of integer tuples of one arity (KivIntTupleSetI) and the table constraints over them
// (KivIntTableSetConstraintI): the values of an array of integer expressions form one of the set's
// tuples (allowed assignments) or none of them (forbidden assignments). A tuple set is an
// extractable of its own, so that the solvers convert it once for all the constraints that use it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/types.h"

class KivIntVarArray;

// The tuples sit in a hash table of buckets; each bucket is a chain of entries, the newest at its
// head. A tuple already present is not added again.
class KivIntTupleSetI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivIntTupleSetI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntTupleSetI(KivEnvI* env, KivInt arity, const char* name = nullptr);
  ~KivIntTupleSetI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivInt getArity() const { return arity_; }
  KivInt getCardinality() const { return next_.getSize(); }
  // Adds the tuple (arity values); false when it was there already.
  bool add(const KivInt* values);
  bool contains(const KivInt* values) const;
  // Value k of entry e.
  KivInt getValue(KivInt e, KivInt k) const { return values_[e * arity_ + k]; }

  // Storage order: the buckets in index order, each chain from its head.
  class Iterator {
  public:
    explicit Iterator(const KivIntTupleSetI* set);
    bool ok() const { return entry_ >= 0; }
    // The current entry, whose values getValue gives.
    KivInt operator*() const { return entry_; }
    Iterator& operator++();

  private:
    void settle();
    const KivIntTupleSetI* set_;
    KivInt bucket_ = 0;
    KivInt entry_ = -1;
  };

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivIntTupleSet(" arity ") {" the tuples as "<a, b, ...>" separated by ", " "}".
  void display(std::ostream& os) const override;

private:
  std::uint64_t hashOf(const KivInt* values) const;
  std::uint64_t hashOfEntry(KivInt e) const;
  std::int64_t find(const KivInt* values, std::uint64_t hash) const;
  void rehash(KivInt buckets);

  // On the environment (its end releases them).
  KivInt arity_;
  // Entry values, arity per entry, in the order they were added.
  KivIntArray values_;
  // Next entry of each entry's chain (-1 at the end), and the head entry of each bucket (a power
  // of two of them).
  KivIntArray next_;
  KivIntArray heads_;
};

// An iterator made on an environment over a tuple set's tuples in storage order: it starts on the
// first tuple (index -1 and no tuple when the set is empty) and is exhausted after the last.
// Deleting it returns it to its environment.
class KivIntTupleSetIteratorI : public KivEnvObjectI {
public:
  KivIntTupleSetIteratorI(KivEnvI* env, const KivIntTupleSetI* set);
  ~KivIntTupleSetIteratorI() override;
  static KivIntTupleSetIteratorI* make(KivEnvI* env, const KivIntTupleSetI* set);

  bool ok() const { return walk_.ok(); }
  void next();
  // The current tuple's entry (-1 once exhausted), and its arity values (null once exhausted).
  KivInt getIndex() const { return walk_.ok() ? *walk_ : -1; }
  const KivInt* getTuple() const { return walk_.ok() ? tuple_.data() : nullptr; }
  const KivIntTupleSetI* getTupleSet() const { return set_; }

private:
  void load();
  const KivIntTupleSetI* set_;
  KivIntTupleSetI::Iterator walk_;
  std::vector<KivInt> tuple_;
};

// The variables' values are (compatible) or are not (forbidden) one of the tuple set's tuples.
class KivIntTableSetConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivIntTableSetConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes the array over with one reference on every element once made.
  KivIntTableSetConstraintI(KivEnvI* env, KivArrayI* vars, KivIntTupleSetI* tuples, bool compatible);
  ~KivIntTableSetConstraintI() override;
  KivIntTableSetConstraintI(const KivIntTableSetConstraintI&) = delete;
  KivIntTableSetConstraintI& operator=(const KivIntTableSetConstraintI&) = delete;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivArrayI* getVars() const { return vars_; }
  KivIntTupleSetI* getTupleSet() const { return tuples_; }
  bool isCompatible() const { return compatible_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivAllowedAssignments( " variables ", " tuple set name or id ") " (resp. KivForbiddenAssignments).
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;

private:
  KivArrayI* vars_;
  KivIntTupleSetI* tuples_;
  bool compatible_;
};

// Handle of a tuple set made on an environment.
class KivIntTupleSet : public KivExtractable {
public:
  KivIntTupleSet(KivIntTupleSetI* impl = nullptr) : KivExtractable(impl) {}
  // KivEmptyHandleException for an empty environment; KivWrongUsage "KivIntTupleSet: arity must be
  // positive" for an arity below 1.
  KivIntTupleSet(const KivEnv& env, KivInt arity, const char* name = nullptr);
  KivIntTupleSetI* getImpl() const { return static_cast<KivIntTupleSetI*>(impl_); }
  // KivWrongUsage "KivIntTupleSet::add: tuple size differs from the arity" (resp. "isIn").
  void add(const KivIntArray& tuple) const;
  bool isIn(const KivIntArray& tuple) const;
  KivInt getArity() const;
  KivInt getCardinality() const;
};

// KivEmptyHandleException for an empty environment, array or tuple-set handle; KivArrayError
// "KivAllowedAssignments: empty handle in array" (resp. "KivForbiddenAssignments: ..."); KivWrongUsage
// "KivAllowedAssignments: number of variables differs from the arity" (resp. ...).
KivConstraint KivAllowedAssignments(const KivEnv& env, const KivIntExprArray& vars, const KivIntTupleSet& tuples,
                                    const char* name = nullptr);
KivConstraint KivAllowedAssignments(const KivEnv& env, const KivIntVarArray& vars, const KivIntTupleSet& tuples,
                                    const char* name = nullptr);
KivConstraint KivForbiddenAssignments(const KivEnv& env, const KivIntExprArray& vars, const KivIntTupleSet& tuples,
                                      const char* name = nullptr);
KivConstraint KivForbiddenAssignments(const KivEnv& env, const KivIntVarArray& vars, const KivIntTupleSet& tuples,
                                      const char* name = nullptr);
