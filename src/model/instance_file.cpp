#include "model/instance_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "model/errors.h"

namespace learnsched {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The whole text as a decimal integer in the signed 32-bit range, or false.
bool readInteger(std::string_view text, std::int32_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

// The whole text as a finite single-precision value, or false. Decimal
// notation only (digits, one point, an exponent), as the writer writes it;
// no "inf", "nan" or hexadecimal.
bool readSingle(std::string_view text, float& value)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    if (!text.empty() && text[0] == '+') return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range && end == last) {
        // A value below the smallest normal single (a subnormal, or one that
        // rounds to zero): the double nearest to the text is normal, and
        // rounding it once more lands on the single nearest to the text.
        double wide = 0;
        const auto [wideEnd, wideEc] = std::from_chars(first, last, wide);
        if (wideEc != std::errc() || wideEnd != last || std::fabs(wide) > 1.0) return false;
        value = static_cast<float>(wide);
        return true;
    }
    return ec == std::errc() && end == last && std::isfinite(value);
}

[[noreturn]] void refuse(const std::string& name, int line, const std::string& what)
{
    throw Error(name + ", wiersz " + std::to_string(line) + ": " + what);
}

std::string quoted(std::string_view text)
{
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "\u2026";
    return "\u201e" + shown + "\u201d";
}

}  // namespace

std::string shortestText(float x)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    (void)ec;  // 64 characters hold every float
    return std::string(buffer, end);
}

Instance parseInstanceText(std::string_view text, const std::string& name)
{
    Instance instance;
    instance.a.fill(0);
    instance.b.fill(0);
    instance.e.fill(0);
    instance.L.fill(0);
    int jobs = -1;  // job lines read; -1 until n has been read
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) refuse(name, lineNumber, "znak NUL: to nie jest plik tekstowy");
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string_view> f = fieldsOf(line);
        if (f.empty()) continue;
        if (jobs < 0) {
            std::int32_t n = 0;
            if (f.size() != 1 || !readInteger(f[0], n) || n < 6 || n > kMaxJobs)
                refuse(name, lineNumber, "oczekiwano liczby zadań n (jednej liczby całkowitej od 6 do 20), jest " +
                                             quoted(line));
            instance.n = n;
            jobs = 0;
            continue;
        }
        if (jobs == instance.n)
            refuse(name, lineNumber, "oczekiwano końca pliku po " + std::to_string(instance.n) +
                                         " wierszach zadań, jest " + quoted(line));
        const int job = jobs;
        const std::string which = "zadania " + std::to_string(job + 1) + ": ";
        if (f.size() != 4)
            refuse(name, lineNumber, which + "oczekiwano czterech pól \u201ea b e L\u201d, jest " +
                                         std::to_string(f.size()));
        float a = 0, b = 0, L = 0;
        std::int32_t e = 0;
        if (!readSingle(f[0], a) || !(a >= 0))
            refuse(name, lineNumber, which + "oczekiwano a: liczby nieujemnej (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest " + quoted(f[0]));
        if (!readSingle(f[1], b))
            refuse(name, lineNumber, which + "oczekiwano b: liczby (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest " + quoted(f[1]));
        if (!readInteger(f[2], e) || e > 100)
            refuse(name, lineNumber, which + "oczekiwano e: liczby całkowitej nie większej niż 100, jest " + quoted(f[2]));
        if (!readSingle(f[3], L))
            refuse(name, lineNumber, which + "oczekiwano L: liczby (z kropką dziesiętną) w zakresie pojedynczej precyzji, jest " + quoted(f[3]));
        instance.a[job] = a;
        instance.b[job] = b;
        instance.e[job] = e;
        instance.L[job] = L;
        ++jobs;
    }
    // A final line break does not start another line.
    const int lastLine = lineNumber + ((text.empty() || text.back() == '\n') ? 1 : 0);
    if (jobs < 0) refuse(name, lastLine, "koniec pliku, oczekiwano liczby zadań n (od 6 do 20)");
    if (jobs < instance.n)
        refuse(name, lastLine, "koniec pliku po " + std::to_string(jobs) + " wierszach zadań, oczekiwano " +
                                   std::to_string(instance.n));
    return instance;
}

Instance readInstanceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Nie można otworzyć pliku " + path + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw Error("Nie można odczytać pliku " + path + ": " + std::strerror(errno));
    return parseInstanceText(content.str(), path);
}

std::string instanceText(const Instance& instance)
{
    std::string s = "# learnsched: liczba zada\u0144 n, potem a b e L zada\u0144 1..n\n";
    s += std::to_string(instance.n) + "\n";
    for (int j = 0; j < instance.n && j < kMaxJobs; ++j) {
        s += shortestText(instance.a[j]) + " " + shortestText(instance.b[j]) + " " + std::to_string(instance.e[j]) +
             " " + shortestText(instance.L[j]) + "\n";
    }
    return s;
}

void writeInstanceFile(const std::string& path, const Instance& instance)
{
    const std::string text = instanceText(instance);
    const std::string temporary = path + ".tmp";
    auto fail = [&](const char* what, int error) {
        std::remove(temporary.c_str());
        throw Error(std::string(what) + path + ": " + std::strerror(error));
    };
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) throw Error("Nie można zapisać pliku " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int writeError = errno;
    if (std::fclose(f) != 0 || !written) fail("Nie można zapisać pliku ", written ? errno : writeError);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail("Nie można zapisać pliku ", errno);
}

}  // namespace learnsched
