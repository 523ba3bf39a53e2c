/*
 * Maps tuple schemas to tuple sets: add and find pick a bucket by hashing the schema's flat
 * columns, and find then compares schemas by content.
 */
#include "tuple_pattern_sets.h"

#include "kiv/env_hash_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

// The table owns its sets but not the schemas, which must outlive their entries.
KivTuplePatternHash::~KivTuplePatternHash() {
  for (std::vector<Entry>& bucket : buckets_)
    for (Entry& entry : bucket) delete entry.set;
}

KivInt KivTuplePatternHash::Hash(KivTupleSchemaI* schema, KivInt n) {
  KivInt sum = 0;
  for (KivInt i = 0, count = schema->getFlatSize(); i < count; ++i) {
    KivColumnDefinitionI* column = schema->getFlatColumn(i);
    KivInt code = column->getType() + (column->isKey() ? 50 : 0);
    // A sum ignores column order, so schemas with reordered columns share a bucket and Equal has
    // to decide.
    sum += KivHashInteger(code, n);
  }
  return KivHashInteger(sum, n);
}

bool KivTuplePatternHash::Equal(KivTupleSchemaI* stored, KivTupleSchemaI* key) {
  return stored == key || *stored == *key;
}

KivTupleSetI* KivTuplePatternHash::find(KivTupleSchemaI* schema) const {
  for (const Entry& entry : buckets_[static_cast<std::size_t>(Hash(schema, BucketCount))])
    if (Equal(entry.schema, schema)) return entry.set;
  return nullptr;
}

// Equal schemas aren't checked for here: find would keep returning the set added first.
void KivTuplePatternHash::add(KivTupleSchemaI* schema, KivTupleSetI* set) {
  buckets_[static_cast<std::size_t>(Hash(schema, BucketCount))].push_back(Entry{schema, set});
}
