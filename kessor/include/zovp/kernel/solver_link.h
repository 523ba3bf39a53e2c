// What the kernel asks of the solver object that owns its manager: its environment, its time limit
// and outside stop, its objective, the reset of its search state, its inference levels and its
// warning stream. The solver object implements
// the interface and hands it to the manager with itself, so that the kernel includes nothing of the
// solver's stage.
#pragma once

#include <cstdint>
#include <iosfwd>

class KivEnvI;
class ZovAllocator;
class ZovKSRObjective;

// A request from outside to stop the search, polled by the propagation queue's periodic check.
class KivCPExternalStopI {
public:
  virtual ~KivCPExternalStopI();
  virtual bool shouldStop() = 0;
  virtual void acknowledge() {}
};

class ZovKernelSolverI {
public:
  virtual KivEnvI* kernelEnv() const = 0;
  virtual bool kernelTimeLimitReached() const = 0;
  // The outside stop the solver holds, or null.
  virtual KivCPExternalStopI* kernelExternalStop() const = 0;
  virtual const ZovKSRObjective* kernelObjective() const = 0;
  virtual ZovAllocator* kernelObjectiveAllocator() const = 0;
  virtual void kernelResetSearchState() = 0;
  // The inference level of a constraint kind from the solver's parameters.
  virtual std::int32_t kernelInferenceLevel(std::int32_t kind) const = 0;
  // The value of an inference-level parameter (ZovParam...InferenceLevel), Default read as the
  // value of DefaultInferenceLevel.
  virtual std::int64_t kernelInferenceParameter(std::int64_t id) const = 0;
  // The stream the numbered diagnostics echo their warnings on.
  virtual std::ostream& kernelWarning() const = 0;
  // Whether the search is replaying a stored solution.
  virtual bool kernelReplaying() const = 0;
  // The value of a solver parameter by id (false for a solver that does not answer it).
  virtual bool kernelParameterValue(std::int64_t, double&) const { return false; }
  // Whether the search configuration word has a bit of mask.
  virtual bool kernelSearchConfiguration(std::int64_t) const { return false; }

protected:
  ~ZovKernelSolverI() = default;
};
