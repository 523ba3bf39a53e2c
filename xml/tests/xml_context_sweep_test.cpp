// Arrays of integer variables with generated names, bounds and sharing, serialised under one writer,
// written as text, parsed and read back under one reader: every variable comes back with its name
// and bounds, and two items are the same object exactly when they were before, across arrays too.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/variables.h"
#include "kivxml/xml_context.h"
#include "kivxml/xml_var_array_info.h"
#include "xml_test_int_var_info.h"
#include "xml_test_support.h"

namespace xml_context_sweep_test {

// Runs forty generated round trips from variables to text and back, comparing each item read with
// the variable it was drawn from. Each round notes in items which variable went into which
// position, and that record is the yardstick after parsing. One writer and one reader serve all
// arrays of a round, since ids given out in one array are referred to from later ones. The helper
// here makes a null name and an empty one compare equal, because variables may be created without
// a name.
std::string orEmpty(const char* text) { return text != nullptr ? text : ""; }

TEST(XmlContextSweepTest, GeneratedArraysReadBackAsWritten) {
  // Pieces of names: every character the writer escapes, references written as text, white space
  // and control characters, non-ASCII, and the markers of CDATA sections and comments.
  const std::vector<std::string> pieces = {"x",
                                           "a b",
                                           "q\"uote",
                                           "ap'os",
                                           "<lt",
                                           "gt>",
                                           "amp&",
                                           "&#233;",
                                           "&lt;",
                                           "&amp;",
                                           "&#",
                                           "%",
                                           "]]>",
                                           "--",
                                           "\xc3\xa9",
                                           "\xe4\xb8\xad",
                                           "\xf0\x9f\x98\x80",
                                           "\t",
                                           "\n",
                                           "\r\n",
                                           "\x01\x1f\x7f",
                                           " ",
                                           "Id",
                                           "RefId=\"1\"",
                                           "/>"};
  // The fixed seed and the plain remainder below give the same sequence on each run and with each
  // standard library; the standard distributions do not promise that across libraries.
  std::mt19937 random(20270102);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const KivInt bounds[] = {
      0, 1, -1, 5, -3, 1000000007, -2147483648LL, 2147483647, 9007199254740991LL, -9007199254740991LL};

  for (int round = 0; round < 40; ++round) {
    KivEnv env;
    {
      // This inner block destroys the context, the documents, the writer and the reader before
      // env.end() runs.
      KivXmlContextI context(env.getImpl());
      context.registerXmlInfo(KivNumVarI::GetTypeIndex(), new XmlTestIntVarInfo(&context));
      // The pointer is kept because the arrays are written by calling writeBody on the descriptor
      // directly, while reading goes through the context.
      auto* arrays = new KivXmlInfo_IntVarArray(&context);
      context.registerOtherXmlInfo(-1, arrays);
      KivXmlWriterI writerImpl;
      KivXmlWriter writer(&writerImpl);

      // Variables, then arrays drawing on them (an item may stand in several arrays, twice in one).
      std::vector<KivIntVar> variables;
      const std::size_t count = 1 + pick(12);
      for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        // Joins zero to three pieces, so a name can be empty or hold a marker formed across two
        // pieces. An empty one is passed on as null below.
        for (std::size_t k = pick(4); k > 0; --k) name += pieces[pick(pieces.size())];
        KivInt lb = bounds[pick(std::size(bounds))];
        KivInt ub = bounds[pick(std::size(bounds))];
        // Drawn independently, the bounds may come in the wrong order: 5 and -3 become -3 and 5.
        // Equal bounds stay and fix the variable to one value.
        if (lb > ub) std::swap(lb, ub);
        variables.emplace_back(env, lb, ub, name.empty() ? nullptr : name.c_str());
      }
      KivXmlDocument document;
      auto* root = new KivXmlElement("model");
      document.addChild(root);
      std::vector<std::vector<std::size_t>> items;
      for (std::size_t a = 1 + pick(3); a > 0; --a) {
        KivIntVarArray array(env, 0);
        items.emplace_back();
        for (std::size_t k = 1 + pick(8); k > 0; --k) {
          // Drawn with repetition: with count 1 each item of each array is the same variable,
          // which exercises references most heavily.
          const std::size_t i = pick(count);
          array.addPointer(variables[i].getImpl());
          items.back().push_back(i);
        }
        // A failed write returns -1 and ids given out are positive, so this catches an item that
        // could not be written.
        ASSERT_GT(arrays->writeBody(writer, array, root), 0);
        array.end();
      }
      const std::string text = Written(document);

      KivXmlDocument parsed;
      ASSERT_EQ(ParseXml(parsed, text).error, "") << text;
      KivXmlReaderI readerImpl(env.getImpl());
      KivXmlReader reader(&readerImpl);
      // Declared outside the loop over arrays, so that sharing between arrays is checked as well
      // as sharing within one.
      std::map<std::size_t, KivNumVarI*> seen;  // original variable -> the one read
      std::size_t a = 0;
      for (KivXmlChildElements each(parsed.getRootElement(), "intVarArray"); KivXmlElementI* element = each.next();
           ++a) {
        // The elements come in the order the arrays were written, so element a belongs to
        // items[a]; the check keeps a surplus element from indexing past the end.
        ASSERT_LT(a, items.size());
        auto* read = static_cast<KivArrayI*>(context.readElement(reader, element));
        ASSERT_NE(read, nullptr) << text;
        KivIntVarArray array(read);
        ASSERT_EQ(array.getSize(), static_cast<KivInt>(items[a].size())) << text;
        for (KivInt k = 0; k < array.getSize(); ++k) {
          const KivIntVar& original = variables[items[a][k]];
          EXPECT_EQ(orEmpty(array[k].getImpl()->getName()), orEmpty(original.getImpl()->getName())) << text;
          EXPECT_EQ(array[k].getLB(), original.getLB()) << text;
          EXPECT_EQ(array[k].getUB(), original.getUB()) << text;
          // emplace leaves an existing entry alone, so where->second is the object first read for
          // this variable. With items 2, 0, 2 the third step finds the entry of the first and must
          // meet the same pointer.
          auto [where, fresh] = seen.emplace(items[a][k], array[k].getImpl());
          EXPECT_EQ(where->second, array[k].getImpl()) << "one variable read as two: " << text;
          // A variable met for the first time must have an object of its own, different from those
          // of all variables seen before; its own entry is skipped.
          if (fresh) {
            for (const auto& [other, object] : seen) {
              if (other == items[a][k]) continue;
              EXPECT_NE(object, array[k].getImpl()) << "two variables read as one";
            }
          }
        }
        array.end();
      }
      // Too few elements would end the loop without a failure, so the count is compared here.
      EXPECT_EQ(a, items.size());
      EXPECT_TRUE(context.getUnreadTags().empty());
    }
    env.end();
  }
}

}  // namespace xml_context_sweep_test
