// The script interpreter instance of a settings object and its debugger interface, as far as the
// settings use them: hooks that the running scripts call at their interval, the line the
// interpreter is running, and a garbage collection pass. The language's interpreter binding
// replaces these when it is part of the build.
#pragma once

#include <cstdint>
#include <vector>

class KivQelScriptMachine;

// A hook called every `interval` script steps; `check` answers non-zero when it acted.
class KivQelScriptHook {
public:
  KivQelScriptHook(KivQelScriptMachine* machine, std::int32_t interval)
      : machine_(machine), interval_(interval), countdown_(interval) {}
  virtual ~KivQelScriptHook();
  virtual int check() = 0;
  virtual bool isUnused() const = 0;

  KivQelScriptMachine* getMachine() const { return machine_; }
  std::int32_t getInterval() const { return interval_; }

private:
  friend class KivQelScriptMachine;
  KivQelScriptMachine* machine_;
  std::int32_t interval_;
  std::int32_t countdown_;
};

class KivQelScriptIde {
public:
  virtual ~KivQelScriptIde();
};

class KivQelScriptMachine {
public:
  KivQelScriptMachine() = default;
  ~KivQelScriptMachine();
  KivQelScriptMachine(const KivQelScriptMachine&) = delete;
  KivQelScriptMachine& operator=(const KivQelScriptMachine&) = delete;

  void addHook(KivQelScriptHook* hook);
  void removeHook(KivQelScriptHook* hook);
  bool hasHook(const KivQelScriptHook* hook) const;
  // The smallest interval of the hooks (0 without hooks).
  std::int32_t getInterval() const;
  // One script step: counts every hook down and calls those whose countdown ends.
  void step();
  void collectGarbage() {}
  // The line the interpreter is running, -1 when none.
  std::int32_t getRunningLine() const { return -1; }
  void setIde(KivQelScriptIde* ide) { ide_ = ide; }
  KivQelScriptIde* getIde() const { return ide_; }

private:
  std::vector<KivQelScriptHook*> hooks_;
  KivQelScriptIde* ide_ = nullptr;
};
