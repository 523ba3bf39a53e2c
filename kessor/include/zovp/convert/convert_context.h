// What the converter asks of the solver object it converts for: the object itself (handed on to
// the extraction of custom constraints and named by a refusal), its engine manager, its objective,
// its parameters and inference levels, its warning stream and its propagation trace.
// The solver object implements the interface, so that the converter includes nothing of the
// solver's stage.
#pragma once

#include <cstdint>
#include <iosfwd>

class KivAlgorithmI;
class KivCPI;
class ZovKSRObjective;
class ZovLaObject;
class ZovManagerI;
class ZovsLinearizerI;

class ZovConvertContext {
public:
  // The solver object, which the converter only hands on, and the same as the algorithm that a
  // refusal of a model object names.
  virtual KivCPI* conversionSolver() = 0;
  virtual KivAlgorithmI* conversionAlgorithm() = 0;
  virtual ZovManagerI* conversionManager() const = 0;
  virtual void conversionSetObjective(const ZovKSRObjective* objective) = 0;
  // The value of a solver parameter, internal ones included; `absent` for an id without a record.
  virtual double conversionParameter(std::int64_t id, double absent) const = 0;
  // The inference level of an inference-level parameter.
  virtual std::int32_t conversionInferenceLevel(std::int64_t id) const = 0;
  // The environment's warning stream.
  virtual std::ostream& conversionWarning() const = 0;
  // With a propagation trace: the conversion of the object begins (true); without one, false.
  virtual bool conversionTraceBegin(const ZovLaObject* object) = 0;
  // The traced conversion of the object ended, converted or with a failure.
  virtual void conversionTraceEnd(const ZovLaObject* object, bool converted) = 0;
  // The solver's linearizer, made on first request (null when the solver has none).
  virtual ZovsLinearizerI* conversionLinearizer() = 0;

protected:
  ~ZovConvertContext() = default;
};
