// Creation, opening and ending of the solver object, its extraction entry points and the
// terminate record.
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "kiv/column_extractor.h"
#include "kiv/constraint.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/env_id_table.h"
#include "kiv/expr_parser.h"
#include "kiv/logical_extractor.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/model.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_cache.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/sorvo_deleter.h"
#include "kiv/sorvo_index_set.h"
#include "sorvo/sorvo.h"

namespace {

// Fits the library's plain open call to the KivSorvoOpenFunction signature, so the three argument
// pointers are ignored.
SVOENV openSorvoEnvironment(void*, void*, void*, int* status) { return SVOLopenSORVO(status); }

// Copies at most size - 1 characters and always terminates the result, so a size of 4 turns
// "hello" into "hel". A null text is stored as an empty string. The size must be at least 1,
// because size - 1 is computed on an unsigned type.
void copyText(char* buffer, std::size_t size, const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The handle is the KivSorvoI pointer that connectChannels registers with the channel, so the cast
// back must name that same type.
void errorChannel(void* handle, const char* message) { static_cast<KivSorvoI*>(handle)->receiveError(message); }

// A null message is replaced by an empty string, since a null char pointer must not be streamed.
// The flush makes the text appear while the library is still running.
void warningChannel(void* handle, const char* message) {
  static_cast<KivSorvoI*>(handle)->warning() << (message ? message : "") << std::flush;
}

void outputChannel(void* handle, const char* message) {
  static_cast<KivSorvoI*>(handle)->out() << (message ? message : "") << std::flush;
}

KivInt idCount(KivEnvI* env) { return env->getIdTable()->getHighWater(); }

}  // namespace

// ---- handle ----------------------------------------------------------------------------------------

KivSorvo::KivSorvo(const KivEnv& env) : KivAlgorithm(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  // The handle starts out empty and is assigned only after create has returned, so a failed
  // opening leaves no solver behind it.
  KivSorvoI* impl = KivSorvoI::create(env.getImpl(), false, openSorvoEnvironment, nullptr, nullptr, nullptr, nullptr);
  *this = KivSorvo(impl);
}

namespace {

// Turns an empty handle into a KivWrongUsage exception before a member is called through a null
// pointer.
KivSorvoI* checkedSorvo(const KivSorvo& handle) {
  KivSorvoI* solver = handle.getImpl();
  if (solver == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSorvo through 0 handle");
  return solver;
}

}  // namespace

KivNum KivSorvo::getPoolObjValue(KivInt index) const { return checkedSorvo(*this)->getPoolObjValue(index); }

// The three checks run before any work, so a misuse leaves the array as it was. The caller must
// pass an initialized array, which getGeneratedConstraints then receives together with the forall
// constraint.
void KivSorvo::getForAllRanges(const KivConstraint& forall, KivExtractableArray& ranges) const {
  KivSorvoI* solver = checkedSorvo(*this);
  if (forall.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivForAll through 0 handle");
  if (ranges.isEmpty()) throw KivWrongUsage("ASSERT FAILED: array not initialized");
  solver->getGeneratedConstraints(ranges, forall.getImpl());
}

// ---- creation --------------------------------------------------------------------------------------

KivSorvoI* KivSorvoI::create(KivEnvI* env, bool eagerFlush, KivSorvoOpenFunction open, void* argument1, void* argument2,
                             void* argument3, void* remoteFunctions) {
  KivSorvoI* solver = nullptr;
  try {
    solver = new KivSorvoI(env, eagerFlush, open, argument1, argument2, argument3, remoteFunctions);
  } catch (...) {
    throw KivMemoryException();
  }
  // An opening failure does not escape the constructor. It leaves a complete object with a nonzero
  // status, which is ended here like any other algorithm. The exception is built first because its
  // text and status are read from the solver that end is about to destroy.
  if (solver->openFailureStatus_ != 0) {
    KivSorvo::Exception failure(solver->openFailureText_, solver->openFailureStatus_);
    KivAlgorithm handle(solver);
    handle.end();
    throw failure;
  }
  return solver;
}

// The destructor does not run for an object whose constructor throws, so the unwind guard does its
// work. A KivSorvo::Exception is caught inside the body instead and kept in openFailureText_ and
// openFailureStatus_, and the guard then stays idle.
KivSorvoI::KivSorvoI(KivEnvI* env, bool eagerFlush, KivSorvoOpenFunction open, void* argument1, void* argument2,
                     void* argument3, void* remoteFunctions)
    : KivAlgorithmI(env), eagerFlush_(eagerFlush), remoteFunctions_(remoteFunctions) {
  // Any failure but the library's opening failure (kept for create to report) gives back every
  // part made so far.
  KivOnUnwind releaseParts([this] {
    destroying_ = true;
    // The manager deletes the extractors registered with it; the others go here.
    if (defaultExtractor_ != nullptr && (manager_ == nullptr || defaultExtractor_->getManager() == nullptr))
      delete defaultExtractor_;
    if (columnExtractor_ != nullptr && (manager_ == nullptr || columnExtractor_->getManager() == nullptr))
      delete columnExtractor_;
    if (logicalExtractor_ != nullptr && (manager_ == nullptr || logicalExtractor_->getManager() == nullptr))
      delete logicalExtractor_;
    deleteParts();
  });
  try {
    // Both conditions are tested before the first allocation from the environment.
    if (!env->isAllocatorThread()) throw KivEnvAllocatorThreadMismatch();
    if (env->allocationDisabled != 0) throw KivEnvAllocationDisabled();
    try {
      manager_ = new (env) KivLPExtractorManager(this);
      for (int kind = FirstGeneralKind; kind < GeneralKindCount; ++kind) general_[kind] = new KivSorvoIndexSet();
      // pushExprParser hands the same extension slot to each parser it creates, so the index here
      // and there must agree.
      parser_ = new KivExprParser(manager_, &extensions_[2]);
      rows_ = new KivSorvoIndexSet();
      columns_ = new KivSorvoIndexSet();
      qcs_ = new KivSorvoIndexSet();
      sos_ = new KivSorvoIndexSet();
      filters_ = new KivSorvoIndexSet();
      defaultExtractor_ = new KivDefaultLPExtractor(env, &extensions_[1]);
      columnExtractor_ = new KivColumnExtractor(env, &extensions_[0]);
      logicalExtractor_ = new KivLogicalExtractor(env, &extensions_[3]);
      // From here on the manager owns the extractors it has been given. Code that frees parts must
      // therefore check for registration before deleting an extractor itself.
      manager_->addRowExtractor(defaultExtractor_);
      manager_->addRowExtractor(logicalExtractor_);
      manager_->addColumnExtractor(columnExtractor_);
      callbacks_ = new KivSorvoCallbackManager(this);
    } catch (const std::bad_alloc&) {
      throw KivMemoryException();
    }
    installSolutionOperations(env);
    // The goal callbacks come after this call, once the library environment and problem exist.
    openSolver(open, argument1, argument2, argument3);
    createGoalCallbacks();
  } catch (const KivSorvo::Exception& failure) {
    copyText(openFailureText_, sizeof(openFailureText_), failure.getMessage());
    openFailureStatus_ = failure.getStatus();
    // create reads status 0 as success, so a failure that carries 0 is stored as -1 to keep it
    // from being missed.
    if (openFailureStatus_ == 0) openFailureStatus_ = -1;
  }
}

KivSorvoI::~KivSorvoI() {
  // Set before clearExtracted runs, which would otherwise open a fresh problem at its end.
  destroying_ = true;
  if (manager_ != nullptr) clearExtracted();
  // Takes this solver off the terminator's list, so that the terminator's end does not later call
  // setTerminator on a destroyed object.
  if (terminator_ != nullptr) terminator_->remove(this);
  removeSolutionOperations();
  clearPoolFilters();
  deleteParts();
}

// Shared by the destructor and the constructor's unwind guard, so it has to cope with parts that
// were never made. The problem goes before the environment, which is needed to free it, and the
// parser goes before the manager it was built on. The extractors are not deleted here, because the
// manager deletes those registered with it.
void KivSorvoI::deleteParts() {
  closeProblem();
  deleteGoalCallbacks();
  if (svoEnv_ != nullptr) SVOLcloseSORVO(&svoEnv_);
  delete callbacks_;
  callbacks_ = nullptr;
  for (KivSorvoIndexSet*& set : general_) {
    delete set;
    set = nullptr;
  }
  for (KivSorvoIndexSet** set : {&qcs_, &columns_, &rows_, &sos_, &filters_}) {
    delete *set;
    *set = nullptr;
  }
  delete parser_;
  parser_ = nullptr;
  delete manager_;
  manager_ = nullptr;
}

// The cache is destroyed while the problem it was created for still exists. Nulling svoLp_ lets a
// second call, as from clearExtracted and then deleteParts, skip the free.
void KivSorvoI::closeProblem() {
  KivSorvoCache::destroy(svoEnv_, cache_);
  if (svoLp_ != nullptr) SVOLfreeprob(svoEnv_, &svoLp_);
  svoLp_ = nullptr;
}

// Works in two ways. The constructor passes an opener, and both environment and problem are
// created. clearExtracted passes null once an environment exists, and then only a new problem is
// made in it. A null opener without an environment is an error.
void KivSorvoI::openSolver(KivSorvoOpenFunction open, void* argument1, void* argument2, void* argument3) {
  if (svoEnv_ == nullptr) {
    if (open == nullptr) throw KivSorvo::Exception("No Sorvo environment", SVOERR_NO_ENVIRONMENT);
    int status = 0;
    SVOENV env = open(argument1, argument2, argument3, &status);
    // Stored before the status is tested, so that an environment returned along with an error is
    // also closed below. The error text is fetched first, since that call takes the environment.
    svoEnv_ = env;
    if (status != 0) {
      char text[SVO_MESSAGEBUFSIZE] = {};
      SVOLgeterrorstring(env, status, text);
      if (svoEnv_ != nullptr) SVOLcloseSORVO(&svoEnv_);
      throw KivSorvo::Exception(text, status);
    }
    if (svoEnv_ == nullptr) throw KivSorvo::Exception("No Sorvo environment", SVOERR_NO_ENVIRONMENT);
    // Read only when an environment has just been opened. A later call that merely replaces the
    // problem keeps the earlier value.
    int value = 0;
    check(SVOLgetintparam(svoEnv_, 1056, &value));
    dataCheck_ = value;
  }
  const char* name = nullptr;
  if (model_ != nullptr && model_->getName() != nullptr && model_->getName()[0] != '\0') {
    name = model_->getName();
  } else {
    copyText(nameBuffer_, sizeof(nameBuffer_), "KivSorvo");
    name = nameBuffer_;
  }
  int status = 0;
  svoLp_ = SVOLcreateprob(svoEnv_, &status, name);
  if (status != 0) {
    char text[SVO_MESSAGEBUFSIZE] = {};
    SVOLgeterrorstring(svoEnv_, status, text);
    // A message already held in errorText_, for instance one received through the error channel,
    // takes precedence over the library's text for the status.
    if (errorText_[0] == '\0') copyText(errorText_, sizeof(errorText_), text);
    SVOLcloseSORVO(&svoEnv_);
    throw KivSorvo::Exception(errorText_, status);
  }
  check(KivSorvoCache::create(svoEnv_, cache_, eagerFlush_ ? nullptr : svoLp_));
  check(SVOLsetintparam(svoEnv_, 2055, 0));
  connectChannels();
  // The new problem is empty, so the counts restart at zero along with it.
  nCols_ = 0;
  nRows_ = 0;
  nQCs_ = 0;
}

// Routes the library's four channels to this object: errors into errorText_, warnings to
// warning(), and both results and log to out(). It runs for each new problem, even in a kept
// environment, so the channels are disconnected before the destinations are added.
void KivSorvoI::connectChannels() {
  SVOCHANNEL results = nullptr;
  SVOCHANNEL warning = nullptr;
  SVOCHANNEL error = nullptr;
  SVOCHANNEL log = nullptr;
  // A failure closes the library and raises the library's text for the status.
  auto fail = [this](int status) {
    char text[SVO_MESSAGEBUFSIZE] = {};
    SVOLgeterrorstring(svoEnv_, status, text);
    if (errorText_[0] == '\0') copyText(errorText_, sizeof(errorText_), text);
    // The problem has to go first, because freeing it needs the environment that the next line
    // closes.
    closeProblem();
    SVOLcloseSORVO(&svoEnv_);
    throw KivSorvo::Exception(errorText_, status);
  };
  int status = SVOLgetchannels(svoEnv_, &results, &warning, &error, &log);
  if (status != 0) fail(status);
  check(SVOLdisconnectchannel(svoEnv_, error));
  check(SVOLdisconnectchannel(svoEnv_, warning));
  check(SVOLdisconnectchannel(svoEnv_, results));
  check(SVOLdisconnectchannel(svoEnv_, log));
  struct Destination {
    SVOCHANNEL channel;
    SVOMSGFUNC* function;
  };
  const Destination destinations[] = {
      {error, errorChannel}, {warning, warningChannel}, {results, outputChannel}, {log, outputChannel}};
  for (const Destination& d : destinations) {
    // The library keeps this pointer as the handle for the channel functions, so the solver must
    // stay at one address while the environment is open.
    status = SVOLaddfuncdest(svoEnv_, d.channel, this, d.function);
    if (status != 0) fail(status);
  }
}

// Each message replaces the one before, so errorText_ holds only the latest, cut to the buffer's
// size.
void KivSorvoI::receiveError(const char* message) { copyText(errorText_, sizeof(errorText_), message); }

// ---- parts ----------------------------------------------------------------------------------------

KivExprParser* KivSorvoI::pushExprParser() {
  // Puts a new parser in place and returns the old one, which the caller must hand to
  // popExprParser. Calls nest like a stack. If the new parser cannot be made, the guard puts the
  // old one back before the exception leaves.
  KivExprParser* previous = parser_;
  parser_ = nullptr;
  KivOnUnwind restore([&] { parser_ = previous; });
  try {
    parser_ = new KivExprParser(manager_, &extensions_[2]);
  } catch (const std::bad_alloc&) {
    throw KivMemoryException();
  }
  return previous;
}

void KivSorvoI::popExprParser(KivExprParser* previous) {
  // Deletes the parser in use, so previous must be the pointer returned by the matching
  // pushExprParser and not the current parser.
  delete parser_;
  parser_ = previous;
}

void KivSorvoI::addAdvancedColumnExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  columnExtractor_->addExtension(env_, factory, destroyer);
}

void KivSorvoI::addAdvancedDefaultExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  defaultExtractor_->addExtension(env_, factory, destroyer);
}

void KivSorvoI::addAdvancedParserExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  // The extension goes to the parser in use at the moment, which between a push and a pop is the
  // pushed one.
  parser_->addExtension(env_, factory, destroyer);
}

void KivSorvoI::addAdvancedLogicalExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  logicalExtractor_->addExtension(env_, factory, destroyer);
}

void KivSorvoI::incrExtractionCount(KivExtractableI* extractable) { incrExtractionCountOf(extractable->getId()); }

void KivSorvoI::decrExtractionCount(KivExtractableI* extractable) {
  KivInt id = extractable->getId();
  // An id outside the table has no count here, so the call does nothing. With a capacity of 8, ids
  // 0 to 7 are accepted.
  if (id < 0 || id >= extracted_.getCapacity()) return;
  --extracted_.countAt(id);
}

// ---- extraction entry points -------------------------------------------------------------------

bool KivSorvoI::installEmptyDeleter() {
  // An existing deleter is left alone. True means that this call installed the empty one.
  if (env_->getDeleter() != nullptr) return false;
  env_->setDeleter(new (env_) SvoEmptyDeleterI(env_));
  return true;
}

void KivSorvoI::extractOne(KivExtractableI* extractable) {
  KivSorvoExtractionScope scope(env_);
  setProblemType();
  // Sizes the manager's tables to the id table's high-water mark, so that extractables created
  // since the last call are covered before they are looked up.
  manager_->ensureCapacity(idCount(env_));
  KivSorvoBuffer<KivExtractableI*>& failures = manager_->getFailureList();
  {
    // The lists are empty between top-level operations, also after a failure.
    KivOnUnwind clearFailures([&] { failures.clear(); });
    // Guards run in reverse order of declaration. On an exception clearExtracted therefore comes
    // first, then endPending, and the failure list is emptied last.
    KivOnUnwind endPending([&] { manager_->endPending(); });
    // A failure raised part-way (a forall instance that cannot be extracted, a second objective)
    // leaves nothing half-extracted: the rows, columns and records made so far go, together with
    // the objects generated meanwhile, as after any failed extraction.
    KivOnUnwind forgetPartial([&] { clearExtracted(); });
    manager_->acquire(extractable);
  }
  // The second way to fail: acquire returned normally but recorded extractables it could not
  // extract.
  if (failures.getCount() > 0) {
    // An extractable outside a model that could not be extracted.
    KivAlgorithm::CannotExtractException failure(this);
    manager_->endPending();
    // The failures are copied because the manager's list is emptied before clearExtracted runs,
    // while the exception is filled only afterwards. Null entries are skipped, so a list of a,
    // null, b reports a and b.
    KivExtractableArray list(KivEnv(env_), 0);
    for (KivInt i = 0; i < failures.getCount(); ++i)
      if (failures[i] != nullptr) list.addPointer(failures[i]);
    failures.clear();
    clearExtracted();
    for (KivInt i = 0; i < list.getSize(); ++i) failure.addExtractable(list.getPointer(i));
    // The temporary array is ended by hand, since the throw that follows would leave no later
    // chance to do so.
    list.end();
    throw failure;
  }
}

namespace {

// A change of what the solver extracted, made by one of its callbacks while it optimises: the run
// works on the problem it started with, so the change is refused (the model takes it, and the
// solver takes the whole model at its next run).
void refuseWhileRunning(bool running, bool& behind) {
  if (!running) return;
  // The flag is the caller's modelBehind_, passed by reference and set before the throw, so it
  // survives the exception.
  behind = true;
  throw KivWrongUsage("The model extracted by the solver cannot be changed while the solver optimises.");
}

}  // namespace

void KivSorvoI::applyChange(KivChange* change) {
  // Comes first so that a refused change touches neither the problem type nor the manager's
  // tables.
  refuseWhileRunning(running_, modelBehind_);
  KivSorvoExtractionScope scope(env_);
  setProblemType();
  manager_->ensureCapacity(idCount(env_));
  manager_->applyChange(change);
}

void KivSorvoI::applyChangeTo(KivChange* change, KivExtractableI* extractable) {
  // Same steps as applyChange, but the manager applies the change for the one given extractable.
  refuseWhileRunning(running_, modelBehind_);
  KivSorvoExtractionScope scope(env_);
  setProblemType();
  manager_->ensureCapacity(idCount(env_));
  manager_->applyChangeTo(change, extractable);
}

void KivSorvoI::removeOne(KivExtractableI* extractable) {
  KivSorvoExtractionScope scope(env_);
  setProblemType();
  KivLPExtractorManager::Entry* entry = manager_->getRowEntry(extractable->getId());
  if (entry == nullptr) return;
  // An extractable can be held several times, and only the last release removes it. A count of 2
  // drops to 1 and the row stays, and the next call drops it to 0 and removes it.
  if (--entry->count() <= 0) manager_->remove(extractable);
}

bool KivSorvoI::extractImpl(KivExtractableI*, void*&) { return false; }
bool KivSorvoI::removeImpl(KivExtractableI*, void*) { return false; }
bool KivSorvoI::changeImpl(KivChange*, void*&, KivExtractableI*) { return false; }

// Returns the solver to its state just after opening. The manager is cleared first, while the
// index sets and the problem still exist. The tables, counts and results follow, and then the
// problem is closed and replaced by an empty one in the same environment. The null checks allow
// for an object that is only partly built.
void KivSorvoI::clearExtracted() {
  growExtractedTables();
  if (manager_ != nullptr) {
    KivSorvoExtractionScope scope(env_);
    manager_->clear();
  }
  clearPoolFilters();
  colTypes_.clear();
  convTypes_.clear();
  priorities_.clear();
  directions_.clear();
  colTypesStale_ = false;
  convTypesStale_ = false;
  typeSynced_ = false;
  for (KivSorvoIndexSet* set : {rows_, columns_, qcs_, sos_, filters_})
    if (set != nullptr) set->clear();
  for (KivSorvoIndexSet* set : general_)
    if (set != nullptr) set->clear();
  kinds_.clear();
  objective_ = nullptr;
  nInt_ = 0;
  nCols_ = 0;
  nRows_ = 0;
  nQCs_ = 0;
  nSOS_ = 0;
  quadObjective_ = 0;
  status_ = 0;
  invalidateResults();
  closeProblem();
  // The null opener is acceptable because the environment already exists, so openSolver skips the
  // opening. During destruction no new problem is made.
  if (svoEnv_ != nullptr && !destroying_) openSolver(nullptr, nullptr, nullptr, nullptr);
  KivAlgorithmI::clearExtracted();
}

// ---- terminate flag --------------------------------------------------------------------------------

void KivSorvoI::setTerminator(KivSorvoTerminator* terminator) {
  // The library gets the new flag, or null to detach, before the lists change. If the check
  // throws, the solver still belongs to its earlier terminator. Setting the same terminator again
  // changes nothing, since add ignores a solver already listed.
  check(SVOLsetterminate(svoEnv_, terminator != nullptr ? terminator->getFlagAddress() : nullptr));
  if (terminator_ != nullptr && terminator_ != terminator) terminator_->remove(this);
  if (terminator != nullptr) terminator->add(this);
  terminator_ = terminator;
}

KivSorvoTerminator* KivSorvoTerminator::create(KivEnvI* env) {
  // The object lives in environment memory, so it must be finished with end, which returns the
  // same size, and not with delete.
  void* memory = env->alloc(sizeof(KivSorvoTerminator));
  return new (memory) KivSorvoTerminator(env);
}

void KivSorvoTerminator::end() {
  // Each solver object drops the flag and leaves the list.
  while (count_ > 0) solvers_[count_ - 1]->setTerminator(nullptr);
  std::free(solvers_);
  // Copied out because env_ may not be read once the destructor has run.
  KivEnvI* env = env_;
  this->~KivSorvoTerminator();
  env->free(this, sizeof(KivSorvoTerminator));
}

// The flag is a plain int whose address goes to the library. atomic_ref makes the accesses here
// atomic, so terminate can be called from another thread than the one that optimises.
void KivSorvoTerminator::terminate() { std::atomic_ref<int>(flag_).store(1); }
void KivSorvoTerminator::reset() { std::atomic_ref<int>(flag_).store(0); }
// atomic_ref needs a non-const int, hence the cast. The load does not change the flag.
bool KivSorvoTerminator::isTerminated() const { return std::atomic_ref<int>(const_cast<int&>(flag_)).load() != 0; }

void KivSorvoTerminator::add(KivSorvoI* solver) {
  for (KivInt i = 0; i < count_; ++i)
    if (solvers_[i] == solver) return;
  if (count_ == capacity_) {
    // Capacity grows from 0 to 4, then 8, 16 and so on.
    KivInt capacity = capacity_ == 0 ? 4 : 2 * capacity_;
    void* p = std::realloc(static_cast<void*>(solvers_), static_cast<std::size_t>(capacity) * sizeof(KivSorvoI*));
    // The result is held in p until it is known to be good, so on failure the old array and
    // capacity_ remain valid.
    if (p == nullptr) throw KivMemoryException();
    solvers_ = static_cast<KivSorvoI**>(p);
    capacity_ = capacity;
  }
  solvers_[count_++] = solver;
}

void KivSorvoTerminator::remove(KivSorvoI* solver) {
  for (KivInt i = 0; i < count_; ++i) {
    if (solvers_[i] != solver) continue;
    // Closes the gap and keeps the order: removing b from a, b, c leaves a, c with count_ 2. A
    // solver that is not listed is ignored, so removing it twice does no harm.
    for (KivInt j = i + 1; j < count_; ++j) solvers_[j - 1] = solvers_[j];
    --count_;
    return;
  }
}
