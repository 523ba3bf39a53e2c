// The constraint outline of a model: its labelled constraints, the iterations that enclose them
// and, on request, its unlabelled constraints, reported as nested begin and end calls.
#pragma once

#include "kiv/rtti.h"

class KivQelLocationI;
class KivQelModelDefinitionI;
class KivQelNode;

class KivQelConstraintOutlineI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelConstraintOutlineI)
public:
  explicit KivQelConstraintOutlineI(KivQelModelDefinitionI* modelDefinition);
  ~KivQelConstraintOutlineI() override;

  // Opens an entry (the label is interned); entries begun before its end are its children.
  virtual void beginConstraint(const char* label, const KivQelLocationI* location) = 0;
  // Closes the entry opened last.
  virtual void endConstraint() = 0;

  // Walks the model's syntax tree; reportUnnamed: unlabelled constraints get entries "unnamed#n".
  void computeOutline(bool reportUnnamed);
  // Walks the tree below one node (nothing for null).
  void computeOutline(KivQelNode* top, bool reportUnnamed);

  KivQelModelDefinitionI* getModelDefinition() const { return modelDefinition_; }

private:
  KivQelModelDefinitionI* modelDefinition_;
};
