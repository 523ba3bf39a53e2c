// The steps of an environment's creation and end that make or end the services of other parts of
// the modelling layer, and the calls into those services. Each step is marked with its service.
// (The symbol table is made by KivEnvI::makeSymbolTable, defined with the symbol table.)
#include "kiv/copy_table.h"
#include "kiv/deleter.h"
#include "kiv/destroyable.h"
#include "kiv/env.h"
#include "kiv/mutex.h"
#include "kiv/plugin.h"
#include "kiv/recycle_bin.h"

// ---- creation -----------------------------------------------------------------------------------

void KivEnvI::makePlugInRegistry() {
  // Plug-in registry: heap, empty.
  plugIns = new KivPlugInRegistry(this);
}

void KivEnvI::makeRecycleBin() {
  // Recycle bin made here (allocated from the environment).
  recycleBin = new (this) KivRecycleBinI(this);
}

// ---- end ----------------------------------------------------------------------------------------

void KivEnvI::endDestroyables() {
  // Registered destroyable objects, then their registry.
  if (destroyables == nullptr) return;
  KivDestroyableRegistry* registry = destroyables;
  registry->deleteAll();
  destroyables = nullptr;
  delete registry;
}

void KivEnvI::endDeleter() {
  // The installed deleter.
  removeDeleter();
}

void KivEnvI::endPlugInRegistry() {
  // Plug-in registry: cleared and deleted.
  if (plugIns == nullptr) return;
  KivPlugInRegistry* registry = plugIns;
  registry->clear();
  plugIns = nullptr;
  delete registry;
}

void KivEnvI::endCopyTable() {
  // Copy table (its two arrays and itself) deleted here.
  delete copies;
  copies = nullptr;
}

void KivEnvI::endMutex() {
  delete mutex;
  mutex = nullptr;
}

// ---- notified plug-ins --------------------------------------------------------------------------

void KivEnvI::notifyPlugIns(KivChange* change, KivExtractableI* extractable) {
  if (plugIns != nullptr) plugIns->notifyChange(change, extractable);
}

void KivEnvI::notifyAlgorithmRemovedToPlugIns(KivAlgorithmI* algorithm) {
  if (plugIns != nullptr) plugIns->notifyAlgorithmRemoved(algorithm);
}
