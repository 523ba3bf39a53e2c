// The CP model text writer on small La models: names, statements, sections, expressions and
// numbers, checked against their exact text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "zovp/diagnostics/messages.h"
#include "zovp/extraction/model_writer.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"

namespace {

// Each test builds a fresh Model, so object indices start at 0 and generated names such as
// IntVar_0 can be predicted. The message manager must stay declared ahead of the model: members
// are constructed in order and destroyed in reverse, and the model is given its address.
struct Model {
  ZovMessageManager messages{nullptr, 2};
  ZovLaModel la{&messages};

  std::string write(int mode) {
    std::ostringstream os;
    la.write(os, nullptr, mode, 0);
    return os.str();
  }
  // The body of an export: what follows the header.
  std::string body() {
    std::string text = write(ZovKSRModelWriter::Export);
    std::string header = std::string(2, '/') + " " + std::string(74, '-') + "\n";
    std::size_t end = text.find(header, header.size());
    return end == std::string::npos ? text : text.substr(end + header.size());
  }
  // Shows one object the way display writes it, with no semicolon, line end or UNUSED remark, so
  // its text differs from the one statements() returns.
  std::string object(const ZovLaObject* o) {
    std::ostringstream os;
    o->display(os);
    return os.str();
  }
  // Goes through addIntVar, which makes the variable part of the model and has it written as
  // intVar(...). With a null name the writer has to generate one.
  ZovLaIntVar* intVar(std::int64_t lo, std::int64_t hi, const char* name = nullptr) {
    return la.addIntVar(lo, hi, 0, nullptr, name);
  }
};

// The statements of the body of an export, without header and banners.
std::string statements(Model& m) {
  std::istringstream in(m.write(ZovKSRModelWriter::Export));
  std::string out;
  std::string line;
  // Only lines that begin with // are dropped, so a remark at the end of a statement, such as "//
  // UNUSED", and #line directives stay in the result and must appear in the expected text.
  while (std::getline(in, line))
    if (!line.empty() && line.rfind("//", 0) != 0) out += line + "\n";
  return out;
}

// A generated name is the type name and the object's index, here 0 and 1. A domain with equal
// bounds, 1..1, shrinks to a single number.
TEST(ModelWriter, ModelWithoutNamesGetsGeneratedNames) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 10);
  ZovLaIntVar* y = m.intVar(1, 1);
  m.la.addObject(ZovLaLessOrEqual::make(&m.la, x, y));
  EXPECT_EQ(statements(m),
            "IntVar_0 = intVar(0..10);\n"
            "IntVar_1 = intVar(1);\n"
            "IntVar_0 <= IntVar_1;\n");
}

TEST(ModelWriter, WholeDumpAndExport) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 10, "x");
  ZovLaIntVar* y = m.intVar(0, 10, "y");
  m.la.addObject(ZovLaLessOrEqual::make(&m.la, ZovLaPlus::make(&m.la, x, y), ZovLaConstant::make(&m.la, 5)));
  std::string dashes = "// " + std::string(74, '-') + "\n";
  // Both modes share this tail. Each section starts with a blank line and its banner, so a change
  // to banner width or spacing breaks both comparisons below. The sum is used once and therefore
  // stands inside the constraint instead of getting a line of its own.
  std::string tail =
      "\n// ------ Integer variables: ------------------------------------------------\n"
      "x = intVar(0..10);\n"
      "y = intVar(0..10);\n"
      "\n// ------ Constraints: ------------------------------------------------------\n"
      "x + y <= 5;\n"
      "\n";
  EXPECT_EQ(m.write(ZovKSRModelWriter::Export),
            dashes + "// Corvath NORVANE Kessor model export file\n" + dashes + tail);
  // The dump differs from the export in its title line and in the internals block, which sits
  // between the header and the first section.
  EXPECT_EQ(m.write(ZovKSRModelWriter::Dump),
            dashes + "// Corvath NORVANE Kessor model dump file\n" + dashes +
                "\n// ------ Internal data: ----------------------------------------------------\n\n"
                "internals {\n"
                "  version(1.0.0.0);\n"
                "  architecture(\"x64_windows_vs2013/stat_mda\", 64);\n"
                "  ids(0, 1, 3, 2, 4);\n"
                "}\n" +
                tail);
}

TEST(ModelWriter, NamesAreQuotedWhereNeeded) {
  // Plain identifiers stay bare; a leading digit, a minus sign or an @ calls for quotes, and
  // quotes, backslashes, tabs and newlines inside are escaped. Words of the format itself, inf and
  // mod, also get @ and the index. A single a@b keeps its one @ because no other object shares the
  // name.
  struct Case {
    const char* name;
    const char* written;
  } cases[] = {
      {"x_1", "x_1"},         {"2x", "\"2x\""},       {"a-b", "\"a-b\""},
      {"a\"b", "\"a\\\"b\""}, {"a\\b", "\"a\\\\b\""}, {"t\tn\n", "\"t\\tn\\n\""},
      {"inf", "\"inf@0\""},   {"mod", "\"mod@0\""},   {"a@b", "\"a@b\""},
  };
  for (const Case& c : cases) {
    // A new model per case keeps the variable at index 0, which the expected "inf@0" and "mod@0"
    // rely on.
    Model m;
    ZovLaIntVar* x = m.intVar(0, 1, c.name);
    EXPECT_EQ(statements(m), std::string(c.written) + " = intVar(0..1); // UNUSED\n") << c.name;
    EXPECT_EQ(m.object(x), std::string(c.written) + " = intVar(0..1)");
  }
}

TEST(ModelWriter, DuplicateNamesAreMarkedWithTheirIndex) {
  Model m;
  ZovLaIntVar* vars[10];
  // Only the variables at indices 4 and 9 share a name; the other eight are unnamed and cannot
  // clash with it.
  for (int i = 0; i < 10; ++i) vars[i] = m.intVar(0, 1, i == 4 || i == 9 ? "x" : nullptr);
  // The operands are passed as 9, 4 but expected as 4, 9: make may reorder them. Tests that depend
  // on operand order use makeInOrder instead.
  m.la.addObject(ZovLaDiff::make(&m.la, vars[9], vars[4]));
  std::string text = statements(m);
  EXPECT_NE(text.find("\"x@4\" = intVar(0..1);\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"x@9\" = intVar(0..1);\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"x@4\" != \"x@9\";\n"), std::string::npos) << text;
  // With duplicates, an "@" inside a name is doubled so that the suffix stays unambiguous.
  Model n;
  n.intVar(0, 1, "a@b");
  n.intVar(0, 1, "a@b");
  EXPECT_EQ(statements(n),
            "\"a@@b@0\" = intVar(0..1); // UNUSED\n"
            "\"a@@b@1\" = intVar(0..1); // UNUSED\n");
}

TEST(ModelWriter, StatementsDeclarationsAndInlineExpressions) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 9, "x");
  ZovLaIntVar* y = m.intVar(0, 9, "y");
  // Created with make and not added to the model, so it is written as _intVar, with a leading
  // underscore. It still takes index 2, which is why the sum below becomes Plus_3.
  ZovLaIntVar::make(&m.la, 2, 3, 0, nullptr, "spare");
  // Two constraints use this sum, so it is declared once as Plus_3 and referred to by name in
  // both.
  ZovLaObject* sum = ZovLaPlus::make(&m.la, x, y);
  m.la.addObject(ZovLaLessOrEqual::make(&m.la, sum, ZovLaConstant::make(&m.la, 7)));
  m.la.addObject(ZovLaGreaterOrEqual::make(&m.la, sum, ZovLaConstant::make(&m.la, 2)));
  // A named constraint takes two lines: its definition, then the bare name "c;" as the statement
  // that adds it.
  m.la.addObject(ZovLaDiff::make(&m.la, x, y, "c"));
  // The product has no name and a single use, so it is written in place.
  m.la.addObject(ZovLaLess::make(&m.la, ZovLaTimes::make(&m.la, x, ZovLaConstant::make(&m.la, 3)), y));
  EXPECT_EQ(statements(m),
            "x = intVar(0..9);\n"
            "y = intVar(0..9);\n"
            "spare = _intVar(2..3); // UNUSED\n"
            "Plus_3 = x + y;\n"
            "Plus_3 <= 7;\n"
            "Plus_3 >= 2;\n"
            "c = x != y;\n"
            "c;\n"
            "x * 3 < y;\n");
}

TEST(ModelWriter, ParenthesesFollowPrecedence) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 9, "x");
  ZovLaIntVar* y = m.intVar(0, 9, "y");
  ZovLaIntVar* z = m.intVar(0, 9, "z");
  auto* la = &m.la;
  // Parentheses appear only where the tree would otherwise read differently: x - (y - z) needs
  // them, while (x - y) - z does not because minus groups to the left. Arguments of min are
  // separated by commas and need none.
  struct Case {
    ZovLaObject* expression;
    const char* text;
  } cases[] = {
      {ZovLaTimes::makeInOrder(la, ZovLaPlus::make(la, x, y), z), "(x + y) * z"},
      {ZovLaMinus::make(la, x, ZovLaMinus::make(la, y, z)), "x - (y - z)"},
      {ZovLaMinus::make(la, ZovLaMinus::make(la, x, y), z), "x - y - z"},
      {ZovLaUnaryMinus::make(la, ZovLaPlus::make(la, x, y)), "-(x + y)"},
      {ZovLaPlus::makeInOrder(la, ZovLaTimes::make(la, x, y), z), "x * y + z"},
      {ZovLaEqual::makeInOrder(la, ZovLaLessOrEqual::make(la, x, y), ZovLaLess::make(la, y, z)), "(x <= y) == (y < z)"},
      {ZovLaNot::make(la, ZovLaAnd::makeInOrder(la, ZovLaLess::make(la, x, y), ZovLaLess::make(la, y, z))),
       "!(x < y && y < z)"},
      {ZovLaBinaryMin::makeInOrder(la, ZovLaPlus::make(la, x, y), z), "min(x + y, z)"},
  };
  for (const Case& c : cases) EXPECT_EQ(m.object(c.expression), c.text);
  // A sum inside a sum as a later operand: parenthesized in a dump, not in an export.
  ZovLaObject* nested = ZovLaPlus::makeInOrder(la, x, ZovLaPlus::make(la, y, z));
  m.la.addObject(ZovLaLessOrEqual::make(la, nested, ZovLaConstant::make(la, 20)));
  // The newline at the start of the searched text ties the match to the beginning of a line, so
  // extra text ahead of x would fail the test.
  EXPECT_NE(m.write(ZovKSRModelWriter::Dump).find("\nx + (y + z) <= 20;\n"), std::string::npos)
      << m.write(ZovKSRModelWriter::Dump);
  EXPECT_NE(statements(m).find("\nx + y + z <= 20;\n"), std::string::npos) << statements(m);
}

TEST(ModelWriter, ExportWritesScalarProductsAsSums) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 9, "x");
  ZovLaIntVar* y = m.intVar(0, 9, "y");
  ZovLaIntVar* z = m.intVar(0, 9, "z");
  ZovLaObject* vars[] = {x, y, z};
  const std::int64_t coefficients[] = {2, -1, 3};
  // Coefficients 2, -1, 3 become 2*x - y + 3*z: a factor of 1 is left out and a negative sign
  // turns into a subtraction.
  ZovLaObject* product = m.la.makeScalProd(ZovLaIntArray::make(&m.la, 3, coefficients), m.la.makeArray(3, vars));
  m.la.addObject(ZovLaLessOrEqual::make(&m.la, product, ZovLaConstant::make(&m.la, 10)));
  const double floats[] = {-0.5, 1};
  ZovLaObject* pair[] = {x, ZovLaPlus::make(&m.la, y, z)};
  // The first term keeps its sign as -0.5*x, and y + z loses its factor 1 but keeps parentheses as
  // a nested sum. Since the whole product is then multiplied by z, it is parenthesized as well.
  ZovLaObject* floatProduct = m.la.makeScalProd(ZovLaFloatArray::make(&m.la, 2, floats), m.la.makeArray(2, pair));
  m.la.addObject(
      ZovLaLessOrEqual::make(&m.la, ZovLaTimes::makeInOrder(&m.la, floatProduct, z), ZovLaConstant::make(&m.la, 4)));
  std::string text = statements(m);
  EXPECT_NE(text.find("\n2*x - y + 3*z <= 10;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n(-0.5*x + (y + z)) * z <= 4;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("internals"), std::string::npos);
  // A dump writes the call.
  std::string dump = m.write(ZovKSRModelWriter::Dump);
  EXPECT_NE(dump.find("scalProd([2, -1, 3], [x, y, z]) <= 10;"), std::string::npos) << dump;
}

TEST(ModelWriter, NumbersAndArrays) {
  Model m;
  // These bounds are plus and minus 2^53 - 1 and are written as intmin and intmax; the next pair,
  // plus and minus 2^52 - 2, becomes intervalmin and intervalmax.
  m.intVar(-9007199254740991, 9007199254740991, "a");
  m.intVar(-4503599627370494, 4503599627370494, "b");
  // Floats are written with up to 20 significant digits, so 1e300 and 0.1 show the digits of the
  // nearest double.
  m.la.addFloatVar(-std::numeric_limits<double>::infinity(), 1e300, "f");
  m.la.addFloatVar(0.1, 2.5, "g");
  // A run of three consecutive values is joined as 1..3, while the pair 7, 8 stays two separate
  // values.
  const std::int64_t values[] = {1, 2, 3, 5, 7, 8};
  m.la.addIntVar(1, 8, 6, values, "v");
  // An empty list shows no element type, so the intArray keyword is written. For the same reason
  // the floats 1 and 2 below need floatArray, while 0.5 and 1.5 are plainly floats and go without
  // it.
  ZovLaIntArray::make(&m.la, 0, nullptr, "e");
  const double halves[] = {0.5, 1.5};
  const double integral[] = {1, 2};
  ZovLaFloatArray::make(&m.la, 2, halves, "h");
  ZovLaFloatArray::make(&m.la, 2, integral, "i");
  // The arrays come first although they were created last: the output is grouped by section, not
  // by creation order alone.
  EXPECT_EQ(statements(m),
            "e = intArray[]; // UNUSED\n"
            "h = [0.5, 1.5]; // UNUSED\n"
            "i = floatArray[1, 2]; // UNUSED\n"
            "a = intVar(intmin..intmax); // UNUSED\n"
            "b = intVar(intervalmin..intervalmax); // UNUSED\n"
            "v = intVar(1..3, 5, 7, 8); // UNUSED\n"
            "f = floatVar(-inf, 1.0000000000000000525e+300); // UNUSED\n"
            "g = floatVar(0.10000000000000000555, 2.5); // UNUSED\n");
  std::ostringstream os;
  ZovKSRModelWriter::writeNumber(os, std::numeric_limits<double>::infinity());
  os << " ";
  // Negative zero loses its sign, and 2^53 below is written in full digits without an exponent.
  ZovKSRModelWriter::writeNumber(os, -0.0);
  os << " ";
  ZovKSRModelWriter::writeNumber(os, 9007199254740992.0);
  EXPECT_EQ(os.str(), "inf 0 9007199254740992");
}

// Interval variables list what narrows them (length before size, the size left out where it is the
// length and no intensity stretches it); interval arrays, step and segmented functions their data
// (a step function starts with its value before the first given point).
TEST(ModelWriter, SchedulingDeclarations) {
  Model m;
  // The largest interval bound, the value written as intervalmax. A range of 0..Max narrows
  // nothing and is left out, which is why no expected line mentions an end.
  constexpr std::int64_t Max = 4503599627370494;
  auto interval = [&](const char* name, std::int64_t s0, std::int64_t s1, std::int64_t size0, std::int64_t size1,
                      std::int64_t l0, std::int64_t l1, bool present, bool possible, ZovLaObject* intensity = nullptr,
                      std::int64_t granularity = 100) {
    ZovLaIntervalVar::make(&m.la, s0, s1, 0, Max, size0, size1, l0, l1, present, possible, intensity, granularity,
                           name);
  };
  // The two flags are present and possible: true, true adds no word, false, true gives optional,
  // and false, false gives absent.
  interval("whole", 0, Max, 0, Max, 0, Max, true, true);
  interval("maybe", 0, Max, 0, Max, 0, Max, false, true);
  interval("none", 0, Max, 0, Max, 0, Max, false, false);
  interval("ten", 0, Max, 10, 10, 10, 10, true, true);
  // The size 5..10 differs from the length 10, so both are written; in "ten" they are equal and
  // only the length remains.
  interval("ranged", 0, 100, 5, 10, 10, 10, false, true);
  const std::int64_t points[] = {0, 50};
  const std::int64_t values[] = {100, 50};
  ZovLaStepFunction* f = ZovLaStepFunction::make(&m.la, 2, points, values, "F");
  interval("stretched", 0, 100, 10, 10, 10, 10, true, true, f);
  // Differs from "stretched" only in its granularity of 10. The default of 100 is not written.
  interval("coarse", 0, 100, 10, 10, 10, 10, true, true, f, 10);
  // The numbers are read two at a time, so a count of 2 covers four values: (0, 10) and (20, 30).
  const std::int64_t pairs[] = {0, 10, 20, 30};
  ZovLaIntervalArray::make(&m.la, 2, pairs, "breaks");
  const double xs[] = {5};
  const double ys[] = {1};
  const double slopes[] = {0.5};
  // The one-element arrays supply the second segment, (5, 1, 0.5); the first, (0, 2), does not
  // come from them.
  ZovLaSegmentedFunction::makeFromArrays(&m.la, 2, 2, 0, xs, ys, slopes, "G");
  std::string text = statements(m);
  for (const char* line :
       {"whole = intervalVar();", "maybe = intervalVar(optional);", "none = intervalVar(absent);",
        "ten = intervalVar(length=10);", "ranged = intervalVar(optional, start=0..100, length=10, size=5..10);",
        "stretched = intervalVar(start=0..100, length=10, size=10, intensity=F);",
        "coarse = intervalVar(start=0..100, length=10, size=10, granularity=10, intensity=F);",
        "F = stepFunction((intervalmin, 0), (0, 100), (50, 50));", "breaks = _intervalArray((0, 10), (20, 30));",
        "G = segmentedFunction((0, 2), (5, 1, 0.5));"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A transition matrix is written with its entries (its own text form), in both write modes.
TEST(ModelWriter, TransitionMatricesCarryTheirEntries) {
  for (int mode : {ZovKSRModelWriter::Dump, ZovKSRModelWriter::Export}) {
    Model m;
    ZovLaTransitionMatrix* t = ZovLaTransitionMatrix::makeWithSize(&m.la, 2, "M");
    const std::int64_t entries[2][2] = {{0, 3}, {2, 0}};
    for (std::int64_t i = 0; i < 2; ++i)
      for (std::int64_t j = 0; j < 2; ++j) t->getFunction()->setValue(i, j, entries[i][j]);
    const std::string text = m.write(mode);
    EXPECT_NE(text.find("M = transitionMatrix(\n"), std::string::npos) << mode << "\n" << text;
    // Rows follow the first index: 0, 3 is row 0 and 2, 0 is row 1. The spaces are part of the
    // match, so the indentation of later rows is checked too.
    EXPECT_NE(text.find("0, 3,\n             2, 0"), std::string::npos) << mode << "\n" << text;
    EXPECT_EQ(text.find("transitionMatrix()"), std::string::npos) << mode << "\n" << text;
  }
}

TEST(ModelWriter, LineDirectivesFollowTheSourceLocations) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 9, "x");
  ZovLaIntVar* y = m.intVar(0, 9, "y");
  ZovLaObject* c1 = ZovLaLess::make(&m.la, x, y);
  ZovLaObject* c2 = ZovLaDiff::make(&m.la, x, y);
  m.la.addObject(c1);
  m.la.addObject(c2);
  ZovLaLocation here;
  // The path contains backslashes and quotes, so the expected directive also checks that both are
  // escaped.
  here.sourceFile = "C:\\models\\\"q\".qel";
  here.sourceLine = 3;
  // Locations are attached by object index. y gets none and is written ahead of x, before the
  // first directive, so it does not fall under a source line that isn't its own.
  m.la.setIndexRecord(x->getIndex(), here);
  // Same file and line as x, so no second directive is written between them.
  m.la.setIndexRecord(c1->getIndex(), here);
  here.sourceLine = 8;
  m.la.setIndexRecord(c2->getIndex(), here);
  EXPECT_EQ(statements(m),
            "y = intVar(0..9);\n"
            "#line 3 \"C:\\\\models\\\\\\\"q\\\".qel\"\n"
            "x = intVar(0..9);\n"
            "x < y;\n"
            "#line 8\n"
            "x != y;\n");
}

TEST(ModelWriter, SingleObjectWrites) {
  Model m;
  ZovLaIntVar* x = m.intVar(0, 9);
  ZovLaIntVar* y = m.intVar(0, 9, "y");
  // Displayed on its own, a named sum shows its definition, "s = IntVar_0 + y"; as an operand of
  // the constraint it shows only "s".
  ZovLaObject* sum = ZovLaPlus::make(&m.la, x, y, "s");
  ZovLaObject* c = ZovLaLess::make(&m.la, sum, ZovLaConstant::make(&m.la, 4));
  EXPECT_EQ(m.object(sum), "s = IntVar_0 + y");
  EXPECT_EQ(m.object(c), "s < 4");
  EXPECT_EQ(m.object(x), "IntVar_0 = intVar(0..9)");
  std::ostringstream os;
  // Unlike display, this adds the semicolon and line end. The constraint was never added to the
  // model, yet it can be written.
  m.la.getWriterContext()->writeObjectLine(os, c);
  EXPECT_EQ(os.str(), "s < 4;\n");
}

}  // namespace
