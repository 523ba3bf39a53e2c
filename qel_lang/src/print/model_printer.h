// Print routines of whole models and of the runtime's own objects: models, objectives, the
// relaxation record, model sources, model definitions, element definitions, elements, data
// sources and the generated model object.
#pragma once

class KivQelPrinterI;

void KivQelRegisterModelPrinters(KivQelPrinterI& printer);
