// What the loader's files share: the internal error of an unsupported construct, the reading of
// numbers and ranges of numbers from values, where an expression was written, the parts of a
// declaration node, and the adding of an item of data to a set of its kind.
#pragma once

#include <cmath>

#include "kiv/ranges.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/type.h"
#include "kivqel/value.h"

class KivDiscreteDataCollectionI;
class KivMapI;
class KivQelLoader;
class KivRtti;

namespace KivQelLoaderSupport {

[[noreturn]] inline void notSupported(const char* what, const char* detail) {
  KivQelExceptionImpl error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument(what).addStringArgument(detail).addStringArgument("src/loader").addStringArgument("0");
  throw error;
}

// "range float", however the type checker spelled it.
inline bool isFloatRange(const KivQelType* type) {
  const auto* range = dynamic_cast<const KivQelRangeType*>(type);
  return range != nullptr && range->getBaseType() != nullptr && range->getBaseType()->isFloat();
}

// The range of numbers a value holds, or null.
inline KivNumRangeI* numRangeOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<KivNumRangeI*>(static_cast<KivRtti*>(value.getObject()));
}

inline KivNum numberOf(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt()) : value.getNum();
}

// Where the expression was written, or null.
inline const KivQelLocationI* locationOf(const KivQelExpression& e) {
  return e.hasAstNode() ? e.getAstNode()->getLocation() : nullptr;
}

// The dimension expressions of an array declaration (null for a scalar).
inline KivQelCompositeNode* dimensionsOf(KivQelLocalVarNode& node) {
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
  if (declarator->getChildCount() < 2) return nullptr;
  return dynamic_cast<KivQelCompositeNode*>(declarator->getChild(1));
}

// The "with" clause of a declaration, null without one.
inline KivQelNode* referencesOf(KivQelLocalVarNode& node) {
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
  return declarator->getChildCount() > 2 ? declarator->getChild(2) : nullptr;
}

// A statement of the loader run under the error handler: failures are reported at the statement.
template <class Node>
class StatementAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  StatementAction(KivEnvI* env, KivQelLoader& loader, Node& node) : TryCatchAction(env), loader_(loader), node_(node) {}
  const KivQelLocationI* getLocation() const override { return node_.getLocation(); }

protected:
  KivQelLoader& loader_;
  Node& node_;
};

// Adds an item of data to a set of its kind; false for an item of another kind (loader_sets.cpp).
bool addToSet(KivEnvI* env, KivDiscreteDataCollectionI* collection, const KivQelValue& item);

// The map behind a map seen as a collection (an array field of a tuple), else null
// (array_slots.cpp).
KivMapI* mapBehindCollection(KivRtti* object);

}  // namespace KivQelLoaderSupport
