// Solves max 3x + 5y s.t. x <= 4, 2y <= 12, 3x + 2y <= 18 with the installed package.
#include <cstdio>

#include <kiv/lpmip.h>
#include <kiv/modelling.h>

// Exits 0 only when the solve reports a solution and its objective is printed; a false result or a
// KivException leaves 1.
int main() {
  KivEnv env;
  int code = 1;
  try {
    KivNumVar x(env, 0.0, 100.0, "x");
    KivNumVar y(env, 0.0, 100.0, "y");
    KivModel model(env);
    model.add(x <= 4.0);
    model.add(2.0 * y <= 12.0);
    model.add(3.0 * x + 2.0 * y <= 18.0);
    model.add(KivMaximize(env, 3.0 * x + 5.0 * y));
    KivSorvo sorvo(env);
    sorvo.getImpl()->setNumParam(1039, 60.0);
    sorvo.getImpl()->setIntParam(1067, 1);
    sorvo.extract(model);
    if (sorvo.solve()) {
      // Prints 36: y stops at 6, leaving 3x <= 6, so x = 2 and 6 + 30 = 36.
      std::printf("objective %g\n", sorvo.getObjValue());
      code = 0;
    }
  } catch (const KivException& e) {
    std::printf("error %s\n", e.getMessage());
  }
  // Also reached after a caught KivException.
  env.end();
  return code;
}
