// Stand-in of the LP/MIP solver object: it keeps parameters and reports that no solution was
// found, so that programs built on it run to their no-solution path.
#include <limits>

#include "kiv/sorvo.h"

KIV_RTTI_DEFINE(KivSorvoI, KivRttiEnvObjectI)

KivSorvoI::KivSorvoI(KivEnvI* env) : KivRttiEnvObjectI(env) {}

KivSorvoI::~KivSorvoI() = default;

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
  return 0.0;
}

int KivSorvoI::getIntParam(int id) const {
  for (int i = 0; i < intParamCount_; ++i) {
    if (intParams_[i].id == id) return intParams_[i].value;
  }
  return 0;
}

KivBool KivSorvoI::solve() {
  status_ = 0;
  return 0;
}

int KivSorvoI::getSorvoStatus() { return status_; }

KivNum KivSorvoI::getObjValue() {
  throw KivException("KivSorvo: no solution available", 0);
}

KivNum KivSorvoI::getValue(KivNumVarI*) {
  throw KivException("KivSorvo: no solution available", 0);
}

KivNum KivSorvoI::getBestObjValue() { return std::numeric_limits<KivNum>::infinity(); }

KivSorvo::KivSorvo(const KivEnv& env) : impl_(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  impl_ = new (env.getImpl()) KivSorvoI(env.getImpl());
}

KivSorvoI* KivSorvo::checked() const {
  if (impl_ == nullptr) throw KivWrongUsage("accessing KivAlgorithm through 0 handle", 0);
  return impl_;
}

KivEnv KivSorvo::getEnv() const { return KivEnv(checked()->getEnv()); }

KivBool KivSorvo::solve() const { return checked()->solve(); }

KivNum KivSorvo::getObjValue() const { return checked()->getObjValue(); }

KivNum KivSorvo::getValue(KivNumVarI* variable) const { return checked()->getValue(variable); }
