// A fixture for tests of maps over integer ranges: ranges, maps over them and key arrays, all
// given back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kiv/map.h"
#include "kiv/ranges.h"
#include "tuple_test_support.h"

class MapFixture : public TupleTest {
protected:
  void TearDown() override {
    for (KivQelObjectArray& a : held_) a.end();
    for (KivMapI* m : maps_) delete m;
    for (KivDataCollectionI* c : owned_) delete c;
    TupleTest::TearDown();
  }
  KivIntRangeI* range(KivInt lb, KivInt ub) {
    auto* r = new (envI()) KivIntRangeI(envI(), lb, ub);
    owned_.push_back(r);
    return r;
  }
  // A complete map over the indexers whose leaves carry the tag.
  KivMapI* mapOf(std::initializer_list<KivDiscreteDataCollectionI*> indexers, std::int32_t tag) {
    KivArray indexSets(env, 0);
    for (KivDiscreteDataCollectionI* c : indexers) indexSets.add(c);
    KivMapI* map = KivMapI::makeFromIndexSets(envI(), indexSets, tag);
    indexSets.end();
    maps_.push_back(map);
    return map;
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(envI(), 0);
    for (const KivQelObject& v : values) array.add(v);
    held_.push_back(array);
    return array;
  }

  std::vector<KivQelObjectArray> held_;
  std::vector<KivMapI*> maps_;
  std::vector<KivDataCollectionI*> owned_;
};
