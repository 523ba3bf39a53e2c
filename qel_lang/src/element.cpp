#include "kivqel/element.h"

#include "kiv/env.h"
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
  TableElement(KivEnvI* env, const char* name, const KivQelValue& value)
      : KivQelElementI(env), name_(name), value_(value) {}
  ~TableElement() override;

  const char* getName() const override { return name_; }
  KivNum asNum() const override {
    if (value_.getKind() == KivQelValue::Integer) return static_cast<KivNum>(value_.getInt());
    if (value_.getKind() == KivQelValue::Number) return value_.getNum();
    wrongType("float");
  }
  KivNumVarArray asNumVarMap() const override {
    const KivQelType* type = value_.getType();
    if (type == nullptr || !type->isDecisionVariable()) {
      KivQelExceptionImpl error(KivQelKeyId::GENERATE_205_ELEMENT_NO_DVAR);
      error.addStringArgument(name_);
      throw error;
    }
    wrongType("dvar float[]");
  }
  int getTypeCode() const { return KivQelElementTypeCode(value_.getType()); }

private:
  [[noreturn]] void wrongType(const char* wanted) const {
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_204_ELEMENT_WRONG_TYPE);
    error.addStringArgument(name_).addStringArgument(wanted);
    throw error;
  }

  const char* name_;
  KivQelValue value_;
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

KivQelElementI* KivQelMakeElement(KivQelElementTable& table, const char* name) {
  const KivQelValue& value = table.get(name);
  KivEnvI* env = table.getEnv();
  return new (env) TableElement(env, env->makeSymbol(name)->getName(), value);
}
