// Print routines of the global constraints over arrays and collected maps and of the scheduling
// objects.
#pragma once

#include <vector>

#include "kiv/types.h"

class KivQelPrinterI;

void KivQelRegisterSchedulingPrinters(KivQelPrinterI& printer);
// The type indexes of the scheduling objects (variables, expressions, functions and the
// constraints over them) that the printer writes, global constraints over arrays aside.
std::vector<KivInt> KivQelSchedulingTypeIndexes();
