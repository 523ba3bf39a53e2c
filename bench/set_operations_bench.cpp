// Union, intersection, difference and symmetric difference of two integer sets of n elements each,
// for every result sort kind (10 plain, 11 ascending, 12 descending) and every operand sort kind, at
// three sizes a factor 4 apart: the time per element of each operation followed by one lookup of
// each element of its result, flat (or growing with log n) when the operations merge or hash
// instead of searching. The operands overlap by a third (multiples of 2 and of 3) and are filled in
// a shuffled order; the time of filling is printed too. Each result's size is checked against
// std::set, so that two builds can be compared on their results as well.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/set_algebra.h"
#include "kiv/sort_kind.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using Op = KivDiscreteDataCollectionI* (KivDiscreteDataCollectionI::*)(KivDiscreteDataCollectionI*, int);

struct Operation {
  const char* name;
  Op op;
  std::size_t (*expected)(const std::set<KivInt>&, const std::set<KivInt>&);
};

std::size_t unionSize(const std::set<KivInt>& a, const std::set<KivInt>& b) {
  std::vector<KivInt> out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out.size();
}
std::size_t interSize(const std::set<KivInt>& a, const std::set<KivInt>& b) {
  std::vector<KivInt> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out.size();
}
std::size_t differenceSize(const std::set<KivInt>& a, const std::set<KivInt>& b) {
  std::vector<KivInt> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out.size();
}
std::size_t symDifferenceSize(const std::set<KivInt>& a, const std::set<KivInt>& b) {
  std::vector<KivInt> out;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out.size();
}

const Operation Operations[] = {
    {"union", &KivDiscreteDataCollectionI::makeIntUnion, unionSize},
    {"inter", &KivDiscreteDataCollectionI::makeIntInter, interSize},
    {"diff", &KivDiscreteDataCollectionI::makeIntExclude, differenceSize},
    {"symdiff", &KivDiscreteDataCollectionI::makeIntSymExclude, symDifferenceSize},
};

// A set of the sort kind holding factor * i for i in 0 .. n-1, added in a shuffled order.
KivIntSetI* filled(KivEnv& env, std::int32_t kind, long n, KivInt factor, std::mt19937& random,
                   std::set<KivInt>& reference) {
  std::vector<KivInt> values(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = factor * i;
  std::shuffle(values.begin(), values.end(), random);
  // A sorted set sorts itself at each element added out of order: filled with sorting suspended,
  // it is sorted once at the end.
  KivIntSetI* set = KivIntSet(env, kind).getImpl();
  set->suspendSorting();
  for (KivInt v : values) set->add(v);
  set->resumeSorting(false);
  reference.insert(values.begin(), values.end());
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  const long largest = argc > 1 ? std::atol(argv[1]) : 320000;
  if (largest < 16) {
    std::fprintf(stderr, "usage: %s [largest n >= 16]\n", argv[0]);
    return 2;
  }
  const long sizes[] = {largest / 16, largest / 4, largest};
  const std::int32_t kinds[] = {KivSortKindPlain, KivSortKindAscending, KivSortKindDescending};
  std::mt19937 random(20261228);
  bool allRight = true;
  std::printf("Two integer sets of n elements (multiples of 2 and of 3), filled in a shuffled order; each\n");
  std::printf("operation then one lookup of every element of its result, in ns per operand element.\n");
  std::printf("%-6s %-8s %9s %11s", "result", "operands", "n", "fill");
  for (const Operation& operation : Operations) std::printf(" %10s", operation.name);
  std::printf("\n");
  for (std::int32_t kind : kinds) {
    for (std::int32_t operandKind : kinds) {
      for (long n : sizes) {
        KivEnv env;
        std::set<KivInt> referenceA, referenceB;
        const Clock::time_point fillStart = Clock::now();
        KivOwned<KivIntSetI> a(filled(env, operandKind, n, 2, random, referenceA));
        KivOwned<KivIntSetI> b(filled(env, operandKind, n, 3, random, referenceB));
        const double fill = since(fillStart);
        std::printf("%-6d %-8d %9ld %11.1f", kind, operandKind, n, fill * 1e9 / static_cast<double>(2 * n));
        for (const Operation& operation : Operations) {
          const Clock::time_point start = Clock::now();
          KivOwned<KivDiscreteDataCollectionI> result((a.get()->*operation.op)(b.get(), kind));
          KivInt found = 0;
          for (KivInt i = 0, m = result->getSize(); i < m; ++i)
            found += result->getIndex(result->getIntValue(i)) == i ? 1 : 0;
          const double seconds = since(start);
          const std::size_t expected = operation.expected(referenceA, referenceB);
          if (static_cast<std::size_t>(result->getSize()) != expected || found != result->getSize()) {
            allRight = false;
            std::fprintf(stderr, "kind %d from %d, n %ld, %s: %lld elements (%lld found), expected %zu\n", kind,
                         operandKind, n, operation.name, static_cast<long long>(result->getSize()),
                         static_cast<long long>(found), expected);
          }
          std::printf(" %10.1f", seconds * 1e9 / static_cast<double>(2 * n));
        }
        std::printf("\n");
        std::fflush(stdout);
        a.reset();
        b.reset();
        env.end();
      }
    }
  }
  return allRight ? 0 : 1;
}
