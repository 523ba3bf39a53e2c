// Test fixture: one environment and one problem, with the error channel captured.
#pragma once

#include <gtest/gtest.h>

#include "sorvo/sorvo.h"

#include <string>
#include <vector>

// A row of a table of cases: its terms, sense and side.
struct TableRow {
  std::vector<int> ind;
  std::vector<double> val;
  char sense;
  double rhs;
};

class SorvoTest : public ::testing::Test {
public:
  // Columns and rows of a problem, for helpers outside a test's body.
  struct Builder {
    SVOENV env;
    SVOPROB lp;
    void cols(const std::vector<double>& obj, const std::vector<double>& lb, const std::vector<double>& ub,
              const char* types = nullptr) const {
      ASSERT_EQ(SVOLnewcols(env, lp, static_cast<int>(obj.size()), obj.data(), lb.data(), ub.data(), types, nullptr),
                0);
    }
    void row(const std::vector<int>& ind, const std::vector<double>& val, char sense, double rhs,
             const char* name = nullptr) const {
      SVOSIZE beg = 0;
      const char* names[1] = {name};
      ASSERT_EQ(SVOLaddrows(env, lp, 0, 1, static_cast<SVOSIZE>(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(),
                            nullptr, name ? names : nullptr),
                0);
    }
  };

protected:
  void SetUp() override {
    int status = -1;
    env = SVOLopenSORVO(&status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(env, nullptr);
    SVOCHANNEL results, warning, error, log;
    ASSERT_EQ(SVOLgetchannels(env, &results, &warning, &error, &log), 0);
    ASSERT_EQ(SVOLaddfuncdest(env, error, &errors, &SorvoTest::collect), 0);
    lp = SVOLcreateprob(env, &status, "test");
    ASSERT_EQ(status, 0);
    ASSERT_NE(lp, nullptr);
  }

  void TearDown() override {
    if (lp) {
      EXPECT_EQ(SVOLfreeprob(env, &lp), 0);
    }
    if (env) {
      EXPECT_EQ(SVOLcloseSORVO(&env), 0);
    }
  }

  static void collect(void* handle, const char* message) {
    static_cast<std::vector<std::string>*>(handle)->push_back(message);
  }

  // Adds columns with bounds and objective, all continuous unless types are given.
  void addCols(const std::vector<double>& obj, const std::vector<double>& lb, const std::vector<double>& ub,
               const char* types = nullptr) {
    Builder{env, lp}.cols(obj, lb, ub, types);
  }

  // Adds one row over existing columns.
  void addRow(const std::vector<int>& ind, const std::vector<double>& val, char sense, double rhs,
              const char* name = nullptr) {
    Builder{env, lp}.row(ind, val, sense, rhs, name);
  }

  std::vector<double> x() {
    std::vector<double> v(static_cast<size_t>(SVOLgetnumcols(env, lp)));
    EXPECT_EQ(SVOLgetx(env, lp, v.data(), 0, static_cast<int>(v.size()) - 1), 0);
    return v;
  }

  double objval() {
    double v = 0;
    EXPECT_EQ(SVOLgetobjval(env, lp, &v), 0);
    return v;
  }

  SVOENV env = nullptr;
  SVOPROB lp = nullptr;
  std::vector<std::string> errors;
};

inline constexpr double kInf = SVO_INFBOUND;

// Hands a dense n x n Q (row-major, objective factor 1/2) to the problem.
inline int copyDenseQ(SVOENV env, SVOPROB lp, const std::vector<double>& q, int n) {
  std::vector<SVOSIZE> beg;
  std::vector<int> cnt, ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg.push_back(static_cast<SVOSIZE>(ind.size()));
    for (int k = 0; k < n; ++k) {
      double v = q[static_cast<size_t>(j * n + k)];
      if (v == 0) continue;
      ind.push_back(k);
      val.push_back(v);
    }
    cnt.push_back(static_cast<int>(ind.size() - static_cast<size_t>(beg.back())));
  }
  return SVOLcopyquad(env, lp, beg.data(), cnt.data(), ind.data(), val.data());
}
