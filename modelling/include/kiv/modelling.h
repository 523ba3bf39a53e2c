// Umbrella header of the modelling layer: includes its whole public API.
#pragma once
