// Loads the Java test module and runs its tests: the runtime then runs from a library module, as it
// must for calls into Java.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  void* module = ::dlopen(KIV_JAVA_TESTS_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", KIV_JAVA_TESTS_MODULE, ::dlerror());
    return 1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(::dlsym(module, "KivJavaTestsMain"));
  if (entry == nullptr) {
    std::fprintf(stderr, "no test entry in %s\n", KIV_JAVA_TESTS_MODULE);
    return 1;
  }
  // The module stays loaded: the virtual machine it started lives until the process ends.
  return entry(argc, argv);
}
