// The value loaders of the element loader, chosen by the language type of the value to build.
#pragma once

#include "kivqel/private/data_loader.h"

// The loader for a value record: primitives, arrays and sets; "DATA_017-DATA_LOADER_NO_DATATYPE"
// for a type that no loader builds.
KivQelDataElementLoader::ValueLoader* KivQelMakeValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value);
