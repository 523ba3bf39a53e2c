// What an environment needs of the algorithms attached to it: the link of its attached list and
// the reaction to change broadcasts. The algorithm base (KivAlgorithmI) derives from it.
#pragma once

#include "kiv/types.h"

class KivChange;
class KivEnvI;
class KivExtractableI;

class KivAttachedAlgorithmI {
public:
  virtual ~KivAttachedAlgorithmI();

  // Whether the algorithm has the extractable extracted.
  virtual bool isExtracted(const KivExtractableI* extractable) const = 0;
  // Reaction to a change that concerns no single extractable.
  virtual void applyChange(KivChange* change) = 0;
  // Reaction to a change of one extracted extractable.
  virtual void applyChangeTo(KivChange* change, KivExtractableI* extractable) = 0;

  // Next algorithm of the environment's attached list (the environment maintains it).
  KivAttachedAlgorithmI* getNextAttached() const { return nextAttached_; }

protected:
  KivAttachedAlgorithmI() = default;
  KivAttachedAlgorithmI(const KivAttachedAlgorithmI&) : nextAttached_(nullptr) {}
  KivAttachedAlgorithmI& operator=(const KivAttachedAlgorithmI&) { return *this; }

private:
  friend class KivEnvI;
  KivAttachedAlgorithmI* nextAttached_ = nullptr;
};

// Implemented by the exception an algorithm raises when it cannot apply a change
// (KivAlgorithm::CannotChangeException): lets the change broadcast merge the refusals of several
// algorithms into the first one.
class KivChangeRefusal {
public:
  virtual ~KivChangeRefusal();
  // Appends the extractables refused by `other` to this refusal's list.
  virtual void appendRefused(KivChangeRefusal& other) = 0;
  // Releases what the refusal holds (the exception's end).
  virtual void endRefusal() = 0;
};
