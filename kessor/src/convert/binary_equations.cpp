// The binary-equation plug-ins of the converter.
#include "zovp/convert/binary_equations.h"

#include "zovp/convert/call_conversions.h"
#include "zovp/la/la_model.h"
#include "zovp/vars/int_var.h"

// Drops an added equality between two distinct integer variables by letting both share one engine
// variable. The side without a conversion adopts the other side's variable, which also receives
// the adopting side's own domain through setDomain. False means that a conversion failed and ends
// the loop at once.
bool ZovLaBinaryEquationConverterPlugIn::convert(ZovLaModel& model) {
  ZovLaCPConverter& c = *converter_;
  for (ZovLaModel::AddedObjectIterator it(model, ZovLaOp_Equal); it.ok(); ++it) {
    ZovLaObject* equality = *it;
    if (c.isHandled(equality)) continue;
    ZovLaObject* x = equality->getArgument(0);
    ZovLaObject* y = equality->getArgument(1);
    if (x == y || x->getOpCode() != ZovLaOp_IntVar || y->getOpCode() != ZovLaOp_IntVar) continue;
    ZovLaCPConverter::Conversion* cx = c.getConversion(x);
    ZovLaCPConverter::Conversion* cy = c.getConversion(y);
    // Both converted: the regular plug-in posts the equality.
    if (cx && cy) continue;
    if (cx) {
      auto* shared = static_cast<ZovKSRIntVarI*>(c.getConverted(cx, ZovLaType_IntVar)->getPointer());
      shared->setDomain(ZovLaMakeEngineIntVar(c, *y));
      c.setIntVarConversion(y, shared);
      c.markHandled(y);
      c.markHandled(equality);
      continue;
    }
    // From here x has no conversion. If y has none either, y is converted the regular way first,
    // so that there is a variable for x to share.
    if (!cy && !c.convertRegular(y)) return false;
    cy = c.getConversion(y);
    if (!cy) return false;
    auto* shared = static_cast<ZovKSRIntVarI*>(c.getConverted(cy, ZovLaType_IntVar)->getPointer());
    c.setIntVarConversion(x, shared);
    ZovKSRIntVarI* own = ZovLaMakeEngineIntVar(c, *x);
    if (!own) return false;
    shared->setDomain(own);
    c.markHandled(x);
    c.markHandled(equality);
  }
  return true;
}

void ZovContainsOneIntegerVariableTraverser::process(ZovLaObject* object) {
  if (object->getOpCode() != ZovLaOp_IntVar) return;
  // Later variables are compared with the first one and no other: x, x leaves the count at 1,
  // while x, y, y brings it to 3. The count tells one variable from several, not how many differ.
  if (!first_) {
    first_ = object;
    count_ = 1;
  } else if (object->getIndex() != first_->getIndex()) {
    ++count_;
  }
}

// For x == y + 3 with x not yet converted, x takes the engine variable of the converted right side
// and the equality is marked handled. x == y + z counts 2 variables and is skipped here. The
// variable must be operand 0; the operands are not tried the other way round.
bool ZovLaBinaryArithmeticEquationConverterPlugIn::convert(ZovLaModel& model) {
  ZovLaCPConverter& c = *converter_;
  for (ZovLaModel::AddedObjectIterator it(model, ZovLaOp_Equal); it.ok(); ++it) {
    ZovLaObject* equality = *it;
    if (c.isHandled(equality)) continue;
    ZovLaObject* x = equality->getArgument(0);
    ZovLaObject* e = equality->getArgument(1);
    if (c.isConverted(x) || x->getOpCode() != ZovLaOp_IntVar) continue;
    int type = e->getTypeCode();
    bool integral =
        type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
    int op = e->getOpCode();
    if (!integral || (op != ZovLaOp_Plus && op != ZovLaOp_Minus && op != ZovLaOp_Times)) continue;
    ZovContainsOneIntegerVariableTraverser traverser(&model);
    traverser.traverse(e, false, false);
    if (traverser.getCount() != 1) continue;
    if (!c.isConverted(e) && !c.convertRegular(e)) return false;
    ZovLaCPConverter::Conversion* ce = c.getConversion(e);
    if (!ce) return false;
    c.setIntVarConversion(x, static_cast<ZovKSRIntVarI*>(c.getConverted(ce, ZovLaType_IntVar)->getPointer()));
    ++merges_;
    c.markHandled(x);
    c.markHandled(equality);
  }
  return true;
}
