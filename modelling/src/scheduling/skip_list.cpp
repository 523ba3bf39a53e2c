/*
 * Keeps nodes sorted by a double key between two sentinels, a head at minus infinity and a tail at
 * plus infinity. A search records the last smaller node of each level in insertPath_, and
 * insertion and removal then relink along that path. lastNodes_ holds the last node of each level,
 * which lets append work without a search. Removed nodes are kept in a free list, chained through
 * next[0], and go back to the allocator in releaseStorage.
 */
#include "kiv/scheduling/skip_list.h"

#include <limits>

#include "kiv/random.h"

namespace {
constexpr double skipListInfinity = std::numeric_limits<double>::infinity();
}  // namespace

KivSkipListI::KivSkipListI(KivGenAlloc* allocator, KivRandomBaseI* random, const char* name)
    : KivParameterI(allocator, name), allocator_(allocator), random_(random) {}

KivSkipListI::~KivSkipListI() { releaseStorage(); }

std::size_t KivSkipListI::nodeBytes() const { return sizeof(KivSkipNode); }

KivSkipNode* KivSkipListI::newNode(int sort, KivInt level) {
  auto* node = static_cast<KivSkipNode*>(allocator_->alloc(nodeBytes()));
  node->level = level;
  node->key = sort == 1 ? -skipListInfinity : sort == 2 ? skipListInfinity : 0.0;
  // The array has level + 1 entries and freeNode works out its size from node->level, so the level
  // must not change during the life of the node.
  node->next = static_cast<KivSkipNode**>(allocator_->alloc(sizeof(KivSkipNode*) * (level + 1)));
  for (KivInt i = 0; i <= level; ++i) node->next[i] = nullptr;
  node->prev = nullptr;
  return node;
}

void KivSkipListI::freeNode(KivSkipNode* node) {
  allocator_->free(node->next, sizeof(KivSkipNode*) * (node->level + 1));
  allocator_->free(node, nodeBytes());
}

KivSkipNode** KivSkipListI::newPath() {
  auto** path = static_cast<KivSkipNode**>(allocator_->alloc(sizeof(KivSkipNode*) * (maxLevel_ + 1)));
  for (KivInt i = 0; i <= maxLevel_; ++i) path[i] = head_;
  return path;
}

void KivSkipListI::init(KivInt maxLevel) {
  maxLevel_ = maxLevel;
  randomBits_ = random_->getInt(KivInt(1) << bitsPerDraw_);
  drawsLeft_ = bitsPerDraw_ / bitsPerLevel_;
  head_ = newNode(1, maxLevel + 1);
  tail_ = newNode(2, maxLevel + 1);
  for (KivInt i = 0; i <= maxLevel; ++i) {
    head_->next[i] = tail_;
    // The tail points to itself, so loops over next must stop at it; they would not meet a null
    // pointer.
    tail_->next[i] = tail_;
  }
  tail_->prev = head_;
  // Both paths are filled with head_, so the head must exist by now.
  insertPath_ = newPath();
  lastNodes_ = newPath();
}

KivInt KivSkipListI::randomLevel() {
  KivInt count = 0;
  for (;;) {
    // Each group of zero bits raises the level by one, so high nodes are rare. A draw serves
    // several groups before a new one is made.
    KivInt group = randomBits_ & levelMask_;
    randomBits_ >>= bitsPerLevel_;
    if (drawsLeft_-- == 1) {
      randomBits_ = random_->getInt(KivInt(1) << bitsPerDraw_);
      drawsLeft_ = bitsPerDraw_ / bitsPerLevel_;
    }
    if (group != 0) break;
    ++count;
  }
  KivInt level = count < maxLevel_ ? count : maxLevel_;
  // The height of the list grows by one level at a time: with currentLevel_ 2 and a count of 5 the
  // result is 3.
  if (level > currentLevel_) return ++currentLevel_;
  return level;
}

KivSkipNode* KivSkipListI::takeNode(double key) {
  KivSkipNode* node = freeNodes_;
  if (node != nullptr) {
    freeNodes_ = node->next[0];
    // A reused node keeps the level its pointer array was made for, and currentLevel_ must cover
    // that level or search would start below it.
    if (node->level > currentLevel_) currentLevel_ = node->level;
  } else {
    node = newNode(0, randomLevel());
  }
  node->key = key;
  return node;
}

// The key must be above those already in the list; this is not checked. insertPath_ is left alone,
// so insertAfterPath needs a new search afterwards.
KivSkipNode* KivSkipListI::append(double key) {
  KivSkipNode* node = takeNode(key);
  for (KivInt i = 0; i <= node->level; ++i) {
    lastNodes_[i]->next[i] = node;
    node->next[i] = tail_;
    lastNodes_[i] = node;
  }
  node->prev = tail_->prev;
  tail_->prev = node;
  return node;
}

KivSkipNode* KivSkipListI::search(double x) {
  KivSkipNode* node = head_;
  // These levels are empty, but the next new node may be one level higher than the list, and its
  // path entry must then be the head.
  for (KivInt i = maxLevel_; i > currentLevel_; --i) insertPath_[i] = head_;
  for (KivInt i = currentLevel_; i >= 0; --i) {
    while (node->next[i]->key < x) node = node->next[i];
    insertPath_[i] = node;
  }
  KivSkipNode* next = node->next[0];
  // With keys 10 and 20, a search for 15 returns the node at 10, one for 20 the node at 20 and one
  // for 5 the head.
  return next->key == x ? next : node;
}

// Expects insertPath_ from a search for this node's key, with no change to the list since;
// otherwise the key order would break.
void KivSkipListI::linkAfterPath(KivSkipNode* node) {
  for (KivInt i = 0; i <= node->level; ++i) {
    KivSkipNode* before = insertPath_[i];
    node->next[i] = before->next[i];
    before->next[i] = node;
    if (node->next[i] == tail_) lastNodes_[i] = node;
  }
  node->prev = insertPath_[0];
  node->next[0]->prev = node;
}

KivSkipNode* KivSkipListI::insertAfterPath(double key) {
  KivSkipNode* node = takeNode(key);
  linkAfterPath(node);
  return node;
}

void KivSkipListI::removeKey(double key) {
  KivSkipNode* node = search(key);
  if (node == head_ || node == tail_ || node->key != key) return;
  for (KivInt i = 0; i <= node->level; ++i) {
    // The path holds strictly smaller nodes, so at each level of the node this is its direct
    // predecessor.
    KivSkipNode* before = insertPath_[i];
    before->next[i] = node->next[i];
    if (lastNodes_[i] == node) lastNodes_[i] = before;
  }
  node->next[0]->prev = insertPath_[0];
  // Overwrites the link to the successor, so it has to follow the line that reads it.
  node->next[0] = freeNodes_;
  freeNodes_ = node;
}

// Removes the keys strictly between lo and hi. With 10, 20, 30 and 40, the call (10, 40) frees 20
// and 30.
void KivSkipListI::removeBetween(double lo, double hi) {
  // The last node at each level whose key is not above lo.
  KivSkipNode* node = head_;
  for (KivInt i = currentLevel_; i >= 0; --i) {
    while (node->next[i] != tail_ && node->next[i]->key <= lo) node = node->next[i];
    insertPath_[i] = node;
  }
  for (KivInt i = currentLevel_; i >= 1; --i) {
    KivSkipNode* after = insertPath_[i]->next[i];
    while (after->key < hi) after = after->next[i];
    insertPath_[i]->next[i] = after;
    if (after == tail_) lastNodes_[i] = insertPath_[i];
  }
  KivSkipNode* before = insertPath_[0];
  KivSkipNode* current = before->next[0];
  while (current->key < hi) {
    // Read first, because the free list reuses next[0].
    KivSkipNode* following = current->next[0];
    current->next[0] = freeNodes_;
    freeNodes_ = current;
    current = following;
  }
  before->next[0] = current;
  current->prev = before;
  if (current == tail_) lastNodes_[0] = before;
}

void KivSkipListI::clear() {
  KivSkipNode* node = head_->next[0];
  while (node != tail_) {
    KivSkipNode* following = node->next[0];
    node->next[0] = freeNodes_;
    freeNodes_ = node;
    node = following;
  }
  for (KivInt i = 0; i <= maxLevel_; ++i) {
    head_->next[i] = tail_;
    // The recorded nodes now sit in the free list, so both paths go back to the head.
    insertPath_[i] = head_;
    lastNodes_[i] = head_;
  }
  tail_->prev = head_;
  notifyUsers();
}

KivInt KivSkipListI::getSize() const {
  KivInt n = 0;
  for (KivSkipNode* node = head_->next[0]; node != tail_; node = node->next[0]) ++n;
  return n;
}

// Can be called twice: the first call clears allocator_, and the later one from the base
// destructor then returns at once.
void KivSkipListI::releaseStorage() {
  if (allocator_ == nullptr || head_ == nullptr) {
    allocator_ = nullptr;
    return;
  }
  for (KivSkipNode* node = head_; node != tail_;) {
    KivSkipNode* following = node->next[0];
    freeNode(node);
    node = following;
  }
  freeNode(tail_);
  while (freeNodes_ != nullptr) {
    KivSkipNode* following = freeNodes_->next[0];
    freeNode(freeNodes_);
    freeNodes_ = following;
  }
  allocator_->free(insertPath_, sizeof(KivSkipNode*) * (maxLevel_ + 1));
  allocator_->free(lastNodes_, sizeof(KivSkipNode*) * (maxLevel_ + 1));
  head_ = tail_ = nullptr;
  allocator_ = nullptr;
}
