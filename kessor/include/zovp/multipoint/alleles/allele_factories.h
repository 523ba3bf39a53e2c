// The allele factories an engine tree encoding makes: one maker per kind, in the fixed order of the
// genome factory's loci, each with the test of the solver's parameters and of the model that decides
// whether the kind is made at all.
#pragma once

#include <cstdint>

#include "kiv/memory.h"

class KivCPI;
class KivAlleleFactoryI;
class ZovEATreeEncodingI;
struct KivEAEncodedIntVar;
struct KivEAEncodedInterval;
struct KivEAEncodedSequence;

// What every factory is made from: the tree encoding's solve allocator, the solver, the engine
// tree encoding and the model's arrays of encoded variables with the interval phases.
struct KivAlleleFactoryArgs {
  KivGenAlloc* memoryManager = nullptr;
  KivCPI* solver = nullptr;
  ZovEATreeEncodingI* encoding = nullptr;
  const KivEAEncodedIntVar* intVars = nullptr;
  std::int64_t intVarCount = 0;
  const KivEAEncodedInterval* intervals = nullptr;
  const std::int64_t* intervalPhases = nullptr;
  std::int64_t intervalCount = 0;
  const KivEAEncodedSequence* sequences = nullptr;
  std::int64_t sequenceCount = 0;
};

// The kinds, in the order their factories are added to the genome factory.
enum class KivAlleleFactoryKind : std::int32_t {
  Assignment = 0,
  Execution,
  TreePrecedence,
  IntSetPrecedence,
  Time,
  Alternative,
  Sequence,
  Objective,
  Count
};

// A factory of the kind over the arguments (the factory is allocated on the arguments' memory
// manager; allocation failure raises KivMemoryException).
using KivAlleleFactoryMaker = KivAlleleFactoryI* (*)(const KivAlleleFactoryArgs& args);
// Whether the kind is made for the solver and the model.
using KivAlleleFactoryCondition = bool (*)(const KivAlleleFactoryArgs& args);

struct KivAlleleFactoryEntry {
  KivAlleleFactoryKind kind;
  const char* name;
  KivAlleleFactoryCondition condition;
  KivAlleleFactoryMaker maker;
  // Kept even when its size is 0.
  bool keptWhenEmpty;
};

// The table, in the order of the kinds; a kind whose maker is null is not built in this program.
const KivAlleleFactoryEntry* KivAlleleFactoryTable();
std::int64_t KivAlleleFactoryTableSize();

// The kinds chosen for the solver and the model, in order (at most Count of them); returns the
// number written. Used by the tree encoding and by tests of the choice.
std::int64_t KivChooseAlleleFactoryKinds(const KivAlleleFactoryArgs& args, KivAlleleFactoryKind* kinds);

// Makers of the kinds of this folder.
KivAlleleFactoryI* KivMakeAssignmentFactory(const KivAlleleFactoryArgs& args);
KivAlleleFactoryI* KivMakeExecutionFactory(const KivAlleleFactoryArgs& args);
KivAlleleFactoryI* KivMakeTimeFactory(const KivAlleleFactoryArgs& args);

// The running evolutionary search of a solver as the factories see it: its population size
// (parameter "MultiPointNumberOfSearchPoints" when none runs) and the allele context with its gene
// counters (none counted when none runs).
std::int64_t KivAlleleFactoryPopulationSize(KivCPI* solver);
struct KivAlleleContext;
KivAlleleContext KivAlleleFactoryContext(KivCPI* solver);
