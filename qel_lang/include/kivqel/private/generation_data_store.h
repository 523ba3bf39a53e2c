// The elements of a model being generated, as the data loaders see them: the external elements
// waiting for their data, and the place their finished values go.
#pragma once

#include "kivqel/private/data_loader.h"

class KivQelElementTable;
class KivQelLoader;
class KivQelSettingsI;

class KivQelGenerationDataStore : public KivQelDataElementStoreI {
public:
  KivQelGenerationDataStore(KivQelLoader& loader, KivQelElementTable& table, KivQelSettingsI* settings)
      : loader_(loader), table_(table), settings_(settings) {}
  ~KivQelGenerationDataStore() override;

  // An external element still waiting for its data: its type and its empty map or set.
  // "GENERATE_208-ELEMENT_ALREADY_RESOLVED" for an element with a value,
  // "GENERATE_200-ELEMENT_UNDEFINED" for a name the model does not declare.
  KivQelValue getPending(const char* name) override;
  KivQelValue getAny(const char* name) override;
  KivQelValue get(const char* name) override;
  // Data files name no element handles here.
  KivQelElementI* getElement(const char* name) override;
  // Supplies the external element; an integer given for a float element becomes a number.
  void define(const char* name, const KivQelValue& value) override;
  void redefine(const char* name, const KivQelValue& value) override;
  void* makeSet(const KivQelType* setType) override;
  // A number array component of a tuple: the loader's empty array over the component's index set.
  KivDiscreteDataCollectionI* makeArrayComponent(const KivQelType* arrayType, const char* name) override;
  KivQelScripting* getScripting() const override;
  KivQelModelI* getModel() const override;
  bool hasDataChecks() const override;
  bool hasWarnings() const override;
  const KivQelType* getPendingType(const char* name) override;
  bool hasElement(const char* name) override;
  KivQelSettingsI* getSettings() const override { return settings_; }
  // The loader keeps it.
  bool adopt(KivRttiEnvObjectI* object) override;

private:
  KivQelLoader& loader_;
  KivQelElementTable& table_;
  KivQelSettingsI* settings_;
};
