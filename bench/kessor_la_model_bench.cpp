// The La model at three sizes a factor 4 apart (62,500, 250,000 and 10^6 objects): building a model
// of sums and comparisons over variables, resolving and checking every call through the catalog,
// cloning the model and collecting it. Objects per second for each step at each size, and the ratio
// of the time per object at the largest size to the smallest (flat when every step is linear).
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

constexpr std::int64_t Sizes[] = {62500, 250000, 1000000};
constexpr std::size_t SizeCount = sizeof(Sizes) / sizeof(Sizes[0]);

void print(const char* step, const Row (&rows)[SizeCount], double Row::*time) {
  std::printf("%-22s", step);
  for (const Row& row : rows) std::printf(" %14.0f", static_cast<double>(row.objects) / (row.*time));
  const Row& first = rows[0];
  const Row& last = rows[SizeCount - 1];
  double perFirst = first.*time / static_cast<double>(first.objects);
  double perLast = last.*time / static_cast<double>(last.objects);
  std::printf(" %8.2f\n", perLast / perFirst);
}

// The fastest of several runs of each step (more runs at the small sizes, whose steps are short).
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
  Row rows[SizeCount];
  for (std::size_t k = 0; k < SizeCount; ++k) rows[k] = best(Sizes[k]);
  std::printf("La model: objects (calls typed)");
  for (const Row& row : rows)
    std::printf(" %lld (%lld)", static_cast<long long>(row.objects), static_cast<long long>(row.typed));
  std::printf("\n%-22s", "step");
  for (std::int64_t size : Sizes) std::printf(" %9lld obj/s", static_cast<long long>(size));
  std::printf(" %8s\n", "ratio");
  print("build (with typing)", rows, &Row::build);
  print("resolve and check", rows, &Row::resolve);
  print("clone", rows, &Row::clone);
  print("collect", rows, &Row::collect);
  return 0;
}
