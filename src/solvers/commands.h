// What a running compute command (solvers/compute.h) hands out besides the
// result it returns, free of any window toolkit: each method's result the
// moment it is known, so that a command that ends early (an error, or the
// user cancelling) has handed out exactly the results it had; the power
// function's reports; its progress. And whether it is to stop. The
// commands return values; whoever shows them (the window, the driver)
// turns them into texts.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace learnsched {

struct HeuristicResult;
struct GeneticReport;
struct DescentResult;
struct EnumerationResult;

// What a progress report counts:
//  - InitialPopulation: records of the initial population built, of S;
//  - GeneticAlgorithm: generations done, of the generation count (0 after
//    the first sort of the initial population);
//  - Descent: exchanges tried, of n(n-1)/2;
//  - Enumeration: orders searched by the reference enumeration, of n!;
//  - FastEnumeration: sets of jobs visited by the fast enumeration, of
//    2 * 2^n (one pass up, one pass down).
enum class Phase { GeneticAlgorithm, Enumeration, InitialPopulation, Descent, FastEnumeration };

// Every call comes on the thread that runs the command. By default nothing
// is kept and nothing stops the command.
class CommandOutput {
public:
    virtual ~CommandOutput() = default;
    // The ratio heuristic's result, before the genetic algorithm starts.
    virtual void heuristicFound(const HeuristicResult& result) { (void)result; }
    // The genetic algorithm's report, before the descent starts.
    virtual void geneticFound(const GeneticReport& report) { (void)report; }
    virtual void descentFound(const DescentResult& result) { (void)result; }
    virtual void enumerationFound(const EnumerationResult& result) { (void)result; }
    // A power-function report ("pow: DOMAIN error"). Within one command each
    // distinct text arrives once, at the first failing call. May block until
    // the user has read it; the computation then goes on.
    virtual void powReport(const std::string& text) { (void)text; }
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
class DiscardOutput : public CommandOutput {};

}  // namespace learnsched
