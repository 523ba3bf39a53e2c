/*
 * Turns a stack frame confirmed inside the reserve into an extraction error.
 */
#include "stack_reserve.h"

#include "kiv/sorvo.h"

void KivCheckExtractionFrame(std::uintptr_t frame) {
  if (KivFrameBelowFloorInStackReserve(frame)) throw KivSorvo::Exception("Expression nested too deeply to extract", -1);
}
