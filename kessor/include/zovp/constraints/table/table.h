// Table constraints over a closed tuple set, allowed or forbidden tuples, through compact tables of
// reversible bit sets; both reach generalized arc consistency.
#pragma once

#include <cstdint>

#include "zovp/constraints/table/tuple_set.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/vars/int_var.h"

struct ZovValueNumbering;

// Table constraints by a compact table: the tuples that are valid in the current domains form a
// reversible sparse bit set (words trailed once per choice point, the non-zero words kept first in
// an index whose length is trailed), and every (variable, value) pair has the bit set of the
// tuples holding it. A variable's change clears the tuples of its removed values, or keeps those of
// its remaining values when fewer remain than went. Allowed tuples: a value stays while its bit set
// meets the valid tuples (checked first at the word that last met them). Forbidden tuples: a value
// goes when the valid forbidden tuples holding it are as many as the combinations of the other
// domains; values in no forbidden tuple are never numbered. A variable fixed by a change keeps the
// tuples of its value without a walk of what it lost. A variable in several positions is consistent
// position by position: a tuple stays while each position's value is in the domain.
class ZovKSRCompactTableI final : public ZovKSRConstraintI {
public:
  ZovKSRCompactTableI(const ZovTupleSet* set, std::int64_t n, ZovKSRIntVarI* const* vars, bool forbidden);
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRCompactTableI>(); }
  // Demon of variable i: the valid tuples follow its domain, then the constraint runs at the lowest
  // priority.
  void varChanged(std::int64_t i);

private:
  // The bit set of value index k of variable i.
  const std::uint64_t* supports(std::int64_t i, std::int64_t k) const { return supports_[i] + k * words_; }
  // Keeps in the valid tuples those of the mask (keep) or those outside it; fails when no allowed
  // tuple is left.
  void intersect(const std::uint64_t* mask, bool keep);
  // The bits of a value's tuples into the mask (over the non-zero words), first: in place of it.
  void addToMask(const std::uint64_t* bits, bool first);
  // The values of variable i whose tuples are all invalid go (allowed tuples), or whose valid
  // tuples cover the other domains (forbidden tuples).
  void filter(std::int64_t i);
  void filterForbidden();
  // The tuples of the set that fit the domains at posting, without repetitions when forbidden.
  std::int64_t collectTuples(const ZovTupleSet::Tuple** out);

  const ZovTupleSet* set_;
  std::int64_t n_;
  ZovKSRIntVarI* const* vars_;
  std::int64_t forbidden_;
  ZovValueNumbering* numberings_;
  std::int64_t words_;
  ZovRevCell* table_;
  std::int64_t* index_;
  ZovRevCell limit_;
  std::uint64_t** supports_;
  std::int64_t** residues_;
  std::uint64_t* mask_;
  std::int64_t* scratch_;
  std::int64_t* sizes_;
  // Whether the valid tuples changed since the last filtering, and the variable that changed them
  // when only one did (-1 for several): its own values need no check.
  std::int64_t changed_;
  std::int64_t changedVar_;
  std::uint64_t failStamp_;
  std::int64_t initialised_;
};

// Allowed tuples as made: the first propagation narrows every variable to its column's values, then
// adds the compact table. Its opposite is the compact table of the same set's tuples forbidden.
class ZovKSRGACSAllowedCallerCtI final : public ZovKSRConstraintI {
public:
  ZovKSRGACSAllowedCallerCtI(const ZovTupleSet* set, std::int64_t n, ZovKSRIntVarI* const* vars)
      : ZovKSRConstraintI(set->getManager()), set_(set), n_(n), vars_(vars) {}
  void post() override {}
  void propagate() override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRGACSAllowedCallerCtI>(); }

private:
  const ZovTupleSet* set_;
  std::int64_t n_;
  ZovKSRIntVarI* const* vars_;
};

// The table constraint over the variables (their variables for expressions) and a closed tuple set;
// returned unposted. An open set is reported (56), as is a count of variables other than the arity (5).
ZovKSRConstraintI* ZovTableConstraint(const ZovKSRIntVarArray& vars, const ZovTupleSet* set, bool allowed);
ZovKSRConstraintI* ZovTableConstraint(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* vars,
                                      const ZovTupleSet* set, bool allowed);
