// The precedence graph that a saved schedule or a saved sequence keeps: one node per interval
// (found by the interval's id), arcs between them with a kind, and the contraction that removes
// marked intervals from the order while keeping the order they implied. Nodes and arcs are taken
// from blocks and recycled through free stacks, so that storing and emptying a graph again
// allocates nothing once the blocks exist.
#pragma once

#include "kiv/env_hash_table.h"
#include "kiv/scheduling/ptr_stack.h"
#include "kiv/types.h"

class KivExtractableI;
class KivGenAlloc;

class KivSavedPrecGraphI {
public:
  // Arc kinds: bits 0 and 1 classify the precedence, bit 2 marks an immediate successor in a
  // sequence, bit 3 an arc added by the contraction.
  enum : KivInt { NextArc = 4, ContractedArc = 8 };
  // The value word of a new node.
  static constexpr KivInt DefaultValue = 4095;

  struct ArcI;
  struct NodeI {
    KivPtrStack inArcs{nullptr, 0};
    KivPtrStack outArcs{nullptr, 0};
    KivExtractableI* interval = nullptr;
    // Used while a graph is copied: the corresponding node of the copy.
    NodeI* link = nullptr;
    // Bits 28-31 and above are the contraction's; bit 31 and all higher bits set: marked.
    KivInt value = DefaultValue;

    KivInt getInArcCount() const { return inArcs.getSize(); }
    KivInt getOutArcCount() const { return outArcs.getSize(); }
    ArcI* getInArc(KivInt i) const { return static_cast<ArcI*>(inArcs.get(i)); }
    ArcI* getOutArc(KivInt i) const { return static_cast<ArcI*>(outArcs.get(i)); }
    bool isMarked() const { return (value >> 31) == -1; }
  };
  struct ArcI {
    NodeI* source;
    NodeI* target;
    KivInt kind;
  };
  using NodeTable = KivEnvHashTable<KivInt, NodeI*>;

  // An empty graph whose node table has 31 buckets.
  explicit KivSavedPrecGraphI(KivGenAlloc* allocator);
  // Empties the graph and gives every block and stack back.
  ~KivSavedPrecGraphI();
  KivSavedPrecGraphI(const KivSavedPrecGraphI&) = delete;
  KivSavedPrecGraphI& operator=(const KivSavedPrecGraphI&) = delete;

  // Thomas Wang's 32-bit hash of the low 32 bits of the key, modulo n.
  static KivInt HashId(KivInt key, KivInt n);

  KivGenAlloc* getAllocator() const { return allocator_; }
  const NodeTable& getNodeTable() const { return *table_; }
  KivInt getNodeCount() const { return nodes_.getSize(); }
  NodeI* getNodeAt(KivInt i) const { return static_cast<NodeI*>(nodes_.get(i)); }
  bool isEmpty() const { return nodes_.getSize() == 0; }
  KivInt getMarkedCount() const { return marked_.getSize(); }

  // The node of the interval, or null.
  NodeI* findNode(const KivExtractableI* interval) const;
  // The node of the interval, made (and entered in the table) when absent.
  NodeI* getNode(KivExtractableI* interval);
  // A new arc from source to target.
  ArcI* addArc(NodeI* source, NodeI* target, KivInt kind);
  // Whether source has an out-arc to target of that kind.
  static bool HasArc(const NodeI* source, const NodeI* target, KivInt kind);
  // Marks the node and puts it on the marked list (nothing when it is marked already).
  void mark(NodeI* node);
  // Every node and arc goes back to the free stacks; the table and the lists become empty.
  void clear();
  // This graph becomes a copy of the other (nodes in the other's order, same values and arcs).
  void copyFrom(const KivSavedPrecGraphI& other);
  // Removes the marked intervals from the precedence order: for every unmarked node u and every
  // path u -> marked ... marked -> y, an arc u -> y of kind (class bits) | 8 is added. The marked
  // nodes keep their own arcs and are unmarked afterwards. Nothing when no node is marked.
  void contract();

private:
  void ensureFreeNodes(KivInt n);
  void ensureFreeArcs(KivInt n);
  NodeI* takeNode(KivExtractableI* interval, KivInt inReserve, KivInt outReserve);
  void closure(NodeI* u, KivInt arcClass);
  void clearContractionBits();

  KivGenAlloc* allocator_;
  NodeTable* table_;
  KivPtrStack nodes_;
  KivPtrStack marked_;
  KivPtrStack touched_;
  KivPtrStack search_;
  KivPtrStack freeNodes_;
  KivPtrStack freeArcs_;
  // Pairs: block, number of objects in it; node blocks are told from arc blocks by a flag in the
  // count's sign (negative for node blocks).
  KivPtrStack blocks_;
};
