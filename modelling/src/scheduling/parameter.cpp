/*
 * Links parameters in both directions with the objects that use them and with the registries that
 * list them. Users sit in a doubly linked chain and get a callback from notifyUsers and when the
 * parameter dies. A membership is stored twice, as an entry in the registry and as a record in the
 * parameter, and whichever side is destroyed removes both. Entries come from the registry's
 * environment, links and memberships from the parameter's memory manager, and each goes back to
 * where it came from.
 */
#include "kiv/scheduling/parameter.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/properties.h"

KIV_RTTI_DEFINE(KivParameterI, KivExtensibleRttiMemoryManagerObjectI)

KivParameterUser::~KivParameterUser() = default;

KivParameterI::Exception::~Exception() = default;

KivParameterI::KivParameterI(KivEnvI* env, const char* name, void* attached)
    : KivParameterI(env->getAllocator(), name, attached) {}

KivParameterI::KivParameterI(KivGenAlloc* memoryManager, const char* name, void* attached)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager), attached_(attached) {
  if (name != nullptr) setName(name);
}

KivParameterI::~KivParameterI() {
  // The chain is detached first so that a user that withdraws itself meets an empty chain.
  while (users_ != nullptr) {
    KivParameterUserLink* link = users_;
    users_ = nullptr;
    while (link != nullptr) {
      KivParameterUserLink* next = link->next;
      // The link is still readable during the callback but is freed right after it, so the user
      // has to forget its pointer here.
      link->user->intensityReleased(link);
      memoryManager_->free(link, sizeof(KivParameterUserLink));
      link = next;
    }
  }
  while (memberships_ != nullptr) {
    Membership* membership = memberships_;
    memberships_ = membership->next;
    // The registry entry goes first, so the registry no longer lists a parameter that is being
    // destroyed; destroyAll depends on this to make progress.
    membership->registry->unlink(this);
    membershipDropped(membership->registry, membership->value);
    memoryManager_->free(membership, sizeof(Membership));
  }
}

// Returns null for a parameter without a name holder; display relies on this to leave the name
// out.
const char* KivParameterI::getName() const { return holder_ != nullptr ? holder_->getName() : nullptr; }

// Puts the new link at the head, so users are notified newest first: after adding a and then b,
// the order is b, a. One user may hold several links, since nothing is compared here.
KivParameterUserLink* KivParameterI::addUser(KivParameterUser* user, KivInt value) {
  auto* link = static_cast<KivParameterUserLink*>(memoryManager_->alloc(sizeof(KivParameterUserLink)));
  *link = {nullptr, users_, this, user, value};
  if (users_ != nullptr) users_->prev = link;
  users_ = link;
  return link;
}

void KivParameterI::removeUser(KivParameterUserLink* link) {
  if (link == nullptr) return;
  if (link->prev != nullptr)
    link->prev->next = link->next;
  else if (users_ == link)
    users_ = link->next;
  if (link->next != nullptr) link->next->prev = link->prev;
  memoryManager_->free(link, sizeof(KivParameterUserLink));
}

void KivParameterI::notifyUsers() {
  for (KivParameterUserLink* link = users_; link != nullptr;) {
    // The successor is read before the callback because the user may remove its own link, which
    // frees it.
    KivParameterUserLink* next = link->next;
    link->user->intensityChanged(link);
    link = next;
  }
}

KivParameterI* KivParameterI::copy() const { throw KivNotImplemented("KivParameterI::copy"); }

void KivParameterI::display(std::ostream& os) const {
  os << getClassName();
  if (getName() != nullptr) os << " " << getName();
  os << "\n";
}

void KivParameterI::membershipDropped(KivParameterRegistry*, KivInt) {}

// Removes only the parameter's own record; the registry entry is the caller's business, and
// detachAll has already unhooked it. Returns false when the parameter does not belong to the
// registry.
bool KivParameterI::dropMembership(KivParameterRegistry* registry) {
  for (Membership** slot = &memberships_; *slot != nullptr; slot = &(*slot)->next) {
    Membership* membership = *slot;
    if (membership->registry != registry) continue;
    *slot = membership->next;
    membershipDropped(registry, membership->value);
    memoryManager_->free(membership, sizeof(Membership));
    return true;
  }
  return false;
}

std::ostream& operator<<(std::ostream& os, const KivParameterI& parameter) {
  parameter.display(os);
  return os;
}

// ---- user registrations ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivParameterUserRegistration, KivDestroyableI)

KivParameterUserRegistration::KivParameterUserRegistration(KivEnvI* env, KivParameterI* parameter,
                                                           KivParameterUser* user, KivInt value,
                                                           KivParameterUserRegistration** slot)
    : KivDestroyableI(env), slot_(slot) {
  link_ = parameter->addUser(user, value);
  *slot_ = this;
}

KivParameterUserRegistration::~KivParameterUserRegistration() {
  if (link_ != nullptr) link_->parameter->removeUser(link_);
  // The slot is cleared only while it still points here, so a newer registration stored in it
  // survives the end of the older one.
  if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
}

// ---- registries -------------------------------------------------------------------------------------

KivParameterRegistry::~KivParameterRegistry() { detachAll(); }

void KivParameterRegistry::add(KivParameterI* parameter, KivInt value) {
  // Adding a parameter again changes nothing, so the value given first stays.
  if (contains(parameter)) return;
  auto* entry = static_cast<Entry*>(env_->alloc(sizeof(Entry)));
  *entry = {entries_, parameter};
  entries_ = entry;
  auto* membership =
      static_cast<KivParameterI::Membership*>(parameter->memoryManager_->alloc(sizeof(KivParameterI::Membership)));
  *membership = {parameter->memberships_, this, value};
  parameter->memberships_ = membership;
}

bool KivParameterRegistry::contains(const KivParameterI* parameter) const {
  for (const Entry* entry = entries_; entry != nullptr; entry = entry->next)
    if (entry->parameter == parameter) return true;
  return false;
}

KivInt KivParameterRegistry::getSize() const {
  KivInt n = 0;
  for (const Entry* entry = entries_; entry != nullptr; entry = entry->next) ++n;
  return n;
}

void KivParameterRegistry::unlink(KivParameterI* parameter) {
  for (Entry** slot = &entries_; *slot != nullptr; slot = &(*slot)->next) {
    if ((*slot)->parameter != parameter) continue;
    Entry* entry = *slot;
    *slot = entry->next;
    env_->free(entry, sizeof(Entry));
    return;
  }
}

void KivParameterRegistry::destroyAll() {
  // Each parameter leaves the registry in its destructor, which unlinks the head entry: the walk
  // always takes the current head, so no entry is released twice.
  while (entries_ != nullptr) delete entries_->parameter;
}

void KivParameterRegistry::detachAll() {
  while (entries_ != nullptr) {
    Entry* entry = entries_;
    // The entry is unhooked before the parameter drops its side; the parameter itself lives on,
    // unlike in destroyAll.
    entries_ = entry->next;
    entry->parameter->dropMembership(this);
    env_->free(entry, sizeof(Entry));
  }
}
