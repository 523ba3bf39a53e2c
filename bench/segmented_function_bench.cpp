// Segmented functions at scale: a step function of n segments built with setSteps, a
// piecewise-linear one of n segments built with setSlopes, 10^6 evaluations at random points,
// 10^5 range extremes, and the sum of the two functions made by adding the second one segment by
// segment into a copy of the first. Prints the time of each step and its time per segment for
// n = 25 000, 50 000 and 100 000: the per-segment figures stay flat (up to the log factor) when
// the operations are n log n.
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/scheduling/segmented_function.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void run(KivInt n) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr KivInt Evaluations = 1000000;
  constexpr KivInt RangeQueries = 100000;
  KivEnv env;
  KivEnvI* e = env.getImpl();
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> value(-100.0, 100.0);

  KivNumArray x(env, n - 1), v(env, n), points(env, n - 1), slopes(env, n);
  for (KivInt i = 0; i < n - 1; ++i) {
    x[i] = static_cast<double>(10 * (i + 1));
    points[i] = static_cast<double>(10 * (i + 1)) + 5.0;
  }
  for (KivInt i = 0; i < n; ++i) {
    v[i] = value(rng);
    slopes[i] = value(rng) / 10.0;
  }

  auto start = Clock::now();
  KivSegmentedFunctionI* steps = KivSegmentedFunctionI::Make(e, -Inf, Inf, 0.0, "steps");
  steps->setSteps(x, v);
  double buildSteps = secondsSince(start);

  start = Clock::now();
  KivSegmentedFunctionI* linear = KivSegmentedFunctionI::Make(e, -Inf, Inf, 0.0, "linear");
  linear->setSlopes(points, slopes, 0.0, 0.0);
  double buildSlopes = secondsSince(start);

  const double span = static_cast<double>(10 * n);
  std::uniform_real_distribution<double> where(-10.0, span + 10.0);
  start = Clock::now();
  double checksum = 0.0;
  for (KivInt i = 0; i < Evaluations; ++i) checksum += steps->getValue(where(rng)) + linear->getValue(where(rng));
  double evaluate = secondsSince(start);

  std::uniform_real_distribution<double> width(0.0, 200.0);
  start = Clock::now();
  for (KivInt i = 0; i < RangeQueries; ++i) {
    double a = where(rng);
    checksum += steps->getMax(a, a + width(rng)) - steps->getMin(a, a + width(rng));
  }
  double extremes = secondsSince(start);

  start = Clock::now();
  auto* sum = static_cast<KivSegmentedFunctionI*>(steps->copy());
  for (KivSegment* seg = linear->getFirstSegment(); !linear->isTail(seg); seg = KivSegmentedFunctionI::Next(seg)) {
    // The head holds its value at its end, as addValue takes it for a piece from -infinity.
    sum->addValue(seg->key, KivSegmentedFunctionI::GetEnd(seg), seg->value, seg->slope);
  }
  double combine = secondsSince(start);
  KivInt combined = sum->getSize() + 1;
  for (double p = 0.0; p < span; p += span / 1000.0)
    checksum += sum->getValue(p) - steps->getValue(p) - linear->getValue(p);

  const double perSegment = 1e9 / static_cast<double>(n);
  std::printf("n=%7lld  build steps %7.3f s (%6.0f ns/seg)  build slopes %7.3f s (%6.0f ns/seg)\n",
              static_cast<long long>(n), buildSteps, buildSteps * perSegment, buildSlopes, buildSlopes * perSegment);
  std::printf("           %lld evaluations %7.3f s (%6.0f ns each)  %lld max+min %7.3f s\n",
              static_cast<long long>(2 * Evaluations), evaluate, evaluate * 1e9 / (2.0 * Evaluations),
              static_cast<long long>(RangeQueries), extremes);
  std::printf("           combine %7.3f s (%6.0f ns/seg) -> %lld segments  (checksum %.3f)\n", combine,
              combine * perSegment, static_cast<long long>(combined), checksum);
  delete sum;
  delete linear;
  delete steps;
  env.end();
}

}  // namespace

int main() {
  for (KivInt n : {25000, 50000, 100000}) run(n);
  return 0;
}
