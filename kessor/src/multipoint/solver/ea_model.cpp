/*
 * Builds the evolutionary model from a list of completion goals and starts a run from it.
 * KivMakeEAModel fills the model's settings; when its goal runs, invoke copies them for the run,
 * turns the kind texts into evaluators and learners, makes the encoding, decoder and solver, and
 * returns the goals that begin the evolution. An optional first phase restores a starting point
 * and stores a first solution in the model's settings, which has to happen before invoke takes its
 * copy. The goal classes are thin: they delay these steps until the engine executes them.
 */
#include "zovp/multipoint/solver/ea_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/decoders/ea_features.h"
#include "zovp/multipoint/encoding/var_encoding_factory.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/learners/delayed_learners.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/learners.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"

KIV_RTTI_DEFINE(KivEAModelI, KivEAObjectI)

namespace ea_model {

// The learning constants of every learner the model makes.
constexpr double LearningRate = 0.1;
constexpr double WarmUpFactor = 5.0;
constexpr double Exploration = 1e-20;

// Number is the fallback for a text that names no other kind; makeEvaluator then parses it as a
// value.
enum class Kind { Learned, Random, Constant, Number };

struct KindName {
  const char* text;
  Kind kind;
};
// The match is exact and case sensitive: "random" is not found here, goes on to be parsed as a
// number and ends in an exception.
constexpr KindName KindNames[] = {{"QLearning", Kind::Learned}, {"Random", Kind::Random}, {"Constant", Kind::Constant}};

// kind is written only on a match, so a caller's preset survives an unknown text.
bool knownKind(const char* text, Kind& kind) {
  for (const KindName& k : KindNames)
    if (std::strcmp(text, k.text) == 0) {
      kind = k.kind;
      return true;
    }
  return false;
}

// names[i] labels values[i], so callers fill both vectors in step.
KivLearnerI* makeLearner(KivCPI* solver, std::vector<double> values, const std::vector<std::string>& names) {
  KivReinforcementLearner learner(solver, values, LearningRate, WarmUpFactor, Exploration);
  learner.setNames(names);
  return learner.getImpl();
}

// The engine goals of the model.
class ZovEvaluatedGoalI : public ZovKSRGoalI {
public:
  ZovEvaluatedGoalI(KivCPI* solver, ZovKSRGoalI** goals, std::int64_t count, const KivKSREvaluatorI<KivCP>* evaluator)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), goals_(goals), count_(count), evaluator_(evaluator) {}
  // The choice is made anew at each execution, so a learner behind the evaluator can pick another
  // goal in each dive.
  ZovKSRGoalI* execute() override {
    const double x = evaluator_->evaluate(KivCP(solver_), nullptr, nullptr);
    // The cast cuts off the fraction, so 1.9 selects goal 1. With three goals, 3.0 is out of range
    // and throws.
    const auto index = static_cast<std::int64_t>(x);
    if (index < 0 || index >= count_) throw KivException("ZovEvaluatedGoal: index out of range");
    return goals_[index];
  }

protected:
  const char* getClassText() const override { return "ZovEvaluatedGoal"; }

private:
  KivCPI* solver_;
  ZovKSRGoalI** goals_;
  std::int64_t count_;
  const KivKSREvaluatorI<KivCP>* evaluator_;
};

class ZovEASolverSetOptFilterActiveI : public ZovKSRGoalI {
public:
  ZovEASolverSetOptFilterActiveI(KivCPI* solver, std::int64_t flag)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), flag_(flag) {}
  ZovKSRGoalI* execute() override {
    // When the parameter asks to keep the filter, requests to switch it on or off are both
    // ignored.
    if (ZovIntParameterValue(solver_, ZovParamMultiPointKeepOptimizationFilter) != 0) return nullptr;
    ZovKSRSearchI* search = manager_->getCurrentSearch();
    // In a replay the filters stay on whatever the flag says: flag 0 still passes true.
    if (search) search->setObjectiveFiltersActive(flag_ != 0 || solver_->isReplaying());
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovEASolverSetOptFilterActive"; }

private:
  KivCPI* solver_;
  std::int64_t flag_;
};

class ZovKSREASolverStartEvolutionI : public ZovKSRGoalI {
public:
  ZovKSREASolverStartEvolutionI(KivCPI* solver, KivKSREASolverI* eaSolver)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), eaSolver_(eaSolver) {}
  ZovKSRGoalI* execute() override {
    // Checks the state before any evolution: if even the trivially true goal cannot be solved,
    // this branch fails and assemble() is not reached.
    if (!solver_->getManager()->solve(ZovGoalTrue(manager_), false)) manager_->fail();
    return eaSolver_->assemble();
  }

protected:
  const char* getClassText() const override { return "ZovKSREASolverStartEvolution"; }

private:
  KivCPI* solver_;
  KivKSREASolverI* eaSolver_;
};

class ZovInvokeEAI : public ZovKSRGoalI {
public:
  ZovInvokeEAI(KivCPI* solver, KivEAModelI* model)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), model_(model) {}
  // The model is configured at this point in the search and not when the goal is built, so
  // settings changed by goals that ran earlier are taken into account.
  ZovKSRGoalI* execute() override { return model_->invoke(solver_); }

protected:
  const char* getClassText() const override { return "ZovInvokeEA"; }

private:
  KivCPI* solver_;
  KivEAModelI* model_;
};

class ZovEAStoreFirstSolutionI : public ZovKSRGoalI {
public:
  ZovEAStoreFirstSolutionI(KivCPI* solver, KivEAModelI* model)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), model_(model) {}
  // Captures the state reached by the goals before it. The solution lives in the solve allocator
  // and is hung on the model's settings, from where the run's copy picks it up as firstSolution
  // for the improvement cuts.
  ZovKSRGoalI* execute() override {
    if (!model_) throw KivKSRIIMEmptyHandleException("KivEAModel: using empty handle");
    KivSolutionI* solution = KivKSREASolutionDataI::makeSolution(solver_->getSolveAlloc());
    KivKSREASolutionDataI::storePartialSolution(solution, KivCP(solver_));
    model_->getSettings()->firstSolution = solution;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovEAStoreFirstSolution"; }

private:
  KivCPI* solver_;
  KivEAModelI* model_;
};

class ZovEARestoreStartingPointI : public ZovKSRGoalI {
public:
  explicit ZovEARestoreStartingPointI(KivCPI* solver) : ZovKSRGoalI(solver->getManager()), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    ZovDefaultSearch* search = solver_->getDefaultSearch();
    const KivSolutionI* start = search ? search->getStartingPoint() : nullptr;
    // Without a starting point the goal succeeds and restores nothing.
    if (!start) return nullptr;
    ZovKSRGoalI* restore = ZovKSRRestoreSolution(solver_, const_cast<KivSolutionI*>(start));
    // With an objective, the default search follows to settle what the restore leaves open;
    // makeGoalOrTrue supplies a goal even if the search has none.
    return solver_->getObjective() ? ZovAnd(restore, search->makeGoalOrTrue()) : restore;
  }

protected:
  const char* getClassText() const override { return "ZovEARestoreStartingPoint"; }

private:
  KivCPI* solver_;
};

class ZovFirstSolutionThenEAI : public ZovKSRGoalI {
public:
  ZovFirstSolutionThenEAI(KivCPI* solver, ZovKSRGoalI* first, KivEAModelI* model)
      : ZovKSRGoalI(solver->getManager()), solver_(solver), first_(first), model_(model) {}
  ZovKSRGoalI* execute() override {
    // The first branch finds a solution and stores it, so it can be reported by itself. The
    // evolution is the second branch, entered when the first one fails or the search asks for
    // more, and by then the settings hold the first solution if one was found.
    return ZovOrWithLabel(ZovAnd(first_, ZovEAStoreFirstSolution(solver_, model_)), ZovInvokeEA(solver_, model_),
                          nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovFirstSolutionThenEA"; }

private:
  KivCPI* solver_;
  ZovKSRGoalI* first_;
  KivEAModelI* model_;
};

std::vector<ZovKSRGoalI*> nonNull(const std::vector<ZovKSRGoalI*>& goals) {
  for (ZovKSRGoalI* g : goals)
    if (!g) throw KivKSRIIMEmptyHandleException("ZovGoal: using empty handle");
  return goals;
}

}  // namespace ea_model

// ---- ladders ------------------------------------------------------------------------------------

std::vector<double> KivEAValueLadders::mutation() {
  std::vector<double> ladder;
  // The rungs run from exp(-10), about 0.000045, to exp(-1), about 0.368, each e times the one
  // before.
  for (int i = 0; i < 10; ++i) ladder.push_back(std::exp(static_cast<double>(i - 10)));
  return ladder;
}

std::vector<double> KivEAValueLadders::crossover() {
  std::vector<double> ladder;
  // Ten even rungs from 0.05 to 0.5.
  for (int i = 1; i <= 10; ++i) ladder.push_back(0.05 * i);
  return ladder;
}

std::vector<double> KivEAValueLadders::tenths() {
  std::vector<double> ladder;
  // Ten even rungs from 0.1 to 1.0; the learning rate and the improvement probabilities both use
  // them.
  for (int i = 1; i <= 10; ++i) ladder.push_back(0.1 * i);
  return ladder;
}

// Builds fail limits by halving from three times the model size, largest first. A size of 100 with
// a maximum of 1000 starts at 300 and gives 300, 150, 75, 37; the next half, 18, is below 32 and
// ends the ladder.
std::vector<double> KivEAValueLadders::failLimit(std::int64_t modelSize, std::int64_t maximum) {
  std::int64_t start = modelSize > 0 ? 3 * modelSize : 1;
  if (start < 1) start = 1;
  if (start > maximum) start = maximum;
  // The floor is applied after the maximum and so wins over it: a maximum of 20 still gives 32.
  // The ladder then has that single rung, which makeEvaluator turns into a constant if learning is
  // asked for.
  if (start < 32) start = 32;
  std::vector<double> ladder{static_cast<double>(start)};
  for (std::int64_t v = start >> 1; v >= 32; v >>= 1) ladder.push_back(static_cast<double>(v));
  return ladder;
}

// ---- the model ---------------------------------------------------------------------------------

KivEAModelI::KivEAModelI(KivGenAlloc* memoryManager) : KivEAObjectI(memoryManager, nullptr), settings_(nullptr) {
  settings_ = new (memoryManager) KivKSREASettings(memoryManager);
}

// The model owns the settings it made in its constructor. The copies made for runs are separate
// objects.
KivEAModelI::~KivEAModelI() { delete settings_; }

// Turns a kind text into an evaluator. "QLearning" learns among the rungs of the ladder, "Random"
// draws one of them, "Constant" takes the default handed in, and a number such as "0.25" becomes
// that constant.
KivKSREvaluatorI<KivCP>* KivEAModelI::makeEvaluator(KivKSREASettings* settings, KivCPI* solver, const char* name,
                                                    const char* kind, const std::vector<double>& ladder,
                                                    KivKSREvaluatorI<KivCP>* constant) const {
  using ea_model::Kind;
  KivGenAlloc* m = settings->getMemoryManagerImpl();
  Kind k = Kind::Number;
  const char* override = settings->evaluatorKindOverride;
  // A recognised override beats the parameter's own text, even one that is a number. An empty or
  // unknown override is passed over and the text decides.
  if (!(override && *override && ea_model::knownKind(override, k)) && !ea_model::knownKind(kind ? kind : "", k))
    k = Kind::Number;
  switch (k) {
    case Kind::Number: {
      double value = 0.0;
      // Null or text without a leading number throws. sscanf stops at the first character that
      // does not fit, so "0.3x" is read as 0.3.
      if (!kind || std::sscanf(kind, "%lf", &value) != 1) throw UnknownParameterEvaluatorException();
      return KivConstantSolverEvaluator::create(m, value);
    }
    case Kind::Learned: {
      // With fewer than two rungs there is nothing to choose between: the single rung, or 0 for an
      // empty ladder, becomes a constant and no learner is registered.
      if (ladder.size() < 2) return KivConstantSolverEvaluator::create(m, ladder.empty() ? 0.0 : ladder.front());
      std::vector<std::string> names;
      for (double v : ladder) {
        char text[256];
        // Gives labels such as "mutate=0.000045"; %f keeps six decimals, and snprintf cuts an
        // overlong name to fit the buffer.
        std::snprintf(text, sizeof text, "%s=%f", name, v);
        names.emplace_back(text);
      }
      const char* kept = m->intern(name);
      // The evaluator gets the same name under which the learner is registered here, and that name
      // is what ties the two together.
      settings->getLearners(solver)->add(kept, ea_model::makeLearner(solver, ladder, names));
      return KivEASolverLearnerEvaluator::create(m, kept);
    }
    case Kind::Random: {
      KivNumArray values(KivMemoryManager(m), static_cast<KivInt>(ladder.size()));
      for (std::size_t i = 0; i < ladder.size(); ++i) values[static_cast<KivInt>(i)] = ladder[i];
      return KivEvaluateRandomElement::create(m, values);
    }
    case Kind::Constant:
      break;
  }
  // Reached by Kind::Constant alone; the other cases return above.
  return constant;
}

// Prepares the settings of one run. They are a copy in the solve allocator, so the evaluators,
// learners, encoding and decoder made here do not end up in the model's own settings. Null means
// that there is nothing to encode, and invoke then falls back to plain completion.
KivKSREASettings* KivEAModelI::configureForPartialAssignment(KivCPI* solver) {
  if (settings_->encodingFactories.isEmpty()) return nullptr;
  ZovSolveAlloc* alloc = solver->getSolveAlloc();
  auto* settings = new (alloc) KivKSREASettings(alloc, *settings_);
  settings->cp = solver;
  // The kind texts' learners and evaluators go to the run's copy, which therefore holds the
  // learner set from here on.
  settings->getLearners(solver);
  const std::vector<double> mutate = KivEAValueLadders::mutation();
  const std::vector<double> xover = KivEAValueLadders::crossover();
  const std::vector<double> learn = KivEAValueLadders::tenths();
  const std::vector<double> improvement = KivEAValueLadders::tenths();
  const std::vector<double> fails = KivEAValueLadders::failLimit(
      KivAlleleModelSize(solver), ZovIntParameterValue(solver, ZovParamMultiPointMaximumFailLimit));

  // Only the first factory is asked, and it may return null; the rates below are skipped then.
  KivEAEncodingI* encoding = settings->encodingFactories.at(0)->makeEncoding(alloc, settings, KivCP(solver));
  // The cast below is valid only after this type test. Other encodings have no such rates to set.
  if (encoding && encoding->isType(KivEAEvolvableEncodingI::GetTypeInfo())) {
    auto* evolvable = static_cast<KivEAEvolvableEncodingI*>(encoding);
    auto* genes = KivEAEncodingGetNumberOfGenes::create(alloc, encoding);
    // The default mutation rate is one over the number of genes, so an encoding of 50 genes gets
    // 0.02, or one gene in 50 on average.
    evolvable->mutationRate = makeEvaluator(settings, solver, "mutate", settings->getKindText(KivEAKindText::Mutate),
                                            mutate, KivDivEvaluator::create(1.0, genes));
    evolvable->crossoverRate = makeEvaluator(settings, solver, "xover", settings->getKindText(KivEAKindText::Crossover),
                                             xover, KivConstantSolverEvaluator::create(alloc, 0.5));
    evolvable->learningRate = makeEvaluator(settings, solver, "learn", settings->getKindText(KivEAKindText::Learn),
                                            learn, KivConstantSolverEvaluator::create(alloc, 0.5));
  }
  // Improvement has a meaning only with an objective. Without one the run's evaluators are not set
  // here; the improvement goal tests worstImp and firstImp for null before use.
  if (solver->getObjective()) {
    KivKSREvaluatorI<KivCP>* half = KivConstantSolverEvaluator::create(alloc, 0.5);
    settings->bestImp = makeEvaluator(settings, solver, "bestImp",
                                      settings->getKindText(KivEAKindText::BestImprovement), improvement, half);
    // Both fields share one evaluator, so under "QLearning" a single learner stands behind the
    // two.
    settings->bestImp2 = settings->bestImp;
    settings->worstImp = makeEvaluator(settings, solver, "worstImp",
                                       settings->getKindText(KivEAKindText::WorstImprovement), improvement, half);
    settings->firstImp = makeEvaluator(settings, solver, "firstImp",
                                       settings->getKindText(KivEAKindText::FirstImprovement), improvement, half);
  }
  // The fail limit applies with or without an objective; its "Constant" default is 30 fails.
  KivKSREvaluatorI<KivCP>* failLimit =
      makeEvaluator(settings, solver, "failLimit", settings->getKindText(KivEAKindText::FailLimit), fails,
                    KivConstantSolverEvaluator::create(alloc, 30.0));
  if (!encoding) return nullptr;

  const char* tournament = settings->tournamentKind ? settings->tournamentKind : "";
  long size = 0;
  // Tournament sizes cannot be evolved as part of the encoding, so this kind is refused outright.
  if (std::strcmp(tournament, "EA") == 0) throw CannotEncodeSelectionTournamentSizeException();
  if (std::strcmp(tournament, "QLearning") == 0) {
    std::vector<double> shares;
    std::vector<std::string> names;
    // Eleven shares from 0 to 1. The learned share is multiplied by the pool size below, so 0.3
    // with a pool of 40 gives a size of 12.
    for (int i = 0; i <= 10; ++i) {
      shares.push_back(0.1 * i);
      char text[64];
      std::snprintf(text, sizeof text, "tournamentSize=%f", shares.back());
      names.emplace_back(text);
    }
    settings->getLearners(solver)->add("tournamentSize", ea_model::makeLearner(solver, shares, names));
    auto* learned = new (alloc) KivEASolutionPoolLearnerEvaluatorI(alloc, "tournamentSize", solver);
    settings->tournamentSize = KivMultEvaluator::create(learned, KivSolutionPoolSizeEvaluator::create(alloc));
  } else if (*tournament && std::sscanf(tournament, "%ld", &size) == 1) {
    settings->tournamentSize = KivConstantSolutionPoolEvaluator::create(alloc, static_cast<double>(size));
  } else {
    settings->tournamentSize = nullptr;
  }

  settings->encoding = encoding;
  settings->failLimit = failLimit;
  settings->decoder = new (alloc) KivEAIncompleteDecoderI(alloc, encoding, settings);
  // With one birth, nextGeneration adds the child it gets and does not reach its replacement step.
  settings->birthsPerGeneration = 1;
  return settings;
}

ZovKSRGoalI* KivEAModelI::invoke(KivCPI* solver) {
  // These texts have to be set before configureForPartialAssignment, which copies the settings.
  // They go into the model's own settings and so stay set for later runs of the same model.
  if (ZovIntParameterValue(solver, ZovParamMultiPointLearnImprovementStep) == 1)
    for (KivEAKindText k :
         {KivEAKindText::ImprovementStep1, KivEAKindText::ImprovementStep2, KivEAKindText::ImprovementStep3})
      settings_->setKindText(k, "QLearning");
  KivKSREASettings* settings = configureForPartialAssignment(solver);
  // With nothing to encode, the completion goals have to do the search alone. everyCompletion_
  // tries all the alternatives, while completionGoal would pick one by the learner, so the former
  // comes first when it exists.
  if (!settings) return everyCompletion_ ? everyCompletion_ : settings_->completionGoal;
  ZovSolveAlloc* alloc = solver->getSolveAlloc();
  auto* eaSolver = new (alloc) KivKSREASolverI(alloc, *settings);
  solver->setCurrentEASolver(eaSolver);
  // The filter goes off before the evolution starts, so that a solution is not refused just for
  // failing to improve on the last. The loop's stop branch switches it on again.
  return ZovAnd(ZovEASolverSetOptFilterActive(solver, 0), ZovKSREASolverStartEvolution(solver, eaSolver));
}

// Makes a model whose completion depends on the number of goals: none gives the true goal, one is
// used as it stands, and several are chosen among by a learner at each completion.
KivEAModelI* KivMakeEAModel(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  const std::vector<ZovKSRGoalI*> alternatives = ea_model::nonNull(goals);
  ZovSolveAlloc* alloc = solver->getSolveAlloc();
  auto* model = new (alloc) KivEAModelI(alloc);
  KivKSREASettings* settings = model->getSettings();
  const std::int64_t n = static_cast<std::int64_t>(alternatives.size());
  if (n == 0) {
    settings->completionGoal = ZovGoalTrue(solver->getManager());
  } else if (n == 1) {
    settings->completionGoal = alternatives.front();
  } else {
    std::vector<double> indices;
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < n; ++i) {
      // The learner's values are the positions themselves, so what it picks can serve directly as
      // the index in ZovEvaluatedGoal.
      indices.push_back(static_cast<double>(i));
      const char* name = alternatives[static_cast<std::size_t>(i)]->getName();
      if (name) {
        names.emplace_back(name);
      } else {
        char text[64];
        // A goal without a name is labelled by its position, the third one as goal#2.
        std::snprintf(text, sizeof text, "goal#%ld", static_cast<long>(i));
        names.emplace_back(text);
      }
    }
    KivLearnerI* learner = ea_model::makeLearner(solver, indices, names);
    settings->getLearners(solver)->add("goal", learner);
    auto* pick = new (alloc) KivEAOrDFSLearnerEvaluatorI(alloc, "goal", KivLearner(learner));
    settings->completionGoal = ZovEvaluatedGoal(solver, alternatives, pick);
    ZovKSRGoalI* every = alternatives.back();
    // Built from the back so that the first alternative is tried first: a, b, c become Or(a, Or(b,
    // c)).
    for (std::int64_t i = n - 2; i >= 0; --i) every = ZovOr(alternatives[static_cast<std::size_t>(i)], every);
    model->setEveryCompletion(every);
  }
  settings->encodingFactories.push(KivEAVarEncodingFactory::create(model, alloc, solver));
  settings->populationSize = ZovIntParameterValue(solver, ZovParamMultiPointNumberOfSearchPoints);
  settings->encodingPercentage = ZovParameterValue(solver, ZovParamMultiPointEncodingPercentage);
  settings->traceLearners = ZovIntParameterValue(solver, ZovParamMultiPointTraceLearners);
  // Exactly 1 turns the Pareto comparator on; any other value counts as off.
  settings->usePareto = ZovIntParameterValue(solver, ZovParamMultiPointUseParetoComparator) == 1 ? 1 : 0;
  return model;
}

ZovKSRGoalI* KivEAModel(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals) {
  KivEAModelI* model = KivMakeEAModel(solver, goals);
  ZovManagerI* m = solver->getManager();
  ZovDefaultSearch* search = solver->getDefaultSearch();
  ZovKSRGoalI* modelGoal = nullptr;
  // The first-solution phase needs both a starting point and the parameter at 1; otherwise the
  // evolution starts directly.
  if (search && search->getStartingPoint() && ZovIntParameterValue(solver, ZovParamMultiPointUseFirstSolution) == 1) {
    std::vector<ZovKSRGoalI*> strategy = search->makeStrategy(true);
    ZovKSRGoalI* restore = ZovEARestoreStartingPoint(solver);
    // The restore comes ahead of the first strategy, so that strategy works from the restored
    // state. The other strategies are not used in this phase.
    ZovKSRGoalI* first = ZovOnce(strategy.empty() ? restore : ZovAnd(restore, strategy.front()));
    modelGoal = ZovFirstSolutionThenEA(solver, first, model);
  } else {
    modelGoal = ZovInvokeEA(solver, model);
  }
  return ZovAnd(ZovGoalTrue(m), modelGoal);
}

ZovKSRGoalI* ZovEvaluatedGoal(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals,
                              const KivKSREvaluatorI<KivCP>* evaluator) {
  ZovManagerI* m = solver->getManager();
  // The array comes from the manager's memory, as does the goal that points to it, so it does not
  // depend on the caller's vector. The extra slot keeps the request above zero bytes for an empty
  // list; count_ leaves it out, so it is not read.
  auto** array = static_cast<ZovKSRGoalI**>(m->alloc(sizeof(ZovKSRGoalI*) * (goals.size() + 1)));
  for (std::size_t i = 0; i < goals.size(); ++i) array[i] = goals[i];
  return m->make<ea_model::ZovEvaluatedGoalI>(solver, array, static_cast<std::int64_t>(goals.size()), evaluator);
}

ZovKSRGoalI* ZovEASolverSetOptFilterActive(KivCPI* solver, std::int64_t flag) {
  return solver->getManager()->make<ea_model::ZovEASolverSetOptFilterActiveI>(solver, flag);
}

ZovKSRGoalI* ZovKSREASolverStartEvolution(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return solver->getManager()->make<ea_model::ZovKSREASolverStartEvolutionI>(solver, eaSolver);
}

ZovKSRGoalI* ZovInvokeEA(KivCPI* solver, KivEAModelI* model) {
  return solver->getManager()->make<ea_model::ZovInvokeEAI>(solver, model);
}

ZovKSRGoalI* ZovFirstSolutionThenEA(KivCPI* solver, ZovKSRGoalI* first, KivEAModelI* model) {
  return solver->getManager()->make<ea_model::ZovFirstSolutionThenEAI>(solver, first, model);
}

ZovKSRGoalI* ZovEAStoreFirstSolution(KivCPI* solver, KivEAModelI* model) {
  return solver->getManager()->make<ea_model::ZovEAStoreFirstSolutionI>(solver, model);
}

ZovKSRGoalI* ZovEARestoreStartingPoint(KivCPI* solver) {
  return solver->getManager()->make<ea_model::ZovEARestoreStartingPointI>(solver);
}
