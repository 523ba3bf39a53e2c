// Deleters: notified plug-ins that an owner installs in an environment to take over the deletion
// of extractables.
#pragma once

#include "kiv/plugin.h"
#include "kiv/types.h"

class KivExtractableArray;
class KivExtractableI;

// While installed (KivEnvI::setDeleter), the environment reports every identity registration and
// release to it and hands it every destruction of extractables, doing nothing else for that
// request. It reports the run-time type of KivNotifiedPlugIn. Removing it from the environment
// (KivEnvI::removeDeleter) deletes it.
class KivBaseDeleterI : public KivNotifiedPlugIn {
public:
  explicit KivBaseDeleterI(KivEnvI* env, KivAttachedAlgorithmI* algorithm = nullptr)
      : KivNotifiedPlugIn(env, algorithm) {}
  ~KivBaseDeleterI() override;

  // Hooks whose meaning belongs to the deleters that implement them.
  virtual void deleterHook1() = 0;
  // An extractable received its identity.
  virtual void extractableAdded(KivExtractableI* extractable) = 0;
  // An extractable gave its identity back.
  virtual void extractableRemoved(KivExtractableI* extractable, KivInt id) = 0;
  virtual void deleterHook4() = 0;
  // Destruction of an array of extractables, with the flag the environment's caller gave.
  virtual void deleteExtractables(const KivExtractableArray& array, KivBool flag) = 0;
  // Destruction of one extractable, with the flag the environment's caller gave.
  virtual void deleteExtractable(KivExtractableI* extractable, KivBool flag) = 0;
  // Further operations of the deleters that implement them (the environment never calls them).
  virtual void deleterOperation1(KivExtractableI* extractable, KivBool flag) = 0;
  virtual bool deleterOperation2() = 0;
  virtual bool deleterOperation3() = 0;
  virtual bool deleterOperation4() = 0;
  virtual bool deleterOperation5() = 0;
};
