// Models and their member lists.
#include "kiv/model.h"

#include <ostream>

#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/local_env.h"

// ---- KivExtractableList ----------------------------------------------------------------------------

void KivExtractableList::add(KivExtractableI* member) {
  if (env_ == nullptr) {
    if (member == nullptr) throw KivEmptyHandleException("Using empty handle.");
    env_ = member->getEnv();
  }
  // Nodes come from the list's own environment, so that they go back to the same one.
  Node* node = static_cast<Node*>(env_->alloc(sizeof(Node)));
  node->next = nullptr;
  node->member = member;
  reportOverwrite(tailLink_);
  reportOverwrite(&tailLink_);
  *tailLink_ = node;
  tailLink_ = &node->next;
}

void KivExtractableList::addArray(const KivExtractableArray& array) {
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (env_ == nullptr) env_ = array.getMemoryManager().getEnv();
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    if (KivExtractableI* member = array.getPointer(i)) add(member);
  }
}

bool KivExtractableList::remove(KivExtractableI* member) {
  for (Node** link = &first_; *link != nullptr; link = &(*link)->next) {
    Node* node = *link;
    if (node->member != member) continue;
    reportOverwrite(link);
    *link = node->next;
    if (tailLink_ == &node->next) {
      reportOverwrite(&tailLink_);
      tailLink_ = link;
    }
    freeNode(node);
    return true;
  }
  return false;
}

KivInt KivExtractableList::removeEnded() {
  KivInt removed = 0;
  Node** link = &first_;
  while (*link != nullptr) {
    Node* node = *link;
    if (node->member == nullptr || node->member->isEnded()) {
      reportOverwrite(link);
      *link = node->next;
      freeNode(node);
      ++removed;
    } else {
      link = &node->next;
    }
  }
  if (tailLink_ != link) {
    reportOverwrite(&tailLink_);
    tailLink_ = link;
  }
  return removed;
}

void KivExtractableList::clear() {
  Node* node = first_;
  first_ = nullptr;
  tailLink_ = &first_;
  while (node != nullptr) {
    Node* next = node->next;
    freeNode(node);
    node = next;
  }
}

KivInt KivExtractableList::getSize() const {
  KivInt n = 0;
  for (Node* node = first_; node != nullptr; node = node->next) ++n;
  return n;
}

void KivExtractableList::freeNode(Node* node) { env_->free(node, sizeof(Node)); }

void KivExtractableList::reportOverwrite(void* word) const {
  if (env_ != nullptr && env_->getLocalEnv() != nullptr) env_->getLocalEnv()->reportOverwrite(word);
}

// ---- KivModelI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivModelI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivModelI)

KivModelI::KivModelI(KivEnvI* env, const char* name) : KivExtractableI(env, name) {}

KivModelI::~KivModelI() { members_.clear(); }

namespace {

// A model holds members of its own environment only (its list lives there).
void checkMemberEnv(const KivModelI* model, const KivExtractableI* member) {
  if (member != nullptr && member->getEnv() != model->getEnv()) throw KivEnvironmentMismatch("Environment mismatch");
}

}  // namespace

KivExtractableI* KivModelI::add(KivExtractableI* extractable) {
  checkMemberEnv(this, extractable);
  members_.add(extractable);
  KivAddOneToModel change(this, extractable);
  notifyChange(&change);
  return extractable;
}

const KivExtractableArray& KivModelI::add(const KivExtractableArray& array) {
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (array.getSize() == 0) return array;
  for (KivInt i = 0; i < array.getSize(); ++i) checkMemberEnv(this, array.getPointer(i));
  members_.addArray(array);
  KivAddToModel change(this, array, 0);
  notifyChange(&change);
  return array;
}

void KivModelI::remove(KivExtractableI* extractable) {
  if (!members_.remove(extractable)) return;
  KivRemoveFromModel change(this, KivExtractableArray(KivEnv(env_), 1, KivExtractable(extractable)), 1);
  notifyChange(&change);
}

KivExtractableI* KivModelI::makeClone(KivEnvI* env) const {
  KivModelI* copy = new (env) KivModelI(env);
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next)
    copy->add(env->getCopy(node->member));
  return copy;
}

void KivModelI::endIfUsingMarked() { members_.removeEnded(); }

void KivModelI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(this, node->member);
  visitor->endVisit(this);
}

void KivModelI::display(std::ostream& os) const {
  os << "KivModel ";
  if (const char* name = getName())
    os << name;
  else
    os << "model" << id_;
  os << " = {";
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next) {
    os << "\n";
    if (node->member != nullptr) node->member->display(os);
  }
  os << "\n}\n";
}

bool KivModelI::isModel() const { return true; }

// ---- KivModel ------------------------------------------------------------------------------------

KivModel::KivModel(const KivEnv& env, const char* name) : KivExtractable(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  impl_ = new (env.getImpl()) KivModelI(env.getImpl(), name);
}

KivExtractable KivModel::add(const KivExtractable& extractable) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("trying to add to an empty handle KivModel");
  if (extractable.isEmpty()) throw KivEmptyHandleException("trying to add an empty handle extractable");
  getImpl()->add(extractable.getImpl());
  return extractable;
}

KivExtractableArray KivModel::add(const KivExtractableArray& array) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("trying to add 0 extractor handle");
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty KivExtractableArray handle.");
  getImpl()->add(array);
  return array;
}

void KivModel::remove(const KivExtractable& extractable) const {
  if (impl_ == nullptr || extractable.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  getImpl()->remove(extractable.getImpl());
}

void KivModel::expand(const KivExtractable& extractable) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Expanding to an empty KivModel handle.");
  if (extractable.isEmpty()) throw KivEmptyHandleException("trying to expand an empty extractable handle");
  extractable.getImpl()->expand(getImpl(), nullptr, nullptr);
}

KivModel::Iterator::Iterator(const KivModel& model)
    : node_(model.getImpl() != nullptr ? model.getImpl()->getMembers().getFirst() : nullptr) {}

KivModel::Iterator::Iterator(const KivModelI* model)
    : node_(model != nullptr ? model->getMembers().getFirst() : nullptr) {}
