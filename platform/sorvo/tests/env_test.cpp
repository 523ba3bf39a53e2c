// Environments, problems, result codes, error texts and message channels.
#include "sorvo_fixture.h"

#include <cstring>

// Opens its own environment instead of using the fixture, because closing it is part of what is
// tested.
TEST(SorvoEnv, OpenCloseNullsHandlesAndRejectsStaleOnes) {
  int status = -1;
  SVOENV env = SVOLopenSORVO(&status);
  ASSERT_EQ(status, 0);
  SVOPROB lp = SVOLcreateprob(env, &status, "p");
  ASSERT_EQ(status, 0);
  // Freeing clears just the variable it is given, so this second variable still holds the old
  // handle and can show how a stale one is treated.
  SVOPROB copy = lp;
  EXPECT_EQ(SVOLfreeprob(env, &lp), 0);
  EXPECT_EQ(lp, nullptr);
  // A freed problem is refused, not used.
  EXPECT_EQ(SVOLfreeprob(env, &copy), SVOERR_NO_PROBLEM);
  // This query returns the count itself and has no room for a result code, so a refused problem
  // reads as 0 columns.
  EXPECT_EQ(SVOLgetnumcols(env, copy), 0);
  // Closing frees problems still open.
  SVOPROB open = SVOLcreateprob(env, &status, "left open");
  ASSERT_NE(open, nullptr);
  SVOENV stale = env;
  EXPECT_EQ(SVOLcloseSORVO(&env), 0);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(SVOLcloseSORVO(&stale), SVOERR_NO_ENVIRONMENT);
  EXPECT_EQ(SVOLsetintparam(stale, SVO_PARAM_THREADS, 1), SVOERR_NO_ENVIRONMENT);
  EXPECT_EQ(SVOLcreateprob(stale, &status, "x"), nullptr);
  // A creating call returns a handle, so its error code comes back through status.
  EXPECT_EQ(status, SVOERR_NO_ENVIRONMENT);
}

TEST(SorvoEnv, EveryCodeHasAText) {
  const int codes[] = {SVOERR_NO_MEMORY,
                       SVOERR_NO_ENVIRONMENT,
                       SVOERR_BAD_ARGUMENT,
                       SVOERR_NULL_POINTER,
                       SVOERR_CALLBACK,
                       SVOERR_NO_PROBLEM,
                       SVOERR_BAD_PARAM_NUM,
                       SVOERR_PARAM_TOO_SMALL,
                       SVOERR_PARAM_TOO_BIG,
                       SVOERR_NOT_SUPPORTED,
                       SVOERR_NOT_FOR_PROBTYPE,
                       SVOERR_STR_PARAM_TOO_LONG,
                       SVOERR_NOT_FOR_QCP,
                       SVOERR_TERMINATED,
                       SVOERR_BAD_PARAM_TYPE,
                       SVOERR_INDEX_RANGE,
                       SVOERR_COL_INDEX_RANGE,
                       SVOERR_ROW_INDEX_RANGE,
                       SVOERR_NEGATIVE_SURPLUS,
                       SVOERR_NO_SOLUTION,
                       SVOERR_NO_NAMES,
                       SVOERR_BAD_SENSE,
                       SVOERR_BAD_CTYPE,
                       SVOERR_NAN,
                       SVOERR_BAD_LUB,
                       SVOERR_NAME_NOT_FOUND,
                       SVOERR_TOO_MANY_NONZEROS,
                       SVOERR_BAD_SOS_TYPE,
                       SVOERR_SEMICONT_NO_UB,
                       SVOERR_NOT_MIP,
                       SVOERR_FILE_OPEN,
                       SVOERR_FILE_READ,
                       SVOERR_BAD_FILE_TYPE,
                       SVOERR_FILE_WRITE,
                       SVOERR_DISTRIBUTED,
                       SVOERR_SOLVER_FAILED,
                       SVOERR_CALLBACK_NOT_SUPPORTED,
                       SVOERR_Q_NOT_SYMMETRIC,
                       SVOERR_Q_NOT_CONVEX};
  char buffer[SVO_MESSAGEBUFSIZE];
  for (int code : codes) {
    // No environment is needed to look up a text. Each text must contain its own code number,
    // which also catches an entry filed under the wrong code.
    const char* text = SVOLgeterrorstring(nullptr, code, buffer);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_NE(std::strstr(text, std::to_string(code).c_str()), nullptr) << text;
  }
  // An unknown code gives a null return, yet the buffer is still filled with a message naming the
  // number. Callers must test the return value, not the buffer.
  EXPECT_EQ(SVOLgeterrorstring(nullptr, 4242, buffer), nullptr);
  EXPECT_NE(std::strstr(buffer, "4242"), nullptr);
}

TEST(SorvoEnv, EveryStatusHasAName) {
  const int stats[] = {1,   2,   3,   4,   5,   6,   10,  11,  13,  101, 102, 103,
                       104, 105, 106, 107, 108, 109, 110, 113, 114, 118, 119};
  char buffer[SVO_MESSAGEBUFSIZE];
  for (int s : stats) EXPECT_NE(SVOgetstatstring(nullptr, s, buffer), nullptr) << s;
  EXPECT_STREQ(SVOgetstatstring(nullptr, SVO_STAT_OPTIMAL, buffer), "optimal");
  EXPECT_EQ(SVOgetstatstring(nullptr, 77, buffer), nullptr);
}

TEST_F(SorvoTest, FailuresWriteTheirTextOnTheErrorChannel) {
  double v;
  // Nothing has been solved yet, so asking for the objective value is a simple way to raise
  // exactly one error.
  EXPECT_EQ(SVOLgetobjval(env, lp, &v), SVOERR_NO_SOLUTION);
  ASSERT_EQ(errors.size(), 1u);
  char buffer[SVO_MESSAGEBUFSIZE];
  EXPECT_EQ(errors[0], SVOLgeterrorstring(env, SVOERR_NO_SOLUTION, buffer));
  // A size answer is no failure and writes nothing.
  SVOSIZE nz = 0, surplus = 0;
  SVOSIZE beg[1];
  addCols({1}, {0}, {1});
  addRow({0}, {2.0}, 'L', 1);
  // Drops the error provoked above, so that an empty list below speaks for the size query alone.
  errors.clear();
  // With room for 0 entries and a row of one nonzero, surplus is 0 - 1 = -1: its negative is the
  // space still needed. The code returned is how a caller learns the size before allocating.
  EXPECT_EQ(SVOLgetrows(env, lp, &nz, beg, nullptr, nullptr, 0, &surplus, 0, 0), SVOERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SorvoTest, ChannelsReachEveryDestinationUntilDisconnected) {
  SVOCHANNEL results, warning, error, log;
  ASSERT_EQ(SVOLgetchannels(env, &results, &warning, &error, &log), 0);
  std::vector<std::string> second;
  // A destination is the pair of handle and function. The fixture's list and this one share the
  // function collect and differ by handle, so each can be removed without the other.
  ASSERT_EQ(SVOLaddfuncdest(env, error, &second, &SorvoTest::collect), 0);
  // 7 is no valid objective sense; the call serves to send one message to both lists.
  EXPECT_EQ(SVOLchgobjsen(env, lp, 7), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
  ASSERT_EQ(SVOLdelfuncdest(env, error, &second, &SorvoTest::collect), 0);
  EXPECT_EQ(SVOLdelfuncdest(env, error, &second, &SorvoTest::collect), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(errors.size(), 2u);  // the failed removal reported itself, to the first only
  EXPECT_EQ(second.size(), 1u);
  // Disconnecting drops all destinations of the channel at once, the fixture's own included, so
  // the next failure still returns its code but adds to neither list.
  ASSERT_EQ(SVOLdisconnectchannel(env, error), 0);
  EXPECT_EQ(SVOLchgobjsen(env, lp, 7), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
  // Channels of another environment are refused.
  int status;
  SVOENV other = SVOLopenSORVO(&status);
  EXPECT_EQ(SVOLaddfuncdest(other, error, &second, &SorvoTest::collect), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(SVOLaddfuncdest(env, log, nullptr, nullptr), SVOERR_NULL_POINTER);
  SVOLcloseSORVO(&other);
}

TEST_F(SorvoTest, LogChannelCarriesOptimiserOutputWhenAskedFor) {
  SVOCHANNEL results, warning, error, log;
  ASSERT_EQ(SVOLgetchannels(env, &results, &warning, &error, &log), 0);
  std::vector<std::string> lines;
  ASSERT_EQ(SVOLaddfuncdest(env, log, &lines, &SorvoTest::collect), 0);
  addCols({1, 1}, {0, 0}, {kInf, kInf});
  addRow({0, 1}, {1, 1}, 'G', 2);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  // The first solve runs at the default log level and must stay silent even though a destination
  // is connected; connecting alone does not turn output on.
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_LOGLEVEL, 1), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_FALSE(lines.empty());
  // Each message has to end its own line, since destinations receive the text as it is.
  for (const std::string& l : lines) EXPECT_EQ(l.back(), '\n');
}

TEST_F(SorvoTest, TimesAndCores) {
  // Starts below zero so that the check on t fails if the call leaves it unwritten.
  double t = -1;
  int cores = 0;
  EXPECT_EQ(SVOLgettime(env, &t), 0);
  EXPECT_GE(t, 0.0);
  EXPECT_EQ(SVOLgetdettime(env, &t), 0);
  EXPECT_EQ(SVOLgetnumcores(env, &cores), 0);
  EXPECT_GE(cores, 1);
  EXPECT_EQ(SVOEgetmaxthreads(env), 1);
  int vm = 1;
  EXPECT_EQ(SVOEhasvmconfig(env, &vm), 0);
  EXPECT_EQ(vm, 0);
}

// A configuration from its text or a file, replaced, deleted; the distributed optimiser needs one
// and then solves as the MIP optimiser does.
TEST_F(SorvoTest, DistributedConfiguration) {
  int vm = 1;
  // Neither a file that cannot be opened nor a null text may leave a configuration behind, which
  // the query after them confirms.
  EXPECT_EQ(SVOreadcopyvmconfig(env, "/nonexistent/sorvo/vm.cfg"), SVOERR_FILE_OPEN);
  EXPECT_EQ(SVOcopyvmconfig(env, nullptr), SVOERR_NULL_POINTER);
  ASSERT_EQ(SVOEhasvmconfig(env, &vm), 0);
  EXPECT_EQ(vm, 0);
  // Minimise an integer x in 0 to 10 with 2x >= 5. The relaxation stops at 2.5, so the expected 3
  // shows that integrality was honoured.
  const double obj = 1, lb = 0, ub = 10, rhs = 5;
  const char type = 'I', sense = 'G';
  ASSERT_EQ(SVOLnewcols(env, lp, 1, &obj, &lb, &ub, &type, nullptr), 0);
  const SVOSIZE beg = 0;
  const int ind = 0;
  const double two = 2;
  ASSERT_EQ(SVOLaddrows(env, lp, 0, 1, 1, &rhs, &sense, &beg, &ind, &two, nullptr, nullptr), 0);
  // The problem is already complete here and solves further down unchanged, so the refusal comes
  // from the configuration alone.
  EXPECT_EQ(SVOdistmipopt(env, lp), SVOERR_NOT_SUPPORTED);
  ASSERT_EQ(SVOcopyvmconfig(env, "machines: here"), 0);
  ASSERT_EQ(SVOEhasvmconfig(env, &vm), 0);
  EXPECT_EQ(vm, 1);
  ASSERT_EQ(SVOdistmipopt(env, lp), 0);
  double value = 0;
  ASSERT_EQ(SVOLgetobjval(env, lp, &value), 0);
  EXPECT_NEAR(value, 3.0, 1e-9);
  ASSERT_EQ(SVOdelvmconfig(env), 0);
  ASSERT_EQ(SVOEhasvmconfig(env, &vm), 0);
  EXPECT_EQ(vm, 0);
}

static int dummyCallback(SVOENV, void*, int, void*) { return 0; }
static int dummyControl(SVOENV, void*, int, void*, int*) { return 0; }

TEST_F(SorvoTest, CallbackRegistrationsOfUnsupportedFamiliesAcceptOnlyNull) {
  // Null unregisters, and every family accepts it, even those that refuse a real function further
  // down. Code that clears all its callbacks needs no special cases.
  EXPECT_EQ(SVOLsetlpcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetnetcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetmipcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetinfocallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsettuningcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetbranchcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetbranchnosolncallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOSsetnodecallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetheuristiccallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetsolvecallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetusercutcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOSsetdeletenodecallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetlpcallbackfunc(env, dummyCallback, this), 0);
  // Each accepted registration is cleared again, so the environment does not keep a pointer to
  // this test object.
  EXPECT_EQ(SVOLsetlpcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetnetcallbackfunc(env, dummyCallback, this), SVOERR_CALLBACK_NOT_SUPPORTED);
  EXPECT_EQ(SVOLsettuningcallbackfunc(env, dummyCallback, this), SVOERR_CALLBACK_NOT_SUPPORTED);
  EXPECT_EQ(SVOLsetsolvecallbackfunc(env, dummyControl, this), 0);
  EXPECT_EQ(SVOLsetsolvecallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(SVOLsetusercutcallbackfunc(env, dummyControl, this), 0);
  EXPECT_EQ(SVOLsetusercutcallbackfunc(env, nullptr, nullptr), 0);
  int n = 0;
  // Callback information exists only while a callback runs; asked from outside with a null handle,
  // the call is refused.
  EXPECT_EQ(SVOLgetcallbackinfo(env, nullptr, 0, SVO_CBINFO_THREAD_NUM, &n), SVOERR_BAD_ARGUMENT);
}
