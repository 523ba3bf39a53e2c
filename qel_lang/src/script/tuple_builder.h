// The tuple builder of the tuple-set methods: turns script arguments (one value per field, a tuple
// for a sub-tuple's fields) into the cells of a tuple of the set's schema, with the errors that
// name the fields given wrongly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/owned.h"
#include "kiv/tuple_cell.h"
#include "wuxscript/hvalue.h"

class KivQelScriptContext;
class KivTupleCollectionI;
class KivTupleI;
class KivTupleSchemaI;

class KivQelScriptTupleBuilder {
public:
  KivQelScriptTupleBuilder(KivQelScriptContext* context, KivTupleCollectionI* set, int argc, const WuxHValuePtr* argv);
  KivQelScriptTupleBuilder(const KivQelScriptTupleBuilder&) = delete;
  KivQelScriptTupleBuilder& operator=(const KivQelScriptTupleBuilder&) = delete;

  // Builds the cells of every field (keys false) or of the key fields (keys true, when the schema
  // declares keys). 0 built, 1 an error was raised, 2 failed without a report (report false).
  WuxStatus build(bool keys, bool report);
  // The key fields when they fit, else every field; the error of the key attempt when neither does.
  WuxStatus buildKeyFirst();
  // The cells built last (owned by the builder).
  KivTupleCellArrayI* getCells() const { return cells_.get(); }

private:
  // 1 with the message raised (arguments of the error: the call's or the current one), or 2 silently.
  WuxStatus fail(const char* key, const std::vector<std::string>& texts, bool allArguments);
  // Too many cells for the expected ones (the count given so far).
  WuxStatus tooMany(std::size_t given);
  WuxStatus addCell(const KivTupleCell& cell, std::int32_t wanted);
  WuxStatus addOther(const WuxHValuePtr& value);
  WuxStatus addTuple(KivTupleI* tuple);
  WuxStatus addCollection(const WuxHValuePtr& value, bool& done);
  const char* keyedKey(const char* plain, const char* keyed) const { return keys_ ? keyed : plain; }

  KivQelScriptContext* context_;
  KivTupleCollectionI* set_;
  KivTupleSchemaI* schema_;
  int argc_;
  const WuxHValuePtr* argv_;
  bool keys_ = false;
  bool report_ = true;
  int position_ = 0;
  // The flat column of every expected cell, and its column type.
  std::vector<std::int64_t> flat_;
  std::vector<std::int32_t> types_;
  std::vector<KivTupleCell> built_;
  KivOwned<KivTupleCellArrayI> cells_;
};
