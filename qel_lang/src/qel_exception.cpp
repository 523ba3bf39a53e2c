/*
 * Builds exceptions by passing the message and 1 to KivException.
 */
#include "kivqel/exception.h"

KivQelException::KivQelException(const char* message) : KivException(message, 1) {}

KivQelException::~KivQelException() = default;
