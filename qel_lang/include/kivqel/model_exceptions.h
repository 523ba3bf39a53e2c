// The exceptions of the model object, each a language exception of one message key, raised
// without location.
#pragma once

#include "kivqel/exception.h"

// A language exception of one key; the arguments are added by the raiser.
template <KivQelKeyId Key>
class KivQelModelException : public KivQelExceptionImpl {
public:
  KivQelModelException() : KivQelExceptionImpl(Key) {}
  KivQelModelException(const KivQelModelException& other) = default;
  KivQelModelException& operator=(const KivQelModelException&) = delete;
  ~KivQelModelException() override = default;
};

// The engine asked for ("SORVO" or "CP"), then the engine the model declares.
using KivQelAlgorithmMismatch = KivQelModelException<KivQelKeyId::MODEL_ALGORITHM_MISMATCH>;
using KivQelCannotLoad = KivQelModelException<KivQelKeyId::INTERFACE_003_MODEL_CANNOT_LOAD>;
using KivQelCannotGenerate = KivQelModelException<KivQelKeyId::INTERFACE_004_MODEL_CANNOT_GENERATE>;
using KivQelNoSolutionAvailable = KivQelModelException<KivQelKeyId::INTERFACE_005_MODEL_NO_SOLUTION_AVAILABLE>;
using KivQelNoMain = KivQelModelException<KivQelKeyId::INTERFACE_006_MODEL_NO_MAIN>;
// The operation's text ("getDual()", "getSlack()" ...).
using KivQelNotAvailableForThisAlgorithm = KivQelModelException<KivQelKeyId::MODEL_NOT_AVAILABLE_FOR_THIS_ALGORITHM>;
