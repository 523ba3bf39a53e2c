// The search over small models of cumul functions whose pulses and steps have fixed heights or heights
// to choose, under a capacity and a level window: whether a schedule exists, and the schedule found,
// against the enumeration of every placement and height, under depth-first search, restarts and two
// workers, at the default and the extended cumul inference levels.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../extraction/qel/qel_model_support.h"
#include "placements.h"
#include "zovp/kernel/parameter_ids.h"

namespace cumul_atoms_search {

using sched_placements::Box;
using sched_placements::Schedule;

constexpr int Horizon = 8;

// Atom kinds: 0 pulse, 1 stepAtStart, 2 stepAtEnd; heights in [low, high].
struct Atom {
  int kind, item, low, high;
};

struct Model {
  std::vector<Box> boxes;
  std::vector<Atom> atoms;
  int capacity;
  bool window;  // alwaysIn(f, from, to, least, capacity)
  int from, to, least;
};

std::string name(int i) { return std::string(1, static_cast<char>('a' + i)); }

std::string text(const Model& m) {
  static const char* const kinds[] = {"pulse", "stepAtStart", "stepAtEnd"};
  std::ostringstream os;
  os << "using CP;\n";
  for (std::size_t i = 0; i < m.boxes.size(); ++i) {
    const Box& b = m.boxes[i];
    os << "dvar interval " << name(static_cast<int>(i)) << (b.optional ? " optional" : "") << " in " << b.from << ".."
       << b.to << " size " << b.size << ";\n";
  }
  os << "cumulFunction f = ";
  for (std::size_t k = 0; k < m.atoms.size(); ++k) {
    const Atom& a = m.atoms[k];
    os << (k ? " + " : "") << kinds[a.kind] << "(" << name(a.item) << ", " << a.low;
    if (a.high != a.low) os << ", " << a.high;
    os << ")";
  }
  os << ";\nsubject to {\n  f <= " << m.capacity << ";\n";
  if (m.window) os << "  alwaysIn(f, " << m.from << ", " << m.to << ", " << m.least << ", " << m.capacity << ");\n";
  os << "}\n";
  return os.str();
}

// Whether some choice of the atoms' heights keeps the level of the schedule within the bounds.
bool heightsFit(const Model& m, const Schedule& x) {
  std::vector<int> h(m.atoms.size());
  std::function<bool(std::size_t)> choose = [&](std::size_t k) {
    if (k < m.atoms.size()) {
      for (h[k] = m.atoms[k].low; h[k] <= m.atoms[k].high; ++h[k])
        if (choose(k + 1)) return true;
      return false;
    }
    for (int t = 0; t <= Horizon; ++t) {
      int level = 0;
      for (std::size_t j = 0; j < m.atoms.size(); ++j) {
        const Atom& a = m.atoms[j];
        const auto& p = x[static_cast<std::size_t>(a.item)];
        if (p.present && ((a.kind == 0 && p.start <= t && t < p.end) || (a.kind == 1 && p.start <= t) ||
                          (a.kind == 2 && p.end <= t)))
          level += h[j];
      }
      if (level > m.capacity) return false;
      if (m.window && m.from <= t && t < m.to && level < m.least) return false;
    }
    return true;
  };
  return choose(0);
}

Model randomModel(std::mt19937& rng) {
  auto in = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  Model m;
  const int n = in(2, 3);
  for (int i = 0; i < n; ++i) {
    Box b;
    b.optional = in(0, 3) == 0;
    b.size = in(1, 2);
    b.from = in(0, 1);
    b.to = in(b.from + b.size, 6);
    m.boxes.push_back(b);
  }
  for (int k = in(2, 3); k > 0; --k) {
    const int low = in(1, 2);
    m.atoms.push_back({in(0, 2), in(0, n - 1), low, in(0, 1) ? low : low + 1});
  }
  m.capacity = in(1, 3);
  m.window = in(0, 1) == 1;
  m.from = in(1, Horizon - 3);
  m.to = m.from + in(1, 2);
  m.least = in(1, 2);
  return m;
}

class CumulAtomsSearch : public QelModelTest {};

struct Setting {
  KivInt type, workers, level;
};

TEST_F(CumulAtomsSearch, SchedulesAgreeWithEnumeration) {
  // The first models are those the search once missed: a step beside a pulse under a capacity that
  // only their order keeps, with fixed heights and with heights to choose, and a pulse of a height to
  // choose that must cover a level window.
  std::vector<Model> models = {
      {{{false, 1, 1, 5}, {false, 1, 0, 6}}, {{0, 0, 2, 2}, {1, 1, 1, 1}}, 2, false, 0, 0, 0},
      {{{false, 1, 1, 5}, {false, 1, 0, 6}}, {{0, 0, 1, 1}, {2, 1, 1, 1}}, 1, false, 0, 0, 0},
      {{{false, 1, 1, 5}, {false, 1, 0, 6}}, {{1, 1, 1, 1}, {0, 0, 2, 2}, {1, 1, 1, 2}}, 3, false, 0, 0, 0},
      {{{false, 1, 1, 5}, {false, 1, 0, 6}}, {{0, 0, 2, 2}, {1, 1, 1, 2}}, 2, false, 0, 0, 0},
      {{{false, 2, 0, 5}}, {{0, 0, 1, 2}}, 2, true, 4, 5, 1},
  };
  std::mt19937 rng(1517);
  while (models.size() < 60) models.push_back(randomModel(rng));
  const Setting settings[] = {{ZovDepthFirst, 1, 0},
                              {ZovRestart, 1, 0},
                              {ZovRestart, 2, 0},
                              {ZovDepthFirst, 1, ZovValueExtended},
                              {ZovRestart, 2, ZovValueExtended}};
  int feasible = 0;
  for (const Model& m : models) {
    const std::string source = text(m);
    const bool exists = sched_placements::anySchedule(m.boxes, [&m](const Schedule& x) { return heightsFit(m, x); });
    feasible += exists;
    for (const Setting& st : settings) {
      SCOPED_TRACE(testing::Message() << source << "type " << st.type << " workers " << st.workers << " level "
                                      << st.level);
      restart();
      extract(source);
      solver().setParameterValue(ZovParamSearchType, static_cast<double>(st.type));
      solver().setParameterValue(ZovParamWorkers, static_cast<double>(st.workers));
      if (st.level) solver().setParameterValue(ZovParamCumulFunctionInferenceLevel, static_cast<double>(st.level));
      const bool found = solver().solve();
      ASSERT_EQ(found, exists);
      if (!found) continue;
      Schedule x(m.boxes.size());
      // The intervals of the atoms (the others are not extracted).
      for (const Atom& a : m.atoms) {
        const auto i = static_cast<std::size_t>(a.item);
        KivIntervalVar v(element<KivIntervalVarI>(name(a.item).c_str()));
        x[i].present = solver()._isPresent(v);
        if (x[i].present) x[i] = {true, static_cast<int>(solver()._getStart(v)), static_cast<int>(solver()._getEnd(v))};
      }
      EXPECT_TRUE(heightsFit(m, x));
    }
  }
  // Both answers occur among the drawn models.
  EXPECT_GT(feasible, 10);
  EXPECT_LT(feasible, static_cast<int>(models.size()));
}

}  // namespace cumul_atoms_search
