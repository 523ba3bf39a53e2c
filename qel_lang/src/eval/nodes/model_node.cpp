/*
 * Keeps a model's member nodes in a singly linked list, walked in the order they were appended,
 * and reuses removed cells through a free list before asking the evaluator for memory.
 */
#include "model_node.h"

#include "kiv/adv_model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalModelI, KivEvalExprI)

void KivEvalModelI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivEvalNodeCell* cell = first_; cell != nullptr; cell = cell->next)
    visitor->visitChild(this, static_cast<KivEvalExprI*>(cell->item));
}

void KivEvalModelI::appendNode(KivEvalExprI* node) {
  KivEvalNodeCell* cell = free_;
  if (cell != nullptr)
    free_ = cell->next;
  else
    cell = static_cast<KivEvalNodeCell*>(evaluator_->allocateNodeMemory(sizeof(KivEvalNodeCell)));
  cell->next = nullptr;
  cell->item = node;
  *last_ = cell;
  last_ = &cell->next;
}

void KivEvalModelI::removeNode(KivEvalExprI* node) {
  for (KivEvalNodeCell** link = &first_; *link != nullptr; link = &(*link)->next) {
    KivEvalNodeCell* cell = *link;
    if (cell->item != node) continue;
    *link = cell->next;
    // last_ points at the link the next append writes. When the tail cell goes, it must step back
    // to the link that led to that cell, or the next append would write into a freed cell.
    if (last_ == &cell->next) last_ = link;
    cell->next = free_;
    free_ = cell;
    return;
  }
}

KivInt KivEvalModelI::getNodeCount() const {
  KivInt n = 0;
  for (KivEvalNodeCell* cell = first_; cell != nullptr; cell = cell->next) ++n;
  return n;
}
