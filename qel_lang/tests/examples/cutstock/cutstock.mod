// Cutting stock by column generation: rolls of one width are cut into pieces of given widths to
// meet their demands with as few rolls as possible. The main block alternates a master linear
// program over the patterns found so far with a knapsack that prices a new pattern from the
// master's duals, until no pattern has a negative reduced cost; the last master then gives the
// linear bound and, solved in integers over the same patterns, a plan of whole rolls.
int rollWidth = ...;
int nbItems = ...;
range Items = 1..nbItems;
int size[Items] = ...;
int amount[Items] = ...;
int maxPatterns = 100;
int fill[p in 1..maxPatterns][i in Items] = 0;
float duals[i in Items] = 0;
float epsilon = 1e-6;

main {
  var model = thisQelModel;
  var n = model.nbItems;
  var masterSource = new KivQelModelSource("cutstock_master.mod");
  var masterDefinition = new KivQelModelDefinition(masterSource);
  var pricingSource = new KivQelModelSource("cutstock_pricing.mod");
  var pricingDefinition = new KivQelModelDefinition(pricingSource);
  var masterSolver = new KivSorvo();
  var pricingSolver = new KivSorvo();

  // One pattern per width to start: as many pieces of it as fit.
  var patterns = 0;
  for (var i = 1; i <= n; i++) {
    patterns++;
    model.fill[patterns][i] = Math.floor(model.rollWidth / model.size[i]);
  }

  var bound = 0;
  var iteration = 0;
  while (true) {
    iteration++;
    var masterData = new KivQelDataElements();
    masterData.nbItems = n;
    masterData.amount = model.amount;
    masterData.maxPatterns = model.maxPatterns;
    masterData.nbPatterns = patterns;
    masterData.fill = model.fill;
    var master = new KivQelModel(masterDefinition, masterSolver);
    master.addDataSource(masterData);
    master.generate();
    if (!masterSolver.solve()) {
      writeln("The master problem has no solution.");
      break;
    }
    bound = masterSolver.getObjValue();
    for (var i = 1; i <= n; i++) model.duals[i] = master.ctDemand[i].dual;
    master.end();
    masterData.end();

    var pricingData = new KivQelDataElements();
    pricingData.nbItems = n;
    pricingData.rollWidth = model.rollWidth;
    pricingData.size = model.size;
    pricingData.duals = model.duals;
    var pricing = new KivQelModel(pricingDefinition, pricingSolver);
    pricing.addDataSource(pricingData);
    pricing.generate();
    pricingSolver.solve();
    var reducedCost = pricingSolver.getObjValue();
    writeln("iteration ", iteration, ": ", patterns, " patterns, master ", Math.round(bound * 1000) / 1000,
            ", reduced cost ", Math.round(reducedCost * 10000) / 10000);
    var improving = reducedCost < -model.epsilon && patterns < model.maxPatterns;
    if (improving) {
      patterns++;
      for (var i = 1; i <= n; i++) model.fill[patterns][i] = Math.round(pricing.use[i]);
    }
    pricing.end();
    pricingData.end();
    if (!improving) break;
  }

  writeln("linear bound ", bound, " with ", patterns, " patterns");

  // Whole rolls over the patterns found: the master with integer cuts.
  var masterData = new KivQelDataElements();
  masterData.nbItems = n;
  masterData.amount = model.amount;
  masterData.maxPatterns = model.maxPatterns;
  masterData.nbPatterns = patterns;
  masterData.fill = model.fill;
  var master = new KivQelModel(masterDefinition, masterSolver);
  master.addDataSource(masterData);
  master.generate();
  master.convertAllIntVars();
  for (var p = 1; p <= patterns; p++) masterSolver.conversion(master.cut[p], "KIVINT");
  masterSolver.solve();
  var rolls = masterSolver.getObjValue();
  writeln("whole rolls ", rolls, " (linear bound rounded up ", Math.ceil(bound - model.epsilon), ")");
  for (var p = 1; p <= patterns; p++) {
    var count = Math.round(master.cut[p]);
    if (count == 0) continue;
    var shown = "";
    for (var i = 1; i <= n; i++) {
      if (model.fill[p][i] > 0) shown = shown + " " + model.fill[p][i] + "x" + model.size[i];
    }
    writeln("  ", count, " rolls cut into", shown);
  }
  master.end();
  masterData.end();

  pricingSolver.end();
  masterSolver.end();
  pricingDefinition.end();
  pricingSource.end();
  masterDefinition.end();
  masterSource.end();
  0;
}
