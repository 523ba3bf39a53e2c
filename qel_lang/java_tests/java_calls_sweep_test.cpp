// Scripts calling Java, swept with seeded random values: what crosses the bridge either way is
// compared with what Java itself reports of it (raw bits of doubles, code points of strings, array
// shapes, class names), and with what the script holds afterwards. Java exceptions, wrong uses,
// long loops and several threads end as named errors or right answers, never as a crash.
// KIV_JAVA_SWEEP_LARGE=1 runs many more rounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kivqel/model.h"
#include "script_test_support.h"
#include "wuxscript/array.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

namespace fs = std::filesystem;

#if KIV_HAVE_JNI

// Java's side of the sweep: "describe" tells exactly what arrived, "build" makes a Java value
// from a description in the same notation:
//   N null, T / F booleans, D<hex> a double by its raw bits (NaN described as "Dnan"), S<cp.cp.>
//   a string by its code points, A(x,y,) an Object[], O<class>; any other object;
//   and, for "build" only: I / J / s / b decimal Integer, Long, Short, Byte, f<hex> a Float by
//   its bits, B<dec> a BigInteger, C<hex> a Character, Q(...) a String[], i(...) int[],
//   d(...) double[], z(...) boolean[], j(...) long[].
constexpr const char* EchoSource = R"JAVA(
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.List;

class KivSweepChecked extends Exception {
  KivSweepChecked(String message) { super(message); }
}

public class KivSweepEcho {
  public static int counter;
  private final String recipe;
  private int at;

  private KivSweepEcho(String recipe) { this.recipe = recipe; }

  public static String describe(Object o) {
    StringBuilder b = new StringBuilder();
    describe(o, b);
    return b.toString();
  }

  public static String describe2(Object a, Object b) { return describe(a) + "|" + describe(b); }

  private static void describe(Object o, StringBuilder b) {
    if (o == null) {
      b.append('N');
    } else if (o instanceof Double) {
      double d = (Double) o;
      if (Double.isNaN(d)) b.append("Dnan");
      else b.append('D').append(Long.toHexString(Double.doubleToRawLongBits(d)));
    } else if (o instanceof Boolean) {
      b.append(((Boolean) o) ? 'T' : 'F');
    } else if (o instanceof String) {
      String s = (String) o;
      b.append("S<");
      for (int i = 0; i < s.length();) {
        int c = s.codePointAt(i);
        b.append(Integer.toHexString(c)).append('.');
        i += Character.charCount(c);
      }
      b.append('>');
    } else if (o instanceof Object[]) {
      b.append("A(");
      for (Object x : (Object[]) o) {
        describe(x, b);
        b.append(',');
      }
      b.append(')');
    } else {
      b.append('O').append(o.getClass().getName()).append(';');
    }
  }

  public static Object build(String recipe) {
    KivSweepEcho p = new KivSweepEcho(recipe);
    Object o = p.value();
    if (p.at != recipe.length()) throw new IllegalArgumentException("trailing text at " + p.at);
    return o;
  }

  private String token() {
    int start = at;
    while (at < recipe.length() && ",)".indexOf(recipe.charAt(at)) < 0) ++at;
    return recipe.substring(start, at);
  }

  private List<Object> list() {
    if (recipe.charAt(at++) != '(') throw new IllegalArgumentException("( expected at " + at);
    List<Object> items = new ArrayList<>();
    while (recipe.charAt(at) != ')') {
      items.add(value());
      if (recipe.charAt(at++) != ',') throw new IllegalArgumentException(", expected at " + at);
    }
    ++at;
    return items;
  }

  // An array of a primitive type, from a list of its boxed values.
  private Object primitives(Class<?> type) {
    List<Object> items = list();
    Object a = java.lang.reflect.Array.newInstance(type, items.size());
    for (int i = 0; i < items.size(); ++i) java.lang.reflect.Array.set(a, i, items.get(i));
    return a;
  }

  private Object value() {
    char kind = recipe.charAt(at++);
    switch (kind) {
      case 'N': return null;
      case 'T': return Boolean.TRUE;
      case 'F': return Boolean.FALSE;
      case 'D': return Double.longBitsToDouble(Long.parseUnsignedLong(token(), 16));
      case 'f': return Float.intBitsToFloat(Integer.parseUnsignedInt(token(), 16));
      case 'I': return Integer.valueOf(token());
      case 'J': return Long.valueOf(token());
      case 's': return Short.valueOf(token());
      case 'b': return Byte.valueOf(token());
      case 'B': return new BigInteger(token());
      case 'C': return Character.valueOf((char) Integer.parseInt(token(), 16));
      case 'S': {
        if (recipe.charAt(at++) != '<') throw new IllegalArgumentException("< expected at " + at);
        StringBuilder b = new StringBuilder();
        while (recipe.charAt(at) != '>') {
          int start = at;
          while (recipe.charAt(at) != '.') ++at;
          b.appendCodePoint(Integer.parseInt(recipe.substring(start, at++), 16));
        }
        ++at;
        return b.toString();
      }
      case 'A': return list().toArray();
      case 'Q': return list().toArray(new String[0]);
      case 'i': return primitives(int.class);
      case 'd': return primitives(double.class);
      case 'z': return primitives(boolean.class);
      case 'j': return primitives(long.class);
      default: throw new IllegalArgumentException("unknown kind " + kind);
    }
  }

  // Parameters of each primitive type, printed exactly.
  public static String takeInt(int x) { return "I" + x; }
  public static String takeLong(long x) { return "J" + x; }
  public static String takeShort(short x) { return "s" + x; }
  public static String takeByte(byte x) { return "b" + x; }
  public static String takeFloat(float x) { return "f" + Integer.toHexString(Float.floatToRawIntBits(x)); }
  public static String takeChar(char x) { return "C" + Integer.toHexString(x); }
  public static String takeBoolean(boolean x) { return x ? "T" : "F"; }
  public static String takeInts(int[] x) { return "i" + x.length + (x.length > 0 ? ":" + x[x.length - 1] : ""); }
  public static String takeStrings(String[] x) { return "Q" + x.length; }
  public static String takeGrid(double[][] x) {
    StringBuilder b = new StringBuilder("g");
    for (double[] row : x) b.append(row.length).append(';');
    return b.toString();
  }

  // Overloads: which one was chosen.
  public static String pick(int x) { return "pick(I)"; }
  public static String pick(long x) { return "pick(J)"; }
  public static String pick(boolean x) { return "pick(Z)"; }
  public static String pick(String x) { return "pick(String)"; }
  public static String pick(Object x) { return "pick(Object)"; }
  public static String pick(int[] x) { return "pick([I)"; }
  public static String pick(String a, Object b) { return "pick(String,Object)"; }
  public static String pick(Object a, String b) { return "pick(Object,String)"; }
  public static String pick(double a, double b) { return "pick(D,D)"; }
  public static String wide(double x) { return "wide(D)"; }
  public static String wide(int x) { return "wide(I)"; }
  public static String wide(Object x) { return "wide(Object)"; }

  // A static field kept between calls.
  public static int bump() { return ++counter; }

  public static String repeat(String unit, int count) {
    StringBuilder b = new StringBuilder();
    for (int i = 0; i < count; ++i) b.append(unit);
    return b.toString();
  }
  public static String measure(String s) { return s.length() + ":" + s.codePointCount(0, s.length()) + ":" + s.hashCode(); }
  public static int[] range(int n) {
    int[] a = new int[n];
    for (int i = 0; i < n; ++i) a[i] = i;
    return a;
  }
  public static Object[] boxes(int n) {
    Object[] a = new Object[n];
    for (int i = 0; i < n; ++i) a[i] = new KivSweepBox("b" + i);
    return a;
  }
  public static String sizes(Object[] a) {
    long total = 0;
    for (Object x : a) total += x instanceof String ? ((String) x).length() : x instanceof Object[] ? ((Object[]) x).length : 1;
    return a.length + ":" + total;
  }
  // depth nested Object[], the innermost holding the text.
  public static Object nest(int depth, String inner) {
    Object o = inner;
    for (int i = 0; i < depth; ++i) o = new Object[] {o};
    return o;
  }
  public static int depth(Object o) {
    int d = 0;
    while (o instanceof Object[]) {
      o = ((Object[]) o)[0];
      ++d;
    }
    return d;
  }
  public static Object same(Object o) { return o; }
  // Objects handed to the script, watched until Java collects them.
  private static final java.lang.ref.ReferenceQueue<Object> gone = new java.lang.ref.ReferenceQueue<Object>();
  private static final java.util.Set<Object> watched = new java.util.HashSet<Object>();
  public static synchronized KivSweepBox fresh(int i) {
    KivSweepBox b = new KivSweepBox("f" + i);
    watched.add(new java.lang.ref.WeakReference<Object>(b, gone));
    return b;
  }
  // How many of them are still reachable once Java has collected what it can (or all but the
  // number expected).
  public static synchronized int alive(int expected) throws InterruptedException {
    for (int round = 0; round < 40 && watched.size() > expected; ++round) {
      System.gc();
      java.lang.ref.Reference<?> r;
      while ((r = gone.remove(25)) != null) watched.remove(r);
    }
    return watched.size();
  }
  public static Object[] cyclic() {
    Object[] a = new Object[1];
    a[0] = a;
    return a;
  }
  public static Object[] badNumbers() { return new Object[] {"before", new KivSweepBadNumber(), "after"}; }
  public static Object badNumber() { return new KivSweepBadNumber(); }
  public static boolean identical(Object a, Object b) { return a == b; }

  // A thread's share of work: a 64-bit mix of the seed, as a decimal text.
  public static String work(String seed, int steps) {
    long x = Long.parseLong(seed);
    for (int i = 0; i < steps; ++i) x = x * 6364136223846793005L + 1442695040888963407L;
    return Long.toString(x);
  }

  // The exception of each kind, and its text as Java gives it.
  private static Throwable make(String kind, String message) {
    switch (kind) {
      case "checked": return new KivSweepChecked(message);
      case "unchecked": return new IllegalStateException(message);
      case "error": return new AssertionError(message);
      case "caused": return new RuntimeException(message, new java.io.IOException("inner"));
      case "bare": return new UnsupportedOperationException();
      case "rude": return new KivSweepRude();
      default: return new IllegalArgumentException("unknown kind " + kind);
    }
  }
  public static String expected(String kind, String message) { return make(kind, message).toString(); }
  public static void raise(String kind, String message) throws Throwable { throw make(kind, message); }
  public static int divide(int a, int b) { return a / b; }
  public static int overflow(int n) { return overflow(n + 1) + 1; }
}

class KivSweepRude extends RuntimeException {
  public String toString() { throw new IllegalStateException("no text either"); }
}

class KivSweepBadNumber extends Number {
  public double doubleValue() { throw new IllegalStateException("no value ü"); }
  public float floatValue() { return 0; }
  public int intValue() { return 0; }
  public long longValue() { return 0; }
}

class KivSweepBox {
  private String text;
  public KivSweepBox(String text) { this.text = text; }
  public static KivSweepBox box(String text) { return new KivSweepBox(text); }
  public String get() { return text; }
  public void set(String text) { this.text = text; }
  public String join(KivSweepBox other) { return text + "+" + other.text; }
  public String toString() { return "box:" + text; }
}
)JAVA";

// The code points of UTF-8 text, decoded here independently of the bridge; a malformed byte
// counts as U+FFFD.
std::vector<char32_t> CodePoints(const std::string& text) {
  // The index i stands at the start of a character on each turn: a decoded character moves it by
  // its whole length, a byte that starts none moves it by one. Empty text gives an empty list.
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = s[i];
    // The length comes from the top bits of the lead byte: 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4. A continuation byte such as 0xA9 fits no pattern and gets 0, which the
    // next test treats as malformed.
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The second condition keeps the inner loop from reading past the end of the text. A character
    // cut off there counts byte by byte: a text ending in E6 97 gives U+FFFD twice, once for the
    // lead byte and once for the byte left over.
    if (n == 0 || i + n > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask drops the length marker and keeps the payload bits of the lead byte; each further
    // byte then adds six. For C3 A9 this is 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// UTF-8 of code points: a lead byte marking the length, then six bits in each further byte.
std::string Utf8(const std::vector<char32_t>& points) {
  // Indexed by the length in bytes, from 1 to 4, so entry 0 is there just to shift the others into
  // place. A one-byte character has no marker.
  static constexpr unsigned char Lead[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  std::string out;
  for (char32_t c : points) {
    // The lead byte takes the bits above the lowest 6 * (n - 1), the loop emits the rest from high
    // to low. U+65E5 has n = 3: 0xE0 | 6 = E6, then 0x80 | 0x17 = 97, then 0x80 | 0x25 = A5.
    // Surrogates are not filtered here, so the caller must pass none if the result is to be valid
    // UTF-8.
    const int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    out += static_cast<char>(Lead[n] | (c >> (6 * (n - 1))));
    for (int k = n - 2; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return out;
}

std::string Hex(std::uint64_t x) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIx64, x);
  return text;
}

// Copies the bytes rather than converting the value, so NaN payloads, subnormals and the sign of
// zero survive; reading through a cast pointer would break the aliasing rules.
std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The inverse of Bits: any 64-bit pattern is accepted, including those that are infinities or NaN.
double FromBits(std::uint64_t bits) {
  double x = 0;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A number as a script holds it: script numbers have no negative zero.
std::string NumberView(double x) { return std::isnan(x) ? "Dnan" : "D" + Hex(Bits(x == 0 ? 0.0 : x)); }

// Must stay identical to the string branch of Java's describe, since both sides are compared as
// text: "a" gives S<61.>, the empty string gives S<>.
std::string StringView(const std::vector<char32_t>& points) {
  std::string out = "S<";
  for (char32_t c : points) out += Hex(c) + ".";
  return out + ">";
}

// A value of the sweep: how "build" is told to make it, how the script sees it once converted
// (R for a Java object held), and how Java sees it when the script passes it back.
struct Sample {
  // The three texts differ where the crossing changes the value. The Integer 5 has the recipe
  // "I5", but script and back are both "D4014000000000000", because the script holds a double and
  // hands a double back. A Character has "C41", then "R", then its class name.
  std::string recipe;
  std::string script;
  std::string back;
};

// Produces the random values of the sweep from one seeded engine. Each draw advances the same
// engine, so a seed replays the same values only while the number and order of draws stay as they
// are; an extra pick shifts everything after it. The expected views are computed here in C++,
// without asking Java, which is what gives the comparison its worth.
class Generator {
public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  // Kinds 0 to 10 are single values, 11 to 16 are arrays. From depth 3 on just the single values
  // can be drawn, which ends the recursion: an array has at most three levels, far below the 64
  // that the bridge is tested to carry.
  Sample value(int depth = 0) {
    const int kind = pick(depth < 3 ? 17 : 11);
    switch (kind) {
      case 0:
        return {"N", "N", "N"};
      case 1: {
        const char* flag = pick(2) != 0 ? "T" : "F";
        return {flag, flag, flag};
      }
      // Two of the kinds lead to doubles, which doubles their share among the samples.
      case 2:
      case 3:
        return number(doubleBits());
      case 4: {
        const std::int64_t x = integer(32);
        return tagged("I", x);
      }
      // A long beyond 2^53 may lose its low bits on the way into the script. 9007199254740993
      // (2^53 + 1) becomes 9007199254740992, so script and back both say "D4340000000000000" while
      // the recipe keeps the exact integer.
      case 5: {
        const std::int64_t x = integer(64);
        return tagged("J", x);
      }
      // The tag and the width are chosen together, because Short.valueOf and Byte.valueOf throw
      // for a number outside their range.
      case 6: {
        const bool shorts = pick(2) != 0;
        return tagged(shorts ? "s" : "b", integer(shorts ? 16 : 8));
      }
      // Widening a float to a double is exact, so the expected view needs no rounding rule. The
      // recipe keeps the raw bits, while the view folds all NaN patterns into "Dnan" and -0 into
      // 0.
      case 7: {
        const std::uint32_t bits = floatBits();
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        const std::string view = NumberView(static_cast<double>(f));
        return {"f" + Hex(bits), view, view};
      }
      case 8: {
        std::string digits = pick(2) != 0 ? "-" : "";
        // Usually 1 to 25 digits, in one case of four 1 to 400. Beyond 309 digits the value
        // exceeds the largest double, and both strtod and BigInteger.doubleValue then give
        // infinity, so overflow is swept as well. The first digit is drawn from 1 to 9 so that the
        // length is the real magnitude.
        const int length = 1 + pick(pick(4) == 0 ? 400 : 25);
        digits += static_cast<char>('1' + pick(9));
        for (int i = 1; i < length; ++i) digits += static_cast<char>('0' + pick(10));
        const std::string view = NumberView(std::strtod(digits.c_str(), nullptr));
        return {"B" + digits, view, view};
      }
      // A Character is not converted to a script value: the script holds the Java object, and
      // handing it back yields the same class. Surrogate units are drawn again until another unit
      // comes up.
      case 9: {
        char32_t c = 0;
        do c = static_cast<char32_t>(pick(0x10000));
        while (c >= 0xD800 && c <= 0xDFFF);
        return {"C" + Hex(c), "R", "Ojava.lang.Character;"};
      }
      case 10:
        return string();
      // The elements of an Object[] can be of any kind, further arrays included, and are drawn one
      // level deeper.
      case 11:
        return list("A", depth, [&] { return value(depth + 1); });
      case 12:
        // A String[] can hold just strings and null; any other element would make toArray(new
        // String[0]) throw an ArrayStoreException in Java before anything crosses the bridge.
        return list("Q", depth, [&] { return pick(6) == 0 ? Sample{"N", "N", "N"} : string(); });
      case 13:
        // The elements carry the tag of the boxed type that Java's Array.set unwraps into the
        // primitive array, so an int[] is written i(I1,I-1,). The same pairing holds for d with D,
        // z with T or F, and j with J.
        return list("i", depth, [&] {
          const std::int64_t x = integer(32);
          return tagged("I", x);
        });
      case 14:
        return list("d", depth, [&] { return number(doubleBits()); });
      case 15:
        return list("z", depth, [&] {
          const char* flag = pick(2) != 0 ? "T" : "F";
          return Sample{flag, flag, flag};
        });
      default: {
        // Only the recipe of this list is used. A long[] stays a Java object in the script, unlike
        // the other primitive arrays here, so the script view is R and Java sees the class name
        // "[J" between the O and the semicolon.
        Sample longs = list("j", depth, [&] {
          const std::int64_t x = integer(64);
          return tagged("J", x);
        });
        return {longs.recipe, "R", "O[J;"};
      }
    }
  }

  // A string of random code points: ASCII, NUL, Latin, CJK, the ends of the planes,
  // supplementary characters and unpaired surrogates.
  std::vector<char32_t> codePoints(std::size_t length, bool surrogates) {
    // The four surrogates must stay at the end of the table: the draw below takes all 16 entries
    // when surrogates are allowed and the first 12 when they are not.
    static constexpr char32_t Special[] = {0x0,    0x7F,    0x80,    0xE9,     0x7FF,  0x800,  0x65E5, 0xFFFD,
                                           0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF};
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < length; ++i) {
      const int kind = pick(5);
      // The ranges avoid surrogates, so they can come from the table alone: kind 1 covers 0x20 to
      // 0x7E, kind 2 covers 0x80 to 0xD7FF, kind 3 covers 0x10000 to 0x10FFFF, and the rest is a
      // to z. The one control character below 0x20 is likewise the NUL of the table.
      char32_t c = kind == 0   ? Special[pick(surrogates ? 16 : 12)]
                   : kind == 1 ? static_cast<char32_t>(0x20 + pick(0x5F))
                   : kind == 2 ? static_cast<char32_t>(0x80 + pick(0xD800 - 0x80))
                   : kind == 3 ? static_cast<char32_t>(0x10000 + pick(0x100000))
                               : static_cast<char32_t>('a' + pick(26));
      out.push_back(c);
    }
    return out;
  }

  // A number from 0 to n - 1. n must be at least 1, since the distribution requires its lower
  // bound not to exceed the upper one.
  int pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random_)); }

  // Half of the draws take a listed edge value, the other half raw random bits. Raw bits spread
  // the exponents evenly, so such values are mostly very large or very small in magnitude, and
  // some are NaN.
  std::uint64_t doubleBits() {
    static constexpr std::uint64_t Special[] = {
        0x0,                 // 0
        0x8000000000000000,  // -0
        0x7FF0000000000000,  // +inf
        0xFFF0000000000000,  // -inf
        0x7FF8000000000000,  // NaN
        0xFFF8000000000001,  // NaN, sign and payload
        0x0000000000000001,  // least subnormal
        0x800FFFFFFFFFFFFF,  // greatest negative subnormal
        0x0010000000000000,  // least normal
        0x7FEFFFFFFFFFFFFF,  // greatest finite
        0x4340000000000000,  // 2^53
        0x4340000000000001,  // 2^53 + 2
        0xC33FFFFFFFFFFFFF,  // -(2^53 - 1)
        0x3FB999999999999A,  // 0.1
        0x41DFFFFFFFC00000,  // 2^31 - 1
        0xC3E0000000000000,  // -2^63
    };
    // The argument of pick has to equal the number of entries in the table; a new entry without a
    // new count would never be drawn.
    if (pick(2) == 0) return Special[pick(16)];
    return random_();
  }

  // Same scheme as doubleBits for 32 bits; the count given to pick must follow the table here too.
  std::uint32_t floatBits() {
    static constexpr std::uint32_t Special[] = {0x0,        0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000,
                                                0x00000001, 0x7F7FFFFF, 0x4B800000, 0x3DCCCCCD};
    if (pick(2) == 0) return Special[pick(9)];
    return static_cast<std::uint32_t>(random_());
  }

  // An integer of that many bits, often at or next to the limits.
  std::int64_t integer(int bits) {
    // For 64 bits the shift would run into the sign bit, so the limit is taken from the library
    // instead. With 8 bits this gives 127 and, on the next line, -128.
    const std::int64_t most =
        bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t least = -most - 1;
    const std::int64_t Edges[] = {0, -1, 1, most, least, most - 1, least + 1};
    if (pick(2) == 0) return Edges[pick(7)];
    // Wide integers get a second set of edges: around 2^53, where doubles stop telling
    // neighbouring integers apart, and just outside the int range, such as 2^31 and -2^31 - 1.
    if (bits == 64 && pick(2) == 0) {
      const std::int64_t near53[] = {std::int64_t{1} << 53,        (std::int64_t{1} << 53) + 1,
                                     (std::int64_t{1} << 53) - 1,  -(std::int64_t{1} << 53),
                                     -(std::int64_t{1} << 53) - 1, std::int64_t{1} << 31,
                                     -(std::int64_t{1} << 31) - 1, std::int64_t{1} << 32};
      return near53[pick(8)];
    }
    // Both ends are included. Together with the edges above this means that half of the 32-bit
    // draws and a quarter of the 64-bit ones are uniform over the whole range.
    return std::uniform_int_distribution<std::int64_t>(least, most)(random_);
  }

private:
  Sample number(std::uint64_t bits) {
    const std::string view = NumberView(FromBits(bits));
    return {"D" + Hex(bits), view, view};
  }
  // An integral value; bytes and shorts keep their own width in the recipe that builds them.
  Sample tagged(const char* tag, std::int64_t x) {
    // The conversion to double rounds to the nearest value, ties to even, as Java's own conversion
    // from long does; for 32 bits and fewer it is exact.
    const std::string view = NumberView(static_cast<double>(x));
    return {tag + std::to_string(x), view, view};
  }
  Sample string() {
    // One string in twelve has 300 to 3299 code points, so that short and long texts are both
    // swept; the others have 0 to 8, the empty string included.
    const std::size_t length = pick(12) == 0 ? 300 + static_cast<std::size_t>(pick(3000)) : pick(9);
    const std::vector<char32_t> points = codePoints(length, true);
    // Java joins a high surrogate followed by a low one into one character; an unpaired one
    // becomes U+FFFD in the script.
    std::vector<char32_t> seen;
    // Computes what the script should see from the drawn code points, which may contain surrogates
    // as separate entries. The recipe further down keeps them separate, because the joining is to
    // happen in Java.
    for (std::size_t i = 0; i < points.size(); ++i) {
      const char32_t c = points[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < points.size() && points[i + 1] >= 0xDC00 && points[i + 1] <= 0xDFFF) {
        // The increment of i consumes the low surrogate, so the loop does not meet it again as an
        // unpaired one. D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        seen.push_back(0x10000 + ((c - 0xD800) << 10) + (points[++i] - 0xDC00));
      } else {
        // Reached by a high surrogate without a low one after it and by a low one that no high one
        // precedes, so the order DC00, D800 gives U+FFFD twice.
        seen.push_back(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
      }
    }
    std::string recipe = "S<";
    for (char32_t c : points) recipe += Hex(c) + ".";
    const std::string view = StringView(seen);
    // Java gets back the text as the script holds it, replacements included, so back equals the
    // script view and not the recipe.
    return {recipe + ">", view, view};
  }
  template <class Item>
  Sample list(const char* tag, int depth, Item item) {
    // An outermost array has 200 to 999 elements in one case of eight; otherwise, and always when
    // nested, it has 0 to 5. Limiting the long ones to depth 0 keeps the total size from
    // multiplying across the levels.
    const int length = depth == 0 && pick(8) == 0 ? 200 + pick(800) : pick(6);
    // Whatever the tag of the recipe, the views open with "A(": a converted array is a script
    // array, and a script array reaches describe as an Object[].
    Sample out{std::string(tag) + "(", "A(", "A("};
    for (int i = 0; i < length; ++i) {
      // The item is drawn once and its three texts are appended together, so the three views stay
      // aligned element by element, each followed by a comma as describe writes it.
      const Sample s = item();
      out.recipe += s.recipe + ",";
      out.script += s.script + ",";
      out.back += s.back + ",";
    }
    out.recipe += ")";
    out.script += ")";
    out.back += ")";
    return out;
  }

  std::mt19937_64 random_;
};

// Just the presence of the variable counts, not its value.
bool Large() { return std::getenv("KIV_JAVA_SWEEP_LARGE") != nullptr; }

// Compiles the sweep's classes once; the folder is added to the class path by each script.
const fs::path& EchoFolder() {
  // The initializer of a local static runs once even when several threads arrive, so the Java
  // sources are compiled once per process. An empty path stands for a failed compilation, and the
  // tests skip on it. The process number in the name keeps runs side by side apart.
  static const fs::path folder = [] {
    const fs::path root = fs::temp_directory_path() / ("kiv_java_sweep_" + std::to_string(::getpid()));
    fs::create_directories(root);
    // The stream is a temporary that closes at the end of this statement, so the source is
    // completely written before javac reads it.
    std::ofstream(root / "KivSweepEcho.java") << EchoSource;
#ifdef KIV_JAVAC
    const std::string javac = KIV_JAVAC;
#else
    const std::string javac = "javac";
#endif
    // The paths are quoted because the temporary folder may contain blanks. The explicit encoding
    // matters, since the source has non-ASCII text and javac would otherwise go by its default.
    const std::string command = "\"" + javac + "\" -nowarn -encoding UTF-8 -d \"" + root.string() + "\" \"" +
                                (root / "KivSweepEcho.java").string() + "\" 2>&1";
    if (std::system(command.c_str()) != 0) return fs::path();
    return root;
  }();
  return folder;
}

// Removes the compiled classes after the last test of the program. A single test must not do it,
// as the folder is shared by all of them.
struct FolderCleaner : ::testing::Environment {
  void TearDown() override {
    if (!EchoFolder().empty()) fs::remove_all(EchoFolder());
  }
};
// Registered during static initialization, hence before the tests run. GoogleTest takes ownership
// of the environment, so the pointer must not be deleted; it exists to give the registration a
// place at namespace scope.
const ::testing::Environment* const cleaner = ::testing::AddGlobalTestEnvironment(new FolderCleaner);

// The script text of the value: a double-quoted literal of UTF-8 text.
std::string Literal(const std::string& text) {
  // Escapes the quote and the backslash and copies all other bytes unchanged, so a"b becomes
  // "a\"b". Control characters go into the script as they are, which is why the tests replace them
  // in random text beforehand.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The third argument of the script function is a parameter signature; left empty here, it leaves
// the choice of the method to the arguments. Call("takeInt", "7") gives
// KivQelCallJava("KivSweepEcho", "takeInt", "", 7). The arguments are script source, so texts have
// to pass through Literal first.
std::string Call(const std::string& method, const std::string& arguments) {
  return "KivQelCallJava(\"KivSweepEcho\", \"" + method + "\", \"\"" + (arguments.empty() ? "" : ", " + arguments) +
         ")";
}

// How script values are written: a text for each kind without contents, and how numbers, texts
// and arrays are written.
struct Notation {
  const char* undefined;
  const char* null;
  const char* yes;
  const char* no;
  // Plain function pointers, so a lambda given here must not capture anything.
  std::string (*number)(double);
  std::string (*text)(const std::string&);
  const char* open;
  const char* close;
  // With true the array reads A(x,y,) as Java's describe writes it, with false [x,y].
  bool commaAfterEach;  // else between items only
};

// Shared by View and Show, which differ in their notation alone. It calls itself for the elements
// of arrays and has no limit on the depth, so an array that contains itself must not be passed.
std::string Render(const WuxHValuePtr& value, const Notation& notation) {
  // An empty handle is shown like the undefined value, so the callers need not tell the two apart.
  if (!value) return notation.undefined;
  switch (value->getType()) {
    case WUX_TYPE_UNDEFINED:
      return notation.undefined;
    case WUX_TYPE_NULL:
      return notation.null;
    case WUX_TYPE_BOOLEAN:
      return value->isTrue() ? notation.yes : notation.no;
    case WUX_TYPE_NUMBER: {
      double x = 0;
      value->toNumber(x);
      return notation.number(x);
    }
    case WUX_TYPE_STRING:
      return notation.text(value.as<WuxHString>()->text());
    case WUX_TYPE_ARRAY: {
      auto* array = value.as<WuxHArray>();
      std::string out = notation.open;
      for (unsigned i = 0; i < array->getLength(); ++i) {
        // Declared inside the loop so that each element starts from an empty handle; nothing of
        // the previous element can show through for an element that getAt leaves unset.
        WuxHValuePtr item;
        array->getAt(i, item);
        if (!notation.commaAfterEach && i > 0) out += ",";
        out += Render(item, notation);
        if (notation.commaAfterEach) out += ",";
      }
      return out + notation.close;
    }
    default:
      break;
  }
  // A held Java object is recognized by its class name. Any other kind shows as "?" and its class
  // name, which matches no expected text and tells in the failure message what the script really
  // held.
  return std::strcmp(value->getClassName(), "WuxHJavaRef") == 0 ? "R" : std::string("?") + value->getClassName();
}

// Seventeen significant digits identify a double, but they can show its rounding: 2.5 and 2000
// print as written, while 0.1 prints as 0.10000000000000001. Expected texts compared through Show
// should therefore use numbers with a short exact value.
std::string Decimal(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// How the script holds a value, in the sweep's notation.
std::string View(const WuxHValuePtr& value) {
  // The same notation as Java's describe, plus "U", which describe never writes: a null from Java
  // that arrived as undefined would be noticed.
  static const Notation sweep{
      "U", "N", "T", "F", NumberView, [](const std::string& t) { return StringView(CodePoints(t)); }, "A(", ")", true};
  return Render(value, sweep);
}

// A value in short: texts as they are, numbers in decimal, arrays in brackets, R for a Java object.
std::string Show(const WuxHValuePtr& value) {
  // Short but ambiguous: the text "true" and the boolean true show alike, as do "2" and 2. Where
  // the kind matters, use View.
  static const Notation plain{"undefined", "null", "true", "false", Decimal, [](const std::string& t) { return t; },
                              "[",         "]",    false};
  return Render(value, plain);
}

// A statement of a script (no expected text) or an expression and what it must give.
struct Check {
  // An expression that is expected to show as an empty text cannot be written as a Check, because
  // the empty expectation marks a statement. Tests of errors use the same struct with the start of
  // the error message in the second field.
  std::string code;
  std::string expected;
};

// What the virtual machine writes to the standard output while the action runs: its JNI checks
// (the tests' machine runs with -Xcheck:jni) report there.
template <class Action>
std::string MachineOutput(Action action) {
  // Text already buffered by this process must leave before descriptor 1 is redirected, else it
  // would end up in the captured file.
  std::fflush(stdout);
  const fs::path file = fs::temp_directory_path() / ("kiv_java_sweep_out_" + std::to_string(::getpid()));
  // The redirection works on the descriptor and not on the stdout stream, so it also catches what
  // the virtual machine writes without going through this program's stream. The copy made here is
  // the way back.
  const int saved = ::dup(1);
  FILE* capture = std::fopen(file.c_str(), "w");
  // Without a copy or a file the action still runs, since the callers need its effects; the text
  // returned then contains no "WARNING", so their checks of the machine's output have nothing to
  // find.
  if (saved < 0 || capture == nullptr) {
    if (capture != nullptr) std::fclose(capture);
    if (saved >= 0) ::close(saved);
    action();
    return "(standard output not captured)";
  }
  ::dup2(::fileno(capture), 1);
  // The action has to return normally, because the lines after it are what gives the standard
  // output back.
  action();
  // Flushed before the descriptor is switched back, so that text buffered during the action goes
  // to the file and not to the real output.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(capture);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(file);
  return text.str();
}

// Fixture for sweeps that run inside a model's script. Results come back in two ways: as the
// output text that script() returns, and as values that the script stores as properties of its
// function "kept" and that kept() and items() read from the virtual machine after the run. The
// second way preserves the kind and the exact bits of a value, which printed text would lose.
class JavaCallsSweepTest : public KivQelScriptTest {
protected:
  // The base class is set up first, as the skip leaves this method at once. A skip in SetUp also
  // keeps the test body from running, so the tests need no check of their own.
  void SetUp() override {
    KivQelScriptTest::SetUp();
    if (EchoFolder().empty()) GTEST_SKIP() << "no Java compiler: the Java calls are not swept";
  }
  // Runs the statements in a model's execute block, the sweep's classes on the class path.
  std::string script(const std::string& body) {
    // The smallest model that runs a script: one variable and an objective around the execute
    // block. The import comes before the body because the calls in it name the sweep's classes.
    // The returned text holds what the script wrote and, if it stopped, the "Script error: " line.
    return run("dvar float+ x;\nexecute {\nfunction kept() {}\nKivQelImportJava(" + Literal(EchoFolder().string()) +
               ");\n" + body + "}\nminimize x;\n");
  }
  // A value the script kept as a property of its function "kept".
  WuxHValuePtr kept(const char* name) {
    // Two lookups: the function "kept" on the global object, then the property on that function.
    // If either fails the result is an empty handle, so a property that was never set and a script
    // that never ran look the same.
    WuxVM* vm = settings()->getVm();
    WuxHValuePtr symbol;
    vm->makeSymbol("kept", symbol);
    WuxHValuePtr function;
    if (vm->getGlobalObject()->getNamedProperty(symbol.as<WuxHSymbol>(), function) != WUX_STAT_OK || !function)
      return {};
    vm->makeSymbol(name, symbol);
    WuxHValuePtr value;
    if (function->getNamedProperty(symbol.as<WuxHSymbol>(), value) != WUX_STAT_OK) return {};
    return value;
  }
  // The elements of a global script array.
  std::vector<WuxHValuePtr> items(const char* name) {
    // Anything other than an array gives an empty list. Scripts fill their arrays one index after
    // another, so a script that stopped at its third assignment leaves two elements; the callers
    // compare the size first and print the script's output to show where it ended.
    std::vector<WuxHValuePtr> out;
    WuxHValuePtr value = kept(name);
    if (!value || value->getType() != WUX_TYPE_ARRAY) return out;
    auto* array = value.as<WuxHArray>();
    for (unsigned i = 0; i < array->getLength(); ++i) {
      WuxHValuePtr item;
      array->getAt(i, item);
      out.push_back(item);
    }
    return out;
  }
  // Runs the checks in one script; each expression's value must show as expected.
  void expectAll(const std::vector<Check>& checks) {
    // One array under two names: the script fills it through the short name, and the property
    // makes it reachable for items() after the run.
    std::string body = "var got = kept.got = new Array();\n";
    std::vector<const Check*> expressions;
    // Expressions are numbered among themselves, not by their place in the list: for a statement
    // followed by two expressions the results are got[0] and got[1]. The pointers stay valid
    // because the list belongs to the caller and is not changed.
    for (const Check& c : checks) {
      if (c.expected.empty()) {
        body += c.code + "\n";
      } else {
        body += "got[" + std::to_string(expressions.size()) + "] = " + c.code + ";\n";
        expressions.push_back(&c);
      }
    }
    const std::string out = script(body);
    const std::vector<WuxHValuePtr> got = items("got");
    // Guards the loop below, which indexes both lists alike. A failed ASSERT leaves this helper
    // but not the test that called it.
    ASSERT_EQ(got.size(), expressions.size()) << out;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(Show(got[i]), expressions[i]->expected) << expressions[i]->code;
  }
  // Returns a marker instead of failing, so that a wrong kind appears as an ordinary mismatch in
  // the caller's comparison.
  static std::string text(const WuxHValuePtr& value) {
    if (!value || value->getType() != WUX_TYPE_STRING) return "(not a string)";
    return value.as<WuxHString>()->text();
  }
};

// Values made by Java reach the script as the conversion rules say, and go back to Java
// unchanged.
TEST_F(JavaCallsSweepTest, JavaValuesReachTheScriptAndGoBackExactly) {
  const int rounds = Large() ? 60 : 8;
  for (int round = 0; round < rounds; ++round) {
    // Each round has its own seed, and every failure message prints it, so a failing round can be
    // repeated alone.
    const std::uint64_t seed = 0x5EED0000 + static_cast<std::uint64_t>(round);
    Generator generate(seed);
    std::vector<Sample> samples;
    std::string body = "var made = kept.made = new Array();\nvar back = kept.back = new Array();\n";
    for (int i = 0; i < 120; ++i) {
      samples.push_back(generate.value());
      // Each sample makes two calls: the first brings the value from Java into the script, the
      // second sends what the script holds back to be described. Comparing both tells on which of
      // the two ways a value changed.
      body += "made[" + std::to_string(i) + "] = " + Call("build", Literal(samples.back().recipe)) + ";\n";
      body += "back[" + std::to_string(i) + "] = " + Call("describe", "made[" + std::to_string(i) + "]") + ";\n";
    }
    const std::string out = script(body);
    const std::vector<WuxHValuePtr> made = items("made");
    const std::vector<WuxHValuePtr> back = items("back");
    ASSERT_EQ(made.size(), samples.size()) << "seed " << seed << "\n" << out;
    ASSERT_EQ(back.size(), samples.size()) << "seed " << seed << "\n" << out;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(View(made[i]), samples[i].script) << "seed " << seed << " recipe " << samples[i].recipe;
      EXPECT_EQ(text(back[i]), samples[i].back) << "seed " << seed << " recipe " << samples[i].recipe;
    }
  }
}

// Values the script makes itself (literals, computed specials, nested arrays) reach Java exactly.
TEST_F(JavaCallsSweepTest, ScriptValuesReachJavaExactly) {
  struct Case {
    std::string expression;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"1/0", NumberView(std::numeric_limits<double>::infinity())},
      {"-1/0", NumberView(-std::numeric_limits<double>::infinity())},
      {"0/0", "Dnan"},
      {"-0", NumberView(-0.0)},
      {"0", NumberView(0.0)},
      {"true", "T"},
      {"false", "F"},
      {"null", "N"},
      {"u", "N"},
      {"\"\"", "S<>"},
      {"new Array()", "A()"},
      {"new Array(\"a\", 1, true, null, new Array(new Array()))", "A(S<61.>," + NumberView(1) + ",T,N,A(A(),),)"},
      {"new Array(2)", "A(N,N,)"},
      {"new Date()", "S<55.4e.4b.4e.4f.57.4e.>"},
  };
  Generator generate(0xC0FFEE);
  const int count = Large() ? 3000 : 300;
  for (int i = 0; i < count; ++i) {
    // Numbers written with 17 significant digits read back to the same double.
    const double x = FromBits(generate.doubleBits());
    // Infinities and NaN have no literal in the script; they are covered by the divisions in the
    // fixed cases.
    if (std::isfinite(x)) {
      char literal[40];
      // The magnitude is printed and the sign written in front, so the sign bit of a negative zero
      // is kept in the source as "-0", whose expected view is that of plain zero.
      std::snprintf(literal, sizeof literal, "%.17g", std::fabs(x));
      cases.push_back({std::string(std::signbit(x) ? "-" : "") + literal, NumberView(x)});
    }
    const std::int64_t n = generate.integer(64);
    // The bound is 2^53. Below it an integer converts to a double without rounding, so the decimal
    // digits in the script and the expected bits stand for the same number.
    if (std::fabs(static_cast<double>(n)) < 9007199254740992.0)
      cases.push_back({"(" + std::to_string(n) + ")", NumberView(static_cast<double>(n))});
    // Text in the script's source, as UTF-8: no NUL, no unpaired surrogate there.
    std::vector<char32_t> points = generate.codePoints(static_cast<std::size_t>(generate.pick(10)), false);
    // Replaces what a script literal cannot carry. With the surrogates switched off, NUL is the
    // one character below 0x20 that codePoints can give.
    for (char32_t& c : points)
      if (c < 0x20) c = 0x2603;
    cases.push_back({Literal(Utf8(points)), StringView(points)});
  }
  // The variable u is declared without a value, so the case "u" passes undefined, which is
  // expected to reach Java as null.
  std::string body = "var u;\nvar seen = kept.seen = new Array();\n";
  for (std::size_t i = 0; i < cases.size(); ++i)
    body += "seen[" + std::to_string(i) + "] = " + Call("describe", cases[i].expression) + ";\n";
  const std::string out = script(body);
  const std::vector<WuxHValuePtr> seen = items("seen");
  ASSERT_EQ(seen.size(), cases.size()) << out;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(text(seen[i]), cases[i].expected) << cases[i].expression;
}

// Numbers given to parameters of each primitive type: in range and integral where the type is
// integral, else no method matches. Java prints what it received.
TEST_F(JavaCallsSweepTest, NumbersMeetPrimitiveParameters) {
  Generator generate(0xB175);
  struct Case {
    std::string call;
    std::string expected;  // empty: no method matches
  };
  std::vector<Case> cases;
  // Adds one call and decides from the value alone whether it should match: it must be finite,
  // integral and within both limits. For takeByte, 127 expects "b127", while 128 and 0.5 get the
  // empty text. The cast to an integer is evaluated just for values that fit, where it is well
  // defined.
  const auto integral = [&](const char* method, const char* tag, double least, double most, double x) {
    char literal[40];
    std::snprintf(literal, sizeof literal, "%.17g", x);
    const bool fits = std::isfinite(x) && x == std::rint(x) && x >= least && x <= most;
    cases.push_back({Call(method, std::string("(") + literal + ")"),
                     fits ? tag + std::to_string(static_cast<std::int64_t>(x)) : ""});
  };
  const int count = Large() ? 2000 : 150;
  for (int i = 0; i < count; ++i) {
    // The conversion to double comes before the literal is printed, so the call and its
    // expectation rest on the same rounded number: 2^53 + 1 is tested as 2^53, which lies one
    // above the limit used for takeLong.
    const double wide = static_cast<double>(generate.integer(64));
    const double narrow = static_cast<double>(generate.integer(32));
    // A 32-bit integer plus one half is exact in a double, so this value is never integral and
    // fits none of the four integral methods.
    const double fraction = narrow + 0.5;
    // The neighbours step over the limits: from 2147483647 the value 2147483648 no longer fits
    // takeInt but still fits takeLong.
    for (double x : {wide, narrow, fraction, narrow + 1, narrow - 1}) {
      integral("takeInt", "I", -2147483648.0, 2147483647.0, x);
      integral("takeLong", "J", -9007199254740991.0, 9007199254740991.0, x);
      integral("takeShort", "s", -32768, 32767, x);
      integral("takeByte", "b", -128, 127, x);
    }
    const double any = FromBits(generate.doubleBits());
    if (!std::isnan(any)) {
      std::uint32_t bits = 0;
      // The zero test turns -0 into 0, as the script does with its numbers. Elsewhere the
      // conversion rounds as Java's cast does: 0.1 gives the bits 3dcccccd, and a negative value
      // too small for a float still gives -0 with the bits 80000000.
      const float f = any == 0 ? 0.0F : static_cast<float>(any);
      std::memcpy(&bits, &f, sizeof bits);
      char literal[40];
      std::snprintf(literal, sizeof literal, "%.17g", any);
      const std::string expression =
          std::isinf(any) ? (any > 0 ? "(1/0)" : "(-1/0)") : std::string("(") + literal + ")";
      cases.push_back({Call("takeFloat", expression), "f" + Hex(bits)});
    }
  }
  // The character is one UTF-16 unit, 0xE9, and takeChar prints it in hexadecimal after its C.
  cases.push_back({Call("takeChar", "\"é\""), "Ce9"});
  cases.push_back({Call("takeChar", "\"ab\""), ""});
  cases.push_back({Call("takeChar", "\"😀\""), ""});  // two UTF-16 units: no char
  cases.push_back({Call("takeBoolean", "true"), "T"});
  cases.push_back({Call("takeBoolean", "1"), ""});
  cases.push_back({Call("takeBoolean", "null"), ""});
  cases.push_back({Call("takeInt", "null"), ""});
  cases.push_back({Call("takeInts", "new Array()"), "i0"});
  cases.push_back({Call("takeInts", "new Array(1, -2147483648)"), "i2:-2147483648"});
  cases.push_back({Call("takeInts", "new Array(1, 2.5)"), ""});
  cases.push_back({Call("takeInts", "new Array(1, null)"), ""});
  cases.push_back({Call("takeStrings", "new Array(\"a\", null)"), "Q2"});
  // The result lists the length of each row, which shows that rows of different lengths, an empty
  // one included, form a double[][].
  cases.push_back({Call("takeGrid", "new Array(new Array(1, 2), new Array(), new Array(3, 4))"), "g2;0;2;"});
  cases.push_back({Call("takeGrid", "new Array(new Array(1, \"x\"))"), ""});
  // One script for the calls that match, one run for each that must fail.
  std::string body = "var got = kept.got = new Array();\n";
  // Positions in cases of the calls that go into the common script. The result got[k] belongs to
  // cases[matching[k]], because the calls expected to fail are left out and the numbering closes
  // up.
  std::vector<std::size_t> matching;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].expected.empty()) continue;
    body += "got[" + std::to_string(matching.size()) + "] = " + cases[i].call + ";\n";
    matching.push_back(i);
  }
  const std::string out = script(body);
  const std::vector<WuxHValuePtr> got = items("got");
  ASSERT_EQ(got.size(), matching.size()) << out;
  for (std::size_t k = 0; k < matching.size(); ++k)
    EXPECT_EQ(text(got[k]), cases[matching[k]].expected) << cases[matching[k]].call;
  int failures = 0;
  for (const Case& c : cases) {
    // The first condition is evaluated first, so a matching case does not move the counter. The
    // first 40 failing cases of the list (400 in a large sweep) get a run of their own; a run each
    // is needed because an error ends the script.
    if (!c.expected.empty() || ++failures > (Large() ? 400 : 40)) continue;
    // The line after the call shows whether the script went on: it must be missing from the
    // output, and the named exception must be there.
    const std::string failed = script(c.call + ";\nwriteln(\"not reached\");\n");
    EXPECT_NE(failed.find("java.lang.NoSuchMethodException: KivSweepEcho."), std::string::npos) << c.call << "\n"
                                                                                                << failed;
    EXPECT_EQ(failed.find("not reached"), std::string::npos) << c.call << "\n" << failed;
  }
}

// Java objects held by the script: their methods called by name, passed back as themselves, kept
// alive by a method value read from them; objects of the Java library reached through public
// interfaces; static fields read through reflection and kept between calls.
TEST_F(JavaCallsSweepTest, JavaObjectsAreHeldAndPassedBack) {
  // All lines share one script and build on each other: b reads "one" until set changes it to
  // "uno", and g is read from c before c is cleared, so g() shows that the method value alone
  // keeps the object. The two bump lines expect 1 and 2 and so count on a static counter that no
  // earlier call has raised.
  expectAll({
      {"var b = KivQelCallJava(\"KivSweepBox\", \"box\", \"\", \"one\");", ""},
      {"var c = KivQelCallJava(\"KivSweepBox\", \"<init>\", \"\", \"two\");", ""},
      {"typeof b", "object"},
      {"b.get()", "one"},
      {"b.set(\"uno\")", "null"},
      {"b.get()", "uno"},
      {"b.join(c)", "uno+two"},
      {"KivQelCallJava(c, \"toString\", \"\")", "box:two"},
      {"KivQelCallJava(\"KivSweepEcho\", \"identical\", \"\", b, b)", "true"},
      {"KivQelCallJava(\"KivSweepEcho\", \"identical\", \"\", b, c)", "false"},
      {"KivQelCallJava(\"KivSweepEcho\", \"identical\", \"\", b, KivQelCallJava(\"KivSweepEcho\", \"same\", \"\", b))",
       "true"},
      {"KivQelCallJava(\"KivSweepEcho\", \"describe\", \"\", new Array(b, c))", "A(OKivSweepBox;,OKivSweepBox;,)"},
      {"var g = c.get; c = null;", ""},
      {"g()", "two"},
      {"var o = new Object(); o._javaRef = b;", ""},
      {"KivQelCallJava(\"KivSweepEcho\", \"describe\", \"\", o)", "OKivSweepBox;"},
      {"KivQelCallJava(o, \"get\", \"\")", "uno"},
      {"KivQelCallJava(\"KivSweepEcho\", \"describe\", \"\", new Object())", "S<55.4e.4b.4e.4f.57.4e.>"},
      {"var many = KivQelCallJava(\"KivSweepEcho\", \"boxes\", \"\", 2000);", ""},
      {"many.length", "2000"},
      {"many[1999].get()", "b1999"},
      {"KivQelCallJava(\"KivSweepEcho\", \"sizes\", \"\", many)", "2000:2000"},
      {"KivQelCallJava(\"KivSweepEcho\", \"bump\", \"\")", "1"},
      {"KivQelCallJava(\"KivSweepEcho\", \"bump\", \"\")", "2"},
      {"var integer = KivQelCallJava(\"java.lang.Class\", \"forName\", \"\", \"java.lang.Integer\");", ""},
      {"integer.getField(\"MAX_VALUE\").get(null)", "2147483647"},
      {"KivQelCallJava(\"java.lang.Long\", \"toString\", \"(J)\", 9007199254740991)", "9007199254740991"},
      {"var list = KivQelCallJava(\"java.util.ArrayList\", \"<init>\", \"\");", ""},
      {"list.add(\"x\")", "true"},
      {"list.add(2.5)", "true"},
      {"list.size()", "2"},
      {"var it = list.iterator();", ""},
      {"it.hasNext()", "true"},
      {"it.next()", "x"},
      {"KivQelCallJava(\"java.util.Collections\", \"unmodifiableList\", \"\", list).get(1)", "2.5"},
      {"var map = KivQelCallJava(\"java.util.HashMap\", \"<init>\", \"\");", ""},
      {"map.put(\"k\", \"v\")", "null"},
      {"map.entrySet().iterator().next().getValue()", "v"},
      {"KivQelCallJava(\"java.util.Arrays\", \"asList\", \"\", new Array(\"p\", \"q\")).get(1)", "q"},
  });
}

// Overloads: among the methods that take the arguments, one whose parameters all take what the
// other's take is chosen, as Java chooses for arguments of those types; a number goes to a double
// parameter before an integral one.
TEST_F(JavaCallsSweepTest, OverloadsAreChosenByArgumentTypes) {
  // The numbers are chosen to tell the candidates apart. 4294967296 is 2^32, too large for int, so
  // the long overload remains. 16777217 is 2^24 + 1, which a float cannot hold; getting it from
  // Math.round shows that the double overload ran, since the float one would give 16777216. The
  // calls with a signature reach overloads that the arguments alone would not select.
  expectAll({
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", \"s\")", "pick(String)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", true)", "pick(Z)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", 3)", "pick(I)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", 4294967296)", "pick(J)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", 1.5)", "pick(Object)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", null)", "pick(String)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", new Array(1, 2))", "pick([I)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", new Array(1, \"a\"))", "pick(Object)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", KivQelCallJava(\"KivSweepBox\", \"box\", \"\", \"b\"))",
       "pick(Object)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", 1, 2)", "pick(D,D)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", \"a\", 2)", "pick(String,Object)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"\", 2, \"a\")", "pick(Object,String)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"(Ljava/lang/Object;)\", \"s\")", "pick(Object)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"pick\", \"(J)Ljava/lang/String;\", 3)", "pick(J)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"wide\", \"\", 3)", "wide(D)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"wide\", \"\", 3.5)", "wide(D)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"wide\", \"\", \"3\")", "wide(Object)"},
      {"KivQelCallJava(\"java.lang.Math\", \"round\", \"\", 16777217.4)", "16777217"},
      {"KivQelCallJava(\"java.lang.String\", \"valueOf\", \"\", \"text\")", "text"},
      {"KivQelCallJava(\"java.lang.String\", \"valueOf\", \"\", true)", "true"},
  });
}

// An exception thrown in Java, checked or not, becomes the script's error with the text Java
// gives it; the script stops there.
TEST_F(JavaCallsSweepTest, JavaExceptionsBecomeScriptErrorsWithTheirText) {
  Generator generate(0xE4C3);
  const char* kinds[] = {"checked", "unchecked", "error", "caused", "bare"};
  const int count = Large() ? 200 : 25;
  for (int i = 0; i < count; ++i) {
    // Cycles through all the kinds, so with 25 rounds each one is thrown five times. The divisor
    // has to follow the length of the list.
    const char* kind = kinds[i % 5];
    // The message is made by Java from its code points: non-ASCII, supplementary characters,
    // sometimes empty.
    std::vector<char32_t> points = generate.codePoints(static_cast<std::size_t>(generate.pick(12)), false);
    for (char32_t& c : points)
      if (c < 0x20) c = 0x263A;
    std::string recipe = "S<";
    for (char32_t c : points) recipe += Hex(c) + ".";
    recipe += ">";
    const std::string message = Call("build", Literal(recipe));
    // Java's own text of the exception is written first, between two markers, and then the same
    // exception is thrown in the same script. The expectation therefore comes from Java and need
    // not be rebuilt here.
    const std::string out =
        script("writeln(\"WANT[\", " + Call("expected", Literal(kind) + ", " + message) + ", \"]WANT\");\n" +
               Call("raise", Literal(kind) + ", " + message) + ";\nwriteln(\"not reached\");\n");
    const std::size_t from = out.find("WANT[");
    const std::size_t to = out.find("]WANT");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << out;
    // The 5 is the length of "WANT[", so exactly the text between the markers remains.
    const std::string want = out.substr(from + 5, to - from - 5);
    // Searching backwards from position 0 can match at the start alone, so this tests a prefix. It
    // makes sure that a real exception text was captured before that text is used as the
    // expectation below.
    EXPECT_EQ(want.rfind(std::string(kind) == "checked" ? "KivSweepChecked" : "java.lang.", 0), 0u) << want;
    // The line break at the end makes the whole message count: a message with something added
    // after the expected text would not match.
    EXPECT_NE(out.find("Script error: " + want + "\n"), std::string::npos) << kind << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  }
  // Exceptions of the Java library itself, and one thrown while a result is read.
  const Check failures[] = {
      {Call("divide", "1, 0"), "java.lang.ArithmeticException: / by zero"},
      {Call("build", "\"Dzz\""), "java.lang.NumberFormatException"},
      {"KivQelCallJava(\"java.lang.Integer\", \"parseInt\", \"\", \"12x\")",
       "java.lang.NumberFormatException: For input string: \"12x\""},
      {Call("badNumber", ""), "java.lang.IllegalStateException: no value ü"},
      {Call("badNumbers", ""), "java.lang.IllegalStateException: no value ü"},
      {Call("raise", "\"rude\", \"\""), "exception in Java, can't get message"},
      {Call("raise", "\"unchecked\", " + Call("build", "\"S<61.0.62.>\"")), "java.lang.IllegalStateException: a"},
      {Call("raise", "\"unchecked\", null"), "java.lang.IllegalStateException\n"},
      {Call("overflow", "0"), "java.lang.StackOverflowError"},
  };
  for (const Check& c : failures) {
    // Declared outside the lambda, because MachineOutput returns what the virtual machine printed
    // while the script's own output is needed as well.
    std::string out;
    const std::string machine =
        MachineOutput([&] { out = script("writeln(\"got \", " + c.code + ");\nwriteln(\"not reached\");\n"); });
    EXPECT_NE(out.find("Script error: " + c.expected), std::string::npos) << c.code << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.code << "\n" << out;
    // The exception arises while the argument of writeln is evaluated, so not even the word before
    // it may be printed.
    EXPECT_EQ(out.find("got "), std::string::npos) << c.code << "\n" << out;
    // No Java call is made while an exception is pending.
    EXPECT_EQ(machine.find("WARNING"), std::string::npos) << c.code << "\n" << machine;
  }
  // The bridge goes on serving calls.
  EXPECT_NE(script("writeln(" + Call("takeInt", "7") + ");\n").find("I7\n"), std::string::npos);
}

// Wrong uses end in their named errors, and the next call works.
TEST_F(JavaCallsSweepTest, WrongUsesEndInNamedErrors) {
  // Gives 1311 arguments for the Java method, one more than are accepted. The later substr(3) cuts
  // off one ", 1", and the 1310 that remain pass the count and fail on the missing method instead,
  // so the two cases mark both sides of the limit.
  std::string many;
  for (int i = 0; i < 1311; ++i) many += ", 1";
  // An array that contains itself is reported as nested too deeply, the same error as for 65
  // levels, in both directions; after the loop the same calls are made with 64 levels and must
  // succeed.
  const Check cases[] = {
      {"KivQelCallJava(\"NoSuchClassXyz\", \"m\", \"\")", "java.lang.ClassNotFoundException: NoSuchClassXyz"},
      {"KivQelCallJava(\"Zürich.Klasse\", \"m\", \"\")", "java.lang.ClassNotFoundException: Zürich.Klasse"},
      {"KivQelCallJava(\"\", \"m\", \"\")", "java.lang.ClassNotFoundException"},
      {"KivQelCallJava(null, \"m\", \"\")", "java.lang.ClassNotFoundException: null"},
      {Call("nope", ""), "java.lang.NoSuchMethodException: KivSweepEcho.nope taking 0 argument(s)"},
      {Call("takeInt", "1, 2"), "java.lang.NoSuchMethodException: KivSweepEcho.takeInt taking 2 argument(s)"},
      {Call("takeInt", "\"1\""), "java.lang.NoSuchMethodException: KivSweepEcho.takeInt taking 1 argument(s)"},
      {Call("takeInt", "2147483648"), "java.lang.NoSuchMethodException: KivSweepEcho.takeInt taking 1 argument(s)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"takeInt\", \"(J)\", 1)",
       "java.lang.NoSuchMethodException: KivSweepEcho.takeInt(J) taking 1 argument(s)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"takeInt\", \"(\", 1)",
       "java.lang.NoSuchMethodException: KivSweepEcho.takeInt( taking 1 argument(s)"},
      {"KivQelCallJava(\"KivSweepEcho\", \"value\", \"\")",
       "java.lang.NoSuchMethodException: KivSweepEcho.value taking 0 argument(s)"},
      {"KivQelCallJava(\"KivSweepBox\", \"get\", \"\")",
       "java.lang.NoSuchMethodException: KivSweepBox.get taking 0 argument(s)"},
      {"KivQelCallJava(\"KivSweepBox\", \"box\", \"\", \"b\").nope(1)",
       "java.lang.NoSuchMethodException: KivSweepBox.nope taking 1 argument(s)"},
      {"KivQelCallJava(\"java.lang.Runnable\", \"<init>\", \"\")",
       "java.lang.NoSuchMethodException: java.lang.Runnable.<init> taking 0 argument(s)"},
      {"KivQelCallJava(\"java.lang.Number\", \"<init>\", \"\")", "java.lang.InstantiationException"},
      {"KivQelCallJava(\"KivSweepEcho\", \"bump\")", "not enough arguments"},
      {"KivQelCallJava(\"KivSweepEcho\")", "not enough arguments"},
      {"KivQelCallJava(\"KivSweepEcho\", \"bump\", \"\"" + many + ")", "too many arguments"},
      {"KivQelCallJava(\"KivSweepEcho\", \"bump\", \"\"" + many.substr(3) + ")",
       "java.lang.NoSuchMethodException: KivSweepEcho.bump taking 1310 argument(s)"},
      {"KivQelImportJava()", "not enough arguments"},
      {"KivQelImportJava(\"a\", \"b\")", "too many arguments"},
      {"var a = new Array(1); a[0] = a; " + Call("describe", "a"), "arrays nested too deeply for a Java call"},
      {"var a = \"x\"; for (var i = 0; i < 65; i++) a = new Array(a); " + Call("depth", "a"),
       "arrays nested too deeply for a Java call"},
      {Call("nest", "65, \"x\""), "Java arrays nested too deeply for a script"},
      {Call("cyclic", ""), "Java arrays nested too deeply for a script"},
  };
  // One run for each case, since the error ends the script.
  for (const Check& c : cases) {
    const std::string out = script(c.code + ";\nwriteln(\"not reached\");\n");
    EXPECT_NE(out.find("Script error: " + c.expected), std::string::npos) << c.code << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.code << "\n" << out;
  }
  // Sixty-four levels of arrays cross either way.
  expectAll({
      {"var a = \"x\"; for (var i = 0; i < 64; i++) a = new Array(a);", ""},
      {Call("depth", "a"), "64"},
      {"var b = " + Call("nest", "64, \"y\"") + "; var d = 0; while (typeof b != \"string\") { b = b[0]; d++; }", ""},
      {"d", "64"},
      {"b", "y"},
  });
}

// Conversions check every Java call they make for an exception and keep few local references
// at each level of a nested array, as JNI asks: the machine's checks report nothing.
TEST_F(JavaCallsSweepTest, ConversionsKeepToTheJniRules) {
  std::string out;
  // The array holds several numeric kinds, booleans, a primitive array and a nested array, so the
  // conversions run through many branches. Each of the 64 script levels carries four elements, so
  // references kept until the end of the outermost conversion would add up over the levels.
  const std::string machine = MachineOutput([&] {
    out = script("var n = " + Call("build", "\"A(I1,D0,T,F,d(D1,),s2,A(J3,b4,T,),)\"") +
                 ";\n"
                 "var a = \"x\"; for (var i = 0; i < 64; i++) a = new Array(a, 1, \"s\", true);\n"
                 "writeln(\"depth \", " +
                 Call("depth", "a") +
                 ");\n"
                 "var b = " +
                 Call("nest", "64, \"y\"") + ";\nwriteln(\"numbers \", n.length, \" \", n[6][0]);\n");
  });
  // The 7 counts the outer elements of the recipe, and n[6][0] is the Long 3 that opens the nested
  // array. Checking the results as well ensures that the quiet machine really did the conversions.
  EXPECT_NE(out.find("depth 64\nnumbers 7 3\n"), std::string::npos) << out;
  EXPECT_EQ(machine.find("WARNING"), std::string::npos) << machine;
}

// Long loops of calls: every call releases the references it made, whatever crosses.
TEST_F(JavaCallsSweepTest, LongLoopsReleaseTheirReferences) {
  const int calls = Large() ? 1000000 : 100000;
  // A turn of the loop makes five calls through KivQelCallJava, so 100000 calls take 20000 turns;
  // the get on the returned box comes on top. Change the divisor together with the loop body.
  const int rounds = calls / 5;
  // The script compares the answers itself and hands over just a count of mismatches and the last
  // text, so the loop's results need not be kept and nothing but the bridge could hold on to them.
  expectAll({
      {"var box = KivQelCallJava(\"KivSweepBox\", \"box\", \"\", \"kept\"); var bad = 0; var last;", ""},
      {"for (var i = 0; i < " + std::to_string(rounds) +
           "; i++) {\n"
           "  if (" +
           Call("takeInt", "i") + " != \"I\" + i) bad++;\n  last = " + Call("same", "\"t\" + i") +
           ";\n"
           "  if (" +
           Call("same", "box") + ".get() != \"kept\") bad++;\n  if (" + Call("takeInts", "new Array(i, i + 1)") +
           " != \"i2:\" + (i + 1)) bad++;\n  if (" + Call("describe", "new Array(\"a\", null)") +
           " != \"A(S<61.>,N,)\") bad++;\n}",
       ""},
      {"bad", "0"},
      {"last", "t" + std::to_string(rounds - 1)},
  });
  // The Java objects the script let go are released to Java's collector: none stays held.
  const int objects = Large() ? 100000 : 20000;
  // Java watches each object through a weak reference, and alive runs the collector until at most
  // the given number is left or 40 rounds are over. While f still holds the last object, one may
  // remain; once f is null, none may.
  expectAll({
      {"var bad = 0; var f;", ""},
      {"for (var i = 0; i < " + std::to_string(objects) + "; i++) { f = " + Call("fresh", "i") +
           "; if (f.get() != \"f\" + i) bad++; }",
       ""},
      {"bad", "0"},
      {Call("alive", "1") + " <= 1", "true"},
      {"f = null;", ""},
      {Call("alive", "0"), "0"},
  });
}

// Models on several threads call Java at once, each on its own environment; each thread is
// attached to the machine and gets Java's answers for its own work.
TEST(JavaCallsSweepThreads, ModelsOnSeveralThreadsCallJava) {
  // This test has no fixture, so it checks for the compiled classes itself. Asking here also means
  // that the compilation is finished before the threads start.
  if (EchoFolder().empty()) GTEST_SKIP() << "no Java compiler: the Java calls are not swept";
  const int threads = 4;
  const int steps = Large() ? 2000 : 200;
  // Sized before the threads start and not resized afterwards: each thread writes its own element,
  // so no lock is needed.
  std::vector<std::string> outputs(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    // The thread number is captured by value because the loop changes it; the references stay
    // valid since the threads are joined before the function ends.
    running.emplace_back([&, t] {
      std::string body = "KivQelImportJava(" + Literal(EchoFolder().string()) + ");\n";
      body += "var box = KivQelCallJava(\"KivSweepBox\", \"box\", \"\", \"thread" + std::to_string(t) + "\");\n";
      // The seed crosses as text, and the result returns as text, because a 64-bit mix does not
      // fit into a script number. With 200 steps the script writes at i = 0, 50, 100 and 150.
      body += "for (var i = 0; i < " + std::to_string(steps) +
              "; i++) {\n  var w = " + Call("work", "\"" + std::to_string(1000 + t) + "\", i") +
              ";\n  if (i % 50 == 0) writeln(\"W \", i, \" \", w, \" \", box.get());\n}\n";
      KivEnv env;
      std::ostringstream out;
      env.getImpl()->setOutputStream(out);
      {
        // The inner block destroys the solver object before env.end() below, so it does not
        // outlive its environment's use.
        KivSorvo sorvo(env);
        KivEnvI* impl = env.getImpl();
        auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, out);
        auto* settings = new (impl) KivQelSettingsI(impl, handler);
        auto* source = new (impl) KivQelModelSourceI(impl, "threaded.mod");
        source->setStream(new std::istringstream("dvar float+ x;\nexecute {\n" + body + "}\nminimize x;\n"));
        auto* definition = new (impl) KivQelModelDefinitionI(source, settings);
        KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
        // An exception that left the thread's function would end the whole process, so it is
        // turned into output that the comparison then shows.
        try {
          model->generate();
        } catch (const KivException& e) {
          out << "[raised] " << e.getMessage() << "\n";
        }
        // The model goes first, as it was made from the definition.
        delete model;
        delete definition;
      }
      // The environment writes to out, so it is ended while the stream still exists and before its
      // text is copied.
      env.end();
      outputs[static_cast<std::size_t>(t)] = out.str();
    });
  }
  // No element of outputs may be read before its thread has ended; the joins guarantee this for
  // the loop below.
  for (std::thread& thread : running) thread.join();
  for (int t = 0; t < threads; ++t) {
    std::string expected;
    for (int i = 0; i < steps; i += 50) {
      // Unsigned arithmetic wraps at 2^64 just as Java's long does, while overflow of a signed
      // integer would be undefined here. The cast to a signed type below restores the form in
      // which Long.toString prints the value.
      std::uint64_t x = static_cast<std::uint64_t>(1000 + t);
      for (int k = 0; k < i; ++k) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      expected += "W " + std::to_string(i) + " " + std::to_string(static_cast<std::int64_t>(x)) + " thread" +
                  std::to_string(t) + "\n";
    }
    // The four lines are searched as one block, so a line missing, out of order or taken from
    // another thread's box fails the test.
    EXPECT_NE(outputs[static_cast<std::size_t>(t)].find(expected), std::string::npos)
        << "thread " << t << "\n"
        << outputs[static_cast<std::size_t>(t)];
  }
}

// Java's hash of a text: its UTF-16 units folded as String.hashCode does.
std::int32_t JavaHash(const std::vector<char32_t>& points) {
  // Unsigned, because the hash overflows by design and has to wrap like a Java int. A
  // supplementary character counts as two units: U+1F600 is D83D and DE00, which gives 31 * 55357
  // + 56832 = 1772899.
  std::uint32_t h = 0;
  for (char32_t c : points) {
    if (c >= 0x10000) {
      h = 31 * h + static_cast<std::uint32_t>(0xD800 + ((c - 0x10000) >> 10));
      h = 31 * h + static_cast<std::uint32_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      h = 31 * h + static_cast<std::uint32_t>(c);
    }
  }
  return static_cast<std::int32_t>(h);
}

// Very long texts cross whole either way, NUL and supplementary characters included; texts with
// escapes written in the script reach Java as the script reads them.
TEST_F(JavaCallsSweepTest, LongTextsCrossWhole) {
  const int repeats = Large() ? 2000000 : 200000;
  // "a", NUL, "é", U+1F600: five UTF-16 units, four code points.
  const std::vector<char32_t> unit = {0x61, 0x0, 0xE9, 0x1F600};
  std::vector<char32_t> whole;
  for (int i = 0; i < repeats; ++i) whole.insert(whole.end(), unit.begin(), unit.end());
  // The three numbers that measure returns: UTF-16 units, code points and hash. For 200000 repeats
  // this begins with 1000000:800000. The hash covers each unit and its position, so a lost or
  // swapped character is noticed without sending the text back.
  const std::string measured =
      std::to_string(5 * repeats) + ":" + std::to_string(4 * repeats) + ":" + std::to_string(JavaHash(whole));
  // A script text doubled twenty times: 2^20 characters.
  std::vector<char32_t> doubled(std::size_t{1} << 20, 0x65E5);
  // The character lies below 0x10000 and takes one unit, so both counts equal 2^20.
  const std::string doubledMeasure = "1048576:1048576:" + std::to_string(JavaHash(doubled));
  expectAll({
      {"var unit = " + Call("build", "\"S<61.0.e9.1f600.>\"") + ";", ""},
      {"var text = " + Call("repeat", "unit, " + std::to_string(repeats)) + ";", ""},
      {"text.length > 0", "true"},
      {Call("measure", "text"), measured},
      {Call("measure", "text + \"\"") + " == " + Call("measure", "text"), "true"},
      {"var s = \"日\"; for (var i = 0; i < 20; i++) s = s + s;", ""},
      {Call("measure", "s"), doubledMeasure},
      {Call("describe", "\"tab\\there\\nquote\\\"\""), "S<74.61.62.9.68.65.72.65.a.71.75.6f.74.65.22.>"},
  });
}

// Class folders and archives join the class path under any name: a folder with non-ASCII
// characters and blanks, an archive; a missing folder adds nothing and takes nothing away.
TEST_F(JavaCallsSweepTest, ClassPathEntriesOfAnyName) {
  // A sibling of the sweep's folder and not a part of it, so that its classes are not found
  // through the folder that script() already imports.
  const fs::path root = EchoFolder().parent_path() / ("kiv_java_sweep_paths_" + std::to_string(::getpid()));
  const fs::path folder = root / "Klassen für Zürich 日本";
  fs::create_directories(folder);
  std::ofstream(folder / "KivSweepBeside.java")
      << "public class KivSweepBeside { public static String where() { return \"beside\"; } }\n";
  std::ofstream(root / "KivSweepPacked.java")
      << "public class KivSweepPacked { public static String where() { return \"packed\"; } }\n";
#ifdef KIV_JAVAC
  const fs::path javac = KIV_JAVAC;
#else
  const fs::path javac = "javac";
#endif
  // The jar tool is looked for beside javac. If javac is a bare name its parent path is empty, and
  // the result is plain "jar", found through the search path like javac itself.
  const fs::path jar = javac.parent_path() / "jar";
  // The steps are chained with &&, so the first failure decides the status of the whole command.
  // The -C option puts the class at the top of the archive, where a class without a package must
  // be. The folder "packed" is never imported, so KivSweepPacked can be reached through the
  // archive alone.
  const std::string build =
      "\"" + javac.string() + "\" -nowarn -encoding UTF-8 -d \"" + folder.string() + "\" \"" +
      (folder / "KivSweepBeside.java").string() + "\" && \"" + javac.string() + "\" -nowarn -d \"" +
      (root / "packed").string() + "\" \"" + (root / "KivSweepPacked.java").string() + "\" && \"" + jar.string() +
      "\" cf \"" + (root / "packed.jar").string() + "\" -C \"" + (root / "packed").string() + "\" KivSweepPacked.class";
  if (std::system(build.c_str()) != 0) {
    fs::remove_all(root);
    GTEST_SKIP() << "no jar tool: archives on the class path are not tested";
  }
  // The missing folder is imported first, and the later lines show that entries added after it
  // work; the last call shows that the sweep's own folder is still on the class path.
  expectAll({
      {"KivQelImportJava(" + Literal((root / "missing").string()) + ");", ""},
      {"KivQelImportJava(" + Literal(folder.string()) + ");", ""},
      {"KivQelImportJava(" + Literal((root / "packed.jar").string()) + ");", ""},
      {"KivQelCallJava(\"KivSweepBeside\", \"where\", \"\")", "beside"},
      {"KivQelCallJava(\"KivSweepPacked\", \"where\", \"\")", "packed"},
      {Call("takeInt", "5"), "I5"},
  });
  fs::remove_all(root);
}

// Starting Java leaves the process's locale as it was: the machine sets one from the environment
// (the tests run with LC_ALL=C.UTF-8) while it starts, and this process never chose one. Texts
// the script then joins keep every character.
TEST_F(JavaCallsSweepTest, JavaLeavesTheProcessLocale) {
  // The first call makes sure that Java is running before the texts are joined. The expected
  // length is 1 + 1 + 4: the emoji written in the source counts as its four UTF-8 bytes, 240, 159,
  // 152 and 128, which the last line reads one by one.
  expectAll({
      {Call("takeInt", "1"), "I1"},
      {"var t = \"x\" + String.fromCharCode(0x100) + \"😀\";", ""},
      {"t.length", "6"},
      {"t.charCodeAt(2) + \",\" + t.charCodeAt(3) + \",\" + t.charCodeAt(4) + \",\" + t.charCodeAt(5)",
       "240,159,152,128"},
  });
  // With a null pointer setlocale just reports the current setting. "C" is what a process has from
  // its start until something sets another one.
  const char* locale = std::setlocale(LC_ALL, nullptr);
  EXPECT_STREQ(locale, "C");
}

#endif

}  // namespace
