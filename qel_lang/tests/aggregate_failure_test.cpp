#include <cstdlib>
#include <iostream>

#include "script_test_support.h"

namespace {

class AggregateFailureTest : public KivQelScriptTest {};

TEST_F(AggregateFailureTest, Explore) {
  const char* models[] = {
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "dexpr float e[i in 1..3] = sum(j in 1..4) a[j] * x[j];\n"
      "minimize sum(i in 1..3) e[i];\n"
      "subject to { x[1] >= 1; }\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "dvar float+ y;\n"
      "minimize y;\n"
      "subject to { y >= max(i in 1..3) a[i] * x[i]; x[1] >= 1; }\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) x[i];\n"
      "subject to {\n"
      "  forall(i in 1..2) sum(j in 1..i+1) a[j] * x[j] <= 5;\n"
      "  x[1] >= 1;\n"
      "}\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) x[i];\n"
      "subject to {\n"
      "  forall(i in 1..3) sum(j in 1..4) a[j] * x[j] <= 5;\n"
      "  x[1] >= 1;\n"
      "}\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) x[i];\n"
      "subject to {\n"
      "  forall(i in 1..3) sum(j in i..i+1) a[j] * x[j] <= 5;\n"
      "  x[1] >= 1;\n"
      "}\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) x[i];\n"
      "subject to {\n"
      "  forall(i in 1..3) sum(j in 1..i+1) a[j] * x[j] <= 5;\n"
      "  x[1] >= 1;\n"
      "}\n",
      "int a[1..3] = [1, 2, 3];\n"
      "int s = sum(i in 1..4) a[i];\n"
      "dvar float+ x;\n"
      "minimize x;\n"
      "subject to { x >= s; }\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) a[i] * x[i];\n"
      "subject to { x[1] >= 1; }\n",
      "int a[1..3] = [1, 2, 3];\n"
      "dvar float+ x[1..4];\n"
      "minimize sum(i in 1..4) x[i];\n"
      "subject to {\n"
      "  sum(j in 1..4) a[j] * x[j] <= 5;\n"
      "  x[1] >= 1;\n"
      "}\n",
  };
  const char* only = std::getenv("AGG_ONLY");
  int k = 0;
  for (const char* m : models) {
    if (only != nullptr && std::atoi(only) != k++) continue;
    std::string text = run(m, true);
    std::cerr << "=====\n" << m << "-----\n" << text << "ok=" << handler_->ok() << " gen=" << models_.back()->isGenerated() << "\n";
  }
}

}  // namespace
