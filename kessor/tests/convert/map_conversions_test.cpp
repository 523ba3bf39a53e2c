// Isomorphisms and multiple spans written in the modelling language, extracted, converted and
// solved: every solution against enumeration.
#include <algorithm>

#include "../extraction/qel/qel_model_support.h"

namespace {

using MapValues = std::vector<KivInt>;

// Two optional masters a[j] and two optional slaves b[i] of size 2 in 0..4; sa, sb their starts
// (-1 when absent).
const char* const MapDeclarations =
    "using CP;\n"
    "dvar interval b[1..2] optional in 0..4 size 2;\n"
    "dvar int sa[1..2] in -1..2;\n"
    "dvar int sb[1..2] in -1..2;\n";
const char* const MapReadings =
    "  forall(i in 1..2) startOf(a[i], -1) == sa[i];\n"
    "  forall(i in 1..2) startOf(b[i], -1) == sb[i];\n";

std::vector<KivInt> mapConversionsPresent(KivInt x, KivInt y) {
  std::vector<KivInt> out;
  if (x >= 0) out.push_back(x);
  if (y >= 0) out.push_back(y);
  std::sort(out.begin(), out.end());
  return out;
}

class MapConversionsTest : public QelModelTest {};

TEST_F(MapConversionsTest, IsomorphismSolvesAsEnumerated) {
  extract(std::string(MapDeclarations) + "dvar interval a[1..2] optional in 0..4 size 2;\nsubject to {\n" +
          MapReadings + "  isomorphism(a, b);\n}\n");
  if (HasFatalFailure()) return;
  // v = (sa1, sa2, sb1, sb2): the present starts are the same on both sides.
  expectSolutions({"sa", "sb"}, enumerate({{-1, 2}, {-1, 2}, {-1, 2}, {-1, 2}}, [](const MapValues& v) {
                    return mapConversionsPresent(v[0], v[1]) == mapConversionsPresent(v[2], v[3]);
                  }));
}

TEST_F(MapConversionsTest, IsomorphismWithIndexesSolvesAsEnumerated) {
  // x[i] names the master of b[i], 0 when b[i] is absent.
  extract(std::string(MapDeclarations) +
          "dvar interval a[1..2] optional in 0..4 size 2;\ndvar int x[1..2] in 0..2;\nsubject to {\n" + MapReadings +
          "  isomorphism(a, b, x, 0);\n}\n");
  if (HasFatalFailure()) return;
  // v = (sa1, sa2, sb1, sb2, x1, x2)
  expectSolutions({"sa", "sb", "x"},
                  enumerate({{-1, 2}, {-1, 2}, {-1, 2}, {-1, 2}, {0, 2}, {0, 2}}, [](const MapValues& v) {
                    bool used[2] = {false, false};
                    for (int i = 0; i < 2; ++i) {
                      KivInt s = v[2 + i], x = v[4 + i];
                      if ((s < 0) != (x == 0)) return false;
                      if (x == 0) continue;
                      if (used[x - 1] || v[x - 1] != s) return false;
                      used[x - 1] = true;
                    }
                    return used[0] == (v[0] >= 0) && used[1] == (v[1] >= 0);
                  }));
}

TEST_F(MapConversionsTest, MultipleSpanSolvesAsEnumerated) {
  // Masters of any length; ea their ends (-1 when absent).
  extract(std::string(MapDeclarations) +
          "dvar interval a[1..2] optional in 0..4;\ndvar int ea[1..2] in -1..4;\nsubject to {\n" + MapReadings +
          "  forall(i in 1..2) endOf(a[i], -1) == ea[i];\n  multipleSpan(a, b);\n}\n");
  if (HasFatalFailure()) return;
  // v = (sa1, sa2, ea1, ea2, sb1, sb2): each present slave goes to a present master, which spans
  // exactly its slaves.
  expectSolutions({"sa", "ea", "sb"},
                  enumerate({{-1, 2}, {-1, 2}, {-1, 4}, {-1, 4}, {-1, 2}, {-1, 2}}, [](const MapValues& v) {
                    for (int j = 0; j < 2; ++j)
                      if ((v[j] < 0) != (v[2 + j] < 0)) return false;
                    for (int choice = 0; choice < 4; ++choice) {
                      bool ok = true;
                      KivInt lo[2] = {99, 99}, hi[2] = {-1, -1};
                      for (int i = 0; i < 2 && ok; ++i) {
                        if (v[4 + i] < 0) continue;
                        int j = choice >> i & 1;
                        ok = v[j] >= 0;
                        lo[j] = std::min(lo[j], v[4 + i]);
                        hi[j] = std::max(hi[j], v[4 + i] + 2);
                      }
                      for (int j = 0; j < 2 && ok; ++j)
                        if (v[j] >= 0) ok = lo[j] == v[j] && hi[j] == v[2 + j];
                      if (ok) return true;
                    }
                    return false;
                  }));
}

TEST_F(MapConversionsTest, IsomorphismOverCollectedScalarsSolvesAsEnumerated) {
  // Each side lists one optional interval twice: both present with the same start, or both absent.
  extract(
      "using CP;\n"
      "dvar interval a optional in 0..4 size 2;\n"
      "dvar interval b optional in 0..4 size 2;\n"
      "dvar int sa in -1..2;\n"
      "dvar int sb in -1..2;\n"
      "subject to {\n"
      "  startOf(a, -1) == sa;\n"
      "  startOf(b, -1) == sb;\n"
      "  isomorphism(all(i in 1..2) a, all(i in 1..2) b);\n}\n");
  if (HasFatalFailure()) return;
  expectSolutions({"sa", "sb"}, enumerate({{-1, 2}, {-1, 2}}, [](const MapValues& v) { return v[0] == v[1]; }));
}

}  // namespace
