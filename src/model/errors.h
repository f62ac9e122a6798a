// The system's own exceptions. Whatever escapes a handler is shown to the
// user with its message; the three floating-point errors and the two
// conversion errors carry the platform's wording the users know.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace learnsched {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FloatErrorKind { InvalidOperation, DivisionByZero, Overflow };

class FloatError : public Error {
public:
    explicit FloatError(FloatErrorKind kind);
    FloatErrorKind kind() const noexcept { return kind_; }

private:
    FloatErrorKind kind_;
};

enum class ConversionKind { Integer, Float };

// "'%s' is not a valid integer value" / "... floating point value", with the
// text exactly as typed.
class ConversionError : public Error {
public:
    ConversionError(ConversionKind kind, std::string_view text);
    ConversionKind kind() const noexcept { return kind_; }

private:
    ConversionKind kind_;
};

const char* floatErrorMessage(FloatErrorKind kind) noexcept;

}  // namespace learnsched
