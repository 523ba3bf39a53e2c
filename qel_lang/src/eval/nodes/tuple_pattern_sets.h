// The evaluator's tuple sets of pattern tuples, one per tuple schema: the tuples that free-standing
// and constant tuple patterns stand for are rows of the set of their schema, so that two patterns
// of equal schemas share one set. The sets live as long as the table (the evaluator).
#pragma once

#include <array>
#include <vector>

#include "kiv/types.h"

class KivEnvI;
class KivTupleSchemaI;
class KivTupleSetI;

class KivTuplePatternHash {
public:
  static constexpr KivInt BucketCount = 31;

  KivTuplePatternHash() = default;
  // Ends the sets.
  ~KivTuplePatternHash();
  KivTuplePatternHash(const KivTuplePatternHash&) = delete;
  KivTuplePatternHash& operator=(const KivTuplePatternHash&) = delete;

  // The set of a schema equal to this one, null when there is none.
  KivTupleSetI* find(KivTupleSchemaI* schema) const;
  // Adds the pair; the table owns the set from then on.
  void add(KivTupleSchemaI* schema, KivTupleSetI* set);

  // The hash of a schema for n buckets: over the flattened columns, the column's type code (plus
  // 50 for a key column) hashed, summed, and the sum hashed.
  static KivInt Hash(KivTupleSchemaI* schema, KivInt n);
  // The same schema, or equal schemas.
  static bool Equal(KivTupleSchemaI* stored, KivTupleSchemaI* key);

private:
  struct Entry {
    KivTupleSchemaI* schema;
    KivTupleSetI* set;
  };
  std::array<std::vector<Entry>, BucketCount> buckets_;
};
