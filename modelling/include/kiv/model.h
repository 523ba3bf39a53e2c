// Models: ordered lists of extractables that an algorithm extracts as a whole.
#pragma once

#include <iosfwd>

#include "kiv/extractable.h"
#include "kiv/types.h"

class KivEnv;
class KivEnvI;

// Singly linked member list of models (and of conjunctions and generators). Keeps insertion order
// and accepts duplicates; members are not owned. Nodes come from and go back to the list's
// environment, which is set from the first member added. While a local environment is installed,
// appending and removing first report each link word they overwrite to it.
//
// A long list whose ended members a sweep of few marks dropped (removeEnded) keeps, from then on,
// an index from each member to its nodes, so that the recycle bin's later sweeps find the nodes of
// the objects they marked without walking the list; the nodes go in list order, with the same
// reports.
class KivExtractableList {
public:
  struct Node {
    Node* next;
    KivExtractableI* member;
  };

  KivExtractableList() = default;
  ~KivExtractableList();
  KivExtractableList(const KivExtractableList&) = delete;
  KivExtractableList& operator=(const KivExtractableList&) = delete;

  // Appends a member.
  void add(KivExtractableI* member);
  // Appends every non-null element; KivEmptyHandleException "Using empty handle." on an empty handle.
  void addArray(const KivExtractableArray& array);
  // Unlinks the first node holding the member; returns whether there was one.
  bool remove(KivExtractableI* member);
  // Unlinks every node whose member is null or ended; returns how many went. During the recycle
  // bin's sweep, an indexed list looks only at the objects marked since it last looked.
  KivInt removeEnded();
  // Gives every node back; the list is empty afterwards.
  void clear();

  KivEnvI* getEnv() const { return env_; }
  Node* getFirst() const { return first_; }
  bool isEmpty() const { return first_ == nullptr; }
  KivInt getSize() const;
  // Whether the list keeps its index of members (for the tests).
  bool isIndexed() const { return index_ != nullptr; }
  // The model whose members these are (the recycle bin's index of users is told of each one).
  void setHolder(KivExtractableI* holder) { holder_ = holder; }

  // Lists shorter than this are always walked.
  static constexpr KivInt IndexedLength = 16;

private:
  struct Index;
  struct Entry;

  void freeNode(Node* node);
  // Unlinks the node of an entry, with its report; the entry goes, the node is freed. Returns the
  // link that held the node.
  Node** unlinkIndexed(Entry* entry);
  // The walk of removeEnded (keeping the index, if any); `kept` counts the remaining nodes.
  KivInt removeEndedWalking(KivInt& kept);
  // Unlinks the nodes of the marks from `from` on, in list order.
  KivInt removeMarked(const KivExtractableArray& marks, KivInt from);
  void makeIndex();
  void dropIndex();
  void indexAppended(Node* node, Node* previous);
  Entry* entryOf(const Node* node) const;
  void dropEntry(Entry* entry);
  // Whether the index may be used now (none while a local environment is installed: it may
  // restore the words it was told about).
  bool indexUsable();
  // Tells an installed local environment that the link word is about to be overwritten.
  void reportOverwrite(void* word) const;

  KivEnvI* env_ = nullptr;
  Node* first_ = nullptr;
  // The link the next append writes: &first_ while the list is empty, else the last node's next.
  Node** tailLink_ = &first_;
  Index* index_ = nullptr;
  KivExtractableI* holder_ = nullptr;
  // A member of another environment was added: the list is always walked.
  bool foreign_ = false;
};

class KivModelI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivModelI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivModelI(KivEnvI* env, const char* name = nullptr);
  // Empties the list (no change records; members are not ended).
  ~KivModelI() override;

  // Appends the extractable and sends a KivAddOneToModel; returns the extractable.
  KivExtractableI* add(KivExtractableI* extractable);
  // Appends every non-null element and sends one KivAddToModel; nothing at all for an empty array.
  const KivExtractableArray& add(const KivExtractableArray& array);
  // Unlinks the first occurrence and sends a KivRemoveFromModel; nothing when not a member.
  void remove(KivExtractableI* extractable);

  const KivExtractableList& getMembers() const { return members_; }
  KivExtractableList& getMembers() { return members_; }

  // A new unnamed model in the target environment holding the copies of the members, in order.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Drops ended members (without change records); a model never ends itself.
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivModel " name (or "model" and the id) " = {", each member on its own line, then "}".
  void display(std::ostream& os) const override;
  bool isModel() const override;

private:
  KivExtractableList members_;
};

// Handle of a model.
class KivModel : public KivExtractable {
public:
  KivModel(KivModelI* impl = nullptr) : KivExtractable(impl) {}
  // A new empty model in the environment (named silently when a name is given).
  explicit KivModel(const KivEnv& env, const char* name = nullptr);

  KivModelI* getImpl() const { return static_cast<KivModelI*>(impl_); }

  // KivEmptyHandleException "trying to add to an empty handle KivModel" /
  // "trying to add an empty handle extractable".
  KivExtractable add(const KivExtractable& extractable) const;
  // KivEmptyHandleException "trying to add 0 extractor handle" /
  // "Using empty KivExtractableArray handle.".
  KivExtractableArray add(const KivExtractableArray& array) const;
  // Removes the first occurrence of the extractable; KivEmptyHandleException on an empty handle.
  void remove(const KivExtractable& extractable) const;
  // KivEmptyHandleException "Expanding to an empty KivModel handle." /
  // "trying to expand an empty extractable handle".
  void expand(const KivExtractable& extractable) const;

  // Walks the members of a model in list order.
  class Iterator {
  public:
    explicit Iterator(const KivModel& model);
    explicit Iterator(const KivModelI* model);
    bool ok() const { return node_ != nullptr; }
    explicit operator bool() const { return ok(); }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    KivExtractable operator*() const { return KivExtractable(node_->member); }
    KivExtractableI* getPointer() const { return node_->member; }

  private:
    const KivExtractableList::Node* node_;
  };
};
