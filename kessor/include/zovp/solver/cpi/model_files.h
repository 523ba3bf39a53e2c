// The solver's model files: the engine model written out as a file or to a stream.
// Member declarations of KivCPI, read inside the class body in zovp/solver/solver.h: include that
// header, not this one.

void dumpEngineModel();
// The model to a ".ksr" file or to a stream, as an export (the flag set) or a dump; the engine is
// brought up to date first. Failures raise the export errors of cp.h.
void writeModelFile(const char* fileName, bool exportFlag);
void writeModel(std::ostream& os, bool exportFlag);
