// The marks the language runtime leaves on solver algorithms and generated objects (named
// properties): the model object generated on an algorithm and the engine it serves, and the
// source location, position, label and comparison operands of a generated object. Also the
// display object that prints modelling objects as model text.
#pragma once

#include "kiv/qel_display.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivAlgorithmI;
class KivDestroyableI;
class KivEnvI;
class KivExtractableI;
class KivQelLocationI;
class KivQelModelI;
class KivQelPrinterI;

// The names of the marks.
namespace KivQelMark {
inline constexpr const char* Attached = "__QEL_attached";
inline constexpr const char* Algorithm = "__QEL_algorithm";
inline constexpr const char* Location = "__QEL_location";
inline constexpr const char* Position = "__QEL_position";
inline constexpr const char* Label = "__QEL_label";
inline constexpr const char* Operands[] = {"__QEL_left", "__QEL_mid", "__QEL_right"};
}  // namespace KivQelMark

// "__QEL_attached": removed unless the model object is a sub-model.
void KivQelDetachModel(KivAlgorithmI* algorithm, KivQelModelI* model);
bool KivQelHasAttachedModel(const KivAlgorithmI* algorithm);
// A solve of the algorithm starts from a script: the model attached to it drops what it cached for
// the previous solution (KivQelModelI::clearCaches). Nothing for an algorithm without model.
void KivQelResetAttachedModel(KivAlgorithmI* algorithm);

// "__QEL_algorithm": the engine kind (1 LP/MIP by default, 2 LP/MIP, 3 CP). A null algorithm is
// ignored; a second kind is accepted when equal or when the two are 1 and 2 (the first stays),
// any other pair is an assertion failure. 0 for a null or unmarked algorithm.
void KivQelSetAlgorithmMark(KivAlgorithmI* algorithm, KivInt kind);
KivInt KivQelGetAlgorithmMark(const KivAlgorithmI* algorithm);

// "__QEL_location": nothing is stored for the unknown location (KivQelGetLocation reads it).
void KivQelSetLocation(KivExtractableI* object, const KivQelLocationI* location);
bool KivQelHasLocation(const KivExtractableI* object);
// "__QEL_position": stored only when it differs from the object's identifier, which is the
// position of an object without the mark.
void KivQelSetPosition(KivExtractableI* object, KivInt position);
KivInt KivQelGetPosition(const KivExtractableI* object);
// "__QEL_label": the source label of a constraint (null without one).
void KivQelSetLabel(KivExtractableI* object, const char* label);
bool KivQelHasLabel(const KivExtractableI* object);
const char* KivQelGetLabel(const KivExtractableI* object);
// "__QEL_left", "__QEL_mid", "__QEL_right": the operands of a generated comparison. The marks
// hold a reference each: KivQelAddReferences raises it, KivQelClearOperands gives it back and
// removes the marks (a mark holding null stays).
void KivQelAddReferences(KivExtractableI* left, KivExtractableI* middle, KivExtractableI* right);
void KivQelSetOperands(KivExtractableI* constraint, KivExtractableI* left, KivExtractableI* middle,
                       KivExtractableI* right);
void KivQelClearOperands(KivExtractableI* object);
// The name of a decision expression (KivIntDExprI, KivNumDExprI); null for anything else.
const char* KivQelGetDecisionExprName(const KivExtractableI* object);

// The environment's display object: prints an extractable through a printer of its own.
class KivMyQelDisplayI : public KivQelDisplayI {
  KIV_RTTI_DECLARE(KivMyQelDisplayI)
public:
  explicit KivMyQelDisplayI(KivEnvI* env);
  ~KivMyQelDisplayI() override;
  char* display(const KivExtractableI* extractable) override;
  // The environment's display object, made and registered when it has none.
  static KivQelDisplayI* Install(KivEnvI* env);

private:
  KivQelPrinterI* printer_ = nullptr;
};

// The environment's evaluator factory: a new model evaluator of the language runtime on the heap;
// KivMemoryException when it cannot be made.
KivAdvModelEvaluatorI* KivQelMakeEvaluator(KivEnvI* env);

// Deletes the object it holds (when it holds one) as it ends.
class KivQelImplScope {
public:
  explicit KivQelImplScope(KivDestroyableI* object) : object_(object) {}
  ~KivQelImplScope();
  KivQelImplScope(const KivQelImplScope&) = delete;
  KivQelImplScope& operator=(const KivQelImplScope&) = delete;

private:
  KivDestroyableI* object_;
};
