// LP/MIP solver parameters by name, as scripts and settings files name them: "rootalg" and
// "nodealg", else the rest of the library's name after "SVO_PARAM_", in any case.
#pragma once

class KivSorvoI;

// The library's parameter types.
enum KivQelSorvoParamType : int {
  KivQelSorvoNoParam = 0,
  KivQelSorvoIntParam = 1,
  KivQelSorvoNumParam = 2,
  KivQelSorvoStrParam = 3,
  KivQelSorvoLongParam = 4,
};

// The type of the parameter the name designates and its library number; KivQelSorvoNoParam when the
// library holds no parameter of that name.
KivQelSorvoParamType KivQelSorvoParamByName(KivSorvoI* sorvo, const char* name, int& number);
