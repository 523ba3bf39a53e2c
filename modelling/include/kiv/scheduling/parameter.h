// Parameters: named function-like objects kept outside the model's extractables (segmented
// functions, transition distances). A parameter tells its users about every change of its values
// and when it goes away; registries list parameters for the solvers that use them.
#pragma once

#include <iosfwd>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"

class KivParameterI;
class KivParameterRegistry;
struct KivParameterUserLink;

// What a parameter calls on its users (interval variables, state functions).
class KivParameterUser {
public:
  virtual ~KivParameterUser();
  // The parameter's values changed.
  virtual void intensityChanged(KivParameterUserLink* link) = 0;
  // The parameter is being destroyed: the link goes away after this call.
  virtual void intensityReleased(KivParameterUserLink* link) = 0;
};

// One user of one parameter; new links go to the head of the parameter's chain.
struct KivParameterUserLink {
  KivParameterUserLink* prev;
  KivParameterUserLink* next;
  KivParameterI* parameter;
  KivParameterUser* user;
  KivInt value;
};

class KivParameterI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivParameterI)
public:
  // The error of segmented and step functions: the message only.
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
  };

  // On the environment's allocator.
  KivParameterI(KivEnvI* env, const char* name, void* attached = nullptr);
  KivParameterI(KivGenAlloc* memoryManager, const char* name, void* attached = nullptr);
  // Releases every user (intensityReleased, then the link goes back to the allocator), then leaves
  // every registry that lists the parameter.
  ~KivParameterI() override;
  KivParameterI(const KivParameterI&) = delete;
  KivParameterI& operator=(const KivParameterI&) = delete;

  const char* getName() const;
  void* getAttachedObject() const { return attached_; }

  // Registers a user at the head of the chain and returns its link.
  KivParameterUserLink* addUser(KivParameterUser* user, KivInt value);
  // Withdraws a user's link (given back to the allocator); nothing for null.
  void removeUser(KivParameterUserLink* link);
  KivParameterUserLink* getUsers() const { return users_; }
  // intensityChanged of every user in chain order.
  void notifyUsers();

  // A copy on the same memory manager; KivNotImplemented here.
  virtual KivParameterI* copy() const;
  // The class name, then " " and the name when there is one, then a line end.
  virtual void display(std::ostream& os) const;
  // Called with (registry, value) when a membership is dropped; nothing here.
  virtual void membershipDropped(KivParameterRegistry* registry, KivInt value);

private:
  friend class KivParameterRegistry;
  struct Membership {
    Membership* next;
    KivParameterRegistry* registry;
    KivInt value;
  };
  // Unlinks and frees the membership for the registry; returns whether there was one.
  bool dropMembership(KivParameterRegistry* registry);

  KivParameterUserLink* users_ = nullptr;
  Membership* memberships_ = nullptr;
  void* attached_;
};

std::ostream& operator<<(std::ostream& os, const KivParameterI& parameter);

// A user's registration with a parameter, kept in an object of the user's environment: the link is
// withdrawn when the registration is deleted, and so also when that environment ends without
// destroying its objects (the parameter may belong to another environment and outlive it).
class KivParameterUserRegistration : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivParameterUserRegistration)
public:
  // Registers the user with the parameter under the value; *slot names the registration from then
  // on and is cleared when it is deleted.
  KivParameterUserRegistration(KivEnvI* env, KivParameterI* parameter, KivParameterUser* user, KivInt value,
                               KivParameterUserRegistration** slot);
  // Withdraws the link (unless the parameter freed it) and clears the slot.
  ~KivParameterUserRegistration() override;
  KivParameterUserRegistration(const KivParameterUserRegistration&) = delete;
  KivParameterUserRegistration& operator=(const KivParameterUserRegistration&) = delete;

  KivParameterUserLink* getLink() const { return link_; }
  KivParameterI* getParameter() const { return link_ != nullptr ? link_->parameter : nullptr; }
  // The parameter is being destroyed and frees the link itself.
  void forgetLink() { link_ = nullptr; }

private:
  KivParameterUserLink* link_ = nullptr;
  KivParameterUserRegistration** slot_;
};

// A list of parameters kept by a solver's extractor.
class KivParameterRegistry {
public:
  explicit KivParameterRegistry(KivEnvI* env) : env_(env) {}
  // Detaches every parameter still listed.
  ~KivParameterRegistry();
  KivParameterRegistry(const KivParameterRegistry&) = delete;
  KivParameterRegistry& operator=(const KivParameterRegistry&) = delete;

  // Lists the parameter (once) with a value kept by its membership.
  void add(KivParameterI* parameter, KivInt value);
  bool contains(const KivParameterI* parameter) const;
  KivInt getSize() const;
  // Destroys every listed parameter; the registry is then empty.
  void destroyAll();
  // Unlists every parameter (its membership is dropped with its value); the registry is then empty.
  void detachAll();

private:
  friend class KivParameterI;
  struct Entry {
    Entry* next;
    KivParameterI* parameter;
  };
  // Unlinks and frees the entry of the parameter, when there is one.
  void unlink(KivParameterI* parameter);

  KivEnvI* env_;
  Entry* entries_ = nullptr;
};
