// Codes of the assignment alleles: the reading of a code through its encoding (0 discrete, 1
// binary: the code itself; 2 Gray: its inverse Gray code) and the conversions between a value of a
// variable's initial domain and a value code.
#pragma once

#include <cstdint>

class KivCPI;
class KivEASavedIntVarDomainI;

// The code read through the encoding.
std::uint64_t KivAssignmentReadCode(int encoding, std::uint64_t code);
// The domain's value at position (code read through the encoding) modulo the domain size.
std::int64_t KivAssignmentValueOf(const KivEASavedIntVarDomainI* domain, int encoding, std::uint64_t code);
// The value's position (value - min on a range), plus P x random(bound / P) when that quotient
// exceeds 1, P being the domain size;
// written in Gray code for encoding 2.
std::uint64_t KivAssignmentValueCodeOf(KivCPI* solver, const KivEASavedIntVarDomainI* domain, std::int64_t value,
                                       int encoding, std::uint64_t bound);
