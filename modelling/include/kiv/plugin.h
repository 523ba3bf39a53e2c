// Plug-ins: objects of other components that attach themselves to an environment, and the
// environment's registry that files them by name and tells notified plug-ins of every change.
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivAttachedAlgorithmI;
class KivChange;
class KivEnvI;
class KivExtractableI;

// A plug-in filed under a name (for example a solution manager). Its memory comes from the
// environment and goes back to it when it is deleted.
class KivPlugIn : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivPlugIn)
public:
  explicit KivPlugIn(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivPlugIn() override;

  // Next plug-in filed under the same name.
  KivPlugIn* getNextPlugIn() const { return nextPlugIn_; }

private:
  friend class KivPlugInRegistry;
  KivPlugIn* nextPlugIn_ = nullptr;
};

// A plug-in that hears every change broadcast of its environment before the algorithms do. One
// tied to an algorithm hears only changes of extractables that algorithm has extracted, and
// changes that name no extractable.
class KivNotifiedPlugIn : public KivPlugIn {
  KIV_RTTI_DECLARE(KivNotifiedPlugIn)
public:
  explicit KivNotifiedPlugIn(KivEnvI* env, KivAttachedAlgorithmI* algorithm = nullptr)
      : KivPlugIn(env), algorithm_(algorithm) {}
  ~KivNotifiedPlugIn() override;

  // A change of the extractable (null for a change that names no single extractable).
  virtual void notify(KivChange* change, KivExtractableI* extractable) = 0;
  // An algorithm left the environment; nothing here.
  virtual void algorithmRemoved(KivAlgorithmI* algorithm);

  KivAttachedAlgorithmI* getAlgorithm() const { return algorithm_; }
  void setAlgorithm(KivAttachedAlgorithmI* algorithm) { algorithm_ = algorithm; }

private:
  KivAttachedAlgorithmI* algorithm_;
};

// An add-on filed under a name: attached to every plug-in of that name, whichever comes first.
class KivPlugInAddon : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivPlugInAddon)
public:
  explicit KivPlugInAddon(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivPlugInAddon() override;

  virtual void attachTo(KivPlugIn* plugIn) = 0;
  virtual void detachFrom(KivPlugIn* plugIn) = 0;

  // Next add-on filed under the same name.
  KivPlugInAddon* getNextAddOn() const { return nextAddOn_; }

private:
  friend class KivPlugInRegistry;
  KivPlugInAddon* nextAddOn_ = nullptr;
};

// The plug-in registry of an environment (made with it, heap). Operations that change the name
// entries or the notified list run under the environment mutex when one is installed. Deleting the
// registry deletes every plug-in and add-on still filed; notified plug-ins belong to their owners.
class KivPlugInRegistry {
public:
  explicit KivPlugInRegistry(KivEnvI* env) : env_(env) {}
  ~KivPlugInRegistry();
  KivPlugInRegistry(const KivPlugInRegistry&) = delete;
  KivPlugInRegistry& operator=(const KivPlugInRegistry&) = delete;

  // Files the plug-in at the head of the name's plug-ins and attaches every add-on of the name
  // to it, newest first.
  void addPlugIn(KivPlugIn* plugIn, const char* name);
  // Files the add-on at the head of the name's add-ons and attaches it to every plug-in of the
  // name, newest first.
  void addAddOn(KivPlugInAddon* addOn, const char* name);
  // Detaches every add-on of the name from the plug-in and unlinks it (it is not deleted).
  // KivWrongUsage when nothing was ever filed under the name.
  void removePlugIn(KivPlugIn* plugIn, const char* name);
  // Whether an add-on of the class of `token` is filed under the name.
  bool hasAddOnOfType(KivTypeToken token, const char* name) const;
  // The newest plug-in or add-on filed under the name, or null.
  KivPlugIn* getPlugIns(const char* name) const;
  KivPlugInAddon* getAddOns(const char* name) const;

  // Notified plug-ins: added at the head; removal unlinks the first node holding the plug-in.
  void addNotified(KivNotifiedPlugIn* plugIn);
  void removeNotified(KivNotifiedPlugIn* plugIn);
  bool hasNotified(const KivNotifiedPlugIn* plugIn) const;
  // Tells every notified plug-in, newest first, of the change (see KivNotifiedPlugIn). A plug-in
  // may remove itself or another one while it is notified: a removed plug-in hears no more.
  void notifyChange(KivChange* change, KivExtractableI* extractable);
  // Tells every notified plug-in that the algorithm left the environment.
  void notifyAlgorithmRemoved(KivAlgorithmI* algorithm);

  // Deletes every plug-in and add-on still filed (a name's plug-ins, then its add-ons) and frees
  // the entries and the notified list.
  void clear();

  KivEnvI* getEnv() const { return env_; }

private:
  struct Entry {
    char* name;
    KivPlugIn* plugIns;
    KivPlugInAddon* addOns;
    Entry* next;
  };
  struct NotifiedNode {
    KivNotifiedPlugIn* plugIn;  // null once removed during a broadcast
    NotifiedNode* next;
  };
  class Broadcast;
  // Frees the nodes emptied during broadcasts.
  void freeEmptied();

  Entry* findEntry(const char* name) const;
  Entry* findOrMakeEntry(const char* name);

  Entry* entries_ = nullptr;
  KivEnvI* env_;
  NotifiedNode* notified_ = nullptr;
  // Broadcasts in progress: a plug-in removed meanwhile only empties its node.
  KivInt broadcasts_ = 0;
};
