// qelsolve <model file> <data file> <solution file> <summary file> <value-matrix file>
#include "qelsolve.h"

int main(int argc, char* argv[]) { return KivRunQelSolve(argc, argv); }
