// Goal searches of the solver object: the goals, cut goals and node evaluators that drive a
// mixed-integer solve instead of the library's own branching, the node data that carries them
// from node to node, and the five goal callbacks that run them inside the library's callbacks.
#pragma once

#include "kiv/extractable.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/sorvo_mutex.h"

class SvoNodeI;

// Base of the reference-counted objects of a goal search: a reference is taken by incrementing
// the count and dropped by decrementing it; the object is deleted when the count reaches 0.
class SvoCountedI {
public:
  SvoCountedI() = default;
  SvoCountedI(const SvoCountedI&) = delete;
  SvoCountedI& operator=(const SvoCountedI&) = delete;
  virtual ~SvoCountedI() = default;
  void lock() { ++count_; }
  void unlock() {
    if (--count_ <= 0) delete this;
  }
  KivInt getCount() const { return count_; }

private:
  KivInt count_ = 0;
};

// A goal: runs at a node and gives the next goal (possibly null). Kind 1 goals run at once, one
// after the other; a kind 0 goal runs as the node's last goal; a kind 2 goal runs only once the
// node's branch constraints are applied (in a child of their own when there are any).
class SvoGoalI : public SvoCountedI {
public:
  virtual SvoGoalI* execute(SvoNodeI* node) = 0;
  virtual SvoGoalI* makeClone() = 0;
  virtual int getGoalKind() const = 0;
  SvoNodeI* getNode() const { return node_; }
  void setNode(SvoNodeI* node) { node_ = node; }

private:
  SvoNodeI* node_ = nullptr;
};

// A test of a node: once it fires (test nonzero) the node and its descendants are abandoned.
class SvoCutGoalI : public SvoCountedI {
public:
  virtual SvoCutGoalI* makeClone() = 0;
  virtual int test(SvoNodeI* node) = 0;
  bool hasFired() const { return fired_; }
  void setFired() { fired_ = true; }

private:
  bool fired_ = false;
};

// Ranks open nodes for the goal node callback: a value per node (+infinity prunes the node),
// compared by isBetter between evaluators of the same comparison key.
class SvoNodeEvaluatorI : public SvoCountedI {
public:
  explicit SvoNodeEvaluatorI(KivInt key = 0) : key_(key) {}
  virtual KivNum evaluate() = 0;
  virtual bool isBetter(KivNum a, KivNum b) = 0;
  virtual void init() {}
  virtual SvoNodeEvaluatorI* makeClone() = 0;
  KivInt getKey() const { return key_; }
  SvoNodeI* getNode() const { return node_; }
  KivInt getNodeNumber() const { return nodeNumber_; }
  bool isInitialized() const { return initialized_; }

private:
  friend class SvoNodeI;
  KivInt key_;
  SvoNodeI* node_ = nullptr;
  KivInt nodeNumber_ = 0;
  bool initialized_ = false;
};

class SvoGoalBCallbackI;
class SvoGoalNCallbackI;
class SvoGoalICallbackI;

// The goal-search data of a node of the library's tree.
class SvoNodeI : public KivSorvo::MIPCallbackI::NodeData {
public:
  SvoNodeI(KivSorvoI* solver, KivNum estimate);
  // Releases the goals, cut goals and evaluators and deletes the arrays (not the children).
  ~SvoNodeI() override;

  void pushGoal(SvoGoalI* goal);
  // The top goal, removed, with its reference (null when there is none): the caller drops it.
  SvoGoalI* popGoal();
  SvoCutGoalI* popCutGoal();
  void addCutGoal(SvoCutGoalI* goal);
  void addEvaluator(SvoNodeEvaluatorI* evaluator);
  void clearEvaluators();
  // Replace the other node's list by copies of this one's (shared while this node has made no
  // child, cloned afterwards).
  void copyGoalsTo(SvoNodeI* node);
  void copyCutGoalsTo(SvoNodeI* node);
  void copyEvaluatorsTo(SvoNodeI* node);
  void resetConstraints(bool make);
  void resetChildren();
  void dropChildren();
  SvoNodeI* makeChild(KivNum estimate);
  SvoNodeI* branch(SvoGoalI* goal, KivNum estimate);
  SvoNodeI* cloneGoals();
  void runGoals();
  void runReadyGoals();
  bool checkCutGoals();
  bool isSatisfied(KivNum tolerance);
  bool isConstraintSatisfied(KivConstraintI* constraint, KivNum tolerance);
  void evaluate(KivInt nodeNumber);
  bool isNotBetterThan(const SvoNodeI* other) const;
  SvoGoalI* executeGoal(SvoGoalI* goal);

  // What goals add to the node.
  void addBranchConstraint(KivConstraintI* constraint);
  void addNodeCut(KivConstraintI* cut);
  void fail() { failed_ = true; }

  KivSorvoI* getSolver() const { return solver_; }
  bool hasGoals() const { return goals_ != nullptr; }
  KivNum getEstimate() const { return estimate_; }
  KivInt getChildCount() const { return childCount_; }
  bool isPruned() const { return pruned_; }
  bool isFailed() const { return failed_; }
  const KivExtractableArray& getBranchConstraints() const { return branchConstraints_; }
  const KivExtractableArray& getNodeCuts() const { return nodeCuts_; }
  int getChildrenCount() const { return static_cast<int>(children_.size()); }
  SvoNodeI* getChild(int i) const { return children_[static_cast<size_t>(i)]; }
  // Ends the node cuts (their constraints) and empties the array.
  void endNodeCuts();
  // Deletes the children and forgets them.
  void deleteChildren();

  SvoGoalNCallbackI* nodeCallback = nullptr;
  SvoGoalBCallbackI* branchCallback = nullptr;
  SvoGoalICallbackI* incumbentCallback = nullptr;

private:
  template <class T>
  struct Cell {
    T* object;
    Cell* next;
  };
  struct EvaluatorCell {
    SvoNodeEvaluatorI* evaluator;
    KivNum value;
    EvaluatorCell* next;
  };
  template <class T>
  void copyList(Cell<T>* from, Cell<T>*& to) const;

  KivSorvoI* solver_;
  KivSorvoMutex mutex_;
  Cell<SvoGoalI>* goals_ = nullptr;
  Cell<SvoCutGoalI>* cutGoals_ = nullptr;
  EvaluatorCell* evaluators_ = nullptr;
  EvaluatorCell* cursor_ = nullptr;
  KivNum estimate_;
  KivInt childCount_ = 0;
  bool pruned_ = false;
  KivExtractableArray branchConstraints_;
  KivExtractableArray nodeCuts_;
  std::vector<SvoNodeI*> children_;
  bool failed_ = false;
};

// The five goal callbacks of a solver object.
class SvoGoalBCallbackI : public KivSorvo::BranchCallbackI {
public:
  SvoGoalBCallbackI(KivEnvI* env, KivSorvoI* solver) : BranchCallbackI(env), solver_(solver) {}
  void run() override;
  KivSorvo::CallbackI* makeClone() const override { return new SvoGoalBCallbackI(getEnv(), solver_); }

private:
  KivSorvoI* solver_;
};

class SvoGoalNCallbackI : public KivSorvo::NodeCallbackI {
public:
  SvoGoalNCallbackI(KivEnvI* env, KivSorvoI* solver) : NodeCallbackI(env), solver_(solver) {}
  void run() override;
  KivSorvo::CallbackI* makeClone() const override { return new SvoGoalNCallbackI(getEnv(), solver_); }

private:
  KivSorvoI* solver_;
};

class SvoGoalICallbackI : public KivSorvo::IncumbentCallbackI {
public:
  SvoGoalICallbackI(KivEnvI* env, KivSorvoI* solver);
  SvoGoalICallbackI(KivEnvI* env, KivSorvoI* solver, KivNum tolerance)
      : IncumbentCallbackI(env), solver_(solver), tolerance_(tolerance) {}
  void run() override;
  KivSorvo::CallbackI* makeClone() const override { return new SvoGoalICallbackI(getEnv(), solver_, tolerance_); }
  KivNum getTolerance() const { return tolerance_; }

private:
  KivSorvoI* solver_;
  KivNum tolerance_;
};

// The cuts that goals produced, handed to the library (user cuts and lazy constraints alike).
template <class Base>
class SvoGoalCutCallbackI : public Base {
public:
  SvoGoalCutCallbackI(KivEnvI* env, KivSorvoI* solver) : Base(env), solver_(solver) {}
  void run() override;
  KivSorvo::CallbackI* makeClone() const override { return new SvoGoalCutCallbackI(this->getEnv(), solver_); }

private:
  KivSorvoI* solver_;
};

using SvoGoalUCCallbackI = SvoGoalCutCallbackI<KivSorvo::UserCutCallbackI>;
using SvoGoalLCCallbackI = SvoGoalCutCallbackI<KivSorvo::LazyConstraintCallbackI>;
