// Display and visit of expression nodes with one or two operands, shared by the arithmetic and
// numeric function nodes, and the field-by-field display of constraints.
#pragma once

#include <ostream>

#include "kiv/env.h"
#include "kiv/extractable_visitor.h"

namespace kiv_detail {

// Writes "( " a modelSep b ") " in the modelling form, a langSep b in the language form; writeA and
// writeB write the two sides.
template <class WriteA, class WriteB>
void displayBinaryWith(const KivEnvI* env, std::ostream& os, WriteA writeA, const char* modelSep, WriteB writeB,
                       const char* langSep) {
  if (env->isVerboseDisplay()) {
    os << "( ";
    writeA();
    os << modelSep;
    writeB();
    os << ") ";
  } else {
    writeA();
    os << langSep;
    writeB();
  }
}

// Visits self with the child a and, when there is one, the child b.
inline void visitOperands(KivExtractableI* self, KivExtractableI* a, KivExtractableI* b,
                          KivExtractableVisitor* visitor) {
  visitor->beginVisit(self);
  visitor->visitChild(self, a);
  if (b != nullptr) visitor->visitChild(self, b);
  visitor->endVisit(self);
}

// The heading of the field-by-field display: className " (" the name (the id without one) ")" and a
// line end.
inline void displayHeading(std::ostream& os, const char* className, const KivExtractableI* e) {
  os << className << " (";
  if (e->getName() != nullptr)
    os << e->getName();
  else
    os << e->getId();
  os << ")\n";
}

// The start of one field's line: two blanks, the field's name and a blank.
inline void displayFieldLabel(std::ostream& os, const char* field) { os << "  " << field << " "; }

}  // namespace kiv_detail
