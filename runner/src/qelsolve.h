// The qelsolve program: compiles a QEL model, binds its data file, solves the generated problem
// with the LP/MIP solver object and writes the results.
#pragma once

#include "kiv/env.h"

// Makes the environment of a run.
using KivQelSolveEnvMaker = KivEnv (*)();

// Runs qelsolve with the program's argument count and vector (the program name first); returns
// the exit code: 0 solved, 1 no solution, 2 modelling-layer exception, 3 other exception,
// 127 wrong argument count or a language runtime exception before the outcome of the solve.
int KivRunQelSolve(int argc, char* argv[]);
// The same with the given maker of the environment.
int KivRunQelSolve(int argc, char* argv[], KivQelSolveEnvMaker makeEnv);
