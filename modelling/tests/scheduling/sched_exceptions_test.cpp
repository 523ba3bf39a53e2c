// Tests of the scheduling errors: rendering into an owned buffer, texts with objects and indexes,
// raising the exact class.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/scheduling/sched_exceptions.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Creates scheduling exceptions directly, without a failing model, and checks their texts, their
// recorded place and the type they are raised as. A message joins the fixed text with the object
// or index it concerns when there is one. It is rendered on request into a buffer owned by the
// exception, so a returned pointer should not be kept across calls.
class SchedExceptionTest : public SchedTest {};

TEST_F(SchedExceptionTest, MessageIsRenderedIntoAFreshBufferEachTime) {
  KivModelException e("X", "file", "method", 12);
  const char* first = e.getMessage();
  // Copied at once, since the next call renders anew and the first pointer may then be stale.
  std::string kept = first;
  const char* second = e.getMessage();
  EXPECT_EQ(kept, "X");
  EXPECT_STREQ(second, "X");
  EXPECT_EQ(e.getLine(), 12);
  EXPECT_STREQ(e.getMethod(), "method");
  KivModelException copy(e);
  EXPECT_STREQ(copy.getMessage(), "X");
  // A copied exception renders into a buffer of its own; sharing one would free it twice.
  EXPECT_NE(copy.getMessage(), e.getMessage());
}

TEST_F(SchedExceptionTest, TextsOfTheFamily) {
  struct Named : EnvTestExtractable {
    using EnvTestExtractable::EnvTestExtractable;
    // Fixed text, so the expected messages do not depend on ids.
    void display(std::ostream& os) const override { os << "a[0]"; }
  } interval(impl());
  KivObsoleteIntervalVarException obsolete("Cannot access values of obsolete variable", &interval, "f",
                                           "KivIntervalVarI::getObsoleteEndInternal", 865);
  // Without an object the colon and the object text are both left out.
  KivObsoleteIntervalVarException noObject("own", nullptr, "f", "m", 1);
  KivInvalidTransitionIndex index("Invalid index in transition distance", nullptr, 3);
  KivCopySolutionException copy("copy failed", &interval);
  KivNotYetImplementedException todo("later");
  KivSolutionException solution("solution");
  EXPECT_STREQ(obsolete.getMessage(), "Cannot access values of obsolete variable: a[0]");
  EXPECT_STREQ(noObject.getMessage(), "own");
  EXPECT_STREQ(index.getMessage(), "Invalid index in transition distance: 3");
  EXPECT_STREQ(copy.getMessage(), "copy failed: a[0]");
  EXPECT_STREQ(todo.getMessage(), "later");
  EXPECT_STREQ(solution.getMessage(), "solution");
}

TEST_F(SchedExceptionTest, RaiseThrowsTheExactClass) {
  KivObsoleteIntervalVarException obsolete("own", nullptr, "f", "m", 1);
  // Raised through a base reference: a plain throw of base would slice the object to
  // KivSchedException.
  const KivSchedException& base = obsolete;
  EXPECT_THROW(base.raise(), KivObsoleteIntervalVarException);
  KivModelException model("m");
  EXPECT_THROW(model.raise(), KivModelException);
  KivNotYetImplementedException todo("t");
  EXPECT_THROW(todo.raise(), KivNotYetImplementedException);
}

TEST_F(SchedExceptionTest, TransitionTupleText) {
  EnvTestExtractable e(impl());
  KivTransitionDistanceTupleException tuple(nullptr, &e, 1, 2, 3);
  // The message leaves the tuple out; print adds it as (1,2,3).
  EXPECT_STREQ(tuple.getMessage(), "Invalid tuple in transition distance");
  std::ostringstream os;
  tuple.print(os);
  const std::string text = os.str();
  EXPECT_EQ(text.rfind("KivAlgorithm cannot extract ", 0), 0u);
  EXPECT_NE(text.find(": Invalid tuple in transition distance  (1,2,3)"), std::string::npos) << text;
}

}  // namespace
