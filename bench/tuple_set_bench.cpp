// A tuple set of N tuples (key of two integer fields, one float field): the time of filling it, of
// N lookups by key, and of repeated selects "field1 == v" through the column's value-to-rows index,
// with and without the slicing cache (one condition, which the cache never serves, and two conditions, which it does).
// A select must cost time proportional to the rows it returns, not to the size of the set: the same
// selects are timed on a set ten times smaller with as many rows per value.
// With "deep": the comparison of two unnamed chains of schemas, and the making of a chain of sets
// each referring to the next, at three lengths a factor 4 apart; with "compare", the comparisons
// alone; with "chain" and lengths, the chains of sets of those lengths alone.
// With "lines": overwriting a row (setLine) of a collection nested `depth` levels deep whose deepest
// level refers to a set, at three depths a factor 4 apart, as a plain collection and as a set: the
// time per overwrite and per overwrite and level (flat when an overwrite is linear in the depth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/modelling.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

KivTupleSchemaI* schemaOf(KivEnvI* env) {
  auto* schema = new (env) KivTupleSchemaI(env, nullptr);
  schema->addIntColumn("field1");
  schema->addIntColumn("field2");
  schema->addNumColumn("value");
  schema->setKeyProperty("field1");
  schema->setKeyProperty("field2");
  return schema;
}

// Times `selects` selects cycling over the values of field1 (and, with two conditions, value == the
// value of the tuple (v, 0)).
double timeSelects(KivEnvI* env, KivTupleSetI* set, KivInt values, KivInt selects, bool twoConditions,
                   KivInt& rowsSeen) {
  KivTupleRequestI request(env, set);
  KivIntArray p1(KivEnv(env), 1);
  p1[0] = 0;
  KivTuplePath* field1 = request.addWithoutCopy(p1, KivInt(0), KivRequestEqual);
  KivTuplePath* value = nullptr;
  if (twoConditions) {
    KivIntArray p3(KivEnv(env), 1);
    p3[0] = 2;
    value = request.addGeWithoutCopy(p3, 0.0, KivRequestEqual);
  }
  rowsSeen = 0;
  auto start = std::chrono::steady_clock::now();
  for (KivInt i = 0; i < selects; ++i) {
    KivInt v = (i * 7919) % values;
    field1->setCell(KivTupleCell::makeInt(v));
    if (value) value->setCell(KivTupleCell::makeNum(0.5 * static_cast<double>(v)));
    KivBool owned = 0;
    KivIntArray rows = set->slice(&request, owned);
    rowsSeen += rows.getSize();
    if (owned) rows.end();
  }
  return since(start);
}

void run(KivInt n, KivInt perValue) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  // The slicing cache is switched through the environment's default evaluator.
  KivQelInstallModelEvaluator(e);
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(e);
  if (evaluator == nullptr) {
    std::fprintf(stderr, "no language-runtime evaluator\n");
    return;
  }
  auto* set = new (e) KivTupleSetI(e, schemaOf(e));
  KivInt values = n / perValue;
  auto* cells = new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 3);
  auto start = std::chrono::steady_clock::now();
  for (KivInt i = 0; i < n; ++i) {
    (*cells)[0] = KivTupleCell::makeInt(i % values);
    (*cells)[1] = KivTupleCell::makeInt(i / values);
    (*cells)[2] = KivTupleCell::makeNum(0.5 * static_cast<double>(i));
    set->addCells(cells, 1);
  }
  double fill = since(start);

  auto* key = new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 2);
  KivInt found = 0;
  start = std::chrono::steady_clock::now();
  for (KivInt i = 0; i < n; ++i) {
    KivInt j = (i * 104729) % n;
    (*key)[0] = KivTupleCell::makeInt(j % values);
    (*key)[1] = KivTupleCell::makeInt(j / values);
    found += set->find(key) >= 0 ? 1 : 0;
  }
  double lookups = since(start);

  set->enableSelectIndexesOnColumn();
  const KivInt selects = 10000;
  KivInt rows1 = 0, rows2 = 0;
  // The first select of a column builds its index: timed apart.
  start = std::chrono::steady_clock::now();
  timeSelects(e, set, values, 1, false, rows1);
  timeSelects(e, set, values, 1, true, rows2);
  double firstSelect = since(start);
  double oneOn = timeSelects(e, set, values, selects, false, rows1);
  double twoOn = timeSelects(e, set, values, selects, true, rows2);
  evaluator->setSlicingCache(false);
  double oneOff = timeSelects(e, set, values, selects, false, rows1);
  double twoOff = timeSelects(e, set, values, selects, true, rows2);

  std::printf("tuples %lld (%lld rows per field1 value)\n", static_cast<long long>(n),
              static_cast<long long>(perValue));
  std::printf("  fill                       %8.3f s (%.0f ns per tuple)\n", fill, 1e9 * fill / n);
  std::printf("  %lld lookups by key       %8.3f s (%.0f ns per lookup, %lld found)\n", static_cast<long long>(n),
              lookups, 1e9 * lookups / n, static_cast<long long>(found));
  std::printf("  first selects (index builds) %8.3f s\n", firstSelect);
  std::printf("  %lld selects field1 == v, cache on   %8.4f s (%.2f us each, %lld rows in all)\n",
              static_cast<long long>(selects), oneOn, 1e6 * oneOn / selects, static_cast<long long>(rows1));
  std::printf("  %lld selects field1 == v, cache off  %8.4f s (%.2f us each)\n", static_cast<long long>(selects),
              oneOff, 1e6 * oneOff / selects);
  std::printf("  %lld selects field1 == v and value == x, cache on   %8.4f s (%.2f us each, %lld rows in all)\n",
              static_cast<long long>(selects), twoOn, 1e6 * twoOn / selects, static_cast<long long>(rows2));
  std::printf("  %lld selects field1 == v and value == x, cache off  %8.4f s (%.2f us each)\n",
              static_cast<long long>(selects), twoOff, 1e6 * twoOff / selects);
  delete key;
  delete cells;
  env.end();
}

// Two chains of `depth` levels of unnamed sub-tuple columns over an integer, each level with an
// unnamed integer beside its sub-tuple: each chain against the other, both ways (equal).
void runDeepComparison(int depth) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  auto chain = [&](int levels) {
    auto* schema = new (e) KivTupleSchemaI(e, nullptr);
    schema->addIntColumn(nullptr);
    for (int level = 1; level <= levels; ++level) {
      auto* outer = new (e) KivTupleSchemaI(e, nullptr);
      outer->addTupleColumn(schema, nullptr);
      outer->addIntColumn(nullptr);
      schema = outer;
    }
    return schema;
  };
  KivTupleSchemaI* a = chain(depth);
  KivTupleSchemaI* b = chain(depth);
  const int rounds = 5;
  int equal = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) equal += (*a == *b) + (*b == *a);
  double compare = since(start) / (2 * rounds);
  std::printf("depth %6d: operator== %10.6f s per comparison (%d of %d equal)\n", depth, compare, equal, 2 * rounds);
  // The common case: schemas two levels deep, many times.
  if (depth == 1000) {
    KivTupleSchemaI* x = chain(1);
    KivTupleSchemaI* y = chain(1);
    const int times = 1000000;
    equal = 0;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < times; ++r) equal += (*x == *y);
    std::printf("depth      1: operator== %10.1f ns per comparison (%d of %d equal)\n", 1e9 * since(start) / times,
                equal, times);
  }
  env.end();
}

// A chain of `links` + 1 sets, each over a schema of a key k and a sub-tuple r over the next
// level's schema, r referring to the next set, made from the bottom up (each set's nested
// collections first made over its schema, then replaced by the reference), three tuples each.
void runChainOfSets(int links) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  auto start = std::chrono::steady_clock::now();
  std::vector<KivTupleSchemaI*> schemas(static_cast<std::size_t>(links) + 1);
  for (int i = links; i >= 0; --i) {
    auto* schema = new (e) KivTupleSchemaI(e, nullptr);
    schema->addIntColumn("k");
    if (i < links) schema->addTupleColumn(schemas[static_cast<std::size_t>(i) + 1], "r");
    schema->setKeyProperty("k");
    schemas[static_cast<std::size_t>(i)] = schema;
  }
  double makeSchemas = since(start);
  std::vector<KivTupleSetI*> sets(static_cast<std::size_t>(links) + 1);
  double construct = 0, refer = 0, fill = 0;
  auto* cells = new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 0);
  for (int i = links; i >= 0; --i) {
    start = std::chrono::steady_clock::now();
    auto* set = new (e) KivTupleSetI(e, schemas[static_cast<std::size_t>(i)]);
    construct += since(start);
    start = std::chrono::steady_clock::now();
    if (i < links) {
      KivIntArray column(env, 1, 1);
      KivArray referenced(env, 1);
      referenced[0] = static_cast<KivDataCollectionI*>(sets[static_cast<std::size_t>(i) + 1]);
      set->setTupleReferences(column, referenced);
      column.end();
      referenced.end();
    }
    refer += since(start);
    start = std::chrono::steady_clock::now();
    for (KivInt k = 0; k < 3; ++k) {
      cells->clear();
      cells->add(KivTupleCell::makeInt(k));
      if (i < links) cells->add(KivTupleCell::makeInt((k + 1) % 3));
      set->addCells(cells, 1);
    }
    fill += since(start);
    sets[static_cast<std::size_t>(i)] = set;
  }
  start = std::chrono::steady_clock::now();
  for (auto& set : sets) delete set;
  double end = since(start);
  delete cells;
  std::printf(
      "chain of %6d sets: schemas %8.4f s, sets made %8.4f s, references %8.4f s, filled %8.4f s, "
      "deleted %8.4f s\n",
      links + 1, makeSchemas, construct, refer, fill, end);
  env.end();
}

// A chain of `depth` levels, each of an integer a and a sub-tuple s over the next level's schema;
// the deepest level is an integer a and a sub-tuple r over T's schema (a key k), r referring to T.
// Two rows; row 0 is overwritten `overwrites` times, by turns with two rows of cells.
void runLineUpdates(int depth, bool asSet, int overwrites) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  auto* targetSchema = new (e) KivTupleSchemaI(e, nullptr);
  targetSchema->addIntColumn("k");
  targetSchema->setKeyProperty("k");
  auto* target = new (e) KivTupleSetI(e, targetSchema);
  auto* cells = new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 0);
  for (KivInt k = 0; k < 4; ++k) {
    cells->clear();
    cells->add(KivTupleCell::makeInt(k));
    target->addCells(cells, 1);
  }
  KivTupleSchemaI* schema = nullptr;
  for (int level = depth; level >= 0; --level) {
    auto* outer = new (e) KivTupleSchemaI(e, nullptr);
    outer->addIntColumn("a");
    outer->addTupleColumn(schema ? schema : targetSchema, schema ? "s" : "r");
    schema = outer;
  }
  KivTupleCollectionI* collection = asSet ? new (e) KivTupleSetI(e, schema) : new (e) KivTupleCollectionI(e, schema, 0);
  KivTupleCollectionI* deepest = collection;
  for (int level = 0; level < depth; ++level) deepest = deepest->getTupleColumn(1);
  {
    KivIntArray column(env, 1, 1);
    KivArray referenced(env, 1);
    referenced[0] = static_cast<KivDataCollectionI*>(target);
    deepest->setTupleReferences(column, referenced);
    column.end();
    referenced.end();
  }
  // The cells of a row: the integer of every level, then the key of the referenced tuple.
  auto rowCells = [&](KivTupleCellArrayI* c, KivInt first, KivInt key) {
    c->clear();
    for (int level = 0; level <= depth; ++level) c->add(KivTupleCell::makeInt(first + level));
    c->add(KivTupleCell::makeInt(key));
  };
  for (KivInt row = 0; row < 2; ++row) {
    rowCells(cells, 1000000 * row, row);
    collection->addCells(cells);
  }
  auto* other = new (e->getAllocator()) KivTupleCellArrayI(e->getAllocator(), 0);
  rowCells(cells, 2000000, 2);
  rowCells(other, 3000000, 3);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < overwrites; ++i) {
    KivTupleCellArrayI* c = i % 2 == 0 ? cells : other;
    if (asSet)
      static_cast<KivTupleSetI*>(collection)->setLine(0, c, 1);
    else
      collection->setLine(0, c);
  }
  double overwrite = since(start) / overwrites;
  KivTupleCellArrayI* last = collection->getTupleCells(0);
  const bool right = last->isEqual(overwrites % 2 == 0 ? *other : *cells);
  delete last;
  std::printf("depth %6d %-10s: setLine %10.3f us (%7.2f ns per level)%s\n", depth, asSet ? "set" : "collection",
              1e6 * overwrite, 1e9 * overwrite / (depth + 1), right ? "" : " WRONG ROW");
  std::fflush(stdout);
  delete collection;
  delete other;
  delete cells;
  delete target;
  env.end();
}

}  // namespace

int main(int argc, char** argv) {
  // "lines", and optionally depths: the overwrites alone.
  if (argc > 1 && std::strcmp(argv[1], "lines") == 0) {
    std::vector<int> depths{250, 1000, 4000};
    if (argc > 2) depths.clear();
    for (int k = 2; k < argc; ++k) depths.push_back(std::atoi(argv[k]));
    for (bool asSet : {false, true})
      for (int depth : depths) runLineUpdates(depth, asSet, 100000 / depth);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "deep") == 0) {
    for (int depth : {1000, 4000, 16000}) runDeepComparison(depth);
    for (int links : {1000, 4000, 16000}) runChainOfSets(links);
    return 0;
  }
  // "compare": the comparisons alone.
  if (argc > 1 && std::strcmp(argv[1], "compare") == 0) {
    for (int depth : {1000, 4000, 16000}) runDeepComparison(depth);
    return 0;
  }
  // "chain" and lengths: the chains of sets alone.
  if (argc > 1 && std::strcmp(argv[1], "chain") == 0) {
    for (int k = 2; k < argc; ++k) runChainOfSets(std::atoi(argv[k]));
    return 0;
  }
  run(1000000, 1000);
  run(100000, 1000);
  return 0;
}
