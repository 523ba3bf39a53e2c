// Relations between the presences of two intervals, converted and propagated: for every kind and
// every pair of declared statuses (and one interval on both sides), each interval's status after
// propagation is the projection of the presence assignments the relation allows, enumerated.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"

namespace {

enum class Declared { Present, Optional, Absent };

// The relation kinds of the modelling layer: 0 implies, 1 implies-not, 2 or, 3 equivalence,
// 4 opposite.
bool allows(std::int32_t kind, bool a, bool b) {
  switch (kind) {
    case 0:
      return !a || b;
    case 1:
      return !a || !b;
    case 2:
      return a || b;
    case 3:
      return a == b;
    default:
      return a != b;
  }
}

std::vector<bool> presences(Declared d) {
  if (d == Declared::Present) return {true};
  if (d == Declared::Absent) return {false};
  return {false, true};
}

// "present", "absent" or "open" from the presences still allowed.
std::string statusOf(const std::set<bool>& values) {
  if (values.size() == 2) return "open";
  return *values.begin() ? "present" : "absent";
}

std::string statusOf(const ZovsIntervalVarI* v) {
  return v->isPresent() ? "present" : v->isAbsent() ? "absent" : "open";
}

TEST(SchedulingConversion, PresenceRelationsPropagateExactlyWhatTheyAllow) {
  const Declared all[] = {Declared::Present, Declared::Optional, Declared::Absent};
  for (std::int32_t kind = 0; kind < 5; ++kind)
    for (Declared da : all)
      for (int second = 0; second < 4; ++second) {
        const bool self = second == 3;
        const Declared db = self ? da : all[second];
        SCOPED_TRACE("kind " + std::to_string(kind) + " a " + std::to_string(static_cast<int>(da)) + " b " +
                     (self ? std::string("= a") : std::to_string(static_cast<int>(db))));
        std::set<bool> aValues;
        std::set<bool> bValues;
        for (bool pa : presences(da))
          for (bool pb : self ? std::vector<bool>{pa} : presences(db))
            if (allows(kind, pa, pb)) {
              aValues.insert(pa);
              bValues.insert(pb);
            }
        KivEnv env;
        {
          KivModel model(env);
          KivCP cp(env);
          cp.setParameter("WarningLevel", 0);
          // Presolve would decide the fixed cases itself: the conversion is what is tested.
          cp.setParameter("Presolve", 0);
          auto make = [&](const char* name, Declared d) {
            KivIntervalVar v(env, name);
            v.getImpl()->setStartEndRange(0, 10);
            v.getImpl()->setSizeRange(2, 2);
            if (d == Declared::Optional) v.getImpl()->setOptional();
            if (d == Declared::Absent) v.getImpl()->setStatusWord(KivIntervalVarI::Absent);
            model.add(v.getImpl());
            return v.getImpl();
          };
          KivIntervalVarI* a = make("a", da);
          KivIntervalVarI* b = self ? a : make("b", db);
          model.add(new (env.getImpl()) KivStatusRelationI(env.getImpl(), kind, a, b));
          bool feasible = false;
          try {
            cp.getImpl()->extract(model.getImpl());
            feasible = cp.getImpl()->propagate();
          } catch (const KivException& e) {
            ADD_FAILURE() << e.getMessage();
          } catch (...) {
            ADD_FAILURE() << "raised";
          }
          EXPECT_EQ(feasible, !aValues.empty());
          if (feasible && !aValues.empty()) {
            EXPECT_EQ(statusOf(cp.getImpl()->getEngineInterval(a)), statusOf(aValues));
            EXPECT_EQ(statusOf(cp.getImpl()->getEngineInterval(b)), statusOf(bValues));
          }
          cp.end();
        }
        env.end();
      }
}

// The engine's timetables read the solver's TimetablingAlgorithm from the scheduler the conversion
// makes: its default and each value set on the solver before the model is converted.
TEST(SchedulingConversion, TheSchedulerTakesTheSolversTimetablingAlgorithm) {
  for (int value : {-1, 0, 1, 2}) {
    SCOPED_TRACE(value);
    KivEnv env;
    {
      KivModel model(env);
      KivCP cp(env);
      cp.setParameter("WarningLevel", 0);
      if (value >= 0) cp.setParameter("TimetablingAlgorithm", value);
      KivIntervalVar v(env, "a");
      v.getImpl()->setStartEndRange(0, 10);
      model.add(v.getImpl());
      cp.getImpl()->extract(model.getImpl());
      ASSERT_TRUE(cp.getImpl()->propagate());
      ZovsSchedulerI* scheduler = cp.getImpl()->makeScheduler();
      ASSERT_NE(scheduler, nullptr);
      EXPECT_EQ(scheduler->getTimetablingAlgorithm(), value >= 0 ? value : 1);
      cp.end();
    }
    env.end();
  }
}

}  // namespace
