// qelsolve <model file> <data file> <solution file> <summary file> <value-matrix file>
#include "huge_pages.h"
#include "qelsolve.h"

int main(int argc, char* argv[]) {
  KivRestartWithHugePages(argv);
  return KivRunQelSolve(argc, argv);
}
