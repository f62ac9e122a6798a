#include "model/instance_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <cstring>
#include <system_error>
#include <vector>

#include "model/errors.h"
#include "model/files.h"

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
        // Out of range either way. Above the largest single it is refused;
        // below the smallest (a subnormal, or a value that rounds to zero,
        // however many digits its exponent has) it takes the single nearest
        // to the text: the extended value nearest to the text is exact
        // enough for that, and anything beyond even its range is a zero of
        // the text's sign.
        // The "C" locale's point, whatever the process's locale says.
        static const locale_t plain = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        const std::string copy(text);
        char* wideEnd = nullptr;
        const long double wide = ::strtold_l(copy.c_str(), &wideEnd, plain);
        if (wideEnd != copy.c_str() + copy.size() || std::fabs(wide) > 1.0L) return false;
        value = static_cast<float>(wide);
        return true;
    }
    return ec == std::errc() && end == last && std::isfinite(value);
}

[[noreturn]] void refuse(const std::string& name, int line, const std::string& what)
{
    throw Error(name + ", wiersz " + std::to_string(line) + ": " + what);
}

std::string quoted(std::string_view text) { return "\u201e" + shownText(text, 40) + "\u201d"; }

// The line without a trailing comment: '#' starts a comment wherever it
// stands, since no field of the format contains one.
std::string_view withoutComment(std::string_view line)
{
    const auto hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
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
    // Editors on Windows start a UTF-8 file with a byte-order mark.
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) refuse(name, lineNumber, "znak NUL: to nie jest plik tekstowy");
        const std::vector<std::string_view> f = fieldsOf(withoutComment(line));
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
    return parseInstanceText(readRegularFile(path), shownText(path));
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
    writeFileAtomically(path, instanceText(instance));
}

}  // namespace learnsched
