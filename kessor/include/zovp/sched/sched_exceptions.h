// The errors of the scheduling engine: misuse of its objects and questions that cannot be answered
// yet. Each records where it was raised, holds a detail text, the object concerned and a value, and
// raise() throws a copy of its own class.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/scheduling/sched_exceptions.h"

class KivExtractableI;

// Writes an engine object's display; the exceptions keep the object with its writer.
using ZovsDisplayFunction = void (*)(std::ostream& os, const void* object);

// A number in the symbolic form of the engine's displays: values within 999 of KivIntMin,
// KivIntervalMin, KivIntervalMax or KivIntMax are written as the name with an offset.
void ZovsPrintSymbolic(std::ostream& os, std::int64_t v);
// The same for a value read as unsigned: only KivIntervalMax and KivIntMax have names.
void ZovsPrintUnsignedSymbolic(std::ostream& os, std::uint64_t v);
// A range: the symbolic lower bound, then ".." and the upper one when it differs.
void ZovsPrintSymbolicRange(std::ostream& os, std::int64_t lo, std::int64_t hi);
void ZovsPrintUnsignedSymbolicRange(std::ostream& os, std::uint64_t lo, std::uint64_t hi);
// A referenced object in a display: its name when it has one, else its whole display.
template <class T>
void ZovsPrintNameOrDisplay(std::ostream& os, const T* object) {
  if (const char* name = object->getName())
    os << name;
  else
    object->display(os);
}

class KivEngineException : public KivSchedException {
public:
  KivEngineException(const char* message, const char* file, const char* method, KivInt line)
      : KivSchedException(message, file, method, line) {}
  KivEngineException(const KivEngineException& other) = default;
  ~KivEngineException() override;
  void raise() const override;
};

class KivPropagationException : public KivEngineException {
public:
  KivPropagationException(const char* file, const char* method, KivInt line)
      : KivEngineException("Propagation exception", file, method, line) {}
  KivPropagationException(const KivPropagationException&) = default;
  ~KivPropagationException() override;
  void raise() const override;
};

// The message given is the text.
class KivInvalidParameterException : public KivSchedException {
public:
  KivInvalidParameterException(const char* message, const char* file, const char* method, KivInt line)
      : KivSchedException(message, file, method, line) {}
  KivInvalidParameterException(const KivInvalidParameterException&) = default;
  ~KivInvalidParameterException() override;
  void raise() const override;
};

// The detail, then ": " and the object's display when there is an object. A model object
// (extractable) or an engine object with its writer.
class KivsNotInstantiated : public KivEngineException {
public:
  KivsNotInstantiated(const char* text, const KivExtractableI* object, const char* file, const char* method,
                      KivInt line)
      : KivEngineException("Engine exception", file, method, line), text_(text), object_(object) {}
  KivsNotInstantiated(const char* text, const void* engineObject, ZovsDisplayFunction display, const char* file,
                      const char* method, KivInt line)
      : KivEngineException("Engine exception", file, method, line),
        text_(text),
        engineObject_(engineObject),
        display_(display) {}
  KivsNotInstantiated(const KivsNotInstantiated&) = default;
  ~KivsNotInstantiated() override;
  void print(std::ostream& os) const override;
  const KivExtractableI* getObject() const { return object_; }
  const void* getEngineObject() const { return engineObject_; }
  const char* getDetail() const { return text_; }

private:
  const char* text_;
  const KivExtractableI* object_ = nullptr;
  const void* engineObject_ = nullptr;
  ZovsDisplayFunction display_ = nullptr;
};

// One class per kind of object, each thrown as its own class by raise().
#define ZOV_NOT_INSTANTIATED_EXCEPTION(Class)       \
  class Class : public KivsNotInstantiated {        \
  public:                                           \
    using KivsNotInstantiated::KivsNotInstantiated; \
    Class(const Class&) = default;                  \
    ~Class() override;                              \
    void raise() const override;                    \
  }
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedTIException);
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedAtom);
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedCumul);
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotSwitchableException);
// An interval that is absent where a value was asked for.
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsAbsentTIException);
// A forced event asked for while the interval's own events are being processed.
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsForbiddenAtProcessingVar);

// The detail; ": " and the object's display when there is one; then ": " and the value. The
// accessors of atoms (value: an abscissa or a segment index) and of functions.
class KivsObjectValueException : public KivEngineException {
public:
  KivsObjectValueException(const char* text, const void* object, ZovsDisplayFunction display, std::int64_t value,
                           const char* file, const char* method, KivInt line)
      : KivEngineException("Engine exception", file, method, line),
        text_(text),
        object_(object),
        display_(display),
        value_(value) {}
  KivsObjectValueException(const KivsObjectValueException&) = default;
  ~KivsObjectValueException() override;
  void print(std::ostream& os) const override;
  const void* getObject() const { return object_; }
  std::int64_t getValue() const { return value_; }

private:
  const char* text_;
  const void* object_;
  ZovsDisplayFunction display_;
  std::int64_t value_;
};

#define ZOV_OBJECT_VALUE_EXCEPTION(Class)                     \
  class Class : public KivsObjectValueException {             \
  public:                                                     \
    using KivsObjectValueException::KivsObjectValueException; \
    Class(const Class&) = default;                            \
    ~Class() override;                                        \
    void raise() const override;                              \
  }
ZOV_OBJECT_VALUE_EXCEPTION(KivsAtomAccessor);
ZOV_OBJECT_VALUE_EXCEPTION(KivsAtomAccessorValue);
ZOV_OBJECT_VALUE_EXCEPTION(KivsAtomSegment);
ZOV_OBJECT_VALUE_EXCEPTION(KivsAtomSegmentValue);
ZOV_OBJECT_VALUE_EXCEPTION(KivsFunctionAccessor);

// The detail; ": " and the demand's display when set; ": " and the resource's display when set.
class KivsResourceSettingException : public KivEngineException {
public:
  KivsResourceSettingException(const char* text, const void* demand, ZovsDisplayFunction displayDemand,
                               const void* resource, ZovsDisplayFunction displayResource, const char* file,
                               const char* method, KivInt line)
      : KivEngineException("Engine exception", file, method, line),
        text_(text),
        demand_(demand),
        displayDemand_(displayDemand),
        resource_(resource),
        displayResource_(displayResource) {}
  KivsResourceSettingException(const KivsResourceSettingException&) = default;
  ~KivsResourceSettingException() override;
  void print(std::ostream& os) const override;

private:
  const char* text_;
  const void* demand_;
  ZovsDisplayFunction displayDemand_;
  const void* resource_;
  ZovsDisplayFunction displayResource_;
};

#define ZOV_RESOURCE_SETTING_EXCEPTION(Class)                         \
  class Class : public KivsResourceSettingException {                 \
  public:                                                             \
    using KivsResourceSettingException::KivsResourceSettingException; \
    Class(const Class&) = default;                                    \
    ~Class() override;                                                \
    void raise() const override;                                      \
  }
ZOV_RESOURCE_SETTING_EXCEPTION(KivsDemandResourceSetting);
ZOV_RESOURCE_SETTING_EXCEPTION(KivsDemandResourceSgnSetting);
ZOV_RESOURCE_SETTING_EXCEPTION(KivsConstDemandResourceSetting);
ZOV_RESOURCE_SETTING_EXCEPTION(KivsConstDemandResourceSgnSetting);

// "A cumul function f(x) in [lo..hi] overflows for x in [from..to]", the numbers in symbolic form.
class KivsFunctionOverflow : public KivEngineException {
public:
  KivsFunctionOverflow(std::int64_t lo, std::int64_t hi, std::int64_t from, std::int64_t to, const char* file,
                       const char* method, KivInt line)
      : KivEngineException("Engine exception", file, method, line), lo_(lo), hi_(hi), from_(from), to_(to) {}
  KivsFunctionOverflow(const KivsFunctionOverflow&) = default;
  ~KivsFunctionOverflow() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  std::int64_t getLow() const { return lo_; }
  std::int64_t getHigh() const { return hi_; }
  std::int64_t getFrom() const { return from_; }
  std::int64_t getTo() const { return to_; }

private:
  std::int64_t lo_, hi_, from_, to_;
};
