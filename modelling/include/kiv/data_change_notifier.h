// Change notification of collections: a notifier keeps a list of listeners and tells each of them
// when the contents of the collection it belongs to changed.
#pragma once

#include "kiv/rtti.h"

// What a listener does when the collection it watches has changed.
class KivDataChangeListenerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivDataChangeListenerI)
public:
  explicit KivDataChangeListenerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivDataChangeListenerI() override;
  virtual void dataChanged() = 0;
};

class KivDataChangeNotifierI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivDataChangeNotifierI)
public:
  // An empty listener list.
  explicit KivDataChangeNotifierI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  // Gives the list nodes back to the environment (unless it is ending).
  ~KivDataChangeNotifierI() override;
  KivDataChangeNotifierI(const KivDataChangeNotifierI&) = delete;
  KivDataChangeNotifierI& operator=(const KivDataChangeNotifierI&) = delete;

  // Puts the listener at the head of the list (a listener added twice is held twice).
  void addListener(KivDataChangeListenerI* listener);
  // Unlinks every occurrence of the listener.
  void removeListener(KivDataChangeListenerI* listener);
  // Calls dataChanged of each listener, from the head of the list to its end.
  virtual void notifyChange();

  // Number of entries in the list.
  KivInt getListenerCount() const;
  // Calls f(listener) for each entry from the head of the list to its end (the next entry is read
  // before the call, so a listener may unlink itself).
  template <class F>
  void forEachListener(F&& f) const {
    for (Node* node = listeners_; node;) {
      Node* next = node->next;
      f(node->listener);
      node = next;
    }
  }

private:
  struct Node {
    KivDataChangeListenerI* listener;
    Node* next;
  };
  Node* listeners_ = nullptr;
};
