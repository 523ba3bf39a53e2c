// The initializers the loader registers for its declarations (loader_initializers.cpp): each is
// made in the loader's environment and evaluates its element on first use.
#pragma once

#include <cstddef>

class KivEnvI;
class KivQelInitializer;
class KivQelLoader;
class KivQelLocationI;
class KivQelNode;
class KivQelType;

// The declaration's expression, evaluated with the declarations before it visible (visible is
// their count); references: the "with" clause of a set of tuples, or null.
KivQelInitializer* KivQelMakeValueInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                              KivQelNode* valueNode, std::ptrdiff_t visible, KivQelNode* references);
// A scalar decision variable over its type's domain, narrowed by the declaration's range (domain);
// named after its element when names is set (the setting "names").
KivQelInitializer* KivQelMakeDecisionVariableInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                         KivQelNode* domain, const KivQelLocationI* location,
                                                         std::ptrdiff_t visible, bool names,
                                                         KivQelNode* types = nullptr);
// (types: the "types" array of a sequence declaration, or null.)
// An array of decision variables, one per cell, each named after its keys when names is set (the
// setting "names").
KivQelInitializer* KivQelMakeDecisionVariableArrayInitializer(KivQelLoader& loader, const KivQelType* type,
                                                              const char* name, KivQelNode* dimensions,
                                                              KivQelNode* domain, const KivQelLocationI* location,
                                                              std::ptrdiff_t visible, bool names,
                                                              KivQelNode* types = nullptr);
// An array of generated values, decision expressions or extension items, or of zeros;
// references: the "with" clause of an array of tuples, or null.
KivQelInitializer* KivQelMakeGeneratedArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                       KivQelNode* dimensions, KivQelNode* value,
                                                       const KivQelLocationI* location, std::ptrdiff_t visible,
                                                       KivQelNode* references);
// An external element: the zero of a number type until a data source or a script fills it.
KivQelInitializer* KivQelMakeExternalInitializer(KivEnvI* env, const KivQelType* type, const KivQelLocationI* location);
// An element declared without value: the zero of its type (texts, ranges, constraints, sets and
// tuples included); references: the "with" clause of a set of tuples, or null.
// A state function, over the transition table of the expression node (null: none).
KivQelInitializer* KivQelMakeStateFunctionInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                      KivQelNode* transitions, const KivQelLocationI* location,
                                                      std::ptrdiff_t visible);
KivQelInitializer* KivQelMakeZeroInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                             const KivQelLocationI* location, KivQelNode* references);
// An array of scheduling functions declared without value: a new function per cell, named after
// its keys; transitions: the "with" clause of an array of state functions (evaluated for each
// cell), or null.
KivQelInitializer* KivQelMakeFunctionArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                      KivQelNode* dimensions, KivQelNode* transitions,
                                                      const KivQelLocationI* location, std::ptrdiff_t visible);
