// Number and text conversion, splitting and replacing text. Float texts are
// always written and read with "." as the decimal point, whatever locale a
// script may have set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/KbVector.h"

namespace Kb2 {

// "" gives 0; "#..." and "0x..."/"0X..." read hexadecimal, otherwise decimal
// like atoi. Out-of-range values wrap to 32 bits (so "#FFFFFFFF" is -1).
int32_t stringToInt(const std::string& text);
// Like stringToInt, but strict: true only when the whole text (spaces
// around it allowed) is a number that fits, decimal in int32_t or
// hexadecimal up to 8 digits; out is then its value, else unchanged.
bool stringToIntChecked(const std::string& text, int32_t& out);
std::string intToString(int32_t value);
// Upper-case hexadecimal, zero-padded to width when width is above 0.
std::string intToHexString(uint32_t value, int width);
// Two decimals ("0.50").
std::string floatToString(float value);
// "0x" and the address in upper-case hexadecimal at full pointer width,
// without leading zeros.
std::string pointerToString(const void* address);
// "m:ss", or "h:m:ss" when there are hours.
std::string millisecondsToString(uint32_t milliseconds);
// Appends the non-empty runs of text between separators to out.
void splitString(const std::string& text, const std::string& separator, KbVector<std::string>& out);
// Replaces occurrences of from by to, each search starting again at the
// beginning, so runs collapse ("a///b" with "//" -> "/" gives "a/b"). True
// when something was replaced.
bool replaceAll(std::string& text, const std::string& from, const std::string& to);
// A text read from a file as a message shows it: its first `longest` bytes,
// anything but printable ASCII as '?', and "..." when it was cut short.
std::string printableExcerpt(const std::string& text, std::size_t longest = 40);
// |a - b| <= 0.001 in single precision.
bool isNearlyEqual(float a, float b);

// printf-style "%f"/"%lf" formatting and reading in the "C" locale.
std::string formatFloat(const char* format, double value);
float scanFloat(const std::string& text);
double scanDouble(const std::string& text);

} // namespace Kb2
