// A linear row lo <= sum of k_i t_i <= hi over the terms of engine expressions, as a constraint
// states it in the current domains (fixed terms become constants). The propagation queue compares
// the rows of constraints that a long propagation keeps waking in turn (each moving a bound by a
// constant step while the other gives the step back, as x + y == 1 and x + y == 2 do), and fails at
// once when they have no common point instead of letting them creep across the domains.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class ZovKSRIntExpI;

class ZovLinearRow {
public:
  // Adds k times the expression: its value when it is fixed, else its own linear terms.
  void add(const ZovKSRIntExpI* e, __int128 k);
  // Adds k times the expression as one term (what an expression without linear terms adds).
  void addTerm(const ZovKSRIntExpI* e, __int128 k);
  void addConstant(__int128 c);
  // The range of the row (both ends included); an unset end bounds nothing.
  void setLower(__int128 lo) {
    lo_ = lo;
    hasLo_ = true;
  }
  void setUpper(__int128 hi) {
    hi_ = hi;
    hasHi_ = true;
  }
  // Gathers the terms (ordered, repeated terms summed, zero factors dropped), divides the factors by
  // their greatest common divisor with the first one positive, and rounds the range inward. False
  // when a factor or the constant grew too large to compare.
  bool normalize();
  // After normalize: whether no integer point satisfies the row.
  bool isEmpty() const;
  // After normalize: whether the rows together have no point in the box of the current bounds of
  // their terms, by the elimination of the terms one after another (pairs of inequalities of
  // opposite signs combined, each combination divided by its factors' greatest common divisor and
  // its bound rounded down, as integer terms allow). Combinations too large to compare, and past a
  // count, are left out, and a system over more than a few dozen terms is not examined: what is
  // left out only weakens the test, never makes it fail a box that holds a point.
  static bool contradict(const std::vector<ZovLinearRow>& rows);

private:
  std::vector<std::pair<const ZovKSRIntExpI*, __int128>> terms_;
  __int128 constant_ = 0;
  __int128 lo_ = 0;
  __int128 hi_ = 0;
  bool hasLo_ = false;
  bool hasHi_ = false;
  bool valid_ = true;
};
