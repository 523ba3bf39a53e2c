// Variable type conversions: an extractable asking the algorithm that extracts it to treat a set
// of variables as being of another type (1 integer, 2 float, 3 Boolean) than their own. The
// variables themselves do not change. Ended variables leave a conversion, which lives on.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/change.h"
#include "kiv/extractable.h"
#include "kiv/types.h"

class KivNumVar;
class KivNumVarArray;
class KivNumVarI;

class KivConversionI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivConversionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes the array of variables over.
  KivConversionI(KivEnvI* env, KivArrayI* vars, std::int32_t type, const char* name = nullptr);
  // Deletes the array (the variables are not released).
  ~KivConversionI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  // A new unnamed conversion on env over env's copies of the variables, same type.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Drops the ended variables; the conversion stays and nothing is broadcast.
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivConversionI (" name or id ")", then "  vars " array and "  type " code, each on its line.
  void display(std::ostream& os) const override;

  KivExtractableArray getVars() const { return KivExtractableArray(vars_); }
  std::int32_t getType() const { return type_; }

private:
  KivArrayI* vars_;
  std::int32_t type_;
};

class KivConversion : public KivExtractable {
public:
  KivConversion(KivConversionI* impl = nullptr) : KivExtractable(impl) {}
  // Over a copy of the array; KivEmptyHandleException on an empty environment or array.
  KivConversion(const KivEnv& env, const KivNumVarArray& vars, std::int32_t type, const char* name = nullptr);
  // Over a new one-element array (one reference taken on the variable); KivEmptyHandleException on
  // an empty handle.
  KivConversion(const KivEnv& env, const KivNumVar& var, std::int32_t type, const char* name = nullptr);
  KivConversionI* getImpl() const { return static_cast<KivConversionI*>(impl_); }
};

// A variable left a conversion because it was ended.
class KivConversionRemoveVar : public KivChange {
  KIV_RTTI_DECLARE(KivConversionRemoveVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivConversionRemoveVar(KivNumVarI* var, KivConversionI* conversion) : var_(var), conversion_(conversion) {}
  ~KivConversionRemoveVar() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivNumVarI* getVar() const { return var_; }
  KivConversionI* getConversion() const { return conversion_; }

private:
  KivNumVarI* var_;
  KivConversionI* conversion_;
};
