// Branching priorities and directions: rounding, missing columns, and when the tables reach the
// library.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoOrderTest : public ::testing::Test {
protected:
  // A solver object on env_ is made inside each test body, so it is left to the environment to end
  // it here, after the body has returned.
  void TearDown() override { env_.end(); }

  // (column, priority, direction) entries the library holds.
  std::vector<std::array<int, 3>> libraryOrder(KivSorvoI* s) {
    int count = 0;
    int surplus = 0;
    // Asking with no arrays and a room of 0 makes the library report what is lacking: three stored
    // entries give a surplus of -3 and the negative-surplus status, an empty order gives 0 and
    // status 0. Both statuses are therefore accepted.
    int status = SVOLgetorder(s->getSorvoEnv(), s->getSorvoProblem(), &count, nullptr, nullptr, nullptr, 0, &surplus);
    EXPECT_TRUE(status == 0 || status == SVOERR_NEGATIVE_SURPLUS);
    std::vector<int> columns(static_cast<std::size_t>(-surplus)), priorities(columns.size()),
        directions(columns.size());
    std::vector<std::array<int, 3>> out;
    if (surplus >= 0) return out;
    // The room passed is the negated surplus of the first call, which this call then overwrites;
    // count now tells how many entries were filled in.
    EXPECT_EQ(SVOLgetorder(s->getSorvoEnv(), s->getSorvoProblem(), &count, columns.data(), priorities.data(),
                           directions.data(), -surplus, &surplus),
              0);
    for (int i = 0; i < count; ++i)
      out.push_back({columns[static_cast<std::size_t>(i)], priorities[static_cast<std::size_t>(i)],
                     directions[static_cast<std::size_t>(i)]});
    return out;
  }

  KivEnv env_;
};

TEST_F(SorvoOrderTest, PrioritiesRoundAndVariablesWithoutColumnsAreTold) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivNumVar never(env_, 0.0, 1.0, "never");
  KivModel model(env_);
  model.add(x + y <= 5.0);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  // The stored values match adding 0.5 and cutting toward zero: 2.5 gives 3.0, 2.49 gives 2.99 and
  // so 2, and -1.7 gives -1.2 and so -1, where rounding to the nearest integer would give -2.
  const struct {
    KivNum given;
    KivNum stored;
  } cases[] = {{2.5, 3.0}, {2.49, 2.0}, {-1.7, -1.0}, {0.0, 0.0}};
  for (const auto& c : cases) {
    s->setPriority(x.getImpl(), c.given);
    EXPECT_EQ(s->getPriority(x.getImpl()), c.stored) << c.given;
  }
  // The variable is in no constraint of the model, so extraction made no column for it. Reading
  // answers with the neutral 0, while the calls that change something throw.
  EXPECT_EQ(s->getPriority(never.getImpl()), 0.0);
  EXPECT_EQ(s->getDirection(never.getImpl()), 0);
  EXPECT_THROW(s->delPriority(never.getImpl()), KivAlgorithm::NotExtractedException);
  EXPECT_THROW(s->setDirection(never.getImpl(), 1), KivAlgorithm::NotExtractedException);
  // The array forms: the entries before a variable without column stay set.
  KivExtractableArray vars(env_, 0);
  vars.addPointer(y.getImpl());
  vars.addPointer(never.getImpl());
  KivNumArray numbers(env_, 2);
  numbers[0] = 4.0;
  numbers[1] = 5.0;
  EXPECT_THROW(s->setPriorities(vars, numbers), KivAlgorithm::NotExtractedException);
  EXPECT_EQ(s->getPriority(y.getImpl()), 4.0);
  s->delPriorities(vars);  // skips the variable without column
  EXPECT_EQ(s->getPriority(y.getImpl()), 0.0);
}

TEST_F(SorvoOrderTest, TablesWaitForAMixedIntegerProblem) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivModel model(env_);
  model.add(x <= 5.0);
  model.add(KivMaximize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  // With x alone the problem is continuous, so both settings stay in the solver object's tables
  // through the solve.
  s->setDirection(x.getImpl(), -1);
  s->setPriority(x.getImpl(), 7.0);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_TRUE(s->isOrderPending());
  EXPECT_TRUE(libraryOrder(s).empty());
  // An integer column makes the problem mixed-integer: the next refresh hands the order over.
  KivIntVar n(env_, 0, 3, "n");
  model.add(n <= 2.0);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_FALSE(s->isOrderPending());
  auto order = libraryOrder(s);
  ASSERT_EQ(order.size(), 1u);
  // Column 0 is x, extracted first. The integer column n was given no priority or direction and
  // has no entry.
  EXPECT_EQ(order[0], (std::array<int, 3>{0, 7, -1}));
  // Read back from the library after the tables were cleared here.
  s->delDirection(x.getImpl());
  s->delPriority(x.getImpl());
  s->reloadOrder();
  EXPECT_EQ(s->getPriority(x.getImpl()), 7.0);
  EXPECT_EQ(s->getDirection(x.getImpl()), -1);
  EXPECT_FALSE(s->isOrderPending());
}

}  // namespace
