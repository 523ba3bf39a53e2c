/*
 * Holds the saved values of scheduling objects in a solution and the solution calls that reach
 * them. Each element class stores one kind of snapshot, such as interval ranges, a precedence
 * graph, state segments or a value range, and supplies copying, printing, comparison and cloning.
 * Cloning builds a new element in the target allocator and then runs copyFrom on it. The
 * KivSolution methods unwrap the handles, look the element up by its extractable and delegate; the
 * setters of interval bounds and presence create a missing element, while the matching getters
 * throw.
 */
#include "kiv/scheduling/saved_schedule.h"

#include <ostream>
#include <sstream>

#include "kiv/extractable.h"
#include "kiv/owned.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/sequence_var.h"

namespace {

constexpr const char* SolutionSource = "../../../src/kivssol";

// The object's name, or the word followed by "(" id ")".
void writeNameOr(std::ostream& os, const KivExtractableI* object, const char* word) {
  if (object == nullptr) return;
  if (const char* name = object->getName())
    os << name;
  else
    os << word << "(" << object->getId() << ")";
}

// A bound range prints as one number: 5 and 5 give 5, while 3 and 7 give 3..7.
void writeRange(std::ostream& os, KivInt lo, KivInt hi) {
  os << lo;
  if (lo != hi) os << ".." << hi;
}

bool isIntervalVar(const KivExtractableI* object) {
  return object != nullptr && object->isType(KivIntervalVarI::GetTypeInfo());
}

}  // namespace

// ==== the mask word ===============================================================================

KivSavedSchedElementI::~KivSavedSchedElementI() = default;

// Runs before a copy changes anything, so a mismatch leaves the target as it was. It compares the
// extractables only; the caller still has to pass an element of the same class, because the casts
// that follow are unchecked.
void KivSavedSchedElementI::checkSameExtractable(const KivSolutionElementI* other, const char* method,
                                                 KivInt line) const {
  if (other->getExtractable() == extractable_) return;
  KivCopySolutionException failure("Extractable differ in copy of KivSolution", extractable_, "Solution exception");
  failure.setPlace(SolutionSource, method, line);
  throw failure;
}

// ==== intervals ===================================================================================

KivSavedIntervalI::KivSavedIntervalI(KivGenAlloc* memoryManager, KivIntervalVarI* interval, KivInt mask)
    : KivSavedSchedElementI(memoryManager, interval, mask) {}

KivSavedIntervalI::~KivSavedIntervalI() = default;

// Defined only for a bound start: a saved range 4..4 returns 4, whereas 4..6 throws. Callers that
// may meet an open range should read the two bounds separately.
KivInt KivSavedIntervalI::getStart() const {
  if (startMin_ != startMax_) throw KivSolution::Exception("KivSolution::getStart - saved domain not bound");
  return startMin_;
}

KivInt KivSavedIntervalI::getEnd() const {
  if (endMin_ != endMax_) throw KivSolution::Exception("KivSolution::getEnd - saved domain not bound");
  return endMin_;
}

void KivSavedIntervalI::copyFrom(const KivSolutionElementI* other) {
  checkSameExtractable(other, "KivSavedIntervalI::copy", 112);
  const auto* from = static_cast<const KivSavedIntervalI*>(other);
  // All ranges are copied whatever the mask says, so parts not marked as stored also come across.
  // auxiliary_ is not part of the copy; makeClone sets it.
  mask_ = from->mask_;
  status_ = from->status_;
  startMin_ = from->startMin_;
  startMax_ = from->startMax_;
  endMin_ = from->endMin_;
  endMax_ = from->endMax_;
  lengthMin_ = from->lengthMin_;
  lengthMax_ = from->lengthMax_;
  sizeMin_ = from->sizeMin_;
  sizeMax_ = from->sizeMax_;
}

void KivSavedIntervalI::display(std::ostream& os) const {
  writeNameOr(os, extractable_, "KivIntervalVar");
  KivDisplayIntervalDomain(os, status_, startMin_, startMax_, sizeMin_, sizeMax_, lengthMin_, lengthMax_, endMin_,
                           endMax_);
}

// Compares only what both elements claim to store: the stored parts must be the same set, and then
// presence and ranges count only where their bit is set. With StartBit alone, equal starts are
// enough even if the ends differ. Mask bits outside StoredPartsMask play no part.
bool KivSavedIntervalI::isEqual(const KivSolutionElementI* other) const {
  const auto* that = dynamic_cast<const KivSavedIntervalI*>(other);
  if (that == nullptr || that->extractable_ != extractable_) return false;
  const KivInt parts = mask_ & StoredPartsMask;
  if (parts != (that->mask_ & StoredPartsMask)) return false;
  if ((parts & PresenceBit) != 0 && status_ != that->status_) return false;
  // Takes pointers to members so that one test serves all four ranges; a part that is not stored
  // counts as equal.
  auto same = [&](KivInt bit, KivInt KivSavedIntervalI::*lo, KivInt KivSavedIntervalI::*hi) {
    return (parts & bit) == 0 || (this->*lo == that->*lo && this->*hi == that->*hi);
  };
  return same(StartBit, &KivSavedIntervalI::startMin_, &KivSavedIntervalI::startMax_) &&
         same(EndBit, &KivSavedIntervalI::endMin_, &KivSavedIntervalI::endMax_) &&
         same(LengthBit, &KivSavedIntervalI::lengthMin_, &KivSavedIntervalI::lengthMax_) &&
         same(SizeBit, &KivSavedIntervalI::sizeMin_, &KivSavedIntervalI::sizeMax_);
}

KivSolutionElementI* KivSavedIntervalI::makeClone(KivGenAlloc* allocator) const {
  // KivOwned holds the clone while copyFrom runs, which can throw; release then hands it to the
  // caller.
  KivOwned<KivSavedIntervalI> clone(new (allocator) KivSavedIntervalI(allocator, getInterval(), mask_));
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

// ==== precedences =================================================================================

KivSavedPrecedencesI::~KivSavedPrecedencesI() {
  if (graph_ == nullptr) return;
  // The graph was built with placement new in memory of memoryManager_, so destructor and free are
  // separate steps and the size must match the one in ensureGraph.
  graph_->~KivSavedPrecGraphI();
  memoryManager_->free(graph_, sizeof(KivSavedPrecGraphI));
}

// Creates the graph on first use. graph_ is set only once the constructor has succeeded; if it
// throws, the raw memory goes back and the element still has no graph.
KivSavedPrecGraphI* KivSavedPrecedencesI::ensureGraph() {
  if (graph_ == nullptr) {
    void* place = memoryManager_->alloc(sizeof(KivSavedPrecGraphI));
    try {
      graph_ = ::new (place) KivSavedPrecGraphI(memoryManager_);
    } catch (...) {
      memoryManager_->free(place, sizeof(KivSavedPrecGraphI));
      throw;
    }
  }
  return graph_;
}

void KivSavedPrecedencesI::clearPrecedences() {
  // Empties the graph but keeps the object, so its blocks can be reused.
  if (graph_ != nullptr) graph_->clear();
}

void KivSavedPrecedencesI::markInterval(const KivExtractableI* interval) {
  if (graph_ == nullptr) return;
  if (KivSavedPrecGraphI::NodeI* node = graph_->findNode(interval)) graph_->mark(node);
}

// Adds the graph and the node when missing, whereas markInterval ignores an unknown interval. The
// whole word is replaced, not combined with the old value.
void KivSavedPrecedencesI::setNodeValue(KivExtractableI* interval, KivInt value) {
  ensureGraph()->getNode(interval)->value = value;
}

// Reaches only nodes that exist now; nodes added later start from DefaultValue, so the call
// belongs after the arcs have been saved.
void KivSavedPrecedencesI::setGraphValue(KivInt value) {
  mask_ = value;
  if (graph_ == nullptr) return;
  for (KivInt i = 0; i < graph_->getNodeCount(); ++i) graph_->getNodeAt(i)->value = value;
}

void KivSavedPrecedencesI::contract() {
  if (graph_ != nullptr) graph_->contract();
}

// Without precedences in the source the target is emptied instead, which avoids creating a graph
// just to hold nothing.
void KivSavedPrecedencesI::copyGraphFrom(const KivSavedPrecedencesI* other) {
  if (other->hasPrecedences())
    ensureGraph()->copyFrom(*other->graph_);
  else
    clearPrecedences();
}

// Stands in for a comparison of graphs in the isEqual methods: two elements can be equal only if
// neither has precedences.
bool KivSavedPrecedencesI::bothWithoutPrecedences(const KivSavedPrecedencesI* other) const {
  return !hasPrecedences() && !other->hasPrecedences();
}

// Prints arcs as a->b or a=>b, separated by commas, in the order of the node table, and tells
// whether anything was written so that the caller can place its own separator.
bool KivSavedPrecedencesI::displayArcs(std::ostream& os) const {
  if (graph_ == nullptr) return false;
  bool wrote = false;
  using Graph = KivSavedPrecGraphI;
  for (Graph::NodeTable::Iterator it = graph_->getNodeTable().iterator(); it.ok(); ++it) {
    const Graph::NodeI* node = it.getValue();
    if ((node->value & (0x40 | 0x100)) == 0 || !isIntervalVar(node->interval)) continue;
    for (KivInt i = 0; i < node->getOutArcCount(); ++i) {
      const Graph::ArcI* arc = node->getOutArc(i);
      if ((arc->kind & 0x10) != 0) continue;
      const char* arrow = nullptr;
      // The double arrow is tried first and the single one is the fallback. With a source value of
      // 0x140 and a target value of 0xa0, an arc whose kind includes 4 prints =>, and one without
      // it prints ->; if the target has 0x20 but not 0x80, both print ->.
      if ((arc->kind & 4) != 0 && (node->value & 0x100) != 0 && (arc->target->value & 0x80) != 0)
        arrow = "=>";
      else if ((node->value & 0x40) != 0 && (arc->target->value & 0x20) != 0)
        arrow = "->";
      if (arrow == nullptr) continue;
      if (wrote) os << ",";
      writeNameOr(os, node->interval, "KivIntervalVar");
      os << arrow;
      writeNameOr(os, arc->target->interval, "KivIntervalVar");
      wrote = true;
    }
  }
  return wrote;
}

// ==== schedules ===================================================================================

KivSavedScheduleI::~KivSavedScheduleI() = default;

// Keeps one arc per kind for a pair: a repeated call adds nothing, while the same pair with
// another kind gets a second arc.
void KivSavedScheduleI::addPrecedence(KivExtractableI* before, KivExtractableI* after, KivInt kind) {
  KivSavedPrecGraphI* graph = ensureGraph();
  // The pointer stays valid while the second node is added, because nodes live in blocks that
  // never move.
  KivSavedPrecGraphI::NodeI* source = graph->getNode(before);
  KivSavedPrecGraphI::NodeI* target = graph->getNode(after);
  if (!KivSavedPrecGraphI::HasArc(source, target, kind)) graph->addArc(source, target, kind);
}

void KivSavedScheduleI::copyFrom(const KivSolutionElementI* other) {
  // The cast is unchecked, so other must be a KivSavedScheduleI; its extractable may differ from
  // this one's.
  const auto* from = static_cast<const KivSavedScheduleI*>(other);
  mask_ = from->mask_;
  copyGraphFrom(from);
}

void KivSavedScheduleI::display(std::ostream& os) const {
  os << "PrecedenceNetwork[";
  displayArcs(os);
  os << "]";
}

bool KivSavedScheduleI::isEqual(const KivSolutionElementI* other) const {
  const auto* that = dynamic_cast<const KivSavedScheduleI*>(other);
  return that != nullptr && that->mask_ == mask_ && bothWithoutPrecedences(that);
}

KivSolutionElementI* KivSavedScheduleI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivSavedScheduleI> clone(new (allocator) KivSavedScheduleI(allocator, extractable_, mask_));
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

// ==== sequences ===================================================================================

KivSavedSequenceI::~KivSavedSequenceI() = default;

// Unlike the schedule version, this appends arcs without a search for duplicates. isNext decides
// whether getNext can later follow the arc.
void KivSavedSequenceI::addPrecedence(KivExtractableI* before, KivExtractableI* after, bool isNext) {
  KivSavedPrecGraphI* graph = ensureGraph();
  KivSavedPrecGraphI::NodeI* source = graph->getNode(before);
  graph->addArc(source, graph->getNode(after), isNext ? KivInt(KivSavedPrecGraphI::NextArc) : KivInt(0));
}

// Scans the out-arcs in the order they were added and returns the target of the first one with the
// NextArc bit. A null or unknown interval, or one without such an arc, gives null, which ends a
// walk along the sequence.
KivExtractableI* KivSavedSequenceI::getNext(const KivExtractableI* interval) const {
  if (graph_ == nullptr) return nullptr;
  const KivSavedPrecGraphI::NodeI* node = graph_->findNode(interval);
  if (node == nullptr) return nullptr;
  for (KivInt i = 0; i < node->getOutArcCount(); ++i) {
    const KivSavedPrecGraphI::ArcI* arc = node->getOutArc(i);
    if ((arc->kind & KivSavedPrecGraphI::NextArc) != 0) return arc->target->interval;
  }
  return nullptr;
}

void KivSavedSequenceI::clear() {
  first_ = nullptr;
  last_ = nullptr;
  clearPrecedences();
}

void KivSavedSequenceI::copyFrom(const KivSolutionElementI* other) {
  const auto* from = static_cast<const KivSavedSequenceI*>(other);
  mask_ = from->mask_;
  copyGraphFrom(from);
  // The end pointers refer to the same intervals as in the source; nothing is cloned.
  first_ = from->first_;
  last_ = from->last_;
}

// With ShowEndsBit set, a first, b last and one shown arc between them, the part in brackets reads
// [=>a,a->b,b=>]; without the bit only the arcs are shown.
void KivSavedSequenceI::display(std::ostream& os) const {
  writeNameOr(os, extractable_, "KivIntervalSequenceVar");
  os << "[";
  const bool showEnds = (mask_ & ShowEndsBit) != 0;
  bool wrote = false;
  if (first_ != nullptr && showEnds) {
    os << "=>";
    writeNameOr(os, first_, "KivIntervalVar");
    wrote = true;
  }
  if (graph_ != nullptr) {
    // The separator only when arcs follow, so that a network without shown arcs leaves no empty
    // place between the ends.
    std::ostringstream arcs;
    if (displayArcs(arcs)) {
      if (wrote) os << ",";
      os << arcs.str();
      wrote = true;
    }
  }
  if (last_ != nullptr && showEnds) {
    if (wrote) os << ",";
    writeNameOr(os, last_, "KivIntervalVar");
    os << "=>";
  }
  os << "]";
}

bool KivSavedSequenceI::isEqual(const KivSolutionElementI* other) const {
  const auto* that = dynamic_cast<const KivSavedSequenceI*>(other);
  return that != nullptr && that->mask_ == mask_ && bothWithoutPrecedences(that);
}

KivSolutionElementI* KivSavedSequenceI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivSavedSequenceI> clone(new (allocator) KivSavedSequenceI(allocator, extractable_, mask_));
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

// ==== state functions =============================================================================

KivSavedStateFunctionI::KivSavedStateFunctionI(KivGenAlloc* memoryManager, KivExtractableI* function, KivInt mask)
    : KivSavedSchedElementI(memoryManager, function, mask), segments_(memoryManager, 0), pool_(memoryManager, 0) {}

KivSavedStateFunctionI::~KivSavedStateFunctionI() {
  // Moving the live segments into the pool first leaves one list to free, with each segment in it
  // once.
  clearSegments();
  for (KivInt i = 0; i < pool_.getSize(); ++i) memoryManager_->free(pool_.get(i), sizeof(SegmentI));
  segments_.release(memoryManager_);
  pool_.release(memoryManager_);
}

void KivSavedStateFunctionI::addSegment(KivInt start, KivInt end, KivInt value) {
  SegmentI* segment;
  if (pool_.getSize() > 0) {
    // The first pooled segment is taken; the last one moves into its place.
    segment = static_cast<SegmentI*>(pool_.get(0));
    // With p0, p1, p2 pooled, p0 is taken and the pool becomes p2, p1. A single pooled segment
    // overwrites itself and the pop empties the pool.
    pool_.getItems()[0] = pool_.top();
    pool_.pop();
  } else {
    segment = static_cast<SegmentI*>(memoryManager_->alloc(sizeof(SegmentI)));
  }
  *segment = SegmentI{start, end, value};
  segments_.push(memoryManager_, segment);
}

void KivSavedStateFunctionI::clearSegments() {
  // Reserving the full size up front means that no push in the loop has to allocate, so a failed
  // allocation cannot leave the segments spread over both lists.
  pool_.reserve(memoryManager_, pool_.getSize() + segments_.getSize());
  for (KivInt i = 0; i < segments_.getSize(); ++i) pool_.push(memoryManager_, segments_.get(i));
  segments_.setSize(0);
  complete_ = 0;
}

void KivSavedStateFunctionI::copyFrom(const KivSolutionElementI* other) {
  checkSameExtractable(other, "KivSavedStateFunctionI::copy", 1049);
  const auto* from = static_cast<const KivSavedStateFunctionI*>(other);
  // Copying onto itself must stop here, since clearSegments would empty the source before the loop
  // reads it.
  if (from == this) return;
  clearSegments();
  for (KivInt i = 0; i < from->getSegmentCount(); ++i) {
    const SegmentI* segment = from->getSegment(i);
    addSegment(segment->start, segment->end, segment->value);
  }
  // clearSegments has already set complete_ to 0, so only the set case needs work.
  if (from->complete_ != 0) complete_ = 1;
}

void KivSavedStateFunctionI::display(std::ostream& os) const {
  writeNameOr(os, extractable_, "KivStateFunction");
  os << "[";
  for (const SegmentI* segment : *this)
    os << "(" << segment->start << ".." << segment->end << ":" << segment->value << ")";
  os << "]";
}

// Segments are not compared: even a clone is reported as different.
bool KivSavedStateFunctionI::isEqual(const KivSolutionElementI*) const { return false; }

KivSolutionElementI* KivSavedStateFunctionI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivSavedStateFunctionI> clone(new (allocator) KivSavedStateFunctionI(allocator, extractable_, mask_));
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

// ==== cumul atoms =================================================================================

KivSavedAtomI::~KivSavedAtomI() = default;

void KivSavedAtomI::copyFrom(const KivSolutionElementI* other) {
  checkSameExtractable(other, "KivSavedAtomI::copy", 958);
  const auto* from = static_cast<const KivSavedAtomI*>(other);
  mask_ = from->mask_;
  valueMin_ = from->valueMin_;
  valueMax_ = from->valueMax_;
}

void KivSavedAtomI::display(std::ostream& os) const {
  writeNameOr(os, extractable_, "KivCumulAtom");
  os << "[";
  writeRange(os, valueMin_, valueMax_);
  os << "]";
}

bool KivSavedAtomI::isEqual(const KivSolutionElementI* other) const {
  const auto* that = dynamic_cast<const KivSavedAtomI*>(other);
  if (that == nullptr || that->extractable_ != extractable_ || that->mask_ != mask_) return false;
  // Without ValueBit the ranges are ignored: two atoms with the same extractable and mask are
  // equal whatever their values.
  return (mask_ & ValueBit) == 0 || (valueMin_ == that->valueMin_ && valueMax_ == that->valueMax_);
}

KivSolutionElementI* KivSavedAtomI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivSavedAtomI> clone(new (allocator) KivSavedAtomI(allocator, extractable_, mask_));
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

// ==== the interval iterator =======================================================================

KivSavedIntervalIterator::KivSavedIntervalIterator(const KivSolution& solution, bool presentOnly)
    : node_(nullptr), presentOnly_(presentOnly) {
  if (solution.isEmpty())
    throw KivModelException("KivSolution: using empty handle.", SolutionSource, "KivSolution::getSafeImpl", 1617);
  node_ = solution.getImpl()->getFirst();
  skip();
}

// Stops at the current node if it matches, so operator++ has to step forward before calling it. A
// node is passed over when its element is not a saved interval, its extractable is not an interval
// variable, or only present intervals are wanted and this one is not saved as present.
void KivSavedIntervalIterator::skip() {
  for (; node_ != nullptr; node_ = node_->next) {
    auto* element = dynamic_cast<KivSavedIntervalI*>(node_->element);
    if (element == nullptr || !isIntervalVar(element->getExtractable())) continue;
    if (!presentOnly_ || element->isPresent()) return;
  }
}

// Must not be called at the end, where node_ is null.
KivSavedIntervalIterator& KivSavedIntervalIterator::operator++() {
  node_ = node_->next;
  skip();
  return *this;
}

KivSavedIntervalI* KivSavedIntervalIterator::getElement() const {
  // The static cast holds because skip stops only on KivSavedIntervalI elements.
  return static_cast<KivSavedIntervalI*>(node_->element);
}

// ==== the solution's operations ===================================================================

namespace {

KivExtractableI* requireImpl(const KivExtractable& extractable) {
  if (extractable.getImpl() == nullptr) throw KivEmptyHandleException("Using empty handle.");
  return extractable.getImpl();
}

// A new element of the extractable made by make(allocator), after the test that the solution does
// not hold one already.
template <class Element, class Make>
Element* addNew(KivSolutionI* solution, KivExtractableI* extractable, Make make) {
  // Tested before anything is allocated, so a refused call leaves the solution untouched.
  if (solution->findElement(extractable) != nullptr) throw KivSolution::AlreadyPresentException(solution, extractable);
  KivGenAlloc* allocator = solution->getMemoryManagerImpl();
  Element* element = make(allocator);
  solution->addElement(element);
  return element;
}

template <class Element>
Element* addElementOf(KivSolutionI* solution, KivExtractableI* extractable, KivInt mask) {
  return addNew<Element>(solution, extractable,
                         [&](KivGenAlloc* allocator) { return new (allocator) Element(allocator, extractable, mask); });
}

// The element of the extractable as an Element, or null when absent or of another kind.
template <class Element>
Element* findAs(const KivSolutionI* solution, const KivExtractableI* extractable) {
  KivSolutionElementListI* node = solution->findElement(extractable);
  return node != nullptr ? dynamic_cast<Element*>(node->element) : nullptr;
}

// The element of the extractable as an Element; NotPresentException when absent or of another kind.
template <class Element>
Element* requireAs(const KivSolutionI* solution, const KivExtractableI* extractable) {
  Element* element = findAs<Element>(solution, extractable);
  if (element == nullptr) throw KivSolution::NotPresentException(solution, extractable);
  return element;
}

}  // namespace

KivSavedIntervalI* KivSolution::addIntervalVar(const KivIntervalVar& interval, KivInt mask) const {
  KivIntervalVarI* var = static_cast<KivIntervalVarI*>(requireImpl(interval));
  // Passes its own lambda because the element is built from a KivIntervalVarI, while addElementOf
  // would hand over the base pointer.
  return addNew<KivSavedIntervalI>(
      checked(), var, [&](KivGenAlloc* allocator) { return new (allocator) KivSavedIntervalI(allocator, var, mask); });
}

KivSavedSequenceI* KivSolution::addSequenceVar(const KivIntervalSequenceVar& sequence, KivInt mask) const {
  return addElementOf<KivSavedSequenceI>(checked(), requireImpl(sequence), mask);
}

KivSavedStateFunctionI* KivSolution::addStateFunction(const KivExtractable& function, KivInt mask) const {
  return addElementOf<KivSavedStateFunctionI>(checked(), requireImpl(function), mask);
}

KivSavedAtomI* KivSolution::addAtom(const KivExtractable& atom, KivInt mask) const {
  return addElementOf<KivSavedAtomI>(checked(), requireImpl(atom), mask);
}

KivSavedScheduleI* KivSolution::addSchedule(const KivExtractable& schedule, KivInt mask) const {
  return addElementOf<KivSavedScheduleI>(checked(), requireImpl(schedule), mask);
}

// Creates the element with all parts when the interval has none, so the setters work on a fresh
// solution. An element of another kind under the same extractable is not replaced but raises
// NotPresentException.
KivSavedIntervalI* KivSolution::getSavedInterval(const KivIntervalVar& interval) const {
  KivSolutionI* solution = checked();
  KivExtractableI* var = requireImpl(interval);
  if (solution->findElement(var) == nullptr) return addIntervalVar(interval, KivSavedIntervalI::AllParts);
  return requireAs<KivSavedIntervalI>(solution, var);
}

// This and the bound and presence setters after it go through getSavedInterval, so setting one
// value may add the interval to the solution.
void KivSolution::setStart(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setStart(value);
}
void KivSolution::setStartMin(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setStartMin(value);
}
void KivSolution::setStartMax(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setStartMax(value);
}
void KivSolution::setEnd(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setEnd(value);
}
void KivSolution::setEndMin(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setEndMin(value);
}
void KivSolution::setEndMax(const KivIntervalVar& interval, KivInt value) const {
  getSavedInterval(interval)->setEndMax(value);
}
void KivSolution::setPresent(const KivIntervalVar& interval) const { getSavedInterval(interval)->setPresent(); }
void KivSolution::setAbsent(const KivIntervalVar& interval) const { getSavedInterval(interval)->setAbsent(); }
void KivSolution::setUndetermined(const KivIntervalVar& interval) const {
  getSavedInterval(interval)->setUndetermined();
}

namespace {

// Never adds an element, so asking for an interval that is not in the solution throws.
KivSavedIntervalI* savedIntervalOf(KivSolutionI* solution, const KivIntervalVar& interval) {
  return requireAs<KivSavedIntervalI>(solution, requireImpl(interval));
}

}  // namespace

KivInt KivSolution::getStartMin(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getStartMin();
}
KivInt KivSolution::getStartMax(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getStartMax();
}
KivInt KivSolution::getEndMin(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getEndMin();
}
KivInt KivSolution::getEndMax(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getEndMax();
}
// Throws in two further cases besides an empty handle: the interval is not in the solution, or its
// saved start is not bound.
KivInt KivSolution::getStart(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getStart();
}
KivInt KivSolution::getEnd(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->getEnd();
}
bool KivSolution::isPresent(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->isPresent();
}
bool KivSolution::isAbsent(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->isAbsent();
}
bool KivSolution::isMarked(const KivIntervalVar& interval) const {
  return savedIntervalOf(checked(), interval)->isMarked();
}
void KivSolution::mark(const KivIntervalVar& interval) const { savedIntervalOf(checked(), interval)->mark(); }
void KivSolution::unmark(const KivIntervalVar& interval) const { savedIntervalOf(checked(), interval)->unmark(); }
void KivSolution::setStoredParts(const KivIntervalVar& interval, KivInt bits) const {
  savedIntervalOf(checked(), interval)->setStoredParts(bits);
}

// Accepts any element derived from KivSavedSchedElementI, as the lookup casts to that base;
// another kind of element raises NotPresentException.
void KivSolution::setMask(const KivExtractable& extractable, KivInt mask) const {
  requireAs<KivSavedSchedElementI>(checked(), requireImpl(extractable))->setMask(mask);
}

// A sequence that is not saved gives null here instead of an exception; an empty handle still
// throws.
KivIntervalVarI* KivSolution::getFirst(const KivIntervalSequenceVar& sequence) const {
  auto* saved = findAs<KivSavedSequenceI>(checked(), requireImpl(sequence));
  return saved != nullptr ? static_cast<KivIntervalVarI*>(saved->getFirst()) : nullptr;
}

KivIntervalVarI* KivSolution::getLast(const KivIntervalSequenceVar& sequence) const {
  auto* saved = findAs<KivSavedSequenceI>(checked(), requireImpl(sequence));
  return saved != nullptr ? static_cast<KivIntervalVarI*>(saved->getLast()) : nullptr;
}

// The interval handle is passed on without requireImpl: an empty one reaches findNode as null and
// yields null.
KivIntervalVarI* KivSolution::getNext(const KivIntervalSequenceVar& sequence, const KivIntervalVar& interval) const {
  auto* saved = findAs<KivSavedSequenceI>(checked(), requireImpl(sequence));
  return saved != nullptr ? static_cast<KivIntervalVarI*>(saved->getNext(interval.getImpl())) : nullptr;
}

// Applies to schedules and sequences, which carry a precedence graph; it sets the element's mask
// as well as its nodes.
void KivSolution::setGraphValue(const KivExtractable& extractable, KivInt value) const {
  requireAs<KivSavedPrecedencesI>(checked(), requireImpl(extractable))->setGraphValue(value);
}

// Elements without a graph are passed over by the cast or by contract itself, and a graph with no
// marked node returns at once.
void KivSolution::contractAll() const {
  for (KivSolutionElementListI* node = checked()->getFirst(); node != nullptr; node = node->next)
    if (auto* saved = dynamic_cast<KivSavedPrecedencesI*>(node->element)) saved->contract();
}

KivMemoryManager KivSolution::getMemoryManager() const { return KivMemoryManager(checked()->getMemoryManagerImpl()); }
