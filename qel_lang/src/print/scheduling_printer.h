// Print routines of the global constraints over arrays and collected maps and of the scheduling
// objects.
#pragma once

class KivQelPrinterI;

void KivQelRegisterSchedulingPrinters(KivQelPrinterI& printer);
