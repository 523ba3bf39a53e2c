// The source locations of modelling objects through the CP solver: copied into the La model when
// "UseFileLocations" is on (the default), written as "#line" directives by the engine-model dump
// and the conflict text, and left out when the parameter is off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/extraction/source_location.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

struct SourceLocationSolve : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> x;
  std::vector<KivConstraint> cts;
  std::ostringstream log;

  SourceLocationSolve() {
    cp.getImpl()->setOut(log);
    for (const char* name : {"x0", "x1"}) x.emplace_back(env, 0, 20, name);
  }
  ~SourceLocationSolve() override {
    cp.end();
    env.end();
  }
  // x0 + x1 >= 15 (line 20), x0 <= 3 (line 21), x1 <= 4 (line 22) of "model.cpp", and x0 + x1 <= 30
  // without a location: the first three are in conflict.
  void build() {
    struct Row {
      KivConstraint c;
      std::int32_t line;
    };
    const Row rows[] = {{x[0] + x[1] >= 15, 20}, {x[0] <= 3, 21}, {x[1] <= 4, 22}, {x[0] + x[1] <= 30, 0}};
    // Added in another order than their lines.
    for (int i : {2, 0, 3, 1}) {
      const Row& row = rows[i];
      if (row.line > 0)
        KivLocationI::Set(row.c.getImpl(), new (env.getImpl()) KivLocationI(env.getImpl(), "model.cpp", row.line));
      model.add(row.c);
      cts.push_back(row.c);
    }
    KivLocationI::Set(x[1].getImpl(), new (env.getImpl()) KivLocationI(env.getImpl(), "vars.cpp", 5));
  }
  std::string sourceOf(const KivExtractable& e) {
    ZovLaModel* la = cp.getImpl()->getLaModel();
    ZovLaObject* object = cp.getImpl()->getLaObject(e.getImpl());
    if (!la || !object) return "none";
    ZovLaLocation l = la->getLocation(object->getIndex());
    return l.sourceFile ? std::string(l.sourceFile) + ":" + std::to_string(l.sourceLine) : "";
  }
  // The engine-model dump of one extraction.
  std::string dump() {
    const std::string name = ::testing::TempDir() + "locations_dump_" + std::to_string(::getpid()) + ".ksr";
    ::setenv("ZOV_MODEL_DUMP_FILE", name.c_str(), 1);
    struct Unset {
      ~Unset() { ::unsetenv("ZOV_MODEL_DUMP_FILE"); }
    } unset;
    cp.getImpl()->extract(model.getImpl());
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name.c_str());
    return text;
  }
};

TEST_F(SourceLocationSolve, LocationsReachTheLaModelAndTheDump) {
  build();
  const std::string text = dump();
  EXPECT_EQ(sourceOf(cts[1]), "model.cpp:20");
  EXPECT_EQ(sourceOf(cts[3]), "model.cpp:21");
  EXPECT_EQ(sourceOf(cts[0]), "model.cpp:22");
  EXPECT_EQ(sourceOf(cts[2]), "");
  EXPECT_EQ(sourceOf(x[1]), "vars.cpp:5");
  EXPECT_EQ(sourceOf(x[0]), "");
  EXPECT_NE(text.find("#line 5 \"vars.cpp\"\nx1 = intVar(0..20);\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#line 20 \"model.cpp\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#line 21\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#line 22\n"), std::string::npos) << text;
  // The constraint without a location ends the file's directives.
  EXPECT_NE(text.find("#line off\n"), std::string::npos) << text;
  // The model still solves as before.
  EXPECT_FALSE(cp.solve());
}

TEST_F(SourceLocationSolve, ParameterOffLeavesTheLocationsOut) {
  build();
  cp.setParameterValue(ZovParamUseFileLocations, 0);
  const std::string text = dump();
  for (const KivConstraint& c : cts) EXPECT_EQ(sourceOf(c), "");
  EXPECT_EQ(sourceOf(x[1]), "");
  EXPECT_EQ(text.find("#line"), std::string::npos) << text;
  // On again: the next extraction copies them.
  cp.setParameterValue(ZovParamUseFileLocations, 1);
  cp.getImpl()->extract(model.getImpl());
  EXPECT_EQ(sourceOf(cts[1]), "model.cpp:20");
}

TEST_F(SourceLocationSolve, ConflictTextNamesTheSourceLines) {
  build();
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.refineConflict());
  std::ostringstream text;
  cp.writeConflict(text);
  // The three members, each after the directive of its line; the unlocated constraint is not one.
  EXPECT_EQ(text.str(), "#line 22 \"model.cpp\"\nx1 <= 4;\n#line 20\nx1 + x0 >= 15;\n#line 21\nx0 <= 3;\n");
}

}  // namespace
