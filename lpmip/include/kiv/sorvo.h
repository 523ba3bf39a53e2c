// The LP/MIP solver object: the algorithm that solves linear and mixed-integer problems through
// the Sorvo library.
//
// This build carries the solver object's stand-in: it takes parameters and answers the status
// queries, but it extracts nothing and its solve finds no solution.
#pragma once

#include <iosfwd>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/types.h"

class KivNumVarI;
class KivObjectiveI;

// Implementation of the LP/MIP solver object (heap object, attached to its environment, which
// deletes it when it ends).
class KivSorvoI : public KivAlgorithmI {
public:
  explicit KivSorvoI(KivEnvI* env);
  ~KivSorvoI() override;

  // Sets a real-valued solver parameter by id (for example 1039, the time limit in seconds).
  void setNumParam(int id, KivNum value);
  // Sets an integer solver parameter by id (for example 1067, the thread count).
  void setIntParam(int id, int value);
  // The value last set for the id, 0 when none was set.
  KivNum getNumParam(int id) const;
  int getIntParam(int id) const;

  // 1 when a solution is available, else 0.
  bool solve() override;
  // The algorithm status of the detailed status (0 "Unknown" before a solution exists).
  KivInt getStatus() const override;
  // The detailed status code of the last solve (0 before any solve).
  int getSorvoStatus();
  // Best objective bound of the last solve: for a continuous minimisation plus infinity.
  KivNum getBestObjValue();

  // Values of the current solution; KivException when there is none.
  KivNum getObjValue() override;
  KivNum getValue(KivObjectiveI* objective) override;
  KivNum getValue(KivNumVarI* var) override;
  using KivAlgorithmI::getValue;

protected:
  // The stand-in extracts nothing: extraction fails with the algorithm's extraction error.
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;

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
class KivSorvo : public KivAlgorithm {
public:
  KivSorvo(KivSorvoI* impl = nullptr) : KivAlgorithm(impl) {}
  // Makes the solver object on the environment; KivEmptyHandleException on an empty environment.
  explicit KivSorvo(const KivEnv& env);

  KivSorvoI* getImpl() const { return static_cast<KivSorvoI*>(KivAlgorithm::getImpl()); }
};

// Writes the name of a detailed status code of the Sorvo library; nothing for an unknown code.
std::ostream& KivSorvoWriteStatus(std::ostream& os, int code);
