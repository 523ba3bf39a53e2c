// The catalog record root and overload resolution of La calls.
#include "zovp/catalog/catalog_record.h"

#include "zovp/la/la_object.h"

ZovLaCatalogRecord::~ZovLaCatalogRecord() = default;

const ZovLaCatalogRecord* ZovLaObject::findCatalogRecord() const { return nullptr; }

const ZovLaCatalogRecord* const* ZovLaCatalog = nullptr;

ZovLaCatalogRange ZovLaCatalogCandidates(int) { return {nullptr, nullptr}; }

bool ZovLaCatalogRecord::matchOperands(const ZovLaObject&) const { return false; }

bool ZovLaCatalogRecord::checkArrayElements(const ZovLaObject&) const { return false; }
