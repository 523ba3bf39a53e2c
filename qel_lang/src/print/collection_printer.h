// Print routines of sets, tuple collections, tuple sets, tuples and tuple buffers.
#pragma once

class KivQelPrinterI;

void KivQelRegisterCollectionPrinters(KivQelPrinterI& printer);
