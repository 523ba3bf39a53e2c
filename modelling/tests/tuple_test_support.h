// Helpers of the tuple-set tests: an environment per test, cell arrays written inline, texts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "modelling_test_support.h"

// A fresh environment for each test, ended afterwards.
class TupleTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnvI* envI() const { return env.getImpl(); }

  // One cell given inline: an integer, a number, a text (a symbol of the environment) or an object.
  struct In {
    In(int v) : cell(KivTupleCell::makeInt(v)) {}
    In(KivInt v) : cell(KivTupleCell::makeInt(v)) {}
    In(double v) : cell(KivTupleCell::makeNum(v)) {}
    In(const char* text) : text(text) {}
    In(void* object) : cell(KivTupleCell::makeAny(object)) {}
    KivTupleCell cell{0, 0};
    const char* text = nullptr;
  };

  // A new cell array (owned by the caller) in this environment.
  KivTupleCellArrayI* cells(std::initializer_list<In> values) const {
    auto* array = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 0);
    for (const In& v : values) array->add(v.text ? KivTupleCell::makeAny(envI()->makeSymbol(v.text)) : v.cell);
    return array;
  }

  // A new cell array (owned by the caller) of integer cells with the values given, in order.
  KivTupleCellArrayI* intCells(const std::vector<KivInt>& values) const {
    KivTupleCellArrayI* array = cells({});
    for (KivInt v : values) array->add(KivTupleCell::makeInt(v));
    return array;
  }

  KivSymbolI* sym(const char* text) const { return envI()->makeSymbol(text); }

  // Adds the cells to a set with the key check and returns the row (the cells are destroyed).
  KivInt add(KivTupleSetI* set, std::initializer_list<In> values, KivBool check = 1) const {
    KivTupleCellArrayI* c = cells(values);
    KivInt row;
    try {
      row = set->addCells(c, check);
    } catch (...) {
      delete c;
      throw;
    }
    delete c;
    return row;
  }

  // The row found for the cells, or -1 (the cells are destroyed).
  KivInt find(KivTupleCollectionI* set, std::initializer_list<In> values) const {
    KivTupleCellArrayI* c = cells(values);
    KivInt row;
    try {
      row = set->find(c);
    } catch (...) {
      delete c;
      throw;
    }
    delete c;
    return row;
  }

  KivEnv env;
};

// What an object writes on a stream through its display operation.
template <class T>
std::string shown(const T& object) {
  return displayed(object);
}

// The message of the exception the statement raises (fails when it raises none of that type).
