// The conflict iterator of a model bound to the CP solver object: the labelled constraints as
// candidates, the conflict checked against an enumeration of which sets of them have a solution,
// preferences given as pairs, successive conflicts, and the conflict as the solver reports it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../kessor/tests/sched/labelled_sched_models.h"
#include "cp_model_support.h"
#include "kiv/constraint.h"
#include "kivqel/conflict_iterators.h"

namespace {

// The parameter that makes the solver report the conflict in its own terms when changed from 1.
constexpr KivInt OnLabelledConstraints = 65;

// A labelled constraint a*x + b*y <= c (or >= c) over x, y in 0..20, with its own evaluation.
struct Row {
  std::string label;
  int a, b, c;
  bool atLeast;
  bool holds(int x, int y) const { return atLeast ? a * x + b * y >= c : a * x + b * y <= c; }
  std::string text() const {
    return "  " + label + ": " + std::to_string(a) + " * x + " + std::to_string(b) + " * y " +
           (atLeast ? ">= " : "<= ") + std::to_string(c) + ";\n";
  }
};

std::string modelOf(const std::vector<Row>& rows) {
  std::string text = "using CP;\ndvar int x in 0..20;\ndvar int y in 0..20;\nsubject to {\n";
  for (const Row& r : rows) text += r.text();
  return text + "}\n";
}

// Whether the rows with the given labels have a common solution, by enumeration of x and y.
bool feasible(const std::vector<Row>& rows, const std::set<std::string>& labels) {
  for (int x = 0; x <= 20; ++x)
    for (int y = 0; y <= 20; ++y) {
      bool all = true;
      for (const Row& r : rows)
        if (labels.count(r.label) && !r.holds(x, y)) all = false;
      if (all) return true;
    }
  return false;
}

// The minimal infeasible sets of rows, by enumeration of every subset.
std::vector<std::set<std::string>> minimalConflicts(const std::vector<Row>& rows) {
  std::vector<std::set<std::string>> infeasible;
  for (unsigned mask = 1; mask < (1u << rows.size()); ++mask) {
    std::set<std::string> s;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (mask & (1u << i)) s.insert(rows[i].label);
    if (!feasible(rows, s)) infeasible.push_back(s);
  }
  std::vector<std::set<std::string>> minimal;
  for (const auto& s : infeasible) {
    bool smallest = true;
    for (const auto& t : infeasible)
      if (t.size() < s.size() && std::includes(s.begin(), s.end(), t.begin(), t.end())) smallest = false;
    if (smallest) minimal.push_back(s);
  }
  return minimal;
}

const std::vector<Row> Example = {
    {"c4", 1, 1, 20, false}, {"c1", 1, 1, 15, true}, {"c3", 0, 1, 4, false}, {"c2", 1, 0, 3, false}};

class CpConflict : public CpModelTest {
protected:
  // The conflict the iterator walks: label and public status of each member.
  std::map<std::string, KivInt> walk() {
    std::map<std::string, KivInt> found;
    KivQelConflictIteratorI* conflicts = model_->getConflictIterator();
    if (!conflicts->refine()) return found;
    for (conflicts->start(); conflicts->ok(); conflicts->next()) {
      const char* name = conflicts->getConstraint()->getName();
      found[name ? name : "#" + std::to_string(found.size())] = conflicts->getStatus();
    }
    return found;
  }
  static std::set<std::string> labels(const std::map<std::string, KivInt>& found) {
    std::set<std::string> s;
    for (const auto& [label, status] : found) s.insert(label);
    return s;
  }
};

TEST_F(CpConflict, LabelledConstraintsGiveTheOnlyMinimalConflict) {
  ASSERT_TRUE(generate(modelOf(Example))) << out_.str();
  EXPECT_FALSE(cp_.solve());
  const auto minimal = minimalConflicts(Example);
  ASSERT_EQ(minimal.size(), 1u);
  EXPECT_EQ(minimal[0], (std::set<std::string>{"c1", "c2", "c3"}));
  KivQelConflictIteratorI* conflicts = model_->getConflictIterator();
  EXPECT_TRUE(conflicts->isType(KivQelCPConflictIteratorI::GetTypeInfo()));
  const auto found = walk();
  EXPECT_EQ(labels(found), minimal[0]);
  for (const auto& [label, status] : found) EXPECT_EQ(status, 2) << label;
  EXPECT_TRUE(conflicts->hasCandidates());
  std::ostringstream os;
  EXPECT_EQ(model_->printConflict(os), 3) << os.str();
  const std::string text = os.str();
  for (const char* label : {"c1", "c2", "c3"})
    EXPECT_NE(text.find(std::string(label) + " at "), std::string::npos) << text;
  EXPECT_EQ(text.find("c4"), std::string::npos) << text;
  EXPECT_NE(text.find("  The model is in conflict.\n"), std::string::npos) << text;
}

TEST_F(CpConflict, RandomModelsGiveMinimalConflicts) {
  std::mt19937 random(104);
  int checked = 0;
  for (int round = 0; round < 12; ++round) {
    std::vector<Row> rows;
    const int n = 3 + static_cast<int>(random() % 3);
    for (int i = n; i > 0; --i)
      rows.push_back({"k" + std::to_string(i), static_cast<int>(random() % 3), static_cast<int>(random() % 3),
                      static_cast<int>(random() % 45), random() % 2 == 0});
    std::set<std::string> all;
    for (const Row& r : rows) all.insert(r.label);
    if (feasible(rows, all)) continue;
    ++checked;
    ASSERT_TRUE(generate(modelOf(rows))) << out_.str();
    const auto found = labels(walk());
    const auto minimal = minimalConflicts(rows);
    EXPECT_NE(std::find(minimal.begin(), minimal.end(), found), minimal.end()) << modelOf(rows);
  }
  EXPECT_GT(checked, 2);
}

TEST_F(CpConflict, PreferencesAndSuccessiveConflicts) {
  // Two disjoint conflicts: {c1, c2, c3} and {d1}.
  std::vector<Row> rows = Example;
  rows.push_back({"d1", 1, 1, 41, true});
  ASSERT_TRUE(generate(modelOf(rows))) << out_.str();
  const auto minimal = minimalConflicts(rows);
  ASSERT_EQ(minimal.size(), 2u);
  KivQelConflictIteratorI* conflicts = model_->getConflictIterator();
  std::set<std::set<std::string>> seen;
  for (int k = 0; k < 2; ++k) {
    const auto found = labels(walk());
    EXPECT_NE(std::find(minimal.begin(), minimal.end(), found), minimal.end());
    seen.insert(found);
    conflicts->excludeConflict();
  }
  EXPECT_EQ(seen.size(), 2u);
  // With both conflicts excluded nothing is left.
  EXPECT_TRUE(walk().empty());
  std::ostringstream os;
  EXPECT_EQ(model_->printConflict(os), 0);
  EXPECT_EQ(os.str(), "  No conflict was found.\n") << os.str();

  // Preferences as pairs: a left-out constraint (-1) takes no part, the others not given are
  // always present.
  conflicts->clearAttachments();
  auto constraint = [&](const char* label) { return model_->getElement(label)->asConstraint().getImpl(); };
  conflicts->addPreference(constraint("c3"), 2.0);
  conflicts->addPreference(constraint("c1"), 1.0);
  conflicts->addPreference(constraint("c2"), 1.0);
  conflicts->addPreference(constraint("d1"), -1.0);
  const auto found = walk();
  EXPECT_EQ(labels(found), (std::set<std::string>{"c1", "c2", "c3"}));
  for (const auto& [label, status] : found) EXPECT_EQ(status, 2) << label;
  // d1 alone given: the constraints not given, always present, already conflict without it, so the
  // only candidate is excluded and nothing is visited.
  conflicts->clearAttachments();
  conflicts->addPreference(constraint("d1"), 1.0);
  EXPECT_TRUE(walk().empty());
  EXPECT_EQ(cp_.getConflict(KivExtractable(constraint("d1"))), KivCP::ConflictExcluded);
  EXPECT_EQ(cp_.getConflict(KivExtractable(constraint("c1"))), KivCP::ConflictPossibleMember);
}

TEST_F(CpConflict, TheSolversOwnConflictWhenTheParameterIsChanged) {
  ASSERT_TRUE(generate(modelOf(Example))) << out_.str();
  cp_.setParameterValue(OnLabelledConstraints, 0);
  const auto found = walk();
  // The solver reports constraints of its own model: the three members, whatever their names.
  EXPECT_EQ(found.size(), 3u);
  KivConstraintArray constraints(env_, 0);
  KivIntArray statuses(env_, 0);
  cp_.getConflict(constraints, statuses);
  EXPECT_EQ(constraints.getSize(), 3);
  constraints.end();
  statuses.end();
}

TEST_F(CpConflict, AFeasibleModelHasNoConflict) {
  std::vector<Row> rows = {{"c4", 1, 1, 20, false}, {"c1", 1, 1, 15, true}};
  ASSERT_TRUE(generate(modelOf(rows))) << out_.str();
  EXPECT_TRUE(walk().empty());
  std::ostringstream os;
  EXPECT_EQ(model_->printConflict(os), 0);
  EXPECT_EQ(os.str(), "  No conflict was found.\n") << os.str();
}

// A labelled forall whose instances conflict, with the extraction delayed (the default) and not:
// the candidates are the instances' parts, which the solver's extraction owns. Reading the
// constraint elements named their constraints, the renames made the refinement extract the model
// anew, and that ended the parts just handed over (the refiner read freed memory).
TEST_F(CpConflict, ALabelledForallIsRefinedOverItsInstances) {
  const char* const text = R"(using CP;
int B[0..1] = [1, 4];
dvar interval t[0..1] size 2;
subject to {
  forall(i in 0..1) c: endOf(t[i]) <= B[i];
  d: startOf(t[1]) >= 0;
}
)";
  for (KivInt delayed : {-1, 0}) {
    SCOPED_TRACE(delayed);
    delayExtraction_ = delayed;
    ASSERT_TRUE(generate(text)) << out_.str();
    const auto found = walk();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second, 2);
    std::ostringstream os;
    EXPECT_EQ(model_->printConflict(os), 1) << os.str();
    EXPECT_EQ(os.str().rfind("c[0]", 0), 0u) << os.str();
    EXPECT_FALSE(cp_.solve());
  }
}

// Random scheduling models with cumul functions, heights, a state function with transition
// distances, a no-overlap under a transition matrix, interval and decision expressions and forall
// instances: the conflict the iterator walks, with the constraints given no preference kept in
// the background, has no schedule, and each member is needed; a model with a schedule has no
// conflict; the solver still solves the model afterwards. A name walked stands for the labelled
// constraint of that name, or for every instance of the forall of that label.
TEST_F(CpConflict, SchedulingModelsAgreeWithEnumeration) {
  using namespace labelled_sched_models;
  int conflicts = 0;
  for (std::uint64_t seed = 1; seed <= 80; ++seed) {
    std::mt19937_64 rng(seed * 31 + 7);
    const Model m = randomModel(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text(m));
    ASSERT_TRUE(generate(text(m))) << out_.str();
    std::vector<std::size_t> all, background;
    std::vector<double> weights(m.labelled.size(), 1.0);
    const bool preferences = seed % 3 == 0;
    KivQelConflictIteratorI* iterator = model_->getConflictIterator();
    // The labelled constraints reach their elements as the solver extracts the model, which the
    // first refinement does when the extraction is delayed.
    if (preferences) iterator->refine();
    for (std::size_t k = 0; k < m.labelled.size(); ++k) {
      all.push_back(k);
      const bool instance = m.labelled[k].label.find('[') != std::string::npos;
      if (preferences && !instance) {
        weights[k] = static_cast<double>(static_cast<int>(rng() % 4) - 1);
        iterator->addPreference(model_->getElement(m.labelled[k].label.c_str())->asConstraint().getImpl(), weights[k]);
      }
    }
    // Without preferences every constraint is a candidate; with them, the forall instances are in
    // the background.
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < m.labelled.size(); ++k) {
      if (weights[k] < 0) continue;
      kept.push_back(k);
      if (preferences && m.labelled[k].label.find('[') != std::string::npos) background.push_back(k);
    }
    // The statuses in the iterator's order, the names as the conflict's print shows them (a part of
    // a labelled forall has no name of its own).
    std::vector<KivInt> statuses;
    if (iterator->refine())
      for (iterator->start(); iterator->ok(); iterator->next()) statuses.push_back(iterator->getStatus());
    std::ostringstream printed;
    model_->printConflict(printed);
    std::ostringstream trace;
    for (std::size_t k = 0; k < m.labelled.size(); ++k) trace << " " << m.labelled[k].label << ":" << weights[k];
    for (KivInt status : statuses) trace << " " << status;
    trace << "\n" << printed.str();
    SCOPED_TRACE(trace.str());
    std::vector<std::pair<std::string, KivInt>> found;
    std::istringstream lines(printed.str());
    for (std::string line; std::getline(lines, line) && found.size() < statuses.size();)
      if (line.rfind("  ", 0) != 0) found.push_back({line.substr(0, line.find(" at ")), statuses[found.size()]});
    ASSERT_EQ(found.size(), statuses.size()) << printed.str();
    std::vector<std::size_t> reported(background), members;
    for (const auto& [name, status] : found) {
      std::vector<std::size_t> meant;
      for (std::size_t k = 0; k < m.labelled.size(); ++k)
        if (m.labelled[k].label == name || m.labelled[k].label.rfind(name + "[", 0) == 0) meant.push_back(k);
      ASSERT_FALSE(meant.empty()) << "walked " << name;
      for (std::size_t k : meant) {
        EXPECT_GE(weights[k], 0) << name << " left out, walked";
        if (std::find(reported.begin(), reported.end(), k) == reported.end()) reported.push_back(k);
      }
      EXPECT_EQ(status, weights[meant[0]] > 0 ? 2 : 1) << name;
      if (status == 2) members.push_back(meant[0]);
    }
    std::vector<std::size_t> kept0(background);
    for (std::size_t k = 0; k < m.labelled.size(); ++k)
      if (weights[k] == 0 && preferences) kept0.push_back(k);
    if (feasible(m, kept)) {
      EXPECT_TRUE(found.empty());
    } else if (!feasible(m, kept0)) {
      // The constraints always present conflict by themselves: only those given with preference 0
      // are walked, as possible members.
      for (const auto& [name, status] : found) EXPECT_EQ(status, 1) << name;
    } else {
      ++conflicts;
      EXPECT_FALSE(found.empty());
      EXPECT_FALSE(feasible(m, reported)) << "the conflict has a schedule";
      for (std::size_t k : members) {
        // The member and the other instances of its forall, when it is one.
        const std::string name = m.labelled[k].label.substr(0, m.labelled[k].label.find('['));
        std::vector<std::size_t> less;
        for (std::size_t r : reported)
          if (m.labelled[r].label != name && m.labelled[r].label.rfind(name + "[", 0) != 0) less.push_back(r);
        EXPECT_TRUE(feasible(m, less)) << name << " is not needed";
      }
    }
    EXPECT_EQ(cp_.solve(), feasible(m, all));
  }
  EXPECT_GT(conflicts, 35);
}

}  // namespace
