// The optional follower of a type check: told of every element definition, the end of the
// declaration phase, script blocks, asserts and the objective, and, after the check, of the
// constraint outline of the model (one enterScope per labelled constraint or constraint group, one
// leaveScope when it ends).
#pragma once

#include "kiv/types.h"

class KivQelElementDefinitionI;
class KivQelLocationI;
class KivQelModelDefinitionI;
class KivQelNode;

class KivQelCheckListener {
public:
  virtual ~KivQelCheckListener();

  // The node whose constraint outline is walked after the check; null walks nothing.
  virtual KivQelNode* getOutlineRoot(KivQelModelDefinitionI* modelDefinition) = 0;
  virtual void definitionDeclared(KivQelElementDefinitionI* definition) = 0;
  virtual void phaseEnded() = 0;
  virtual void enterScope(const char* label, const KivQelLocationI* location) = 0;
  virtual void leaveScope() = 0;
  // "main" for the main block; null for an unnamed block.
  virtual void scriptBlockDeclared(const char* name, const KivQelLocationI* location) = 0;
  // The assert's label, null when it has none.
  virtual void assertDeclared(const char* label, const KivQelLocationI* location) = 0;
  virtual void objectiveDeclared(bool simple, KivInt sense, const KivQelLocationI* location) = 0;
};
