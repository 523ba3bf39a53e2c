// The record of the last branching decision of a search, which the search log shows in its
// "Branch decision" column: six words written by the default search's branching hooks, by the
// comparison-with-constant constraints posted as decisions, by the constraint base for any other
// constraint added as a decision, and reset whenever the engine opens a choice point.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRIntVarI;

struct ZovDecisionRecord {
  // Kinds of decision.
  enum Kind : std::int64_t { Constraint = 0, Equal = 1, NotEqual = 2, AtLeast = 3, AtMost = 5, Object = 7 };
  std::int64_t kind = Equal;
  ZovKSRIntVarI* var = nullptr;
  ZovKSRConstraintI* constraint = nullptr;
  std::int64_t value = 0;
  // Set once the search log has displayed the decision.
  std::int64_t shown = 0;
  const void* object = nullptr;
  // Set by the search log when the search fails under the decision.
  std::int64_t failed = 0;
};

// Kind 1 with every other word cleared: the state of a choice point whose branch has not yet decided.
struct ZovCounterBlock {
  static void init(ZovDecisionRecord& record);
};

struct ZovDecision {
  static void initEq(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value);
  static void initNe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value);
  static void initGe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value);
  static void initLe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value);
  // A variable decision of the given kind (1, 2, 3 or 5).
  static void initVar(ZovDecisionRecord& record, std::int64_t kind, ZovKSRIntVarI* var, std::int64_t value);
  static void initObject(ZovDecisionRecord& record, const void* object);
  // Kind 0; the constraint word is saved on the manager's trail before it is written, so that
  // backtracking gives back the previous one.
  static void initConstraint(ZovManagerI* manager, ZovDecisionRecord& record, ZovKSRConstraintI* constraint);
};
