// The simplifier's rule of isomorphisms: the presence counts of the two sets decide presences,
// pairs and infeasibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

// The states a row sets and expects. make turns them into two flags, must be present and may be
// present: IsoP gives true/true, IsoO false/true, IsoA false/false; the status lambda maps an
// interval back after the run.
enum IsoStatus { IsoP, IsoO, IsoA };  // present, optional, absent

TEST(SimplifierIsomorphism, PresenceCountsDecide) {
  struct Row {
    const char* what;
    std::vector<IsoStatus> set1, set2;
    bool consistent;
    std::vector<IsoStatus> after1, after2;
    bool gone;  // the constraint was replaced
  };
  // Present intervals need a partner in the other set, so counts decide. With two optional masters
  // and slaves P, P, O, both masters are needed and become present, and the third slave has no
  // partner left and becomes absent. With masters P, O and slaves A, O, one slave is possible: it
  // goes to the present master, and the other master becomes absent.
  const Row rows[] = {
      {"three present masters make three slaves present",
       {IsoP, IsoP, IsoP},
       {IsoO, IsoO, IsoO},
       true,
       {IsoP, IsoP, IsoP},
       {IsoP, IsoP, IsoP},
       false},
      {"more present slaves than possible masters", {IsoO}, {IsoP, IsoP}, false, {}, {}, false},
      {"no possible slave", {IsoO, IsoO}, {IsoA, IsoA}, true, {IsoA, IsoA}, {IsoA, IsoA}, true},
      {"no possible master", {IsoA}, {IsoO, IsoO}, true, {IsoA}, {IsoA, IsoA}, true},
      {"one pair", {IsoP, IsoO}, {IsoA, IsoO}, true, {IsoP, IsoA}, {IsoA, IsoP}, true},
      {"as many present slaves as possible masters",
       {IsoO, IsoO},
       {IsoP, IsoP, IsoO},
       true,
       {IsoP, IsoP},
       {IsoP, IsoP, IsoA},
       false},
      {"nothing decided", {IsoO, IsoO}, {IsoO, IsoO}, true, {IsoO, IsoO}, {IsoO, IsoO}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PresolveWorld w;
    auto make = [&](IsoStatus s, const std::string& name) {
      return ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, s == IsoP, s != IsoA, nullptr, 100,
                                    name.c_str());
    };
    std::vector<ZovLaObject*> one, two;
    for (std::size_t i = 0; i < r.set1.size(); ++i) one.push_back(make(r.set1[i], "m" + std::to_string(i)));
    for (std::size_t i = 0; i < r.set2.size(); ++i) two.push_back(make(r.set2[i], "s" + std::to_string(i)));
    // The sizes come from the vectors, so a row may give sets of different lengths; the last
    // argument repeats the size of the first set.
    auto* iso = ZovLaIntervalMapConstraint::make(
        &w.m, 1, ZovLaIntervalVarArray::make(&w.m, static_cast<std::int64_t>(one.size()), one.data()),
        ZovLaIntervalVarArray::make(&w.m, static_cast<std::int64_t>(two.size()), two.data()), nullptr,
        static_cast<std::int64_t>(one.size()));
    w.add(iso);
    w.run<ZovLaSimplifier>();
    EXPECT_EQ(w.m.isConsistent(), r.consistent);
    // A row that ends infeasible leaves after1 and after2 empty, as there are no presences to
    // compare.
    if (!r.consistent) continue;
    auto status = [](ZovLaObject* x) {
      auto* v = static_cast<ZovLaIntervalVar*>(x);
      return v->isPresent() ? IsoP : v->isAbsent() ? IsoA : IsoO;
    };
    for (std::size_t i = 0; i < r.after1.size(); ++i) EXPECT_EQ(status(one[i]), r.after1[i]) << "m" << i;
    for (std::size_t i = 0; i < r.after2.size(); ++i) EXPECT_EQ(status(two[i]), r.after2[i]) << "s" << i;
    // The constraint is looked up by its op code among the added objects, since a rule may have
    // put something else in its place.
    bool found = false;
    for (ZovLaModel::AddedObjectIterator it(w.m); it.ok(); ++it)
      found = found || (*it)->getOpCode() == ZovLaOp_IntervalMapConstraint;
    EXPECT_EQ(found, !r.gone);
  }
}

}  // namespace
