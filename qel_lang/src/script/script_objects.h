// The script objects by the class names scripts see, each defined in the file named beside it.
#pragma once

// An array, or a slice of one (array_classes.cpp).
class KivQelScriptHArray;
// A set or a range: its members, iteration and printing (collections.cpp).
class KivQelScriptHCollection;
// The CP solver object: its class members, kept once read for "KivCP" (cp_classes.cpp).
class KivQelScriptHCP;
// "param" and "info" of the CP solver object, and their names (cp_classes.cpp).
class KivQelScriptHCpParams;
class KivQelScriptHCpInfos;
class KivQelScriptHCpParamPropIterator;
class KivQelScriptHCpInfoPropIterator;
// The CP factory: its methods, then the evaluators of the solver's catalog by name; a catalog
// function and the catalog's names (cp_factory.cpp).
class KivQelScriptHCpFactory;
class KivQelScriptHCpFactoryFunc;
class KivQelScriptHCpFactoryPropIterator;
// A constraint of the model (decision.cpp).
class KivQelScriptHConstraint;
// A decision variable or expression: prints and compares as its solution value when there is one
// (decision.cpp).
class KivQelScriptHVariable;
// The data elements of a model, read by name (data_elements.cpp).
class KivQelScriptHDataElements;
// The names of a model's elements, in declaration order (values.cpp).
class KivQelScriptHElementPropIterator;
// What the inspection objects below share: a few names of their own answered first
// (inspection.cpp).
class KivQelScriptInspectionObject;
// A named number: prints as its name, computes as its number (inspection.cpp).
class KivQelScriptHEnum;
// A modelling object expanded for inspection (inspection.cpp).
class KivQelScriptHExpandable;
// A call frame of the script being run (inspection.cpp).
class KivQelScriptHFrame;
// The environment of a call frame (inspection.cpp).
class KivQelScriptHFrameEnv;
// A node of the profiler's tree of sections (inspection.cpp).
class KivQelScriptHProfilerNode;
// A settings object: its settings by name (settings_class.cpp).
class KivQelScriptHSettings;
// The solver object: "params", its class members, then its parameters by name (sorvo_class.cpp).
class KivQelScriptHSorvo;
// "params": the solver's parameters by number (sorvo_class.cpp).
class KivQelScriptHSorvoParamsByNumber;
// The names of the solver's parameters, every one or the changed ones (sorvo_class.cpp).
class KivQelScriptHSorvoPropIterator;
// A tuple: its fields by name (tuples.cpp).
class KivQelScriptHTuple;
// The field names of a tuple (tuples.cpp).
class KivQelScriptHTuplePropIterator;
