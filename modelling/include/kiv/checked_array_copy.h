// The copy of an array of extractables that the constraint handles take over: checked for an
// empty handle and for empty elements first.
#pragma once

class KivArrayI;
class KivEnvI;

// A copy of a handle's array on the environment (no reference taken): KivEmptyHandleException for
// a null array, KivArrayError with the message (copied) for an empty element.
KivArrayI* KivCopyCheckedArray(KivEnvI* env, const KivArrayI* array, const char* emptyMessage);
