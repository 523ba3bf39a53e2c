// The section profiler: the tree its sections make, the LP/MIP phase events, the providers, the
// finishing totals and the extraction sections of a generated model.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/profiler.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

using Node = KivQelSectionProfilerI::Node;

// The tree as text: kind name, label in parentheses, repeat count after "x", children in brackets.
std::string shape(const Node* node) {
  std::string text = KivQelSectionName(node->kind);
  if (!node->label.empty()) text += "(" + node->label + ")";
  if (node->repeatCount > 0) text += "x" + std::to_string(node->repeatCount + 1);
  std::string children;
  for (const Node* child = node->firstChild; child != nullptr; child = child->next) {
    children += (children.empty() ? "" : " ") + shape(child);
  }
  return children.empty() ? text : text + "[" + children + "]";
}

class FixedProvider : public KivQelSectionProfilerI::InfoProvider {
public:
  void memory(KivInt& peak, KivInt& current) override {
    peak = 100;
    current = 10;
  }
};

TEST(ProfilerTest, SectionNames) {
  EXPECT_STREQ(KivQelSectionName(0), "READ_DEFINITION");
  EXPECT_STREQ(KivQelSectionName(8), "PUBLISH_RESULTS");
  EXPECT_STREQ(KivQelSectionName(18), "ROOT");
  EXPECT_STREQ(KivQelSectionName(19), "?");
  EXPECT_STREQ(KivQelSectionName(-1), "?");
}

TEST(ProfilerTest, SorvoPhasesNestAndRepeat) {
  KivQelSectionProfilerI profiler;
  int env = 0;  // stands for the library environment the profiler is attached to
  // Attaching needs a solver; the event entry compares environments only.
  KivEnv kivEnv;
  {
    KivSorvo sorvo(kivEnv);
    sorvo.getImpl()->setAnyProperty("__QEL_attached", &env);
    profiler.attachToSorvo(sorvo.getImpl());
    const void* libraryEnv = sorvo.getImpl()->getSorvoEnv();
    profiler.beginSection(KivQelSectionUser, nullptr);
    for (int type : {0, 2, 4, 5, 4, 5, 12, 13, 3, 1}) {
      EXPECT_EQ(KivQelSectionProfilerI::SorvoProfilingEvent(libraryEnv, type, &profiler), 0);
    }
    // Another environment, or none, is ignored.
    EXPECT_EQ(KivQelSectionProfilerI::SorvoProfilingEvent(&env, 0, &profiler), 0);
    EXPECT_EQ(KivQelSectionProfilerI::SorvoProfilingEvent(libraryEnv, 0, nullptr), 0);
    EXPECT_THROW(KivQelSectionProfilerI::SorvoProfilingEvent(libraryEnv, 20, &profiler), KivQelInternal);
    EXPECT_TRUE(profiler.isSectionOpen(KivQelSectionUser));
    EXPECT_FALSE(profiler.isSectionOpen(KivQelSectionSorvo));
    profiler.detachFromSorvo(sorvo.getImpl());
    EXPECT_FALSE(sorvo.getImpl()->hasProperty("__Alg_Profiler_CB"));
  }
  kivEnv.end();
  // "Pre Solve" at depth 2 is opened as a repeated section; "Branch and Bound" at depth 2 opens
  // nothing; the solver's phases close "USER" and open it again.
  EXPECT_EQ(shape(profiler.getRootNode()),
            "ROOT[USER SORVO(MIP Optimization)[SORVO(Solve LP Relaxation)[SORVO(Pre Solve)x2]] USER]");
}

TEST(ProfilerTest, FinishingClosesOpenSectionsAndComputesTotals) {
  KivQelSectionProfilerI profiler;
  FixedProvider provider;
  EXPECT_EQ(profiler.pushProvider(&provider), 1);
  profiler.beginSection(KivQelSectionLoadModel, "m");
  profiler.beginRepeatedSection(KivQelSectionExtract, "ct");
  profiler.endSection(KivQelSectionExtract);
  profiler.beginRepeatedSection(KivQelSectionExtract, "ct");
  profiler.endSection(KivQelSectionExtract);
  profiler.beginRepeatedSection(KivQelSectionExtract, "other");
  EXPECT_EQ(profiler.endSection(KivQelSectionLoadModel), 2);  // not the innermost: nothing ends
  EXPECT_THROW(profiler.popProvider(nullptr), KivQelAssertFailed);
  EXPECT_EQ(profiler.popProvider(&provider), 0);
  profiler.beginIfClosed(KivQelSectionLoadModel, "again");  // open: nothing happens
  Node* root = profiler.getRootNode();
  EXPECT_EQ(shape(root), "ROOT[LOAD_MODEL(m)[EXTRACT(ct)x2 EXTRACT(other)]]");
  EXPECT_EQ(root->nodeCount, 4);
  EXPECT_EQ(root->firstChild->nodeCount, 3);
  EXPECT_GE(root->selfTime, -1e-9);
  EXPECT_EQ(profiler.getRootNode(), root);  // finished once
}

TEST(ProfilerTest, AlgorithmCallbackNeedsTheAttachedModel) {
  KivEnv env;
  {
    KivSorvo sorvo(env);
    KivQelSectionProfilerI profiler;
    EXPECT_THROW(profiler.attachAlgorithmCallback(sorvo.getImpl()), KivQelAssertFailed);
  }
  env.end();
}

// A model generated with the profiler in its settings: its objective is extracted inside a section
// of its own, and the callback leaves the solver with the model object.
TEST(ProfilerTest, GenerationReportsExtractionSections) {
  KivEnv env;
  KivQelSectionProfilerI profiler;
  {
    KivSorvo sorvo(env);
    KivEnvI* envI = env.getImpl();
    std::ostringstream out;
    auto* handler = new (envI) KivQelDefaultErrorHandlerI(envI, out);
    auto* source = new (envI) KivQelModelSourceI(envI, "m.mod");
    source->setStream(new std::istringstream(
        "dvar float+ x;\nminimize x;\nsubject to {\n  low: x >= 1;\n  forall(i in 1..2) ct: x >= i;\n}\n"));
    auto* settings = new (envI) KivQelSettingsI(envI, handler);
    settings->setProfiler(&profiler);
    auto* definition = new (envI) KivQelModelDefinitionI(source, settings);
    KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
    model->generate();
    EXPECT_TRUE(sorvo.getImpl()->hasProperty("__Alg_Profiler_CB"));
    delete model;
    EXPECT_FALSE(sorvo.getImpl()->hasProperty("__Alg_Profiler_CB"));
    delete definition;
  }
  env.end();
  const std::string tree = shape(profiler.getRootNode());
  EXPECT_NE(tree.find("OBJECTIVE"), std::string::npos) << tree;
}

// A CP solve reports its phases as "CP" sections; the solver gets its own profiler back when the
// model object ends, and when the profiler ends first.
TEST(ProfilerTest, CPPhasesBecomeCPSections) {
  for (const bool profilerEndsFirst : {false, true}) {
    SCOPED_TRACE(profilerEndsFirst ? "profiler ends first" : "model object ends first");
    KivEnv env;
    KivQelCreateRefCountManager(env.getImpl());
    auto profiler = std::make_unique<KivQelSectionProfilerI>();
    {
      KivCP cp(env);
      cp.setParameter("LogVerbosity", "Quiet");
      KivCPI* cpI = cp.getImpl();
      KivCPProfilerI* own = cpI->getProfiler();
      KivEnvI* envI = env.getImpl();
      std::ostringstream out;
      auto* handler = new (envI) KivQelDefaultErrorHandlerI(envI, out);
      auto* source = new (envI) KivQelModelSourceI(envI, "m.mod");
      source->setStream(new std::istringstream(
          "using CP;\ndvar int x[1..3] in 0..3;\nminimize x[1] + x[2];\nsubject to {\n  allDifferent(x);\n}\n"));
      auto* settings = new (envI) KivQelSettingsI(envI, handler);
      settings->setProfiler(profiler.get());
      auto* definition = new (envI) KivQelModelDefinitionI(source, settings);
      KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
      model->generate();
      EXPECT_NE(cpI->getProfiler(), own);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(cp.getObjValue(), 1);
      if (profilerEndsFirst) {
        settings->setProfiler(nullptr);
        profiler.reset();
        EXPECT_EQ(cpI->getProfiler(), own);
      }
      delete model;
      EXPECT_EQ(cpI->getProfiler(), own);
      delete definition;
      cp.end();
    }
    env.end();
    if (profilerEndsFirst) continue;
    const std::string tree = shape(profiler->getRootNode());
    EXPECT_NE(tree.find("CP(Initial Propagation)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("CP(Search)"), std::string::npos) << tree;
  }
}

}  // namespace
