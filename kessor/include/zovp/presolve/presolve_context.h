// What presolve asks of the solver object it runs for: the object itself (the owner of the passes'
// pools), its engine manager and converter, its message manager, its parameters, its information
// values and its time limit. The solver object implements the interface, so that presolve includes
// nothing of the solver's stage.
#pragma once

#include <cstdint>

class KivCPI;
class ZovLaCPConverter;
class ZovManagerI;
class ZovMessageManager;

class ZovPresolveContext {
public:
  // The solver object, which presolve only hands on.
  virtual KivCPI* presolveSolver() = 0;
  virtual ZovManagerI* presolveManager() const = 0;
  virtual ZovLaCPConverter* presolveConverter() const = 0;
  virtual ZovMessageManager* presolveMessages() const = 0;
  // The value of a visible parameter (KivCP::Exception "Unknown parameter" for any other id).
  virtual double presolveParameter(std::int64_t id) const = 0;
  // Sets a defined parameter (internal ones too) through its record, so that its setter follows,
  // and answers the value it had.
  virtual double presolveExchangeParameter(std::int64_t id, double value) = 0;
  // The value of an information of the solver.
  virtual double presolveInformation(std::int64_t id) const = 0;
  // Whether the solver's clock has reached its time limit, read under the solver's lock.
  virtual bool presolveTimeLimitReached() = 0;

protected:
  ~ZovPresolveContext() = default;
};
