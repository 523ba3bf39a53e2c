// Texts that keep every value: numbers in full precision, texts quoted and escaped, tuples in those
// forms, so that distinct values of one type never write the same text (generated names use them).
#pragma once

#include <iosfwd>

#include "kiv/types.h"

class KivTupleI;

// A number in the shortest form that reads back as the same number (2, 0.1, 1.0000001, 1e+300).
void KivWriteExactNumber(std::ostream& os, KivNum value);
// A text between double quotes, with '"' and '\' escaped by a backslash (a null text as "").
void KivWriteQuotedText(std::ostream& os, const char* text);
// The tuple as KivWriteTupleText writes it with the separator ",", but numbers and texts in the
// forms above.
void KivWriteExactTupleText(std::ostream& os, const KivTupleI* tuple);
