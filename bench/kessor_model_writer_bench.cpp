// The CP model text writer at three sizes a factor 4 apart (62,500, 250,000 and 10^6 La objects):
// a model of named variables, sums, scalar products and comparisons written as an export and as a
// dump into a stream that counts what it is given and keeps nothing. Megabytes per second of each
// form at each size, side by side, and the ratio of the time per object at the largest size to the
// smallest (flat when the writer is linear).
//
//   kessor_model_writer_bench [smallest]   (default 62500)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"

namespace {

// Counts the characters written and keeps none.
class CountingBuffer : public std::streambuf {
public:
  std::uint64_t count = 0;

protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::uint64_t>(n);
    return n;
  }
};

struct Result {
  std::int64_t objects;
  std::uint64_t bytes[2];
  double seconds[2];
};

// Groups of eight objects: a named variable x_i, the sum x_i + x_(i-1), a constant, the added
// comparison sum >= constant, and every group a scalar product 2*x_i - x_(i-1) over an array of the
// two, with its coefficients, compared with a bound.
Result run(std::int64_t objects) {
  ZovMessageManager diagnostics(nullptr, 2);
  ZovLaModel model(&diagnostics);
  ZovLaObject* previous = model.addIntVar(0, 100, 0, nullptr, "x_0");
  std::string name;
  for (std::int64_t i = 1; model.getNextIndex() + 8 <= objects; ++i) {
    name = "x_" + std::to_string(i);
    ZovLaObject* x = model.addIntVar(0, 100, 0, nullptr, name.c_str());
    ZovLaObject* sum = ZovLaPlus::make(&model, x, previous);
    model.addObject(ZovLaGreaterOrEqual::make(&model, sum, ZovLaConstant::make(&model, static_cast<double>(i % 50))));
    ZovLaObject* pair[2] = {x, previous};
    const std::int64_t coefficients[2] = {2, -1};
    ZovLaScalProd* product = model.makeScalProd(ZovLaIntArray::make(&model, 2, coefficients), model.makeArray(2, pair));
    model.addObject(ZovLaLessOrEqual::make(&model, product, ZovLaConstant::make(&model, 150.0)));
    previous = x;
  }
  Result r{model.getNextIndex(), {0, 0}, {0, 0}};
  // Export (mode 2) and dump (mode 0), each written whole into its counting stream.
  const std::int64_t modes[2] = {2, 0};
  for (int k = 0; k < 2; ++k) {
    CountingBuffer buffer;
    std::ostream os(&buffer);
    auto start = std::chrono::steady_clock::now();
    model.write(os, nullptr, modes[k], 0);
    r.seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.bytes[k] = buffer.count;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t smallest = argc > 1 ? std::atoll(argv[1]) : 62500;
  Result rows[3];
  std::printf("%10s  %10s %10s %9s  %10s %10s %9s\n", "objects", "export MB", "export s", "MB/s", "dump MB", "dump s",
              "MB/s");
  for (int i = 0; i < 3; ++i) {
    rows[i] = run(smallest << (2 * i));
    const Result& r = rows[i];
    std::printf("%10lld", static_cast<long long>(r.objects));
    for (int k = 0; k < 2; ++k) {
      const double mb = static_cast<double>(r.bytes[k]) / 1e6;
      std::printf("  %10.2f %10.3f %9.1f", mb, r.seconds[k], mb / r.seconds[k]);
    }
    std::printf("\n");
  }
  for (int k = 0; k < 2; ++k) {
    const double first = rows[0].seconds[k] / static_cast<double>(rows[0].objects);
    const double last = rows[2].seconds[k] / static_cast<double>(rows[2].objects);
    std::printf("%s: time per object at %lld against %lld: %.2f\n", k == 0 ? "export" : "dump",
                static_cast<long long>(rows[2].objects), static_cast<long long>(rows[0].objects), last / first);
  }
  return 0;
}
