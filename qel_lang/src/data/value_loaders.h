// The value loaders of the element loader, chosen by the language type of the value to build.
#pragma once

#include "kivqel/private/data_loader.h"

#include <string>

class KivQelTupleType;

// Whether some component of the tuple is a key: only then is the tuple written by its key.
bool KivQelHasKeyComponents(const KivQelTupleType* tuple);
// The key tuple of a tuple type with key components, else the type itself.
const KivQelType* KivQelKeyOrSelf(const KivQelType* type);

// The loader for a value record: primitives, arrays, sets and tuples (a tuple buffer);
// "DATA_017-DATA_LOADER_NO_DATATYPE" for a type that no loader builds. indexText: for a tuple written
// as an index, receives the tuple in data syntax.
KivQelDataElementLoader::ValueLoader* KivQelMakeValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value,
                                                            std::string* indexText = nullptr);
