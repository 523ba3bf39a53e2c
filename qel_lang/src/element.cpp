#include "kivqel/element.h"

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/map.h"
#include "kiv/symbol_table.h"
#include "kivqel/exception.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

KIV_RTTI_DEFINE(KivQelElementI, KivRttiEnvObjectI)

KivQelElementI::~KivQelElementI() = default;

namespace {

// An element of the generated model: its name and a copy of its value.
class TableElement : public KivQelElementI {
public:
  TableElement(KivEnvI* env, const char* name, const KivQelValue& value, KivAlgorithmI* algorithm)
      : KivQelElementI(env), name_(name), value_(value), algorithm_(algorithm) {}
  ~TableElement() override;

  const char* getName() const override { return name_; }
  KivNum asNum() const override {
    if (value_.getKind() == KivQelValue::Integer) return static_cast<KivNum>(value_.getInt());
    if (value_.getKind() == KivQelValue::Number) return value_.getNum();
    // A decision variable or expression: its value under the solution.
    const KivQelType* type = value_.getType();
    if (algorithm_ != nullptr && value_.getKind() == KivQelValue::Object && value_.getObject() != nullptr &&
        type != nullptr && !type->isArray() && (type->isDecisionVariable() || type->isDecisionExpression())) {
      auto* expression = dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(value_.getObject()));
      if (expression != nullptr) return expression->eval(algorithm_);
    }
    wrongType("float");
  }
  KivNumVarArray asNumVarMap() const override {
    const KivQelType* type = value_.getType();
    const KivQelType* item = type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : nullptr;
    if (item == nullptr || !item->isDecisionVariable() || item->isDecisionExpression()) {
      KivQelExceptionImpl error(KivQelKeyId::GENERATE_205_ELEMENT_NO_DVAR);
      error.addStringArgument(name_);
      throw error;
    }
    // The variables of the cells, in the order of the map.
    KivNumVarArray variables(KivEnv(env_), 0);
    collect(static_cast<KivMapI*>(value_.getObject()), variables);
    return variables;
  }
  int getTypeCode() const { return KivQelElementTypeCode(value_.getType()); }

private:
  [[noreturn]] void wrongType(const char* wanted) const {
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_204_ELEMENT_WRONG_TYPE);
    error.addStringArgument(name_).addStringArgument(wanted);
    throw error;
  }

  static void collect(KivMapI* map, KivNumVarArray& variables) {
    const bool nested = map->getLevelTag() == KivTagMap;
    for (KivInt position = 0; position < map->getSize(); ++position) {
      void* item = map->getAtAbsoluteIndex(position).getPointer();
      if (nested) {
        collect(static_cast<KivMapI*>(item), variables);
      } else {
        variables.addPointer(static_cast<KivExtractableI*>(item));
      }
    }
  }

  const char* name_;
  KivQelValue value_;
  KivAlgorithmI* algorithm_;
};
TableElement::~TableElement() = default;

}  // namespace

int KivQelElementTypeCode(const KivQelType* type) {
  if (type == nullptr) return 32;
  if (type->isDecisionExpression()) return type->isInt() ? 6 : type->isFloat() ? 7 : 32;
  if (type->isDecisionVariable()) {
    if (type->isBoolean()) return 5;
    return type->isInt() ? 3 : type->isFloat() ? 4 : 32;
  }
  if (type->isArray() || type->isCollection()) return 32;
  if (type->isInt() || type->isBoolean()) return 0;
  if (type->isFloat()) return 1;
  if (type->isString()) return 2;
  if (type->isConstraint()) return 8;
  return 32;
}

KivQelElementI* KivQelMakeElement(KivQelElementTable& table, const char* name, KivAlgorithmI* algorithm) {
  const KivQelValue& value = table.get(name);
  KivEnvI* env = table.getEnv();
  return new (env) TableElement(env, env->makeSymbol(name)->getName(), value, algorithm);
}
