// Learners that choose repeatedly among alternatives and learn from the rewards of their choices:
// a roulette wheel drawing by weight with a uniform exploration share, and a reinforcement learner
// that averages rewards during a warm-up and then smooths them; learner sets by name with CSV
// traces; and the self-adapting objects that run one goal of several and reward the choice.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/exception.h"
#include "zovp/solver/solver.h"

class ZovKSRGoalI;

class KivLearnerI : public KivCPOwnedObjectI {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  KivLearnerI(KivCPI* solver, std::vector<double> values);
  virtual const char* getClassName() const { return "KivLearnerI"; }
  virtual void display(std::ostream& os) const;
  // The index and the value of the alternative to try.
  virtual double pick(std::int64_t& index) = 0;
  virtual void setReward(std::int64_t index, double reward) = 0;

  // Settles an unrewarded choice with 0, then picks.
  double next();
  // Rewards the pending choice.
  void reward(double x);
  void setNames(const std::vector<std::string>& names) { names_ = names; }
  const std::vector<std::string>& getNames() const { return names_; }
  void openTrace(const char* fileName);
  void setName(const char* name) { name_ = name ? name : ""; }
  const std::string& getName() const { return name_; }
  std::int64_t getActive() const { return active_; }
  // Forgets the pending choice without rewarding it.
  void clearActive() { active_ = -1; }
  std::int64_t size() const { return static_cast<std::int64_t>(values_.size()); }
  const std::vector<double>& getValues() const { return values_; }

protected:
  double elapsed() const;
  void writeTraceLine(std::int64_t count, std::int64_t index, double reward, double sumWeights,
                      const std::vector<double>& weights);
  KivCPI* solver_;
  std::int64_t active_ = -1;
  double invokeTime_ = -1.0;
  std::vector<double> values_;
  std::vector<std::string> names_;
  std::string name_;
  std::string traceFile_;
  std::unique_ptr<std::ofstream> trace_;
};

class KivRouletteWheelLearnerI : public KivLearnerI {
public:
  KivRouletteWheelLearnerI(KivCPI* solver, std::vector<double> values, double exploration,
                           const std::vector<double>* weights = nullptr);
  const char* getClassName() const override { return "KivRouletteWheelLearnerI"; }
  void display(std::ostream& os) const override;
  double pick(std::int64_t& index) override;
  const std::vector<double>& getWeights() const { return weights_; }
  double getSumWeights() const { return sumWeights_; }

protected:
  double exploration_;
  std::vector<double> weights_;
  double sumWeights_ = 0;
};

class KivReinforcementLearnerI : public KivRouletteWheelLearnerI {
public:
  KivReinforcementLearnerI(KivCPI* solver, std::vector<double> values, double learningRate, double warmUpFactor,
                           double exploration);
  const char* getClassName() const override { return "KivReinforcementLearnerI"; }
  void setReward(std::int64_t index, double reward) override;
  std::int64_t getWarmUp() const { return warmUp_; }

private:
  double learningRate_;
  std::vector<double> rewardSums_;
  std::vector<double> rewardCounts_;
  double totalReward_ = 0;
  std::int64_t warmUp_;
  std::int64_t rewardCount_ = 0;
};

class KivLearnerSetI : public KivCPOwnedObjectI {
public:
  const char* getClassName() const { return "KivLearnerSetI"; }
  void add(const char* name, KivLearnerI* learner);
  void addAll(const KivLearnerSetI& other);
  KivLearnerI* find(const char* name) const;
  double next(const char* name);
  void rewardAll(double x);
  void setTraceFiles(const char* pattern);

private:
  std::unordered_map<std::string, KivLearnerI*> byName_;
  std::vector<KivLearnerI*> pending_;
  std::unordered_set<KivLearnerI*> pendingSet_;
};

// Handles; an empty one raises KivWrongUsage.
class KivLearner {
public:
  KivLearner(KivLearnerI* impl = nullptr) : impl_(impl) {}
  double next() const;
  void setReward(double x) const;
  void setNames(const std::vector<std::string>& names) const;
  KivLearnerI* getImpl() const { return impl_; }

protected:
  KivLearnerI* check() const;
  KivLearnerI* impl_;
};

class KivReinforcementLearner : public KivLearner {
public:
  // Owned by the solver, which deletes it when it ends.
  KivReinforcementLearner(KivCPI* solver, const std::vector<double>& values, double learningRate, double warmUpFactor,
                          double exploration);
};

class KivLearnerSet {
public:
  explicit KivLearnerSet(KivCPI* solver);
  KivLearnerSet(KivLearnerSetI* impl = nullptr) : impl_(impl) {}
  void add(const char* name, const KivLearner& learner) const;
  double next(const char* name) const;
  KivLearnerSetI* getImpl() const { return impl_; }

private:
  KivLearnerSetI* check() const;
  KivLearnerSetI* impl_;
};

// Self-adapting objects: the goal to run next and the feedback once it has run.
class KivSelfAdaptingI : public KivCPOwnedObjectI {
public:
  explicit KivSelfAdaptingI(KivCPI* solver) : solver_(solver) {}
  virtual const char* getClassName() const { return "KivSelfAdaptingI"; }
  virtual ZovKSRGoalI* makeGoal() = 0;
  virtual void notify(double reward, std::int64_t n) = 0;
  virtual bool isDisjunction() const { return false; }
  virtual void setTraceFile(const char*) {}
  KivCPI* getSolver() const { return solver_; }

protected:
  KivCPI* solver_;
};

// The base of neighbourhoods: its feedback rewards the learners chosen through its set.
class KivSelfAdaptingBasicI : public KivSelfAdaptingI {
public:
  KivSelfAdaptingBasicI(KivLearnerSetI* set, KivCPI* solver) : KivSelfAdaptingI(solver), learnerSet_(set) {}
  const char* getClassName() const override { return "KivSelfAdaptingBasicI"; }
  void notify(double reward, std::int64_t n) override;

private:
  KivLearnerSetI* learnerSet_;
};

// Runs one alternative at a time, chosen by a reinforcement learner over the alternatives.
class KivSelfAdaptingOrI : public KivSelfAdaptingI {
public:
  explicit KivSelfAdaptingOrI(KivCPI* solver) : KivSelfAdaptingI(solver) {}
  KivSelfAdaptingOrI(KivSelfAdaptingI* a, KivSelfAdaptingI* b);
  const char* getClassName() const override { return "KivSelfAdaptingOrI"; }
  void add(KivSelfAdaptingI* x);
  void setUp();
  ZovKSRGoalI* makeGoal() override;
  void notify(double reward, std::int64_t n) override;
  bool isDisjunction() const override { return true; }
  void setTraceFile(const char* name) override;
  const std::vector<KivSelfAdaptingI*>& getAlternatives() const { return alternatives_; }
  KivReinforcementLearnerI* getLearner() const { return learner_; }

private:
  std::vector<KivSelfAdaptingI*> alternatives_;
  KivReinforcementLearnerI* learner_ = nullptr;
  std::int64_t active_ = -1;
};

// The conjunction of self-adapting objects: its goal is the conjunction of their goals, and the
// feedback reaches each of them.
class KivSelfAdaptingAndI : public KivSelfAdaptingI {
public:
  KivSelfAdaptingAndI(KivSelfAdaptingI* existing, KivSelfAdaptingI* added);
  const char* getClassName() const override { return "KivSelfAdaptingAndI<X>"; }
  ZovKSRGoalI* makeGoal() override;
  void notify(double reward, std::int64_t n) override;
  ZovKSRGoalI* getLastGoal() const { return lastGoal_; }

private:
  std::vector<KivSelfAdaptingI*> elements_;
  ZovKSRGoalI* lastGoal_ = nullptr;
};
KivSelfAdaptingAndI* ZovSelfAdaptingAnd(KivSelfAdaptingI* existing, KivSelfAdaptingI* added);
