// Writes a generated model back as a QEL model of its own, streamed to the output: every decision
// variable declared with its type and bounds, the objective and the constraints, so that the text
// parses, checks and solves like the model it came from.
#pragma once

#include <iosfwd>

class KivModelI;

// The decision variables are written v1, v2, ... in the order the model first uses them; decision
// expressions are written as the expressions they stand for. KivWrongUsage for an objective with
// several criteria.
void KivQelWriteModel(std::ostream& os, const KivModelI* model);
