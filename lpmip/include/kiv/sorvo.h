// The LP/MIP solver object: the algorithm that solves linear and mixed-integer problems through
// the Sorvo library.
//
// This build carries the solver object's stand-in: it takes parameters and answers the status
// queries, but it extracts nothing and its solve finds no solution.
#pragma once

#include <iosfwd>

#include "kiv/env.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivNumVarI;

// Implementation of the LP/MIP solver object, allocated from its environment.
class KivSorvoI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivSorvoI)
public:
  explicit KivSorvoI(KivEnvI* env);
  ~KivSorvoI() override;

  // Sets a real-valued solver parameter by id (for example 1039, the time limit in seconds).
  void setNumParam(int id, KivNum value);
  // Sets an integer solver parameter by id (for example 1067, the thread count).
  void setIntParam(int id, int value);
  KivNum getNumParam(int id) const;
  int getIntParam(int id) const;

  // Solves the extracted problem; 1 when a solution is available, else 0.
  KivBool solve();
  // The detailed status code of the last solve (0 before any solve).
  int getSorvoStatus();
  // Objective value of the current solution; KivException when there is none.
  KivNum getObjValue();
  // Value of a numeric variable in the current solution; KivException when there is none.
  KivNum getValue(KivNumVarI* variable);
  // Best objective bound of the last solve: for a continuous minimisation plus infinity.
  KivNum getBestObjValue();

private:
  static constexpr int MaxParams = 16;
  struct NumParam {
    int id;
    KivNum value;
  };
  struct IntParam {
    int id;
    int value;
  };
  NumParam numParams_[MaxParams] = {};
  IntParam intParams_[MaxParams] = {};
  int numParamCount_ = 0;
  int intParamCount_ = 0;
  int status_ = 0;
};

// Handle of the LP/MIP solver object: one pointer to a KivSorvoI; copying it shares the object.
class KivSorvo {
public:
  KivSorvo() : impl_(nullptr) {}
  KivSorvo(KivSorvoI* impl) : impl_(impl) {}
  // Makes the solver object on the environment; KivEmptyHandleException on an empty environment.
  explicit KivSorvo(const KivEnv& env);

  KivSorvoI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  // The operations below raise KivWrongUsage "accessing KivAlgorithm through 0 handle" on an
  // empty handle.
  KivEnv getEnv() const;
  KivBool solve() const;
  KivNum getObjValue() const;
  KivNum getValue(KivNumVarI* variable) const;

private:
  KivSorvoI* checked() const;

  KivSorvoI* impl_;
};

// Writes the name of a detailed status code of the Sorvo library; nothing for an unknown code.
std::ostream& KivSorvoWriteStatus(std::ostream& os, int code);
