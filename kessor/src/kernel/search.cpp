/*
 * Runs goals depth first with backtracking. A search pushes a root frame and its goal, then the
 * engine loop executes goals from the goal stack until a null goal marks a solution. An or-choice
 * saves a ten-word frame; a failure jumps back into the loop, which pops frames, restores the
 * saved state and takes the other side. Nested searches share the manager's stacks and trails, so
 * starts, steps and ends must nest, which solveDepth_ and searchNesting_ check. Monitors are told
 * of the stages and may themselves cause a failure.
 */
#include "zovp/kernel/search.h"

#include <cmath>
#include <exception>
#include <limits>
#include <ostream>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/decision.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/objective_filter.h"
#include "zovp/kernel/queue_monitor.h"

namespace {
// Markers and labels compared by identity.
const char reversibleMarkerObject = 0;
const char noRestoreMarkerObject = 0;
const char silentLabelObject = 0;
const char unfilteredLabelObject = 0;
// Frames are made of 64-bit words, so goals, labels and markers are stored in them as integers and
// turned back by ptr.
std::uint64_t word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
const std::uint64_t ReversibleMarker = word(&reversibleMarkerObject);
const std::uint64_t NoRestoreMarker = word(&noRestoreMarkerObject);
template <class T>
T* ptr(std::uint64_t w) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(w));
}
[[noreturn]] void searchUseError(ZovManagerI* m, const char* text) {
  m->getErrorReporter()->reportExpr(65, text, "incorrect search use", nullptr);
  std::abort();
}
}  // namespace

void* ZovSilentLabel() { return const_cast<char*>(&silentLabelObject); }
void* ZovUnfilteredLabel() { return const_cast<char*>(&unfilteredLabelObject); }

ZovKSRGoalI::~ZovKSRGoalI() = default;

void ZovKSRGoalI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << getClassText();
}

std::ostream& operator<<(std::ostream& os, const ZovKSRGoalI& goal) {
  goal.display(os);
  return os;
}

ZovKSRSearchMonitorI::~ZovKSRSearchMonitorI() = default;
ZovKSRDecisionFilterI::~ZovKSRDecisionFilterI() = default;

// Codes: 0 keeps both sides with the left first, 1 keeps both with the right first, 2 is left
// only, 3 is right only and 4 is failure. Two reversals cancel (1 with 1 gives 0), and left only
// with right only leaves nothing (2 with 3 gives 4). Both arguments index the table unchecked, so
// they must lie in 0 to 4.
int ZovCombineDecisions(int a, int n) {
  static const int table[5][5] = {{0, 1, 2, 3, 4}, {1, 0, 2, 3, 4}, {2, 2, 2, 4, 4}, {3, 3, 4, 3, 4}, {4, 4, 4, 4, 4}};
  return table[a][n];
}

// ---------------------------------------------------------------------------------------------
// Goal stack and choice-point frames

void ZovManagerI::addPendingGoal(ZovKSRGoalI* goal) { pendingGoals_.push_back(goal); }

// Saves the positions to return to. Word 0 is the label or marker, 1 the heap, 2 and 3 the goal
// stack and its mark, 4 and 5 the two trails, 7 the second goal or w7, 8 the frame's own start and
// 9 the first goal. A null first goal marks a frame at which unwinding stops.
void ZovManagerI::pushFrame(std::uint64_t w0, ZovKSRGoalI* first, ZovKSRGoalI* second, std::uint64_t w7, bool counted) {
  ++frames_;
  if (counted) choicePoints_.fetch_add(1, std::memory_order_relaxed);
  ++saveStamp_;
  // The ten words are reserved together before the start is read, because popFrameWords reads them
  // as one block just below the cursor.
  cpStack_->reserve(10);
  std::uint64_t start = cpStack_->getIndex();
  cpStack_->put(w0);
  cpStack_->put(solverHeap_->getIndex());
  cpStack_->put(goalStack_->getIndex());
  cpStack_->put(goalMark_);
  cpStack_->put(domainTrail_->getIndex());
  cpStack_->put(trail_->getIndex());
  cpStack_->put(0);
  cpStack_->put(second ? word(second) : w7);
  cpStack_->put(start);
  cpStack_->put(word(first));
  if (goalMark_ == goalStack_->getIndex()) goalMark_ += 2;
}

// Only copies the top frame; it leaves the stack when restoreFrame sets the index back to word 8.
ZovManagerI::Frame ZovManagerI::popFrameWords() {
  Frame f;
  const std::uint64_t* cursor = cpStack_->getCursor();
  for (int i = 0; i < 10; ++i) f.w[i] = cursor[i - 10];
  return f;
}

void ZovManagerI::restoreFrame(const Frame& f) {
  --frames_;
  // A frame with NoRestoreMarker is dropped without undoing anything. For the others, the queue is
  // reset before the heap goes back, because the reset still writes to the queued handlers and
  // constraints, which may lie in that heap.
  if (f.w[7] != NoRestoreMarker) {
    goalMark_ = f.w[3];
    goalStack_->setIndex(f.w[2]);
    trail_->restoreTo(f.w[5]);
    domainTrail_->restoreTo(f.w[4]);
    queue_->reset();
    solverHeap_->restoreTo(f.w[1]);
  }
  cpStack_->setIndex(f.w[8]);
  ++saveStamp_;
  ++failStamp_;
  globalArrayLock_.value = 0;
}

bool ZovManagerI::popFrameForSearch(ZovKSRGoalI** first, ZovKSRGoalI** second, void** label) {
  Frame f = popFrameWords();
  restoreFrame(f);
  *first = ptr<ZovKSRGoalI>(f.w[9]);
  *second = f.w[7] == NoRestoreMarker ? nullptr : ptr<ZovKSRGoalI>(f.w[7]);
  *label = ptr<void>(f.w[0]);
  return true;
}

// The state is already restored when this returns, so a reversible goal run by the caller sees the
// state from before its frame, unless the frame carries NoRestoreMarker.
void* ZovManagerI::popFrameUnwinding(ZovKSRGoalI** first) {
  Frame f = popFrameWords();
  restoreFrame(f);
  *first = ptr<ZovKSRGoalI>(f.w[9]);
  return ptr<void>(f.w[0]);
}

void ZovManagerI::runReversibleGoal(ZovKSRGoalI* goal) { static_cast<ZovKSRReversibleGoalI*>(goal)->runInner(); }

// Unwinds frames down to and including the innermost root frame, running reversible goals.
void ZovManagerI::unwindToRoot() {
  for (;;) {
    ZovKSRGoalI* first;
    void* w0 = popFrameUnwinding(&first);
    if (!first) return;
    if (word(w0) == ReversibleMarker) runReversibleGoal(first);
  }
}

// Runs of the same direction share one node, so the list records only the changes of direction.
// The old head is saved first, so that backtracking brings the list back to it.
void ZovManagerI::pushDirection(std::int64_t direction) {
  if (directions_ && directions_->direction == direction) return;
  saveValue(&directions_);
  auto* node = static_cast<DirectionNode*>(alloc(sizeof(DirectionNode)));
  node->direction = direction;
  node->next = directions_;
  directions_ = node;
}

// Popping this frame runs the goal but restores no state; that is left to the frames below. The
// stamp that pushFrame raised is therefore put back, as no new level of saved values begins here.
void ZovManagerI::addReversibleGoal(ZovKSRGoalI* goal) {
  pushFrame(ReversibleMarker, ZovReversibleGoal(goal), nullptr, NoRestoreMarker, false);
  --saveStamp_;
}

// Unlike addReversibleGoal, this makes a full frame: the state is restored first and the goal runs
// afterwards.
void ZovManagerI::pushReversibleGoal(ZovKSRGoalI* goal) {
  pushFrame(ReversibleMarker, ZovReversibleGoal(goal), nullptr, 0, false);
}

// The null first goal makes this frame a stop for popState, and word 0 carries the value that
// popState hands back.
void ZovManagerI::pushState(void* value) {
  trail_->setTrailing(true);
  domainTrail_->setTrailing(true);
  ++stateDepth_;
  pushFrame(word(value), nullptr, nullptr, 0, false);
}

void* ZovManagerI::popState() {
  if (stateDepth_ <= 0) searchUseError(this, "Too much pop State");
  --stateDepth_;
  void* value;
  // Choice points opened since the matching pushState are dropped without trying their other side;
  // only reversible goals among the frames are run.
  for (;;) {
    ZovKSRGoalI* first;
    value = popFrameUnwinding(&first);
    if (!first) break;
    if (word(value) == ReversibleMarker) runReversibleGoal(first);
  }
  if (currentSearch_)
    currentSearch_->forEachMonitor(ZovKSRSearchMonitorI::OnChoicePointUndone,
                                   [&](ZovKSRSearchMonitorI* m) { m->onChoicePointUndone(solver_); });
  return value;
}

void ZovManagerI::cleanGoals() {
  goalStack_->reset();
  goalMark_ = goalStack_->getIndex();
  // The null goal lies at the bottom: once it is popped, the engine loop ends with a solution.
  pushGoal(nullptr);
  if (currentSearch_) pushGoal(currentSearch_->getGoal());
}

// ---------------------------------------------------------------------------------------------
// Searches

ZovKSRSearchI::ZovKSRSearchI(ZovManagerI* manager, ZovKSRSearchI* parent)
    : parent_(parent ? parent : this), child_(nullptr), manager_(manager) {
  resetFields();
}

// Sets up a new search and also clears a finished one. parent_, child_ and manager_ are left
// alone, because startNewSearch uses the same search object again at each depth.
void ZovKSRSearchI::resetFields() {
  savedRecording_ = false;
  endCallback_ = nullptr;
  monitors_ = lastMonitor_ = nullptr;
  filters_ = nullptr;
  leftOnly_ = rightOnly_ = 0;
  fresh_ = 1;
  limitsEnabled_ = 1;
  optimising_ = 1;
  externalBound_ = nullptr;
  bound_ = std::numeric_limits<double>::infinity();
  state_ = Idle;
  goal_ = nullptr;
  rootFrame_ = 0;
  interrupted_ = false;
}

ZovKSRSearchI* ZovManagerI::startNewSearch(ZovKSRGoalI* goal) {
  // solveDepth_ counts open searches and searchNesting_ those inside next. Equal counts mean that
  // the innermost open search is running. Between two calls of next on a top search they are 1 and
  // 0, and a new search is refused.
  if (searchNesting_ != solveDepth_) searchUseError(this, "Wrong nesting of startSearch and next methods");
  ZovKSRSearchI* s;
  std::int64_t limitsEnabled = 1;
  if (solveDepth_ == 0) {
    if (!topSearch_) topSearch_ = new (searchHeap_->allocate(sizeof(ZovKSRSearchI))) ZovKSRSearchI(this, nullptr);
    s = topSearch_;
    // A stop requested before the search starts must still stop it, so only other kinds of abort
    // are cleared.
    if (!(isAborting() && getAbortKind() == StopRequested)) clearAbort();
    if (kernelSolver_) kernelSolver_->kernelResetSearchState();
  } else {
    ZovKSRSearchI* parent = currentSearch_;
    if (!parent->child_)
      parent->child_ = new (searchHeap_->allocate(sizeof(ZovKSRSearchI))) ZovKSRSearchI(this, parent);
    s = parent->child_;
    // A nested search gets the top limit wrapped around its goal, while the outermost search gets
    // it as a monitor further down.
    if (topLimit_) goal = ZovLimitSearch(goal, topLimit_);
    limitsEnabled = parent->limitsEnabled_;
  }
  ZovKSRSearchI* parent = currentSearch_;
  currentSearch_ = s;
  ++solveDepth_;
  // Read before trailing is switched on: end uses it to switch trailing off again after a nested
  // search that started without it.
  s->savedRecording_ = trail_->isTrailing();
  s->goal_ = goal;
  trail_->setTrailing(true);
  domainTrail_->setTrailing(true);
  s->state_ = ZovKSRSearchI::Started;
  s->limitsEnabled_ = limitsEnabled;
  if (solveDepth_ == 1) {
    if (topLimit_) {
      s->addMonitor(topLimit_);
      topLimit_->setActive(true);
      topLimit_->clearReached();
      topLimit_->start();
    }
  } else if (parent) {
    parent->forEachMonitor([&](ZovKSRSearchMonitorI* m) {
      if (m->isInherited()) s->addMonitor(m);
    });
  }
  return s;
}

// The node comes from the manager's memory and every link to it is set reversibly, so a monitor
// added inside a search leaves the list again on backtracking.
void ZovKSRSearchI::addMonitor(ZovKSRSearchMonitorI* monitor) {
  auto* node = static_cast<MonitorNode*>(manager_->alloc(sizeof(MonitorNode)));
  node->monitor = monitor;
  node->next = nullptr;
  node->hooks = monitor->getHooks();
  if (const std::uint32_t repeatFree = node->hooks & monitor->getRepeatFreeHooks()) {
    // The hooks whose last user in the list is this monitor: a call through the new node would
    // follow its call through the older one at once.
    std::uint32_t lastUsedHere = 0;
    // With A on hook bits 1, then B on bits 2, adding A again for bits 3 finds bit 1 last used by
    // A. If both bits are repeat-free, the new node keeps only 2. Had B also used bit 1, A's
    // second call would be kept, since B runs in between.
    for (const MonitorNode* n = monitors_; n; n = n->next)
      lastUsedHere = n->monitor == monitor ? lastUsedHere | n->hooks : lastUsedHere & ~n->hooks;
    node->hooks &= ~(repeatFree & lastUsedHere);
  }
  // listHooks gathers the hooks from the first node to this one, so the last node's value covers
  // the whole list. laterHooks gathers those of the nodes behind, and is written only where it
  // gains a bit, which avoids needless saves.
  node->listHooks = node->hooks | (lastMonitor_ ? lastMonitor_->listHooks : 0);
  node->laterHooks = 0;
  for (MonitorNode* n = monitors_; n; n = n->next)
    if ((n->laterHooks | node->hooks) != n->laterHooks)
      manager_->setReversible(n->laterHooks, n->laterHooks | node->hooks);
  if (!monitors_) {
    manager_->setReversible(monitors_, node);
  } else {
    manager_->setReversible(lastMonitor_->next, node);
  }
  manager_->setReversible(lastMonitor_, node);
}

// Appends, so filters decide in the order they were added. The link is in the filter itself, so a
// filter can be in only one list at a time. These writes are not reversible: backtracking leaves
// the filter in place.
void ZovKSRSearchI::addDecisionFilter(ZovKSRDecisionFilterI* filter) {
  ZovKSRDecisionFilterI** link = &filters_;
  while (*link) link = &(*link)->next;
  *link = filter;
}

// Sets the limits flag until backtracking and returns the old value, with which a caller can set
// it back.
std::int64_t ZovKSRSearchI::setRevValue(std::int64_t value) {
  std::int64_t old = limitsEnabled_;
  manager_->setReversible(limitsEnabled_, value);
  return old;
}

void ZovKSRSearchI::setObjectiveFiltersActive(bool on) {
  std::int64_t old = optimising_;
  manager_->setReversible(optimising_, static_cast<std::int64_t>(on ? 1 : 0));
  // While the flag was off, objective filters posted no cut at the loop start. They are called
  // now, so that the cut holds at once and not only after the next backtrack.
  if (old == 0 && on)
    forEachMonitor(ZovKSRSearchMonitorI::OnGoalLoopStart, [](ZovKSRSearchMonitorI* m) { m->onGoalLoopStart(); });
}

void ZovKSRSearchI::updateBestObjective(const ZovKSRObjectiveValue& value) {
  if (!externalBound_) {
    // Set at any node, the bound outlives the node's memory: it is kept in the fast allocator, with
    // its own numbers there also for a value made without an allocator, until the search ends.
    ZovFastAllocator& fast = manager_->getFastAllocator();
    externalBound_ = new (fast.allocate(sizeof(ZovKSRObjectiveValue))) ZovKSRObjectiveValue(value, &fast);
    return;
  }
  // The bound changes only for a value that is better in one direction of the comparison and not
  // in the other; ties and values without an objective leave it as it is.
  const ZovKSRObjective* objective = value.getObjective();
  if (objective && objective->isGreater(value, *externalBound_) && !objective->isGreater(*externalBound_, value))
    *externalBound_ = value;
}

ZovKSRObjectiveValue ZovKSRSearchI::getBestObjective() const {
  return externalBound_ ? ZovKSRObjectiveValue(*externalBound_) : ZovKSRObjectiveValue();
}

namespace {
// Keeps the nesting count and the manager's record of the innermost running engine loop across one
// next, also when an exception leaves it.
struct RunningSearchScope {
  std::int64_t& nesting;
  ZovKSRSearchI*& running;
  ZovKSRSearchI* outer;
  RunningSearchScope(std::int64_t& n, ZovKSRSearchI*& r, ZovKSRSearchI* search) : nesting(n), running(r), outer(r) {
    ++nesting;
    running = search;
  }
  ~RunningSearchScope() {
    --nesting;
    running = outer;
  }
};
}  // namespace

bool ZovKSRSearchI::next() {
  ZovManagerI* m = manager_;
  // Exactly one open search may be outside next, and it is the one being stepped.
  if (m->solveDepth_ - m->searchNesting_ != 1) searchUseError(m, "The next method is called from too deep");
  m->failTarget_ = nullptr;
  if (state_ == Idle) searchUseError(m, "The next method is not allowed at this time");
  if (state_ == Exhausted) return false;
  if (state_ == Started) {
    if (m->solveDepth_ == 1) {
      m->renewGeneralSizeAllocator();
      // Changes made between two searches are propagated below the root frame: inside it, undoing
      // the search would take their consequences but keep the changes, with no event left.
      if (m->editMode_) m->propagateRootEdits();
    }
    // commit and rootFailure compare stack positions with this one, so it is taken before the root
    // frame is pushed.
    rootFrame_ = static_cast<std::int64_t>(m->cpStack_->getIndex());
    m->pushFrame(0, nullptr, nullptr, 0, false);
    // The null goal goes in below the search's goal and is popped after all the work, which ends
    // the loop with a solution.
    m->pushGoal(nullptr);
    m->pushGoal(goal_);
  }
  bool found;
  {
    struct InterruptionMark {
      bool& interrupted;
      // Counting exceptions at entry tells one thrown by this step from one already in flight when
      // next was called, for example from a destructor.
      int exceptions = std::uncaught_exceptions();
      ~InterruptionMark() {
        if (std::uncaught_exceptions() > exceptions) interrupted = true;
      }
    } mark{interrupted_};
    RunningSearchScope scope(m->searchNesting_, m->runningSearch_, this);
    found = runEngineLoop();
  }
  state_ = found ? AtSolution : Exhausted;
  // Only the outermost search records why it ended, and an abort kind already set is kept. A fail
  // target still set here means that no choice point with that label was found.
  if (!found && this == m->topSearch_ && m->getAbortKind() == ZovManagerI::AbortNone) {
    if (m->failTarget_) {
      m->setAbortKind(ZovManagerI::FailTargetPending);
      m->setAbortFlag(true);
    } else {
      m->setAbortKind(ZovManagerI::Exhausted);
      m->setAbortFlag(false);
    }
  }
  return found;
}

// Returns true at a solution and false when no choice point is left. A failure anywhere below
// comes back through landing_ and goes on with backtrack, while a fresh call goes straight down.
bool ZovKSRSearchI::runEngineLoop() {
  ZovManagerI* m = manager_;
  bool fresh = fresh_ != 0;
  fresh_ = 0;
  forEachMonitor(ZovKSRSearchMonitorI::OnNext, [&](ZovKSRSearchMonitorI* mon) { mon->onNext(fresh); });
  // Both are changed after setjmp and read after the jump; without volatile their values would be
  // indeterminate then.
  volatile bool started = false;
  volatile bool freshNow = fresh;
  if (setjmp(landing_) != 0) {
    // Goals queued by the failed goal belong to the abandoned branch and must not run in the next
    // one.
    m->pendingGoals_.clear();
    if (!started) return rootFailure();
    freshNow = false;
  }
  if (m->editMode_) {
    forEachMonitor(ZovKSRSearchMonitorI::BeforeInitialPropagation,
                   [](ZovKSRSearchMonitorI* mon) { mon->beforeInitialPropagation(); });
    // The changes made between searches failed (counted then): so does every first propagation.
    if (m->rootFailed_) m->failUncounted(nullptr);
    if (m->listener_) m->listener_->beforeLeaveEditMode();
    m->leaveEditMode();
    if (m->listener_) m->listener_->afterLeaveEditMode();
    forEachMonitor(ZovKSRSearchMonitorI::AfterInitialPropagation,
                   [](ZovKSRSearchMonitorI* mon) { mon->afterInitialPropagation(); });
  }
  // From here on a failure means backtracking; before it, the first propagation failed and there
  // is no choice point to return to.
  started = true;
  // A call after a solution is not fresh, so it backtracks from that solution to look for another.
  if (freshNow) {
    freshNow = false;
  } else if (!backtrack()) {
    return false;
  }
  ZovKSRGoalI* g = m->popGoal();
  // A fail goal on top cancels the branch just counted and the fail target, then fails like any
  // other goal.
  if (g == m->failGoal_) {
    m->removeBranch();
    m->failTarget_ = nullptr;
    m->failJump();
  }
  forEachMonitor(ZovKSRSearchMonitorI::OnGoalLoopStart, [](ZovKSRSearchMonitorI* mon) { mon->onGoalLoopStart(); });
  while (g) {
    if (m->isAborting()) {
      m->failTarget_ = nullptr;
      m->fail();
    }
    forEachMonitor(ZovKSRSearchMonitorI::BeforeGoal, [g](ZovKSRSearchMonitorI* mon) { mon->beforeGoal(g); });
    ZovKSRGoalI* nextGoal = g->execute();
    ++m->goals_;
    forEachMonitor(ZovKSRSearchMonitorI::AfterGoal, [g](ZovKSRSearchMonitorI* mon) { mon->afterGoal(g); });
    // If the goal returns N after adding A and then B, they are pushed as N, A, B and run as B, A,
    // N.
    if (!m->pendingGoals_.empty()) {
      if (nextGoal) m->pushGoal(nextGoal);
      for (ZovKSRGoalI* p : m->pendingGoals_) m->pushGoal(p);
      m->pendingGoals_.clear();
      nextGoal = nullptr;
    }
    g = nextGoal ? nextGoal : m->popGoal();
  }
  // A monitor can refuse the solution by failing, as the objective filter does; the jump then
  // leads to the next choice point and this call goes on.
  forEachMonitor(ZovKSRSearchMonitorI::OnSolution, [](ZovKSRSearchMonitorI* mon) { mon->onSolution(); });
  return true;
}

bool ZovKSRSearchI::rootFailure() {
  ZovManagerI* m = manager_;
  // A monitor told of this failure can fail again (a limit checking while the abort is set), which
  // lands here once more with the root frame already popped: what lies below belongs to the caller,
  // so the search just ends.
  if (m->cpStack_->getIndex() <= static_cast<std::uint64_t>(rootFrame_)) return false;
  forEachMonitor(ZovKSRSearchMonitorI::OnFail, [](ZovKSRSearchMonitorI* mon) { mon->onFail(); });
  if (m->listener_) m->listener_->onBacktrack();
  // No choice was made before the first propagation ended, so only reversible-goal frames may lie
  // above the root frame.
  for (;;) {
    ZovKSRGoalI* first;
    void* w0 = m->popFrameUnwinding(&first);
    if (!first) break;
    if (word(w0) != ReversibleMarker) {
      m->getErrorReporter()->reportExpr(25, "internal error", "Should find a sentinel in failure", nullptr);
      break;
    }
    m->runReversibleGoal(first);
  }
  forEachMonitor(ZovKSRSearchMonitorI::OnChoicePointUndone,
                 [m](ZovKSRSearchMonitorI* mon) { mon->onChoicePointUndone(m->solver_); });
  forEachMonitor(ZovKSRSearchMonitorI::OnBacktrackEnd, [](ZovKSRSearchMonitorI* mon) { mon->onBacktrackEnd(); });
  return false;
}

bool ZovKSRSearchI::backtrack() {
  ZovManagerI* m = manager_;
  forEachMonitor(ZovKSRSearchMonitorI::OnFail, [](ZovKSRSearchMonitorI* mon) { mon->onFail(); });
  if (m->listener_) m->listener_->onBacktrack();
  ZovKSRGoalI* first;
  ZovKSRGoalI* second;
  void* label;
  for (;;) {
    m->popFrameForSearch(&first, &second, &label);
    // The root frame has just been popped and its state restored: the search is exhausted.
    if (!first) return false;
    if (word(label) == ReversibleMarker) {
      m->runReversibleGoal(first);
      continue;
    }
    forEachMonitor(ZovKSRSearchMonitorI::OnChoicePointUndone,
                   [m](ZovKSRSearchMonitorI* mon) { mon->onChoicePointUndone(m->solver_); });
    // With a fail target, choice points are dropped until one carries that label. While aborting,
    // all of them are dropped down to the root, with their reversible goals still run.
    if ((m->failTarget_ && label != m->failTarget_) || m->isAborting()) continue;
    break;
  }
  // Restoring the frame also brought back currentDirection_ as it was when the or-choice took its
  // first side. If that was 0, the left goal has been tried: the second is pushed and direction 1
  // is recorded.
  std::int64_t direction = 1 - m->currentDirection_;
  m->pushGoal(m->currentDirection_ == 0 ? second : first);
  m->pushDirection(direction);
  bool silent = label == ZovSilentLabel();
  bool left = m->currentDirection_ != 0;
  if (!silent) {
    m->addBranch();
    m->setReversible(m->searchDepth_, m->searchDepth_ + 1);
    if (left) m->setReversible(m->searchLeftDepth_, m->searchLeftDepth_ + 1);
  }
  forEachMonitor(ZovKSRSearchMonitorI::OnBacktrackEnd, [](ZovKSRSearchMonitorI* mon) { mon->onBacktrackEnd(); });
  if (!silent)
    forEachMonitor(ZovKSRSearchMonitorI::OnBranch, [left](ZovKSRSearchMonitorI* mon) { mon->onBranch(left ? 0 : 1); });
  return true;
}

// Makes the solution's changes part of the caller's state: frames go, but no trail is restored.
// Reversible goals keep their frames, so that they still run when the caller itself backtracks.
void ZovKSRSearchI::commit() {
  ZovManagerI* m = manager_;
  ZovWordStack* stack = m->cpStack_;
  std::vector<std::uint64_t>& kept = m->commitBuffer_;
  kept.clear();
  std::uint64_t root = static_cast<std::uint64_t>(rootFrame_);
  std::int64_t dropped = 0;
  // Reversible-goal frames above the root, lowest first.
  // One walk over the chunks from the root frame up: a search ended deep has many of them.
  const ZovWordStack::Chunk* chunk = nullptr;
  // Words 2 and 3 of the root frame are the goal stack's top and mark from before the search. They
  // are read now, since the frame is about to be overwritten.
  std::uint64_t rootTop = stack->wordAt(root + 2, chunk);
  std::uint64_t rootMark = stack->wordAt(root + 3, chunk);
  for (std::uint64_t start = root + 10; start < stack->getIndex(); start += 10) {
    ++dropped;
    if (stack->wordAt(start, chunk) != ReversibleMarker) continue;
    for (int i = 0; i < 10; ++i) kept.push_back(stack->wordAt(start + i, chunk));
  }
  // All frames are taken off the count, with the root, and the kept ones are added again below: 5
  // frames above the root with 2 reversible ones give minus 6, plus 2.
  m->frames_ -= dropped + 1;
  stack->setIndex(root);
  for (std::size_t k = 0; k < kept.size(); k += 10) {
    stack->reserve(10);
    std::uint64_t start = stack->getIndex();
    // A kept frame moves down the stack, so word 8 must name its new start; with the old one,
    // restoreFrame would set the wrong index.
    for (int i = 0; i < 10; ++i) stack->put(i == 6 ? 0 : i == 8 ? start : kept[k + i]);
    ++m->frames_;
  }
  m->goalMark_ = rootMark;
  m->goalStack_->setIndex(rootTop);
  ++m->saveStamp_;
  ++m->failStamp_;
}

void ZovKSRSearchI::end() {
  ZovManagerI* m = manager_;
  if (m->solveDepth_ - m->searchNesting_ != 1) searchUseError(m, "You cannot end a search here");
  forEachMonitor(ZovKSRSearchMonitorI::OnSearchEnd, [](ZovKSRSearchMonitorI* mon) { mon->onSearchEnd(); });
  if (state_ == Idle) searchUseError(m, "Ending a search is not allowed here");
  // An interrupted step keeps nothing: no solution was reached, nothing of it is committed.
  if (interrupted_)
    m->unwindToRoot();
  else if (state_ == AtSolution)
    commit();
  // Copied before resetFields clears them.
  bool savedRecording = savedRecording_;
  ZovKSRGoalI* callback = endCallback_;
  ZovKSRSearchI* parent = parent_;
  if (externalBound_) {
    externalBound_->~ZovKSRObjectiveValue();
    m->getFastAllocator().free(externalBound_, sizeof(ZovKSRObjectiveValue));
  }
  resetFields();
  m->currentSearch_ = parent == this ? nullptr : parent;
  --m->solveDepth_;
  if (m->solveDepth_ == 0) {
    m->currentSearch_ = nullptr;
    m->enterEditMode();
    fresh_ = 1;
    // With a pushState still open, its frame holds positions in these trails, so they must not be
    // emptied.
    if (m->stateDepth_ == 0) {
      m->trail_->reset();
      m->domainTrail_->reset();
    }
  } else if (!savedRecording) {
    m->trail_->setTrailing(false);
  }
  // Runs last, when the search is closed and the manager's counts are back to those of the caller.
  if (callback) callback->execute();
}

void ZovKSRSearchI::restart() {
  ZovManagerI* m = manager_;
  if (m->solveDepth_ - m->searchNesting_ != 1) searchUseError(m, "The restart method is called from too deep");
  if (state_ == Idle) searchUseError(m, "The restart method is not allowed at this time");
  // Only then can the root frame still be on the stack; an exhausted search has already popped it.
  if (state_ == AtSolution || interrupted_) {
    m->unwindToRoot();
    forEachMonitor(ZovKSRSearchMonitorI::OnChoicePointUndone,
                   [m](ZovKSRSearchMonitorI* mon) { mon->onChoicePointUndone(m->solver_); });
  }
  interrupted_ = false;
  state_ = Started;
  fresh_ = 1;
  if (m->solveDepth_ == 1) m->enterEditMode();
  forEachMonitor(ZovKSRSearchMonitorI::OnRestart, [](ZovKSRSearchMonitorI* mon) { mon->onRestart(); });
}

void ZovKSRSearchI::addObjectiveFilter(ZovKSRObjective* objective, bool checkOnly) {
  addMonitor(manager_->make<ZovKSRGeneralOptFilterI>(this, objective, checkOnly));
}

ZovKSRSearchI* ZovKSRSearch::check(const char* method) const {
  if (!impl_) ZovKSRReportEmptyHandle(39, "empty ZovKSRSearch", method);
  return impl_;
}

bool ZovManagerI::solve(ZovKSRGoalI* goal, bool restore) {
  ZovKSRSearchI* s = startNewSearch(goal);
  bool found = s->next();
  // restart unwinds the solution, so end finds nothing to commit. Without it, end keeps the
  // solution's changes.
  if (found && restore) s->restart();
  s->end();
  return found;
}

// ---------------------------------------------------------------------------------------------
// Or-choice

ZovKSRGoalI* ZovKSROrI::execute() {
  // Filters may narrow the choice first. If both sides remain, a frame saves both goals and one
  // side is pushed to run now; backtrack later takes the other. A silent choice skips filters,
  // monitors and branch counts.
  ZovManagerI* m = manager_;
  ZovKSRSearchI* s = m->currentSearch_;
  bool silent = label_ == ZovSilentLabel();
  if (!silent) {
    if (ZovDecisionRecord* record = m->getDecisionRecord()) ZovCounterBlock::init(*record);
    s->forEachMonitor(ZovKSRSearchMonitorI::OnChoicePoint, [](ZovKSRSearchMonitorI* mon) { mon->onChoicePoint(); });
  }
  int code = 0;
  if (!silent && label_ != ZovUnfilteredLabel())
    for (ZovKSRDecisionFilterI* f = s->filters_; f; f = f->next) code = ZovCombineDecisions(code, f->decide());
  // With one side left no frame is pushed, so a later failure goes straight past this choice.
  if (code == 2 || code == 3) {
    bool left = code == 2;
    m->pushGoal(left ? g1_ : g2_);
    m->addBranch();
    std::int64_t& count = left ? s->leftOnly_ : s->rightOnly_;
    m->setReversible(count, count + 1);
    s->forEachMonitor(ZovKSRSearchMonitorI::OnBranch,
                      [left](ZovKSRSearchMonitorI* mon) { mon->onBranch(left ? 0 : 1); });
    return nullptr;
  }
  if (code == 4) m->failUncounted(nullptr);
  std::int64_t direction = code == 1 ? 1 : 0;
  // Must come before pushFrame: backtrack reads the direction as restored to the frame's saved
  // state, and a change made after the frame would be undone by then.
  if (m->currentDirection_ != direction) m->setReversible(m->currentDirection_, direction);
  m->pushFrame(word(label_), g1_, g2_, 0, true);
  m->pushGoal(direction == 1 ? g2_ : g1_);
  if (!silent) {
    m->addBranch();
    s->forEachMonitor(ZovKSRSearchMonitorI::OnBranch,
                      [direction](ZovKSRSearchMonitorI* mon) { mon->onBranch(static_cast<int>(direction)); });
  }
  // Recorded after the frame, so that backtracking removes it before the other direction is added.
  // The depth counts below follow the same order.
  m->pushDirection(direction);
  if (!silent) {
    m->setReversible(m->searchDepth_, m->searchDepth_ + 1);
    if (direction == 0) m->setReversible(m->searchLeftDepth_, m->searchLeftDepth_ + 1);
  }
  return nullptr;
}
