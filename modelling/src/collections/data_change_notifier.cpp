/*
 * Keeps a linked list of listeners and calls dataChanged() on them when data changes. Removing a
 * listener empties its nodes, and freeEmptied() then unlinks them. That second step waits while
 * walks_ is not zero, so a node in use keeps its next pointer.
 */
#include "kiv/data_change_notifier.h"

#include <new>

#include "kiv/env.h"

KIV_RTTI_DEFINE(KivDataChangeListenerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivDataChangeNotifierI, KivRttiEnvObjectI)

KivDataChangeListenerI::~KivDataChangeListenerI() = default;

KivDataChangeNotifierI::~KivDataChangeNotifierI() {
  // While the environment ends it releases its memory in bulk.
  if (!env_ || env_->isEnding()) return;
  Node* node = listeners_;
  while (node) {
    Node* next = node->next;
    env_->free(node, sizeof(Node));
    node = next;
  }
  listeners_ = nullptr;
}

void KivDataChangeNotifierI::addListener(KivDataChangeListenerI* listener) {
  void* place = env_->alloc(sizeof(Node));
  // New nodes go to the front. A listener added twice has two nodes, and one removal empties both.
  listeners_ = ::new (place) Node{listener, listeners_};
}

void KivDataChangeNotifierI::removeListener(KivDataChangeListenerI* listener) {
  if (listener == nullptr) return;
  for (Node* node = listeners_; node; node = node->next)
    if (node->listener == listener) node->listener = nullptr;
  if (walks_ == 0) freeEmptied();
}

void KivDataChangeNotifierI::freeEmptied() {
  // link points at the pointer that leads to the node, so the head needs no special case.
  Node** link = &listeners_;
  while (*link) {
    Node* node = *link;
    if (node->listener == nullptr) {
      *link = node->next;
      env_->free(node, sizeof(Node));
    } else {
      link = &node->next;
    }
  }
}

void KivDataChangeNotifierI::notifyChange() {
  forEachListener([](KivDataChangeListenerI* listener) { listener->dataChanged(); });
}

KivInt KivDataChangeNotifierI::getListenerCount() const {
  KivInt count = 0;
  for (Node* node = listeners_; node; node = node->next)
    if (node->listener != nullptr) ++count;
  return count;
}
