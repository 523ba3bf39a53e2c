// The collector: trial deletion finds the objects that are referenced only from each other and destroys them.
#include <ostream>

#include "wuxscript/config.h"
#include "wuxscript/stopwatch.h"
#include "wuxscript/vm.h"

WuxStatus WuxGCHook::run() {
  WuxVM* vm = getVM();
  vm->removeHook(this);
  delete this;
  vm->getMemoryEx();
  return WUX_STAT_OK;
}

void WuxVM::scheduleCollection() {
  if (deleting_ || findHook(0)) return;
  addHook(new WuxGCHook(this));
}

long long WuxVM::getMemoryEx() {
  const long long memory = bytesInUse_;
  collectGarbage();
  WUX_ASSERT(bytesInUse_ <= memory, "src/vmgc");
  lowWater_ = bytesInUse_;
  return bytesInUse_;
}

void WuxVM::printLiveList(std::ostream& out, const char* title, WuxHData* list, bool contents) {
  out << title << "\n";
  int n = 0;
  for (WuxHData* o = list; o; o = o->next_, ++n) {
    o->print(out, contents);
    out << "\n";
  }
  out << "Total: " << n << "\n";
}

namespace {

// Counts the references that live objects hold on each other.
struct CountVisitor : WuxRefVisitor {
  void visit(WuxHValuePtr& ref) override;
};

struct ClearVisitor : WuxRefVisitor {
  void visit(WuxHValuePtr& ref) override { ref.clear(); }
};

// Re-enables collection however the collection ends.
class CollectionGuard {
public:
  explicit CollectionGuard(int& enabled) : enabled_(enabled) { enabled_ = 0; }
  ~CollectionGuard() { enabled_ = 1; }
  CollectionGuard(const CollectionGuard&) = delete;
  CollectionGuard& operator=(const CollectionGuard&) = delete;

private:
  int& enabled_;
};

class Phase {
public:
  Phase(int traceLevel, const char* title, const char* timeTitle) : level_(traceLevel), timeTitle_(timeTitle) {
    if (level_ > 1) WuxConfig::trace() << title << "\n";
    watch_.start();
  }
  ~Phase() {
    watch_.stop();
    if (level_ > 1) WuxConfig::trace() << timeTitle_ << watch_.elapsed() << " ms\n";
  }
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

private:
  int level_;
  const char* timeTitle_;
  WuxStopwatch watch_;
};

}  // namespace

// The collector's access to the objects' private fields.
struct WuxGCAccess {
  static int& mark(WuxHData* o) { return o->mark_; }
  static WuxHData* next(WuxHData* o) { return o->next_; }
  static void moveAfter(WuxHData* o, WuxHData* root) {
    WuxVM::unlink(o);
    o->prevLink_ = &root->next_;
    o->next_ = root->next_;
    if (o->next_) o->next_->prevLink_ = &o->next_;
    root->next_ = o;
  }
  static void pushFront(WuxHData* o, WuxHData*& list) {
    WuxVM::unlink(o);
    o->prevLink_ = &list;
    o->next_ = list;
    if (list) list->prevLink_ = &o->next_;
    list = o;
  }
};

void CountVisitor::visit(WuxHValuePtr& ref) {
  if (ref) ++WuxGCAccess::mark(ref.get());
}

namespace {
struct PropagateVisitor : WuxRefVisitor {
  int& depth;
  WuxHData*& root;
  explicit PropagateVisitor(int& d, WuxHData*& r) : depth(d), root(r) {}
  void visit(WuxHValuePtr& ref) override {
    WuxHData* o = ref.get();
    if (!o || WuxGCAccess::mark(o) == -1) return;
    if (--depth == 0) {
      // Too deep: the walk over the live list reaches it later as a root of its own.
      WuxGCAccess::mark(o) = 0;
      WuxGCAccess::moveAfter(o, root);
    } else {
      WuxGCAccess::mark(o) = -1;
      o->markReferences(*this);
    }
    ++depth;
  }
};
}  // namespace

void WuxVM::collectGarbage() {
  if (!collectionEnabled_) return;
  CollectionGuard guard(collectionEnabled_);
  const int level = WuxConfig::GetGCTraceLevel();
  std::ostream& trace = WuxConfig::trace();
  if (level > 0) trace << "Starting GC.\n";
  if (level > 2) printLiveList(trace, "Objects in allocated list: ", liveList_, level > 3);
  WuxStopwatch total;
  total.start();
  {
    Phase phase(level, "PHASE 1: Counting internal references.", "PHASE 1 time: ");
    CountVisitor count;
    for (WuxHData* o = liveList_; o; o = o->next_) o->markReferences(count);
  }
  if (level > 2 || (deleting_ && WuxConfig::GetPrintUncollectedRootObjects())) {
    trace << "Root objects: \n";
    int n = 0;
    for (WuxHData* o = liveList_; o; o = o->next_) {
      if (o->mark_ < o->refCount_) {
        o->print(trace, level > 3);
        trace << "\n";
        ++n;
      }
    }
    trace << "Total roots: " << n << "\n";
  }
  {
    Phase phase(level, "PHASE 2: Propagating roots.", "PHASE 2 time: ");
    const int maxDepth = WuxConfig::GetGCMaxDepth();
    gcDepth_ = maxDepth;
    PropagateVisitor propagate(gcDepth_, currentRoot_);
    for (WuxHData* o = liveList_; o; o = o->next_) {
      WUX_ASSERT(o->mark_ <= o->refCount_, "src/vmgc");
      if (o->mark_ != -1 && o->mark_ < o->refCount_) {
        o->mark_ = -1;
        currentRoot_ = o;
        o->markReferences(propagate);
      }
    }
    currentRoot_ = nullptr;
    if (gcDepth_ != maxDepth) WuxAssertionFailed("getGCDepth() == WuxConfig::GetGCMaxDepth()", "src/vmgc", __LINE__);
  }
  {
    Phase phase(level, "PHASE 3: Collecting isolated objects.", "PHASE 3 time: ");
    garbageList_ = nullptr;
    for (WuxHData* o = liveList_; o;) {
      WuxHData* next = o->next_;
      if (o->mark_ != -1) WuxGCAccess::pushFront(o, garbageList_);
      o->mark_ = 0;
      o = next;
    }
    for (WuxHData* o = garbageList_; o; o = o->next_) o->mark_ = 0;
  }
  if (level >= 3) {
    printLiveList(trace, "Objects in isolated list: ", garbageList_, level > 3);
    printLiveList(trace, "Objects in allocated list: ", liveList_, level > 3);
  }
  {
    Phase phase(level, "PHASE 4: Deleting isolated objects.", "PHASE 4 time: ");
    int count = 0;
    for (WuxHData* o = garbageList_; o; o = o->next_) {
      o->addRef();
      ++count;
    }
    ClearVisitor clear;
    for (WuxHData* o = garbageList_; o; o = o->next_) o->markReferences(clear);
    while (WuxHData* o = garbageList_) {
      if (count == 0) WuxAssertionFailed("count != 0", "src/vmgc", __LINE__);
      delete o;
      --count;
    }
    if (count != 0) WuxAssertionFailed("count == 0", "src/vmgc", __LINE__);
  }
  if (level >= 3) printLiveList(trace, "Objects in allocated list: ", liveList_, level > 3);
  total.stop();
  if (level > 0) trace << "Total GC time: " << total.elapsed() << " ms\n";
}
