// What the compute commands (solvers/compute.h) write to, free of any window
// toolkit: each result text goes to the command's output at the moment the
// command has it, so a command that ends early (an error, or the user
// cancelling) leaves exactly the fields it had written.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace learnsched {

// The result fields of the window, in the order the headless driver prints
// them.
enum class ResultField : int {
    HCmax, wynikh,
    TimeClock, wynikAG,
    GCmax, wynik1, G2Cmax, wynik2, G3Cmax, wynik3, G4Cmax, wynik4,
    SGCmax, wynikhg,
    TimeClockPZ, PZCmax, wynikpz,
};
inline constexpr int kResultFieldCount = 17;
const char* resultFieldName(ResultField field);

// What a progress report counts:
//  - InitialPopulation: records of the initial population built, of S;
//  - GeneticAlgorithm: generations done, of the generation count (0 after
//    the first sort of the initial population);
//  - Descent: exchanges tried, of n(n-1)/2;
//  - Enumeration: orders searched by the reference enumeration, of n!;
//  - FastEnumeration: sets of jobs visited by the fast enumeration, of
//    2 * 2^n (one pass up, one pass down).
enum class Phase { GeneticAlgorithm, Enumeration, InitialPopulation, Descent, FastEnumeration };

class CommandOutput {
public:
    virtual ~CommandOutput() = default;
    // A result text, exactly as the field shows it.
    virtual void setText(ResultField field, const std::string& text) = 0;
    // A power-function report ("pow: DOMAIN error"). Within one command each
    // distinct text arrives once, at the first failing call. May block until
    // the user has read it; the computation then goes on.
    virtual void powReport(const std::string& text) = 0;
    // How far the command is, counted as the phase says. Called a few
    // times a second at most, and after every generation.
    virtual void progress(Phase phase, std::int64_t done, std::int64_t total)
    {
        (void)phase, (void)done, (void)total;
    }
    // Polled every few thousand steps of every phase; true ends the command
    // by throwing CommandCancelled.
    virtual bool cancelRequested() { return false; }
};

// Ends a command that the user cancelled. Not an error: nothing is shown.
class CommandCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// An output that keeps nothing: for running a method only for its numbers.
class DiscardOutput : public CommandOutput {
public:
    void setText(ResultField, const std::string&) override {}
    void powReport(const std::string&) override {}
};

}  // namespace learnsched
