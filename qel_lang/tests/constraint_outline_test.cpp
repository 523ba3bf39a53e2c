// The constraint outline of small models: labelled constraints, iteration groups and unlabelled
// constraints, with the lines they are reported at.
#include <gtest/gtest.h>

#include <string>

#include "kivqel/location.h"
#include "kivqel/private/constraint_outline.h"
#include "qel_tree_dump.h"

namespace {

// Writes the entries as "(label@line children)".
class RecordingOutline : public KivQelConstraintOutlineI {
public:
  using KivQelConstraintOutlineI::KivQelConstraintOutlineI;
  void beginConstraint(const char* label, const KivQelLocationI* location) override {
    text += "(" + std::string(label) + "@" + std::to_string(location->getStartLine());
  }
  void endConstraint() override { text += ")"; }
  std::string text;
};

std::string Outline(const std::string& model, bool reportUnnamed) {
  qeltest::ParsedModel parsed(model);
  RecordingOutline outline(parsed.definition());
  outline.computeOutline(reportUnnamed);
  return outline.text;
}

TEST(ConstraintOutlineTest, EntriesOfModels) {
  struct Case {
    const char* model;
    bool reportUnnamed;
    const char* outline;
  };
  const Case cases[] = {
      {"subject to { c1: x <= 3; }", false, "(c1@1)"},
      {"subject to {\n x <= 1;\n c: y <= 2;\n}", false, "(c@3)"},
      {"subject to {\n x <= 1;\n c: y <= 2;\n}", true, "(unnamed#1@2)(c@3)"},
      // An iteration encloses its constraints; a filter prints as ": ...".
      {"subject to {\n forall(i in I, j in J: j > i)\n  x[i][j] <= 1;\n}", true,
       "(i in I, j in J: ...@3(unnamed#1@3))"},
      {"subject to { forall(i in 1..n) c: x[i] <= 1; }", false, "(i in 1..n@1(c@1))"},
      // A bound that prints nothing is written "%".
      {"subject to { forall(i in 1..n-1) c: x[i] <= 1; }", false, "(i in 1..%@1(c@1))"},
      {"subject to { forall(ordered i, j in S) c[<i,j>]: x[i] <= x[j]; }", false, "(ordered i,j in S@1(c[<i,j>]@1))"},
      {"subject to { forall(t in T) ct[t.a]: x <= 1; }", false, "(t in T@1(ct[t.a]@1))"},
      // The counter runs over the whole model.
      {"subject to { a <= 1; b <= 2; }\nsubject to { forall(i in I) c <= 3; }", true,
       "(unnamed#1@1)(unnamed#2@1)(i in I@2(unnamed#3@2))"},
      {"subject to { { x == 1; y == 2; } }", true, "(unnamed#1@1)(unnamed#2@1)"},
      {"subject to { forall(i in I) forall(j in J) c: x <= 1; }", false, "(i in I@1(j in J@1(c@1)))"},
      // A forall assignment is named after the slot it assigns.
      {"subject to { forall(i in I) c[i] = x[i] >= 1; }", true, "(c[i]@1(unnamed#1@1))"},
      {"int n = 3;\nminimize n;", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Outline(c.model, c.reportUnnamed), c.outline) << c.model;
}

}  // namespace
