// Conversions between cell values and texts: number formats that show dates, day serials of the
// two date systems, and ISO 8601 date texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivwb {

// Whether a number format shows a date or a time: the built-in formats 14 to 22 and 45 to 47, or a
// format code with a date or time letter outside quotes, brackets and escapes.
bool isDateFormat(int builtinId, const char* code);
// "2024-01-31", with " 13:45:00" when the serial has a time of day. Serials are counted in the 1900
// system (whose day 60 is the nonexistent 29 February 1900).
std::string serialToText(double serial);
// The serial of an ISO 8601 date or date-time text ("2024-01-31", "2024-01-31T13:45:00").
std::optional<double> textToSerial(std::string_view text);

}  // namespace kivwb
