// The same models written in the modelling language and through the C++ API of the modelling
// layer (packing, table constraints over one tuple set, strong propagation, remainders and powers
// with a constant): both roads give the solutions of enumeration.
#include "../../modelling_runs.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "qel_model_support.h"

namespace {

using modelling_runs::ModelRun;

// Solutions are compared as plain vectors, so position carries the meaning: names, box, the
// variables created by post and the indices used in accept must all follow one order.
class QelGlobalCounts : public QelModelTest {
protected:
  // The language model's solutions over the named variables and the C++ model's solutions are
  // both the enumeration's (the two boxes hold the same variables in the same order).
  void expectBoth(const std::string& text, const std::vector<const char*>& names,
                  const std::vector<std::pair<KivInt, KivInt>>& box, const std::function<void(ModelRun&)>& post,
                  const std::function<bool(const std::vector<KivInt>&)>& accept) {
    restart();
    extract("using CP;\n" + text);
    // A fatal assertion only leaves the function it occurs in, so the failure has to be checked
    // here before solutions are asked for.
    if (HasFatalFailure()) return;
    const std::set<std::vector<KivInt>> expected = enumerate(box, accept);
    // Guards against a vacuous pass in which the enumeration and both models are all empty.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(solutions(names), expected);
    ModelRun run;
    post(run);
    // Catches a post function that creates its variables in another order or with other bounds
    // than the box.
    EXPECT_EQ(run.boxes, box);
    EXPECT_EQ(run.solve(), expected);
  }
};

TEST_F(QelGlobalCounts, PackingWithAUsedBinCount) {
  // Bins indexed 1 and 2 in the language, 0 and 1 in C++; the items are offered one bin more on
  // each side.
  const KivInt w[] = {2, 3, 1};
  // Reads v as two loads, three item positions and the used count; first is the number of the
  // first bin. With first = 1, {5, 1, 1, 1, 2, 2} is accepted: weights 2 and 3 fill bin 1, weight
  // 1 goes to bin 2, and two bins are used.
  auto accept = [&](const std::vector<KivInt>& v, KivInt first) {
    KivInt load[2] = {0, 0};
    bool used[2] = {false, false};
    for (std::size_t i = 0; i < 3; ++i) {
      const KivInt bin = v[2 + i] - first;
      // Rejects the extra bins on either side before bin is used as an index into the two-element
      // arrays.
      if (bin < 0 || bin > 1) return false;
      load[bin] += w[i];
      used[bin] = true;
    }
    return load[0] == v[0] && load[1] == v[1] && v[5] == used[0] + used[1];
  };
  // expectBoth() does not fit here, because the item domains differ: 0..3 in the language and
  // -1..2 in C++.
  restart();
  extract(
      "using CP;\nint w[1..3] = [2, 3, 1]; dvar int load[1..2] in 0..5; dvar int where[1..3] in 0..3;\n"
      "dvar int used in 0..3;\nsubject to { pack(load, where, w, used); }\n");
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::pair<KivInt, KivInt>> qelBox = {{0, 5}, {0, 5}, {0, 3}, {0, 3}, {0, 3}, {0, 3}};
  const std::set<std::vector<KivInt>> qel = solutions({"load", "where", "used"});
  EXPECT_EQ(qel, enumerate(qelBox, [&](const std::vector<KivInt>& v) { return accept(v, 1); }));
  ModelRun run;
  KivIntVarArray loads = run.array(2, 0, 5);
  KivIntVarArray where = run.array(3, -1, 2);
  KivIntVar used = run.var(0, 3);
  run.model.add(
      KivPack(run.env, ModelRun::exprs(run.env, loads), ModelRun::exprs(run.env, where), run.ints({2, 3, 1}), used));
  const std::set<std::vector<KivInt>> cpp = run.solve();
  EXPECT_EQ(cpp, run.enumerate([&](const std::vector<KivInt>& v) { return accept(v, 0); }));
  // The solution sets differ by the shift of one in the bin numbers, so only their sizes can be
  // compared. Of the 2^3 placements, the two with every item in one bin need load 6, beyond the
  // domain 0..5, which leaves 6.
  EXPECT_EQ(cpp.size(), qel.size());
}

TEST_F(QelGlobalCounts, AllowedAndForbiddenAssignmentsOverOneTupleSet) {
  const std::vector<std::vector<KivInt>> pairs = {{0, 1}, {1, 2}, {2, 0}, {1, 1}};
  auto in = [&](KivInt a, KivInt b) {
    for (const auto& p : pairs)
      if (p[0] == a && p[1] == b) return true;
    return false;
  };
  expectBoth(
      "tuple pair { int a; int b; }\n{pair} T = {<0, 1>, <1, 2>, <2, 0>, <1, 1>};\n"
      "dvar int x in 0..2; dvar int y in 0..2; dvar int z in 0..2;\n"
      "subject to { allowedAssignments(T, x, y); forbiddenAssignments(T, y, z); }\n",
      {"x", "y", "z"}, {{0, 2}, {0, 2}, {0, 2}},
      [&](ModelRun& r) {
        KivIntVarArray x = r.array(3, 0, 2);
        KivIntTupleSet tuples(r.env, 2);
        for (const auto& p : pairs) tuples.add(r.ints({p[0], p[1]}));
        // The picked positions form the tuple in order: (x, y) must be in the set and (y, z) must
        // not. For y = 2, the tuple <2, 0> rules out z = 0 and leaves 1 and 2.
        r.model.add(KivAllowedAssignments(r.env, r.pick(x, {0, 1}), tuples));
        r.model.add(KivForbiddenAssignments(r.env, r.pick(x, {1, 2}), tuples));
      },
      [&](const std::vector<KivInt>& v) { return in(v[0], v[1]) && !in(v[1], v[2]); });
}

TEST_F(QelGlobalCounts, StrongPropagationOverASum) {
  expectBoth(
      "dvar int x[1..3] in 0..3;\nsubject to { x[1] + x[2] == x[3]; strong(x); }\n", {"x"}, {{0, 3}, {0, 3}, {0, 3}},
      [](ModelRun& r) {
        KivIntVarArray x = r.array(3, 0, 3);
        r.model.add(x[0] + x[1] == x[2]);
        // Strong propagation must not change the solutions, so the acceptance test checks the sum
        // alone.
        r.model.add(KivStrong(r.env, x));
      },
      [](const std::vector<KivInt>& v) { return v[0] + v[1] == v[2]; });
}

TEST_F(QelGlobalCounts, RemaindersAndPowersWithAConstant) {
  expectBoth(
      "dvar int x in -5..7; dvar int y in -4..4; dvar int z in -2..4;\n"
      "subject to { x % 3 == 1; 3 % y == 0; 2.5 ^ z <= 7; }\n",
      {"x", "y", "z"}, {{-5, 7}, {-4, 4}, {-2, 4}},
      [](ModelRun& r) {
        KivIntVar x = r.var(-5, 7);
        KivIntVar y = r.var(-4, 4);
        KivIntVar z = r.var(-2, 4);
        r.model.add(x % 3 == 1);
        r.model.add(3 % y == 0);
        r.model.add(KivPower(2.5, z) <= 7);
      },
      [](const std::vector<KivInt>& v) {
        // The remainder takes the sign of the dividend: -5 % 3 is -2, so x is 1, 4 or 7. The test
        // for zero comes first to avoid dividing by it, and y is -3, -1, 1 or 3. As 2.5^2 = 6.25
        // and 2.5^3 = 15.625, z ends at 2.
        return v[0] % 3 == 1 && v[1] != 0 && 3 % v[1] == 0 && std::pow(2.5, static_cast<double>(v[2])) <= 7;
      });
}

}  // namespace
