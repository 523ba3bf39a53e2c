// Foralls of the modelling language over ground generators, extracted instance by instance: the
// marked La constraints, the range markers of the instances, and the solutions against
// enumeration.
#include "kiv/forall.h"
#include "kiv/label_callback.h"
#include "qel_model_support.h"

namespace {

constexpr KivInt ParamConflictRefinerOnLabeledConstraints = 65;

// The helpers run in a fixed order: extractWith() loads a model and extracts it into the solver,
// and only then can markers() find anything for the forall.
class QelForallTest : public QelModelTest {
protected:
  // Loads the model and extracts it with "ConflictRefinerOnLabeledConstraints" at the value (the
  // default 1 when negative).
  void extractWith(const std::string& text, double refiner) {
    ASSERT_TRUE(load(text)) << out_.str();
    // Set between loading and extraction, because whether markers are made is decided while the
    // forall is extracted. A negative value leaves the parameter untouched.
    if (refiner >= 0) solver().setParameterValue(ParamConflictRefinerOnLabeledConstraints, refiner);
    // An exception from extraction becomes a test failure that names its type; the message may be
    // null, so it is checked before printing.
    try {
      solver().getImpl()->extract(model_->getGeneratedModel());
    } catch (const KivQuietException& e) {
      FAIL() << "raised " << typeid(e).name() << ": " << (e.getMessage() ? e.getMessage() : "");
    }
  }
  // The range markers the extractor keeps for the model's forall.
  KivExtractableArray markers() {
    // The expansion is appended to an empty array, so its size is the number of markers. The
    // caller releases the result with end().
    KivExtractableArray found(env_, 0);
    return solver().getImpl()->getLaExtractor()->appendForallExpansion(found, onlyMember<KivForAllI>());
  }
};

TEST_F(QelForallTest, InstancesAreMarkedAndGetRangeMarkersOnlyWhenTheRefinerAsks) {
  const char* const model = "using CP;\ndvar int x[1..3] in 0..2;\nsubject to { forall(i in 1..3) x[i] != 1; }\n";
  for (double refiner : {-1.0, 0.0}) {
    SCOPED_TRACE(refiner);
    restart();
    extractWith(model, refiner);
    // The refiner value must not change the posted constraints: i = 1, 2, 3 give three Diff
    // objects in both rounds.
    EXPECT_EQ(shapes(ZovLaOp_Diff).size(), 3u);
    ZovLaModel* la = solver().getImpl()->getLaExtractor()->getModel();
    KivExtractableArray found = markers();
    if (refiner < 0) {
      EXPECT_EQ(found.getSize(), 0);
    } else {
      ASSERT_EQ(found.getSize(), 3);
      KivLaExtractorI* extractor = solver().getImpl()->getLaExtractor();
      std::int64_t k = 0;
      // Relies on the Diff objects being iterated in the order of the instances, so that k pairs
      // the constraint for i = k + 1 with marker k. Marker indices count from 0 although the
      // generator starts at 1.
      for (ZovLaModel::ObjectIterator it(*la, ZovLaOp_Diff); it.ok(); ++it, ++k) {
        auto* marker = static_cast<KivForAllRangeI*>(found[k].getImpl());
        EXPECT_EQ(marker->getIndex(), k);
        EXPECT_EQ(marker->getOwner(), onlyMember<KivForAllI>());
        // With markers, a La constraint leads back to the marker of its instance, not to the
        // forall itself.
        EXPECT_EQ(extractor->getExtractableOf((*it)->getIndex()), marker);
      }
    }
    found.end();
    // Each variable keeps 0 and 2, so both rounds must give the same 2 * 2 * 2 = 8 solutions.
    expectSolutions({"x"}, enumerate(std::vector<std::pair<KivInt, KivInt>>(3, {0, 2}),
                                     [](const auto& s) { return s[0] != 1 && s[1] != 1 && s[2] != 1; }));
  }
}

// A label callback that records each label it hears with the marker of the current instance.
class QelForallRecordingLabels : public KivAdvLabelCallbackI {
public:
  using KivAdvLabelCallbackI::KivAdvLabelCallbackI;
  KivInt label(const char* text) override {
    // The current instance is read during the call, as it is only meaningful while that instance
    // is being labelled. The stored pointer is not owned.
    heard.push_back({text, getCurrentIndexed()});
    return 0;
  }
  std::vector<std::pair<std::string, KivExtractableI*>> heard;
};

TEST_F(QelForallTest, LabelledInstancesGetMarkersAndAreReportedWithThem) {
  ASSERT_TRUE(load("using CP;\ndvar int x[1..3] in 0..2;\nsubject to { forall(i in 1..3) apart: x[i] != 1; }\n"))
      << out_.str();
  auto* labels = new (env_.getImpl()) QelForallRecordingLabels(env_.getImpl());
  // The callback has to be in place before extraction, since the labels are reported while the
  // instances are extracted.
  solver().getImpl()->setAnyProperty("__ForAll_Callback", labels);
  solver().getImpl()->extract(model_->getGeneratedModel());
  // With the refiner at its default, each labelled instance still gets its marker.
  KivExtractableArray found = markers();
  ASSERT_EQ(found.getSize(), 3);
  ASSERT_EQ(labels->heard.size(), 3u);
  for (KivInt k = 0; k < 3; ++k) {
    EXPECT_EQ(labels->heard[k].first, "apart");
    EXPECT_EQ(labels->heard[k].second, found[k].getImpl());
  }
  // The forall was pushed and popped again.
  EXPECT_EQ(labels->getContextCount(), 0);
  found.end();
  // The property is cleared before the delete so that the solver does not keep a pointer to a
  // destroyed callback.
  solver().getImpl()->setAnyProperty("__ForAll_Callback", nullptr);
  delete labels;
}

TEST_F(QelForallTest, BodiesOfConjunctionsAndConditionsGiveTheEnumeratedSolutions) {
  struct Case {
    const char* what;
    const char* body;
    // Takes a vector of x[1], x[2], x[3], y at positions 0 to 3.
    std::function<bool(const std::vector<KivInt>&)> accept;
  };
  // With y fixed by x[1], the cases leave 1 solution (all x equal 1), 3 (only x[2] free), 3! = 6
  // permutations, and all 27 when the filter rejects every i.
  const Case cases[] = {
      {"a conjunction, member by member", "forall(i in 1..3) { x[i] != 0; x[i] != 2; }",
       [](const auto& s) { return s[0] == 1 && s[1] == 1 && s[2] == 1 && s[3] == 1 + s[0]; }},
      {"a condition on the generator", "forall(i in 1..3) if (i != 2) { x[i] == 0; }",
       [](const auto& s) { return s[0] == 0 && s[2] == 0; }},
      {"pairs with a filter", "forall(i in 1..3, j in 1..3 : i < j) x[i] != x[j];",
       [](const auto& s) { return s[0] != s[1] && s[0] != s[2] && s[1] != s[2]; }},
      {"an empty generator", "forall(i in 1..3 : i > 5) x[i] == 0;", [](const auto&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // The sum is at least 0 for every assignment, so it removes nothing, but it mentions all of x
    // even where the body skips a member, as with i = 2 under the condition.
    extractWith(std::string("using CP;\ndvar int x[1..3] in 0..2; dvar int y in 0..3;\nsubject to { y == x[1] + 1; "
                            "x[1] + x[2] + x[3] >= 0; ") +
                    c.body + " }\n",
                -1);
    expectSolutions({"x", "y"}, enumerate({{0, 2}, {0, 2}, {0, 2}, {0, 3}},
                                          [&](const auto& s) { return s[3] == s[0] + 1 && c.accept(s); }));
  }
}

}  // namespace
