/*
 * Records a run as a tree of timed sections with their memory growth. A cursor node is always the
 * last child of the innermost open section: beginning a section puts a node in the cursor's place
 * and moves the cursor into it, and ending one moves the cursor back out. Time and memory come
 * from a stack of providers, which can be paused so that the profiler's own work is left out.
 * LP/MIP events, extraction callbacks and the CP adaptor feed the same tree. getRootNode() closes
 * what is open, computes the totals and ends the recording.
 */
#include "kivqel/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/extractable.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/objective.h"
#include "kiv/sorvo.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* profilerUnit = "src/kivqelprofiler";
// The algorithm carries its callback under this property; its presence also stops a second
// attachment.
constexpr const char* CallbackProperty = "__Alg_Profiler_CB";
// This property has to be on the algorithm before a callback is attached, or
// attachAlgorithmCallback() throws.
constexpr const char* AttachedProperty = "__QEL_attached";
constexpr const char* LabelProperty = "__QEL_label";
constexpr const char* profilerLocationProperty = "__QEL_location";
// The kind of the cursor, which is no section.
constexpr int CursorKind = -1;

// The position is the section's kind, so the order must match the kind constants; "USER", for
// example, is number 10.
constexpr const char* SectionNames[] = {"READ_DEFINITION",
                                        "LOAD_MODEL",
                                        "LOAD_DATA",
                                        "PRE_PROCESSING",
                                        "ASSERT",
                                        "EXTRACT",
                                        "OBJECTIVE",
                                        "POST_PROCESSING",
                                        "PUBLISH_RESULTS",
                                        "FORCE_USAGE",
                                        "USER",
                                        "SORVO",
                                        "CP",
                                        "DOSK",
                                        "END",
                                        "OTHER",
                                        "INIT",
                                        "EXECUTE",
                                        "ROOT"};

// Labels of the LP/MIP library's phases, by event type / 2.
constexpr const char* SorvoPhaseLabels[] = {"MIP Optimization",
                                            "Solve LP Relaxation",
                                            "Pre Solve",
                                            "Heuristics",
                                            "Probing",
                                            "Node Pre Solve",
                                            "Branch and Bound",
                                            "Generating Cuts for Root Node",
                                            "Generating Cuts for other Nodes",
                                            "Variable Selection"};
// Even event types open a phase and the next odd one closes it: 12 / 2 = 6 is the position of
// "Branch and Bound" above, and 13 closes it.
constexpr int BranchAndBoundOpen = 12;
constexpr int BranchAndBoundClose = 13;
// This bounds the label index: 19 / 2 = 9 is the last entry of the table.
constexpr int LastSorvoEvent = 19;

// The process-wide state of the LP/MIP profiling callback: the depth of open solver phases and the
// shared provider (one profiled LP/MIP solve at a time).
int sorvoDepth = 0;
// The provider is created on first use and then stays for the whole process, so its highest memory
// figure carries over from one solve to the next.
std::unique_ptr<KivQelSectionProfilerI::SystemInfoProvider>& sharedProvider() {
  static std::unique_ptr<KivQelSectionProfilerI::SystemInfoProvider> provider;
  if (provider == nullptr) provider = std::make_unique<KivQelSectionProfilerI::SystemInfoProvider>();
  return provider;
}

// The algorithm callback: sections around the extraction of labelled objects and objectives.
class AlgorithmProfilerCallback : public KivSorvoProfilerCallbackI {
public:
  AlgorithmProfilerCallback(void* attached, KivQelSectionProfilerI* profiler)
      : attached_(attached), profiler_(profiler) {}

  void beginExtract(KivExtractableI* object) override {
    // The label is tested before the objective, so a labelled objective counts as an extraction.
    // Neighbouring extractions with the same label share one node.
    if (object->hasProperty(LabelProperty)) {
      profiler_->beginRepeatedSection(KivQelSectionExtract, object->getStringPropertyValue(LabelProperty));
    } else if (dynamic_cast<KivObjectiveI*>(object) != nullptr) {
      profiler_->beginSection(KivQelSectionObjective, nullptr);
    }
  }

  void endExtract(KivExtractableI* object) override {
    int kind;
    // These tests must mirror beginExtract(), or begins and ends no longer pair up. An object for
    // which no section was opened returns early.
    if (object->hasProperty(LabelProperty)) {
      kind = KivQelSectionExtract;
    } else if (dynamic_cast<KivObjectiveI*>(object) != nullptr) {
      kind = KivQelSectionObjective;
    } else {
      return;
    }
    // The location is set before the section ends, because setLocation() writes to the innermost
    // open section.
    if (object->hasProperty(profilerLocationProperty)) profiler_->setLocation(KivQelGetLocation(object));
    profiler_->endSection(kind);
  }

  void* getAttached() const { return attached_; }

private:
  void* attached_;
  KivQelSectionProfilerI* profiler_;
};

}  // namespace

const char* KivQelSectionName(int kind) {
  // A kind outside the table, such as the cursor's -1, gives "?".
  if (kind < 0 || kind > KivQelSectionRoot) return "?";
  return SectionNames[kind];
}

// ---- providers -------------------------------------------------------------------------------------

KivQelSectionProfilerI::InfoProvider::~InfoProvider() = default;

double KivQelSectionProfilerI::InfoProvider::now() const {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Seconds with millisecond resolution: 1234567 ms becomes 1234 + 0.567.
  return static_cast<double>(ms / 1000) + static_cast<double>(ms % 1000) / 1000.0;
}

double KivQelSectionProfilerI::InfoProvider::elapsedTime() {
  // This is a clock reading, not a duration; callers subtract an earlier reading. Paused time is
  // taken off once and then forgotten: with 0.2 s of pause, a reading at 12.0 gives 11.8 and the
  // next one starts again from zero excluded time.
  const double time = now() - excludedTime_;
  excludedTime_ = 0.0;
  return time;
}

KivInt KivQelSectionProfilerI::InfoProvider::memoryGrowth(KivInt& peak, KivInt& current) {
  memory(peak, current);
  // Only the current figure is corrected by the memory gained during pauses; the peak stays as
  // measured. The amount taken off is returned and also added to a running total.
  current -= excludedMemory_;
  const KivInt excluded = excludedMemory_;
  excludedTotal_ += excludedMemory_;
  excludedMemory_ = 0;
  return excluded;
}

void KivQelSectionProfilerI::InfoProvider::pause() {
  // The clock is read before the memory, so the cost of the memory query falls inside the pause.
  pausedAt_ = now();
  KivInt peak = 0;
  memory(peak, pausedMemory_);
}

void KivQelSectionProfilerI::InfoProvider::resume() {
  // Several pauses add up until the next reading uses them.
  excludedTime_ += now() - pausedAt_;
  KivInt peak = 0;
  KivInt current = 0;
  memory(peak, current);
  excludedMemory_ += current - pausedMemory_;
}

void KivQelSectionProfilerI::SystemInfoProvider::memory(KivInt& peak, KivInt& current) {
  // This is the Linux status file of the process itself. A line such as "VmSize: 2048 kB" gives
  // 2048 * 1024 = 2097152 bytes.
  std::ifstream status("/proc/self/status");
  std::string line;
  current = -1;
  while (std::getline(status, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; 7 is the length of the tag.
    if (line.rfind("VmSize:", 0) == 0) {
      std::istringstream fields(line.substr(7));
      KivInt kilobytes = 0;
      if (fields >> kilobytes) current = kilobytes * 1024;
      break;
    }
  }
  // A missing line and an unreadable number both end here, with -1 for both figures.
  if (current < 0) {
    std::cout << "+++ PROBLEM GETTING MEMORY INFO" << std::endl;
    peak = -1;
    return;
  }
  // The peak is the highest value seen by this provider's own readings, not one reported by the
  // system.
  if (current > peak_) peak_ = current;
  peak = peak_;
}

// ---- the tree ------------------------------------------------------------------------------------------

KivQelSectionProfilerI::KivQelSectionProfilerI() : own_(new SystemInfoProvider) {
  // The profiler's own provider forms the bottom of the stack and is the one that getRootNode()
  // takes off last.
  pushProvider(own_);
  root_ = new Node;
  root_->kind = KivQelSectionRoot;
  root_->provider = own_;
  // The root is measured by hand, because openNode() needs a cursor that is already in the tree.
  root_->startTime = own_->elapsedTime();
  own_->memoryGrowth(root_->startPeak, root_->startMemory);
  cursor_ = new Node;
  cursor_->kind = CursorKind;
  linkCursorAsLastChild(root_);
}

KivQelSectionProfilerI::~KivQelSectionProfilerI() {
  // A CP solver still attached gets its own profiler back.
  if (cpSolver_ != nullptr) detachFromCP(cpSolver_);
  // The cursor is null once getRootNode() has finished the tree. Otherwise it is unlinked first,
  // since deleteTree() would delete it a second time.
  if (cursor_ != nullptr) {
    unlinkCursor();
    delete cursor_;
  }
  deleteTree(root_);
  delete own_;
}

void KivQelSectionProfilerI::deleteTree(Node* node) {
  while (node != nullptr) {
    // The sibling pointer is read before its node is deleted. Recursion goes only into the
    // children; siblings are handled by the loop.
    Node* next = node->next;
    deleteTree(node->firstChild);
    delete node;
    node = next;
  }
}

void KivQelSectionProfilerI::unlinkCursor() {
  Node* parent = cursor_->parent;
  if (parent == nullptr) return;
  if (cursor_->previous != nullptr) {
    cursor_->previous->next = cursor_->next;
  } else {
    parent->firstChild = cursor_->next;
  }
  if (cursor_->next != nullptr) cursor_->next->previous = cursor_->previous;
  // The links are cleared because linkCursorAsLastChild() sets only those it needs and relies on
  // the others being null.
  cursor_->parent = cursor_->previous = cursor_->next = nullptr;
}

void KivQelSectionProfilerI::linkCursorAsLastChild(Node* parent) {
  cursor_->parent = parent;
  Node* last = parent->firstChild;
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last == nullptr) {
    parent->firstChild = cursor_;
  } else {
    last->next = cursor_;
    cursor_->previous = last;
  }
}

KivQelSectionProfilerI::InfoProvider* KivQelSectionProfilerI::topProvider() const {
  // top_ marks the live end of the stack; slots above it may still hold providers that were
  // popped.
  return top_ >= 0 ? providers_[static_cast<std::size_t>(top_)] : own_;
}

KivQelSectionProfilerI::Node* KivQelSectionProfilerI::openNode(int kind, const char* label, Node* reuse) {
  // A node passed for reuse keeps its place and its figures, and closeNode() adds the new run to
  // them. Otherwise a new node is linked in just before the cursor.
  Node* node = reuse;
  if (node == nullptr) {
    node = new Node;
    node->kind = kind;
    if (label != nullptr) node->label = label;
    // In the cursor's place.
    node->parent = cursor_->parent;
    node->previous = cursor_->previous;
    node->next = cursor_;
    if (cursor_->previous != nullptr) {
      cursor_->previous->next = node;
    } else {
      cursor_->parent->firstChild = node;
    }
    cursor_->previous = node;
  } else {
    ++node->repeatCount;
  }
  // The provider is stored in the node so that closing reads the same source as opening, even if
  // the stack has changed by then.
  node->provider = topProvider();
  node->startTime = node->provider->elapsedTime();
  node->provider->memoryGrowth(node->startPeak, node->startMemory);
  unlinkCursor();
  linkCursorAsLastChild(node);
  return node;
}

// Time and memory growth add up over repeated runs, while the peak keeps the largest growth. A
// section opened at 100.0 and closed at 102.5 has 2.5 s; one more run of 1.0 s makes it 3.5 s.
void KivQelSectionProfilerI::closeNode(Node* node) {
  InfoProvider* provider = node->provider;
  node->elapsed += provider->elapsedTime() - node->startTime;
  KivInt peak = 0;
  KivInt current = 0;
  provider->memoryGrowth(peak, current);
  node->peakGrowth = std::max(node->peakGrowth, peak - node->startPeak);
  node->memoryGrowth += current - node->startMemory;
  provider->pause();
  unlinkCursor();
  // The root has no parent, so closing it leaves the cursor outside the tree.
  if (node->parent != nullptr) linkCursorAsLastChild(node->parent);
  provider->resume();
}

bool KivQelSectionProfilerI::isSectionOpen(int kind) const {
  if (cursor_ == nullptr) return false;
  // The walk covers the enclosing sections from the inside out; the root itself does not count as
  // open.
  for (const Node* node = cursor_->parent; node != nullptr && node != root_; node = node->parent) {
    if (node->kind == kind) return true;
  }
  return false;
}

void KivQelSectionProfilerI::beginSection(int kind, const char* label) {
  if (cursor_ == nullptr || cursor_->parent == nullptr) return;
  openNode(kind, label, nullptr);
}

void KivQelSectionProfilerI::beginRepeatedSection(int kind, const char* label) {
  if (cursor_ == nullptr || cursor_->parent == nullptr) return;
  Node* previous = cursor_->previous;
  const std::string text = label != nullptr ? label : "";
  // Only the sibling directly before the cursor can be continued, so the sequence A, A, B, A gives
  // three nodes. A null label equals an empty one.
  const bool same = previous != nullptr && previous->kind == kind && previous->label == text;
  openNode(kind, label, same ? previous : nullptr);
}

KivInt KivQelSectionProfilerI::endSection(int kind) {
  if (cursor_ == nullptr) return 0;
  Node* node = cursor_->parent;
  // Only the innermost section can be closed, and only if its kind matches. With CP open inside
  // USER, ending USER closes nothing and the result is 2, the number of sections still open.
  if (node != nullptr && node != root_ && node->kind == kind) closeNode(node);
  KivInt open = 0;
  for (const Node* n = cursor_->parent; n != nullptr && n != root_; n = n->parent) ++open;
  return open;
}

void KivQelSectionProfilerI::setLocation(const KivQelLocationI* location) {
  if (cursor_ != nullptr && cursor_->parent != nullptr) cursor_->parent->location = location;
}

void KivQelSectionProfilerI::beginIfClosed(int kind, const char* label) {
  if (!isSectionOpen(kind)) beginSection(kind, label);
}

void KivQelSectionProfilerI::endIfOpen(int kind) {
  // The kind may be open further out than the innermost section; endSection() then leaves it open.
  if (isSectionOpen(kind)) endSection(kind);
}

void* KivQelSectionProfilerI::query(int kind) {
  endSection(kind);
  return nullptr;
}

void KivQelSectionProfilerI::closeSection(int kind) { endIfOpen(kind); }

// Elements, names and script blocks are not sections of their own here.
void KivQelSectionProfilerI::enterElement(const char*, KivExtractableI*) {}
void KivQelSectionProfilerI::enterName(const char*) {}
void KivQelSectionProfilerI::enterScript(const char*, KivInt, KivInt) {}
void KivQelSectionProfilerI::enterScriptBlock(const char*) {}

// ---- providers -------------------------------------------------------------------------------------

KivInt KivQelSectionProfilerI::pushProvider(InfoProvider* provider) {
  ++top_;
  // A slot left by popProvider() is used again before the vector grows.
  if (static_cast<std::size_t>(top_) < providers_.size()) {
    providers_[static_cast<std::size_t>(top_)] = provider;
  } else {
    providers_.push_back(provider);
  }
  return top_;
}

KivInt KivQelSectionProfilerI::popProvider(InfoProvider* provider) {
  // Providers must come off in the reverse order of pushing; any other order raises the assertion.
  if (top_ < 0 || providers_[static_cast<std::size_t>(top_)] != provider) throw KivQelAssertFailed(profilerUnit, 300);
  return --top_;
}

void KivQelSectionProfilerI::pauseProviders() {
  for (KivInt i = 0; i <= top_; ++i) providers_[static_cast<std::size_t>(i)]->pause();
}

void KivQelSectionProfilerI::resumeProviders() {
  for (KivInt i = 0; i <= top_; ++i) providers_[static_cast<std::size_t>(i)]->resume();
}

// ---- finishing -------------------------------------------------------------------------------------------

void KivQelSectionProfilerI::computeTotals(Node* node) {
  double childTime = 0.0;
  KivInt childMemory = 0;
  KivInt peak = node->peakGrowth;
  KivInt count = 0;
  for (Node* child = node->firstChild; child != nullptr; child = child->next) {
    // Children go first, because the parent uses their node counts, peaks and averaged memory.
    computeTotals(child);
    count += child->nodeCount;
    childTime += child->elapsed;
    childMemory += child->memoryGrowth;
    peak = std::max(peak, child->peakMemory);
  }
  node->nodeCount += 1 + count;
  // The growth summed over all runs becomes an average: 300 bytes with a repeatCount of 2, which
  // is three runs, gives 100. Times remain sums.
  if (node->repeatCount > 0) node->memoryGrowth /= node->repeatCount + 1;
  // What the children did not use is the node's own time: 10 s with children of 3 s and 4 s leaves
  // 3 s.
  node->selfTime = node->elapsed - childTime;
  node->localMemory = node->memoryGrowth - childMemory;
  node->peakMemory = peak;
}

KivQelSectionProfilerI::Node* KivQelSectionProfilerI::getRootNode() {
  if (root_ == nullptr) throw KivQelAssertFailed(profilerUnit, 400);
  // A second call returns the finished tree without adding to its totals again.
  if (cursor_ == nullptr) return root_;
  while (cursor_->parent != nullptr && cursor_->parent != root_) endSection(cursor_->parent->kind);
  closeNode(root_);
  computeTotals(root_);
  pauseProviders();
  unlinkCursor();
  delete cursor_;
  // From here on the null cursor makes beginning, ending and locating sections do nothing.
  cursor_ = nullptr;
  resumeProviders();
  // Only the profiler's own provider may be left on the stack here, or the assertion is raised.
  popProvider(own_);
  delete own_;
  own_ = nullptr;
  return root_;
}

// ---- solvers -----------------------------------------------------------------------------------------------

int KivQelSectionProfilerI::SorvoProfilingEvent(const void* libraryEnv, int type, KivQelSectionProfilerI* profiler) {
  SystemInfoProvider* shared = sharedProvider().get();
  // This combination of arguments is a request to reset the depth, not an event.
  if (libraryEnv == nullptr && type == -1 && profiler == nullptr) {
    sorvoDepth = 0;
    return 0;
  }
  // Events from an environment other than the attached one are ignored.
  if (profiler == nullptr || libraryEnv != profiler->sorvoEnv_) return 0;
  if (type < 0 || type > LastSorvoEvent) throw KivQelInternal("unknown SORVO profiling section", profilerUnit, 200);
  // The first phase of a solve closes an innermost USER section, so that solver time is not
  // counted there, and switches to the shared provider.
  if (sorvoDepth == 0) {
    profiler->closeSection(KivQelSectionUser);
    profiler->pushProvider(shared);
  }
  const int depth = sorvoDepth;
  if (type % 2 == 0) {
    const char* label = SorvoPhaseLabels[type / 2];
    // Branch and bound gets a section only at depth 0 or 1, but deeper openings still raise the
    // depth. For the events 0, 12, 12, 13, 13, 1 the depth runs 1, 2, 3, 2, 1, 0: the second 12
    // opens nothing, the first 13 closes nothing, and the second 13 closes the one section.
    if (type == BranchAndBoundOpen) {
      if (depth <= 1) profiler->beginSection(KivQelSectionSorvo, label);
    } else if (depth <= 1) {
      profiler->beginSection(KivQelSectionSorvo, label);
    } else {
      profiler->beginRepeatedSection(KivQelSectionSorvo, label);
    }
    sorvoDepth = depth + 1;
  } else if (type == BranchAndBoundClose) {
    sorvoDepth = depth - 1;
    // The depth after the decrement equals the depth at the matching opening, so this test repeats
    // the one made there.
    if (sorvoDepth <= 1) profiler->endSection(KivQelSectionSorvo);
  } else {
    sorvoDepth = depth - 1;
    profiler->endSection(KivQelSectionSorvo);
  }
  // When the outermost phase ends, the provider comes off and user time runs again.
  if (sorvoDepth == 0) {
    profiler->popProvider(shared);
    profiler->beginIfClosed(KivQelSectionUser, nullptr);
  }
  return 0;
}

// The library has no profiling callback of its own to register: its phases reach the profile only
// through SorvoProfilingEvent.
void KivQelSectionProfilerI::attachToSorvo(KivSorvoI* sorvo) {
  sorvoEnv_ = sorvo->getSorvoEnv();
  sharedProvider();
  // A depth left over from an earlier solve would make the first event look nested.
  sorvoDepth = 0;
  attachAlgorithmCallback(sorvo);
}

void KivQelSectionProfilerI::detachFromSorvo(KivSorvoI* sorvo) {
  if (sorvo->getSorvoEnv() != sorvoEnv_) return;
  sorvoEnv_ = nullptr;
  detachAlgorithmCallback(sorvo);
}

void KivQelSectionProfilerI::attachAlgorithmCallback(KivAlgorithmI* algorithm) {
  if (algorithm->hasProperty(CallbackProperty)) return;
  if (!algorithm->hasProperty(AttachedProperty)) throw KivQelAssertFailed(profilerUnit, 500);
  void* attached = algorithm->getAnyProperty(AttachedProperty);
  // The pause keeps the callback's own allocation out of the measured figures.
  pauseProviders();
  auto* callback = new AlgorithmProfilerCallback(attached, this);
  resumeProviders();
  // The pointer is cast to the base class before it is stored, because detachAlgorithmCallback()
  // casts it back to that same class.
  algorithm->setAnyProperty(CallbackProperty, static_cast<KivSorvoProfilerCallbackI*>(callback));
}

void KivQelSectionProfilerI::detachAlgorithmCallback(KivAlgorithmI* algorithm) {
  if (!algorithm->hasProperty(CallbackProperty)) return;
  auto* callback = static_cast<KivSorvoProfilerCallbackI*>(algorithm->getAnyProperty(CallbackProperty));
  // The property goes before the object, so the algorithm never holds a pointer to a deleted
  // callback.
  algorithm->removeProperty(CallbackProperty);
  pauseProviders();
  delete callback;
  resumeProviders();
}

// ---- the CP solver's adaptor -------------------------------------------------------------------------

// The process's figure raises the peak; the current figure is the CP solver's own memory.
class KivQelCPProfilerI : public KivCPProfilerI {
public:
  class InfoProvider : public KivQelSectionProfilerI::SystemInfoProvider {
  public:
    explicit InfoProvider(const KivCPI* cp) : cp_(cp) {}
    void memory(KivInt& peak, KivInt& current) override {
      SystemInfoProvider::memory(peak, current);
      // A failed process reading stays -1 instead of being replaced by the solver's figure.
      if (current < 0) return;
      current = static_cast<KivInt>(cp_->getMemoryUsage());
    }

  private:
    const KivCPI* cp_;
  };

  KivQelCPProfilerI(KivQelSectionProfilerI* profiler, const KivCPI* cp) : profiler_(profiler), provider_(cp) {}

  // The solver's phases by number: 0 extraction, 1 initial propagation, 2 search, 3 improvement,
  // 4 presentation of a solution.
  void beginSection(KivInt phase, const char*) override {
    static constexpr const char* Labels[] = {"Extraction", "Initial Propagation", "Search", "Improve Solution",
                                             "Present Solution"};
    // Phases can nest; the provider is pushed for the outermost one only, and open_ tells when to
    // take it off.
    if (open_ == 0) profiler_->pushProvider(&provider_);
    ++open_;
    profiler_->beginSection(KivQelSectionCP, phase >= 0 && phase <= 4 ? Labels[phase] : "?");
  }

  void endSection(KivInt, const char*) override {
    // An end without a matching begin is ignored. The phase number is not checked: the innermost
    // CP section is the one that closes.
    if (open_ == 0) return;
    profiler_->endSection(KivQelSectionCP);
    if (--open_ == 0) profiler_->popProvider(&provider_);
  }

  // The phases still open end before the adaptor goes: no section keeps its provider.
  void endOpenPhases() {
    while (open_ > 0) endSection(KivQelSectionCP, nullptr);
  }

private:
  KivQelSectionProfilerI* profiler_;
  InfoProvider provider_;
  KivInt open_ = 0;
};

void KivQelSectionProfilerI::attachToCP(KivCPI* cp) {
  if (cpAdaptor_ != nullptr) {
    pauseProviders();
    // The solver is left alone if another profiler was set on it in the meantime.
    if (cpSolver_ != nullptr && cpSolver_->getProfiler() == cpAdaptor_) cpSolver_->setProfiler(nullptr);
    cpAdaptor_->endOpenPhases();
    delete cpAdaptor_;
    cpAdaptor_ = nullptr;
    resumeProviders();
  }
  pauseProviders();
  cpAdaptor_ = new KivQelCPProfilerI(this, cp);
  resumeProviders();
  cp->setProfiler(cpAdaptor_);
  cpSolver_ = cp;
  attachAlgorithmCallback(cp);
}

void KivQelSectionProfilerI::detachFromCP(KivCPI* cp) {
  // A solver that is not the attached one is ignored, which also covers a second detach of the
  // same solver.
  if (cp != cpSolver_) return;
  detachAlgorithmCallback(cp);
  if (cp->getProfiler() == cpAdaptor_) cp->setProfiler(nullptr);
  cpSolver_ = nullptr;
  // The phases must close before the deletion, because their nodes read from the provider inside
  // the adaptor.
  cpAdaptor_->endOpenPhases();
  delete cpAdaptor_;
  cpAdaptor_ = nullptr;
}
