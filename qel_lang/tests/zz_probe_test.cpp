/*
 * Generates one model from the files named by ZZMOD and ZZDAT, solves it with TimeLimit 60 and
 * prints status, elapsed time and any objective to stderr; only generation is asserted, so a solve
 * without a solution still passes.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <chrono>
#include "cp_model_support.h"
namespace {
std::string readAll(const char* p) { std::ifstream in(p); std::stringstream ss; ss << in.rdbuf(); return ss.str(); }
class ZzProbe : public CpModelTest {};
TEST_F(ZzProbe, Ft06) {
  const char* mod = std::getenv("ZZMOD"); const char* dat = std::getenv("ZZDAT");
  ASSERT_TRUE(generate(readAll(mod), readAll(dat))) << out_.str();
  // Without ZZW or ZZT the solver keeps its current Workers or SearchType.
  if (const char* w = std::getenv("ZZW")) cp_.setParameter("Workers", std::atoi(w));
  if (const char* t = std::getenv("ZZT")) cp_.setParameter("SearchType", std::atoi(t));
  cp_.setParameter("TimeLimit", 60);
  auto t0 = std::chrono::steady_clock::now();
  bool ok = cp_.solve();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::cerr << "solve " << ok << " status " << cp_.getImpl()->getStatus() << " time " << s << "\n";
  if (ok) std::cerr << "obj " << cp_.getObjValue() << "\n";
}
}
