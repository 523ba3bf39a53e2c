// Solves a QEL model that declares the CP engine, with its data file, and prints the objective;
// the model's post-processing prints the solution.
#include <iostream>

#include <kivqel/qel.h>
#include <zovp/kessor.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: knapsack <model file> <data file>\n";
    return 2;
  }
  KivEnv env;
  int status = 1;
  try {
    auto* run = new (env.getImpl()) KivQelRunConfigurationI(env.getImpl(), argv[1], {argv[2]});
    KivQelModelI* model = run->getModel();
    KivCP cp(run->getCP());
    cp.setParameter("LogVerbosity", "Quiet");
    cp.setParameter("Workers", 1);
    model->generate();
    if (cp.solve()) {
      std::cout << "objective " << cp.getObjValue() << "\n";
      model->postProcess();
      status = 0;
    }
    delete run;
  } catch (const KivException& e) {
    std::cerr << e.getMessage() << "\n";
  }
  env.end();
  return status;
}
