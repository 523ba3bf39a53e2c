// Where the catalog's diagnostics about a La object go: the message manager of the object's La
// model (null when the model has none, and then nothing is reported), with the object as the
// report's subject (ZovLaObjectSubject), located where the model keeps its index.
#pragma once

#include "zovp/diagnostics/messages.h"
#include "zovp/la/la_model.h"

inline ZovMessageManager* ZovLaCatalogReporter(const ZovLaObject& object) {
  ZovLaModel* model = object.getModel();
  return model ? model->getDiagnostics() : nullptr;
}
