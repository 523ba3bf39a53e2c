// An ordered list of double keys with random levels (one level in four reaches the next), between
// a head sentinel (key -infinity) and a tail sentinel (key +infinity). Segmented functions keep
// their segments in it. Nodes come from the list's allocator and are reused after removal.
#pragma once

#include <cstddef>

#include "kiv/scheduling/parameter.h"

class KivRandomBaseI;

struct KivSkipNode {
  KivInt level;
  double key;
  KivSkipNode** next;  // level + 1 successors
  KivSkipNode* prev;   // predecessor at level 0
};

class KivSkipListI : public KivParameterI {
public:
  KivSkipListI(KivGenAlloc* allocator, KivRandomBaseI* random, const char* name);
  // Releases the storage.
  ~KivSkipListI() override;

  // Makes the sentinels (level maxLevel + 1) and the paths; the list is empty.
  void init(KivInt maxLevel);
  // The level of a new node: the count of zero 2-bit groups drawn before a non-zero one, at most
  // the max level, and at most one above the current level (which it then raises).
  KivInt randomLevel();

  // Appends a node after the last one (its key must not be below the last key).
  KivSkipNode* append(double key);
  // The node with key x, or else the last node whose key is below x (the head below every node).
  // Records, per level, the last node whose key is below x.
  KivSkipNode* search(double x);
  // Inserts a node with the key after the nodes recorded by the last search (for the same key).
  KivSkipNode* insertAfterPath(double key);
  // Removes the node with exactly this key (nothing when there is none).
  void removeKey(double key);
  // Removes every node whose key lies strictly between lo and hi.
  void removeBetween(double lo, double hi);
  // Empties the list (nodes kept for reuse) and notifies the users.
  void clear();
  // Gives every node and path back to the allocator; the allocator becomes null.
  void releaseStorage();

  KivSkipNode* getHead() const { return head_; }
  KivSkipNode* getTail() const { return tail_; }
  // The last node before the tail (the head when the list is empty).
  KivSkipNode* getLast() const { return tail_->prev; }
  KivInt getCurrentLevel() const { return currentLevel_; }
  KivInt getMaxLevel() const { return maxLevel_; }
  KivInt getSize() const;

protected:
  // A node record of the given level; sort 1 gives the key -infinity, 2 +infinity, 0 leaves it.
  virtual KivSkipNode* newNode(int sort, KivInt level);
  // Gives a node record (with its successor array) back to the allocator.
  virtual void freeNode(KivSkipNode* node);
  // The byte size of a node record of this list.
  virtual std::size_t nodeBytes() const;

private:
  KivSkipNode* takeNode(double key);
  void linkAfterPath(KivSkipNode* node);
  KivSkipNode** newPath();

  KivGenAlloc* allocator_;
  KivInt currentLevel_ = 0;
  KivSkipNode* head_ = nullptr;
  KivSkipNode* tail_ = nullptr;
  KivSkipNode* freeNodes_ = nullptr;
  KivSkipNode** insertPath_ = nullptr;
  KivSkipNode** lastNodes_ = nullptr;
  KivInt randomBits_ = 0;
  KivInt drawsLeft_ = 0;
  KivInt bitsPerDraw_ = 31;
  KivInt maxLevel_ = 0;
  KivInt bitsPerLevel_ = 2;
  KivInt levelMask_ = 3;
  KivRandomBaseI* random_;
};
