// The scheduling engine's errors that the solver object raises besides the engine's own family
// (zovp/sched/sched_exceptions.h): the invalid abscissa and segment of a constant cumul atom.
#pragma once

#include "zovp/sched/sched_exceptions.h"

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
