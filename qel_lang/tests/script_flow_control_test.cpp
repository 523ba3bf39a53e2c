// Main blocks driving other models: sources, definitions, model objects with file and in-memory
// data, the solver a script owns (solve, coefficients, bounds, ending), bases and vectors that
// warm-start the next solve, and the errors of each refusal.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script_test_support.h"

namespace {

// Tests put model and data files on disk with write() and paste the returned names into the text
// of a main block, which runFlow() runs. What the block prints is the result that gets checked.
class ScriptFlowControlTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    // Files stay until the test is over because main blocks open them by name at any point of a
    // run. Removing a name that was listed twice is harmless: the second removal finds nothing and
    // returns false.
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptTest::TearDown();
  }
  // Writes a file of the test; its absolute name.
  std::string write(const std::string& name, const std::string& text) {
    // The process id separates test processes running at once. Within one test, writing the same
    // name again replaces the earlier file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("flow_" + std::to_string(::getpid()) + "_" + name);
    // The temporary stream closes with this statement, so the file is complete before its name is
    // handed to a script.
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }
  // Runs the main block of a model with fresh settings; the text written.
  std::string runFlow(const std::string& text) {
    // Settings changed for an earlier run must not reach this one. A test that needs a setting of
    // its own therefore cannot use runFlow, which would drop it; it clears settings_, edits the
    // table and calls runMain directly.
    settings_ = nullptr;
    return runMain(makeModel(text));
  }
  std::vector<std::filesystem::path> files_;
};

// A small LP: the cheapest cover of a demand by two products.
constexpr const char* CoverModel =
    "float cost[1..2] = ...;\n"
    "float demand = ...;\n"
    "dvar float+ x[1..2];\n"
    "minimize sum(i in 1..2) cost[i] * x[i];\n"
    "subject to { cover: x[1] + x[2] >= demand; cap: x[1] <= 4; }\n"
    "float total = sum(i in 1..2) x[i];\n"
    "execute { writeln(\"post \", total); }\n";

TEST_F(ScriptFlowControlTest, MainBlocksGenerateSolveAndEndModelsOfFilesAndMemory) {
  const std::string model = write("cover.mod", CoverModel);
  const std::string data = write("cover.dat", "cost = [1, 3];\ndemand = 6;\n");
  // The outer model is only the host of the main block: its y is never solved for, and its array
  // "other" serves as in-memory data for the second model. Objects are ended users first: model,
  // data, solver, definition, source.
  const std::string out = runFlow(
      "float other[1..2] = [5, 2];\ndvar float+ y;\nmain {\n"
      "  var source = new KivQelModelSource(\"" +
      model +
      "\");\n"
      "  var def = new KivQelModelDefinition(source);\n"
      "  writeln(\"main \", def.hasMain(), \" sorvo \", def.isUsingSorvo(), \" cp \", def.isUsingCP());\n"
      "  var sorvo = new KivSorvo();\n"
      "  var m = new KivQelModel(def, sorvo);\n"
      "  var file = new KivQelDataSource(\"" +
      data +
      "\");\n"
      "  m.addDataSource(file);\n"
      "  writeln(\"generate \", m.generate());\n"
      "  writeln(\"solved \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", m.x[1], \" \", m.x[2]);\n"
      "  m.postProcess();\n"
      "  writeln(\"total \", m.total, \" status \", sorvo.status);\n"
      "  m.end(); file.end();\n"
      // The same definition with data given in memory.
      "  var data = new KivQelDataElements();\n"
      "  data.cost = thisQelModel.other; data.demand = 7;\n"
      "  var m2 = new KivQelModel(def, sorvo);\n"
      "  m2.addDataSource(data);\n"
      "  m2.generate();\n"
      "  writeln(\"again \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", m2.x[1], \" \", m2.x[2]);\n"
      "  writeln(\"printed \", m2.printSolution().indexOf(\"x = [0 7]\") >= 0);\n"
      "  m2.end(); data.end(); sorvo.end(); def.end(); source.end();\n"
      "  writeln(\"ended\");\n"
      "}\nminimize y;\n");
  // The cover model has no main block of its own, which is why hasMain() is false although the
  // script asking is itself inside one.
  EXPECT_NE(out.find("main false sorvo true cp false\n"), std::string::npos) << out;
  // generate() hands nothing back, and writeln shows that as null.
  EXPECT_NE(out.find("generate null\n"), std::string::npos) << out;
  // x[1] <= 4 costs 1, the rest costs 3: 4 + 2 * 3 = 10.
  EXPECT_NE(out.find("solved true 10 4 2\n"), std::string::npos) << out;
  // This line comes from the execute block at the end of the cover model, which runs with
  // postProcess(). Its total is x[1] + x[2] = 4 + 2.
  EXPECT_NE(out.find("post 6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total 6 status 1\n"), std::string::npos) << out;
  // With costs 5 and 2 the second product is the cheaper one and has no cap, so it covers the
  // whole demand of 7: 7 * 2 = 14. The result also shows that the solver can be used again after
  // its first model ended.
  EXPECT_NE(out.find("again true 14 0 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("printed true\n"), std::string::npos) << out;
  // Printed after the last end() call, so it shows that none of them raised an error.
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
}

// A transportation LP over ranges that do not start at 1, its costs a data array a script changes
// between two generations of the same definition: each generation reads the cells as they are
// then (optima checked against glpsol: 55, and 35 once cost[3][2] is 2).
constexpr const char* ShiftedTransportModel =
    "float cost[3..4][0..2] = ...;\n"
    "float supply[3..4] = ...;\n"
    "float demand[0..2] = ...;\n"
    "dvar float+ z[3..4][0..2];\n"
    "minimize sum(p in 3..4, m in 0..2) cost[p][m] * z[p][m];\n"
    "subject to {\n"
    "  forall(p in 3..4) sum(m in 0..2) z[p][m] <= supply[p];\n"
    "  forall(m in 0..2) sum(p in 3..4) z[p][m] >= demand[m];\n"
    "}\n";

TEST_F(ScriptFlowControlTest, DataArraysChangedBetweenGenerationsAreReadAsChanged) {
  const std::string model = write("shifted.mod", ShiftedTransportModel);
  // The script changes one cell of its own array and assigns the array to data.cost again before
  // the second generation. Row 3 is the first row and column 2 the last one, so the cell that
  // changes is the 6; an index counted from 0 or 1 would hit another cell or none.
  const std::string out = runFlow(
      "float cost[3..4][0..2] = [[1, 4, 6], [3, 2, 5]];\nfloat supply[3..4] = [10, 10];\n"
      "float demand[0..2] = [5, 6, 7];\ndvar float+ y;\nmain {\n"
      "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
      model +
      "\"));\n"
      "  var sorvo = new KivSorvo();\n"
      "  var data = new KivQelDataElements();\n"
      "  data.cost = thisQelModel.cost; data.supply = thisQelModel.supply; data.demand = thisQelModel.demand;\n"
      "  var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
      "  writeln(\"first \", sorvo.solve(), \" \", sorvo.getObjValue());\n"
      "  m.end();\n"
      "  thisQelModel.cost[3][2] = 2;\n"
      "  writeln(\"cell \", thisQelModel.cost[3][2], \" \", data.cost[3][2]);\n"
      "  data.cost = thisQelModel.cost;\n"
      "  var m2 = new KivQelModel(def, sorvo); m2.addDataSource(data); m2.generate();\n"
      "  writeln(\"second \", sorvo.solve(), \" \", sorvo.getObjValue());\n"
      "  m2.end(); data.end(); sorvo.end(); def.end();\n"
      "}\nminimize y;\n");
  // Row 3 sends 5 to column 0 and 3 to column 2, row 4 sends 6 to column 1 and 4 to column 2: 5 *
  // 1 + 3 * 6 + 6 * 2 + 4 * 5 = 55.
  EXPECT_NE(out.find("first true 55\n"), std::string::npos) << out;
  // Row 3 now serves all 7 of column 2 at cost 2 and has 3 left for column 0; row 4 covers the
  // other 2 there and the 6 of column 1: 7 * 2 + 3 * 1 + 2 * 3 + 6 * 2 = 35. A stale 6 would give
  // 55 again.
  EXPECT_NE(out.find("second true 35\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// A transportation LP large enough for the simplex to take many iterations.
constexpr const char* TransportModel =
    "int n = ...;\n"
    "range S = 1..n;\n"
    "float start[i in S][j in S] = 0;\n"
    "dvar float+ x[S][S];\n"
    "minimize sum(i in S, j in S) ((i * 7 + j * 13) % 17 + 1) * x[i][j];\n"
    "subject to {\n"
    "  forall(i in S) supply: sum(j in S) x[i][j] <= 10 + i % 3;\n"
    "  forall(j in S) demand: sum(i in S) x[i][j] >= 9 + j % 2;\n"
    "}\n";

TEST_F(ScriptFlowControlTest, BasesAndVectorsOfOneSolveStartTheNext) {
  const std::string model = write("transport.mod", TransportModel);
  // The cost of x[1][1] goes from (7 + 13) % 17 + 1 = 4 to 30 and demand[3] from 10 to 12, which
  // moves the optimum but keeps the model feasible: demands sum to 135, supplies to 155. The basis
  // is read before these changes, and advance is 0 for just the one cold solve that gives the
  // count to compare with. The second solver gets the same three changes, so its objective must
  // match.
  const std::string out = runFlow(
      "dvar float+ y;\nmain {\n"
      "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
      model +
      "\"));\n"
      "  var sorvo = new KivSorvo();\n"
      "  var data = new KivQelDataElements(); data.n = 14;\n"
      "  var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
      "  var basis = new KivQelSorvoBasis();\n"
      "  writeln(\"new basis \", basis.status, \" \", basis.Nrows, \" \", basis.Ncols);\n"
      "  sorvo.solve(); var first = sorvo.getObjValue(); var cold = sorvo.getNiterations();\n"
      "  writeln(\"read \", basis.getBasis(sorvo), \" \", basis.status, \" \", basis.Nrows, \" \", basis.Ncols);\n"
      // The same change solved from the last basis (the advanced start), cold, then from the first
      // solve's basis.
      "  sorvo.setObjCoef(m.x[1][1], 30); sorvo.setUb(m.supply[2], 12); sorvo.setLb(m.demand[3], 12);\n"
      "  sorvo.solve(); var changed = sorvo.getObjValue(); var advanced = sorvo.getNiterations();\n"
      "  sorvo.advance = 0; sorvo.solve(); var coldAgain = sorvo.getNiterations(); sorvo.advance = 1;\n"
      "  writeln(\"advanced same \", Math.abs(sorvo.getObjValue() - changed) < 1e-6, \" fewer \",\n"
      "          advanced * 4 <= coldAgain, \" \", advanced, \" \", coldAgain);\n"
      "  writeln(\"applied \", basis.setBasis(sorvo));\n"
      "  sorvo.solve(); var warm = sorvo.getNiterations();\n"
      "  writeln(\"basis same \", Math.abs(sorvo.getObjValue() - changed) < 1e-6, \" fewer \", warm < coldAgain);\n"
      "  writeln(\"iterations cold \", cold, \" changed cold \", coldAgain, \" changed warm \", warm);\n"
      // Start vectors: the solution values through attached maps.
      "  var vectors = new KivQelSorvoVectors();\n"
      "  vectors.attach(m.x, m.start);\n"
      "  writeln(\"vectors \", vectors.getVectors(sorvo), \" \", vectors.status, \" \", m.start[1][1] == m.x[1][1]);\n"
      "  var sorvo2 = new KivSorvo();\n"
      "  var m2 = new KivQelModel(def, sorvo2); m2.addDataSource(data); m2.generate();\n"
      "  sorvo2.setObjCoef(m2.x[1][1], 30); sorvo2.setUb(m2.supply[2], 12); sorvo2.setLb(m2.demand[3], 12);\n"
      "  sorvo2.solve(); var cold2 = sorvo2.getNiterations();\n"
      "  var vectors2 = new KivQelSorvoVectors(); vectors2.attach(m2.x, m.start);\n"
      "  writeln(\"start \", vectors2.setStart(sorvo2));\n"
      "  sorvo2.solve();\n"
      "  writeln(\"vectors same \", Math.abs(sorvo2.getObjValue() - changed) < 1e-6, \" fewer \", "
      "sorvo2.getNiterations() < cold2);\n"
      "  writeln(\"iterations vectors cold \", cold2, \" warm \", sorvo2.getNiterations());\n"
      "  writeln(\"solved time \", sorvo2.getSolvedTime() >= 0);\n"
      "  vectors2.end(); vectors.end(); basis.end(); m2.end(); sorvo2.end();\n"
      "  m.end(); data.end(); sorvo.end(); def.end();\n"
      "  writeln(\"ended\");\n"
      "}\nminimize y;\n");
  // A basis object is empty until getBasis fills it from a solved problem.
  EXPECT_NE(out.find("new basis -1 0 0\n"), std::string::npos) << out;
  // 14 supply and 14 demand rows, 196 columns.
  EXPECT_NE(out.find("read true 0 28 196\n"), std::string::npos) << out;
  EXPECT_NE(out.find("applied true\n"), std::string::npos) << out;
  // The basis belongs to the problem before the changes, so only fewer iterations than the cold
  // solve are asked for, not a fixed share.
  EXPECT_NE(out.find("basis same true fewer true\n"), std::string::npos) << out;
  // The advanced solve may take at most a quarter of the cold iterations. The expected text stops
  // at the space because the two counts behind it are not fixed by the test.
  EXPECT_NE(out.find("advanced same true fewer true "), std::string::npos) << out;
  // The array "start" is 0 everywhere at first; getVectors copies the solution of x into it
  // through the attached pair.
  EXPECT_NE(out.find("vectors true -1 true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("start true\n"), std::string::npos) << out;
  // The values were gathered in the first model and applied to the variables of a second one with
  // a solver of its own. That is why the script ends the first model only after the second.
  EXPECT_NE(out.find("vectors same true fewer true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("solved time true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
}

constexpr const char* InfeasibleModel =
    "dvar float+ x;\ndvar float+ y;\ndvar float+ z;\n"
    "minimize x + y + z;\n"
    "subject to {\n  need: x + y >= 10;\n  capX: x <= 3;\n  capY: y <= 4;\n  other: z <= 100;\n}\n";

// x + y can reach at most 3 + 4 = 7 while "need" asks for 10, so the model is infeasible by 3. The
// bound on z plays no part and must stay out of every result.
TEST_F(ScriptFlowControlTest, ConflictsAndRelaxationsAreReadAsRecordsAndPrinted) {
  const std::string model = write("infeasible.mod", InfeasibleModel);
  const std::string out = runFlow(
      "dvar float+ w;\nmain {\n"
      "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
      model +
      "\"));\n"
      "  var sorvo = new KivSorvo();\n"
      "  var m = new KivQelModel(def, sorvo); m.generate();\n"
      "  writeln(\"solved \", sorvo.solve());\n"
      "  for (var pass = 0; pass < 2; pass++) {\n"
      "    var text = \"\";\n"
      "    for (var r in m.conflictIterator) text += r.label + \"/\" + r.status + \"/\" + (r.ct != null) + \"/\" +\n"
      "                                               (r.dvar == null) + \"/\" + r.info + \" \";\n"
      "    writeln(\"conflict \", text);\n"
      "  }\n"
      "  writeln(\"printed conflict [\", m.printConflict(), \"]\");\n"
      "  var relaxed = \"\";\n"
      "  for (var r in m.relaxationIterator) relaxed += r.label + \" \" + r.info + \" \" + r.info2 + \" \" + r.info3 "
      "+\n"
      "                                               \" \" + r.LB + \" \" + r.UB + \" \" + r.relaxedLB + \";\";\n"
      "  writeln(\"relaxation \", relaxed);\n"
      "  writeln(\"printed relaxation [\", m.printRelaxation(), \"]\");\n"
      // Preferences: only capY is a candidate, so the relaxation moves it.
      "  m.relaxationIterator.attach(m.capY, 1);\n"
      "  var again = \"\"; for (var r in m.relaxationIterator) again += r.label + \";\";\n"
      "  writeln(\"preferred \", again);\n"
      // Attachments dropped: the model's constraints again; once excluded, no conflict is left.
      "  m.conflictIterator.attach(m.other, 2);\n"
      "  m.conflictIterator.clearAttachments();\n"
      "  var all = \"\"; for (var r in m.conflictIterator) all += r.label + \";\";\n"
      "  writeln(\"cleared [\", all, \"]\");\n"
      "  m.conflictIterator.excludeConflict();\n"
      "  var none = \"\"; for (var r in m.conflictIterator) none += r.label + \";\";\n"
      "  writeln(\"after exclusion [\", none, \"]\");\n"
      "  m.end(); sorvo.end(); def.end();\n"
      "}\nminimize w;\n");
  EXPECT_NE(out.find("solved false\n"), std::string::npos) << out;
  // Only the three constraints on x and y are in conflict; enumerating twice gives the same.
  const std::string conflict =
      "conflict need/ConflictMember/true/true/ConflictMember capX/ConflictMember/true/true/"
      "ConflictMember capY/ConflictMember/true/true/ConflictMember \n";
  const std::size_t first = out.find(conflict);
  ASSERT_NE(first, std::string::npos) << out;
  // Starting one character behind the first hit finds the line of the second pass; a loop that
  // used up the iterator would leave that one empty.
  EXPECT_NE(out.find(conflict, first + 1), std::string::npos) << out;
  // The library's own print names the same members.
  const std::string printed = out.substr(out.find("printed conflict"));
  for (const char* name : {"need", "capX", "capY"}) EXPECT_NE(printed.find(name), std::string::npos) << out;
  // The text is cut where the relaxation output begins, so only the conflict print is searched for
  // the uninvolved constraint.
  EXPECT_EQ(printed.substr(0, printed.find("relaxation")).find("other"), std::string::npos) << out;
  // One member moves by 3 (the least relaxation); the print shows the same member.
  const std::size_t relaxation = out.find("relaxation ");
  ASSERT_NE(relaxation, std::string::npos) << out;
  const std::string line = out.substr(relaxation, out.find('\n', relaxation) - relaxation);
  // The prefix "relaxation " has 11 characters, so the first label starts at 11 and runs up to the
  // next space.
  const std::string member = line.substr(11, line.find(' ', 11) - 11);
  // Moving any one of the three by 3 repairs the model at the same cost: need to 7, capX to 6 or
  // capY to 7. The choice is the solver's, so each of them is accepted.
  EXPECT_TRUE(member == "need" || member == "capX" || member == "capY") << out;
  EXPECT_NE(out.find("printed relaxation ["), std::string::npos) << out;
  EXPECT_NE(out.substr(out.find("printed relaxation [")).find(member), std::string::npos) << out;
  // With capY as the only candidate there is no tie left: its bound has to go from 4 to 7, since x
  // stays at 3 or below.
  EXPECT_NE(out.find("preferred capY;\n"), std::string::npos) << out;
  // The attachment of "other" made just before must be gone, otherwise the three real members
  // could not be found.
  EXPECT_NE(out.find("cleared [need;capX;capY;]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("after exclusion []\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptFlowControlTest, BoundRangesAndDualsAgreeWithTheLibrary) {
  // a earns more, so it takes its full 8 and b fills the row up to 10 with 2. One more unit in the
  // row would go to b, so the dual is 2, and a is worth 3 - 2 = 1 above that.
  const std::string out =
      run("dvar float+ a in 0..8;\ndvar float+ b in 0..8;\n"
          "maximize 3 * a + 2 * b;\nsubject to { c: a + b <= 10; }\n"
          "execute {\n"
          "  writeln(\"a \", a, \" b \", b, \" dual \", c.dual, \" reduced \", a.reducedCost);\n"
          "  var r = a._boundSA; writeln(\"ranges a \", r[0], \" \", r[1], \" \", r[2], \" \", r[3]);\n"
          "  r = b._boundSA; writeln(\"ranges b \", r[0], \" \", r[1], \" \", r[2], \" \", r[3]);\n"
          "}\n");
  // a sits at its upper bound, b is basic: b = 10 - ub(a) must stay within 0..8, so ub(a) ranges
  // over 2..10; b's bounds range as far as b's value allows.
  EXPECT_NE(out.find("a 8 b 2 dual 2 reduced 1\n"), std::string::npos) << out;
  // The script array holds the range of the lower bound first, then that of the upper bound. The
  // lower bound of a can rise to its value 8; the upper bound runs from 2, where b reaches 8, to
  // 10, where b reaches 0.
  EXPECT_NE(out.find("ranges a -1e+20 8 2 10\n"), std::string::npos) << out;
  KivSorvoI* sorvo = static_cast<KivSorvoI*>(sorvo_.getImpl());
  double lbLower[2], lbUpper[2], ubLower[2], ubUpper[2];
  // The arrays hold one entry for each of the two variables and are filled by this call. Entry 1
  // is compared with b, so the order in which a and b are declared matters here.
  sorvo->getBoundSA(2, lbLower, lbUpper, ubLower, ubUpper);
  std::ostringstream library;
  // The comparison is on text, so the script has to print these numbers just as a stream with
  // default settings does.
  library << "ranges b " << lbLower[1] << " " << lbUpper[1] << " " << ubLower[1] << " " << ubUpper[1] << "\n";
  EXPECT_NE(out.find(library.str()), std::string::npos) << out << library.str();
}

TEST_F(ScriptFlowControlTest, SolversOfTheirOwnEnvironmentGenerateAcrossAndEndWithIt) {
  const std::string model = write("cover.mod", CoverModel);
  // Cleared before settings() is called, so the change below goes into fresh settings. The run
  // uses runMain because runFlow would throw them away again.
  settings_ = nullptr;
  KivQelSettingTable* table = settings()->getTable();
  table->setBool(table->indexOf("mainNewEngineEnv"), true);
  // Each round makes a solver, data and a model from the one definition, so the definition has to
  // outlive solvers that have already ended. All values are read before either end() call, which
  // leaves the order of ending as the only difference besides the demand.
  const std::string out = runMain(
      makeModel("float other[1..2] = [1, 3];\ndvar float+ y;\nmain {\n"
                "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
                model +
                "\"));\n"
                "  for (var round = 0; round < 2; round++) {\n"
                "    var sorvo = new KivSorvo();\n"
                "    var data = new KivQelDataElements(); data.cost = thisQelModel.other; data.demand = 6 + round;\n"
                "    var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
                "    writeln(\"solved \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", m.x[1], \" \", m.x[2]);\n"
                "    m.postProcess(); writeln(\"total \", m.total);\n"
                // The first round ends the model first, the second the solver (and its environment) first.
                "    if (round == 0) { m.end(); sorvo.end(); } else { sorvo.end(); m.end(); }\n"
                "    data.end();\n"
                "  }\n"
                "  writeln(\"ended\");\n"
                "}\nminimize y;\n"));
  // Matching the three lines as one string also fixes their order: the cover model's own execute
  // block prints between the solve and the total.
  EXPECT_NE(out.find("solved true 10 4 2\npost 6\ntotal 6\n"), std::string::npos) << out;
  // A demand of 7 needs one more unit of the second product, as the first stays capped at 4: 4 * 1
  // + 3 * 3 = 13.
  EXPECT_NE(out.find("solved true 13 4 3\npost 7\ntotal 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
  // Ending the solver ahead of its model, as the second round does, must report nothing either.
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptFlowControlTest, EndingAndRefusalsReportTheirErrors) {
  const std::string model = write("cover.mod", CoverModel);
  // The demand is declared as a float, so the string makes reading the data fail during
  // generate(), not when the source is attached.
  const std::string bad = write("bad.dat", "cost = [1, 3];\ndemand = \"six\";\n");
  // Opens the main block and leaves it open; each run adds its statements and then the closing
  // brace and objective. The array "other" is there for the case that needs complete in-memory
  // data.
  const std::string prelude =
      "float other[1..2] = [1, 1];\ndvar float+ y;\nmain {\n  var def = new KivQelModelDefinition(new "
      "KivQelModelSource(\"" +
      model + "\"));\n";
  // One script can be listed more than once with different texts, as the first two rows do: ending
  // the flow's own model is reported, the script goes on, and the next use of the ended value
  // raises the second error.
  const struct {
    const char* statements;
    const char* expected;
  } cases[] = {
      // The flow's own objects are never ended; their script values are.
      {"thisQelModel.end(); writeln(\"kept\"); thisQelModel.generate();", "SCRIPT_029"},
      {"thisQelModel.end(); writeln(\"kept\"); thisQelModel.generate();", "reference to a deleted object"},
      {"thisQelModel.modelDefinition.end(); writeln(\"kept\");", "KivQelMain.KivQelModelDefinition"},
      {"var m = new KivQelModel(def, 5);", "not of type 'KivCP'"},
      {"var m = new KivQelModel();", "not enough arguments"},
      {"var m = new KivQelModel(def, new KivSorvo(), 3);", "too many arguments"},
      {"var m = new KivQelModel(5);", "not of type 'KivQelMain.KivQelModelDefinition'"},
      {"var m = new KivQelModel(def); m.addDataSource(5);", "not of type 'KivQelMain.KivQelDataSource'"},
      {"var m = new KivQelModel(def); m.convertAllIntVars(1);", "too many arguments"},
      {"var m = new KivQelModel(def); m.addDataSource(new KivQelDataSource(\"missing_flow.dat\"));", "INTERFACE_000"},
      {"var m = new KivQelModel(def); m.printConflict();", "INTERFACE_007"},
      {"var m = new KivQelModel(def); m.main();", "INTERFACE_006"},
      {"var b = new KivQelSorvoBasis(); b.getBasis(3);", "not of type 'KivSorvo'"},
      {"var v = new KivQelSorvoVectors(); v.attach(3, 4);", "Wrong arguments for attach"},
      {"var v = new KivQelSorvoVectors(); v.attach(def, 4);", "no maps were given"},
      {"var s = new KivSorvo(); s.end(); s.solve();", "reference to a deleted object"},
      {"var s = new KivSorvo(); var m = new KivQelModel(def, s); var d = new KivQelDataElements(); d.demand = 2;\n"
       " d.cost = thisQelModel.other; m.addDataSource(d); m.generate(); s.setCoef(m.x[1], m.x[1], 2);",
       "not of type 'KivConstraint'"},
  };
  for (const auto& c : cases) {
    // Each case runs in a model and settings of its own, so an ended object or a reported error
    // cannot affect the next one.
    const std::string out = runFlow(prelude + "  " + c.statements + "\n  writeln(\"went on\");\n}\nminimize y;\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.statements << "\n" << out;
  }
  // Errors counted while generating leave the script call.
  const std::string refused =
      runFlow(prelude + "  var m = new KivQelModel(def); m.addDataSource(new KivQelDataSource(\"" + bad +
              "\"));\n  m.generate(); writeln(\"went on\");\n}\nminimize y;\n");
  // Generation counts its errors instead of raising the first, so this checks that the count still
  // turns into an error at the generate() call and stops the script.
  EXPECT_EQ(refused.find("went on"), std::string::npos) << refused;
  // With ending disabled, "end" detaches the script value only.
  settings_ = nullptr;
  KivQelSettingTable* table = settings()->getTable();
  // Set on fresh settings and run through runMain, since runFlow would reset it.
  table->setBool(table->indexOf("mainEndEnabled"), false);
  const std::string kept = runMain(makeModel(prelude + "  var s = new KivSorvo(); var keep = s; s.end();\n"
                                                       "  writeln(\"detached\"); s.solve();\n}\nminimize y;\n"));
  // The text between the two calls shows that end() itself went through quietly; the error belongs
  // to the later solve() on the detached value.
  EXPECT_NE(kept.find("detached\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("reference to a deleted object"), std::string::npos) << kept;
}

}  // namespace
