// Stand-in of the LP/MIP solver object: it keeps parameters and reports that no solution was
// found, so that programs built on it run to their no-solution path.
#include <limits>

#include "kiv/sorvo.h"

namespace {

const char* const NoSolution = "KivSorvo: no solution available";

KivSorvoI* newSorvo(const KivEnv& env) {
  // Tested here because the result initialises the base class, before the constructor's body could
  // check anything.
  if (env.isEmpty()) throw KivEmptyHandleException();
  return new KivSorvoI(env.getImpl());
}

} // namespace

KivSorvoI::KivSorvoI(KivEnvI* env) : KivAlgorithmI(env) {}

KivSorvoI::~KivSorvoI() = default;

// Replaces the value when the id is already present and appends it otherwise, so ids stay unique.
// A full table refuses new ids only; known ones can still be changed.
void KivSorvoI::setNumParam(int id, KivNum value) {
  for (int i = 0; i < numParamCount_; ++i) {
    if (numParams_[i].id == id) {
      numParams_[i].value = value;
      return;
    }
  }
  if (numParamCount_ == MaxParams) throw KivException("KivSorvo: too many parameters set", 0);
  numParams_[numParamCount_++] = {id, value};
}

void KivSorvoI::setIntParam(int id, int value) {
  for (int i = 0; i < intParamCount_; ++i) {
    if (intParams_[i].id == id) {
      intParams_[i].value = value;
      return;
    }
  }
  if (intParamCount_ == MaxParams) throw KivException("KivSorvo: too many parameters set", 0);
  intParams_[intParamCount_++] = {id, value};
}

KivNum KivSorvoI::getNumParam(int id) const {
  for (int i = 0; i < numParamCount_; ++i) {
    if (numParams_[i].id == id) return numParams_[i].value;
  }
  // An id that was never set reads as 0, the same as one set to 0.
  return 0.0;
}

int KivSorvoI::getIntParam(int id) const {
  for (int i = 0; i < intParamCount_; ++i) {
    if (intParams_[i].id == id) return intParams_[i].value;
  }
  return 0;
}

bool KivSorvoI::solve() {
  // Clears the status, so getSorvoStatus gives 0 after a solve.
  status_ = 0;
  return false;
}

KivInt KivSorvoI::getStatus() const { return 0; }

int KivSorvoI::getSorvoStatus() { return status_; }

// Infinity means that no bound is known; unlike the value getters below, this does not throw.
KivNum KivSorvoI::getBestObjValue() { return std::numeric_limits<KivNum>::infinity(); }

KivNum KivSorvoI::getObjValue() { throw KivException(NoSolution, 0); }

KivNum KivSorvoI::getValue(KivObjectiveI*) { throw KivException(NoSolution, 0); }

KivNum KivSorvoI::getValue(KivNumVarI*) { throw KivException(NoSolution, 0); }

// Returning false without touching the handle declines the extractable, so nothing is kept that
// removeImpl or changeImpl would have to undo.
bool KivSorvoI::extractImpl(KivExtractableI*, void*&) { return false; }

bool KivSorvoI::removeImpl(KivExtractableI*, void*) { return false; }

bool KivSorvoI::changeImpl(KivChange*, void*&, KivExtractableI*) { return false; }

// The base handle receives the new object; an empty environment throws before one is created.
KivSorvo::KivSorvo(const KivEnv& env) : KivAlgorithm(newSorvo(env)) {}
