/*
 * Reads the words after a lab command into options and positional words, and settles the exit code
 * once output is flushed. The constructor hands the parsing to CLI11 and copies the outcome into
 * its own members, so nothing of the parser outlives it. Wrong arguments do not reach the caller
 * as exceptions: they end the program through usage, both during parsing and later, when intOption
 * first looks at a number.
 */
#include "arguments.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "model/files.h"

namespace learnsched::lab::cli {

const char* const kUsage = R"(użycie: learnsched-lab POLECENIE ...

  run EKSPERYMENT.toml --db WYNIKI.sqlite [--jobs K] [--shard I/N] [--quiet]
      [--max-failures K] [--retry-failed]
        wykonuje przebiegi eksperymentu, których baza jeszcze nie ma;
        --max-failures K kończy po K przebiegach, które nie są ok (nieudane,
        przekroczony czas, błędna odpowiedź), --retry-failed wykonuje je
        ponownie
  check EKSPERYMENT.toml
        sprawdza plik i wypisuje plan: instancje, konfiguracje, przebiegi
  merge WYJŚCIE.sqlite WEJŚCIE.sqlite...
        łączy bazy części (--shard) jednego eksperymentu
  report WYNIKI.sqlite [--format text|markdown|latex] [--per-instance] [--csv PLIK.csv]
        tabela RPD konfiguracji (średnia, mediana, kwartyle, przedział ufności,
        A12), ranking, testy Friedmana, Nemenyiego i Wilcoxona; --per-instance
        dodaje średnie RPD na każdej instancji
  export WYNIKI.sqlite [--runs PLIK.csv] [--traces PLIK.csv] [--instances KATALOG]
        przebiegi, przebiegi zbieżności i instancje w plikach
  plot WYNIKI.sqlite --out KATALOG [--size SZERxWYS] [--font-size PT]
       [--format png,svg,pdf] [--dpi N] [--facet n|none] [--y shared|free]
       [--x generations|evaluations]
        wykresy do publikacji: wykresy pudełkowe i dystrybuanta RPD,
        zbieżność i krzywa długości przebiegu (AG po pokoleniach lub ocenach,
        rozwiązywacze po czasie), diagram różnicy krytycznej; rozmiar w mm
        (domyślnie 88x…: jedna kolumna), czcionka w punktach (8), PNG w --dpi
        (300); --facet n: panel na każde n (domyślnie przy kilku n)
  compare A.sqlite B.sqlite
        kod 0, gdy obie bazy mają te same wyniki (wszystko oprócz czasów)
  replay WYNIKI.sqlite INSTANCJA KONFIGURACJA POWTÓRZENIE
        kroki learnsched-cli (albo polecenie rozwiązywacza), które powtarzają
        ten przebieg
  irace-runner CONFIG_ID INSTANCE_ID SEED INSTANCE_FILE [--los N] [--lpokolen N]
               [--prodzicielska N] [--pmx1 N] [--pmutacji N]
        jeden przebieg dla irace; wypisuje RPD najlepszego osobnika AG
  --help | --version

Polecenia report, export, plot, compare i replay tylko czytają bazę; zapisuje
do niej jedynie run i wyjście merge, jeden proces naraz.

Kod wyjścia: 0 po sukcesie, 1 po błędzie, 2 po błędzie w argumentach,
3 gdy compare znajdzie różnicę, 128 + numer sygnału po przerwaniu run.
)";

void usage(const std::string& why)
{
    std::cerr << "learnsched-lab: " << why << "\n\n" << kUsage;
    std::exit(2);
}

// The options are bound to local variables, the words are parsed, and only then are the members
// filled from those variables.
Arguments::Arguments(const std::vector<std::string>& args, const std::vector<Option>& options, int minPositional,
                     int maxPositional)
{
    CLI::App app;
    app.set_help_flag();  // --help is the program's, not a command's
    // CLI11 keeps references to these values until parse fills them. A std::map does not move its
    // elements when others are added, so the references hold while the loop goes on inserting; a
    // growing vector would break them.
    std::map<std::string, std::string> given;
    std::map<std::string, bool> flags;
    for (const auto& o : options) {
        if (o.takesValue)
            app.add_option("--" + o.name, given[o.name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        else
            app.add_flag("--" + o.name, flags[o.name]);
    }
    // Collects the words that belong to no option, such as the input files of merge.
    std::vector<std::string> words;
    app.add_option("words", words);
    // CLI11 reads its arguments from the last one backwards; the command
    // word is not one of them.
    std::vector<std::string> reversed;
    // The test compares i before lowering it, so index 0, the command word, is left out: {merge,
    // out, a} becomes {a, out}. With an empty list the loop does not run.
    for (std::size_t i = args.size(); i-- > 1;) reversed.push_back(args[i]);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // The reader's own words are English; they are kept inside ours.
        usage("błąd w argumentach (" + shownText(e.what()) + ")");
    }
    for (const auto& o : options) {
        // A value option counts as set when it occurred, not when its value is non-empty, so an
        // empty value given on purpose is kept. A flag is stored with an empty string, and only
        // its presence in the map matters.
        if (o.takesValue ? app.get_option("--" + o.name)->count() > 0 : flags[o.name])
            values_[o.name] = o.takesValue ? given[o.name] : std::string();
    }
    // Always adds one element, if only an empty string, so positional_[0] exists for the message
    // below.
    positional_.push_back(args.empty() ? std::string() : args[0]);
    positional_.insert(positional_.end(), words.begin(), words.end());
    const int count = static_cast<int>(positional_.size());
    // The command word is counted, so a command taking one file has a minimum of 2. A negative
    // maxPositional means no upper limit.
    if (count < minPositional || (maxPositional >= 0 && count > maxPositional))
        usage("zła liczba argumentów polecenia " + shownText(positional_[0]));
}

std::int32_t Arguments::intOption(const std::string& name, std::int32_t fallback) const
{
    if (!isSet(name)) return fallback;
    const std::string& v = value(name);
    std::int32_t x = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // from_chars stops at the first character that does not fit, so "12x" is caught by the end
    // test, and "3000000000" by the error code, as it exceeds 32 bits. A minus is read, but a
    // leading plus or blank is refused.
    if (ec != std::errc() || end != v.data() + v.size() || v.empty())
        usage("--" + name + " " + shownText(v) + ": oczekiwano liczby całkowitej");
    return x;
}

int exitCodeAfterFlush(int rc)
{
    errno = 0;
    std::cout.flush();
    // Both layers are checked: the C++ stream, then the C buffer of stdout. ferror also finds a
    // write that failed earlier, when the last flush itself had nothing left to do.
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::cerr << "learnsched-lab: nie można zapisać wyjścia" << (error ? std::string(": ") + std::strerror(error) : "")
                  << "\n";
        // A code that already tells of something else is kept: 3 stays 3, and only 0 turns into 1.
        return rc != 0 ? rc : 1;
    }
    return rc;
}

}  // namespace learnsched::lab::cli
