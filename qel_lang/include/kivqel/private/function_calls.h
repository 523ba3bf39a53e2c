// The calls of the built-in classes, one table per function family. Each family file lists its
// classes with their calls; the lookup reads the families' tables in turn (function_calls.cpp).
#pragma once

#include <span>

#include "kivqel/private/function.h"

struct KivQelCallEntry {
  const char* className;
  KivQelCall call;
};

// Operators, comparisons, connectives, range constraints and aggregates.
std::span<const KivQelCallEntry> KivQelOperatorCalls();
// Set algebra, membership, card, conditional sets and the ordered-set navigation.
std::span<const KivQelCallEntry> KivQelSetCalls();
// The one-argument numeric functions and the conditionals over scalars, strings and tuples.
std::span<const KivQelCallEntry> KivQelScalarCalls();
