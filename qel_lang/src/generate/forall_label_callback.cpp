/*
 * Reports failed asserts together with the index values they failed for, and installs a callback
 * on an algorithm for the length of a scope. A label call gathers names and values in two parallel
 * lists, builds a text key from them and passes the failure to the error handler if the key is
 * new. The scope object keeps the callback in a property of the algorithm and restores the earlier
 * state when it ends, so nested scopes must end in reverse order.
 */
#include "kivqel/private/forall_label_callback.h"

#include <functional>
#include <sstream>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_pattern.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/location.h"
#include "kivqel/private/source_marks.h"

namespace {

constexpr const char* ForAllCallbackProperty = "__ForAll_Callback";

}  // namespace

// ---- the assert's label callback ----------------------------------------------------------------

KivQelAssertLabelCallback::~KivQelAssertLabelCallback() = default;

namespace {

// The name an index is reported by ("?" without one), interned.
const char* indexName(KivEnvI* env, const KivExtractableI* index) {
  return env->intern(index->getName() != nullptr ? index->getName() : "?");
}

}  // namespace

KivInt KivQelAssertLabelCallback::label(const char* text) {
  KivEnvI* env = getEnv();
  std::vector<const char*> names;
  std::vector<KivQelObject> values;
  // The indexes of a tuple pattern, nested patterns first by their own indexes.
  std::function<void(KivTuplePatternI*)> addPattern = [&](KivTuplePatternI* pattern) {
    for (KivInt k = 0; k < pattern->getItemCount(); ++k) {
      const KivQelObject item = pattern->getItem(k);
      // Items that are no expressions, such as constants in the pattern, have no index to report.
      if (!item.isExtractable()) continue;
      KivExtractableI* expression = pattern->getItemExpr(k);
      if (auto* nested = dynamic_cast<KivTuplePatternI*>(expression)) {
        addPattern(nested);
      } else if (expression != nullptr && expression->isIndex()) {
        names.push_back(indexName(env, expression));
        values.push_back(evaluate(item));
      }
    }
  };
  // A pattern is listed after the indexes inside it, so a pattern over i and j adds three entries:
  // i, j and the pattern itself.
  for (const KivQelObject& entry : getMapIndexArray()) {
    if (!entry.isExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
    KivExtractableI* index = entry.getExtractable();
    if (auto* pattern = dynamic_cast<KivTuplePatternI*>(index)) {
      addPattern(pattern);
      std::ostringstream shown;
      pattern->display(shown);
      // Interning is needed because the text of the stream is a temporary, while the name is used
      // until the report is made.
      names.push_back(env->intern(index->getName() != nullptr ? index->getName() : shown.str().c_str()));
    } else {
      names.push_back(indexName(env, index));
    }
    values.push_back(evaluate(entry));
  }
  // The evaluator may visit a combination more than once while it settles the assert's value: each
  // failing combination is reported once.
  std::ostringstream key;
  key << text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The zero character keeps entries apart, as no name can contain it. Text "ct" with i at 1 and
    // j at 2 gives "ct", "i=1" and "j=2" with a zero character between them.
    key << '\0' << names[i] << '=';
    values[i].display(key);
  }
  if (!reported_.insert(key.str()).second) return 0;
  const KivQelLocationI* failing = KivQelGetLocation(getCurrentExtractable());
  // The unknown location is recognised by its address; the callback's own location then stands in.
  if (failing == &KivQelUnknownLocation) failing = location_;
  handler_->reportAssertFailed(text, names.data(), values.data(), static_cast<KivInt>(names.size()), failing);
  return 0;
}

// ---- installing a callback -------------------------------------------------------------------------

KivQelForAllCallbackScope::KivQelForAllCallbackScope(KivAlgorithmI* algorithm, void* callback) : algorithm_(algorithm) {
  // The flag is kept apart from the value, so an earlier property holding null is restored and not
  // removed.
  if (algorithm_->hasProperty(ForAllCallbackProperty)) {
    hadPrevious_ = true;
    previous_ = algorithm_->getAnyProperty(ForAllCallbackProperty);
  }
  algorithm_->setAnyProperty(ForAllCallbackProperty, callback);
}

KivQelForAllCallbackScope::~KivQelForAllCallbackScope() {
  if (hadPrevious_) {
    algorithm_->setAnyProperty(ForAllCallbackProperty, previous_);
  } else {
    algorithm_->removeProperty(ForAllCallbackProperty);
  }
}
