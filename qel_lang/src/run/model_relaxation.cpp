// The model object's relaxation of its integer decision variables to float variables.
#include "kiv/conversion.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"

namespace {

// Relaxes a generated model by gathering float conversions of its integer and Boolean decision
// variables in a separate sub-model, which can later be taken out as a whole. The pointer
// integerRelaxation_ both owns that sub-model and tells whether the relaxation is on, so the two
// operations can alternate.
constexpr const char* modelRelaxationModelUnit = "src/kivqelmodel";
constexpr const char* ConversionName = "relax";

// An integer (or Boolean) decision variable, or an array of them.
bool isIntegerDecisionVariable(const KivQelType* type) {
  // An array is judged by its innermost item type, so a nested array of integer variables
  // qualifies too.
  const KivQelType* leaf = type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : type;
  return leaf != nullptr && leaf->isDecisionVariable() && !leaf->isDecisionExpression() &&
         (leaf->isInt() || leaf->isBoolean());
}

}  // namespace

void KivQelModelI::convertAllIntVars() {
  // A second call would otherwise convert the same variables again.
  if (integerRelaxation_ != nullptr) return;
  if (generatedModel_ == nullptr || table_ == nullptr) throw KivQelAssertFailed(modelRelaxationModelUnit, 3024);
  // The conversions go where the generated model's variables live.
  KivEnvI* engineEnv = generatedModel_->getEnv();
  KivEnv env(engineEnv);
  auto* relaxation = new (engineEnv) KivModelI(engineEnv);
  relaxation->setName("convertAllIntVars");
  KivInt count = 0;
  for (const char* name : table_->getDeclaredNames()) {
    // Variables nothing used were never made: there is nothing to convert.
    if (name[0] == '.' || !table_->isResolved(name)) continue;
    const KivQelType* type = table_->find(name)->getType();
    if (!isIntegerDecisionVariable(type)) continue;
    const KivQelValue& value = table_->get(name);
    if (type->isArray()) {
      KivNumVarArray variables = getElement(name)->asVarArray();
      // An empty array gets no conversion, but its handle is still ended below.
      if (variables.getSize() > 0) {
        relaxation->add(KivConversion(env, variables, KivVarTypeFloat, ConversionName).getImpl());
        count += variables.getSize();
      }
      variables.end();
    } else {
      // The cast relies on the type test above, which lets only decision variables through.
      auto* variable = static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(value.getObject()));
      relaxation->add(KivConversion(env, KivNumVar(variable), KivVarTypeFloat, ConversionName).getImpl());
      ++count;
    }
  }
  // Kept even when nothing was converted, so that later calls return at once. One scalar and an
  // array of three give a count of 4, and the sub-model is added.
  integerRelaxation_ = relaxation;
  if (count > 0) generatedModel_->add(relaxation);
}

// The sub-model leaves the generated model before it is ended, so the model never holds an ended
// object; clearing the pointer allows a new relaxation.
void KivQelModelI::removeIntegerRelaxation() {
  if (integerRelaxation_ == nullptr || generatedModel_ == nullptr) return;
  generatedModel_->remove(integerRelaxation_);
  integerRelaxation_->end();
  integerRelaxation_ = nullptr;
}
