// The La model at two sizes (10^5 and 10^6 objects): building a model of sums and comparisons
// over variables, resolving and checking every call through the catalog, cloning the model and
// collecting it. Objects per second for each step, and the ratio of the time per object between
// the sizes (flat when every step is linear in the objects).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zovp/catalog/catalog_record.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class HeapAllocator : public ZovAllocator {
public:
  void* allocate(std::uint64_t bytes) override { return std::malloc(bytes); }
  void free(void* block, std::uint64_t) override { std::free(block); }
};

struct Row {
  std::int64_t objects;
  double build, resolve, clone, collect;
  std::int64_t typed;
};

// Groups of four objects: a variable x_i, the sum x_i + x_(i-1), a constant and the comparison
// sum >= constant, which is added.
Row run(std::int64_t objects) {
  ZovMessageManager diagnostics(nullptr, 2);
  ZovLaModel model(&diagnostics);
  Row row{};
  auto t0 = std::chrono::steady_clock::now();
  ZovLaObject* previous = model.addIntVar(0, 100);
  for (std::int64_t made = 1; made + 4 <= objects;) {
    ZovLaObject* x = model.addIntVar(0, 100);
    ZovLaObject* sum = ZovLaPlus::make(&model, x, previous);
    ZovLaObject* bound = ZovLaConstant::make(&model, static_cast<double>(made % 50));
    model.addObject(ZovLaGreaterOrEqual::make(&model, sum, bound));
    previous = x;
    made += 4;
  }
  row.build = seconds(t0);
  row.objects = model.getNextIndex();

  t0 = std::chrono::steady_clock::now();
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* object = *it;
    if (object->getArgumentCount() == 0) continue;
    const ZovLaCatalogRecord* record = object->findCatalogRecord();
    if (record && record->checkArguments(*object)) ++row.typed;
  }
  row.resolve = seconds(t0);

  HeapAllocator heap;
  t0 = std::chrono::steady_clock::now();
  ZovLaModel* clone = model.clone(heap);
  row.clone = seconds(t0);

  t0 = std::chrono::steady_clock::now();
  clone->resetMembership();
  row.collect = seconds(t0);
  ZovDeleteLaModel(heap, clone);
  return row;
}

void print(const char* step, double small, double large, std::int64_t n1, std::int64_t n2) {
  double perSmall = small / static_cast<double>(n1);
  double perLarge = large / static_cast<double>(n2);
  std::printf("%-22s %14.0f %14.0f %8.2f\n", step, n1 / small, n2 / large, perLarge / perSmall);
}

// The fastest of several runs of each step (more runs at the small size, whose steps are short).
Row best(std::int64_t objects) {
  Row row = run(objects);
  for (std::int64_t k = 1; k < std::max<std::int64_t>(3, 2000000 / objects); ++k) {
    Row again = run(objects);
    row.build = std::min(row.build, again.build);
    row.resolve = std::min(row.resolve, again.resolve);
    row.clone = std::min(row.clone, again.clone);
    row.collect = std::min(row.collect, again.collect);
  }
  return row;
}

}  // namespace

int main() {
  Row small = best(100000);
  Row large = best(1000000);
  std::printf("La model: %lld and %lld objects (%lld and %lld calls typed)\n", static_cast<long long>(small.objects),
              static_cast<long long>(large.objects), static_cast<long long>(small.typed),
              static_cast<long long>(large.typed));
  std::printf("%-22s %14s %14s %8s\n", "step", "objects/s 1e5", "objects/s 1e6", "ratio");
  print("build (with typing)", small.build, large.build, small.objects, large.objects);
  print("resolve and check", small.resolve, large.resolve, small.objects, large.objects);
  print("clone", small.clone, large.clone, small.objects, large.objects);
  print("collect", small.collect, large.collect, small.objects, large.objects);
  return 0;
}
