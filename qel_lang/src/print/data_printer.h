// Print routines of ranges, constant symbols and collections, maps, sub-maps and map indices.
#pragma once

class KivQelPrinterI;

void KivQelRegisterDataPrinters(KivQelPrinterI& printer);
