// Element handles over the element table of a generated model.
#pragma once

class KivAlgorithmI;
class KivQelElementI;
class KivQelElementTable;
class KivQelType;

// The language type code of an element (0-32): 0 int, 1 float, 2 string, 3 dvar int,
// 4 dvar float, 5 dvar boolean, 6 dexpr int, 7 dexpr float, 8 constraint; 32 any other type.
int KivQelElementTypeCode(const KivQelType* type);

// A handle on the named element (resolved now when pending), owned by the caller; GENERATE_200 for
// an unknown name. With an algorithm, decision variables and decision expressions answer their
// values under its current solution.
KivQelElementI* KivQelMakeElement(KivQelElementTable& table, const char* name, KivAlgorithmI* algorithm = nullptr);
