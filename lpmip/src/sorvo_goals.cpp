// Goal searches: the node data that carries goals, cut goals and node evaluators through the
// library's tree, the solver object's goal-search state, and the five goal callbacks.
#include "kiv/sorvo_goals.h"

#include <limits>

#include "kiv/comparison.h"
#include "kiv/linear_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "sorvo/sorvo.h"

namespace {

// Serves as three signals in this code: a node estimate that was not given, an evaluator value
// that prunes the node, and a bound that a constraint does not have.
constexpr KivNum Infinity = std::numeric_limits<KivNum>::infinity();

template <class T>
void release(T* object) {
  // Null is accepted because endGoalSearch leaves goal_ null, and both setGoal and
  // deleteGoalCallbacks release it without asking.
  if (object != nullptr) object->unlock();
}

// The node data a branch or incumbent callback works on: the current node's, the root's at the
// root; null when there is none.
SvoNodeI* chooseNode(const KivSorvo::MIPCallbackI* callback, KivSorvoI* solver) {
  // Node data of another type turns into null in the cast, and the callbacks then return without
  // doing anything.
  if (callback->getCurrentNodeInfo() != 0) return dynamic_cast<SvoNodeI*>(callback->getCurrentNodeData());
  return solver->getRootNode();
}

void appendAll(const KivExtractableArray& to, const KivExtractableArray& from) {
  if (!from.isEmpty() && from.getSize() > 0) to.add(from);
}

}  // namespace

// ---- node data ------------------------------------------------------------------------------------------

SvoNodeI::SvoNodeI(KivSorvoI* solver, KivNum estimate) : solver_(solver), estimate_(estimate) {}

SvoNodeI::~SvoNodeI() {
  while (SvoGoalI* goal = popGoal()) goal->unlock();
  while (SvoCutGoalI* goal = popCutGoal()) goal->unlock();
  // Only the pointers are dropped here. The child nodes themselves belong to the library or to the
  // incumbent callback's work list by now; deleteChildren is the call that frees them.
  children_.clear();
  // The branch constraints belong to the node; its cuts may have been handed on.
  resetConstraints(false);
  clearEvaluators();
}

// The cell takes its own lock, and the goal pushed last is popped first. Null is ignored, so
// runOne can push the result of a goal that gives no successor.
void SvoNodeI::pushGoal(SvoGoalI* goal) {
  if (goal == nullptr) return;
  goal->lock();
  goals_ = new Cell<SvoGoalI>{goal, goals_};
}

// The cell's lock passes to the caller, who must unlock the goal once it is done with it.
SvoGoalI* SvoNodeI::popGoal() {
  Cell<SvoGoalI>* top = goals_;
  if (top == nullptr) return nullptr;
  goals_ = top->next;
  SvoGoalI* goal = top->object;
  delete top;
  return goal;
}

SvoCutGoalI* SvoNodeI::popCutGoal() {
  Cell<SvoCutGoalI>* first = cutGoals_;
  if (first == nullptr) return nullptr;
  cutGoals_ = first->next;
  SvoCutGoalI* goal = first->object;
  delete first;
  return goal;
}

void SvoNodeI::addCutGoal(SvoCutGoalI* goal) {
  if (goal == nullptr) return;
  goal->lock();
  // tail points at the link to fill, so an empty list needs no case of its own and cut goals are
  // later tested in the order they were added.
  Cell<SvoCutGoalI>** tail = &cutGoals_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = new Cell<SvoCutGoalI>{goal, nullptr};
}

void SvoNodeI::addEvaluator(SvoNodeEvaluatorI* evaluator) {
  if (evaluator == nullptr) return;
  evaluator->lock();
  auto* cell = new EvaluatorCell{evaluator, 0, nullptr};
  EvaluatorCell** tail = &evaluators_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = cell;
  // The cursor marks the first evaluator not yet run at this node. It is null once evaluate has
  // passed the end of the list, and an evaluator added after that becomes the next to run.
  if (cursor_ == nullptr) cursor_ = cell;
}

void SvoNodeI::clearEvaluators() {
  while (evaluators_ != nullptr) {
    EvaluatorCell* cell = evaluators_;
    evaluators_ = cell->next;
    cell->evaluator->unlock();
    delete cell;
  }
  cursor_ = nullptr;
}

// Replaces the target list by a copy in the same order. The first child shares the goal objects
// and later children get clones, because executeGoal stores the current node in the goal. Each
// cell holds its own lock in both cases. The two lists must be different ones, since the target's
// cells are freed first.
template <class T>
void SvoNodeI::copyList(Cell<T>* from, Cell<T>*& to) const {
  while (to != nullptr) {
    Cell<T>* cell = to;
    to = cell->next;
    cell->object->unlock();
    delete cell;
  }
  Cell<T>** tail = &to;
  for (; from != nullptr; from = from->next) {
    T* object = childCount_ == 0 ? from->object : from->object->makeClone();
    object->lock();
    *tail = new Cell<T>{object, nullptr};
    tail = &(*tail)->next;
  }
}

void SvoNodeI::copyGoalsTo(SvoNodeI* node) { copyList(goals_, node->goals_); }

void SvoNodeI::copyCutGoalsTo(SvoNodeI* node) { copyList(cutGoals_, node->cutGoals_); }

// The new cells start with value 0 and the cursor at the first of them, so the child runs its
// whole list again.
void SvoNodeI::copyEvaluatorsTo(SvoNodeI* node) {
  node->clearEvaluators();
  for (EvaluatorCell* cell = evaluators_; cell != nullptr; cell = cell->next)
    node->addEvaluator(childCount_ == 0 ? cell->evaluator : cell->evaluator->makeClone());
}

// Unless make is set, both arrays end up default-constructed; with it they are new arrays of size
// 0. The elements are ended for the branch constraints only.
void SvoNodeI::resetConstraints(bool make) {
  if (!branchConstraints_.isEmpty()) {
    branchConstraints_.endElements();
    branchConstraints_.end();
  }
  if (!nodeCuts_.isEmpty()) nodeCuts_.end();
  branchConstraints_ = KivExtractableArray();
  nodeCuts_ = KivExtractableArray();
  if (!make) return;
  KivEnv env(solver_->getEnv());
  branchConstraints_ = KivExtractableArray(env, 0);
  nodeCuts_ = KivExtractableArray(env, 0);
}

// Has to come before runGoals, which looks at branchConstraints_ to decide whether to branch:
// constraints left from an earlier run would produce a child by themselves.
void SvoNodeI::resetChildren() {
  children_.clear();
  resetConstraints(false);
  children_.reserve(2);
  resetConstraints(true);
}

void SvoNodeI::dropChildren() {
  children_.clear();
  children_.shrink_to_fit();
  resetConstraints(false);
}

// Frees the nodes, unlike resetChildren and dropChildren, so it may be called only while no child
// has been handed to the library or to another list.
void SvoNodeI::deleteChildren() {
  for (SvoNodeI* child : children_) delete child;
  children_.clear();
}

// Meant for cuts that stay with this node, as in the incumbent callback. Cuts passed to a thread
// list are ended by clearThreadCuts, and ending them here as well would end them twice.
void SvoNodeI::endNodeCuts() {
  if (nodeCuts_.isEmpty()) return;
  // Ends the cuts and the array.
  nodeCuts_.endElements();
  nodeCuts_ = KivExtractableArray(KivEnv(solver_->getEnv()), 0);
}

void SvoNodeI::addBranchConstraint(KivConstraintI* constraint) {
  // resetConstraints replaces both arrays. Nothing is lost, because the two are created and
  // dropped together: when one is default-constructed, so is the other.
  if (branchConstraints_.isEmpty()) resetConstraints(true);
  branchConstraints_.addPointer(constraint);
}

void SvoNodeI::addNodeCut(KivConstraintI* cut) {
  if (nodeCuts_.isEmpty()) resetConstraints(true);
  nodeCuts_.addPointer(cut);
}

SvoNodeI* SvoNodeI::makeChild(KivNum estimate) {
  auto* child = new SvoNodeI(solver_, estimate);
  child->branchCallback = branchCallback;
  child->incumbentCallback = incumbentCallback;
  // More than two children of one node: the array grows.
  children_.push_back(child);
  return child;
}

// Makes a child that continues this node: it gets the remaining goals with the given one on top,
// then runs those that are ready, so that its constraints and cuts are known before it is handed
// out. With a null goal the child just carries on with the remaining goals.
SvoNodeI* SvoNodeI::branch(SvoGoalI* goal, KivNum estimate) {
  SvoNodeI* child = makeChild(estimate);
  copyGoalsTo(child);
  copyCutGoalsTo(child);
  copyEvaluatorsTo(child);
  child->nodeCallback = nodeCallback;
  child->branchCallback = branchCallback;
  child->incumbentCallback = incumbentCallback;
  child->pushGoal(goal);
  child->resetChildren();
  child->runReadyGoals();
  // Counted only now, because copyList and copyEvaluatorsTo test for 0 to let the first child
  // share the objects.
  ++childCount_;
  return child;
}

// Takes the goals alone, without cut goals, evaluators or callbacks, for a trial run in the
// incumbent callback. The goals are cloned so that the trial works on objects of its own. The
// caller owns the result.
SvoNodeI* SvoNodeI::cloneGoals() {
  auto* copy = new SvoNodeI(solver_, Infinity);
  Cell<SvoGoalI>** tail = &copy->goals_;
  for (Cell<SvoGoalI>* cell = goals_; cell != nullptr; cell = cell->next) {
    SvoGoalI* goal = cell->object->makeClone();
    goal->lock();
    *tail = new Cell<SvoGoalI>{goal, nullptr};
    tail = &(*tail)->next;
  }
  return copy;
}

SvoGoalI* SvoNodeI::executeGoal(SvoGoalI* goal) {
  goal->setNode(this);
  return goal->execute(this);
}

namespace {

// Runs the goal at the node, pushes the goal it gives and drops the reference taken by popGoal.
void runOne(SvoNodeI* node, SvoGoalI* goal) {
  // Covers a throwing execute too. The unlock comes after the push, so a goal that returns itself
  // is locked again before this reference goes.
  KivAtScopeExit drop([goal] { goal->unlock(); });
  node->pushGoal(node->executeGoal(goal));
}

}  // namespace

// Runs goals until the stack is empty or a goal of kind 0 comes up, which is run once as the last.
// A goal of kind 2 runs here only while the node has no branch constraints; after that it moves
// into a single child, so that the constraints gathered so far apply before it goes on.
void SvoNodeI::runGoals() {
  if (goals_ == nullptr) return;
  SvoGoalI* goal = popGoal();
  auto hasConstraints = [this] { return !branchConstraints_.isEmpty() && branchConstraints_.getSize() > 0; };
  while (goal != nullptr && goal->getGoalKind() != 0) {
    runOne(this, goal);
    goal = popGoal();
    if (goal == nullptr || goal->getGoalKind() == 0 || (goal->getGoalKind() == 2 && hasConstraints())) break;
  }
  if (goal != nullptr) {
    if (goal->getGoalKind() == 2) {
      // branch has locked the goal for the child's stack, so the reference from popGoal is dropped
      // here.
      KivAtScopeExit drop([goal] { goal->unlock(); });
      branch(goal, Infinity);
    } else {
      runOne(this, goal);
    }
  } else if (hasConstraints()) {
    // No goal is left, but constraints are: they reach the library only through a branch, so one
    // child is made to carry them.
    branch(nullptr, Infinity);
  }
}

void SvoNodeI::runReadyGoals() {
  // Looks at the top before popping, so a goal of kind 0 or 2 stays on the stack until runGoals is
  // called for this node.
  while (goals_ != nullptr && goals_->object->getGoalKind() != 0 && goals_->object->getGoalKind() != 2)
    runOne(this, popGoal());
}

bool SvoNodeI::checkCutGoals() {
  for (Cell<SvoCutGoalI>* cell = cutGoals_; cell != nullptr; cell = cell->next) {
    // The mark is kept in the goal object, so a node that shares a fired goal is refused without
    // another test.
    if (cell->object->hasFired() || cell->object->test(this) != 0) {
      cell->object->setFired();
      return false;
    }
  }
  return true;
}

bool SvoNodeI::isSatisfied(KivNum tolerance) {
  for (const KivExtractableArray* list : {&branchConstraints_, &nodeCuts_}) {
    if (list->isEmpty()) continue;
    for (KivInt i = 0; i < list->getSize(); ++i)
      if (!isConstraintSatisfied(static_cast<KivConstraintI*>(list->getPointer(i)), tolerance)) return false;
  }
  return true;
}

// Reduces a constraint to lower <= value <= upper: a range with its own bounds, a comparison as
// left minus right against 0. Other kinds count as satisfied. For x >= 3 at x = 2.9999999 the
// value is -1e-7, which passes with tolerance 1e-6; a miss of exactly the tolerance fails.
bool SvoNodeI::isConstraintSatisfied(KivConstraintI* constraint, KivNum tolerance) {
  KivNum lower = -Infinity, upper = Infinity, value = 0;
  // Values come from the incumbent callback, so incumbentCallback must be set first.
  // SvoGoalICallbackI::run sets it on the node and makeChild passes it on to the children.
  auto eval = [this](KivNumExprI* e) { return incumbentCallback->evaluate(e); };
  if (auto* range = dynamic_cast<KivRangeI*>(constraint)) {
    value = eval(range->getExpr());
    lower = range->getLB();
    upper = range->getUB();
  } else if (auto* comparison = dynamic_cast<KivBinaryNumConstraintI*>(constraint)) {
    const bool eq = dynamic_cast<KivNumEqI*>(constraint) != nullptr;
    const bool le = dynamic_cast<KivNumLeI*>(constraint) != nullptr;
    const bool ge = dynamic_cast<KivNumGeI*>(constraint) != nullptr;
    if (!(eq || le || ge)) return true;
    value = eval(comparison->getLeft()) - eval(comparison->getRight());
    if (eq || ge) lower = 0;
    if (eq || le) upper = 0;
  } else {
    return true;
  }
  if (lower != -Infinity && lower - tolerance >= value) return false;
  if (upper != Infinity && value >= upper + tolerance) return false;
  return true;
}

// Continues at the cursor, so evaluators that have already run are not repeated when the node is
// seen again. A value of Infinity prunes the node and leaves the remaining evaluators unrun.
void SvoNodeI::evaluate(KivInt nodeNumber) {
  if (cursor_ == nullptr || pruned_) return;
  mutex_.lock();
  KivAtScopeExit unlock([this] { mutex_.unlock(); });
  while (cursor_ != nullptr) {
    SvoNodeEvaluatorI* e = cursor_->evaluator;
    // The flag sits in the evaluator and not in the cell, so one shared by parent and first child
    // is initialized once. node_ is set on every run because the sharing node may have used it
    // last.
    if (!e->initialized_) {
      e->node_ = this;
      e->initialized_ = true;
      e->init();
    }
    e->node_ = this;
    e->nodeNumber_ = nodeNumber;
    cursor_->value = e->evaluate();
    if (cursor_->value == Infinity) {
      pruned_ = true;
      return;
    }
    cursor_ = cursor_->next;
  }
}

// The first evaluator that prefers one of the two values decides, and later ones break ties. If
// smaller is better, (5, 2) against (5, 3) ties on 5 and gives false on 2. No evaluators,
// differing keys or a complete tie give true.
bool SvoNodeI::isNotBetterThan(const SvoNodeI* other) const {
  if (other == nullptr || evaluators_ == nullptr) return true;
  for (EvaluatorCell *a = evaluators_, *b = other->evaluators_; a != nullptr && b != nullptr;
       a = a->next, b = b->next) {
    if (a->evaluator->getKey() != b->evaluator->getKey()) return true;
    if (a->evaluator->isBetter(b->value, a->value)) return true;
    if (a->evaluator->isBetter(a->value, b->value)) return false;
  }
  return true;
}

// ---- goal-search state of the solver object ---------------------------------------------------------

void KivSorvoI::setGoal(SvoGoalI* goal) {
  // The new goal is locked before the old one is released, so setting the goal already held cannot
  // drop its last reference.
  if (goal != nullptr) goal->lock();
  release(goal_);
  goal_ = goal;
}

// The caller keeps the two saved values and must give them to endGoalSearch.
void KivSorvoI::beginGoalSearch(KivInt& saved2070, int& saved1001) {
  saved2070 = getRawIntParam(2070);
  saved1001 = getIntParam(1001);
  if (goal_ != nullptr) {
    const int threads = std::max(1, SVOEgetmaxthreads(svoEnv_));
    KivEnv env(getEnv());
    // One cut list and one mutex for each thread, since addThreadCuts indexes them by the
    // callback's thread number.
    for (int t = 0; t < threads; ++t) {
      threadCuts_.push_back(KivExtractableArray(env, 0));
      threadMutexes_.push_back(new KivSorvoMutex());
    }
    goalMutex_ = new KivSorvoMutex();
    root_ = new SvoNodeI(this, Infinity);
    root_->pushGoal(goal_);
    setRawIntParam(2070, 1);
    setIntParam(1001, 0);
  } else if (lastGoal_ != nullptr) {
    setIntParam(1001, 0);
  }
  // Taken without a lock and only compared with null at the next search. It must not be
  // dereferenced, as endGoalSearch releases the goal.
  lastGoal_ = goal_;
}

// goal_ must not change between the two calls, because it decides whether there is state to free.
// The goal is dropped at the end, so it serves one search.
void KivSorvoI::endGoalSearch(KivInt saved2070, int saved1001) {
  if (goal_ != nullptr) {
    for (size_t t = 0; t < threadCuts_.size(); ++t) {
      threadCuts_[t].endElements();
      delete threadMutexes_[t];
    }
    threadCuts_.clear();
    threadMutexes_.clear();
    delete goalMutex_;
    goalMutex_ = nullptr;
    delete root_;
    root_ = nullptr;
    setGoal(nullptr);
    nodeSelection_ = false;
    setRawIntParam(2070, static_cast<int>(saved2070));
  }
  // Restored in both cases, unlike 2070, because beginGoalSearch can change 1001 without a goal as
  // well.
  setIntParam(1001, saved1001);
}

void KivSorvoI::addThreadCuts(int thread, const KivExtractableArray& cuts) {
  // The cut callbacks walk the lists of all threads, so even a thread's own list needs its mutex.
  KivSorvoMutex* mutex = getThreadMutex(thread);
  mutex->lock();
  KivAtScopeExit unlock([mutex] { mutex->unlock(); });
  appendAll(threadCuts_[static_cast<size_t>(thread)], cuts);
}

// Takes no lock itself: the caller must hold the mutex of this thread's list, as
// SvoGoalCutCallbackI::run does.
void KivSorvoI::clearThreadCuts(int thread) {
  KivExtractableArray& list = threadCuts_[static_cast<size_t>(thread)];
  if (list.getSize() == 0) return;
  // Ends the cuts and the array.
  list.endElements();
  list = KivExtractableArray(KivEnv(getEnv()), 0);
}

void KivSorvoI::createGoalCallbacks() {
  KivEnvI* env = getEnv();
  goalCallbacks_[0] = new SvoGoalBCallbackI(env, this);
  goalCallbacks_[1] = new SvoGoalNCallbackI(env, this);
  goalCallbacks_[2] = new SvoGoalICallbackI(env, this);
  goalCallbacks_[3] = new SvoGoalUCCallbackI(env, this);
  goalCallbacks_[4] = new SvoGoalLCCallbackI(env, this);
}

void KivSorvoI::deleteGoalCallbacks() {
  for (KivSorvo::CallbackI*& callback : goalCallbacks_) {
    delete callback;
    callback = nullptr;
  }
  release(goal_);
  goal_ = nullptr;
}

// ---- goal callbacks -------------------------------------------------------------------------------------

SvoGoalICallbackI::SvoGoalICallbackI(KivEnvI* env, KivSorvoI* solver)
    : IncumbentCallbackI(env), solver_(solver), tolerance_(solver->getNumParam(SVO_PARAM_FEASIBILITYTOL)) {}

// Prunes a node ruled out by an evaluator or a cut goal; otherwise it runs the goals and turns
// each remaining child into a library branch with the child as its node data. Without children and
// without failure it neither prunes nor branches.
void SvoGoalBCallbackI::run() {
  SvoNodeI* node = chooseNode(this, solver_);
  if (node == nullptr) return;
  node->branchCallback = this;
  KivExtractableArray cuts(KivEnv(getEnv()), 0);
  KivAtScopeExit endCuts([&cuts] { cuts.end(); });
  if (node->isPruned() || !node->checkCutGoals()) {
    prune();
  } else {
    node->resetChildren();
    node->runGoals();
    appendAll(cuts, node->getNodeCuts());
    if (node->isFailed()) {
      prune();
    } else if (node->getChildrenCount() > 0) {
      KivNum fallback = 0;
      try {
        fallback = getNodeObjValue();
      } catch (...) {
        fallback = 0;
      }
      // Children not handed to the library are deleted here, also when a failure leaves.
      int handed = 0;
      // handed is the index of the first child still owned here. A failed child is deleted in the
      // loop and then passed over by the increment, so it is not deleted again.
      KivAtScopeExit dropRest([node, &handed] {
        for (int i = handed; i < node->getChildrenCount(); ++i) delete node->getChild(i);
      });
      int failed = 0;
      for (; handed < node->getChildrenCount(); ++handed) {
        SvoNodeI* child = node->getChild(handed);
        appendAll(cuts, child->getNodeCuts());
        if (child->isFailed()) {
          ++failed;
          delete child;
          continue;
        }
        KivExtractableArray constraints(KivEnv(getEnv()), 0);
        KivAtScopeExit endConstraints([&constraints] { constraints.end(); });
        // The node's own constraints go into each branch: with x <= 4 at the node and y >= 1 at
        // the child, the branch gets both.
        appendAll(constraints, node->getBranchConstraints());
        appendAll(constraints, child->getBranchConstraints());
        const KivNum estimate = child->getEstimate() < Infinity ? child->getEstimate() : fallback;
        branchOnConstraints(constraints, estimate, child);
        // The library owns the child now; its constraints were given as rows.
        child->dropChildren();
      }
      if (failed == node->getChildrenCount()) prune();
    }
  }
  if (cuts.getSize() > 0) solver_->addThreadCuts(getThreadNumber(), cuts);
}

void SvoGoalNCallbackI::run() {
  if (!solver_->isNodeSelection()) return;
  const KivInt count = getNodeCount();
  KivInt choice = -1;
  SvoNodeI* best = nullptr;
  for (KivInt i = 0; i < count; ++i) {
    auto* node = dynamic_cast<SvoNodeI*>(getNodeData(i));
    if (node == nullptr) continue;
    node->nodeCallback = this;
    // evaluate can itself prune the node, so isPruned is asked afterwards.
    node->evaluate(i);
    if (node->isPruned()) continue;
    // Only a strictly better node replaces the choice, so the lowest index wins a tie.
    if (choice < 0 || !node->isNotBetterThan(best)) {
      best = node;
      choice = i;
    }
  }
  if (choice >= 0) selectNode(choice);
}

// Tests a candidate solution by running cloned goals and evaluating their constraints instead of
// branching. The candidate passes as soon as one path has no goals left and its constraints hold,
// and is rejected when no path gets there.
void SvoGoalICallbackI::run() {
  SvoNodeI* node = chooseNode(this, solver_);
  if (node == nullptr || !node->hasGoals()) return;
  std::vector<SvoNodeI*> work{node->cloneGoals()};
  KivAtScopeExit dropWork([&work] {
    for (SvoNodeI* left : work) delete left;
  });
  bool accepted = false;
  size_t next = 0;
  while (next < work.size() && !accepted) {
    SvoNodeI* g = work[next];
    // The slot is nulled because dropG owns the node from here on; dropWork would otherwise delete
    // it a second time.
    work[next++] = nullptr;
    KivAtScopeExit dropG([g] { delete g; });
    g->incumbentCallback = this;
    g->resetChildren();
    g->runGoals();
    if (g->isFailed() || !g->isSatisfied(tolerance_)) {
      g->endNodeCuts();
      g->deleteChildren();
      continue;
    }
    if (g->getChildrenCount() == 0) {
      g->endNodeCuts();
      accepted = true;
      break;
    }
    int i = 0;
    for (; i < g->getChildrenCount() && !accepted; ++i) {
      SvoNodeI* c = g->getChild(i);
      const bool satisfied = c->isSatisfied(tolerance_);
      c->endNodeCuts();
      // branch has already run the child's ready goals. With none left this path is complete;
      // otherwise the child waits in work for its own turn.
      if (satisfied && !c->hasGoals()) {
        delete c;
        accepted = true;
      } else if (satisfied) {
        work.push_back(c);
      } else {
        delete c;
      }
    }
    // Children after an accepting one are not needed.
    for (; i < g->getChildrenCount(); ++i) delete g->getChild(i);
    g->endNodeCuts();
  }
  if (!accepted) reject();
}

// Whichever callback comes first adds the cuts of all threads and empties their lists. The mutex
// is held over both steps, so a cut appended in between cannot be cleared without having been
// added.
template <class Base>
void SvoGoalCutCallbackI<Base>::run() {
  for (int t = 0; t < solver_->getGoalThreadCount(); ++t) {
    KivSorvoMutex* mutex = solver_->getThreadMutex(t);
    mutex->lock();
    KivAtScopeExit unlock([mutex] { mutex->unlock(); });
    const KivExtractableArray& cuts = solver_->getThreadCuts(t);
    for (KivInt i = 0; i < cuts.getSize(); ++i) this->addCut(static_cast<KivConstraintI*>(cuts.getPointer(i)), 0);
    solver_->clearThreadCuts(t);
  }
}

template class SvoGoalCutCallbackI<KivSorvo::UserCutCallbackI>;
template class SvoGoalCutCallbackI<KivSorvo::LazyConstraintCallbackI>;
