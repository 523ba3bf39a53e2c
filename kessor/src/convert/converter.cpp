/*
 * Turns the objects of a La model into engine objects and keeps, under each object's index, a
 * linked list of conversion records. convert() may run a first list of plug-ins, then does the
 * regular walk, may mirror the result in a linearizer and ends with the late plug-ins; a false
 * result stops the sequence. The walk converts arguments before the object that uses them, so a
 * conversion can ask for its arguments in the type it needs, and getConverted() derives that type
 * on demand and stores it. Records live on the converter's pool, while the engine objects built
 * here are allocated on the manager. runConversion() starts from a reset and may end with a
 * clean-up that drops most records but saves the engine constraints of added objects in a sorted
 * list.
 */
#include "zovp/convert/converter.h"

#include "zovp/convert/binary_equations.h"
#include "zovp/convert/call_linearizations.h"
#include "zovp/convert/linear01_converter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

#include "convert/la_access.h"
#include "kiv/algorithm.h"
#include "zovp/catalog/catalog_record.h"
#include "zovp/kernel/address_index.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_object.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"

namespace {

bool isNumberType(int type) { return type == ZovLaType_Int || type == ZovLaType_Float; }

// Rounds toward zero: 2.9 gives 2 and -2.9 gives -2. The number must fit in 64 bits, since the
// cast has no defined result otherwise.
std::int64_t truncated(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The regular plug-in's walk: post-order over the arguments that have no conversion yet, each
// object converted after its arguments; an argument met again is converted by then and not entered.

class ZovLaRegularPlugInTraverser final : public ZovLaTraverser {
public:
  ZovLaRegularPlugInTraverser(ZovLaModel* model, ZovLaCPConverter* converter)
      : ZovLaTraverser(model), converter_(converter) {}
  bool visit(ZovLaObject* object, ZovLaObject*) override { return !converter_->isConverted(object); }
  void process(ZovLaObject* object) override {
    // Tested again because setConversion() overwrites the slot: a second conversion would lose the
    // first record list and the engine object that other conversions already use.
    if (!converter_->isConverted(object)) converter_->convertObject(object);
  }

private:
  ZovLaCPConverter* converter_;
};

// ---------------------------------------------------------------------------------------------
// Base and plug-ins

// The pool is the converter's own, not one of the solver's metered allocators.
ZovLaConverter::ZovLaConverter(ZovConvertContext* solver, const char* name)
    : allocator_(nullptr, "ZovLaConverter"), solver_(solver), name_(nullptr) {
  name_ = copyText(name);
}

// The body runs before the members are destroyed, so the pool is still there to take the name
// back.
ZovLaConverter::~ZovLaConverter() { freeText(name_); }

char* ZovLaConverter::copyText(const char* text) {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(allocator_.allocate(n));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text, n);
  return copy;
}

void ZovLaConverter::freeText(char* text) {
  // The pool wants the size of the block, which is computed again from the text: "abc" took 4
  // bytes with its terminator. The length of a copy must therefore not change during its life.
  if (text) allocator_.free(text, std::strlen(text) + 1);
}

ZovLaCPConverter::PlugIn::PlugIn(ZovLaCPConverter* converter, const char* name)
    : converter_(converter), name_(converter->copyText(name)) {}

// The name lies in the converter's pool, so a plug-in must go before the pool does. That holds for
// regularPlugIn_ too: it is a member of the derived class, and the pool is a member of the base.
ZovLaCPConverter::PlugIn::~PlugIn() { converter_->freeText(name_); }

bool ZovLaCPConverter::RegularPlugIn::convert(ZovLaModel& model) {
  ZovLaCPConverter& c = *converter_;
  c.convertKeptObjects(model);
  // Read after the kept objects are converted and only once, so objects that the loop itself
  // creates at higher indexes are not visited.
  std::int64_t n = ZovLaAccess::nextIndex(model);
  for (std::int64_t i = 0; i < n; ++i) {
    ZovLaObject* object = ZovLaAccess::objectAt(model, i);
    // An index can be empty, and an object that is not added to the model is left alone here: it
    // is converted only when something else needs it.
    if (!object || !object->isAdded() || c.isHandled(object)) continue;
    const std::int64_t sideConstraints = c.sideConstraintCount_;
    if (!c.convertTraced(object)) return false;
    // A higher count means that the conversion posted constraints beside the object's own, so its
    // engine constraint alone does not stand for the member. The loop pushes indexes in ascending
    // order, as the binary search of isTiedMember() needs.
    if (c.sideConstraintCount_ != sideConstraints) c.tiedMembers_.push(i);
    Conversion* first = c.getConversion(object);
    if (!first) continue;
    // The first record alone decides, since it is the object's own conversion and later ones are
    // derived forms. A variable or expression has nothing to post and falls through both tests.
    if (first->type == ZovLaType_BoolExpr || first->type == ZovLaType_Constraint)
      c.getManager()->add(static_cast<ZovKSRConstraintI*>(first->getPointer()), object);
    else if (first->type == ZovLaType_Objective)
      c.solver_->conversionSetObjective(static_cast<const ZovKSRObjective*>(first->getPointer()));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Converter

void* ZovLaCPConverter::Conversion::getObject(const ZovLaCPConverter& owner) const {
  ZovManagerI* m = owner.getManager();
  // Number records hold a plain number, so the engine constant is asked for at each call. An
  // integer record with 4.7 gives the constant 4.
  if (type == ZovLaType_Int) return ZovKSRIntConst(m, truncated(value.number));
  if (type == ZovLaType_Float) return ZovKSRFloatConst(m, value.number);
  return value.object;
}

ZovLaCPConverter::ZovLaCPConverter(ZovConvertContext* solver, const char* name)
    : ZovLaConverter(solver, name),
      conversions_(&allocator_),
      memberConstraints_(&allocator_),
      tiedMembers_(&allocator_),
      handled_(&allocator_),
      plugIns_(&allocator_),
      latePlugIns_(&allocator_),
      recorded_(&allocator_),
      traversers_(&allocator_),
      regularPlugIn_(this) {
  // Linear constraints over 0-1 variables become clauses and rows; then equalities between two
  // integer variables share one engine variable. (The arithmetic form is built but registered
  // nowhere.)
  addPlugIn<ZovLaLinear01Converter>();
  addPlugIn<ZovLaBinaryEquationConverterPlugIn>();
}

ZovLaCPConverter::~ZovLaCPConverter() {
  freeConversions();
  handled_.release();
  // Every plug-in is released before the first one is destroyed, so release() never runs while
  // another plug-in of these lists is already gone.
  for (auto* list : {&plugIns_, &latePlugIns_})
    for (std::int64_t i = 0; i < list->getSize(); ++i) (*list)[i].plugIn->release();
  for (auto* list : {&plugIns_, &latePlugIns_}) {
    for (std::int64_t i = 0; i < list->getSize(); ++i) destroyPlugIn((*list)[i]);
    list->release();
  }
  recorded_.release();
  if (solver_) solver_->conversionSetObjective(nullptr);
  traversers_.release();
}

ZovManagerI* ZovLaCPConverter::getManager() const { return solver_->conversionManager(); }

void ZovLaCPConverter::destroyPlugIn(const OwnedPlugIn& owned) {
  // A plug-in sits on the pool, hence the explicit destructor call. The size was stored with it
  // because the pointer has the base type, whose sizeof would not tell the size of the derived
  // object.
  owned.plugIn->~PlugIn();
  allocator_.free(owned.plugIn, owned.size);
}

void ZovLaCPConverter::addConstraint(ZovKSRConstraintI* constraint) {
  // The regular walk compares this count before and after each member. A side constraint given
  // straight to the manager would go uncounted, and its member would pass for one fully expressed
  // by its own constraint.
  ++sideConstraintCount_;
  getManager()->add(constraint);
}

// With a propagation trace, the engine constraints that the conversion adds belong to the object.
bool ZovLaCPConverter::convertTraced(ZovLaObject* object) {
  if (!solver_->conversionTraceBegin(object)) return convertRegular(object);
  bool done = false;
  // The guard closes the trace on every way out, an exception included. It holds done by
  // reference, so it reports true only if convertRegular() came back with true.
  struct End {
    ZovConvertContext* solver;
    ZovLaObject* object;
    const bool& done;
    ~End() { solver->conversionTraceEnd(object, done); }
  } end{solver_, object, done};
  done = convertRegular(object);
  return done;
}

// The opposite of the true constraint can never hold, so posting it leaves the engine problem
// without a solution. It is how a contradiction met during conversion is passed on.
void ZovLaCPConverter::addFalseConstraint() { addConstraint(getManager()->getTrueConstraint()->getOpposite()); }

bool ZovLaCPConverter::runPlugIns(ZovLaConverterTable<OwnedPlugIn>& list, ZovLaModel& model) {
  for (std::int64_t i = 0; i < list.getSize(); ++i) {
    try {
      // A plain false stops the list without posting anything here; only an engine failure adds
      // the false constraint. In both cases the remaining plug-ins do not run.
      if (!list[i].plugIn->convert(model)) return false;
    } catch (const ZovKSRFailException&) {
      addFalseConstraint();
      return false;
    }
  }
  return true;
}

bool ZovLaCPConverter::convert(ZovLaModel& model) {
  if (ZovLaAccess::addedFalseCount(model) > 0) {
    // The kept objects are still converted although the model is already known to be infeasible.
    // The tables have not been sized at this point, which works because setConversion() and
    // markHandled() grow them.
    convertKeptObjects(model);
    addFalseConstraint();
    return false;
  }
  std::int64_t n = ZovLaAccess::nextIndex(model);
  // Sized to the indexes known now. An object created later has a higher index and makes the
  // tables grow when it is recorded or marked.
  conversions_.sizeExactly(n);
  handled_.sizeExactly(n);
  // These plug-ins run only if the parameter is exactly 1, and the fallback of 0 leaves them out.
  // They must come before the regular walk, which does not convert again what already has a
  // record.
  if (getParameterValue(ZovParamPresolve, 0.0) == 1.0 && !runPlugIns(plugIns_, model)) return false;
  if (!regularPlugIn_.convert(model)) return false;
  // A model with scheduling content is mirrored in the solver's linearizer for the relaxation.
  // Not for the conversions that run inside a search (presolve's propagation): their engine objects
  // go with the search.
  if (solver_ && !getManager()->getCurrentSearch() && ZovLaHasSchedulingContent(*this))
    if (ZovsLinearizerI* linearizer = solver_->conversionLinearizer()) {
      ZovLaLinearizeModel(*this, *linearizer, model);
      scheduler_->setLinearizer(linearizer);
    }
  return runPlugIns(latePlugIns_, model);
}

bool ZovLaCPConverter::runConversion(ZovLaModel& model, std::int64_t* plugInConversions) {
  // The count and the clean-up below also run when the conversion returns false. After a clean-up,
  // only kept objects still have records, so a caller that wants the constraint of another member
  // has to use getMemberConstraint().
  reset();
  bool converted = convert(model);
  if (plugInConversions) *plugInConversions = countPlugInConversions();
  if (getParameterValue(ZovParamConversionCleanup, 0.0) == 1.0) cleanUp(model);
  return converted;
}

bool ZovLaCPConverter::convertRegular(ZovLaObject* object) {
  // An added object may have been converted earlier as an argument of another one. The true result
  // lets the regular walk go on and post its constraint.
  if (isConverted(object)) return true;
  // The traverser's tables belong to the La model: it goes when the walk ends, however it ends.
  PoolPtr<ZovLaRegularPlugInTraverser> traverser = makeOnPool<ZovLaRegularPlugInTraverser>(object->getModel(), this);
  traversers_.push(traverser.get());
  // Declared after the traverser, so the stack entry is removed before the traverser it points to
  // is destroyed, also when an exception leaves the walk.
  struct Pop {
    ZovLaConverterTable<ZovLaRegularPlugInTraverser*>& stack;
    ~Pop() { stack.pop(); }
  } pop{traversers_};
  try {
    traverser->traverse(object, false, false);
  } catch (const ZovKSRFailException&) {
    // The engine found a contradiction while an object was being built. The exception ends here
    // and becomes a false constraint plus a false result, which stops the regular walk; the object
    // is not marked handled.
    addFalseConstraint();
    return false;
  }
  markHandled(object);
  return true;
}

void ZovLaCPConverter::convertObject(ZovLaObject* object) {
  // The catalog record picks the conversion function. That function reads the conversions of the
  // arguments, so calling this outside the post-order walk requires the arguments to be converted
  // first.
  const ZovLaCatalogRecord* record = object->findCatalogRecord();
  if (!record) throw ZovCPExceptions::WrongUsage("La object without catalog record in conversion");
  if (record->resultType != object->getTypeCode()) {
    // A typing fault of the model: a trace on the solver's warning stream, and the record converts.
    std::ostream& os = solver_->conversionWarning();
    ZovLaObjectFormatter(*object).print(os);
    os << '\n';
    std::int64_t shown = object->getArgumentCount() < 3 ? object->getArgumentCount() : 3;
    // At most three type codes are printed, with nothing between them: codes 3 and 12 appear as
    // 312.
    for (std::int64_t i = 0; i < shown; ++i) os << object->getArgument(i)->getTypeCode();
    os << '\n';
  }
  record->convert(*this, *object);
}

bool ZovLaCPConverter::convertKeptObjects(ZovLaModel& model) {
  bool all = true;
  std::int64_t n = ZovLaAccess::nextIndex(model);
  for (std::int64_t i = 0; i < n; ++i) {
    ZovLaObject* object = ZovLaAccess::objectAt(model, i);
    // A failure does not end the loop: the other kept objects still get their conversion, and the
    // result tells that at least one failed.
    if (object && object->isKept() && !convertRegular(object)) all = false;
  }
  return all;
}

// ---- lists and records ----------------------------------------------------------------------------

ZovLaCPConverter::Conversion* ZovLaCPConverter::getConversion(const ZovLaObject* object) const {
  std::int64_t i = object->getIndex();
  // An index beyond the table counts as not converted, which is the case of an object created
  // after the table was sized.
  return i < conversions_.getSize() ? conversions_[i] : nullptr;
}

ZovLaCPConverter::Conversion* ZovLaCPConverter::newConversion(int type, void* object) {
  void* block = allocator_.allocate(sizeof(Conversion));
  if (!block) throw std::bad_alloc();
  // Built in place on pool memory. freeList() gives the block back with the same size and without
  // a destructor call, so a record must not come to own anything.
  auto* record = new (block) Conversion{type, {}, nullptr};
  record->value.object = object;
  return record;
}

ZovLaCPConverter::Conversion* ZovLaCPConverter::newNumberConversion(int type, double number) {
  Conversion* record = newConversion(type, nullptr);
  record->value.number = number;
  return record;
}

void ZovLaCPConverter::setConversion(const ZovLaObject* object, Conversion* record) {
  std::int64_t i = object->getIndex();
  conversions_.growTo(i + 1);
  if (recording_) recorded_.push(object);
  // The old content of the slot is not freed. An object that already has records must go through
  // forgetConversion() before it is recorded again.
  conversions_[i] = record;
  intVarIndexesStale_ = true;
}

// Finds the record of the wanted type or derives it once, so later requests get the same engine
// object. The new record goes right behind the first, which stays the object's own conversion: a
// list with Int becomes Int, IntVar after a request for a variable, then Int, FloatExpr, IntVar
// after one for a float expression. The first record must not be null.
ZovLaCPConverter::Conversion* ZovLaCPConverter::getConverted(Conversion* first, int type) {
  for (Conversion* r = first; r; r = r->next)
    if (r->type == type) return r;
  // A variable is its own expression: it needs no record of its own as one.
  if ((first->type == ZovLaType_IntVar && type == ZovLaType_IntExpr) ||
      (first->type == ZovLaType_FloatVar && type == ZovLaType_FloatExpr))
    return first;
  Conversion* record = newConversion(type, nullptr);
  record->value = coerce(first, type);
  record->next = first->next;
  first->next = record;
  intVarIndexesStale_ = true;
  return record;
}

namespace {

// A new integer-variable array of n entries, entry i from f(i).
template <class F>
ZovKSRIntVarArray makeVarArray(ZovManagerI* m, std::int64_t n, F f) {
  ZovKSRIntVarArray array(m, n);
  for (std::int64_t i = 0; i < n; ++i) array[i] = f(i);
  return array;
}

}  // namespace

// Builds the value of a derived record from the object's own conversion. A pair of types without a
// branch gives the zeroed value, and getConverted() stores that like any other result.
ZovLaCPConverter::Conversion::Value ZovLaCPConverter::coerce(const Conversion* first, int type) {
  ZovManagerI* m = getManager();
  Conversion::Value out{};
  void* v = first->value.object;
  double x = first->value.number;
  int s = first->type;
  if (s == ZovLaType_Int && type == ZovLaType_Float) {
    // An integer constant loses its fraction before it becomes a float: 2.7 typed as an integer
    // gives 2.0.
    out.number = static_cast<double>(truncated(x));
  } else if (s == ZovLaType_Int && type == ZovLaType_IntVar) {
    // A constant as a variable has a domain of one value, from x to x.
    out.object = ZovKSRIntVar(m, truncated(x), truncated(x)).getImpl();
  } else if (s == ZovLaType_Int && type == ZovLaType_IntExpr) {
    out.object = ZovKSRIntConst(m, truncated(x));
  } else if (isNumberType(s) && type == ZovLaType_FloatVar) {
    out.object = ZovKSRFloatVar(m, x, x);
  } else if (isNumberType(s) && type == ZovLaType_FloatExpr) {
    out.object = ZovKSRFloatConst(m, x);
  } else if ((s == ZovLaType_IntVar && type == ZovLaType_IntExpr) ||
             (s == ZovLaType_FloatVar && type == ZovLaType_FloatExpr)) {
    out.object = v;
  } else if ((s == ZovLaType_IntVar || s == ZovLaType_IntExpr) && type == ZovLaType_FloatExpr) {
    out.object = ZovKSRToFloatExp(static_cast<ZovKSRIntExpI*>(v));
  } else if (s == ZovLaType_IntExpr && type == ZovLaType_IntVar) {
    out.object = static_cast<ZovKSRIntExpI*>(v)->getIntVar();
  } else if (s == ZovLaType_BoolExpr && (type == ZovLaType_IntVar || type == ZovLaType_IntExpr)) {
    // A logical expression takes part in arithmetic through its boolean variable, 1 when the
    // constraint holds and 0 when it does not.
    out.object = static_cast<ZovKSRConstraintI*>(v)->getBooleanVar();
  } else if (s == ZovLaType_BoolExpr && type == ZovLaType_FloatExpr) {
    out.object = ZovKSRToFloatExp(static_cast<ZovKSRConstraintI*>(v)->getBooleanVar());
  } else if (s == ZovLaType_IntArray && type == ZovLaType_IntVarArray) {
    ZovKSRIntArray values(static_cast<std::int64_t*>(v));
    // Each number becomes a variable fixed to it: the array 4, 7 gives one variable with domain
    // 4..4 and one with 7..7.
    out.object = makeVarArray(m, values.getSize(), [&](std::int64_t i) -> ZovKSRIntExpI* {
                   return ZovKSRIntVar(m, values[i], values[i]).getImpl();
                 }).getImpl();
  } else if ((s == ZovLaType_IntExprArray || s == ZovLaType_IntVarArray) && type == ZovLaType_FloatExprArray) {
    ZovKSRIntVarArray items(static_cast<ZovKSRIntExpI**>(v));
    std::int64_t n = items.getSize();
    // The block is on the manager's memory and not on the pool, so it outlives the record: freeing
    // a record leaves the block to the engine objects that use it.
    auto* block = static_cast<ZovLaFloatExprBlock*>(ZovManagerAlloc(sizeof(ZovLaFloatExprBlock), m));
    block->size = n;
    block->manager = m;
    // An empty source still gets a block, with size 0 and no items, while getFloatExprArray()
    // returns null for an array without arguments.
    block->items = n > 0 ? static_cast<ZovKSRFloatExpI**>(ZovManagerAlloc(sizeof(void*) * n, m)) : nullptr;
    for (std::int64_t i = 0; i < n; ++i) block->items[i] = ZovKSRToFloatExp(items[i]);
    out.object = block;
  } else if ((s == ZovLaType_IntExprArray || s == ZovLaType_IntVarArray) && type == ZovLaType_IntVarArray) {
    ZovKSRIntVarArray items(static_cast<ZovKSRIntExpI**>(v));
    out.object = makeVarArray(m, items.getSize(), [&](std::int64_t i) -> ZovKSRIntExpI* {
                   // The variables go to a new array, and the source array keeps its expressions
                   // for those who already hold it.
                   return items[i]->getIntVar();
                 }).getImpl();
  }
  return out;
}

ZovKSRIntVarI* ZovLaCPConverter::getIntVar(const ZovLaObject* object) {
  // The object must be converted already, as getConverted() reads the first record without a null
  // test. The same goes for the other typed getters that follow.
  return static_cast<ZovKSRIntVarI*>(getConverted(getConversion(object), ZovLaType_IntVar)->getPointer());
}

ZovKSRIntExpI* ZovLaCPConverter::getIntExpr(const ZovLaObject* object) {
  return static_cast<ZovKSRIntExpI*>(getConverted(getConversion(object), ZovLaType_IntExpr)->getPointer());
}

ZovKSRFloatExpI* ZovLaCPConverter::getFloatExpr(const ZovLaObject* object) {
  return static_cast<ZovKSRFloatExpI*>(getConverted(getConversion(object), ZovLaType_FloatExpr)->getPointer());
}

ZovKSRIntVarArray ZovLaCPConverter::getIntVarArray(const ZovLaObject* object) {
  return ZovKSRIntVarArray(
      static_cast<ZovKSRIntExpI**>(getConverted(getConversion(object), ZovLaType_IntVarArray)->getPointer()));
}

ZovKSRIntVarArray ZovLaCPConverter::getIntExprArray(const ZovLaObject* object) {
  return ZovKSRIntVarArray(
      static_cast<ZovKSRIntExpI**>(getConverted(getConversion(object), ZovLaType_IntExprArray)->getPointer()));
}

// Returns the object's own value with no change of type, so the caller has to know as what type
// the object was recorded.
void* ZovLaCPConverter::getDirect(const ZovLaObject* object) const { return getConversion(object)->getPointer(); }

ZovKSRConstraintI* ZovLaCPConverter::getConstraint(const ZovLaObject* object) const {
  return static_cast<ZovKSRConstraintI*>(getDirect(object));
}

ZovLaFloatExprBlock* ZovLaCPConverter::getFloatExprArray(const ZovLaObject* object) {
  Conversion* first = getConversion(object);
  // An array of float expressions can be recorded with a null pointer and filled at the first
  // request. Whatever has another type, or is filled already, takes the usual way through
  // getConverted().
  if (first->type != ZovLaType_FloatExprArray || first->getPointer())
    return static_cast<ZovLaFloatExprBlock*>(getConverted(first, ZovLaType_FloatExprArray)->getPointer());
  std::int64_t n = object->getArgumentCount();
  // Nothing is stored for an empty array, so each call returns null again and callers must test
  // for it, as getFloatVarArray() does.
  if (n <= 0) return nullptr;
  ZovManagerI* m = getManager();
  auto* block = static_cast<ZovLaFloatExprBlock*>(ZovManagerAlloc(sizeof(ZovLaFloatExprBlock), m));
  block->size = n;
  block->manager = m;
  block->items = static_cast<ZovKSRFloatExpI**>(ZovManagerAlloc(sizeof(void*) * n, m));
  for (std::int64_t i = 0; i < n; ++i) block->items[i] = getFloatExpr(object->getArgument(i));
  // Written into the first record itself, so the next request finds the block and does not build
  // it again.
  first->value.object = block;
  return block;
}

ZovKSRFloatVarArray ZovLaCPConverter::getFloatVarArray(const ZovLaObject* object) {
  ZovLaFloatExprBlock* block = getFloatExprArray(object);
  std::int64_t n = block ? block->size : 0;
  // A new engine array at each call; only the expressions in it are shared with the block.
  ZovKSRFloatVarArray array(getManager(), n);
  for (std::int64_t i = 0; i < n; ++i) array.getImpl()->at(i) = block->items[i];
  return array;
}

// ---- recording helpers ----------------------------------------------------------------------------

void ZovLaCPConverter::setIntVarConversion(const ZovLaObject* object, ZovKSRIntVarI* var) {
  // An object without a name leaves the engine object's name as it is. The setters below do the
  // same.
  if (const char* name = ZovLaAccess::nameOf(*object)) var->setName(name);
  setConversion(object, newConversion(ZovLaType_IntVar, var));
}

void ZovLaCPConverter::setIntExprConversion(const ZovLaObject* object, ZovKSRIntExpI* expr) {
  if (const char* name = ZovLaAccess::nameOf(*object)) expr->setName(name);
  setConversion(object, newConversion(ZovLaType_IntExpr, expr));
}

void ZovLaCPConverter::setFloatExprConversion(const ZovLaObject* object, ZovKSRFloatExpI* expr) {
  if (const char* name = ZovLaAccess::nameOf(*object)) expr->setName(name);
  setConversion(object, newConversion(ZovLaType_FloatExpr, expr));
}

void ZovLaCPConverter::setConstraintConversion(const ZovLaObject* object, ZovKSRConstraintI* constraint) {
  if (const char* name = ZovLaAccess::nameOf(*object)) constraint->setName(name);
  // The type matters later: coerce() derives integer and float forms from a BoolExpr record, but
  // has no such branch for a Constraint record.
  setConversion(object,
                newConversion(object->getTypeCode() == ZovLaType_BoolExpr ? ZovLaType_BoolExpr : ZovLaType_Constraint,
                              constraint));
}

void ZovLaCPConverter::setNumberConversion(const ZovLaObject* object, int type, double value) {
  setConversion(object, newNumberConversion(type, value));
}

void ZovLaCPConverter::setObjectConversion(const ZovLaObject* object, int type, void* value) {
  setConversion(object, newConversion(type, value));
}

// ---- marks, reset and clean-up --------------------------------------------------------------------

void ZovLaCPConverter::markHandled(const ZovLaObject* object) {
  std::int64_t i = object->getIndex();
  handled_.growTo(i + 1);
  handled_[i] = 1;
}

bool ZovLaCPConverter::isHandled(const ZovLaObject* object) const {
  std::int64_t i = object->getIndex();
  return i < handled_.getSize() && handled_[i] != 0;
}

void ZovLaCPConverter::freeList(Conversion* first) {
  // The address index may have been built from these records, so it is rebuilt at the next lookup.
  if (first) intVarIndexesStale_ = true;
  while (first) {
    Conversion* next = first->next;
    allocator_.free(first, sizeof(Conversion));
    first = next;
  }
}

void ZovLaCPConverter::freeConversions() {
  // The slots keep their stale pointers until release() empties the table, so nothing may look up
  // a conversion in between.
  for (std::int64_t i = 0; i < conversions_.getSize(); ++i) freeList(conversions_[i]);
  conversions_.release();
}

// Plug-ins stay registered and lose only their state and counts. The scheduler is dropped and not
// deleted, since the manager made it. sideConstraintCount_ keeps its value because the walk looks
// at differences only.
void ZovLaCPConverter::reset() {
  freeConversions();
  handled_.release();
  for (auto* list : {&plugIns_, &latePlugIns_})
    for (std::int64_t i = 0; i < list->getSize(); ++i) {
      (*list)[i].plugIn->reset();
      (*list)[i].plugIn->setConversionCount(0);
    }
  solver_->conversionSetObjective(nullptr);
  recorded_.release();
  memberConstraints_.release();
  tiedMembers_.release();
  // A new run makes its own scheduler.
  scheduler_ = nullptr;
}

// Frees the records of every object that is not kept and leaves the engine objects in place. The
// constraint of an added object is saved before its records go, in ascending index order, as
// findMemberConstraint() needs.
void ZovLaCPConverter::cleanUp(ZovLaModel& model) {
  for (std::int64_t i = 0; i < conversions_.getSize(); ++i) {
    if (!conversions_[i]) continue;
    ZovLaObject* object = ZovLaAccess::objectAt(model, i);
    if (object && object->isKept()) continue;
    const Conversion* first = conversions_[i];
    if (object && object->isAdded() && (first->type == ZovLaType_BoolExpr || first->type == ZovLaType_Constraint) &&
        first->getPointer())
      memberConstraints_.push(MemberConstraint{i, static_cast<ZovKSRConstraintI*>(first->getPointer())});
    freeList(conversions_[i]);
    conversions_[i] = nullptr;
  }
  if (traversers_.isEmpty()) traversers_.release();
  conversions_.shrinkToFit();
  handled_.release();
}

void ZovLaCPConverter::forgetConversion(const ZovLaObject* object) {
  std::int64_t i = object->getIndex();
  if (i < conversions_.getSize()) {
    freeList(conversions_[i]);
    conversions_[i] = nullptr;
  }
  if (i < handled_.getSize()) handled_[i] = 0;
  // The entry stays with a null constraint: the list keeps its order, and getMemberConstraint()
  // then finds nothing for the object.
  if (MemberConstraint* member = findMemberConstraint(i)) member->constraint = nullptr;
}

// Binary search for the first entry not below index. With entries 2, 5, 9, a search for 5 ends at
// position 1 and matches; a search for 6 ends at 9 and gives null. The pointer leads into the
// table and holds only until the table changes.
ZovLaCPConverter::MemberConstraint* ZovLaCPConverter::findMemberConstraint(std::int64_t index) const {
  std::int64_t lo = 0, hi = memberConstraints_.getSize();
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (memberConstraints_[mid].index < index)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < memberConstraints_.getSize() && memberConstraints_[lo].index == index ? &memberConstraints_[lo] : nullptr;
}

bool ZovLaCPConverter::isTiedMember(std::int64_t index) const {
  std::int64_t lo = 0, hi = tiedMembers_.getSize();
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (tiedMembers_[mid] < index)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < tiedMembers_.getSize() && tiedMembers_[lo] == index;
}

ZovKSRConstraintI* ZovLaCPConverter::getMemberConstraint(const ZovLaObject* object) const {
  // Tested first because a tied member has side constraints as well, and its own constraint would
  // be an incomplete stand for it. Null also comes back for an object whose own conversion is not
  // a constraint.
  if (isTiedMember(object->getIndex())) return nullptr;
  if (const Conversion* first = getConversion(object))
    return first->type == ZovLaType_BoolExpr || first->type == ZovLaType_Constraint
               ? static_cast<ZovKSRConstraintI*>(first->getPointer())
               : nullptr;
  // Reached when the object has no record, typically after cleanUp(), which put the constraints of
  // added objects in this list.
  const MemberConstraint* member = findMemberConstraint(object->getIndex());
  return member ? member->constraint : nullptr;
}

std::int64_t ZovLaCPConverter::countPlugInConversions() const {
  std::int64_t n = 0;
  for (auto* list : {&plugIns_, &latePlugIns_})
    for (std::int64_t i = 0; i < list->getSize(); ++i) n += (*list)[i].plugIn->getConversionCount();
  return n;
}

// Gives the index of the La object that stands for an engine variable, or -1 if no record holds
// it. The index is rebuilt only after records have changed, so a run of lookups costs one sort.
std::int64_t ZovLaCPConverter::findIntVarIndex(const ZovKSRIntVarI* var) {
  if (intVarIndexesStale_) {
    intVarIndexes_.clear();
    // An object converted as a variable comes before one whose variable was derived from another
    // conversion (an expression's variable): each pair is ranked, then the first of a variable kept.
    std::vector<std::pair<std::pair<const ZovKSRIntVarI*, std::int64_t>, std::int64_t>> ranked;
    for (std::int64_t i = 0; i < conversions_.getSize(); ++i)
      for (const Conversion* r = conversions_[i]; r; r = r->next)
        if (r->type == ZovLaType_IntVar && r->getPointer())
          ranked.push_back({{static_cast<const ZovKSRIntVarI*>(r->getPointer()), r == conversions_[i] ? 0 : 1}, i});
    // Sorts by address, then rank, then object index. If a variable was derived for object 3 and
    // is the own conversion of object 8, the pairs come as (0, 8) and (1, 3), and 8 is kept. With
    // two own conversions, the lower index wins.
    std::sort(ranked.begin(), ranked.end());
    for (const auto& [key, index] : ranked)
      if (intVarIndexes_.empty() || intVarIndexes_.back().first != key.first)
        intVarIndexes_.push_back({key.first, index});
    intVarIndexesStale_ = false;
  }
  const std::int64_t* index = ZovFindByAddress(intVarIndexes_, var);
  return index ? *index : -1;
}

// Counts first and fills afterwards, because the arrays get their size when they are made. Both
// passes must meet the same variables, so no conversion may be added between them.
void ZovLaCPConverter::collectVariables(ZovKSRIntVarArray& intVars, ZovKSRFloatVarArray& floatVars) {
  std::int64_t n = 0;
  std::int64_t m = 0;
  forEachIntVariable([&](ZovKSRIntExpI*) { ++n; });
  for (std::int64_t i = 0; i < conversions_.getSize(); ++i)
    m += conversions_[i] && conversions_[i]->type == ZovLaType_FloatVar;
  intVars = ZovKSRIntVarArray(getManager(), n);
  floatVars = ZovKSRFloatVarArray(getManager(), m);
  n = m = 0;
  forEachIntVariable([&](ZovKSRIntExpI* x) { intVars[n++] = x; });
  for (std::int64_t i = 0; i < conversions_.getSize(); ++i) {
    Conversion* first = conversions_[i];
    // Counted by the same test as above, on the first record only. The request for an expression
    // returns that same record, since a variable is its own expression, so the lists do not change
    // during the fill.
    if (first && first->type == ZovLaType_FloatVar)
      floatVars.getImpl()->at(m++) =
          static_cast<ZovKSRFloatExpI*>(getConverted(first, ZovLaType_FloatExpr)->getPointer());
  }
}

double ZovLaCPConverter::getParameterValue(std::int64_t parameterId, double absent) const {
  return solver_->conversionParameter(parameterId, absent);
}

std::int32_t ZovLaCPConverter::getInferenceLevel(std::int64_t parameterId) const {
  return solver_->conversionInferenceLevel(parameterId);
}

// ---- scheduling ------------------------------------------------------------------------------------

ZovsSchedulerI* ZovLaCPConverter::prepareScheduler() {
  // One scheduler serves the whole run and is made at the first request. Until then scheduler_ is
  // null, as it is again after reset().
  if (scheduler_) return scheduler_;
  ZovManagerI* manager = getManager();
  scheduler_ = manager->make<ZovsSchedulerI>(manager);
  // The engine below the solver reads the timetable kind from its scheduler.
  scheduler_->setTimetablingAlgorithm(static_cast<std::int64_t>(getParameterValue(ZovParamTimetablingAlgorithm, 1.0)));
  // The scheduler initialises its networks at the first propagation, once every object is made.
  scheduler_->postInitEvent();
  return scheduler_;
}

void ZovLaCPConverter::refuseObject(const ZovLaObject&) {
  // The extraction refuses, naming them, the modelling objects whose La objects would come here;
  // this stops what reaches the conversion all the same.
  throw KivAlgorithm::CannotExtractException(solver_->conversionAlgorithm());
}
