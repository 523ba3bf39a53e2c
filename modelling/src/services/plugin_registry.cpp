/*
 * Files plug-ins and add-ons under names, attaches each add-on to the plug-ins of its name, and
 * passes model changes on to the plug-ins that asked for them. Plug-ins and add-ons are chained
 * through links inside the objects themselves, while notified plug-ins hang on separate nodes.
 * Clearing the registry deletes the filed plug-ins and add-ons but only the nodes of notified
 * ones. The functions that add or remove hold the environment mutex while they change the lists.
 */
#include <cstring>

#include "kiv/attached_algorithm.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/mutex.h"
#include "kiv/plugin.h"
#include "kiv/scope_guard.h"

// ---- plug-in classes ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivPlugIn, KivRtti)
KivPlugIn::~KivPlugIn() = default;

KIV_RTTI_DEFINE(KivNotifiedPlugIn, KivPlugIn)
KivNotifiedPlugIn::~KivNotifiedPlugIn() = default;
// Does nothing by default, so only plug-ins that keep a reference to an algorithm need to override
// it.
void KivNotifiedPlugIn::algorithmRemoved(KivAlgorithmI*) {}

KIV_RTTI_DEFINE(KivPlugInAddon, KivRtti)
KivPlugInAddon::~KivPlugInAddon() = default;

KivBaseDeleterI::~KivBaseDeleterI() = default;

// ---- registry -----------------------------------------------------------------------------------

KivPlugInRegistry::~KivPlugInRegistry() { clear(); }

KivPlugInRegistry::Entry* KivPlugInRegistry::findEntry(const char* name) const {
  // A null name matches nothing, so the lookup functions answer as for an unknown name, while
  // findOrMakeEntry throws.
  if (name == nullptr) return nullptr;
  for (Entry* e = entries_; e != nullptr; e = e->next)
    if (std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

KivPlugInRegistry::Entry* KivPlugInRegistry::findOrMakeEntry(const char* name) {
  if (name == nullptr) throw KivWrongUsage("KivPlugInRegistry: null plug-in name");
  Entry* entry = findEntry(name);
  if (entry != nullptr) return entry;
  char* copy = env_->copyString(name);
  {
    // If allocating the entry throws, the copied name belongs to no entry yet and would be lost
    // without this guard.
    KivOnUnwind freeCopy([&] { env_->freeString(copy); });
    entry = static_cast<Entry*>(env_->alloc(sizeof(Entry)));
  }
  entry->name = copy;
  entry->plugIns = nullptr;
  entry->addOns = nullptr;
  entry->next = entries_;
  entries_ = entry;
  return entry;
}

// The registry becomes the owner: a plug-in still filed when it is cleared is deleted there. The
// link sits inside the plug-in, so it can be in one list at a time.
void KivPlugInRegistry::addPlugIn(KivPlugIn* plugIn, const char* name) {
  if (plugIn == nullptr) throw KivWrongUsage("KivPlugInRegistry::addPlugIn: null plug-in");
  KivEnvMutexLock lock(env_->mutex);
  Entry* entry = findOrMakeEntry(name);
  plugIn->nextPlugIn_ = entry->plugIns;
  entry->plugIns = plugIn;
  // Attaches the add-ons that came first. Together with the loop in addAddOn this makes the order
  // of filing irrelevant: whichever of the two comes second triggers the attaching.
  for (KivPlugInAddon* a = entry->addOns; a != nullptr; a = a->nextAddOn_) a->attachTo(plugIn);
}

void KivPlugInRegistry::addAddOn(KivPlugInAddon* addOn, const char* name) {
  if (addOn == nullptr) throw KivWrongUsage("KivPlugInRegistry::addAddOn: null add-on");
  KivEnvMutexLock lock(env_->mutex);
  Entry* entry = findOrMakeEntry(name);
  addOn->nextAddOn_ = entry->addOns;
  entry->addOns = addOn;
  // Reaches only the plug-ins already filed; later ones are attached by addPlugIn.
  for (KivPlugIn* p = entry->plugIns; p != nullptr; p = p->nextPlugIn_) addOn->attachTo(p);
}

// Takes the plug-in out without deleting it, so it belongs to the caller again.
void KivPlugInRegistry::removePlugIn(KivPlugIn* plugIn, const char* name) {
  KivEnvMutexLock lock(env_->mutex);
  Entry* entry = findEntry(name);
  if (entry == nullptr) throw KivWrongUsage("KivPlugInRegistry::removePlugIn: no plug-in filed under this name");
  for (KivPlugInAddon* a = entry->addOns; a != nullptr; a = a->nextAddOn_) a->detachFrom(plugIn);
  for (KivPlugIn** link = &entry->plugIns; *link != nullptr; link = &(*link)->nextPlugIn_) {
    if (*link == plugIn) {
      *link = plugIn->nextPlugIn_;
      // The link is cleared so that the plug-in carries no pointer into a list it has left.
      plugIn->nextPlugIn_ = nullptr;
      break;
    }
  }
}

// Compares type tokens directly and does not walk up the base classes.
bool KivPlugInRegistry::hasAddOnOfType(KivTypeToken token, const char* name) const {
  const Entry* entry = findEntry(name);
  if (entry == nullptr) return false;
  for (const KivPlugInAddon* a = entry->addOns; a != nullptr; a = a->nextAddOn_)
    if (a->getTypeInfo() == token) return true;
  return false;
}

// Returns the head of the chain, newest first. Null means either an unknown name or one with no
// plug-ins.
KivPlugIn* KivPlugInRegistry::getPlugIns(const char* name) const {
  const Entry* entry = findEntry(name);
  return entry != nullptr ? entry->plugIns : nullptr;
}

KivPlugInAddon* KivPlugInRegistry::getAddOns(const char* name) const {
  const Entry* entry = findEntry(name);
  return entry != nullptr ? entry->addOns : nullptr;
}

void KivPlugInRegistry::addNotified(KivNotifiedPlugIn* plugIn) {
  if (plugIn == nullptr) throw KivWrongUsage("KivPlugInRegistry::addNotified: null plug-in");
  KivEnvMutexLock lock(env_->mutex);
  NotifiedNode* node = static_cast<NotifiedNode*>(env_->alloc(sizeof(NotifiedNode)));
  node->plugIn = plugIn;
  // The node goes to the front, so a plug-in added during a broadcast is not reached by the walk
  // in progress. Adding a plug-in twice makes two nodes, and it is then notified twice.
  node->next = notified_;
  notified_ = node;
}

void KivPlugInRegistry::removeNotified(KivNotifiedPlugIn* plugIn) {
  KivEnvMutexLock lock(env_->mutex);
  for (NotifiedNode* node = notified_; node != nullptr; node = node->next) {
    if (node->plugIn == plugIn && plugIn != nullptr) {
      // Emptying the node instead of unlinking it keeps its next pointer usable for a broadcast
      // that may be standing on it. One call empties one node.
      node->plugIn = nullptr;
      break;
    }
  }
  // With no broadcast running the node can go at once; otherwise the last Broadcast to end frees
  // it.
  if (broadcasts_ == 0) freeEmptied();
}

// Moves on through link only when a node is kept. After a removal link already leads to the
// following node, so neighbouring empty nodes are both caught.
void KivPlugInRegistry::freeEmptied() {
  NotifiedNode** link = &notified_;
  while (*link != nullptr) {
    NotifiedNode* node = *link;
    if (node->plugIn == nullptr) {
      *link = node->next;
      env_->free(node, sizeof(NotifiedNode));
    } else {
      link = &node->next;
    }
  }
}

bool KivPlugInRegistry::hasNotified(const KivNotifiedPlugIn* plugIn) const {
  for (const NotifiedNode* n = notified_; n != nullptr; n = n->next)
    if (n->plugIn == plugIn && plugIn != nullptr) return true;
  return false;
}

// Marks a broadcast: plug-ins removed meanwhile (by themselves or by another plug-in) keep their
// node until the last broadcast is over, so that the walk never reads a freed node.
class KivPlugInRegistry::Broadcast {
public:
  // A counter rather than a flag, because a notified plug-in may start another broadcast: the
  // inner one goes from 2 to 1 and frees nothing, the outer one reaches 0 and cleans up.
  explicit Broadcast(KivPlugInRegistry* registry) : registry_(registry) { ++registry_->broadcasts_; }
  ~Broadcast() {
    // Being in a destructor, this also runs when a plug-in throws during the walk.
    if (--registry_->broadcasts_ == 0) registry_->freeEmptied();
  }
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

private:
  KivPlugInRegistry* registry_;
};

void KivPlugInRegistry::notifyChange(KivChange* change, KivExtractableI* extractable) {
  Broadcast broadcast(this);
  for (NotifiedNode* node = notified_; node != nullptr; node = node->next) {
    KivNotifiedPlugIn* plugIn = node->plugIn;
    if (plugIn == nullptr) continue;
    KivAttachedAlgorithmI* algorithm = plugIn->getAlgorithm();
    // A plug-in is skipped only when both an algorithm and an extractable are known and the
    // algorithm has not extracted it. A null extractable therefore reaches every plug-in still
    // listed.
    if (algorithm == nullptr || extractable == nullptr || algorithm->isExtracted(extractable))
      plugIn->notify(change, extractable);
  }
}

void KivPlugInRegistry::notifyAlgorithmRemoved(KivAlgorithmI* algorithm) {
  Broadcast broadcast(this);
  for (NotifiedNode* node = notified_; node != nullptr; node = node->next)
    if (node->plugIn != nullptr) node->plugIn->algorithmRemoved(algorithm);
}

void KivPlugInRegistry::clear() {
  while (entries_ != nullptr) {
    Entry* entry = entries_;
    // The entry leaves the list before its contents are deleted, so a destructor that looks up the
    // name does not find a half-emptied entry.
    entries_ = entry->next;
    while (entry->plugIns != nullptr) {
      KivPlugIn* p = entry->plugIns;
      // Unlinked before deletion, since the next pointer is stored in the object about to go.
      entry->plugIns = p->nextPlugIn_;
      p->nextPlugIn_ = nullptr;
      delete p;
    }
    while (entry->addOns != nullptr) {
      KivPlugInAddon* a = entry->addOns;
      entry->addOns = a->nextAddOn_;
      a->nextAddOn_ = nullptr;
      delete a;
    }
    env_->freeString(entry->name);
    // The size must match the one used in findOrMakeEntry.
    env_->free(entry, sizeof(Entry));
  }
  // Comes after the plug-ins are deleted, so their destructors can still call removeNotified on an
  // intact list.
  while (notified_ != nullptr) {
    NotifiedNode* node = notified_;
    notified_ = node->next;
    env_->free(node, sizeof(NotifiedNode));
  }
}

// ---- environment operations ---------------------------------------------------------------------

void KivEnvI::removeDeleter() {
  KivBaseDeleterI* d = deleter;
  // Cleared before the deletion, so that code run by the destructor finds no deleter and cannot
  // delete it again.
  deleter = nullptr;
  delete d;
}
