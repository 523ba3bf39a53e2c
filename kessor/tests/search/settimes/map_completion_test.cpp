// The completion of interval maps by the scheduling search: the candidate a mapping record tries
// first, and models with isomorphisms and multiple spans solved by the default search without a
// goal. Every reported schedule is checked by the test (a one-to-one matching of equal intervals,
// or masters spanning exactly the slaves given to them), and the optimum against an enumeration of
// every start and every mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/element.h"
#include "sched/alternative/sched_link_support.h"
#include "sched/sched_support.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/search/settimes.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Candidate choice of a mapping record

struct MapChoiceCase {
  const char* name;
  std::vector<LinkSpec> masters, slaves;
  // The master that slave 0's record tries first (-1: the record has no choice left).
  std::int64_t expected;
};

LinkSpec mapChoiceSpec(std::int64_t sMin, std::int64_t sMax, std::int64_t length, bool present) {
  return LinkSpec{sMin, sMax, length, length, 0, 100, present ? LinkSpec::Status::Present : LinkSpec::Status::Optional};
}

TEST(MapCompletionChoice, CandidateTriedFirst) {
  const std::vector<MapChoiceCase> cases = {
      // Master 1 can take slave 0 only, master 0 any of the three slaves: the fewest wins.
      {"fewest candidates on the other side",
       {mapChoiceSpec(0, 10, 3, false), mapChoiceSpec(0, 2, 3, false)},
       {mapChoiceSpec(0, 10, 3, true), mapChoiceSpec(8, 10, 3, false), mapChoiceSpec(8, 10, 3, false)},
       1},
      // One slave: both masters have one candidate; master 1 reaches further into the window.
      {"larger overlap",
       {mapChoiceSpec(0, 3, 2, false), mapChoiceSpec(0, 10, 2, false)},
       {mapChoiceSpec(0, 10, 2, true)},
       1},
      {"complete tie keeps the earlier",
       {mapChoiceSpec(0, 10, 2, false), mapChoiceSpec(0, 10, 2, false)},
       {mapChoiceSpec(0, 10, 2, true)},
       0},
      // Master 1 cannot hold slave 0: one candidate left, nothing to choose.
      {"one candidate",
       {mapChoiceSpec(0, 10, 2, false), mapChoiceSpec(20, 30, 2, false)},
       {mapChoiceSpec(0, 10, 2, true)},
       -1},
  };
  for (const MapChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> ms, ss;
    for (const LinkSpec& s : c.masters) ms.push_back(makeLinkInterval(f, s));
    for (const LinkSpec& s : c.slaves) ss.push_back(makeLinkInterval(f, s));
    auto nm = static_cast<std::int64_t>(ms.size()), ns = static_cast<std::int64_t>(ss.size());
    ZovsIntervalMapI* map = f.m.make<ZovsIsomorphicI>(f.s, nm, ns, nm);
    for (std::int64_t i = 0; i < nm; ++i) map->setMaster(i, ms[i]);
    for (std::int64_t i = 0; i < ns; ++i) map->setSlave(i, ss[i]);
    f.m.add(map);
    f.start();
    ZovsIntervalVarI::MapLink* r = ZovsOpenMapLink(ss[0]);
    if (c.expected < 0) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->map, map);
    EXPECT_EQ(r->value, 0);
    EXPECT_EQ(ZovsMapLinkChoices(r), map->getMappingCount(0, false));
    EXPECT_EQ(ZovsChooseMapCandidate(r), c.expected);
  }
}

// Each goal shows its class name without the final letter.
TEST(MapCompletionChoice, GoalTexts) {
  SchedFixture f;
  const std::pair<ZovsMappingGoalKind, const char*> texts[] = {
      {ZovsMappingGoalKind::FixItvMappings, "ZovsFixItvMappings"},
      {ZovsMappingGoalKind::FixItvMapping, "ZovFixItvMapping"},
      {ZovsMappingGoalKind::TryIntervalMapping, "ZovsTryIntervalMapping"},
      {ZovsMappingGoalKind::SetIntervalMapping, "ZovsSetIntervalMapping"},
      {ZovsMappingGoalKind::RemoveIntervalMapping, "ZovsRemoveIntervalMapping"}};
  for (const auto& [kind, text] : texts) {
    std::ostringstream os;
    ZovsMakeMappingGoal(&f.m, kind, nullptr, 1)->display(os);
    EXPECT_EQ(os.str(), text);
  }
  std::ostringstream os;
  ZovsFixItvMappings(f.interval(0, 10, 2, 2, 0, 12))->display(os);
  EXPECT_EQ(os.str(), "ZovsFixItvMappings");
}

// ---------------------------------------------------------------------------------------------
// Models solved by the default search

struct MapTask {
  int size;
  int release;
};

// Masters a[j] (released at their own time, optional when `optionalMasters`, each present one
// costing `cost`[j]) and slaves b[i] (fixed sizes, released, one at a time unless `parallel`, when
// equal placements leave the mapping open once every time is fixed); the objective is the
// sum of the slaves' ends plus the cost of the present masters, and for a multiple span also the
// masters' lengths (a span reaching over idle time costs). An isomorphism matches present masters
// and slaves one to one, a multiple span gives every slave one master which spans its slaves
// exactly; the masters of a multiple span do not overlap.
struct MapModel {
  const char* name;
  bool isomorphism;
  bool optionalMasters;
  std::vector<int> masterRelease;
  std::vector<int> cost;
  std::vector<MapTask> slaves;
  int horizon;
  bool parallel = false;
  // An isomorphism with index variables x[i] naming the master of b[i] (1-based).
  bool indexed = false;
};

std::string mapModelText(const MapModel& k) {
  const std::size_t nm = k.masterRelease.size(), ns = k.slaves.size();
  std::ostringstream os;
  os << "using CP;\n";
  os << "dvar interval a[1.." << nm << "]" << (k.optionalMasters ? " optional" : "") << " in 0.." << k.horizon << ";\n";
  os << "dvar interval b[i in 1.." << ns << "] in 0.." << k.horizon << ";\n";
  if (k.indexed) os << "dvar int x[1.." << ns << "] in 1.." << nm << ";\n";
  os << "minimize ";
  for (std::size_t i = 0; i < ns; ++i) os << (i ? " + " : "") << "endOf(b[" << i + 1 << "])";
  for (std::size_t j = 0; j < nm; ++j) {
    os << " + " << k.cost[j] << " * presenceOf(a[" << j + 1 << "])";
    if (!k.isomorphism) os << " + lengthOf(a[" << j + 1 << "])";
  }
  os << ";\nsubject to {\n";
  for (std::size_t i = 0; i < ns; ++i) {
    os << "  lengthOf(b[" << i + 1 << "]) == " << k.slaves[i].size << ";\n";
    os << "  startOf(b[" << i + 1 << "]) >= " << k.slaves[i].release << ";\n";
  }
  for (std::size_t j = 0; j < nm; ++j)
    os << "  startOf(a[" << j + 1 << "], " << k.horizon << ") >= " << k.masterRelease[j] << ";\n";
  if (!k.parallel) os << "  noOverlap(all(i in 1.." << ns << ") b[i]);\n";
  if (k.indexed) {
    os << "  isomorphism(a, b, x, 0);\n";
  } else if (k.isomorphism) {
    os << "  isomorphism(a, b);\n";
  } else {
    os << "  noOverlap(all(j in 1.." << nm << ") a[j]);\n";
    os << "  multipleSpan(a, b);\n";
  }
  os << "}\n";
  return os.str();
}

struct MapPlaced {
  bool present;
  int start, end;
};

// The objective of a schedule (masters then slaves), -1 when it breaks the model: every slave
// placed as declared and one at a time, masters within their release, and a mapping that
// satisfies the map.
long mapObjective(const MapModel& k, const std::vector<MapPlaced>& a, const std::vector<MapPlaced>& b) {
  const std::size_t nm = a.size(), ns = b.size();
  long value = 0;
  for (std::size_t i = 0; i < ns; ++i) {
    if (!b[i].present || b[i].end - b[i].start != k.slaves[i].size || b[i].start < k.slaves[i].release ||
        b[i].end > k.horizon)
      return -1;
    for (std::size_t q = 0; q < i && !k.parallel; ++q)
      if (b[q].start < b[i].end && b[i].start < b[q].end) return -1;
    value += b[i].end;
  }
  for (std::size_t j = 0; j < nm; ++j) {
    if (!a[j].present) {
      if (!k.optionalMasters) return -1;
      continue;
    }
    if (a[j].start < k.masterRelease[j] || a[j].end > k.horizon || a[j].end < a[j].start) return -1;
    value += k.cost[j];
    if (!k.isomorphism) value += a[j].end - a[j].start;
    if (!k.isomorphism)
      for (std::size_t q = 0; q < j; ++q)
        if (a[q].present && a[q].start < a[j].end && a[j].start < a[q].end) return -1;
  }
  // Some mapping: choice[i] the master of slave i.
  std::vector<std::size_t> choice(ns, 0);
  while (true) {
    bool ok = true;
    std::vector<int> taken(nm, 0), lo(nm, k.horizon + 1), hi(nm, -1);
    for (std::size_t i = 0; i < ns && ok; ++i) {
      const std::size_t j = choice[i];
      ok = a[j].present;
      ++taken[j];
      lo[j] = std::min(lo[j], b[i].start);
      hi[j] = std::max(hi[j], b[i].end);
      if (k.isomorphism) ok = ok && a[j].start == b[i].start && a[j].end == b[i].end;
    }
    for (std::size_t j = 0; j < nm && ok; ++j) {
      if (!a[j].present) continue;
      if (k.isomorphism)
        ok = taken[j] == 1;
      else
        ok = taken[j] > 0 && lo[j] == a[j].start && hi[j] == a[j].end;
    }
    if (ok) return value;
    std::size_t i = 0;
    while (i < ns && ++choice[i] == nm) choice[i++] = 0;
    if (i == ns) return -1;
  }
}

// The least objective over every start of every slave and every mapping (the masters follow from
// the mapping), -1 when there is none.
long mapLeastObjective(const MapModel& k) {
  const std::size_t nm = k.masterRelease.size(), ns = k.slaves.size();
  std::vector<MapPlaced> b(ns);
  std::vector<std::size_t> choice(ns, 0);
  long best = -1;
  auto masters = [&]() {
    // Masters from the mapping; null when a master would take two slaves of an isomorphism.
    std::vector<MapPlaced> a(nm, MapPlaced{false, 0, 0});
    for (std::size_t i = 0; i < ns; ++i) {
      MapPlaced& m = a[choice[i]];
      if (m.present && k.isomorphism) return std::vector<MapPlaced>();
      m = m.present ? MapPlaced{true, std::min(m.start, b[i].start), std::max(m.end, b[i].end)}
                    : MapPlaced{true, b[i].start, b[i].end};
    }
    return a;
  };
  auto placeMappings = [&]() {
    std::fill(choice.begin(), choice.end(), 0);
    while (true) {
      std::vector<MapPlaced> a = masters();
      if (!a.empty()) {
        const long v = mapObjective(k, a, b);
        if (v >= 0 && (best < 0 || v < best)) best = v;
      }
      std::size_t i = 0;
      while (i < ns && ++choice[i] == nm) choice[i++] = 0;
      if (i == ns) return;
    }
  };
  auto rec = [&](auto&& self, std::size_t i) -> void {
    if (i == ns) {
      placeMappings();
      return;
    }
    for (int s = k.slaves[i].release; s + k.slaves[i].size <= k.horizon; ++s) {
      b[i] = MapPlaced{true, s, s + k.slaves[i].size};
      bool clash = false;
      for (std::size_t q = 0; q < i && !clash && !k.parallel; ++q)
        clash = b[q].start < b[i].end && b[i].start < b[q].end;
      if (!clash) self(self, i + 1);
    }
  };
  rec(rec, 0);
  return best;
}

const std::vector<MapModel>& mapModels() {
  static const std::vector<MapModel> models = {
      {"isomorphism, masters released apart", true, false, {0, 4, 1}, {0, 0, 0}, {{2, 0}, {3, 0}, {1, 2}}, 12},
      {"isomorphism, two of three masters", true, true, {2, 0, 5}, {3, 4, 0}, {{2, 0}, {2, 1}}, 12},
      {"isomorphism, costly early master", true, true, {0, 3, 3}, {6, 0, 1}, {{1, 0}, {2, 0}}, 10},
      {"multiple span, two batches", false, true, {0, 3}, {4, 1}, {{2, 0}, {1, 0}, {2, 3}}, 11},
      {"multiple span, one late batch", false, true, {0, 2}, {9, 0}, {{1, 0}, {2, 2}, {1, 0}}, 10},
      {"multiple span, both needed", false, false, {0, 4}, {0, 0}, {{2, 0}, {1, 4}, {1, 0}}, 10},
      {"isomorphism, parallel slaves", true, true, {0, 0, 1}, {3, 1, 0}, {{2, 0}, {2, 0}, {1, 1}}, 8, true},
      {"multiple span, parallel slaves", false, true, {0, 0}, {2, 1}, {{2, 0}, {2, 0}, {3, 1}}, 8, true},
      {"isomorphism with indexes", true, true, {0, 3, 1}, {2, 0, 1}, {{2, 0}, {2, 1}}, 10, true, true},
  };
  return models;
}

class MapCompletion : public QelModelTest {
protected:
  std::vector<MapPlaced> placed(const char* name) {
    model_->clearCaches(false);
    std::vector<MapPlaced> out;
    auto* map = static_cast<KivMapI*>(model_->getElement(name)->asIntervalMap().getImpl());
    for (KivInt o = 0; o < map->getSize(); ++o) {
      KivIntervalVar x(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(o).getPointer()));
      if (!solver()._isPresent(x)) {
        out.push_back(MapPlaced{false, 0, 0});
        continue;
      }
      out.push_back(MapPlaced{true, static_cast<int>(solver()._getStart(x)), static_cast<int>(solver()._getEnd(x))});
    }
    return out;
  }
  // The reported schedule satisfies the model and has the reported objective; its objective.
  long expectFeasible(const MapModel& k) {
    const std::vector<MapPlaced> a = placed("a"), b = placed("b");
    if (k.indexed)
      for (std::size_t i = 0; i < b.size(); ++i) {
        const auto j = static_cast<std::size_t>(solver().getValue(vars("x")[i]) - 1);
        EXPECT_LT(j, a.size()) << "x[" << i + 1 << "]";
        if (j >= a.size()) continue;
        EXPECT_TRUE(a[j].present && a[j].start == b[i].start && a[j].end == b[i].end)
            << "b[" << i + 1 << "] and its master a[" << j + 1 << "]";
      }
    const long v = mapObjective(k, a, b);
    EXPECT_GE(v, 0) << "the reported schedule breaks the model";
    EXPECT_EQ(static_cast<double>(v), solver().getObjValue());
    return v;
  }
  void setUpSearch(int type, int seed) {
    solver().setParameterValue(ZovParamSearchType, type);
    solver().setParameterValue(ZovParamRandomSeed, seed);
  }
};

TEST_F(MapCompletion, OptimumAgainstEnumeration) {
  for (const MapModel& k : mapModels()) {
    const long best = mapLeastObjective(k);
    ASSERT_GT(best, 0) << k.name;
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovValueAuto)})
      for (int seed : {0, 3}) {
        SCOPED_TRACE(testing::Message() << k.name << " type " << type << " seed " << seed << " optimum " << best);
        restart();
        setUpSearch(type, seed);
        extract(mapModelText(k));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(solver().solve());
        EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(solver().getObjValue(), best);
        EXPECT_EQ(expectFeasible(k), best);
      }
  }
}

// Every schedule next() reports is checked, each better than the one before; the last is the
// enumerated optimum.
TEST_F(MapCompletion, NextReportsCheckedSchedules) {
  for (const MapModel& k : mapModels()) {
    const long best = mapLeastObjective(k);
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovValueAuto)}) {
      SCOPED_TRACE(testing::Message() << k.name << " type " << type << " optimum " << best);
      restart();
      setUpSearch(type, 1);
      extract(mapModelText(k));
      if (HasFatalFailure()) return;
      solver().startNewSearch();
      long last = -1;
      int count = 0;
      while (solver().next()) {
        ++count;
        const long v = expectFeasible(k);
        if (last >= 0) {
          EXPECT_LT(v, last);
        }
        last = v;
      }
      solver().endSearch();
      EXPECT_GT(count, 0);
      EXPECT_EQ(last, best);
    }
  }
}

}  // namespace
