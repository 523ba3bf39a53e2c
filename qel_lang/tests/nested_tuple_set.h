// A tuple set with a sub-tuple column, for the tests of sub-tuple cells and nested patterns:
// <int id, <string name, int size> part> {<1, <x, 10>>, <2, <y, 20>>}.
#pragma once

#include <tuple>

#include "kiv/env.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

inline KivTupleSetI* KivTestNestedTupleSet(KivEnvI* env) {
  auto* inner = new (env) KivTupleSchemaI(env, nullptr);
  inner->addSymbolColumn("name");
  inner->addIntColumn("size");
  auto* outer = new (env) KivTupleSchemaI(env, nullptr);
  outer->addIntColumn("id");
  outer->addTupleColumn(inner, "part");
  auto* set = new (env) KivTupleSetI(env, outer);
  for (auto [id, name, size] : {std::tuple<KivInt, const char*, KivInt>{1, "x", 10}, {2, "y", 20}}) {
    auto* row = new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0);
    row->add(KivTupleCell::makeInt(id));
    row->add(KivTupleCell::makeAny(env->makeSymbol(name)));
    row->add(KivTupleCell::makeInt(size));
    set->addCells(row, 1);
    delete row;
  }
  return set;
}
