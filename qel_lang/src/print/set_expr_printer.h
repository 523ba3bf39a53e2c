// Print routines of set and collection expressions, symbol functions, tuple constants, patterns and
// schemas, and of maps seen as collections.
#pragma once

class KivQelPrinterI;

void KivQelRegisterSetExprPrinters(KivQelPrinterI& printer);
