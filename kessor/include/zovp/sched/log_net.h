// The logical network of presence literals: which literals are equivalent, which imply one another
// and which are fixed. Equivalent literals share a class; a class and its negation are a pair of
// parts; implications between classes are kept transitively closed, at most one link per pair of
// classes, so that the relation of two literals is answered in constant time.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/containers.h"

class ZovsLogNetI;
struct ZovsLogNetLiteral;

// How the network sees the objects of its literals.
class ZovsLiteralInterfaceI {
public:
  virtual ~ZovsLiteralInterfaceI();
  virtual bool getValue(void* object) const = 0;
  virtual bool isFixed(void* object) const = 0;
  virtual void setValue(void* object, bool value) = 0;
  // Runs the demon when the object's value becomes fixed.
  virtual void whenValue(void* object, ZovKSRDemonI* demon) = 0;
  virtual void display(std::ostream& os, void* object) const;
  // The object is the cause of a coming failure.
  virtual void explainFailure(void*) {}
  ZovDemonList demons{};
  void* firstObject = nullptr;
  void* secondObject = nullptr;
};

// One side of a class: the statement that every literal of the class is true (or, for its
// complement, false).
struct ZovsLitEqPart {
  enum Flags : std::uint64_t { True = 0x1, False = 0x2, Dead = 0x4 };
  ZovRevPtrStack links;     // implication links with this part at either end
  ZovRevPtrStack literals;  // literal nodes of the class on this side
  std::int64_t id;
  ZovsLitEqPart* complement;
  ZovsLitEqPart* representative;
  std::uint64_t flags;
  std::int64_t livePosition;
};

// first implies second; dead once an end was dropped.
struct ZovsImplLink {
  ZovsLitEqPart* first;
  ZovsLitEqPart* second;
  std::int64_t idA;
  std::int64_t idB;
  std::int64_t dead;
};

// A watch between two literals: its demons run whenever the relation of the two may have changed.
struct ZovsLiteralLink {
  ZovsLogNetLiteral* a;
  ZovsLogNetLiteral* b;
  ZovDemonList demons;
  std::int64_t queued;
};

struct ZovsLogNetLiteral {
  std::int64_t index;
  void* object;
  ZovsLiteralInterfaceI* interface;
  ZovsLitEqPart* part;
  ZovRevPtrStack links;  // literal links
};

class ZovsLogNetEvtHI : public ZovKSREventHandlerI {
public:
  ZovsLogNetEvtHI(ZovManagerI* manager, ZovsLogNetI* network)
      : ZovKSREventHandlerI(manager, nullptr), network_(network) {}
  void processEvents() override;
  void display(std::ostream& os) const override;

private:
  ZovsLogNetI* network_;
};

class ZovsLogNetI {
public:
  // Relation codes of getRelation.
  enum Code : int {
    None = 0,
    BImpliesA = 1,
    AtMostOne = 3,
    AtLeastOne = 5,
    AImpliesB = 7,
    Opposite = 11,
    Equivalent = 15,
    BTrue = 17,
    BFalse = 19,
    AFalse = 21,
    ATrue = 23,
    BothFalse = 25,
    ATrueBFalse = 27,
    AFalseBTrue = 29,
    BothTrue = 31
  };
  ZovsLogNetI(ZovManagerI* manager, std::int64_t n);
  std::int64_t createLiteral(void* object, ZovsLiteralInterfaceI* interface);
  // The object's literal node, made when missing: in the given part (an existing node is made
  // equivalent to it), else in a new class, or in the constant true or false class when the object
  // is fixed.
  ZovsLogNetLiteral* getLiteralNode(void* object, ZovsLiteralInterfaceI* interface, ZovsLitEqPart* part);
  void linkEquivalent(std::int64_t a, std::int64_t b, bool same);
  void addImplication(std::int64_t a, std::int64_t b, bool polarityA, bool polarityB);
  void fixLiteral(std::int64_t a, bool value);
  int getRelation(std::int64_t a, std::int64_t b) const;
  void watchRelation(std::int64_t a, std::int64_t b, ZovKSRDemonI* demon);
  // The demon watches the relation of two distinct literals, unless both are fixed.
  void addPairDemon(std::int64_t a, std::int64_t b, ZovKSRDemonI* demon);
  ZovsLitEqPart* getPart(void* object) const;
  ZovsLitEqPart* getRoot(std::int64_t literal) const;
  void start();
  bool isDeferred() const { return deferred_ != 0; }
  std::int64_t getLiteralCount() const { return literals_.size(); }
  // Parts merged away or fixed and absorbed, which new literals take before a new pair is made.
  std::int64_t getDeadPartCount() const { return deadParts_.size(); }
  ZovsLitEqPart* getDeadPart(std::int64_t i) const { return static_cast<ZovsLitEqPart*>(deadParts_[i]); }
  ZovsLogNetLiteral* getLiteral(std::int64_t i) const { return static_cast<ZovsLogNetLiteral*>(literals_[i]); }
  // The network's own text, "<ZovsLogNetI>".
  void display(std::ostream& os) const;
  void displayPart(std::ostream& os, const ZovsLitEqPart* part) const;
  void displayLiteral(std::ostream& os, const ZovsLogNetLiteral* node) const;
  void displayLink(std::ostream& os, const ZovsLiteralLink* link) const;

  // --- iteration for the search
  // The objects of a root part that is not fixed, seen through the given interface.
  template <class F>
  void forEachObject(const ZovsLitEqPart* part, const ZovsLiteralInterfaceI* interface, F f) const {
    if (part->representative != part || fixed(part)) return;
    for (std::int64_t i = 0; i < part->literals.size(); ++i) {
      auto* node = static_cast<ZovsLogNetLiteral*>(part->literals[i]);
      if (node->interface == interface) f(node->object);
    }
  }
  // The parts related to a root part that is not fixed, with the relation code of the part to each:
  // for each live link of the part the linked part then its complement; the part's complement
  // (code 11); then for each live link of the complement the linked part and its complement.
  template <class F>
  void forEachRelation(ZovsLitEqPart* part, F f) const {
    if (part->representative != part || fixed(part)) return;
    auto side = [&](ZovsLitEqPart* end) {
      for (std::int64_t i = 0; i < end->links.size(); ++i) {
        auto* link = static_cast<ZovsImplLink*>(end->links[i]);
        if (link->dead) continue;
        ZovsLitEqPart* other = link->first == end ? link->second : link->first;
        f(other, linkCode(part, other));
        f(other->complement, linkCode(part, other->complement));
      }
    };
    side(part);
    f(part->complement, static_cast<int>(Opposite));
    side(part->complement);
  }
  // Index form over the live parts: position 2k is the k-th listed part, 2k + 1 its complement.
  // The objects of the interface whose literals share the class of the literal or of its negation
  // (their values are bound to the literal's: either value of it decides them), the literal's own
  // object excepted; nothing for an unknown index or a fixed class.
  template <class F>
  void forEachBoundObject(std::int64_t literal, const ZovsLiteralInterfaceI* interface, F f) const {
    if (!valid(literal)) return;
    const ZovsLogNetLiteral* node = getLiteral(literal);
    if (!node || !node->part) return;
    ZovsLitEqPart* p = root(node->part);
    auto other = [&](void* object) {
      if (object != node->object) f(object);
    };
    forEachObject(p, interface, other);
    forEachObject(p->complement, interface, other);
  }
  std::int64_t getLivePartPositions() const { return 2 * liveParts_.size(); }
  ZovsLitEqPart* getLivePartAt(std::int64_t position) const {
    auto* p = static_cast<ZovsLitEqPart*>(liveParts_[position / 2]);
    return (position % 2) ? p->complement : p;
  }
  void release();
  // The event handler's propagation.
  void propagate();
  ZovManagerI* getManager() const { return manager_; }
  // Fixes the class of x true (the exec-value demon's entry).
  void fixPart(ZovsLitEqPart* x);

private:
  struct Request {
    void* a;
    void* b;
    std::int64_t kind;  // 0 fixing / implication, 1 literal / equivalence
  };
  static ZovsLitEqPart* root(ZovsLitEqPart* p) {
    while (p->representative != p) p = p->representative;
    return p;
  }
  bool valid(std::int64_t i) const { return i >= 0 && i < literals_.size(); }
  ZovsLitEqPart* newPair(std::int64_t id);
  bool fixed(const ZovsLitEqPart* p) const { return (p->flags & (ZovsLitEqPart::True | ZovsLitEqPart::False)) != 0; }
  int linkCode(const ZovsLitEqPart* p, const ZovsLitEqPart* q) const;
  ZovsImplLink* findLink(const ZovsLitEqPart* p, const ZovsLitEqPart* q) const;
  bool trivialEquivalence(ZovsLitEqPart* p, ZovsLitEqPart* q);
  bool trivialImplication(ZovsLitEqPart* p, ZovsLitEqPart* q);
  [[noreturn]] void contradiction(ZovsLitEqPart* p, ZovsLitEqPart* q);
  bool deferring() const;
  void enqueue(int queue, void* a, void* b);
  void pushHandler();
  void resetQueuesIfStale();
  void dropUndonePending();
  void clearQueues();
  void processFixing(ZovsLitEqPart* p);
  void processEquivalence(ZovsLitEqPart* p, ZovsLitEqPart* q);
  void processImplication(ZovsLitEqPart* p, ZovsLitEqPart* q);
  void processLiteral(ZovsLogNetLiteral* node);
  void runLiteralLink(ZovsLiteralLink* link);
  void queueLiteralLinks(ZovsLitEqPart* p, const ZovsLitEqPart* other);
  void addLink(ZovsLitEqPart* p, ZovsLitEqPart* q);
  void dropLinks(ZovsLitEqPart* p);
  void leaveLiveList(ZovsLitEqPart* p);
  // The last dead part with its complement, made fresh (its id kept), or null.
  ZovsLitEqPart* takeDeadPart();
  void requestImplication(ZovsLitEqPart* p, ZovsLitEqPart* q);
  void requestEquivalence(ZovsLitEqPart* p, ZovsLitEqPart* q);
  template <class F>
  void forLiveLinks(ZovsLitEqPart* p, F f);
  void dropScratch(std::int64_t base);
  // Requests the implications held as pairs in the scratch stack from base on, then drops them.
  void requestScratchImplications(std::int64_t base);

  ZovManagerI* manager_;
  ZovAllocator* persistent_;
  std::uint64_t queueStamp_;
  ZovKSRHashTable* linkTable_;
  ZovKSRHashTable* literalLinkTable_;
  ZovKSRHashTable* objectTable_;
  ZovRevPtrStack literals_;
  ZovRevPtrStack liveParts_;
  ZovRevPtrStack deadParts_;
  ZovsLitEqPart* true_;
  // queues: 0 literal nodes, 1 fixings, 2 equivalences, 3 implications, 4 literal links, 5 dead parts
  static constexpr int QueueCount = 6;
  ZovsPtrStack queues_[QueueCount];
  std::int64_t heads_[QueueCount] = {0, 0, 0, 0, 0, 0};
  // A literal link is in queue 4 while its mark equals this count, which rises whenever the queues
  // are emptied: emptying them never touches the links, some of which a backtrack may have freed.
  std::int64_t queueGeneration_ = 0;
  // The links and requests a processing step collects before it acts on them (the step may fail,
  // so nothing it holds may need destruction).
  ZovsPtrStack scratch_;
  ZovsLogNetEvtHI handler_;
  std::int64_t deferred_ = 1;
  // The requests made before the start, in order. The start does not consume them: a backtrack
  // over it defers the network again, and the next start replays them. Their count is reversible,
  // so that requests made at a level since undone are dropped.
  ZovsPtrStack pending_;
  std::int64_t pendingCount_ = 0;
  std::int64_t nextId_ = 0;
};

// Fixes the class of a literal node when its object becomes fixed.
class ZovImplGraphSetExecValueDemonI : public ZovKSRDemonI {
public:
  ZovImplGraphSetExecValueDemonI(ZovManagerI* manager, ZovsLogNetI* network, ZovsLogNetLiteral* node)
      : ZovKSRDemonI(manager), network_(network), node_(node) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsLogNetI* network_;
  ZovsLogNetLiteral* node_;
};
