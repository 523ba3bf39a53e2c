// The models that the runner's tests solve inline, with their data and optima; the round trip of
// written models takes them too.
#pragma once

namespace qelsolve_test {

// "c" is a decision expression read on the solution; the model has no "z". Optimum 13.
inline constexpr const char* DecisionExpressionModel =
    "int Id = ...;\nint n = ...;\ndvar float+ x;\ndvar int y in 0..10;\ndexpr float c = 2 * x + 3 * y;\n"
    "maximize c;\nsubject to {\n  x + y <= 4.5;\n  x <= 2;\n}\n";
inline constexpr const char* DecisionExpressionData = "Id = 7;\nn = 0;\n";

// Two variables under one capacity; optimum 6. The same head with a capacity below 0 is infeasible.
inline constexpr const char* TwoVariableHead = "int Id = ...;\nint n = ...;\nfloat c = ...;\ndvar float+ z[1..2];\n";
inline constexpr const char* TwoVariableSolved = "maximize z[1] + 2 * z[2];\nsubject to {\n  z[1] + z[2] <= 3;\n}\n";
inline constexpr const char* TwoVariableInfeasible = "minimize z[1];\nsubject to {\n  z[1] + z[2] <= -1;\n}\n";
inline constexpr const char* TwoVariableData = "Id = 5;\nn = 0;\nc = 1;\n";

}  // namespace qelsolve_test
