/*
 * Counts warnings and errors and passes each one to the report method of the concrete handler. The
 * default handler writes them as single entries to a stream, standard output unless another is
 * given.
 */
#include "kivqel/error_handler.h"

#include <iostream>

KIV_RTTI_DEFINE(KivQelErrorHandlerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDefaultErrorHandlerI, KivQelErrorHandlerI)

KivQelErrorHandlerI::KivQelErrorHandlerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}

KivQelErrorHandlerI::~KivQelErrorHandlerI() = default;

void KivQelErrorHandlerI::warning(const char* text, const char* location) {
  // Counted first, so the warning is included even if report throws.
  ++warnings_;
  report(Warning, text, location);
}

void KivQelErrorHandlerI::error(const char* text, const char* location) {
  ++errors_;
  report(Error, text, location);
}

KivQelDefaultErrorHandlerI::KivQelDefaultErrorHandlerI(KivEnvI* env) : KivQelErrorHandlerI(env), os_(&std::cout) {}

// Only the address is kept; the stream must outlive the handler.
KivQelDefaultErrorHandlerI::KivQelDefaultErrorHandlerI(KivEnvI* env, std::ostream& os)
    : KivQelErrorHandlerI(env), os_(&os) {}

KivQelDefaultErrorHandlerI::~KivQelDefaultErrorHandlerI() = default;

void KivQelDefaultErrorHandlerI::report(Kind kind, const char* text, const char* location) {
  // Indexed by Kind, so the order must follow that enumeration.
  static const char* const kindNames[] = {"WARNING", "ERROR", "FATAL"};
  std::ostream& os = *os_;
  os << "*** " << kindNames[kind];
  if (location != nullptr && *location != '\0') os << " at " << location;
  os << ": " << (text != nullptr ? text : "") << std::endl;
}
