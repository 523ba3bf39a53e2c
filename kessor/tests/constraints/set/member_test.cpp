/*
 * Checks the membership constraints on an integer expression, in their positive, negated and
 * opposite forms. A table of families pairs each way of posting with a predicate that searches the
 * raw list, and one test sends every row through the brute-force harness. Two further tests fix
 * how the list is normalised and what empty or covering lists do at posting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/set/member.h"
#include "zovp/kessor.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// The instance's constants (with repeats and values outside the domains) as the list.
ZovKSRIntArray listOf(ZovManagerI& m, const Instance& i) {
  return ZovKSRIntArray(&m, static_cast<std::int64_t>(i.constants.size()), i.constants.data());
}
// A linear search over the unsorted list, independent of the sorted copy that the constraint
// keeps.
bool listed(std::int64_t v, const Instance& i) {
  return std::find(i.constants.begin(), i.constants.end(), v) != i.constants.end();
}

// Every row declares two variables, though only the sum uses the second.
const Family memberFamilies[] = {
    {"x in list",
     2,
     -3,
     3,
     [](ZovManagerI& m, const Vars& v, const Instance& i) { return Cs{ZovKSRMakeMember(v[0], listOf(m, i))}; },
     [](const Assignment& a, const Instance& i) { return listed(a[0], i); },
     Level::Domain,
     {}},
    {"x not in list",
     2,
     -3,
     3,
     [](ZovManagerI& m, const Vars& v, const Instance& i) { return Cs{ZovKSRMakeNotMember(v[0], listOf(m, i))}; },
     [](const Assignment& a, const Instance& i) { return !listed(a[0], i); },
     Level::Domain,
     {}},
    {"x + y in list",
     2,
     -3,
     3,
     [](ZovManagerI& m, const Vars& v, const Instance& i) {
       return Cs{ZovKSRMakeMember(ZovKSRIntExp::plus(v[0], v[1]), listOf(m, i))};
     },
     [](const Assignment& a, const Instance& i) { return listed(a[0] + a[1], i); },
     Level::None,
     {}},
    {"opposite of x in list",
     2,
     -3,
     3,
     [](ZovManagerI& m, const Vars& v, const Instance& i) {
       // Has the same predicate as the negated form but reaches it through getOpposite.
       return Cs{ZovKSRMakeMember(v[0], listOf(m, i))->getOpposite()};
     },
     [](const Assignment& a, const Instance& i) { return !listed(a[0], i); },
     Level::Domain,
     {}},
};

TEST(MemberTest, MembershipAgreesWithEnumeration) {
  std::uint64_t seed = 41;
  for (const Family& f : memberFamilies) {
    // The first family uses seed 41 here, 42 + 90001 in the next call and 42 in the last.
    brute::check(f, 200, seed++);
    brute::checkEveryWay(f, 8, seed + 90001);
    brute::check(f, 50, seed++, true);
  }
}

TEST(MemberTest, ListIsSortedWithoutRepeats) {
  ZovManagerI m;
  m.leaveEditMode();
  // Unsorted and with 3 twice, so sorting and removal of repeats both show in the result.
  const std::int64_t values[] = {3, 1, 3, 2};
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 9).getImpl();
  auto* c = static_cast<ZovKSRMemberConstraint*>(ZovKSRMakeMember(x, ZovKSRIntArray(&m, 4, values)));
  EXPECT_EQ(std::vector<std::int64_t>(c->getValues().begin(), c->getValues().end()),
            (std::vector<std::int64_t>{1, 2, 3}));
  m.add(c);
  EXPECT_EQ(brute::domainOf(x), (brute::Domain{1, 2, 3}));
  // The typed zero selects the integer overload; a bare 0 could also convert to a pointer.
  ZovKSRIntArray empty = ZovKSRSortedDistinctValues(ZovKSRIntArray(&m, 0, std::int64_t{0}));
  EXPECT_EQ(empty.getSize(), 0);
}

TEST(MemberTest, EmptyListsAndFullLists) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 1, 3).getImpl();
  ZovKSRIntArray none(&m, 0, std::int64_t{0});
  // Forbidding nothing must leave all three values.
  m.add(ZovKSRMakeNotMember(x, none));
  EXPECT_EQ(x->getSize(), 3);
  EXPECT_THROW(m.add(ZovKSRMakeMember(x, none)), ZovKSRFailException);
  const std::int64_t all[] = {1, 2, 3};
  // The list covers x's whole domain, so the constraint is known to be false before it is posted.
  ZovKSRConstraintI* forbid = ZovKSRMakeNotMember(x, ZovKSRIntArray(&m, 3, all));
  EXPECT_TRUE(forbid->isFalse());
  EXPECT_THROW(m.add(forbid), ZovKSRFailException);
}

}  // namespace
