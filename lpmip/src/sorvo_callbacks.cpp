// The callback store of a solver object: registration, installation around an optimisation, the
// library's callback functions (trampolines) and the dispatch that keeps exceptions away from the
// library.
#include "kiv/sorvo_callbacks.h"

#include "sorvo/sorvo.h"

namespace {

// Library functions through which the kinds are reached.
enum Family {
  LpFamily,
  NetFamily,
  MipFamily,
  InfoFamily,
  BranchFamily,
  UserCutFamily,
  NodeFamily,
  HeuristicFamily,
  IncumbentFamily,
  SolveFamily,
  TuningFamily,
  LazyFamily
};

// One row per kind. KivCallbackManager::invoke reads the two flags through the manager's own kind,
// so callbacks of kinds 2 and 16, which run on the manager made for kind 1, follow row 1.
struct KindInfo {
  Family family;
  bool clearsAction;   // the manager sets the action word to 0 before each callback
  bool fetchesNodeLp;  // the manager fetches the node problem before each callback
};

// By kind number 0-23.
constexpr KindInfo Kinds[KivSorvoCallbackManager::KindCount] = {
    {LpFamily, false, false},      {LpFamily, false, false},        {LpFamily, false, false},
    {LpFamily, false, false},      {NetFamily, false, false},       {MipFamily, false, false},
    {MipFamily, false, false},     {MipFamily, false, false},       {MipFamily, false, false},
    {BranchFamily, false, true},   {UserCutFamily, false, true},    {NodeFamily, true, false},
    {HeuristicFamily, true, true}, {IncumbentFamily, false, false}, {SolveFamily, true, true},
    {MipFamily, false, false},     {LpFamily, false, false},        {InfoFamily, false, false},
    {InfoFamily, false, false},    {InfoFamily, false, false},      {InfoFamily, false, false},
    {InfoFamily, false, false},    {TuningFamily, false, false},    {LazyFamily, false, true}};

// These three kinds share one manager per thread, so code that creates or deletes managers must
// treat their three table entries as one.
bool isSharedLpKind(int kind) { return kind == 1 || kind == 2 || kind == 16; }

// The kind of a call-site code of the LP, MIP and informational functions; -1 for another code.
int lpKind(int wherefrom) {
  // Several codes can fold into one kind: 1, 2 and 9 all give kind 1, while 6 and 8 give kind 2.
  // Kind 16 has no code of its own; lpCallbackFunc runs it after kinds 1 and 2.
  switch (wherefrom) {
    case 1:
    case 2:
    case 9:
      return 1;
    case 3:
      return 4;
    case 4:
    case 5:
      return 3;
    case 6:
    case 8:
      return 2;
    case 7:
      return 0;
    default:
      return -1;
  }
}

// One call-site code stands for two kinds, depending on which trampoline received it: 101 gives
// kind 5 through mipCallbackFunc and 17 through infoCallbackFunc. Code 110 breaks the numeric
// sequence, giving 15 or 21. An unlisted code gives -1.
int mipKind(int wherefrom, bool info) {
  switch (wherefrom) {
    case 101:
      return info ? 17 : 5;
    case 107:
      return info ? 18 : 6;
    case 108:
      return info ? 19 : 7;
    case 109:
      return info ? 20 : 8;
    case 110:
      return info ? 21 : 15;
    default:
      return -1;
  }
}

// The result code of the query is ignored. If the library leaves the variable untouched, the call
// is handled as one of thread 0, whose slot the store's constructor creates.
int threadOf(SVOENV env, void* cbdata, int wherefrom) {
  int thread = 0;
  (void)SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_THREAD_NUM, &thread);
  return thread;
}

// Steps common to every trampoline: the context stored in the (kind, thread) manager, the list
// dispatched, the context cleared again. 0 when the entry has no callback.
int runKind(SVOENV env, void* cbdata, int wherefrom, void* handle, int kind, int thread, int* actionWord) {
  // The handle is the store pointer that install passed as void*, so the cast must name exactly
  // the same type.
  auto* store = static_cast<KivSorvoCallbackManager*>(handle);
  KivSorvo::CallbackI* list = store->getList(kind, thread);
  KivCallbackManager* manager = store->getManager(kind, thread);
  // getList and getManager also return null for a thread beyond the existing slots, so such a call
  // ends here with 0 and touches no manager.
  if (list == nullptr || manager == nullptr) return 0;
  manager->setContext(env, cbdata, wherefrom, store, actionWord);
  int result = store->dispatch(manager, list);
  // The pointers belong to the library's current call and must not be kept after it. This line is
  // reached after a throwing callback too, because dispatch turns the exception into a return
  // value.
  manager->setContext(nullptr, nullptr, 0, store, nullptr);
  return result;
}

extern "C" int lpCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  int kind = lpKind(wherefrom);
  if (kind < 0) return -1;
  int thread = SVOEgetThreadNumber(env, cbdata, wherefrom, handle);
  int result = runKind(env, cbdata, wherefrom, handle, kind, thread, nullptr);
  // Kind 16 callbacks follow those of kinds 1 and 2, but only while the result is 0. For example,
  // wherefrom 6 runs kind 2 and then 16; if kind 2 returns -2 after an exception, kind 16 is
  // skipped and -2 goes back. Both passes use the same manager, which is free again because
  // runKind has cleared its context.
  if ((kind == 1 || kind == 2) && result == 0) result = runKind(env, cbdata, wherefrom, handle, 16, thread, nullptr);
  return result;
}

extern "C" int netCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  return runKind(env, cbdata, wherefrom, handle, 4, SVOEgetThreadNumber(env, cbdata, wherefrom, handle), nullptr);
}

extern "C" int tuningCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  return runKind(env, cbdata, wherefrom, handle, 22, SVOEgetThreadNumber(env, cbdata, wherefrom, handle), nullptr);
}

extern "C" int mipCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  int kind = mipKind(wherefrom, false);
  if (kind < 0) return -1;
  return runKind(env, cbdata, wherefrom, handle, kind, threadOf(env, cbdata, wherefrom), nullptr);
}

extern "C" int infoCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  int kind = mipKind(wherefrom, true);
  if (kind < 0) return -1;
  return runKind(env, cbdata, wherefrom, handle, kind, threadOf(env, cbdata, wherefrom), nullptr);
}

extern "C" int branchCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, int, int, int, int, const int*,
                                  const int*, const char*, const double*, const double*, int* actionWord) {
  // Nodes without a relaxation concern only goal searches.
  auto* store = static_cast<KivSorvoCallbackManager*>(handle);
  // The same trampoline is installed for ordinary branching and for nodes without a solution, and
  // wherefrom tells them apart. Returning here leaves the action word as the library passed it.
  if (wherefrom == SVO_CALLBACK_MIP_BRANCH_NOSOLN && !store->getSolver()->hasGoal()) return 0;
  return runKind(env, cbdata, wherefrom, handle, 9, threadOf(env, cbdata, wherefrom), actionWord);
}

extern "C" int nodeCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, SVOSIZE* selected,
                                int* actionWord) {
  const int thread = threadOf(env, cbdata, wherefrom);
  auto* store = static_cast<KivSorvoCallbackManager*>(handle);
  KivCallbackManager* manager = store->getManager(11, thread);
  if (manager == nullptr) return 0;
  // The selection pointer is stored before runKind, so the callbacks can reach it through the
  // manager. setContext leaves this pointer alone, hence the separate reset after the run.
  manager->setNodeArguments(selected);
  const int result = runKind(env, cbdata, wherefrom, handle, 11, thread, actionWord);
  manager->setNodeArguments(nullptr);
  return result;
}

extern "C" int heuristicCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, double* objValue,
                                     double* values, int* check, int* actionWord) {
  const int thread = threadOf(env, cbdata, wherefrom);
  auto* store = static_cast<KivSorvoCallbackManager*>(handle);
  KivCallbackManager* manager = store->getManager(12, thread);
  if (manager == nullptr) return 0;
  manager->setHeuristicArguments(objValue, values, check);
  const int result = runKind(env, cbdata, wherefrom, handle, 12, thread, actionWord);
  // The three pointers are valid for this call only. Clearing them keeps the manager, which lives
  // on between calls, from holding stale addresses.
  manager->setHeuristicArguments(nullptr, nullptr, nullptr);
  return result;
}

extern "C" int incumbentCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, double, double* values,
                                     int* acceptance, int* actionWord) {
  const int thread = threadOf(env, cbdata, wherefrom);
  auto* store = static_cast<KivSorvoCallbackManager*>(handle);
  KivCallbackManager* manager = store->getManager(13, thread);
  if (manager == nullptr) return 0;
  // The candidate values and the acceptance flag are handed over by pointer, so the callbacks work
  // on the library's own storage. As with the node arguments, they are set before the run and
  // cleared after it.
  manager->setCandidate(values, acceptance);
  const int result = runKind(env, cbdata, wherefrom, handle, 13, thread, actionWord);
  manager->setCandidate(nullptr, nullptr);
  return result;
}

extern "C" int solveCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, int* actionWord) {
  return runKind(env, cbdata, wherefrom, handle, 14, threadOf(env, cbdata, wherefrom), actionWord);
}

extern "C" int userCutCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, int* actionWord) {
  return runKind(env, cbdata, wherefrom, handle, 10, threadOf(env, cbdata, wherefrom), actionWord);
}

extern "C" int lazyConstraintCallbackFunc(SVOENV env, void* cbdata, int wherefrom, void* handle, int* actionWord) {
  return runKind(env, cbdata, wherefrom, handle, 23, threadOf(env, cbdata, wherefrom), actionWord);
}

// The library discards a node that carries data (the node data of goal searches).
extern "C" void deleteNodeCallbackFunc(SVOENV, int, void*, int, void* data) {
  // Node data must be allocated with new as a NodeData, since it is freed here through that type.
  // Deleting a null pointer does nothing.
  delete static_cast<KivSorvo::MIPCallbackI::NodeData*>(data);
}

// Kinds whose managers evaluate candidates: the MIP families.
bool hasEvaluator(int kind) { return kind >= 5 && kind <= 21 && kind != 16; }

}  // namespace

// ---- callbacks and managers --------------------------------------------------------------------------

KivSorvo::CallbackI::~CallbackI() {
  // A callback that is still registered takes itself off its store's lists, so the solver and its
  // store must still exist at this point. Once removed, manager_ is null and the callback may
  // outlive both.
  if (manager_ != nullptr) manager_->getSolver()->getCallbackManager()->removeCallback(this);
}

// Covers a manager destroyed without a preceding release; after release the pointer is null and
// the delete has no effect.
KivCallbackManager::~KivCallbackManager() { delete evaluator_; }

void KivCallbackManager::prepare() {
  // An existing evaluator is kept, so repeated calls are harmless. Kinds 5 to 15, 17 to 21 and 23
  // get one; for the others, including the shared LP manager with its kind 1, nothing is built.
  if (evaluator_ != nullptr || !(hasEvaluator(kind_) || kind_ == 23)) return;
  try {
    evaluator_ = new SvoEvaluatorI(solver_);
  } catch (...) {
    // Without an evaluator candidates cannot be evaluated; the optimisation goes on.
    evaluator_ = nullptr;
  }
}

void KivCallbackManager::release() {
  delete evaluator_;
  evaluator_ = nullptr;
}

void KivCallbackManager::invoke(KivSorvo::CallbackI* callback) {
  // The word is reset before each callback of the list, not once per library call. For kinds 11,
  // 12 and 14 a later callback therefore starts from 0 and does not see what an earlier one wrote.
  // The other kinds find the value left by the library or by the preceding callback.
  if (Kinds[kind_].clearsAction && actionWord_ != nullptr) *actionWord_ = 0;
  if (Kinds[kind_].fetchesNodeLp) {
    // A call without a node problem leaves it null: only the node problem's operations need it.
    nodeLp_ = nullptr;
    // The pointer is set back to null on failure because the library may have written to it before
    // reporting the error.
    if (SVOLgetcallbacknodelp(env_, cbdata_, wherefrom_, &nodeLp_) != 0) nodeLp_ = nullptr;
  }
  callback->run();
}

void KivCallbackManager::setContext(SVOENV env, void* cbdata, int wherefrom, KivSorvoCallbackManager* store,
                                    int* actionWord) {
  env_ = env;
  cbdata_ = cbdata;
  wherefrom_ = wherefrom;
  store_ = store;
  actionWord_ = actionWord;
  // A node problem belongs to one library call. Dropping it here keeps a pointer from an earlier
  // call out of the next one.
  nodeLp_ = nullptr;
}

// ---- the store --------------------------------------------------------------------------------------------

KivSorvoCallbackManager::KivSorvoCallbackManager(KivSorvoI* solver) : solver_(solver) { addThreadSlot(); }

// Callbacks of thread 0 are only unlinked, not deleted, and lose their manager so that their
// destructors no longer reach for this store. The copies in the other slots are deleted along with
// their slots, as are the managers of all slots.
KivSorvoCallbackManager::~KivSorvoCallbackManager() {
  for (int kind = 0; kind < KindCount; ++kind) removeKind(kind);
  while (getThreadSlotCount() > 0) dropLastThreadSlot();
}

void KivSorvoCallbackManager::addThreadSlot() {
  // Every kind grows together, so all the lists have the same length and getThreadSlotCount can
  // read it from kind 0 alone.
  for (auto& entries : kinds_) entries.emplace_back();
}

int KivSorvoCallbackManager::getThreadSlotCount() const { return static_cast<int>(kinds_[0].size()); }

KivSorvo::CallbackI* KivSorvoCallbackManager::getList(int kind, int thread) const {
  // Out-of-range kinds and threads yield null instead of an error, which lets the trampolines pass
  // on whatever thread number the library reports.
  if (kind < 0 || kind >= KindCount || thread < 0 || thread >= getThreadSlotCount()) return nullptr;
  return kinds_[kind][static_cast<size_t>(thread)].head;
}

KivCallbackManager* KivSorvoCallbackManager::getManager(int kind, int thread) const {
  if (kind < 0 || kind >= KindCount || thread < 0 || thread >= getThreadSlotCount()) return nullptr;
  return kinds_[kind][static_cast<size_t>(thread)].manager;
}

bool KivSorvoCallbackManager::hasCallbacks() const {
  for (int kind = 0; kind < KindCount; ++kind)
    if (hasCallbacks(kind)) return true;
  return false;
}

void KivSorvoCallbackManager::makeManager(int kind, int thread) {
  while (getThreadSlotCount() <= thread) addThreadSlot();
  if (kind < 0 || kind >= KindCount) return;
  auto t = static_cast<size_t>(thread);
  // A manager is made once per entry and kept, so callbacks added later to the same kind and
  // thread share it.
  if (kinds_[kind][t].manager != nullptr) return;
  if (isSharedLpKind(kind)) {
    // One LP manager serves kinds 1, 2 and 16 of a thread.
    auto* shared = new KivCallbackManager(solver_, 1);
    // All three entries must point to the same object, whichever of the kinds was asked for first.
    // dropLastThreadSlot relies on this when it deletes the manager.
    for (int k : {1, 2, 16}) kinds_[k][t].manager = shared;
    return;
  }
  kinds_[kind][t].manager = new KivCallbackManager(solver_, kind);
}

void KivSorvoCallbackManager::addCallback(KivSorvo::CallbackI* callback, int kind, int thread) {
  if (kind < 0 || kind >= KindCount) throw KivWrongUsage("callback of an unknown kind");
  while (getThreadSlotCount() <= thread) addThreadSlot();
  // The slots were grown beforehand, so makeManager below adds none while this reference is in
  // use.
  Entry& entry = kinds_[kind][static_cast<size_t>(thread)];
  KivSorvo::CallbackI** tail = &entry.head;
  while (*tail != nullptr) tail = &(*tail)->next_;
  // The callback becomes the end of this list, so it must not be linked in another one: the rest
  // of that list would be cut off. KivSorvoI::use unlinks it first for this reason.
  callback->next_ = nullptr;
  *tail = callback;
  makeManager(kind, thread);
  callback->manager_ = entry.manager;
}

// Walks the addresses of the links instead of the nodes, so the head and a middle element are
// removed in the same way. A callback that is not in the list leaves it unchanged, and the
// callback's own next_ is left to the caller.
void KivSorvoCallbackManager::unlink(Entry& entry, KivSorvo::CallbackI* callback) {
  for (KivSorvo::CallbackI** link = &entry.head; *link != nullptr; link = &(*link)->next_) {
    if (*link == callback) {
      *link = callback->next_;
      return;
    }
  }
}

// Searches the thread-0 list of every kind, so the caller need not know where the callback is
// linked. Copies in other slots are not touched. The callback is not deleted, and with manager_
// null it can be registered again.
void KivSorvoCallbackManager::removeCallback(KivSorvo::CallbackI* callback) {
  if (callback == nullptr || callback->manager_ == nullptr) return;
  for (auto& entries : kinds_)
    if (!entries.empty()) unlink(entries[0], callback);
  callback->manager_ = nullptr;
  callback->next_ = nullptr;
}

void KivSorvoCallbackManager::removeKind(int kind) {
  while (getList(kind, 0) != nullptr) {
    KivSorvo::CallbackI* first = getList(kind, 0);
    // removeCallback returns at once for a callback without a manager and would leave the head in
    // place, so this loop would never end.
    if (first->manager_ == nullptr) {
      // A callback left unbound by a failed registration: unlink it directly.
      unlink(kinds_[kind][0], first);
      continue;
    }
    removeCallback(first);
  }
}

void KivSorvoCallbackManager::dropLastThreadSlot() {
  if (getThreadSlotCount() == 0) return;
  const size_t t = static_cast<size_t>(getThreadSlotCount() - 1);
  for (auto& entries : kinds_) {
    KivSorvo::CallbackI* c = entries[t].head;
    entries[t].head = nullptr;
    while (c != nullptr) {
      // The successor is read before the delete, since next_ goes away with the callback.
      KivSorvo::CallbackI* next = c->next_;
      c->manager_ = nullptr;  // already unlinked: its destructor has nothing to undo
      delete c;
      c = next;
    }
  }
  for (int kind = 0; kind < KindCount; ++kind) {
    KivCallbackManager* manager = kinds_[kind][t].manager;
    if (manager == nullptr) continue;
    // The shared manager is found first under kind 1. Clearing all three entries makes kinds 2 and
    // 16 skip it later in the loop, so it is deleted once.
    if (isSharedLpKind(kind))
      for (int k : {1, 2, 16}) kinds_[k][t].manager = nullptr;
    else
      kinds_[kind][t].manager = nullptr;
    delete manager;
  }
  for (auto& entries : kinds_) entries.pop_back();
}

int KivSorvoCallbackManager::dispatch(KivCallbackManager* manager, KivSorvo::CallbackI* list) {
  // Both fields are reset per list, so neither a result nor a stop request from an earlier call
  // carries over, even on the shared LP manager.
  manager->result = 0;
  manager->stop = 0;
  try {
    // next_ is read only after the callback has run. A thread-0 callback that removes itself thus
    // ends the walk, because removeCallback clears next_, and a callback must not be destroyed
    // during its own run.
    for (KivSorvo::CallbackI* c = list; c != nullptr && manager->stop == 0; c = c->next_) manager->invoke(c);
  } catch (KivSorvo::Exception& e) {
    failureMessage_ = e.getMessage();
    failureStatus_ = e.getStatus();
    // The state tells uninstall which kind of exception to raise again: 1 for KivException, 2 for
    // KivSorvo::Exception with its status, 3 for anything else. Nothing is thrown through the
    // library; it receives -2 instead.
    failureState_ = 2;
    e.end();
    return -2;
  } catch (KivException& e) {
    failureMessage_ = e.getMessage();
    failureState_ = 1;
    e.end();
    return -2;
  } catch (...) {
    failureState_ = 3;
    return -2;
  }
  return manager->result;
}

void KivSorvoCallbackManager::install() {
  // With eager flush nothing is saved or installed, and uninstall returns early under the same
  // condition. The two tests must stay alike, or parameters that were never saved would be written
  // back.
  if (solver_->isEagerFlush()) {
    if (hasCallbacks()) solver_->raiseError(SVOERR_DISTRIBUTED);
    return;
  }
  SVOENV env = solver_->getSorvoEnv();
  // Both parameters are read before the code below overrides them for branch and heuristic
  // callbacks; uninstall writes these values back.
  saved1057_ = solver_->getIntParam(1057);
  saved1058_ = solver_->getIntParam(1058);
  failureState_ = 0;
  auto any = [&](std::initializer_list<int> kinds) {
    for (int k : kinds)
      if (hasCallbacks(k)) return true;
    return false;
  };
  // Converted from the store type itself, because the trampolines cast the handle straight back to
  // it.
  void* self = this;
  auto handleIf = [&](bool used) { return used ? self : nullptr; };
  bool lp = any({0, 16, 1, 2, 3});
  solver_->check(SVOLsetlpcallbackfunc(env, lp ? lpCallbackFunc : nullptr, handleIf(lp)));
  bool net = any({4});
  solver_->check(SVOLsetnetcallbackfunc(env, net ? netCallbackFunc : nullptr, handleIf(net)));
  bool mip = any({5, 6, 7, 15, 8});
  solver_->check(SVOLsetmipcallbackfunc(env, mip ? mipCallbackFunc : nullptr, handleIf(mip)));
  bool info = any({17, 18, 19, 21, 20});
  solver_->check(SVOLsetinfocallbackfunc(env, info ? infoCallbackFunc : nullptr, handleIf(info)));
  if (solver_->hasGoal()) {
    // The goal branch and node callbacks run before any other of their kinds.
    for (int k : {0, 1}) {
      const int kind = k == 0 ? 9 : 11;
      KivSorvo::CallbackI* goal = solver_->getGoalCallback(k);
      // Unlinks the goal callback if it is still registered. Putting it at the head while it is
      // already in the list would make the list circular.
      removeCallback(goal);
      makeManager(kind, 0);
      Entry& entry = kinds_[kind][0];
      // Linked by hand because addCallback appends at the tail, and this callback has to come
      // first.
      goal->next_ = entry.head;
      entry.head = goal;
      goal->manager_ = entry.manager;
    }
    for (int k : {2, 4, 3}) {
      KivSorvo::CallbackI* goal = solver_->getGoalCallback(k);
      // A goal callback that already has a manager is in use in a list, and it has only one next_
      // link, so a copy is registered in its place.
      KivSorvo::CallbackI* added = goal->getManager() != nullptr ? goal->makeClone() : goal;
      addCallback(added, added->getKind(), 0);
    }
  }
  // Computed after the goal callbacks were linked, as are the flags below, so those callbacks
  // count as well. An earlier goal search is enough to keep the delete function installed, even
  // when no callback of these kinds is left.
  bool nodes = any({9, 10, 11, 12, 13, 14, 23}) || solver_->hadGoal();
  solver_->check(SVOSsetdeletenodecallbackfunc(env, nodes ? deleteNodeCallbackFunc : nullptr, handleIf(nodes)));
  bool branch = any({9});
  solver_->check(SVOLsetbranchcallbackfunc(env, branch ? branchCallbackFunc : nullptr, handleIf(branch)));
  solver_->check(SVOLsetbranchnosolncallbackfunc(env, branch ? branchCallbackFunc : nullptr, handleIf(branch)));
  if (branch) {
    (void)SVOLsetintparam(env, 1057, 1);
    (void)SVOLsetintparam(env, 1058, 0);
  }
  bool incumbent = any({13});
  solver_->check(SVOLsetincumbentcallbackfunc(env, incumbent ? incumbentCallbackFunc : nullptr, handleIf(incumbent)));
  bool node = any({11});
  solver_->check(SVOSsetnodecallbackfunc(env, node ? nodeCallbackFunc : nullptr, handleIf(node)));
  bool heuristic = any({12});
  solver_->check(SVOLsetheuristiccallbackfunc(env, heuristic ? heuristicCallbackFunc : nullptr, handleIf(heuristic)));
  if (heuristic) (void)SVOLsetintparam(env, 1058, 0);
  bool solve = any({14});
  solver_->check(SVOLsetsolvecallbackfunc(env, solve ? solveCallbackFunc : nullptr, handleIf(solve)));
  bool userCut = any({10});
  solver_->check(SVOLsetusercutcallbackfunc(env, userCut ? userCutCallbackFunc : nullptr, handleIf(userCut)));
  bool lazy = any({23});
  solver_->check(SVOLsetlazyconstraintcallbackfunc(env, lazy ? lazyConstraintCallbackFunc : nullptr, handleIf(lazy)));
  bool tuning = any({22});
  solver_->check(SVOLsettuningcallbackfunc(env, tuning ? tuningCallbackFunc : nullptr, handleIf(tuning)));

  // Every further solver thread gets its own copies, in the thread-0 order, and its own managers.
  const int threads = std::max(1, SVOEgetmaxthreads(env));
  while (getThreadSlotCount() < threads) addThreadSlot();
  // Walks only the thread-0 lists while appending to the others, so the lists being read do not
  // change. With callbacks A and B and 4 threads, slots 1, 2 and 3 each receive a copy of A
  // followed by a copy of B.
  for (int kind = 0; kind < KindCount; ++kind)
    for (KivSorvo::CallbackI* c = getList(kind, 0); c != nullptr; c = c->next_)
      for (int t = 1; t < threads; ++t) addCallback(c->makeClone(), kind, t);
  // Runs after the copying, when the managers of all slots exist. The shared LP manager can be
  // visited more than once, which prepare tolerates.
  for (int kind = 0; kind < KindCount; ++kind) {
    if (!hasCallbacks(kind)) continue;
    for (int t = 0; t < threads; ++t)
      if (KivCallbackManager* m = getManager(kind, t)) m->prepare();
  }
}

void KivSorvoCallbackManager::uninstall() {
  if (solver_->isEagerFlush()) return;
  SVOENV env = solver_->getSorvoEnv();
  solver_->setIntParam(1057, saved1057_);
  solver_->setIntParam(1058, saved1058_);
  for (int kind = 0; kind < KindCount; ++kind) {
    if (!hasCallbacks(kind)) continue;
    // Evaluators last for one optimisation. The slot-0 managers survive the dropping of slots
    // below, so theirs have to be released explicitly.
    for (int t = 0; t < getThreadSlotCount(); ++t)
      if (KivCallbackManager* m = getManager(kind, t)) m->release();
  }
  while (getThreadSlotCount() > 1) dropLastThreadSlot();
  // The goal callbacks leave the lists so that the next install can link them afresh; callbacks
  // registered by the user stay in slot 0.
  for (int k = 0; k < 5; ++k) removeCallback(solver_->getGoalCallback(k));
  // The library keeps no function of this store beyond the optimisation.
  (void)SVOLsetlpcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetmipcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetinfocallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetusercutcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetlazyconstraintcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetbranchcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetbranchnosolncallbackfunc(env, nullptr, nullptr);
  (void)SVOSsetnodecallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetheuristiccallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetincumbentcallbackfunc(env, nullptr, nullptr);
  (void)SVOLsetsolvecallbackfunc(env, nullptr, nullptr);
  (void)SVOSsetdeletenodecallbackfunc(env, nullptr, nullptr);
  // A failure is raised once: a later solve starts clean.
  const int state = failureState_;
  // The state is cleared before the switch because its cases leave by exception. Raising comes
  // last, so the parameters, slots and goal callbacks are already restored when the caller sees
  // the failure.
  failureState_ = 0;
  switch (state) {
    case 1:
      throw KivException(failureMessage_.c_str(), 1);
    case 2:
      throw KivSorvo::Exception(failureMessage_.c_str(), failureStatus_);
    case 3:
      solver_->raiseError(SVOERR_CALLBACK);
    default:
      break;
  }
}

// ---- registration by the solver object ---------------------------------------------------------------

void KivSorvoI::use(KivSorvo::CallbackI* callback) {
  if (callback == nullptr) throw KivWrongUsage("ASSERT FAILED: using a null callback");
  // The callback may be registered with another solver, so it is removed through its present
  // manager's store, not this one. Using it again on the same solver moves it to the end of its
  // list.
  if (KivCallbackManager* m = callback->getManager()) m->getSolver()->getCallbackManager()->removeCallback(callback);
  callbacks_->addCallback(callback, callback->getKind(), 0);
}

void KivSorvoI::remove(KivSorvo::CallbackI* callback) {
  // A callback that is null, unregistered or registered with another solver is ignored without an
  // error.
  if (callback != nullptr && callback->getManager() != nullptr && callback->getManager()->getSolver() == this)
    callbacks_->removeCallback(callback);
}
