#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/alleles/assignment_codes.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"

namespace {

TEST(MultipointAssignmentCodesTest, GrayReadingInvertsTheGrayWriting) {
  EXPECT_EQ(KivAssignmentReadCode(2, 3), 2u);
  for (std::uint64_t x = 0; x < 300; ++x) {
    EXPECT_EQ(KivAssignmentReadCode(2, x ^ (x >> 1)), x);
    EXPECT_EQ(KivAssignmentReadCode(0, x), x);
    EXPECT_EQ(KivAssignmentReadCode(1, x), x);
  }
  const std::uint64_t big = 2147483646;
  EXPECT_EQ(KivAssignmentReadCode(2, big ^ (big >> 1)), big);
}

// Values and codes on a range domain: the code of a value reads back as that value in every encoding.
TEST(MultipointAssignmentCodesTest, ValueCodesReadBackOnARange) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovKSRIntVar x(solver->getManager(), -3, 6);
  ZovKSRIntVarI* impl = x.getImpl();
  KivEASavedIntVarDomainI* domain = nullptr;
  KivEASavedIntVarDomainI::makeAll(solver, &impl, 1, &domain);
  for (int encoding = 0; encoding < 3; ++encoding)
    for (std::int64_t v = -3; v <= 6; ++v) {
      const std::uint64_t code = KivAssignmentValueCodeOf(solver, domain, v, encoding, 2147483647);
      EXPECT_EQ(KivAssignmentValueOf(domain, encoding, code), v) << encoding << " " << v;
      // A bound below twice the span adds no random multiple.
      EXPECT_EQ(KivAssignmentValueCodeOf(solver, domain, v, 0, 19), static_cast<std::uint64_t>(v + 3));
    }
  // Codes beyond the size wrap around the domain.
  EXPECT_EQ(KivAssignmentValueOf(domain, 0, 10), -3);
  EXPECT_EQ(KivAssignmentValueOf(domain, 0, 23), 0);
}

// Values and codes on domains with holes (held as their values or read from the store): the code of
// each value reads back as that value in every encoding, whatever the bound.
TEST(MultipointAssignmentCodesTest, ValueCodesReadBackOnADomainWithHoles) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  const std::vector<std::int64_t> values = {-7, -2, 3, 4, 12, 40};
  const std::int64_t stored[] = {-7, -2, 3, 4, 12, 40};
  KivEASavedArrayDomainI listed(-7, 40, stored, 6);
  ZovKSRIntVar x(solver->getManager(), ZovIntValues{values.data(), static_cast<std::int64_t>(values.size())});
  ZovKSRIntVarI* impl = x.getImpl();
  KivEASavedIntVarDomainI* fromStore = nullptr;
  KivEASavedIntVarDomainI::makeAll(solver, &impl, 1, &fromStore);
  for (const KivEASavedIntVarDomainI* domain :
       {static_cast<const KivEASavedIntVarDomainI*>(&listed), static_cast<const KivEASavedIntVarDomainI*>(fromStore)}) {
    ASSERT_EQ(domain->getSize(), 6);
    for (int encoding = 0; encoding < 3; ++encoding)
      for (std::uint64_t bound : {std::uint64_t{5}, std::uint64_t{2147483647}})
        for (std::int64_t v : values) {
          const std::uint64_t code = KivAssignmentValueCodeOf(solver, domain, v, encoding, bound);
          EXPECT_EQ(KivAssignmentValueOf(domain, encoding, code), v) << encoding << " " << v << " " << bound;
        }
  }
}

}  // namespace
