// The random draws of the multi-point search: numbers from the generator behind a memory manager,
// binomial counts, and uniform members of engine integer sets and of expression domains.
#pragma once

#include <cstdint>

#include "kiv/memory.h"
#include "kiv/random.h"
#include "zovp/vars/int_handles.h"

class KivCPI;

// The generator of a memory manager: the environment's for an environment allocator, the solver's
// for an allocator of a CP solver; any other raises KivCP::EmptyHandle.
KivRandomBaseI* KivKSRRandomGenerator(KivGenAlloc* memoryManager);
// In [0, 1).
double KivKSRRandomFloat(KivGenAlloc* memoryManager);
// In [0, n).
std::int64_t KivKSRRandomInt(KivGenAlloc* memoryManager, std::int64_t n);
// The smallest i with P(X <= i) >= u for X ~ Binomial(n, p), at most n.
std::int64_t binomialQuantile(std::int64_t n, double p, double u);
// binomialQuantile with u from the solver's generator.
std::int64_t randomBinomial(KivCPI* solver, double p, std::int64_t n);
// A member of a non-empty set, each equally likely.
std::int64_t randomSetMember(const ZovKSRIntSet& set, KivRandomBaseI* generator);
// A value of a non-empty domain, each equally likely, from the generator of the expression's solver.
std::int64_t randomDomainValue(const ZovKSRIntExp& expression);
// The same from a given generator.
std::int64_t randomDomainValue(const ZovKSRIntVar& variable, KivRandomBaseI* generator);
