// The factory of a model's tree encoding: it walks the search phases of the CP solver, collects the
// integer, interval and sequence variables that are still open decisions with the index of the
// phase each came from, and builds the tree encoding over them.
#pragma once

#include "zovp/multipoint/model/ea_objects.h"

class KivCPI;
class KivEAModelI;
class KivEATreeEncodingI;

// Keeps the run-time type of its base (class name "KivEAEncodingFactoryI"); named
// "KivEAVarEncodingFactoryI".
class KivEAVarEncodingFactoryI : public KivEAEncodingFactoryI {
public:
  KivEAVarEncodingFactoryI(KivGenAlloc* memoryManager, KivEAModelI* model, KivCPI* solver);
  ~KivEAVarEncodingFactoryI() override;
  // The tree encoding over the open phase variables, named "<factory name>.treeEncoding", or null
  // when no variable is open. `settings` is the run's KivKSREASettings (null: the given solver).
  KivEAEncodingI* makeEncoding(KivGenAlloc* allocator, void* settings, const KivCP& solver) override;
  KivCPI* getSolver() const { return solver_; }
  KivEAModelI* getModel() const { return model_; }

private:
  KivCPI* solver_;
  KivEAModelI* model_;
};

namespace KivEAVarEncodingFactory {
// KivMemoryException when the allocation fails.
KivEAVarEncodingFactoryI* create(KivEAModelI* model, KivGenAlloc* memoryManager, KivCPI* solver);
}  // namespace KivEAVarEncodingFactory
