// The debug report a model object gives after extracting its generated model, when the setting
// "debuginfo" is on.
#pragma once

class KivAlgorithmI;
class KivModelI;
class KivQelSettingsI;

// Warns, without location, of the arrays the model reads cell by cell whose cells the solver object
// never extracted, of the arrays of sets read cell by cell with empty cells, and (unless the model
// uses the CP engine) of the number of instances of each forall. Sets the setting "warnings" on.
// Nothing when "debuginfo" is off, or without a model or a solver object.
void KivQelReportModelDebugInfo(KivQelSettingsI* settings, KivModelI* model, KivAlgorithmI* algorithm, bool cpEngine);
