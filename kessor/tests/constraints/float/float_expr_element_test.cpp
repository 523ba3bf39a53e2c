#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_expr_element.h"
#include "zovp/kernel/manager.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// The items: the float views of the variables 1 to 3, then the constant 1.5, which no integer meets.
constexpr int ItemCount = 4;
ZovKSRFloatExpI** itemsOf(ZovManagerI& m, const Vars& v) {
  auto** items = static_cast<ZovKSRFloatExpI**>(m.alloc(ItemCount * sizeof(ZovKSRFloatExpI*)));
  for (int i = 0; i < 3; ++i) items[i] = ZovKSRToFloatExp(v[static_cast<std::size_t>(i + 1)]);
  items[3] = ZovKSRFloatConst(&m, 1.5);
  return items;
}
double itemAt(const Assignment& s, std::int64_t i) { return i < 3 ? static_cast<double>(s[1 + i]) : 1.5; }
bool selectable(std::int64_t i) { return i >= 0 && i < ItemCount; }

// y == items[x] with y tied to the integer z (variable 4), and y <= c: the solutions of the engine's
// search are those of the enumeration under every labelling and posting.
TEST(FloatExprElementTest, AgreesWithEnumeration) {
  const Family families[] = {
      {"float(z) == items[x]",
       5,
       -2,
       3,
       [](ZovManagerI& m, const Vars& v, const Instance&) {
         ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -10, 10);
         return Cs{m.make<ZovFloatExprElementEqI>(y, ItemCount, itemsOf(m, v), v[0]),
                   ZovKSRFloatEq(y, ZovKSRToFloatExp(v[4]))};
       },
       [](const Assignment& s, const Instance&) {
         return selectable(s[0]) && itemAt(s, s[0]) == static_cast<double>(s[4]);
       },
       Level::None,
       {}},
      {"items[x] <= c",
       4,
       -2,
       4,
       [](ZovManagerI& m, const Vars& v, const Instance& i) {
         ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -10, 10);
         return Cs{m.make<ZovFloatExprElementEqI>(y, ItemCount, itemsOf(m, v), v[0]),
                   ZovKSRLeFloatCst(y, static_cast<double>(i.constants[0]) + 0.25)};
       },
       [](const Assignment& s, const Instance& i) {
         return selectable(s[0]) && itemAt(s, s[0]) <= static_cast<double>(i.constants[0]) + 0.25;
       },
       Level::None,
       {}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    brute::check(f, 120, 8128);
    brute::checkEveryWay(f, 6, 8128 + 90001);
  }
}

// The maker's variable spans the items the index can select, and follows the selected item once
// the index is fixed; an index that selects nothing fails.
TEST(FloatExprElementTest, MakerBoundsAndFailure) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* a = ZovKSRIntVar(&m, 2, 5).getImpl();
  ZovKSRFloatExpI* items[3] = {ZovKSRFloatConst(&m, -1.25), ZovKSRToFloatExp(a), ZovKSRFloatConst(&m, 9.5)};
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovKSRFloatExpI* y = ZovKSRFloatExprElement(items, 3, x, "y");
  EXPECT_EQ(y->getMin(), -1.25);
  EXPECT_EQ(y->getMax(), 5);
  y->setMin(0);
  EXPECT_TRUE(x->isFixed());
  EXPECT_EQ(x->getValue(), 1);
  EXPECT_EQ(y->getMin(), 2);
  y->setMax(3.5);
  EXPECT_EQ(a->getMax(), 3);

  ZovKSRIntVarI* outside = ZovKSRIntVar(&m, 3, 6).getImpl();
  EXPECT_THROW(ZovKSRFloatExprElement(items, 3, outside), ZovKSRFailException);
  EXPECT_THROW(ZovKSRFloatExprElement(items, 0, x), ZovKSRFailException);
}

}  // namespace
