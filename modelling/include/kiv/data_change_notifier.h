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
  // Unlinks every occurrence of the listener. During a notification the entries are only emptied
  // (and freed once it is over), so that the notification never reads a freed entry.
  void removeListener(KivDataChangeListenerI* listener);
  // Calls dataChanged of each listener, from the head of the list to its end.
  virtual void notifyChange();

  // Number of entries in the list.
  KivInt getListenerCount() const;
  // Calls f(listener) for each entry from the head of the list to its end; a listener may remove
  // itself or others meanwhile (removed ones are not called).
  template <class F>
  void forEachListener(F&& f) const {
    Walk walk(this);
    for (Node* node = listeners_; node; node = node->next)
      if (node->listener != nullptr) f(node->listener);
  }

private:
  struct Node {
    KivDataChangeListenerI* listener;  // null once removed during a walk
    Node* next;
  };
  // Marks a walk of the list; the last one to finish frees the emptied entries.
  class Walk {
  public:
    explicit Walk(const KivDataChangeNotifierI* notifier) : notifier_(const_cast<KivDataChangeNotifierI*>(notifier)) {
      ++notifier_->walks_;
    }
    ~Walk() {
      if (--notifier_->walks_ == 0) notifier_->freeEmptied();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

  private:
    KivDataChangeNotifierI* notifier_;
  };
  void freeEmptied();

  Node* listeners_ = nullptr;
  KivInt walks_ = 0;
};
