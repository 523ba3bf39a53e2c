// A local environment: takes over allocation, release, term cells and identities of an environment
// while it is installed (for example the per-thread environment of solver callbacks).
#pragma once

#include <cstddef>

#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;

class KivLocalEnvI {
public:
  explicit KivLocalEnvI(KivEnvI* env) : env_(env) {}
  virtual ~KivLocalEnvI();

  virtual void* alloc(std::size_t size) = 0;
  virtual void free(void* p, std::size_t size) = 0;
  // The identity for a new extractable; here taken from the environment's identity table.
  virtual KivInt newId(KivExtractableI* extractable);
  virtual void hook1();
  virtual void hook2();
  virtual void hook3();
  // Gives an identity back; here returned to the environment's identity table.
  virtual void releaseId(KivInt id);
  // A pointer-sized word of the environment's shared structures (a link of a member list) is about
  // to be overwritten; a local environment that must undo its changes saves it here. Nothing here.
  virtual void reportOverwrite(void* word);

  KivEnvI* getEnv() const { return env_; }
  // The local environment this one replaces; kept by whoever installs it.
  KivLocalEnvI* getPrevious() const { return previous_; }
  void setPrevious(KivLocalEnvI* previous) { previous_ = previous; }

protected:
  KivEnvI* env_;
  KivLocalEnvI* previous_ = nullptr;
};

// Sets an environment's local environment aside for the lifetime of the guard, so that what is
// made meanwhile comes from the environment itself; the local environment is put back on exit.
class KivLocalEnvAside {
public:
  explicit KivLocalEnvAside(KivEnvI* env);
  ~KivLocalEnvAside();
  KivLocalEnvAside(const KivLocalEnvAside&) = delete;
  KivLocalEnvAside& operator=(const KivLocalEnvAside&) = delete;

private:
  KivEnvI* env_;
  KivLocalEnvI* saved_;
};
