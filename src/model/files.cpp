/*
 * Reads whole files under a size limit, replaces files through a temporary neighbour, and prepares
 * texts for messages. A read opens first and then judges the open descriptor; a write resolves the
 * target, fills and flushes the temporary, and renames it last, so a failure before the rename
 * leaves the target untouched. Failures are thrown as Error, with the path passed through
 * shownText. Descriptor closes what it holds on every way out, exceptions included.
 */
#include "model/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <cstdint>
#include <ctime>

#include "model/errors.h"

namespace learnsched {

namespace {

// Sole owner of a file descriptor, with -1 meaning none. Copying is deleted because two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Lets the retry loop in writeFileAtomically put each newly opened descriptor into one
    // variable. The source is left at -1 so that its destructor does not close the descriptor just
    // handed over.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    int get() const { return fd_; }
    // Closes now, reporting the error a close can bring (a delayed write).
    int close()
    {
        const int fd = fd_;
        // Forgotten before the call, so even after a failed close the destructor does not close a
        // number that may by then belong to another file.
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void cannotRead(const std::string& path, const std::string& why)
{
    throw Error("Nie można odczytać pliku " + shownText(path) + ": " + why);
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d". The temporary is made there
// because rename cannot move a file across file systems.
std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix()
{
    unsigned char bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // No kernel randomness: the address and the time still make a
            // name that O_EXCL checks.
            const auto mix = reinterpret_cast<std::uintptr_t>(&got) ^ static_cast<std::uintptr_t>(::getpid()) ^
                             static_cast<std::uintptr_t>(std::time(nullptr));
            std::memcpy(bytes, &mix, sizeof bytes < sizeof mix ? sizeof bytes : sizeof mix);
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    // Each byte becomes one character valid in a file name: 200 % 36 is 20, which gives 'k'.
    for (unsigned char b : bytes) s += digits[b % 36];
    return s;
}

}  // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Non-blocking, so that a FIFO or a terminal does not hold the open; the
    // type is then checked on the descriptor itself, not on a name that may
    // change in between.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw Error("Nie można otworzyć pliku " + shownText(path) + ": " + reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) cannotRead(path, reason(errno));
    if (S_ISDIR(st.st_mode)) cannotRead(path, "to jest katalog, nie plik");
    if (!S_ISREG(st.st_mode)) cannotRead(path, "to nie jest zwykły plik (urządzenie, potok albo gniazdo)");
    // Refuses a file already known to be too large before the buffer is allocated.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        cannotRead(path, "plik ma " + std::to_string(static_cast<long long>(st.st_size)) +
                             " bajtów, a przyjmuję najwyżej " + std::to_string(maxBytes));
    std::string data;
    // The spare byte exposes a file that grew after fstat: reading maxBytes + 1 bytes proves it is
    // over the limit, while exactly maxBytes is still accepted.
    data.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t r = ::read(fd.get(), data.data() + got, data.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            cannotRead(path, reason(errno));
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got > maxBytes) cannotRead(path, "plik jest większy niż " + std::to_string(maxBytes) + " bajtów");
    data.resize(got);
    return data;
}

void writeFileAtomically(const std::string& requested, std::string_view data)
{
    // Always throws, so the code after a call does not run. It names the path as requested, even
    // once a link has been resolved.
    auto fail = [&](const std::string& why) -> void {
        throw Error("Nie można zapisać pliku " + shownText(requested) + ": " + why);
    };
    std::string path = requested;
    bool exists = false;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and hide it. ENOENT is the one
    // error let through, as it means a new file.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // The link stays; the file it leads to is replaced.
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
            // This stat also refills st with the target's data, which the type check and the
            // permission copy below rely on.
            if (!real || ::stat(real.get(), &st) != 0) fail("dowiązanie symboliczne nie prowadzi do pliku");
            path = real.get();
        }
        if (!S_ISREG(st.st_mode)) fail("to nie jest zwykły plik (katalog, urządzenie, potok albo gniazdo)");
        exists = true;
    } else if (errno != ENOENT) {
        fail(reason(errno));
    }

    const std::string dir = directoryOf(path);
    std::string temporary;
    Descriptor fd;
    // A name already taken is tried again with a new suffix, up to 100 times; any other error ends
    // the write at once.
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temporary = dir + "/." + baseNameOf(path) + "." + randomSuffix() + ".tmp";
        // 0666 less the umask, as for any new file; never through a link.
        fd = Descriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.get() < 0 && errno != EEXIST) fail(reason(errno));
    }
    if (fd.get() < 0) fail("nie można utworzyć pliku tymczasowego");
    // Callers build the reason from errno before this runs, so unlink cannot overwrite it.
    auto failAndRemove = [&](const std::string& why) {
        ::unlink(temporary.c_str());
        fail(why);
    };
    // Without this a 0600 file would come back as 0644 under a umask of 022.
    if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) failAndRemove(reason(errno));
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take only part of the data, so the loop goes on from what was accepted.
        const ssize_t w = ::write(fd.get(), data.data() + written, data.size() - written);
        if (w < 0) {
            if (errno == EINTR) continue;
            failAndRemove(reason(errno));
        }
        written += static_cast<std::size_t>(w);
    }
    // Must come before the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (::fsync(fd.get()) != 0) failAndRemove(reason(errno));
    if (fd.close() != 0) failAndRemove(reason(errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) failAndRemove(reason(errno));
    // The new name on the disk too, not only the content.
    Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the target has already been replaced and there is nothing left
    // to undo.
    if (d.get() >= 0) ::fsync(d.get());
}

// An escape counts as one character towards maxChars, so the output can be longer than that: a,
// newline, b with a limit of 2 gives a, \n and the ellipsis.
std::string shownText(std::string_view text, std::size_t maxChars)
{
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    auto hex = [&out](unsigned char c) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", c);
        out += b;
    };
    while (i < text.size()) {
        // Reached only while text remains, so a text of exactly maxChars characters gets no
        // ellipsis.
        if (chars == maxChars) {
            out += "\u2026";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: hex(c);
            }
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // A whole, well-formed UTF-8 sequence, or its first byte escaped.
            const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            bool whole = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
            for (int k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
            if (whole && length == 2 && c < 0xC2) whole = false;  // an overlong form
            if (whole) {
                out.append(text.substr(i, static_cast<std::size_t>(length)));
                i += static_cast<std::size_t>(length);
            } else {
                // Only this byte is consumed, so the next one is judged afresh: 0xC5 followed by
                // 'a' gives \xC5 and then a plain a.
                hex(c);
                ++i;
            }
        }
        ++chars;
    }
    return out;
}

// 22 takes few; 112 ends in 12 and takes many, as do 0 and 21. The sign is dropped only for the
// digit tests, so -1 takes many, not one.
const char* polishPlural(long long count, const char* one, const char* few, const char* many)
{
    if (count == 1) return one;
    const long long m = (count < 0 ? -count : count);
    const long long last = m % 10, lastTwo = m % 100;
    if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return few;
    return many;
}

std::string countText(long long count, const char* one, const char* few, const char* many)
{
    return std::to_string(count) + " " + polishPlural(count, one, few, many);
}

}  // namespace learnsched
