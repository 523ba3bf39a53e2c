// What the modelling layer asks of the expander of the language runtime (the object an
// environment's expander factory makes): expanding an extractable into a model, and substituting
// extractables while a copy is made (it serves as the copy table's copy manager).
#pragma once

#include "kiv/algorithm.h"
#include "kiv/copy_table.h"

class KivModelI;

class KivExpanderI : public KivAlgorithmI, public KivCopyManagerI {
public:
  explicit KivExpanderI(KivEnvI* env) : KivAlgorithmI(env) {}
  ~KivExpanderI() override;

  // Expands the extractable into the model; the two further arguments are passed through.
  virtual void expand(KivModelI* model, KivExtractableI* extractable, void* argument1, void* argument2) = 0;
};
