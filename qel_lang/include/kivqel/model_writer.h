// Writes a generated model back as a QEL model of its own, streamed to the output: every decision
// variable declared with its type and bounds, the objective and the constraints, so that the text
// parses, checks and solves like the model it came from.
#pragma once

#include <iosfwd>

class KivModelI;

// The decision variables are written v1, v2, ... in the order the writer first meets them (fixed
// ones as their value); decision expressions are written as the expressions they stand for;
// memberships that the data decides are written true or false, others with "in"; a range with two
// infinite bounds is written -Infinity <= its expression, a constraint that always holds. The
// model is expanded once: the objectives and constraints go to temporary files of their own while
// the variables are numbered, and are copied after the declarations. KivWrongUsage for an
// objective with several criteria, for a model with scheduling objects (intervals, sequences, the
// functions and constraints over them, which have no declaration here), for an object the printer
// only displays (a class without a print routine of its own, an element of an array of
// expressions, all-different and minimum distance over their elements), or when no temporary file can be made; nothing
// is written then.
void KivQelWriteModel(std::ostream& os, const KivModelI* model);
