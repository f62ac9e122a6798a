/*
 * Runs an external solver program once on one problem instance and turns what it prints into a
 * checked outcome. externalRun writes the instance into a temporary folder, starts the program in
 * its own process group and reads both of its output pipes until it ends or is stopped. Standard
 * output then goes through parseSolverOutput, and the order found there is evaluated again, so the
 * solver's own value is kept as a claim beside the computed one. Failures of the solver come back
 * as a status with a message, while a failed setup or a requested stop is thrown. The program path
 * must be resolved beforehand, because the spawn neither searches PATH nor keeps the current
 * directory.
 */
#include "lab/external_solver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lab/text.h"
#include "model/errors.h"
#include "model/evaluation.h"
#include "model/files.h"
#include "model/instance_file.h"
#include "solvers/commands.h"

// Handed to posix_spawn as it is, so the solver sees the lab's own environment.
extern char** environ;

namespace learnsched::lab {

namespace {

using Clock = std::chrono::steady_clock;

// Splits at runs of spaces and tabs. The words are views into the line, so they must not outlive
// the text it points to.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks leave an empty stretch at the end, which must not count as a word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word has to be a number: "1.5s" fails because parsing stops before the "s". from_chars
// also accepts "inf" and "nan", hence the isfinite test. On false, x may already have been
// overwritten.
bool readNumber(std::string_view w, double& x)
{
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), x);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(x);
}

// Added to the two errors that stray messages on standard output lead to: a line outside the
// protocol, and too much output.
const char* const kDebugHint = "; komunikaty dla ludzi należą do standardowego wyjścia błędów (stderr)";

std::string lineNumber(std::size_t k) { return "wiersz " + std::to_string(k); }

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the held descriptor before taking the new one. Called without an argument it leaves
    // -1, so the destructor does not close the same number twice.
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The run's scratch folder, removed with whatever the solver left in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // An empty TMPDIR counts as unset; otherwise the folder would be created directly under
        // the root.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/learnsched-run-XXXXXX";
        // mkdtemp replaces the X characters in place, so the string itself holds the real path
        // afterwards. If it fails, the constructor throws and the destructor never runs, so no
        // removal is tried.
        if (!::mkdtemp(pattern.data()))
            throw Error("nie można utworzyć katalogu roboczego przebiegu (" + shownText(pattern) + "): " +
                        std::strerror(errno));
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // With an error code the removal reports failure without throwing, which a destructor must
        // not do. What cannot be removed is left behind silently.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The instance file of one run, written into its scratch folder: a plain
// write, without the sync and rename of a file people keep. The folder is
// the lab's own (mode 0700, fresh), nobody reads the file before the solver
// starts, and it is gone after the run, whatever happens; a sync here
// only made every run wait for the disk.
void writeScratchFile(const std::string& path, std::string_view data)
{
    // O_EXCL makes an already existing name an error, so nothing is overwritten.
    const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Reads errno at the moment it is called, so it has to follow the failed system call directly.
    auto failed = [&] {
        return Error("nie można zapisać pliku " + shownText(path) + " w katalogu roboczym przebiegu: " +
                     std::strerror(errno));
    };
    if (fd.get() < 0) throw failed();
    // One write may take less than was asked for, so the rest is offered again until nothing is
    // left. Empty data gives an empty file.
    while (!data.empty()) {
        const ssize_t w = ::write(fd.get(), data.data(), data.size());
        if (w < 0 && errno == EINTR) continue;
        // Zero is treated as a failure too, since no progress would mean looping forever.
        if (w <= 0) throw failed();
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

}  // namespace

// Reads the answer line by line and returns at the first fault. An empty error field marks
// success; with an error set, the other fields may be half filled. The lines may come in any
// sequence: order is required exactly once, cmax at most once, trace any number of times. n must
// not be negative, as it sizes a vector.
SolverAnswer parseSolverOutput(std::string_view output, int n)
{
    SolverAnswer a;
    std::size_t orderLine = 0, cmaxLine = 0, k = 0;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        // A last line without a newline is still read. pos then ends one past the size, which
        // finishes the loop.
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines are skipped, so the numbers in messages match the raw output.
        // Counting starts at 1, which lets 0 in orderLine and cmaxLine mean "not seen yet".
        ++k;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto w = wordsOf(line);
        if (w.empty()) continue;  // blank lines carry nothing
        if (w[0] == "order") {
            if (orderLine) {
                a.error = "dwa wiersze order (" + lineNumber(orderLine) + " i " + std::to_string(k) + ")";
                return a;
            }
            orderLine = k;
            // Marks jobs already placed. The range test below comes before the lookup, so the
            // index is valid whenever it is used. With n = 3, "order 2 0 2" is refused at position
            // 3, because word 0 is the keyword.
            std::vector<bool> seen(static_cast<std::size_t>(n), false);
            for (std::size_t i = 1; i < w.size(); ++i) {
                int job = -1;
                const auto [e, ec] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), job);
                if (ec != std::errc() || e != w[i].data() + w[i].size() || job < 0 || job >= n ||
                    seen[static_cast<std::size_t>(job)]) {
                    a.error = lineNumber(k) + ": order nie jest permutacją 0.." + std::to_string(n - 1) + " (" +
                              "pozycja " + std::to_string(i) + ": \u201e" + shownText(w[i], 20) + "\u201d)";
                    return a;
                }
                seen[static_cast<std::size_t>(job)] = true;
                a.order.push_back(job);
            }
            // Entries are distinct and in range by now, so there cannot be too many, only too few:
            // with n = 3, "order 2 0" is reported as 2 jobs against 3. Passing this test makes the
            // list a full permutation.
            if (static_cast<int>(a.order.size()) != n) {
                a.error = lineNumber(k) + ": order ma " + std::to_string(a.order.size()) + " zadań, a instancja " +
                          std::to_string(n);
                return a;
            }
        } else if (w[0] == "cmax") {
            double x = 0;
            // The form is checked before the repetition, so a malformed second cmax line is
            // reported as malformed.
            if (w.size() != 2 || !readNumber(w[1], x)) {
                a.error = lineNumber(k) + ": oczekiwano \u201ecmax LICZBA\u201d, jest \u201e" + shownText(line, 60) + "\u201d";
                return a;
            }
            if (cmaxLine) {
                a.error = "dwa wiersze cmax (" + lineNumber(cmaxLine) + " i " + std::to_string(k) + ")";
                return a;
            }
            cmaxLine = k;
            a.claimedCmax = x;
        } else if (w[0] == "trace") {
            TimePoint p;
            if (w.size() != 3 || !readNumber(w[1], p.seconds) || !readNumber(w[2], p.cmax) || p.seconds < 0) {
                a.error = lineNumber(k) + ": oczekiwano \u201etrace SEKUNDY CMAX\u201d, jest \u201e" +
                          shownText(line, 60) + "\u201d";
                return a;
            }
            // Equal neighbours are allowed. After "trace 1 50", "trace 1 48" is accepted, but a
            // following "trace 2 49" is refused because the value rises.
            if (!a.trace.empty() && (p.seconds < a.trace.back().seconds || p.cmax > a.trace.back().cmax)) {
                a.error = lineNumber(k) + ": trace musi mieć czasy niemalejące i wartości nierosnące";
                return a;
            }
            a.trace.push_back(p);
        } else {
            a.error = lineNumber(k) + " \u201e" + shownText(line, 60) +
                      "\u201d nie należy do protokołu (order, cmax, trace)" + kDebugHint;
            return a;
        }
    }
    if (!orderLine) a.error = "brak wiersza order";
    return a;
}

// A word with a slash is taken as a path, relative to baseDir unless it starts with one; a bare
// name is looked up in PATH and ignores baseDir. With baseDir "/exp", "./solve" becomes
// "/exp/solve". The result is absolute because the solver starts in another directory, where a
// relative path would point elsewhere.
std::string findSolverProgram(const std::string& word, const std::string& baseDir)
{
    // The regular file test is needed because directories usually pass the X_OK check as well.
    // stat follows symbolic links, so a link to a program is accepted.
    auto executable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (word.empty()) throw Error("puste polecenie");
    if (word.find('/') != std::string::npos) {
        const std::string path = word[0] == '/' ? word : baseDir + "/" + word;
        if (!executable(path))
            throw Error("polecenie \u201e" + shownText(word) + "\u201d: nie ma pliku wykonywalnego " + shownText(path));
        return std::filesystem::absolute(path).lexically_normal().string();
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view dirs = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = dirs.find(':');
        // Without a colon the position is npos and substr takes all that remains, so the last
        // directory needs no separate case.
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry, as in "/a::/b", stands for the current directory by Unix
        // convention.
        if (dir.empty()) dir = ".";
        const std::string path = dir + "/" + word;
        if (executable(path)) return std::filesystem::absolute(path).lexically_normal().string();
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    throw Error("polecenie \u201e" + shownText(word) + "\u201d: nie znaleziono go w katalogach PATH");
}

std::string timeLimitText(double seconds) { return exactText(seconds); }

// The command's own words come first, then the three fixed options, then the parameters as name
// and value pairs. A command "python3 s.py" with alpha = 2 ends in "--alpha 2", after
// "--time-limit" and its value.
std::vector<std::string> solverArguments(const Configuration& c, const std::string& instanceFile, std::uint32_t seed)
{
    std::vector<std::string> argv = c.command;
    argv.insert(argv.end(), {"--instance", instanceFile, "--seed", std::to_string(seed), "--time-limit",
                             timeLimitText(c.timeLimit)});
    for (const auto& [name, value] : c.parameters) {
        argv.push_back("--" + name);
        argv.push_back(value);
    }
    return argv;
}

// Blocks until the solver has ended and been reaped. The scratch folder is declared first, so it
// is removed last, on normal return and on exceptions alike.
RunOutcome externalRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop,
                       const SolverLimits& limits)
{
    const ScratchFolder folder;
    const std::string instanceFile = folder.path() + "/instance.txt";
    writeScratchFile(instanceFile, instanceText(jobs));
    const std::vector<std::string> args = solverArguments(c, instanceFile, seed);
    std::vector<char*> argv;
    // These pointers lead into args, which must stay alive and unchanged until the spawn. The cast
    // is there because posix_spawn takes non-const pointers.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw Error(std::string("pipe: ") + std::strerror(errno));
    // Owned before the second pipe is created, so a failure there still closes the first.
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw Error(std::string("pipe: ") + std::strerror(errno));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    // No shell: the program itself, its standard input /dev/null, in the
    // scratch folder, in a process group of its own, with every signal at
    // its default and nothing of the lab's open but its three streams.
    posix_spawn_file_actions_t actions;
    // The child carries these actions out in the order they are added. Closing everything from 3
    // up must stay after the dup2 calls, which still need the original pipe ends.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A signal mask and ignored signals survive exec. Without this reset, a SIGTERM blocked in the
    // calling thread would be blocked in the solver too, and the polite stop would have no effect.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 means a new group whose id is the child's pid, which is what lets killGroup address
    // it as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, default signals and group set above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // Returns the error number itself, so the message below uses that and not errno.
    const int spawned = ::posix_spawn(&pid, c.executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The lab's copies of the write ends must go before reading starts; while one is open, the
    // pipes never report end of file.
    outWrite.reset();
    errWrite.reset();

    RunOutcome o;
    if (spawned != 0) {
        o.status = RunStatus::Failed;
        o.message = "nie można uruchomić " + shownText(c.executable) + ": " + std::strerror(spawned);
        return o;
    }
    // Readable once the process has ended; without it (an old kernel), the
    // loop asks for its state at every turn.
    Fd exitWatch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    const auto start = Clock::now();
    // The limit is wall time on a monotonic clock, counted from just after the spawn. CPU time is
    // measured separately and does not affect it.
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.timeLimit));
    // A negative pid addresses the whole group. The pid cannot be reused before wait4 collects the
    // process, so calls to this must stay above that point.
    auto killGroup = [pid](int signal) { ::kill(-pid, signal); };
    std::string out, err;
    bool outOpen = true, errOpen = true, exited = false, timedOut = false, overflow = false, stopped = false;
    Clock::time_point killAt{}, drainUntil{};
    bool termSent = false, killSent = false;
    char buffer[65536];
    while (outOpen || errOpen || !exited) {
        const auto now = Clock::now();
        // Once the solver is seen to have ended, the deadline no longer applies, even if its pipes
        // are still being read. A requested stop wins over a deadline passed in the same turn.
        if (!termSent && !exited) {
            if (stop.requested()) stopped = true;
            else if (now >= deadline) timedOut = true;
            if (stopped || timedOut || overflow) {
                killGroup(SIGTERM);
                termSent = true;
                killAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.killGrace));
            }
        }
        if (termSent && !killSent && now >= killAt) {
            killGroup(SIGKILL);
            killSent = true;
        }
        if (exited && !killSent) {
            // Its first process has ended: whatever it left running in its
            // group ends too, so that the pipes close.
            killGroup(SIGKILL);
            killSent = true;
        }
        // A process that left its group may hold the pipes open for as long
        // as it likes: after the solver's end they are read for the grace at
        // most, so that it keeps neither the run nor the lab waiting.
        if (exited && now >= drainUntil) break;
        pollfd fds[3];
        int count = 0;
        int outAt = -1, errAt = -1, exitAt = -1;
        // Each index remembers where a descriptor landed, as the array is packed anew every turn.
        // Closed pipes are left out, since they would make poll return at once and spin. With none
        // left, poll simply sleeps for the wait.
        if (outOpen) fds[outAt = count++] = {outRead.get(), POLLIN, 0};
        if (errOpen) fds[errAt = count++] = {errRead.get(), POLLIN, 0};
        if (!exited && exitWatch.get() >= 0) fds[exitAt = count++] = {exitWatch.get(), POLLIN, 0};
        // Short waits, so that a stop and the deadline are seen at once.
        const int waitMs = 50;
        const int ready = ::poll(fds, static_cast<nfds_t>(count), waitMs);
        // After an interruption the revents fields are still the zeros set above, so the turn goes
        // on without reading.
        if (ready < 0 && errno != EINTR) break;
        // A hang-up may arrive with data still in the pipe, so it leads to a read as well; a read
        // of zero bytes is what marks the end.
        if (outAt >= 0 && (fds[outAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t r = ::read(outRead.get(), buffer, sizeof buffer);
            if (r <= 0) {
                outOpen = false;
            } else if (!overflow) {
                // Checked before it is kept: the buffer never grows past the
                // limit (nor doubles its size beyond it).
                if (static_cast<std::size_t>(r) > limits.maxOutput - out.size()) {
                    // With a limit of 100 and 90 bytes held, a read of 10 fits and one of 11 ends
                    // up here. The size never passes the limit, so the subtraction cannot wrap.
                    // Later reads are still made but thrown away.
                    overflow = true;
                    out.clear();
                    out.shrink_to_fit();
                } else {
                    out.append(buffer, static_cast<std::size_t>(r));
                }
            }
        }
        if (errAt >= 0 && (fds[errAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t r = ::read(errRead.get(), buffer, sizeof buffer);
            if (r <= 0) {
                errOpen = false;
            } else {
                err.append(buffer, static_cast<std::size_t>(r));
                // Lets the text grow to twice the tail before cutting, so that not every read
                // moves the buffer. With a tail of 4, a size of 9 drops the first 5 bytes. The
                // exact cut follows after the loop.
                if (err.size() > 2 * limits.stderrTail) err.erase(0, err.size() - limits.stderrTail);
            }
        }
        if (!exited) {
            if (exitWatch.get() >= 0) {
                exited = exitAt >= 0 && (fds[exitAt].revents & POLLIN);
            } else {
                // WNOWAIT leaves the ended process for wait4, which needs it for the CPU time.
                // waitid also returns 0 when nothing has ended; the zeroed si_pid then tells the
                // two apart.
                siginfo_t info{};
                exited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid == pid;
            }
            if (exited)
                drainUntil = Clock::now() +
                             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.killGrace));
        }
        // Too much output gets SIGKILL at once, without the grace. Setting termSent also keeps a
        // later deadline from being recorded as the cause.
        if (overflow && !termSent) {
            killGroup(SIGKILL);
            termSent = killSent = true;
        }
    }
    // Left early (poll failed): nothing of its group may outlive the run.
    if (!exited) killGroup(SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Set before the outcome is decided, so timed out and failed runs carry their CPU time too.
    // wait4 counts the solver and those children it has waited for itself.
    o.cpuS = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Thrown only after the process has been reaped, so a cancelled run leaves no zombie.
    if (stopped) throw CommandCancelled();

    if (err.size() > limits.stderrTail) err.erase(0, err.size() - limits.stderrTail);
    // Signals are stored as negative numbers to keep them apart from exit codes: SIGKILL gives -9,
    // exit(3) gives 3.
    if (WIFSIGNALED(status)) o.exitCode = -WTERMSIG(status);
    else if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    // Copies out the outcome with whatever is already filled in, such as CPU time and exit code,
    // and adds the end of standard error.
    auto notOk = [&](RunStatus s, std::string why) {
        o.status = s;
        o.message = std::move(why);
        o.stderrTail = err;
        return o;
    };
    // Timeout and overflow are tested before the signal, because the lab's own kill would
    // otherwise look like a crash. A solver that answers SIGTERM with exit code 0 still counts as
    // timed out.
    if (timedOut)
        return notOk(RunStatus::Timeout, "nie skończył w limicie czasu " + timeLimitText(c.timeLimit) +
                                             " s (zatrzymany SIGTERM, po " + timeLimitText(limits.killGrace) +
                                             " s SIGKILL)");
    if (overflow)
        return notOk(RunStatus::Invalid, "więcej niż " + std::to_string(limits.maxOutput / (1024 * 1024)) +
                                             " MiB na standardowym wyjściu" + kDebugHint);
    if (WIFSIGNALED(status)) {
        // The signal's abbreviation, the same on every machine whatever its
        // locale, so that shards run elsewhere compare equal.
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        return notOk(RunStatus::Failed, std::string("zakończony sygnałem ") + std::to_string(WTERMSIG(status)) +
                                            (name ? std::string(" (SIG") + name + ")" : std::string()));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return notOk(RunStatus::Failed, "kod wyjścia " + std::to_string(WEXITSTATUS(status)));
    SolverAnswer answer = parseSolverOutput(out, jobs.n);
    // Stored before the error test, so an invalid answer keeps a claim that was read before the
    // fault.
    o.claimedCmax = answer.claimedCmax;
    if (!answer.error.empty()) return notOk(RunStatus::Invalid, answer.error);
    // Evaluated here, as the window evaluates: the solver's own value is
    // only what it claims.
    HeuristicOrder seq{};
    // The parser has accepted exactly n entries, so the index stays in range.
    for (int v = 0; v < jobs.n; ++v) seq[static_cast<std::size_t>(v)] = answer.order[static_cast<std::size_t>(v)];
    // Evaluated with default run parameters; those of the configuration go to the solver alone.
    const ProblemState state = stateOf(jobs, RunParameters{});
    try {
        o.cmax = evaluateOrder(state, seq.data(), nullptr);
    } catch (const Error& e) {
        return notOk(RunStatus::Invalid, std::string("kolejności nie da się obliczyć: ") + e.what());
    }
    if (!std::isfinite(o.cmax)) return notOk(RunStatus::Invalid, "kolejność daje Cmax, który nie jest liczbą skończoną");
    o.order = orderText(answer.order);
    // At most this many points of its trace are kept, spread evenly, the
    // last always among them.
    constexpr std::size_t kKept = 10000;
    if (answer.trace.size() > kKept) {
        std::vector<TimePoint> thin;
        // Maps 0..9999 onto the whole trace: with 20001 points, i = 1 takes point 2 and i = 9999
        // takes point 20000. The trace is longer than kKept, so the step is at least one and no
        // point is taken twice.
        for (std::size_t i = 0; i < kKept; ++i) thin.push_back(answer.trace[i * (answer.trace.size() - 1) / (kKept - 1)]);
        answer.trace = std::move(thin);
    }
    o.timeTrace = std::move(answer.trace);
    o.status = RunStatus::Ok;
    return o;
}

}  // namespace learnsched::lab
