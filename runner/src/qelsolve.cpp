#include "qelsolve.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kiv/sorvo.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/qel.h"
#include "result_writer.h"

namespace {

// Positions of the arguments (the program name is argument 0).
constexpr int ModelArg = 1;
constexpr int DataArg = 2;
constexpr int SolutionArg = 3;
constexpr int SummaryArg = 4;
constexpr int MatrixArg = 5;
constexpr int ExpectedArgc = 6;

constexpr int TimeLimitParam = 1039;
constexpr int ThreadsParam = 1067;

// The run's environment, whose model evaluator is the language runtime's.
KivEnv makeDefaultEnv() {
  KivEnv env;
  KivQelInstallModelEvaluator(env.getImpl());
  return env;
}

// One result file. A file that cannot be opened takes no output and is not reported; one that
// opened but lost a write (or whose last buffered text could not be written at its close) is.
struct ResultFile {
  std::ofstream stream;
  std::string path;
  bool opened = false;
  bool failed = false;

  void open(const char* name, std::ios::openmode mode) {
    path = name;
    stream.open(name, mode);
    opened = stream.is_open();
  }

  void close() {
    if (stream.is_open()) stream.close();
    failed = failed || (opened && stream.fail());
  }
};

// The result files; a file whose argument is missing or that cannot be opened stays closed and
// takes no output. A branch writes its blocks into the three texts and commits them together once
// it has written all of them, so that a run failing on the way never leaves a block half-written:
// the appended files then keep their earlier content and the solution file, truncated at open,
// gets the line of a run without solution.
struct ResultFiles {
  ResultFile solution;
  ResultFile matrix;
  ResultFile summary;
  std::ostringstream solutionText;
  std::ostringstream matrixText;
  std::ostringstream summaryText;
  bool committed = false;

  ResultFiles(int argc, char* argv[]) {
    if (argc > SolutionArg) solution.open(argv[SolutionArg], std::ios::out | std::ios::trunc);
    if (argc > MatrixArg) matrix.open(argv[MatrixArg], std::ios::out | std::ios::app);
    if (argc > SummaryArg) summary.open(argv[SummaryArg], std::ios::out | std::ios::app);
  }

  void commit() {
    solution.stream << solutionText.str();
    matrix.stream << matrixText.str();
    summary.stream << summaryText.str();
    committed = true;
  }

  // The state of the files after a run that failed before its blocks were committed.
  void writeFailureState() {
    if (!committed && solution.stream.is_open()) solution.stream << NoSolutionLine;
    committed = true;
  }

  static constexpr const char* NoSolutionLine = "OBJECTIVE No Solution Found";

  void close() {
    solution.close();
    matrix.close();
    summary.close();
  }

  // Reports every file that lost text; true when there was one.
  bool reportWriteFailures(std::ostream& out) const {
    bool any = false;
    for (const ResultFile* file : {&solution, &matrix, &summary}) {
      if (!file->failed) continue;
      out << "### Cannot write the result file " << file->path << std::endl;
      any = true;
    }
    return any;
  }
};

// Whether the solve left a solution to report. A problem proved unbounded (or infeasible or
// unbounded) has none, although the library may hold a feasible point of it: such a run takes the
// branch without solution, under the status name of the library.
bool hasSolution(KivSorvo& sorvo) {
  if (!sorvo.solve()) return false;
  const KivInt status = sorvo.getImpl()->getStatus();
  return status != KivAlgorithm::Unbounded && status != KivAlgorithm::InfeasibleOrUnbounded;
}

// The steps of a run inside the guarded region; sets the exit code as the outcome becomes known.
void solveAndReport(KivEnv env, char* argv[], ResultFiles& files, int& exitCode) {
  KivEnvI* envI = env.getImpl();
  std::ostream& out = std::cout;

  auto* errorHandler = new (envI) KivQelDefaultErrorHandlerI(envI, out);
  auto* source = new (envI) KivQelModelSourceI(envI, argv[ModelArg]);
  auto* settings = new (envI) KivQelSettingsI(envI, errorHandler);
  settings->incUseCount();
  KivQelModelDefinition definition(source, settings);

  KivSorvo sorvo(env);
  sorvo.getImpl()->setNumParam(TimeLimitParam, 3600.0);
  sorvo.getImpl()->setIntParam(ThreadsParam, 1);

  KivQelModel model(definition, sorvo);
  KivQelModelI* modelI = model.getImpl();
  auto* data = new (envI) KivQelDataFileReaderI(envI, argv[DataArg]);
  modelI->addDataSource(data);
  modelI->generate();

  // The model's pre-processing may have changed the thread count.
  sorvo.getImpl()->setIntParam(ThreadsParam, 1);

  if (hasSolution(sorvo)) {
    out.precision(2);
    out << std::fixed;
    const KivNum objective = sorvo.getObjValue();
    out << "OBJECTIVE: " << objective << std::endl;

    modelI->postProcess();

    KivQelElementI* id = modelI->getElement("Id");
    KivQelElementI* z = modelI->getElement("z");
    KivNumVarArray variables = z->asVarArray();
    KivNumArray values(env, variables.getSize());
    sorvo.getValues(variables, values);

    const KivNum n = modelI->getElement("n")->asNum();
    KivWriteValueMatrix(files.matrixText, values, n);

    files.solutionText << "OBJECTIVE " << objective << '\n';
    modelI->printSolution(files.solutionText);

    KivQelElementI* c = modelI->getElement("c");
    const KivNum idValue = id->asNum();
    const KivNum cValue = c->asNum();
    const int status = sorvo.getImpl()->getSorvoStatus();
    KivWriteSolvedSummary(files.summaryText, idValue, n, cValue, status, objective);
    exitCode = 0;
  } else {
    out << "No solution!" << std::endl;
    exitCode = 1;

    const KivNum idValue = modelI->getElement("Id")->asNum();
    const int status = sorvo.getImpl()->getSorvoStatus();
    const KivNum bound = sorvo.getImpl()->getBestObjValue();
    KivWriteNoSolutionReport(files.matrixText, idValue, status, bound);

    files.solutionText << ResultFiles::NoSolutionLine;

    const KivNum n = modelI->getElement("n")->asNum();
    const KivNum c = modelI->getElement("c")->asNum();
    KivWriteNoSolutionSummary(files.summaryText, idValue, n, c, status);
  }
  files.commit();
  files.close();
}

}  // namespace

int KivRunQelSolve(int argc, char* argv[]) { return KivRunQelSolve(argc, argv, makeDefaultEnv); }

int KivRunQelSolve(int argc, char* argv[], KivQelSolveEnvMaker makeEnv) {
  int exitCode = 127;
  ResultFiles files(argc, argv);
  std::ostream& out = std::cout;
  out << "Id=" << std::endl;

  if (argc != ExpectedArgc) {
    out << std::endl << "Error. Input Arguments Should be 6" << std::endl;
    files.close();
    return exitCode;
  }

  KivEnv env(static_cast<KivEnvI*>(nullptr));
  try {
    env = makeEnv();
  } catch (const KivQuietException& e) {
    std::cerr << "### Cannot create the environment: " << e.getMessage() << std::endl;
    exitCode = 2;
  } catch (const std::exception& e) {
    std::cerr << "### Cannot create the environment: " << e.what() << std::endl;
    exitCode = 3;
  } catch (...) {
    std::cerr << "### Cannot create the environment." << std::endl;
    exitCode = 3;
  }

  if (!env.isEmpty()) {
    try {
      solveAndReport(env, argv, files, exitCode);
    } catch (const KivQelException& e) {
      out << "### QEL exception: " << e.getMessage() << std::endl;
    } catch (const KivException& e) {
      out << "### MADRIGO exception: " << e.getMessage() << std::endl;
      exitCode = 2;
    } catch (...) {
      out << "### UNEXPECTED ERROR ..." << std::endl;
      exitCode = 3;
    }
    env.end();
  }
  files.writeFailureState();
  files.close();
  if (files.reportWriteFailures(out)) exitCode = 3;

  out << std::endl << "--Goodbye--" << std::endl;
  return exitCode;
}
