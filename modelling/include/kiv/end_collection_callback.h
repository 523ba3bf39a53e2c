// The end-collection callback: an observer that the language runtime registers in an environment to
// count the references held on schemas, collections and maps, and to end them when the last one
// is given back. At most one callback is registered per environment.
#pragma once

#include "kiv/rtti.h"

class KivEnvI;

class KivEndCollectionCallbackI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivEndCollectionCallbackI)
public:
  explicit KivEndCollectionCallbackI(KivEnvI* env) : KivDestroyableI(env) {}
  // Unregisters the callback when it is the environment's.
  ~KivEndCollectionCallbackI() override;

  // One more reference to the object (a schema, a collection or a map); nothing for null.
  virtual void addReference(KivRttiEnvObjectI* object) = 0;
  // One reference given back; the callback ends the object when none is left; nothing for null.
  virtual void removeReference(KivRttiEnvObjectI* object) = 0;
  void endCollection(KivRttiEnvObjectI* object) { removeReference(object); }

  // Makes the callback its environment's: the same one again changes nothing, another one while
  // one is registered raises KivWrongUsage "KivEndCollectionCallbackI::Register : callback is
  // already set" and keeps the first.
  static void Register(KivEndCollectionCallbackI* callback);
};

// Through the environment's end-collection callback, when one is registered and the environment
// is not ending: one more reference to the object / one reference given back. Nothing otherwise.
void KivAddCollectionReference(KivEnvI* env, KivRttiEnvObjectI* object);
void KivRemoveCollectionReference(KivEnvI* env, KivRttiEnvObjectI* object);
