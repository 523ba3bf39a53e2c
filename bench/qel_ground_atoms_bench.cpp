// The extractor's cache of ground cumul atoms when its objects are destroyed: a QEL model of n
// intervals, each with a pulse whose height is a range (one ground atom each in the cache), is
// generated and extracted into a CP solver object, then destroyed
//  - interval by interval, in creation order, in reverse and in a random order (one destruction
//    each), and
//  - whole, by ending the model object (one destruction of everything),
// at three sizes a factor 4 apart; and the extractor's own step alone (what it forgets at the
// destruction of each interval, called without destroying it). The same model with fixed heights (nothing in the cache)
// is destroyed the same way beside it, so that what the cache adds to a destruction shows apart from what the modelling
// layer's own destruction takes. The time per interval must stay flat for the cache's share.
//
// Then the modelling layer alone: n integer variables x[i] in a model with the comparisons
// x[i] <= x[i + 1], ended one by one in the same three orders (each ends the one or two
// comparisons that use it), and the comparisons themselves, the model's members, ended one by one.
// Each row checks that every comparison ended and the model is empty.
//
// The same variables and comparisons ended one by one through an installed deleter that first
// removes each ended object from all its users (the environment's removal from all over that one
// object), then gives its identity back and deletes it; and models of all-different constraints
// over two neighbours each (arrays whose ended elements leave them), the variables ended one by
// one through the recycle bin. Each row checks what is left. Release, us per variable at 1,000 /
// 4,000 / 16,000 (bench/records/qel_ground_atoms_bench.txt): through the deleter about 0.5 flat
// alone and 0.7 in a model (29 / 115 / 459 and 31 / 132 / 509 when every removal asked every object
// and the model walked its members at each); the all-different rows about 0.3 flat (14 / 38 / 164
// when every constraint over an array was asked at every pass).
//
// Last, holders of the variables over neighbours, ended one by one through the recycle bin: ranges
// over sums of two, one range over the sum of all, element expressions, sequences of two intervals
// with their no-overlap constraints, and a model per comparison. Element expressions, sequences and
// models are asked through their operands and members: about 0.4-0.9 us flat (22 / 50 / 243,
// 54 / 136 / 451 and 59 / 119 / 502 when asked at every pass); the sums are still asked at every
// pass (45 / 113 / 407 for the ranges of two, 2.4 / 4.9 / 18 for the one sum).
//
//   qel_ground_atoms_bench [smallest n [runs ["holders"]]]   (default 500; best of 3 runs;
//   "holders": those rows alone)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/operators.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/variables.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/solver/solver.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string modelText(int n, bool ranges) {
  std::ostringstream text;
  text << "using CP;\nint n = " << n << ";\ndvar interval a[i in 1..n] in 0..n + 10 size 1;\n"
       << "cumulFunction f = sum(i in 1..n) pulse(a[i], " << (ranges ? "1, 3" : "2") << ");\n"
       << "subject to {\n  f <= 3 * n;\n}\n";
  return text.str();
}

enum class Order { Creation, Reverse, Random, WholeModel, CacheAlone };
const char* const OrderNames[] = {"creation order", "reverse order", "random order", "model object", "cache alone"};

struct Run {
  double seconds = 1e30;   // the destruction alone
  std::size_t cached = 0;  // ground atoms in the cache before it
  std::size_t left = 0;    // and after
  bool generated = false;
};

Run run(int n, bool ranges, Order order, unsigned seed) {
  Run result;
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  KivQelCreateRefCountManager(impl);
  std::ostringstream out;
  impl->setOutputStream(out);
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, out);
  auto* settings = new (impl) KivQelSettingsI(impl, handler);
  auto* source = new (impl) KivQelModelSourceI(impl, "atoms.mod");
  source->setStream(new std::istringstream(modelText(n, ranges)));
  auto* definition = new (impl) KivQelModelDefinitionI(source, settings);
  KivCP cp(env);
  cp.getImpl()->setOut(out);
  KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
  try {
    model->generate();
    KivCPI* solver = cp.getImpl();
    auto* extractor = dynamic_cast<KivLaQelExtractorI*>(solver->getLaExtractor());
    if (extractor != nullptr && extractor->getGroundAtomCount() == 0) solver->extractAll();
    result.generated = extractor != nullptr;
    if (extractor != nullptr) result.cached = extractor->getGroundAtomCount();
    std::vector<KivExtractableI*> intervals;
    auto* map = static_cast<KivMapI*>(model->getElement("a")->asIntervalMap().getImpl());
    for (KivInt i = 0; map != nullptr && i < map->getSize(); ++i)
      intervals.push_back(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    if (order == Order::Reverse) std::reverse(intervals.begin(), intervals.end());
    if (order == Order::Random) std::shuffle(intervals.begin(), intervals.end(), std::mt19937(seed));
    const auto start = Clock::now();
    if (order == Order::WholeModel) {
      delete model;
      model = nullptr;
    } else if (order == Order::CacheAlone) {
      // What the extractor does at each destruction of an interval, without the destruction.
      for (KivExtractableI* interval : intervals) {
        KivExtractableArray destroyed(env, 1, KivExtractable(interval));
        if (extractor != nullptr) extractor->forgetDestroyed(destroyed);
        destroyed.end();
      }
    } else {
      for (KivExtractableI* interval : intervals) interval->end();
    }
    result.seconds = since(start);
    if (extractor != nullptr) result.left = extractor->getGroundAtomCount();
  } catch (const KivException& e) {
    std::printf("raised: %s\n%s\n", e.getMessage(), out.str().c_str());
    result.generated = false;
  }
  delete model;
  delete definition;
  cp.end();
  env.end();
  return result;
}

// What runVariables ends one by one, and where the comparisons are.
enum class Ended { VariablesInAModel, VariablesAlone, MembersOfTheModel };

// n integer variables and the n - 1 comparisons between neighbours, in a model or alone; the
// variables (or the comparisons, the model's members) ended one by one. Right when only the model
// and what was not ended are left afterwards, and the model holds no member.
Run runVariables(int n, Order order, unsigned seed, Ended ended, bool& right) {
  Run result;
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivExtractableI*> vars;
    std::vector<KivExtractableI*> members;
    for (int i = 0; i < n; ++i) vars.push_back(KivIntVar(env, 0, 10).getImpl());
    for (int i = 0; i + 1 < n; ++i) {
      KivConstraint c =
          KivIntVar(static_cast<KivNumVarI*>(vars[i])) <= KivIntVar(static_cast<KivNumVarI*>(vars[i + 1]));
      if (ended != Ended::VariablesAlone) model.add(c);
      members.push_back(c.getImpl());
    }
    std::vector<KivExtractableI*>& targets = ended == Ended::MembersOfTheModel ? members : vars;
    if (order == Order::Reverse) std::reverse(targets.begin(), targets.end());
    if (order == Order::Random) std::shuffle(targets.begin(), targets.end(), std::mt19937(seed));
    const auto start = Clock::now();
    for (KivExtractableI* target : targets) target->end();
    result.seconds = since(start);
    KivEnvIdTable* ids = env.getImpl()->getIdTable();
    KivInt live = 0;
    for (KivInt id = 0; id < ids->getHighWater(); ++id) live += ids->get(id) != nullptr ? 1 : 0;
    right = live == 1 + (ended == Ended::MembersOfTheModel ? n : 0) && model.getImpl()->getMembers().isEmpty();
    model.end();
  }
  env.end();
  return result;
}

// A deleter that removes the objects it is asked to delete from all their users first.
class RemovingDeleter : public KivBaseDeleterI {
public:
  explicit RemovingDeleter(KivEnvI* env) : KivBaseDeleterI(env), owner_(env) {}
  void notify(KivChange*, KivExtractableI*) override {}
  void deleterHook1() override {}
  void extractableAdded(KivExtractableI*) override {}
  void extractableRemoved(KivExtractableI*, KivInt) override {}
  void deleterHook4() override {}
  void deleteExtractables(const KivExtractableArray& array, KivBool flag) override {
    if (array.isEmpty()) return;
    owner_->removeFromAll(array);
    for (KivInt i = 0; i < array.getSize(); ++i) forget(array.getPointer(i), flag);
  }
  void deleteExtractable(KivExtractableI* extractable, KivBool flag) override {
    if (extractable == nullptr) return;
    KivExtractableArray one(KivEnv(owner_), 1, KivExtractable(extractable));
    owner_->removeFromAll(one);
    one.end();
    forget(extractable, flag);
  }
  void deleterOperation1(KivExtractableI* extractable, KivBool flag) override { deleteExtractable(extractable, flag); }
  bool deleterOperation2() override { return false; }
  bool deleterOperation3() override { return false; }
  bool deleterOperation4() override { return false; }
  bool deleterOperation5() override { return false; }

private:
  void forget(KivExtractableI* extractable, KivBool flag) {
    if (extractable->getId() >= 0) owner_->releaseId(extractable);
    if (flag == 0) delete extractable;
  }
  KivEnvI* owner_;
};

// What runThroughDeleter and runArrays make.
enum class Holder { Alone, Model };

// runVariables' variables and comparisons (alone or the members of a model), the variables ended
// one by one through a deleter that removes them from all their users. Right when only the model
// is left, and it holds no member.
Run runThroughDeleter(int n, Order order, unsigned seed, Holder holder, bool& right) {
  Run result;
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivExtractableI*> vars;
    for (int i = 0; i < n; ++i) vars.push_back(KivIntVar(env, 0, 10).getImpl());
    for (int i = 0; i + 1 < n; ++i) {
      KivConstraint c =
          KivIntVar(static_cast<KivNumVarI*>(vars[i])) <= KivIntVar(static_cast<KivNumVarI*>(vars[i + 1]));
      if (holder == Holder::Model) model.add(c);
    }
    if (order == Order::Reverse) std::reverse(vars.begin(), vars.end());
    if (order == Order::Random) std::shuffle(vars.begin(), vars.end(), std::mt19937(seed));
    KivEnvI* impl = env.getImpl();
    impl->setDeleter(new (impl) RemovingDeleter(impl));
    const auto start = Clock::now();
    for (KivExtractableI* var : vars) var->end();
    result.seconds = since(start);
    impl->removeDeleter();
    KivEnvIdTable* ids = impl->getIdTable();
    KivInt live = 0;
    for (KivInt id = 0; id < ids->getHighWater(); ++id) live += ids->get(id) != nullptr ? 1 : 0;
    right = live == 1 && model.getImpl()->getMembers().isEmpty();
    model.end();
  }
  env.end();
  return result;
}

// n integer variables and the all-different constraints of every two neighbours, alone or in a
// model; the variables ended one by one. Right when only the model and the constraints are left,
// each emptied, and the model holds all of them.
Run runArrays(int n, Order order, unsigned seed, Holder holder, bool& right) {
  Run result;
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivExtractableI*> vars;
    std::vector<KivAllDiffI*> constraints;
    for (int i = 0; i < n; ++i) vars.push_back(KivIntVar(env, 0, 10).getImpl());
    for (int i = 0; i + 1 < n; ++i) {
      KivIntVarArray pair(env, 0);
      pair.add(KivIntVar(static_cast<KivNumVarI*>(vars[i])));
      pair.add(KivIntVar(static_cast<KivNumVarI*>(vars[i + 1])));
      KivAllDiff c(env, pair);
      pair.end();
      if (holder == Holder::Model) model.add(c);
      constraints.push_back(c.getImpl());
    }
    if (order == Order::Reverse) std::reverse(vars.begin(), vars.end());
    if (order == Order::Random) std::shuffle(vars.begin(), vars.end(), std::mt19937(seed));
    const auto start = Clock::now();
    for (KivExtractableI* var : vars) var->end();
    result.seconds = since(start);
    KivEnvIdTable* ids = env.getImpl()->getIdTable();
    KivInt live = 0;
    for (KivInt id = 0; id < ids->getHighWater(); ++id) live += ids->get(id) != nullptr ? 1 : 0;
    right = live == n &&
            std::all_of(constraints.begin(), constraints.end(), [](KivAllDiffI* c) { return c->getSize() == 0; }) &&
            (holder == Holder::Alone || model.getImpl()->getMembers().getSize() == n - 1);
    model.end();
  }
  env.end();
  return result;
}

// What runHolders makes over n variables (intervals for the sequences), each over neighbours.
enum class Holders { Sums, OneSum, Elements, Sequences, Models };

KivInt liveObjects(KivEnvI* env) {
  KivEnvIdTable* ids = env->getIdTable();
  KivInt live = 0;
  for (KivInt id = 0; id < ids->getHighWater(); ++id) live += ids->get(id) != nullptr ? 1 : 0;
  return live;
}

// n variables and the holders that use them: the ranges x[i] + x[i + 1] <= 10 ('sums'), one
// range over the sum of all ('one sum'), the elements [x[i], x[i + 1]][y] ('elements', held by a
// handle), a sequence of two intervals with its no-overlap constraint ('sequences'), or a model
// per comparison x[i] <= x[i + 1] ('models'); the variables ended one by one through the recycle
// bin. Right when exactly the variables (and the comparisons, for the models) went and every
// holder lost them.
Run runHolders(int n, Order order, unsigned seed, Holders holders, bool& right) {
  Run result;
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  {
    std::vector<KivExtractableI*> vars;
    std::vector<KivNumExpr> kept;
    std::vector<KivModel> models;
    std::vector<KivExtractableI*> arrays;
    const bool intervals = holders == Holders::Sequences;
    for (int i = 0; i < n; ++i)
      vars.push_back(intervals ? static_cast<KivExtractableI*>(KivIntervalVar(env).getImpl())
                               : KivIntVar(env, 0, 10).getImpl());
    auto var = [&vars](int i) { return KivIntVar(static_cast<KivNumVarI*>(vars[i])); };
    KivIntVar index(env, 0, 1);
    if (holders == Holders::OneSum) {
      KivNumExprArray all(env, 0);
      for (int i = 0; i < n; ++i) all.add(var(i));
      KivConstraint(KivSum(all) <= n);
      all.end();
    }
    for (int i = 0; holders != Holders::OneSum && i + 1 < n; ++i) {
      if (holders == Holders::Sums) {
        KivConstraint(var(i) + var(i + 1) <= 10);
      } else if (holders == Holders::Elements) {
        KivNumExprArray pair(env, 0);
        pair.add(var(i));
        pair.add(var(i + 1));
        kept.emplace_back(KivElement(pair, index));
        arrays.push_back(kept.back().getImpl());
        pair.end();
      } else if (holders == Holders::Sequences) {
        KivExtractableArray pair(env, 0);
        pair.addPointer(vars[i]);
        pair.addPointer(vars[i + 1]);
        KivIntervalSequenceVar sequence(env, pair, KivIntArray());
        arrays.push_back(sequence.getImpl());
        (void)new (impl) KivNoOverlapI(impl, sequence.getImpl());
        pair.end();
      } else {
        models.emplace_back(env);
        models.back().add(var(i) <= var(i + 1));
      }
    }
    const KivInt before = liveObjects(impl);
    if (order == Order::Reverse) std::reverse(vars.begin(), vars.end());
    if (order == Order::Random) std::shuffle(vars.begin(), vars.end(), std::mt19937(seed));
    const auto start = Clock::now();
    for (KivExtractableI* v : vars) v->end();
    result.seconds = since(start);
    const KivInt gone = n + (holders == Holders::Models ? n - 1 : 0);
    right = liveObjects(impl) == before - gone &&
            std::all_of(models.begin(), models.end(),
                        [](const KivModel& m) { return m.getImpl()->getMembers().isEmpty(); }) &&
            std::all_of(arrays.begin(), arrays.end(), [intervals](KivExtractableI* a) {
              return intervals ? static_cast<KivIntervalSequenceVarI*>(a)->getSize() == 0
                               : static_cast<KivNumExprArrayElementI*>(a)->getSize() == 0;
            });
    for (KivModel& m : models) m.end();
  }
  env.end();
  return result;
}

// The best of `runs` runs of each variant, at the three sizes and in the three orders; `print`
// writes each row. True when every run was right.
template <class Variant, std::size_t K, class Runner, class Print>
bool bestRows(int smallest, int runs, const std::array<Variant, K>& variants, Runner runner, Print print) {
  bool right = true;
  for (Order order : {Order::Creation, Order::Reverse, Order::Random}) {
    for (int n = smallest; n <= 16 * smallest; n *= 4) {
      std::array<Run, K> best;
      bool ok = true;
      for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < K; ++k) {
          bool runRight = false;
          const Run a = runner(n, order, 17 + r, variants[k], runRight);
          ok = ok && runRight;
          if (a.seconds < best[k].seconds) best[k] = a;
        }
      }
      right = right && ok;
      print(order, n, best, ok);
      std::fflush(stdout);
    }
  }
  return right;
}

// Rows of runThroughDeleter or runArrays, alone and in a model.
template <class Runner>
bool printHolderRows(int smallest, int runs, Runner runner) {
  return bestRows(smallest, runs, std::array<Holder, 2>{Holder::Alone, Holder::Model}, runner,
                  [](Order order, int n, const std::array<Run, 2>& best, bool ok) {
                    std::printf("%-16s %8d %12.4f %12.3f %12.4f %12.3f  %s\n", OrderNames[static_cast<int>(order)], n,
                                best[0].seconds, 1e6 * best[0].seconds / n, best[1].seconds, 1e6 * best[1].seconds / n,
                                ok ? "right" : "WRONG");
                  });
}

// Every row before the holders' ones.
bool printEarlierRows(int smallest, int runs) {
  bool right = true;
  std::printf(
      "Destruction only, best of %d runs; us per interval. 'ranges': pulses with a range of heights\n"
      "(a ground atom each in the cache); 'fixed': fixed heights (an empty cache).\n",
      runs);
  std::printf("%-16s %8s %8s %12s %12s %12s %12s  %s\n", "destroyed by", "n", "cached", "ranges s", "us/interval",
              "fixed s", "us/interval", "cache after");
  for (Order order : {Order::CacheAlone, Order::Creation, Order::Reverse, Order::Random, Order::WholeModel}) {
    for (int n = smallest; n <= 16 * smallest; n *= 4) {
      Run withRanges, fixed;
      for (int r = 0; r < runs; ++r) {
        const Run a = run(n, true, order, 17 + r);
        const Run b = run(n, false, order, 17 + r);
        if (a.seconds < withRanges.seconds) withRanges = a;
        if (b.seconds < fixed.seconds) fixed = b;
      }
      const bool ok = withRanges.generated && withRanges.cached == static_cast<std::size_t>(n) &&
                      withRanges.left == 0 && fixed.cached == 0;
      right = right && ok;
      std::printf("%-16s %8d %8zu %12.4f %12.3f %12.4f %12.3f  %zu %s\n", OrderNames[static_cast<int>(order)], n,
                  withRanges.cached, withRanges.seconds, 1e6 * withRanges.seconds / n, fixed.seconds,
                  1e6 * fixed.seconds / n, withRanges.left, ok ? "right" : "WRONG");
      std::fflush(stdout);
    }
  }
  std::printf(
      "\nInteger variables used by comparisons, ended one by one; us per variable. 'in a model': the\n"
      "comparisons are the members of a model (which drops each ended one); 'alone': in no model;\n"
      "'members': the comparisons of the model ended one by one instead of the variables.\n");
  std::printf("%-16s %8s %12s %12s %12s %12s %12s %12s  %s\n", "ended in", "n", "in a model s", "us/variable",
              "alone s", "us/variable", "members s", "us/member", "left");
  right = bestRows(smallest, runs,
                   std::array<Ended, 3>{Ended::VariablesInAModel, Ended::VariablesAlone, Ended::MembersOfTheModel},
                   runVariables,
                   [](Order order, int n, const std::array<Run, 3>& best, bool ok) {
                     std::printf("%-16s %8d %12.4f %12.3f %12.4f %12.3f %12.4f %12.3f  %s\n",
                                 OrderNames[static_cast<int>(order)], n, best[0].seconds, 1e6 * best[0].seconds / n,
                                 best[1].seconds, 1e6 * best[1].seconds / n, best[2].seconds,
                                 1e6 * best[2].seconds / (n - 1), ok ? "right" : "WRONG");
                   }) &&
          right;
  std::printf(
      "\nThe same variables ended one by one through a deleter that removes each from all its users\n"
      "first; us per variable. 'alone': the comparisons in no model; 'in a model': the model's members.\n");
  std::printf("%-16s %8s %12s %12s %12s %12s  %s\n", "ended in", "n", "alone s", "us/variable", "in a model s",
              "us/variable", "left");
  right = printHolderRows(smallest, runs, runThroughDeleter) && right;
  std::printf(
      "\nAll-different constraints of every two neighbours (arrays that ended elements leave), the\n"
      "variables ended one by one; us per variable. 'alone': in no model; 'in a model': its members.\n");
  std::printf("%-16s %8s %12s %12s %12s %12s  %s\n", "ended in", "n", "alone s", "us/variable", "in a model s",
              "us/variable", "left");
  right = printHolderRows(smallest, runs, runArrays) && right;
  return right;
}

}  // namespace

int main(int argc, char** argv) {
  const int smallest = argc > 1 ? std::atoi(argv[1]) : 500;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // "holders": the holders' rows alone.
  const bool holdersOnly = argc > 3 && std::string(argv[3]) == "holders";
  bool right = holdersOnly || printEarlierRows(smallest, runs);
  std::printf(
      "\nHolders of the variables over neighbours (intervals for the sequences), the variables ended one\n"
      "by one through the recycle bin; us per variable. 'sums': ranges x[i] + x[i + 1] <= 10; 'one sum':\n"
      "a range over the sum of all; 'elements': [x[i], x[i + 1]][y]; 'sequences': a sequence of two\n"
      "intervals and its no-overlap; 'models': a model per comparison x[i] <= x[i + 1].\n");
  std::printf("%-16s %8s %12s %12s %12s %12s %12s  %s\n", "ended in", "n", "sums", "one sum", "elements", "sequences",
              "models", "left");
  right = bestRows(smallest, runs,
                   std::array<Holders, 5>{Holders::Sums, Holders::OneSum, Holders::Elements, Holders::Sequences,
                                          Holders::Models},
                   runHolders,
                   [](Order order, int n, const std::array<Run, 5>& best, bool ok) {
                     std::printf("%-16s %8d", OrderNames[static_cast<int>(order)], n);
                     for (const Run& r : best) std::printf(" %12.3f", 1e6 * r.seconds / n);
                     std::printf("  %s\n", ok ? "right" : "WRONG");
                   }) &&
          right;
  return right ? 0 : 1;
}
