// Calls from scripts into Java: finds the class and the method by name, argument count and an
// optional method descriptor, converts the script's values (numbers arrive as Double, arrays as
// Object[]) to the parameter types, and invokes it. Kept free of nested classes: it is carried as
// one class file inside the native library.
package norvane.qel;

import java.io.File;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;

public final class KivQelExternalCall {
  // Marks an argument that does not convert to a parameter type.
  private static final Object NO = new Object();

  private ClassLoader loader;

  public KivQelExternalCall() {
    ClassLoader own = KivQelExternalCall.class.getClassLoader();
    loader = own != null ? own : ClassLoader.getSystemClassLoader();
  }

  // Classes are looked up in the folders and archives added here, then in those added before.
  public synchronized void addToClasspath(String path) throws Exception {
    URL url = new File(path).getAbsoluteFile().toURI().toURL();
    loader = new URLClassLoader(new URL[] {url}, loader);
  }

  public Object callJava(Object target, String method, String signature, Object[] args) throws Throwable {
    if (target == null) throw new NullPointerException("no object to call " + method + " on");
    return call(target.getClass(), target, method, signature, args);
  }

  // The method "<init>" constructs an object of the class.
  public Object callStaticJava(String className, String method, String signature, Object[] args)
      throws Throwable {
    ClassLoader current;
    synchronized (this) {
      current = loader;
    }
    return call(Class.forName(className, true, current), null, method, signature, args);
  }

  public static String exceptionToString(Throwable t) {
    Throwable e = t;
    while (e instanceof InvocationTargetException && e.getCause() != null) e = e.getCause();
    return e.toString();
  }

  private static Object call(Class<?> c, Object target, String name, String signature, Object[] args)
      throws Throwable {
    if (args == null) args = new Object[0];
    String sig = signature == null ? "" : signature;
    try {
      if (name.equals("<init>")) {
        Constructor<?> best = null;
        Object[] bestArgs = null;
        String bestKey = null;
        for (Constructor<?> k : c.getConstructors()) {
          String key = descriptor(k.getParameterTypes(), void.class);
          if (!matches(sig, key)) continue;
          Object[] converted = convertAll(k.getParameterTypes(), args);
          if (converted == null) continue;
          if (best == null || key.compareTo(bestKey) < 0) {
            best = k;
            bestArgs = converted;
            bestKey = key;
          }
        }
        if (best == null) throw noSuchMethod(c, name, sig, args.length);
        return best.newInstance(bestArgs);
      }
      Method best = null;
      Object[] bestArgs = null;
      String bestKey = null;
      for (Method m : c.getMethods()) {
        if (!m.getName().equals(name)) continue;
        if (target == null && !Modifier.isStatic(m.getModifiers())) continue;
        String key = descriptor(m.getParameterTypes(), m.getReturnType());
        if (!matches(sig, key)) continue;
        Object[] converted = convertAll(m.getParameterTypes(), args);
        if (converted == null) continue;
        if (best == null || key.compareTo(bestKey) < 0) {
          best = m;
          bestArgs = converted;
          bestKey = key;
        }
      }
      if (best == null) throw noSuchMethod(c, name, sig, args.length);
      try {
        best.setAccessible(true);
      } catch (RuntimeException e) {
        // Public members of an accessible class need no more.
      }
      return best.invoke(target, bestArgs);
    } catch (InvocationTargetException e) {
      throw e.getCause() != null ? e.getCause() : e;
    }
  }

  private static NoSuchMethodException noSuchMethod(Class<?> c, String name, String sig, int count) {
    return new NoSuchMethodException(c.getName() + "." + name + sig + " taking " + count + " argument(s)");
  }

  // An empty signature matches every method; "(...)" compares the parameters only.
  private static boolean matches(String sig, String key) {
    if (sig.isEmpty()) return true;
    if (sig.endsWith(")")) return key.startsWith(sig);
    return key.equals(sig);
  }

  private static String descriptor(Class<?>[] parameters, Class<?> result) {
    StringBuilder b = new StringBuilder("(");
    for (Class<?> p : parameters) b.append(descriptor(p));
    return b.append(')').append(descriptor(result)).toString();
  }

  private static String descriptor(Class<?> t) {
    if (t.isArray()) return t.getName().replace('.', '/');
    if (t == int.class) return "I";
    if (t == long.class) return "J";
    if (t == double.class) return "D";
    if (t == float.class) return "F";
    if (t == boolean.class) return "Z";
    if (t == byte.class) return "B";
    if (t == short.class) return "S";
    if (t == char.class) return "C";
    if (t == void.class) return "V";
    return "L" + t.getName().replace('.', '/') + ";";
  }

  private static Object[] convertAll(Class<?>[] types, Object[] args) {
    if (types.length != args.length) return null;
    Object[] out = new Object[args.length];
    for (int i = 0; i < args.length; ++i) {
      Object v = convert(types[i], args[i]);
      if (v == NO) return null;
      out[i] = v;
    }
    return out;
  }

  private static Object convert(Class<?> t, Object a) {
    if (a == null) return t.isPrimitive() ? NO : null;
    if (a instanceof Number && !t.isInstance(a)) return convertNumber(t, ((Number) a).doubleValue());
    if (a instanceof Boolean) return t == boolean.class || t.isInstance(a) ? a : NO;
    if (a instanceof String && (t == char.class || t == Character.class)) {
      String s = (String) a;
      return s.length() == 1 ? Character.valueOf(s.charAt(0)) : NO;
    }
    if (a instanceof Object[] && t.isArray() && !t.isInstance(a)) {
      Object[] items = (Object[]) a;
      Class<?> item = t.getComponentType();
      Object array = Array.newInstance(item, items.length);
      for (int i = 0; i < items.length; ++i) {
        Object v = convert(item, items[i]);
        if (v == NO) return NO;
        Array.set(array, i, v);
      }
      return array;
    }
    return t.isInstance(a) ? a : NO;
  }

  private static Object convertNumber(Class<?> t, double d) {
    if (t == double.class || t == Double.class) return Double.valueOf(d);
    if (t == float.class || t == Float.class) return Float.valueOf((float) d);
    boolean integral = d == Math.rint(d) && !Double.isInfinite(d);
    if (!integral) return NO;
    if ((t == int.class || t == Integer.class) && d >= Integer.MIN_VALUE && d <= Integer.MAX_VALUE)
      return Integer.valueOf((int) d);
    if ((t == long.class || t == Long.class) && d >= -9007199254740991.0 && d <= 9007199254740991.0)
      return Long.valueOf((long) d);
    if ((t == short.class || t == Short.class) && d >= Short.MIN_VALUE && d <= Short.MAX_VALUE)
      return Short.valueOf((short) d);
    if ((t == byte.class || t == Byte.class) && d >= Byte.MIN_VALUE && d <= Byte.MAX_VALUE)
      return Byte.valueOf((byte) d);
    return NO;
  }
}
