// Alternatives, spans, synchronizations, the alternative expression and the choice written in the
// modelling language, extracted, converted and solved: every solution against enumeration.
#include <algorithm>

#include "../extraction/qel/qel_model_support.h"

namespace {

using Values = std::vector<KivInt>;

// Three optional intervals t[i] of sizes d in windows [lo, 8], a master m in [0, 10]; the model reads
// the master's start s and end e and the presences p[i]; solutions are (s, e, p1, p2, p3).
constexpr KivInt Sizes[3] = {2, 3, 1};
constexpr KivInt Lows[3] = {0, 2, 5};
const char* const Declarations =
    "using CP;\n"
    "int d[1..3] = [2, 3, 1];\n"
    "int lo[1..3] = [0, 2, 5];\n"
    "dvar interval m optional in 0..10;\n"
    "dvar interval t[i in 1..3] optional in lo[i]..8 size d[i];\n"
    "dvar int s in -1..8;\n"
    "dvar int e in -1..10;\n"
    "dvar int p[1..3] in 0..1;\n"
    "dvar int pm in 0..1;\n";
const char* const Readings =
    "  startOf(m, -1) == s; endOf(m, -1) == e; presenceOf(m) == pm;\n"
    "  forall(i in 1..3) presenceOf(t[i]) == p[i];\n";

bool fits(int i, KivInt start) { return start >= Lows[i] && start + Sizes[i] <= 8; }

struct ConversionCase {
  const char* what;
  const char* constraints;
  // v = (s, e, pm, p1, p2, p3)
  bool (*accept)(const Values& v);
};

bool masterReadings(const Values& v) { return v[2] == 1 ? v[0] >= 0 && v[1] >= v[0] : v[0] == -1 && v[1] == -1; }

// K present members when the master is present (none when it is absent), with its start and end.
template <int K>
bool acceptAlternative(const Values& v) {
  if (!masterReadings(v)) return false;
  int present = 0;
  for (int i = 0; i < 3; ++i) {
    if (!v[3 + i]) continue;
    ++present;
    if (!fits(i, v[0]) || v[1] != v[0] + Sizes[i]) return false;
  }
  return v[2] ? present == K : present == 0;
}

const ConversionCase Cases[] = {
    {"Alternative", "  alternative(m, all(i in 1..3) t[i]);\n", &acceptAlternative<1>},
    {"AlternativeOfTwo", "  alternative(m, all(i in 1..3) t[i], 2);\n", &acceptAlternative<2>},
    // The weighted presences of the members become an alternative expression in presolve.
    {"WeightedPresencesOfTheMembers",
     "  alternative(m, all(i in 1..3) t[i]);\n  sum(i in 1..3) d[i] * presenceOf(t[i]) == e - s;\n",
     &acceptAlternative<1>},
};

class AlternativeConversionsTest : public QelModelTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(AlternativeConversionsTest, SolutionsAgreeWithEnumeration) {
  const ConversionCase& c = GetParam();
  const std::string text = std::string(Declarations) + "subject to {\n" + Readings + c.constraints + "}\n";
  extract(text);
  if (HasFatalFailure()) return;
  EXPECT_EQ(solutions({"s", "e", "pm", "p"}), enumerate({{-1, 8}, {-1, 10}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, c.accept))
      << text;
}

INSTANTIATE_TEST_SUITE_P(Models, AlternativeConversionsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.what); });

// Spans and synchronizations whose present members all start at s; the starts st[i] (-1 when
// absent) are read too. Solutions are (s, e, pm, p1, p2, p3, st1, st2, st3), generated from the
// master's start and the set of present members.
std::set<Values> pinnedSolutions(bool span) {
  std::set<Values> found{{-1, -1, 0, 0, 0, 0, -1, -1, -1}};
  for (KivInt s = 0; s <= 8; ++s)
    for (int mask = 0; mask < 8; ++mask) {
      bool ok = true;
      KivInt end = -1;
      std::vector<KivInt> ends;
      for (int i = 0; i < 3; ++i)
        if (mask >> i & 1) {
          ok = ok && fits(i, s);
          end = std::max(end, s + Sizes[i]);
          ends.push_back(s + Sizes[i]);
        }
      if (!ok) continue;
      auto row = [&](KivInt e) {
        Values v{s, e, 1};
        for (int i = 0; i < 3; ++i) v.push_back(mask >> i & 1);
        for (int i = 0; i < 3; ++i) v.push_back(mask >> i & 1 ? s : -1);
        found.insert(v);
      };
      if (span) {
        if (mask) row(end);
      } else if (std::all_of(ends.begin(), ends.end(), [&](KivInt x) { return x == end; })) {
        // The master's length is free: without members any end from s to 10.
        if (mask)
          row(end);
        else
          for (KivInt e = s; e <= 10; ++e) row(e);
      }
    }
  return found;
}

class PinnedMembersTest : public QelModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PinnedMembersTest, SolutionsAgreeWithEnumeration) {
  const bool span = GetParam();
  const std::string text = std::string(Declarations) + "dvar int st[1..3] in -1..8;\nsubject to {\n" + Readings +
                           (span ? "  span(m, all(i in 1..3) t[i]);\n" : "  synchronize(m, all(i in 1..3) t[i]);\n") +
                           "  forall(i in 1..3) startOf(t[i], -1) == st[i];\n"
                           "  forall(i in 1..3) presenceOf(t[i]) => (startOf(t[i]) == s);\n}\n";
  extract(text);
  if (HasFatalFailure()) return;
  EXPECT_EQ(solutions({"s", "e", "pm", "p", "st"}), pinnedSolutions(span)) << text;
}

INSTANTIATE_TEST_SUITE_P(Models, PinnedMembersTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Span" : "Synchronize"); });

}  // namespace
