// The solution pool's filters (also after column deletions), deletions of pool solutions and the
// order and MIP-start files' refusals of what they cannot read.
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sorvo_fixture.h"

namespace {

// maximize 5a + 4b + 3c over binaries with 2a + 3b + c <= 4.
class PoolFilters : public SorvoTest {
protected:
  void SetUp() override {
    SorvoTest::SetUp();
    addCols({5, 4, 3}, {0, 0, 0}, {1, 1, 1}, "BBB");
    addRow({0, 1, 2}, {2, 3, 1}, 'L', 4, "cap");
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  }

  // The value of column j in every pool solution.
  std::vector<double> poolValues(int j) {
    std::vector<double> values;
    for (int s = 0; s < SVOLgetsolnpoolnumsolns(env, lp); ++s) {
      double v = 0;
      EXPECT_EQ(SVOLgetsolnpoolx(env, lp, s, &v, j, j), 0);
      values.push_back(v);
    }
    return values;
  }
};

TEST_F(PoolFilters, FiltersFollowDeletedColumnsAndKeepOnlyWhatTheyAccept) {
  int c = 2;
  double one = 1;
  ASSERT_EQ(SVOLaddsolnpoolrngfilter(env, lp, 0, 0, 1, &c, &one, "no c"), 0);
  EXPECT_EQ(SVOLgetsolnpoolnumfilters(env, lp), 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), 8, 1e-9);  // a and c: the optimum itself is not in the pool
  for (double v : poolValues(2)) EXPECT_EQ(v, 0.0);

  // Column a goes: the filter's entry for c moves to position 1 with it.
  ASSERT_EQ(SVOLdelcols(env, lp, 0, 0), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), 7, 1e-9);
  std::vector<double> kept = poolValues(1);
  for (double v : kept) EXPECT_EQ(v, 0.0);

  // A diversity filter needs its reference values; a bad range of pool solutions is refused.
  EXPECT_EQ(SVOLaddsolnpooldivfilter(env, lp, 0, 1, 1, &c, &one, nullptr, nullptr), SVOERR_NULL_POINTER);
  int n = SVOLgetsolnpoolnumsolns(env, lp);
  EXPECT_EQ(SVOLdelsolnpoolsolns(env, lp, 0, n), SVOERR_INDEX_RANGE);
  if (n > 0) {
    ASSERT_EQ(SVOLdelsolnpoolsolns(env, lp, 0, 0), 0);
    EXPECT_EQ(SVOLgetsolnpoolnumsolns(env, lp), n - 1);
  }
}

TEST_F(PoolFilters, OrderAndStartFilesNameKnownColumns) {
  std::string order = ::testing::TempDir() + "sorvo_pool_order_" + std::to_string(::getpid()) + ".ord";
  {
    std::ofstream out(order);
    out << "NAME test\n* comment\n DN x2 7\n x3 2\nENDATA\n";
  }
  // The columns have no names: the files name them x1, x2, x3 as the problem files do.
  ASSERT_EQ(SVOLreadcopyorder(env, lp, order.c_str()), 0);
  int cnt = 0, surplus = 0;
  std::vector<int> ind(3), pri(3), dir(3);
  ASSERT_EQ(SVOLgetorder(env, lp, &cnt, ind.data(), pri.data(), dir.data(), 3, &surplus), 0);
  std::vector<int> priority(3, 0), direction(3, 0);
  for (int k = 0; k < cnt; ++k) {
    priority[static_cast<size_t>(ind[static_cast<size_t>(k)])] = pri[static_cast<size_t>(k)];
    direction[static_cast<size_t>(ind[static_cast<size_t>(k)])] = dir[static_cast<size_t>(k)];
  }
  EXPECT_EQ(priority, (std::vector<int>{0, 7, 2}));
  EXPECT_EQ(direction, (std::vector<int>{0, -1, 0}));
  {
    std::ofstream out(order);
    out << "NAME test\n UP nosuch 1\nENDATA\n";
  }
  EXPECT_EQ(SVOLreadcopyorder(env, lp, order.c_str()), SVOERR_NAME_NOT_FOUND);
  {
    std::ofstream out(order);
    out << "MIPSTART open 1\n x1 1\n";
  }
  EXPECT_EQ(SVOLreadcopymipstarts(env, lp, order.c_str()), SVOERR_FILE_READ);
  EXPECT_EQ(SVOLgetnummipstarts(env, lp), 0);
  std::remove(order.c_str());
}

}  // namespace
