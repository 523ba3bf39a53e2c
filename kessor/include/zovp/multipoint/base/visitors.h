// The default visitors of the modelling layer's arrays (values and variables by index), beside the
// engine collections' visitors of the kernel.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/variables.h"
#include "zovp/kernel/visitors.h"

extern KivKSRDefaultVisitorI<KivIntVar, KivIntVarArray> KivKSRDefaultModelIntVarArrayVisitor;
extern KivKSRDefaultVisitorI<KivNumVar, KivNumVarArray> KivKSRDefaultModelNumVarArrayVisitor;
extern KivKSRDefaultVisitorI<KivBoolVar, KivBoolVarArray> KivKSRDefaultModelBoolVarArrayVisitor;
extern KivKSRDefaultVisitorI<KivInt, KivIntArray> KivKSRDefaultModelIntArrayVisitor;
extern KivKSRDefaultVisitorI<KivNum, KivNumArray> KivKSRDefaultModelNumArrayVisitor;
