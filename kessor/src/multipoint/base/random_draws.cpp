/*
 * Finds the random generator belonging to a memory manager or solver, and draws floats, integers,
 * binomial counts, set members and domain values from it. A draw from a set or domain guesses
 * within the bounds until it hits a member if the values are dense enough, and otherwise walks
 * from the smallest one. The work on a given generator is kept apart from the lookup, so callers
 * can pass their own.
 */
#include "zovp/multipoint/base/random_draws.h"

#include <cmath>

#include "kiv/env.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

KivRandomBaseI* solverGenerator(KivCPI* solver) {
  if (!solver) throw KivCP::EmptyHandle("KivCP is an empty handle");
  return solver->getRandom();
}

}  // namespace

// The type of the memory manager tells the way to its generator. Null or another type ends in the
// same empty-handle error as a missing solver.
KivRandomBaseI* KivKSRRandomGenerator(KivGenAlloc* memoryManager) {
  if (memoryManager && memoryManager->isType(KivMadrigoAlloc::GetTypeInfo()))
    return static_cast<KivMadrigoAlloc*>(memoryManager)->getEnv()->getRandom();
  if (memoryManager && memoryManager->isType(ZovCPAlloc::GetTypeInfo()))
    return solverGenerator(static_cast<ZovCPAlloc*>(memoryManager)->getSolver());
  if (memoryManager && memoryManager->isType(ZovReversibleAlloc::GetTypeInfo()))
    return solverGenerator(static_cast<ZovReversibleAlloc*>(memoryManager)->getManager()->getSolver());
  return solverGenerator(nullptr);
}

double KivKSRRandomFloat(KivGenAlloc* memoryManager) { return KivKSRRandomGenerator(memoryManager)->nextDouble(); }

std::int64_t KivKSRRandomInt(KivGenAlloc* memoryManager, std::int64_t n) {
  return KivKSRRandomGenerator(memoryManager)->getInt(n);
}

// Smallest i whose cumulative binomial probability reaches u. For n = 2, p = 0.5, u = 0.6 the sum
// goes from 0.25 to 0.75, so the result is 1.
std::int64_t binomialQuantile(std::int64_t n, double p, double u) {
  // p of 0 or 1 must leave early, as the logarithms below would be infinite.
  if (p == 0.0) return 0;
  if (p == 1.0) return n;
  const double lq = std::log(1.0 - p);
  const double d = std::log(p) - lq;
  double t = static_cast<double>(n) * lq;
  double c = std::exp(t);
  std::int64_t i = 0;
  // The bound on i ends the loop when rounding keeps the sum just below u.
  while (u > c && i < n) {
    ++i;
    // Terms are updated as logarithms, which stay in range where a power for a large n would
    // underflow to 0.
    t += std::log(static_cast<double>(n - i + 1)) - std::log(static_cast<double>(i)) + d;
    c += std::exp(t);
  }
  return i;
}

std::int64_t randomBinomial(KivCPI* solver, double p, std::int64_t n) {
  return binomialQuantile(n, p, solverGenerator(solver)->nextDouble());
}

std::int64_t randomSetMember(const ZovKSRIntSet& set, KivRandomBaseI* generator) {
  const std::int64_t s = set.getSize();
  const std::int64_t lo = set.getMin();
  const std::int64_t hi = set.getMax();
  const double w = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  // Same rule as for the sets above: 3 members in a width of 9 are guessed, in a width of 10
  // walked.
  if (static_cast<double>(s) * static_cast<double>(s) >= w) {
    for (;;) {
      std::int64_t v = lo + static_cast<std::int64_t>(std::floor(generator->nextDouble() * w));
      if (set.contains(v)) return v;
    }
  }
  std::int64_t k = generator->getInt(s);
  ZovKSRIntSetIterator it(set);
  for (std::int64_t i = 0; i < k; ++i) ++it;
  return *it;
}

std::int64_t randomDomainValue(const ZovKSRIntVar& variable, KivRandomBaseI* generator) {
  const std::int64_t s = variable.getSize();
  const std::int64_t lo = variable.getMin();
  const std::int64_t hi = variable.getMax();
  // The unsigned difference is right even when hi - lo overflows a signed value.
  const double span = static_cast<double>(static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo));
  const double ss = static_cast<double>(s);
  if (ss * ss - 1.0 >= span) {
    for (;;) {
      auto offset = static_cast<std::uint64_t>(generator->nextDouble() * (span + 1.0));
      // Adding as unsigned lets an offset beyond the signed maximum wrap to the right value.
      auto v = static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
      if (variable.isInDomain(v)) return v;
    }
  }
  std::int64_t k = generator->getInt(s);
  std::int64_t v = lo;
  for (std::int64_t i = 0; i < k; ++i) v = variable.getNextHigher(v);
  return v;
}

// Draws for the variable behind the expression, with the generator of that variable's solver.
std::int64_t randomDomainValue(const ZovKSRIntExp& expression) {
  ZovKSRIntVarI* var = expression.getImpl()->getIntVar();
  return randomDomainValue(ZovKSRIntVar(var), solverGenerator(var->getManager()->getSolver()));
}
