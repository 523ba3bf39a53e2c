// Change records of objectives, of variables entering ranges and special ordered sets, and of new
// columns.
#include "kiv/model_changes.h"

#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/sos.h"
#include "kiv/variables.h"

// Generates the members of two families of change records, one macro per family. Both name the
// extractable they alter through getChangedExtractable and differ in forwardTo. The plain records,
// for objective edits and variable columns, pass nothing on to the receiver. The records that put
// a variable into an objective, a range or a special ordered set call receiver->add with the
// context and their var_.
#define KIV_DEFINE_PLAIN_CHANGE(Class, Target)                             \
  KIV_RTTI_DEFINE(Class, KivChange)                                        \
  KIV_CHANGE_HOOK_DEFINE(Class)                                            \
  Class::~Class() = default;                                               \
  void Class::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {} \
  KivExtractableI* Class::getChangedExtractable() const { return Target; }

// Target is pasted into a const member function, so it has to name something visible inside the
// class: the objective records return objective_, while the column record returns var_.
KIV_DEFINE_PLAIN_CHANGE(KivSetObjSenseChange, objective_)
KIV_DEFINE_PLAIN_CHANGE(KivSetObjConstantChange, objective_)
KIV_DEFINE_PLAIN_CHANGE(KivSetObjCoefsChange, objective_)
KIV_DEFINE_PLAIN_CHANGE(KivSetObjQuadCoefChange, objective_)
KIV_DEFINE_PLAIN_CHANGE(KivNumVarColumnChange, var_)

#undef KIV_DEFINE_PLAIN_CHANGE

#define KIV_DEFINE_ADD_VAR_CHANGE(Class)                                                   \
  KIV_RTTI_DEFINE(Class, KivChange)                                                        \
  KIV_CHANGE_HOOK_DEFINE(Class)                                                            \
  Class::~Class() = default;                                                               \
  void Class::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) { \
    receiver->add(context, var_);                                                          \
  }                                                                                        \
  KivExtractableI* Class::getChangedExtractable() const { return target_; }

KIV_DEFINE_ADD_VAR_CHANGE(KivAddToObjectiveChange)
KIV_DEFINE_ADD_VAR_CHANGE(KivAddToRangeChange)
KIV_DEFINE_ADD_VAR_CHANGE(KivAddToSOS1Change)
KIV_DEFINE_ADD_VAR_CHANGE(KivAddToSOS2Change)

#undef KIV_DEFINE_ADD_VAR_CHANGE
