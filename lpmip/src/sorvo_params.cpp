// Parameters of the solver object: typed set and get operations by the library's numbers, with the
// translated algorithm parameters 1062, 2026 and 3018, the silent id 1035 and the mirror of 1056.
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// Passes typed parameter values to the library's environment and reads them back, changing some on
// the way. The plain integer setter and getter translate a few ids, while the raw pair hands
// numbers through unchanged. The long versions first ask the library for the parameter's type and
// take the int route where it is an int, narrowing on set with this clamp, so 3000000000 becomes
// 2147483647. Text results share one member buffer.
int clampToInt(KivInt value) {
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

void KivSorvoI::setRawIntParam(int id, int value) {
  check(SVOLsetintparam(svoEnv_, id, value));
  // The copy follows the checked call, so a refused value does not reach dataCheck_, which
  // addRowTerms reads to decide on its NaN test.
  if (id == 1056) dataCheck_ = value;
}

void KivSorvoI::setIntParam(int id, int value) {
  switch (id) {
    case 1035:
      return;
    case 3018:
      check(SVOLsetintparam(svoEnv_, 3018, (value == -1 || value == 1 || value == 2) ? value : 0));
      return;
    // One value is spread over three parameters: 3 sets 2025, 1062 and 1063 to 3; 5 sets the first
    // two to 5 and the last to 0; 6 sets only 1062 to 6 and the others to 0. Any other value
    // outside 1 to 4 resets the three to 0.
    case 1062: {
      int start = 0;
      int root = 0;
      int qp = 0;
      if (value >= 1 && value <= 4) {
        start = root = qp = value;
      } else if (value == 5) {
        start = 5;
        root = 5;
      } else if (value == 6) {
        root = 6;
      }
      check(SVOLsetintparam(svoEnv_, 2025, start));
      check(SVOLsetintparam(svoEnv_, 1062, root));
      check(SVOLsetintparam(svoEnv_, 1063, qp));
      return;
    }
    case 2026:
      check(SVOLsetintparam(svoEnv_, 2026, (value >= 1 && value <= 5) ? value : 0));
      return;
    default:
      check(SVOLsetintparam(svoEnv_, id, value));
      return;
  }
}

void KivSorvoI::setLongParam(int id, KivInt value) {
  int kind = 0;
  check(SVOLgetparamtype(svoEnv_, id, &kind));
  if (kind == SVO_PARAMTYPE_INT) {
    check(SVOLsetintparam(svoEnv_, id, clampToInt(value)));
  } else {
    check(SVOLsetlongparam(svoEnv_, id, value));
  }
}

void KivSorvoI::setNumParam(int id, KivNum value) { check(SVOLsetdblparam(svoEnv_, id, value)); }

void KivSorvoI::setStrParam(int id, const char* value) { check(SVOLsetstrparam(svoEnv_, id, value)); }

int KivSorvoI::getIntParam(int id) {
  int w = 0;
  check(SVOLgetintparam(svoEnv_, id, &w));
  // Values from -1 to 6 come back as they are, 7 reads as 4 and the rest as 0.
  if (id == 1062 || id == 3018) {
    if (w >= -1 && w <= 6) return w;
    return w == 7 ? 4 : 0;
  }
  if (id == 2026) return (w >= 1 && w <= 5) ? w : 0;
  return w;
}

int KivSorvoI::getRawIntParam(int id) {
  int w = 0;
  check(SVOLgetintparam(svoEnv_, id, &w));
  return w;
}

KivInt KivSorvoI::getLongParam(int id) {
  int kind = 0;
  check(SVOLgetparamtype(svoEnv_, id, &kind));
  // The raw getter is used here, so the translation in getIntParam does not apply.
  if (kind == SVO_PARAMTYPE_INT) return getRawIntParam(id);
  SVOSIZE v = 0;
  check(SVOLgetlongparam(svoEnv_, id, &v));
  return v;
}

KivNum KivSorvoI::getNumParam(int id) {
  double v = 0.0;
  check(SVOLgetdblparam(svoEnv_, id, &v));
  return v;
}

const char* KivSorvoI::getStrParam(int id) {
  static_assert(sizeof(paramText_) >= SVO_STR_PARAM_MAX, "room for a text parameter");
  check(SVOLgetstrparam(svoEnv_, id, paramText_));
  // The text lives in the object and is overwritten by the next call of this method or of
  // getStrParamDefault; a caller that keeps it must copy it.
  return paramText_;
}

int KivSorvoI::getIntParamDefault(int id) {
  int v = 0;
  check(SVOLinfointparam(svoEnv_, id, &v, nullptr, nullptr));
  return v;
}

KivInt KivSorvoI::getLongParamDefault(int id) {
  int kind = 0;
  check(SVOLgetparamtype(svoEnv_, id, &kind));
  if (kind == SVO_PARAMTYPE_INT) {
    int v = 0;
    check(SVOLinfointparam(svoEnv_, id, &v, nullptr, nullptr));
    return v;
  }
  SVOSIZE v = 0;
  check(SVOLinfolongparam(svoEnv_, id, &v, nullptr, nullptr));
  return v;
}

KivNum KivSorvoI::getNumParamDefault(int id) {
  double v = 0.0;
  check(SVOLinfodblparam(svoEnv_, id, &v, nullptr, nullptr));
  return v;
}

const char* KivSorvoI::getStrParamDefault(int id) {
  check(SVOLinfostrparam(svoEnv_, id, paramText_));
  return paramText_;
}
