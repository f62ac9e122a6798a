/*
 * Builds the messages of the two exception types and throws the floating-point one. Each
 * constructor hands its finished text to Error and keeps the kind, so handlers can test it without
 * parsing the message.
 */
#include "model/float_errors.h"

#include <string>

namespace learnsched {

const char* floatErrorMessage(FloatErrorKind kind) noexcept
{
    switch (kind) {
    case FloatErrorKind::InvalidOperation: return "Invalid floating point operation";
    case FloatErrorKind::DivisionByZero: return "Floating point division by zero";
    case FloatErrorKind::Overflow: return "Floating point overflow";
    }
    // Reached only for a value outside the enumerators; the function still returns a usable text.
    return "Invalid floating point operation";
}

FloatError::FloatError(FloatErrorKind kind) : Error(floatErrorMessage(kind)), kind_(kind) {}

// Typing 12x for an integer gives "'12x' is not a valid integer value".
static std::string conversionMessage(ConversionKind kind, std::string_view text)
{
    std::string m = "'";
    m.append(text);
    m += kind == ConversionKind::Integer ? "' is not a valid integer value"
                                         : "' is not a valid floating point value";
    return m;
}

ConversionError::ConversionError(ConversionKind kind, std::string_view text)
    : Error(conversionMessage(kind, text)), kind_(kind)
{
}

void raiseFloatError(FloatErrorKind kind) { throw FloatError(kind); }

}  // namespace learnsched
