// The conflict refiner over small scheduling models written in QEL with cumul functions of pulses
// and steps, heights at starts and ends, a state function with transition distances, a no-overlap
// under a transition matrix, interval expressions in arithmetic, decision expressions and forall
// instances, under the algorithms, the conflict definitions, workers, parallel modes, lists with
// preferences and budgets: every answer against the enumeration of every schedule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../extraction/qel/qel_model_support.h"
#include "../sched/labelled_sched_models.h"
#include "kiv/constraint.h"
#include "zovp/kernel/parameter_ids.h"

namespace conflict_refiner_functions {

using namespace labelled_sched_models;

constexpr KivInt ParamAlgorithm = 66;
constexpr KivInt ParamDefinition = 102;
constexpr KivInt ConflictRefinerParamTimeLimit = 1012;

// A statement's meaning: its labelled constraints (a forall: every instance).
bool feasibleStatements(const Model& m, const std::vector<std::size_t>& statements) {
  return feasible(m, ofStatements(m, statements));
}

class RefineFunctions : public QelModelTest {};

TEST_F(RefineFunctions, ConflictsAgreeWithEnumeration) {
  int refined = 0, infeasibleModels = 0;
  for (std::uint64_t seed = 1; seed <= 160; ++seed) try {
      std::mt19937_64 rng(seed);
      const Model m = randomModel(rng);
      const KivInt algorithm = static_cast<KivInt>(seed % 4);
      const KivInt workers = KivInt{1} << (seed % 3);
      // 0: the whole model, 1: the list, 2: the list with preferences -1 to 2; limits under the
      // fifth seeds: a fail or a time budget.
      const int given = static_cast<int>(seed / 4 % 3);
      const bool limited = seed % 5 == 0;
      const KivInt definition = !limited && seed % 7 == 3 ? 41 : 40;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", algorithm " + std::to_string(algorithm) + ", workers " +
                   std::to_string(workers) + ", given " + std::to_string(given) + ", limited " +
                   std::to_string(limited) + ", definition " + std::to_string(definition) + "\n" + text(m));
      restart();
      extract(text(m));
      if (::testing::Test::HasFatalFailure()) return;
      KivCP& cp = solver();
      std::ostringstream log;
      cp.getImpl()->setOut(log);
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueNormal);
      cp.setParameterValue(ParamAlgorithm, algorithm);
      cp.setParameterValue(ZovParamWorkers, workers);
      cp.setParameterValue(ZovParamParallelMode, static_cast<KivInt>(seed / 3 % 2));
      cp.setParameterValue(ParamDefinition, definition);
      if (limited) {
        if (seed % 10 == 0)
          cp.setParameterValue(ZovParamConflictRefinerFailLimit, static_cast<double>(seed % 4 + 1));
        else
          cp.setParameterValue(ConflictRefinerParamTimeLimit, 1e-4);
      }
      // The generated model's constraints, one per statement of the model's text.
      const std::vector<KivConstraintI*> cts = membersOf<KivConstraintI>();
      ASSERT_EQ(cts.size(), m.statements);
      std::vector<double> weights(cts.size(), 1.0);
      bool found;
      if (given == 0) {
        found = cp.refineConflict();
      } else {
        KivConstraintArray list(env_, 0);
        KivNumArray preferences(env_, 0);
        for (std::size_t k = 0; k < cts.size(); ++k) {
          list.add(KivConstraint(cts[k]));
          if (given == 2) weights[k] = static_cast<double>(static_cast<int>(rng() % 4) - 1);
          preferences.add(weights[k]);
        }
        found = given == 1 ? cp.refineConflict(list) : cp.refineConflict(list, preferences);
        list.end();
        preferences.end();
      }
      std::vector<std::size_t> candidates, all;
      for (std::size_t k = 0; k < cts.size(); ++k) {
        all.push_back(k);
        if (weights[k] >= 0) candidates.push_back(k);
      }
      const bool infeasible = !feasibleStatements(m, candidates);
      infeasibleModels += infeasible;
      if (!limited) {
        EXPECT_EQ(found, infeasible) << log.str();
      } else if (!infeasible) {
        EXPECT_FALSE(found) << log.str();
      }
      std::ostringstream statuses;
      std::vector<std::size_t> reported, members;
      for (std::size_t k = 0; k < cts.size(); ++k) {
        const KivInt status = cp.getConflict(KivConstraint(cts[k]));
        statuses << " c" << k << ":" << weights[k] << ":" << status;
        if (status != KivCP::ConflictExcluded) reported.push_back(k);
        if (status == KivCP::ConflictMember) members.push_back(k);
        if (weights[k] < 0 || !found) {
          EXPECT_EQ(status, KivCP::ConflictExcluded) << "statement " << k << " reported";
        }
        if (found && !limited && status != KivCP::ConflictExcluded) {
          EXPECT_EQ(status, weights[k] > 0 ? KivCP::ConflictMember : KivCP::ConflictPossibleMember)
              << "statement " << k;
        }
      }
      if (found) {
        ++refined;
        EXPECT_FALSE(feasibleStatements(m, reported)) << "the conflict has a schedule:" << statuses.str() << "\n"
                                                      << log.str();
        for (std::size_t k : members) {
          std::vector<std::size_t> less(reported);
          less.erase(std::find(less.begin(), less.end(), k));
          EXPECT_TRUE(feasibleStatements(m, less)) << "statement " << k << " is not needed:" << statuses.str() << "\n"
                                                   << log.str();
        }
      }
      // The solver still solves its own model as before.
      cp.setParameterValue(ZovParamWorkers, 1);
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      EXPECT_EQ(cp.solve(), feasibleStatements(m, all));
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "seed " << seed << " raised " << typeid(e).name() << ": " << os.str();
    }
  EXPECT_GT(infeasibleModels, 40);
  EXPECT_GT(refined, 30);
}

}  // namespace conflict_refiner_functions
