// Table constraints over a closed tuple set: allowed tuples (and their negation) through GAC-Schema,
// where every (variable, value) pair keeps one support tuple and a removed value sends the pairs its
// dead supports held looking for new ones; forbidden tuples through a constraint that first checks a
// counting witness and otherwise revises every value against cached supports. Both reach
// generalized arc consistency.
#pragma once

#include <cstdint>

#include "zovp/constraints/table/tuple_set.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/int_var.h"

struct ZovValueNumbering;

// A test over an integer tuple.
class ZovKSRIntPredicateI {
public:
  virtual ~ZovKSRIntPredicateI();
  virtual bool test(const std::int64_t* values) const = 0;
};

// True when the tuple is not in the tuple set.
class ZovKSRGACForbiddenI final : public ZovKSRIntPredicateI {
public:
  explicit ZovKSRGACForbiddenI(const ZovTupleSet* set) : set_(set) {}
  bool test(const std::int64_t* values) const override { return !set_->isIn(values, set_->getArity()); }

private:
  const ZovTupleSet* set_;
};

// Base of the GAC-Schema constraints: the variables, one node per (variable, initial domain value),
// and the support tuples in use. A support stays linked to the pairs it contains while it supports
// any pair; since a support chosen in one state holds in every earlier state, backtracking needs no
// restoration: a pair whose support dies either moves on or loses its value.
class ZovKSRGACSchemaI : public ZovKSRConstraintI {
public:
  struct Support;
  struct Node;
  struct Link {
    Support* owner;
    Node* node;
    Link* next;
    Link* previous;
  };
  struct Node {
    std::int64_t var;
    std::int64_t value;
    // 1 while the value is in the variable's domain (trailed); kept by the demons and the
    // constraint's own removals, so that validity tests read words instead of domains.
    std::int64_t live;
    // The supports in use that contain this pair.
    Link* containing;
    Support* current;
    Node* nextSupported;
    Node* previousSupported;
    std::int64_t pendingRound;
    // Where the subclass's search starts (trailed): what lies before it failed in this state.
    const void* searchStart;
  };
  struct Support {
    const std::int64_t* values;
    // The tuple-set tuple it stands for (allowed form), else null.
    const ZovTupleSet::Tuple* tuple;
    Node* supported;
    Link links[1];
  };

  ZovKSRGACSchemaI(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars);
  void post() override;
  void propagate() override;
  // Demon of variable i: its removed values wait for the next propagation.
  void varChanged(std::int64_t i);
  std::int64_t getArity() const { return n_; }

protected:
  // A tuple of current domain values with position node.var at node.value that the subclass
  // accepts; null when there is none. tuple receives the tuple-set tuple when there is one.
  virtual const std::int64_t* searchSupport(Node* node, const ZovTupleSet::Tuple** tuple) = 0;
  // Whether the subclass's supports need their values copied (they are not tuple-set tuples).
  virtual bool copiesValues() const = 0;
  bool isValid(const std::int64_t* values) const;
  bool isValid(const Support* s) const;
  Node* nodeOf(std::int64_t var, std::int64_t value) const;
  // Removes the node's value from its variable.
  void removeNode(Node* node);
  ZovKSRIntVarI* const* vars_;

private:
  Support* makeSupport(const std::int64_t* values, const ZovTupleSet::Tuple* tuple);
  void freeSupport(Support* s);
  void attach(Node* node, Support* s);
  void detach(Node* node);
  // A valid support of the node: a support in use that contains it, else a new one; null when none.
  Support* findSupport(Node* node);
  // The pairs held by supports containing a removed pair look for new supports.
  void processRemoval(Node* node);
  std::uint64_t supportBytes() const;

  std::int64_t n_;
  ZovValueNumbering* numberings_;
  Node** nodes_;
  Node** pending_;
  // Pending removals of the current propagation; the fail stamp tells when a failure dropped them.
  std::int64_t pendingCount_;
  std::int64_t round_;
  std::uint64_t failStamp_;
  std::int64_t initialised_;
};

// Supports are tuples of the set, searched in the list of tuples holding the node's value.
class ZovKSRGACSAllowedI final : public ZovKSRGACSchemaI {
public:
  ZovKSRGACSAllowedI(const ZovTupleSet* set, std::int64_t n, ZovKSRIntVarI* const* vars)
      : ZovKSRGACSchemaI(set->getManager(), n, vars), set_(set), tupleNodes_(nullptr) {}
  // Also gives every tuple (by its position in the set) the nodes of its values, when the set has
  // positions (its default structures).
  void post() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRGACSAllowedI>(); }

protected:
  const std::int64_t* searchSupport(Node* node, const ZovTupleSet::Tuple** tuple) override;
  bool copiesValues() const override { return false; }

private:
  // Whether every value of the tuple but the one in column skip is in its domain.
  bool isLive(const ZovTupleSet::Tuple* t, std::int64_t skip) const;
  const ZovTupleSet* set_;
  // Per tuple position, arity node pointers (null for a value outside the initial domain).
  Node** tupleNodes_;
};

// Supports are tuples of current domain values that a predicate accepts, found by enumeration.
class ZovKSRGACSPredicateI final : public ZovKSRGACSchemaI {
public:
  ZovKSRGACSPredicateI(ZovManagerI* manager, const ZovKSRIntPredicateI* predicate, std::int64_t n,
                       ZovKSRIntVarI* const* vars);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRGACSPredicateI>(); }

protected:
  const std::int64_t* searchSupport(Node* node, const ZovTupleSet::Tuple** tuple) override;
  bool copiesValues() const override { return true; }

private:
  const ZovKSRIntPredicateI* predicate_;
  std::int64_t* work_;
};

// Allowed tuples as made: the first propagation narrows every variable to its column's values, then
// adds the GAC-Schema constraint. Its opposite is the GAC-Schema constraint of the forbidden
// predicate on the same set.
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

// Forbidden tuples: nothing is pruned while the domains hold more tuples with any one value than
// the set has tuples sharing a value; otherwise each value that occurs in its column needs a
// tuple of domain values outside the set, cached per (variable, value) and checked before reuse.
class ZovKSRForbiddenCtI final : public ZovKSRConstraintI {
public:
  ZovKSRForbiddenCtI(const ZovTupleSet* set, std::int64_t n, ZovKSRIntVarI* const* vars)
      : ZovKSRConstraintI(set->getManager()),
        set_(set),
        vars_(vars),
        n_(n),
        supports_(nullptr),
        supportBase_(nullptr),
        work_(nullptr),
        removals_(nullptr) {}
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRForbiddenCtI>(); }
  // Demon of every variable: the constraint runs again at the lowest priority.
  void wake() { pushLowPriority(); }

private:
  // Whether the domains hold more tuples with any one value than the set has tuples sharing one.
  bool countingWitness() const;
  void revise(std::int64_t i);
  // A tuple of domain values with position i at v that is not in the set, into work_.
  bool enumerate(std::int64_t i, std::int64_t v);
  const ZovTupleSet* set_;
  ZovKSRIntVarI* const* vars_;
  std::int64_t n_;
  // Per variable and column value index, arity + 1 words from supportBase_[variable]: a cached
  // support and a last word that is 1 once the support is set.
  std::int64_t* supports_;
  std::int64_t* supportBase_;
  std::int64_t* work_;
  std::int64_t* removals_;
};

// The table constraint over the variables (their variables for expressions) and a closed tuple set;
// returned unposted. An open set is reported (56), as is a count of variables other than the arity (5).
ZovKSRConstraintI* ZovTableConstraint(const ZovKSRIntVarArray& vars, const ZovTupleSet* set, bool allowed);
ZovKSRConstraintI* ZovTableConstraint(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* vars,
                                      const ZovTupleSet* set, bool allowed);
