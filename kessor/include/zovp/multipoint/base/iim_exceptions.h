// The errors of the multi-point search's selectors and evaluators.
#pragma once

#include <ostream>

#include "kiv/exception.h"

class KivKSRIIMEmptyHandleException : public KivException {
public:
  explicit KivKSRIIMEmptyHandleException(const char* message) : KivException(message) {}
};

class KivCPI;
class KivGenAlloc;
class KivKSRPoolOperator;
class KivKSRPoolProc;
class ZovKSRPoolOperatorI;
class ZovKSRPoolProcI;

// The translation context of one CP solver: it turns pool-processing descriptions into their
// engine counterparts. Made on first use on the solver's extraction heap; it lives as long as the
// solver.
class KivKSRIIMI {
public:
  KivKSRIIMI(KivCPI* solver, KivGenAlloc* persistentAlloc) : solver_(solver), persistentAlloc_(persistentAlloc) {}
  KivCPI* getSolver() const { return solver_; }
  KivGenAlloc* getPersistentAlloc() const { return persistentAlloc_; }

private:
  KivCPI* solver_;
  KivGenAlloc* persistentAlloc_;
};

class KivKSRIIM {
public:
  // Printed as "KivKSRIIM: " and the message.
  class RawException : public KivException {
  public:
    explicit RawException(const char* message) : KivException(message) {}
    void print(std::ostream& os) const override { os << "KivKSRIIM: " << getMessage(); }
  };

  KivKSRIIM(KivKSRIIMI* impl = nullptr) : impl_(impl) {}
  // The solver's context, made on first use; an empty solver raises
  // KivKSRIIMEmptyHandleException.
  static KivKSRIIM get(KivCPI* solver);
  // A new engine operator or processor at every call (nothing is cached); an empty context or an
  // empty description raises KivKSRIIMEmptyHandleException.
  ZovKSRPoolOperatorI* extract(const KivKSRPoolOperator& op) const;
  ZovKSRPoolProcI* extract(const KivKSRPoolProc& processor) const;
  KivKSRIIMI* getImpl() const { return impl_; }

private:
  KivKSRIIMI* impl_;
};
