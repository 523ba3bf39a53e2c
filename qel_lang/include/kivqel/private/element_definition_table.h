// The element definitions of a checked model, by name. The type checker fills the table; until it
// exists the table stays empty.
#pragma once

#include "kiv/memory.h"

class KivQelElementDefinitionI;

class KivQelElementDefinitionTable : public KivEnvObjectI {
public:
  explicit KivQelElementDefinitionTable(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelElementDefinitionTable() override;

  // The definition of that name, or null.
  KivQelElementDefinitionI* getDefinition(const char* name) const;
};
