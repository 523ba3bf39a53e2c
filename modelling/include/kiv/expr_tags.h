// The tag rule of expressions given as tagged values: an object of exactly the generator-index
// class of its kind is tagged as a generator index.
#pragma once

#include <cstdint>

class KivExtractableI;

// The tag of an object given as an expression of the kind of exprTag (5, 9, 17, 129, 257, 513):
// the generator-index tag of that kind (exprTag + 2) when the object's class is exactly the index
// class of the kind; exprTag otherwise (also for a null object or another tag).
std::int32_t KivExprOrIndexTag(const KivExtractableI* object, std::int32_t exprTag);
