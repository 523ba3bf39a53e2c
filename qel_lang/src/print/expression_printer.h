// Print routines of expressions and constraints: variables, decision expressions, sums, products,
// functions, comparisons, ranges, logic, conditionals, aggregates, generators, foralls and
// piecewise-linear expressions.
#pragma once

class KivQelPrinterI;

void KivQelRegisterExpressionPrinters(KivQelPrinterI& printer);
