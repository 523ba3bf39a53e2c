/*
 * A zero factor gives exactly 0 here, even against an infinite one, where a plain product would
 * give NaN.
 */
#include "zovp/constraints/float/float_nodes.h"

double ZovFloatMulDownZ(double a, double b) { return a == 0 || b == 0 ? 0.0 : ZovFloatMulDown(a, b); }
double ZovFloatMulUpZ(double a, double b) { return a == 0 || b == 0 ? 0.0 : ZovFloatMulUp(a, b); }

bool ZovDisplayNamed(const ZovKSRFloatExpI* e, std::ostream& os) {
  if (!e->getName()) return false;
  e->ZovKSRFloatExpI::display(os);
  return true;
}
