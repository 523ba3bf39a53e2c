// Calls from scripts into Java: finds the class and the method by name, argument count and an
// optional method descriptor, converts the script's values (numbers arrive as Double, arrays as
// Object[]) to the parameter types, and invokes it. Of several overloads that take the arguments,
// the most specific is called (a parameter type is more specific than its supertypes, a primitive
// than the supertypes of its box); the least descriptor breaks ties. Kept free of nested classes:
// it is carried as one class file inside the native library.
package norvane.qel;

import java.io.File;
import java.lang.reflect.AccessibleObject;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;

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
    boolean construct = name.equals("<init>");
    // The members that take the arguments, with the arguments converted for each.
    List<Executable> members = new ArrayList<Executable>();
    List<Object[]> converted = new ArrayList<Object[]>();
    List<String> keys = new ArrayList<String>();
    for (Executable m : construct ? c.getConstructors() : c.getMethods()) {
      if (!construct) {
        if (!m.getName().equals(name)) continue;
        if (target == null && !Modifier.isStatic(m.getModifiers())) continue;
      }
      Class<?> result = construct ? void.class : ((Method) m).getReturnType();
      String key = descriptor(m.getParameterTypes(), result);
      if (!matches(sig, key)) continue;
      Object[] values = convertAll(m.getParameterTypes(), args);
      if (values == null) continue;
      members.add(m);
      converted.add(values);
      keys.add(key);
    }
    int best = choose(members, keys);
    if (best < 0) throw noSuchMethod(c, name, sig, args.length);
    try {
      if (construct) {
        Constructor<?> k = (Constructor<?>) members.get(best);
        if (!Modifier.isPublic(c.getModifiers())) makeAccessible(k);
        return k.newInstance(converted.get(best));
      }
      return reachable((Method) members.get(best)).invoke(target, converted.get(best));
    } catch (InvocationTargetException e) {
      throw e.getCause() != null ? e.getCause() : e;
    }
  }

  // The member to call: one that no other is more specific than, the least descriptor among
  // those; -1 when there is none.
  private static int choose(List<Executable> members, List<String> keys) {
    int best = -1;
    for (int i = 0; i < members.size(); ++i) {
      boolean dominated = false;
      for (int j = 0; j < members.size() && !dominated; ++j)
        dominated = j != i && moreSpecific(members.get(j).getParameterTypes(), members.get(i).getParameterTypes());
      if (dominated) continue;
      if (best < 0 || keys.get(i).compareTo(keys.get(best)) < 0) best = i;
    }
    return best;
  }

  // True when every parameter of a takes what the same parameter of b takes, and they differ.
  private static boolean moreSpecific(Class<?>[] a, Class<?>[] b) {
    boolean differ = false;
    for (int i = 0; i < a.length; ++i) {
      if (a[i] == b[i]) continue;
      if (b[i].isPrimitive() || !b[i].isAssignableFrom(a[i].isPrimitive() ? boxed(a[i]) : a[i])) return false;
      differ = true;
    }
    return differ;
  }

  private static Class<?> boxed(Class<?> t) {
    if (t == int.class) return Integer.class;
    if (t == long.class) return Long.class;
    if (t == double.class) return Double.class;
    if (t == float.class) return Float.class;
    if (t == boolean.class) return Boolean.class;
    if (t == byte.class) return Byte.class;
    if (t == short.class) return Short.class;
    if (t == char.class) return Character.class;
    return t;
  }

  private static boolean makeAccessible(AccessibleObject member) {
    try {
      member.setAccessible(true);
      return true;
    } catch (RuntimeException e) {
      return false;
    }
  }

  // A public method of a class that is not public (a library's hidden implementation) is called
  // through the public class or interface that declares it, when it cannot be opened.
  private static Method reachable(Method m) {
    Class<?> owner = m.getDeclaringClass();
    if (Modifier.isPublic(owner.getModifiers()) || makeAccessible(m)) return m;
    ArrayDeque<Class<?>> pending = new ArrayDeque<Class<?>>();
    pending.add(owner);
    while (!pending.isEmpty()) {
      Class<?> k = pending.poll();
      if (Modifier.isPublic(k.getModifiers())) {
        try {
          Method found = k.getMethod(m.getName(), m.getParameterTypes());
          if (Modifier.isPublic(found.getDeclaringClass().getModifiers())) return found;
        } catch (NoSuchMethodException e) {
          // not declared there
        }
      }
      if (k.getSuperclass() != null) pending.add(k.getSuperclass());
      for (Class<?> i : k.getInterfaces()) pending.add(i);
    }
    return m;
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
