// The scheduling engine's errors that the solver object raises: message "Engine exception", the
// place of the raise, and for the three "not instantiated" errors a text and the object concerned.
#pragma once

#include "kiv/scheduling/sched_exceptions.h"

class KivEngineException : public KivSchedException {
public:
  KivEngineException(const char* message, const char* file, const char* method, KivInt line)
      : KivSchedException(message, file, method, line) {}
  KivEngineException(const KivEngineException& other) = default;
  ~KivEngineException() override;
  void raise() const override;
};

// The text, then ": " and the object's display when there is an object.
class KivsNotInstantiated : public KivEngineException {
public:
  KivsNotInstantiated(const char* text, const KivExtractableI* object, const char* file, const char* method,
                      KivInt line)
      : KivEngineException("Engine exception", file, method, line), text_(text), object_(object) {}
  KivsNotInstantiated(const KivsNotInstantiated&) = default;
  ~KivsNotInstantiated() override;
  void print(std::ostream& os) const override;
  const KivExtractableI* getObject() const { return object_; }

private:
  const char* text_;
  const KivExtractableI* object_;
};

// One class per kind of object, each thrown as its own class by raise().
#define ZOV_NOT_INSTANTIATED_EXCEPTION(Class)                                                                 \
  class Class : public KivsNotInstantiated {                                                                  \
  public:                                                                                                     \
    Class(const char* text, const KivExtractableI* object, const char* file, const char* method, KivInt line) \
        : KivsNotInstantiated(text, object, file, method, line) {}                                            \
    Class(const Class&) = default;                                                                            \
    ~Class() override;                                                                                        \
    void raise() const override;                                                                              \
  }
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedTIException);
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedAtom);
ZOV_NOT_INSTANTIATED_EXCEPTION(KivsNotInstantiatedCumul);

// Invalid abscissa or segment of a constant cumul atom: the printed form is the message.
#define ZOV_ENGINE_MESSAGE_EXCEPTION(Class)                                       \
  class Class : public KivEngineException {                                       \
  public:                                                                         \
    Class(const char* message, const char* file, const char* method, KivInt line) \
        : KivEngineException(message, file, method, line) {}                      \
    Class(const Class&) = default;                                                \
    ~Class() override;                                                            \
    void raise() const override;                                                  \
  }
ZOV_ENGINE_MESSAGE_EXCEPTION(KivsConstAtomAccessor2);
ZOV_ENGINE_MESSAGE_EXCEPTION(KivsConstAtomSegment2);
