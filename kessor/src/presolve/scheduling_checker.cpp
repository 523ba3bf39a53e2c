// The first presolve pass over scheduling models: numbered diagnostics about the interval and
// integer variables and the expressions and constraints over intervals; the model is not changed.
#include "zovp/la/la_containers.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

constexpr std::int64_t Max = ZovLaIntervalMax;
constexpr std::int64_t Min = ZovLaIntervalMin;

using Name = ZovLaObjectNameFormatter;

struct Checker {
  ZovMessageManager& d;

  void intVar(const ZovLaObject& v) {
    if (v.getUserCount() == 0)
      d.report<244>(ZovLaObjectSubject(v), Name(v));
    else if (v.getUserCount() == 1)
      d.report<245>(ZovLaObjectSubject(v), Name(v));
  }

  void intervalVar(const ZovLaIntervalVar& v) {
    struct Attribute {
      const char* name;
      std::int64_t value, lo, hi;
    };
    const Attribute attributes[] = {
        {"startMin", v.getStartMin(), Min, Max}, {"startMax", v.getStartMax(), Min, Max},
        {"endMin", v.getEndMin(), Min, Max},     {"endMax", v.getEndMax(), Min, Max},
        {"lengthMin", v.getLengthMin(), 0, Max}, {"lengthMax", v.getLengthMax(), 0, Max},
        {"sizeMin", v.getSizeMin(), 0, Max},     {"sizeMax", v.getSizeMax(), 0, Max},
    };
    ZovLaObjectSubject subject(v);
    for (const Attribute& a : attributes)
      if (a.value < a.lo || a.value > a.hi) {
        d.report<125>(subject, Name(v), a.name, a.value, a.lo, a.hi);
        return;
      }
    if (const ZovLaObject* f = v.getIntensity()) {
      const ZovsStepFunctionI* steps = static_cast<const ZovLaStepFunction*>(f)->getFunction();
      std::int64_t g = v.getGranularity();
      if (g < 1) {
        d.report<54>(subject, g);
        return;
      }
      std::int64_t largest = steps->getLargest();
      std::int64_t smallest = steps->getSmallest();
      if (g < largest) {
        d.report<55>(subject, largest, g);
        return;
      }
      if (largest == 0)
        d.report<59>(subject);
      else if (g == smallest)
        d.report<60>(subject);
    }
    if (v.isAbsent())
      d.report<56>(subject, Name(v));
    else if (v.getLengthMax() < 1)
      d.report<58>(subject, Name(v));
    if (v.getUserCount() == 0)
      d.report<246>(subject, Name(v));
    else if (v.getUserCount() == 1)
      d.report<247>(subject, Name(v));
  }

  static bool absent(const ZovLaObject* interval) {
    return interval->getOpCode() == ZovLaOp_IntervalVar && static_cast<const ZovLaIntervalVar*>(interval)->isAbsent();
  }
  static const char* functionName(const ZovLaObject& o) {
    const char* name = o.getFunctionName();
    return name ? name : "";
  }

  void presence(const ZovLaObject& o) {
    auto* v = static_cast<const ZovLaIntervalVar*>(o.getArgument(0));
    if (v->isPresent())
      d.report<67>(ZovLaObjectSubject(o), Name(*v));
    else if (v->isAbsent())
      d.report<91>(ZovLaObjectSubject(o), Name(*v));
  }

  // An expression over an absent interval (its first argument).
  void expression(const ZovLaObject& o) {
    if (absent(o.getArgument(0))) d.report<65>(ZovLaObjectSubject(o), Name(*o.getArgument(0)), functionName(o));
  }

  // A constraint over two intervals; absence is reported with 88 (precedences) or 87 (relations).
  template <std::int64_t AbsentId>
  void binary(const ZovLaObject& o) {
    const ZovLaObject* a = o.getArgument(0);
    const ZovLaObject* b = o.getArgument(1);
    ZovLaObjectSubject subject(o);
    if (absent(a)) d.report<AbsentId>(subject, Name(*a), functionName(o));
    if (a == b)
      d.report<81>(subject, functionName(o), Name(*a));
    else if (absent(b))
      d.report<AbsentId>(subject, Name(*b), functionName(o));
  }

  void forbidTimes(const ZovLaObject& o) {
    if (absent(o.getArgument(0))) d.report<88>(ZovLaObjectSubject(o), Name(*o.getArgument(0)), functionName(o));
  }

  void cumulMinMax(const ZovLaObject& o) { d.report<61>(o.getModel()->getLocation(o.getIndex()), functionName(o)); }
};

}  // namespace

void ZovLaSchedulingChecker::transform(ZovLaModel& model) {
  const int kinds[] = {ZovLaOp_IntervalVar, ZovLaOp_SequenceVar, ZovLaOp_StateFunction, ZovLaOp_ConstCumulAtom,
                       ZovLaOp_CumulFunction};
  bool scheduling = false;
  for (int op : kinds) scheduling = scheduling || model.getOpCodeCount(op) > 0;
  ZovMessageManager* diagnostics = model.getDiagnostics();
  if (!scheduling || !diagnostics) return;
  Checker check{*diagnostics};
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    const ZovLaObject& o = **it;
    switch (o.getOpCode()) {
      case ZovLaOp_IntVar:
        check.intVar(o);
        break;
      case ZovLaOp_IntervalVar:
        check.intervalVar(static_cast<const ZovLaIntervalVar&>(o));
        break;
      case ZovLaOp_IntervalPresence:
        check.presence(o);
        break;
      case ZovLaOp_IntervalExpr:
      case ZovLaOp_IntervalEval:
      case ZovLaOp_CumulHeight:
        check.expression(o);
        break;
      case ZovLaOp_Precedence:
      case ZovLaOp_SameItvDomain:
        check.binary<88>(o);
        break;
      case ZovLaOp_ItvImplication:
        check.binary<87>(o);
        break;
      case ZovLaOp_ForbidTimes:
        check.forbidTimes(o);
        break;
      case ZovLaOp_CumulMinMax:
        check.cumulMinMax(o);
        break;
      default:
        break;
    }
  }
}
