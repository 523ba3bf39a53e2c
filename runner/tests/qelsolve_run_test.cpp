// The runner called in-process: failures to create the environment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kiv/exception.h"
#include "qelsolve.h"

namespace {

KivEnv failWithMemoryException() { throw KivMemoryException(); }
KivEnv failWithStdException() { throw std::runtime_error("no environment today"); }

struct Captured {
  int exitCode;
  std::string out;
  std::string err;
};

Captured runWith(KivQelSolveEnvMaker maker) {
  // Five arguments whose result files go nowhere: /dev/null takes every write.
  std::vector<std::string> args = {"qelsolve", "m.qel", "d.dat", "/dev/null", "/dev/null", "/dev/null"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Captured c;
  c.exitCode = KivRunQelSolve(6, argv.data(), maker);
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

TEST(QelSolveRunTest, FailureToCreateTheEnvironmentIsReported) {
  Captured memory = runWith(failWithMemoryException);
  EXPECT_EQ(memory.exitCode, 2);
  EXPECT_EQ(memory.out, "Id=\n\n--Goodbye--\n");
  EXPECT_EQ(memory.err, "### Cannot create the environment: not enough memory\n");

  Captured other = runWith(failWithStdException);
  EXPECT_EQ(other.exitCode, 3);
  EXPECT_EQ(other.out, "Id=\n\n--Goodbye--\n");
  EXPECT_EQ(other.err, "### Cannot create the environment: no environment today\n");
}

}  // namespace
