// The algorithm failures raised by the class-wide hooks of extractables and change records.
#include "extract/algorithm_failures.h"

#include "kiv/algorithm.h"

void KivRaiseExtractFailure() { throw KivAlgorithm::ExtractFailure(); }

void KivRaiseRemoveFailure() { throw KivAlgorithm::RemoveFailure(); }

void KivRaiseCannotChange(KivAlgorithmI* algorithm) { throw KivAlgorithm::CannotChangeException(algorithm); }
