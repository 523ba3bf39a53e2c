// The operand types a catalog record declares, for the edits that replace one operand of a call:
// whether the call's record takes a value of a type at a place, and whether a replacement leaves
// the call's record as it is.
#pragma once

#include <cstdint>

class ZovLaObject;
class ZovLaCatalogRecord;

// Whether the record accepts a value of `type` at operand position `position` (from 0): the
// record's element type for arrays, else the type of that operand descriptor, or a type usable as
// it. False without a record.
bool ZovLaRecordAcceptsType(const ZovLaCatalogRecord* record, std::int64_t position, int type);

// Whether the call finds the same catalog record once its operand at `position`, of type `from`, is
// replaced by one of type `to`: every candidate before the one that matches judges both types alike
// there (so an array's record stays while the elements keep their standing).
bool ZovLaFindsSameRecordAfter(const ZovLaObject& call, std::int64_t position, int from, int to);
