// The algorithm failures raised by the class-wide hooks of extractables and change records.
#pragma once

class KivAlgorithmI;

// KivAlgorithm::ExtractFailure without a message.
[[noreturn]] void KivRaiseExtractFailure();
// KivAlgorithm::RemoveFailure without a message.
[[noreturn]] void KivRaiseRemoveFailure();
// KivAlgorithm::CannotChangeException for the algorithm.
[[noreturn]] void KivRaiseCannotChange(KivAlgorithmI* algorithm);
