// Sum constraints over many terms: building and first propagation, one summand event (constant
// work when the sums are kept incrementally), and one pruning pass over all summands (linear), at two
// sizes. The time per term must stay flat from the small size to the large one.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zovp/constraints/arith/int_sum.h"
#include "zovp/kessor.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Row {
  const char* what;
  std::int64_t n;
  double build, events, pass;
  std::int64_t propagations;
};

// Sum (sum mode on: constraints of at most 1,024 terms) or count (0-1 terms) of n new variables.
Row run(const char* what, std::int64_t n, bool binary) {
  ZovManagerI m;
  m.leaveEditMode();
  m.setSumMode(true);
  std::vector<ZovKSRIntExpI*> terms;
  for (std::int64_t i = 0; i < n; ++i)
    terms.push_back(binary ? static_cast<ZovKSRIntExpI*>(m.make<ZovBinaryVarI>(&m))
                           : m.make<ZovDomainIntVarI>(&m, 0, 1000));
  std::vector<ZovKSRIntExpI*> array = terms;
  auto t0 = std::chrono::steady_clock::now();
  ZovKSRIntExpI* s = ZovKSRIntExp::sum(&m, n, array.data());
  ZovKSRIntVarI* sv = s->getIntVar();
  double build = seconds(t0);
  std::int64_t before = m.getNumberOfPropagations();
  // One event per summand: each raises one minimum (or fixes one 0-1 term to 0).
  t0 = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < n / 2; ++i) {
    if (binary)
      terms[static_cast<std::size_t>(i)]->setValue(0);
    else
      terms[static_cast<std::size_t>(i)]->setMin(1);
  }
  double events = seconds(t0);
  // One bound of the sum that prunes every summand (a slack of 10 against widths of 1,000).
  t0 = std::chrono::steady_clock::now();
  if (binary)
    sv->setMax(0);
  else
    sv->setMax(n / 2 + 10);
  double pass = seconds(t0);
  return Row{what, n, build, events, pass, m.getNumberOfPropagations() - before};
}

}  // namespace

int main() {
  std::printf("%-26s %9s %14s %14s %14s %12s\n", "sum", "terms", "build ns/term", "event ns/term", "pass ns/term",
              "propagations");
  for (bool binary : {false, true})
    for (std::int64_t n : {10000LL, 1000000LL}) {
      Row r = run(binary ? "count of 0-1 terms" : "sum constraint", n, binary);
      std::printf("%-26s %9lld %14.1f %14.1f %14.1f %12lld\n", r.what, static_cast<long long>(r.n),
                  1e9 * r.build / static_cast<double>(r.n), 1e9 * r.events / static_cast<double>(r.n / 2),
                  1e9 * r.pass / static_cast<double>(r.n), static_cast<long long>(r.propagations));
    }
  return 0;
}
