// The report as a person reads it: plain text, Markdown (GitHub tables) or
// a LaTeX document (booktabs), with the same numbers in each.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lab/report.h"
#include "model/files.h"

namespace learnsched::lab {

// Turns a finished Report into one string of plain text, Markdown or LaTeX. reportText goes
// through the report from top to bottom and hands headings, paragraphs, lists and tables to a
// Writer, which appends them to a single buffer, so the order of the calls is the order on the
// page. Tables are first built as cells that know nothing of the format and hold both the printed
// text and the number the best is chosen by. bestCells sets the marks once from those numbers, and
// the three table writers differ in layout and escaping. Ranks, p values and critical differences
// arrive ready in the Report.
std::string significant(double x)
{
    // NaN, the infinities and zero must leave before the logarithm below, which has no finite
    // value for them to make a count of decimals from.
    if (std::isnan(x)) return "NA";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0) return "0";
    char buf[64];
    // The test is on the value before rounding, so 0.0009996 still takes this branch and prints as
    // "1.00e-03".
    if (std::fabs(x) < 1e-3) {
        std::snprintf(buf, sizeof buf, "%.2e", x);
        return buf;
    }
    // Three significant digits in fixed notation; a value that rounding
    // carries to the next power of ten gets one decimal fewer.
    int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(std::fabs(x)))));
    // For 0.0123 the logarithm's floor is -2, so four decimals give "0.0123". From 1000 upwards
    // the count is held at zero, so 1234 prints as "1234", with all its integer digits.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    if (decimals > 0) {
        // The printed text is read back because only it shows whether rounding carried. 9.996 is
        // first printed with two decimals as "10.00"; 10 reaches 10^(3-2), so it is printed again
        // with one decimal as "10.0".
        const double shown = std::fabs(std::strtod(buf, nullptr));
        if (shown >= std::pow(10.0, 3 - decimals)) std::snprintf(buf, sizeof buf, "%.*f", decimals - 1, x);
    }
    return buf;
}

namespace {

// The p value of the Friedman line, with more digits than significant gives in the tables. Below
// 0.0001 six fixed decimals would leave few digits or none, so 0.00005 is printed as "5.000e-05".
std::string pText(double p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, p < 1e-4 ? "%.3e" : "%.6f", p);
    return buf;
}

// Counts UTF-8 code points, not bytes, by leaving out continuation bytes, whose top two bits are
// 10. "średnia" has 8 bytes but width 7; padding by size() would push columns with Polish letters
// or the plus-minus sign out of line.
std::size_t displayWidth(const std::string& s)
{
    std::size_t w = 0;
    for (const unsigned char c : s) w += (c & 0xC0) != 0x80;
    return w;
}

using Cell = ReportCell;
using Column = ReportColumn;
using Group = ReportGroup;
using Table = ReportTable;

// Holds the format and the growing text. Each public method that writes appends one complete block
// with its own line ends, so blocks can follow each other in whatever order the caller needs.
class Writer {
public:
    explicit Writer(ReportFormat f) : f_(f) {}
    ReportFormat format() const { return f_; }
    // A mutable reference, so that the caller can add raw text, such as the LaTeX preamble,
    // between the blocks. It is valid as long as the Writer lives.
    std::string& out() { return out_; }

    void heading(const std::string& text)
    {
        switch (f_) {
        case ReportFormat::Text: out_ += "\n" + text + ":\n"; break;
        case ReportFormat::Markdown: out_ += "\n## " + text + "\n\n"; break;
        case ReportFormat::Latex: out_ += "\n\\section*{" + latex(text) + "}\n"; break;
        }
    }
    // A paragraph of words (not a table); in plain text wrapped at 100
    // characters.
    void paragraph(const std::string& text)
    {
        switch (f_) {
        case ReportFormat::Text: {
            // Greedy wrapping: a word joins the line if the line, one space and the word stay
            // within 100 code points, otherwise it starts the next line. A single word longer than
            // that is never split. Only spaces separate words, so a line break inside the text is
            // kept as part of its word.
            std::string line;
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find(' ', start);
                if (end == std::string::npos) end = text.size();
                const std::string word = text.substr(start, end - start);
                if (!line.empty() && displayWidth(line) + 1 + displayWidth(word) > 100) {
                    out_ += line + "\n";
                    line.clear();
                }
                line += (line.empty() ? "" : " ") + word;
                // After the last word this is one past the size, which ends the loop; the
                // unfinished line is then written below it.
                start = end + 1;
            }
            out_ += line + "\n";
            break;
        }
        case ReportFormat::Markdown: out_ += text + "\n\n"; break;
        case ReportFormat::Latex: out_ += latex(text) + "\n\n"; break;
        }
    }
    // A line that keeps its exact form (a test's result line).
    void verbatim(const std::string& text)
    {
        switch (f_) {
        case ReportFormat::Text: out_ += text + "\n"; break;
        case ReportFormat::Markdown: out_ += "`" + text + "`\n\n"; break;
        case ReportFormat::Latex: out_ += "\\texttt{" + latex(text) + "}\n\n"; break;
        }
    }
    // LaTeX rejects an itemize without an item, so lists that may well be empty, such as the
    // problems or the skipped combinations, are tested by the caller before the call.
    void list(const std::vector<std::string>& items)
    {
        switch (f_) {
        case ReportFormat::Text:
            for (const auto& i : items) out_ += "  " + i + "\n";
            break;
        case ReportFormat::Markdown:
            for (const auto& i : items) out_ += "- " + markdown(i) + "\n";
            out_ += "\n";
            break;
        case ReportFormat::Latex:
            out_ += "\\begin{itemize}\n";
            for (const auto& i : items) out_ += "\\item " + latex(i) + "\n";
            out_ += "\\end{itemize}\n\n";
            break;
        }
    }
    void table(const Table& t)
    {
        // The marks are computed before the format is looked at, so the same cells are marked in
        // all three outputs.
        const auto marked = bestCells(t);
        switch (f_) {
        case ReportFormat::Text: textTable(t, marked); break;
        case ReportFormat::Markdown: markdownTable(t, marked); break;
        case ReportFormat::Latex: latexTable(t, marked); break;
        }
    }

    // Works in two passes whose order matters. The first escapes the ASCII specials one character
    // at a time and lets the bytes of UTF-8 letters through unchanged; the second puts in commands
    // for whole signs. Those commands contain dollar signs, backslashes and braces, which the
    // first pass would escape if it ran later.
    static std::string latex(const std::string& s)
    {
        std::string o;
        for (const char c : s) {
            switch (c) {
            case '\\': o += "\\textbackslash{}"; break;
            case '&': o += "\\&"; break;
            case '%': o += "\\%"; break;
            case '$': o += "\\$"; break;
            case '#': o += "\\#"; break;
            case '_': o += "\\_"; break;
            case '{': o += "\\{"; break;
            case '}': o += "\\}"; break;
            case '~': o += "\\textasciitilde{}"; break;
            case '^': o += "\\textasciicircum{}"; break;
            case '<': o += "\\textless{}"; break;
            case '>': o += "\\textgreater{}"; break;
            case '|': o += "\\textbar{}"; break;
            // This command needs the T1 font encoding, which the preamble in reportText loads.
            case '"': o += "\\textquotedbl{}"; break;
            default: o += c;
            }
        }
        // Signs LaTeX's text fonts lack, by their UTF-8 bytes.
        auto replaceAll = [&o](const std::string& from, const std::string& to) {
            // The search goes on behind the inserted text, so a replacement is never searched
            // again.
            for (std::size_t at = 0; (at = o.find(from, at)) != std::string::npos; at += to.size()) o.replace(at, from.size(), to);
        };
        replaceAll("\u00b1", "$\\pm$");
        replaceAll("\u0394", "$\\Delta$");
        replaceAll("\u2212", "$-$");
        replaceAll("\u00b7", "$\\cdot$");
        replaceAll("\u2264", "$\\le$");
        replaceAll("\u2265", "$\\ge$");
        replaceAll("\u00c2", "\\^{A}");
        replaceAll("\u201e", ",,");
        replaceAll("\u201d", "''");
        replaceAll("\u2026", "\\ldots{}");
        replaceAll("\u2013", "--");
        replaceAll("\u2014", "---");
        return o;
    }
    // Escapes in a single pass, so the added backslashes are not escaped themselves. The bar
    // matters most in tables, where a bare one would end the cell. Bold markers must be added
    // after this call, or they would be escaped too.
    static std::string markdown(const std::string& s)
    {
        std::string o;
        for (const char c : s) {
            if (c == '|' || c == '*' || c == '_' || c == '`' || c == '\\' || c == '<' || c == '[' || c == ']') o += '\\';
            o += c;
        }
        return o;
    }

private:
    // A number's text as LaTeX sets it: "1.70e-05" as 1.70 times ten to
    // the minus fifth.
    static std::string latexCell(const std::string& text)
    {
        std::string o;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto e = text.find('e', i);
            // An e counts as an exponent only with a digit before it and a sign and at least one
            // more character after it, so the e of an ordinary word does not. At the first e that
            // fails this test the search stops, and the rest of the text is only escaped.
            if (e == std::string::npos || e == 0 || !std::isdigit(static_cast<unsigned char>(text[e - 1])) ||
                e + 2 >= text.size() || (text[e + 1] != '-' && text[e + 1] != '+')) {
                o += latex(text.substr(i));
                break;
            }
            // Walks back over the digits and the point to where the number begins, but not past i,
            // because the text before i is already written. A leading minus is taken along, so
            // that it is set in math mode as a minus sign and not as a hyphen.
            std::size_t start = e;
            while (start > i && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.')) --start;
            if (start > i && text[start - 1] == '-') --start;
            std::size_t end = e + 2;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            o += latex(text.substr(i, start - i));
            // atoi drops the leading zero and a plus sign. For "1.70e-05" the e is at 4 and the
            // end at 8, so "-05" becomes -5 and the mantissa is the text "1.70", which keeps its
            // trailing zero.
            const int exponent = std::atoi(text.substr(e + 1, end - e - 1).c_str());
            o += "$" + text.substr(start, e - start) + "\\times 10^{" + std::to_string(exponent) + "}$";
            i = end;
        }
        return o;
    }

    // Needs two passes, since no line can be padded before the widest cell of its column is known.
    // The widths are taken over all groups together, so the columns line up from one group to the
    // next. Every row must have a cell for each column, as the cells are reached by index.
    void textTable(const Table& t, const std::vector<std::vector<std::vector<bool>>>& marked)
    {
        std::vector<std::size_t> width(t.columns.size(), 0);
        for (std::size_t c = 0; c < t.columns.size(); ++c) width[c] = displayWidth(t.columns[c].title);
        // A marked cell is one character wider for its star, and that character must be counted
        // here or the star would break the alignment.
        for (std::size_t g = 0; g < t.groups.size(); ++g)
            for (std::size_t r = 0; r < t.groups[g].rows.size(); ++r)
                for (std::size_t c = 0; c < t.columns.size(); ++c)
                    width[c] = std::max(width[c], displayWidth(t.groups[g].rows[r][c].text) + (marked[g][r][c] ? 1 : 0));
        auto cellText = [&](const std::string& s, std::size_t c) {
            // The sizes are unsigned, so the minimum keeps the difference from wrapping round to a
            // huge padding if a text were wider than its column.
            const std::string pad(width[c] - std::min(width[c], displayWidth(s)), ' ');
            return t.columns[c].right ? pad + s : s + pad;
        };
        // Joins the cells with two spaces and strips trailing ones, which a left-aligned last
        // column would otherwise leave behind.
        auto line = [&](const std::vector<std::string>& cells) {
            std::string l;
            for (std::size_t c = 0; c < cells.size(); ++c) l += (c ? "  " : "") + cellText(cells[c], c);
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out_ += l + "\n";
        };
        std::vector<std::string> head;
        for (const auto& col : t.columns) head.push_back(col.title);
        line(head);
        for (std::size_t g = 0; g < t.groups.size(); ++g) {
            if (!t.groups[g].title.empty()) out_ += t.groups[g].title + "\n";
            for (std::size_t r = 0; r < t.groups[g].rows.size(); ++r) {
                std::vector<std::string> cells;
                for (std::size_t c = 0; c < t.columns.size(); ++c)
                    cells.push_back(t.groups[g].rows[r][c].text + (marked[g][r][c] ? "*" : ""));
                line(cells);
            }
        }
    }

    // Markdown tables have no row that spans the columns, so each group becomes a table of its
    // own, with the group's title as a bold line above and the header repeated.
    void markdownTable(const Table& t, const std::vector<std::vector<std::vector<bool>>>& marked)
    {
        for (std::size_t g = 0; g < t.groups.size(); ++g) {
            if (!t.groups[g].title.empty()) out_ += "**" + markdown(t.groups[g].title) + "**\n\n";
            std::string head = "|", rule = "|";
            for (const auto& col : t.columns) {
                head += " " + markdown(col.title) + " |";
                rule += col.right ? " ---: |" : " :--- |";
            }
            out_ += head + "\n" + rule + "\n";
            for (std::size_t r = 0; r < t.groups[g].rows.size(); ++r) {
                std::string l = "|";
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    const std::string text = markdown(t.groups[g].rows[r][c].text);
                    l += " " + (marked[g][r][c] ? "**" + text + "**" : text) + " |";
                }
                out_ += l + "\n";
            }
            out_ += "\n";
        }
    }

    // One tabular holds all the groups, separated by rules, with a group's title in a row that
    // spans every column. Titles go through latex, but cells through latexCell, so that scientific
    // numbers are set as powers of ten.
    void latexTable(const Table& t, const std::vector<std::vector<std::vector<bool>>>& marked)
    {
        std::string columnAlignment;
        for (const auto& col : t.columns) columnAlignment += col.right ? "r" : "l";
        // A table wider than the text is scaled down to its width rather
        // than running off the page; a narrower one keeps its size.
        out_ += "\\begin{table}[ht]\n\\centering\n\\small\n";
        // The exclamation mark keeps the height in proportion to the width. The brace opened at
        // the end of this line stays open around the whole tabular and is closed after it.
        out_ += "\\resizebox{\\ifdim\\width>\\linewidth\\linewidth\\else\\width\\fi}{!}{%\n";
        out_ += "\\begin{tabular}{" + columnAlignment + "}\n\\toprule\n";
        std::string head;
        for (std::size_t c = 0; c < t.columns.size(); ++c) head += (c ? " & " : "") + latex(t.columns[c].title);
        out_ += head + " \\\\\n\\midrule\n";
        for (std::size_t g = 0; g < t.groups.size(); ++g) {
            if (g > 0) out_ += "\\midrule\n";
            if (!t.groups[g].title.empty())
                out_ += "\\multicolumn{" + std::to_string(t.columns.size()) + "}{l}{\\emph{" + latex(t.groups[g].title) +
                        "}} \\\\\n";
            for (std::size_t r = 0; r < t.groups[g].rows.size(); ++r) {
                std::string l;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    const std::string text = latexCell(t.groups[g].rows[r][c].text);
                    l += (c ? " & " : "") + (marked[g][r][c] ? "\\textbf{" + text + "}" : text);
                }
                out_ += l + " \\\\\n";
            }
        }
        out_ += "\\bottomrule\n\\end{tabular}\n";
        out_ += "}\n";
        out_ += "\\end{table}\n\n";
    }

    ReportFormat f_;
    std::string out_;
};

// The cell keeps the unrounded number beside its text. A NaN prints as "NA" and, being NaN, can
// never be marked.
Cell number(double x) { return {significant(x), x}; }
// For names and for numbers that must not compete for the best mark.
Cell text(const std::string& s) { return {s, NAN}; }
// A text that is not one number, sorted by `key`.
Cell keyed(const std::string& s, double key) { return {s, NAN, key}; }

// Only a configuration that is not built in runs a command, so only there do the command line and
// the time limit follow the description.
std::string configurationText(const Configuration& c)
{
    if (c.builtIn()) return c.describe();
    return c.describe() + "; polecenie " + shellJoin(c.command) + ", limit czasu " + exactText(c.timeLimit) + " s";
}

}  // namespace

// The result has the shape of the table, with one flag for each cell. Comparison is on the stored
// values, not the texts: 1.231 and 1.234 both print as "1.23", but only the better one is marked.
// Exact ties are all marked, and a NaN equals nothing, so it stays unmarked.
std::vector<std::vector<std::vector<bool>>> bestCells(const ReportTable& t)
{
    std::vector<std::vector<std::vector<bool>>> marked;
    for (const auto& g : t.groups) {
        std::vector<std::vector<bool>> m(g.rows.size(), std::vector<bool>(t.columns.size(), false));
        if (t.bestPerRow) {
            // In this mode the smallest value wins; a column's better only says whether the column
            // takes part. A row of nothing but NaN leaves best as NaN and gets no mark.
            for (std::size_t r = 0; r < g.rows.size(); ++r) {
                double best = NAN;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    const double v = g.rows[r][c].value;
                    if (t.columns[c].better != 0 && !std::isnan(v) && (std::isnan(best) || v < best)) best = v;
                }
                for (std::size_t c = 0; c < t.columns.size(); ++c)
                    m[r][c] = t.columns[c].better != 0 && !std::isnan(best) && g.rows[r][c].value == best;
            }
            marked.push_back(std::move(m));
            continue;
        }
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            // A group of one row has nothing to compare with, so marking its values would say
            // nothing.
            if (t.columns[c].better == 0 || g.rows.size() < 2) continue;
            double best = NAN;
            for (const auto& r : g.rows) {
                const double v = r[c].value;
                if (std::isnan(v)) continue;
                if (std::isnan(best) || (t.columns[c].better < 0 ? v < best : v > best)) best = v;
            }
            for (std::size_t r = 0; r < g.rows.size(); ++r) m[r][c] = !std::isnan(best) && g.rows[r][c].value == best;
        }
        marked.push_back(std::move(m));
    }
    return marked;
}

// The order of the cells in each row must match the order of these twelve columns, because the
// writers and bestCells pair them by index alone.
ReportTable configurationTable(const Report& r)
{
    Table t;
    t.columns = {{"konfiguracja", 0, false}, {"przebiegi", 0},      {"średnia ± odch.", -1},
                 {"mediana [Q1, Q3]", -1},   {"najlepsze", -1},     {"najgorsze", -1},
                 {"95 % PU średniej", 0},    {"trafienia", +1},     {"hybryda śr.", -1},
                 {"hybryda traf.", +1},      {"czas [s]", -1},      {"Â12 (wielkość)", 0, false}};
    // The distinct n values in the order in which the rows first show them, which fixes the order
    // of the groups without sorting texts such as "20", "100" and "all".
    std::vector<std::string> groupOrder;
    for (const auto& row : r.rows)
        if (std::find(groupOrder.begin(), groupOrder.end(), row.n) == groupOrder.end()) groupOrder.push_back(row.n);
    for (const auto& key : groupOrder) {
        Group g;
        g.n = key;
        // With a single n the title stays empty, and the writers then leave its line out.
        g.title = r.ns.size() > 1 ? (key == "all" ? std::string("wszystkie n") : "n = " + key) : "";
        for (const auto& row : r.rows) {
            if (row.n != key) continue;
            const std::string meanSd = significant(row.ga.mean) + " ± " + significant(row.ga.sd);
            const std::string median =
                significant(row.ga.median) + " [" + significant(row.ga.q1) + ", " + significant(row.ga.q3) + "]";
            const std::string ci = "[" + significant(row.gaCiLow) + ", " + significant(row.gaCiHigh) + "]";
            // The total is shown only when some runs were not ok: 6 of 6 prints as "6", 5 of 6 as
            // "5/6".
            const std::string runs = std::to_string(row.runs) +
                                     (row.allRuns != row.runs ? "/" + std::to_string(row.allRuns) : std::string());
            const std::string a12 = row.a12 ? significant(*row.a12) + " (" + row.a12Magnitude + ")" : std::string("NA");
            // The cells with spread or quartiles compete by the mean or the median alone. The
            // runs, the interval and Â12 carry just a sort key, so their value stays NaN and they
            // are never marked.
            g.rows.push_back({text(row.config), keyed(runs, static_cast<double>(row.runs)), {meanSd, row.ga.mean},
                              {median, row.ga.median}, number(row.ga.best), number(row.ga.worst),
                              keyed(ci, row.gaCiLow), number(row.gaSuccess), number(row.hybrid.mean),
                              number(row.hybridSuccess), number(row.timeMean), keyed(a12, row.a12 ? *row.a12 : NAN)});
        }
        t.groups.push_back(std::move(g));
    }
    return t;
}

std::string reportText(const Report& r, ReportFormat format, bool perInstance)
{
    Writer w(format);
    // An alias of the Writer's buffer, so text appended here directly lands in sequence with what
    // the Writer's methods add.
    std::string& out = w.out();
    const std::string title = "Eksperyment: " + shownText(r.experiment.name);
    // The body depends on these packages: booktabs for the table rules and graphicx for the
    // scaling box. Plain text gets no title at this point, since its first paragraph begins with
    // it.
    if (format == ReportFormat::Latex)
        out += "\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\usepackage[T1]{fontenc}\n"
               "\\usepackage{lmodern}\n\\usepackage{booktabs}\n\\usepackage{graphicx}\n"
               "\\usepackage[margin=15mm,landscape]{geometry}\n\\setlength{\\parindent}{0pt}\n"
               "\\setlength{\\parskip}{0.5ex}\n\\begin{document}\n\\section*{" + Writer::latex(title) + "}\n";
    else if (format == ReportFormat::Markdown)
        out += "# " + Writer::markdown(title) + "\n\n";
    std::string ns;
    for (int n : r.ns) ns += (ns.empty() ? "" : ", ") + std::to_string(n);
    const std::string head = (format == ReportFormat::Text ? title + " (" : std::string("Ziarno ")) +
                             (format == ReportFormat::Text ? "ziarno " : "") + std::to_string(r.experiment.masterSeed) +
                             ", " + countText(r.experiment.replications, "powtórzenie", "powtórzenia", "powtórzeń") +
                             (format == ReportFormat::Text ? ")" : ".");
    w.paragraph(head);
    w.paragraph("Instancje: " + std::to_string(r.instances) + " (n = " + ns + "), przebiegi: " + std::to_string(r.runs) +
                " z " + std::to_string(r.expectedRuns) + ".");
    if (r.instancesWithoutOptimum)
        w.paragraph("Uwaga: " +
                    countText(static_cast<long long>(r.instancesWithoutOptimum), "instancja", "instancje", "instancji") +
                    " bez optimum; ich przebiegi pominięto.");
    w.paragraph("RPD = 100·(Cmax − C*)/C* najlepszego osobnika algorytmu genetycznego albo kolejności rozwiązywacza; "
                "hybryda: po zamianach par (tylko algorytm genetyczny); trafienia: udział przebiegów, które osiągnęły C*; "
                "95 % PU: przedział ufności średniej (bootstrap percentylowy, 10 000 powtórzeń); Â12: "
                "prawdopodobieństwo, że przebieg najlepszej konfiguracji ma niższe RPD niż przebieg tej. "
                "Liczby mają trzy cyfry znaczące; " +
                std::string(format == ReportFormat::Text ? "*" : "wytłuszczenie") +
                " oznacza najlepszą wartość kolumny w grupie.");

    const Table t = configurationTable(r);
    w.heading("Konfiguracje");
    w.table(t);
    // A plain text table ends without a blank line, unlike the other two formats, so the line
    // break at the start makes one here.
    w.paragraph(format == ReportFormat::Text ? "\nParametry:" : "Parametry:");
    std::vector<std::string> described;
    // Only the row over every n has a rank, so this test picks one row for each configuration;
    // without it the parameters would be listed again for each n.
    for (const auto& row : r.rows)
        if (row.rank) described.push_back(row.config + ": " + configurationText(row.parameters));
    w.list(described);

    // Runs that are not ok, and claims that are not the order's value.
    std::vector<std::string> problems;
    // A mismatch is an ok run with a wrong claim, so it stands after the total, apart from the
    // three counts of runs that are not ok.
    for (const auto& row : r.rows)
        if (row.rank && row.failed + row.timeout + row.invalid + row.mismatch > 0)
            problems.push_back(row.config + ": nieudane " + std::to_string(row.failed) + ", przekroczony czas " +
                               std::to_string(row.timeout) + ", błędna odpowiedź " + std::to_string(row.invalid) +
                               " z " + std::to_string(row.allRuns) + "; niezgodne cmax " + std::to_string(row.mismatch));
    if (!problems.empty()) {
        w.heading("Przebiegi, które nie są ok");
        w.list(problems);
        if (r.worstRanked)
            w.paragraph("Konfiguracja z przebiegiem, który nie jest ok, dostaje na tej instancji najgorszą rangę (" +
                        countText(static_cast<long long>(r.worstRanked), "instancja", "instancje", "instancji") + ").");
    }

    // The ranking and the tests.
    w.heading("Ranking i testy (" + countText(static_cast<long long>(r.blocks), "instancja", "instancje", "instancji") +
              " jako bloki; wartość: średnie RPD na instancji)");
    // Pointers into r.rows, which stay valid because the report is not changed here. Each one has
    // a rank, so the comparison below can dereference it without a test.
    std::vector<const ConfigRow*> ranked;
    for (const auto& row : r.rows)
        if (row.rank) ranked.push_back(&row);
    std::sort(ranked.begin(), ranked.end(), [](auto* a, auto* b) { return *a->rank < *b->rank; });
    Table rt;
    rt.columns = {{"ranga", 0},        {"konfiguracja", 0, false}, {"średnia ranga", -1}, {"średnie RPD", -1},
                  {"Wilcoxon p", 0},   {"p (Holm)", 0},            {"Â12", 0},            {"wielkość", 0, false}};
    Group rg;
    // Only the mean rank and the mean RPD keep their numbers and can be marked. The p values and
    // Â12 are passed as plain text, with a dash where a row has no p value.
    for (const auto* row : ranked)
        rg.rows.push_back({text(std::to_string(*row->rank)), text(row->config),
                           row->meanRank ? number(*row->meanRank) : text("NA"), number(row->ga.mean),
                           text(row->wilcoxonP ? significant(*row->wilcoxonP) : "–"),
                           text(row->wilcoxonHolm ? significant(*row->wilcoxonHolm) : "–"),
                           text(row->a12 ? significant(*row->a12) : "NA"), text(row->a12 ? row->a12Magnitude : "NA")});
    rt.groups.push_back(std::move(rg));
    w.table(rt);
    if (!r.best.empty()) w.paragraph("Najlepsza konfiguracja: " + r.best + " – " + r.bestReason + ".");
    // Friedman's statistic has one degree of freedom fewer than there are configurations: four
    // ranked ones give df = 3.
    const int df = static_cast<int>(ranked.size()) - 1;
    if (r.friedman.defined) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Friedman chi2 = %.6f, df = %d, p = %s", r.friedman.statistic, df,
                      pText(r.friedman.p).c_str());
        w.verbatim(buf);
    } else {
        w.verbatim("Friedman chi2 = NA, df = " + std::to_string(df) +
                   ", p = NA (za mało danych albo wszystkie wartości równe)");
    }
    if (r.nemenyi.defined) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Nemenyi CD = %.6f, alpha = 0.05, k = %d, N = %zu", r.nemenyi.cd, r.nemenyi.k,
                      r.nemenyi.blocks);
        w.verbatim(buf);
        std::snprintf(buf, sizeof buf, "(przy alpha = 0.10: CD = %.6f; q_alpha = %.6f)", r.nemenyi.cd10,
                      r.nemenyi.qAlpha);
        w.paragraph(buf);
        // The pairs: a matrix while it stays readable, else the pairs that differ.
        const std::size_t k = r.configurations.size();
        // The matrix has one column more than there are configurations, so at most 13. The p
        // values are indexed in the order of r.configurations, not in that of the ranking above.
        if (k <= 12) {
            Table pt;
            pt.columns.push_back({"p Nemenyiego", 0, false});
            for (const auto& id : r.configurations) pt.columns.push_back({id, 0});
            Group pg;
            for (std::size_t a = 0; a < k; ++a) {
                std::vector<Cell> rowCells{text(r.configurations[a])};
                for (std::size_t b = 0; b < k; ++b)
                    rowCells.push_back(text(a == b ? "–" : significant(r.nemenyi.p[a][b])));
                pg.rows.push_back(std::move(rowCells));
            }
            pt.groups.push_back(std::move(pg));
            w.table(pt);
        }
        // This list is written whether or not the matrix was. It takes each pair once, with a
        // before b, and a difference exactly equal to CD counts: mean ranks 1.5 and 3.5 with CD 2
        // are listed.
        std::vector<std::string> differ;
        for (std::size_t a = 0; a < k; ++a)
            for (std::size_t b = a + 1; b < k; ++b)
                if (std::fabs(r.meanRanks[a] - r.meanRanks[b]) >= r.nemenyi.cd)
                    differ.push_back(r.configurations[a] + " i " + r.configurations[b] + ": |ΔR| = " +
                                     significant(std::fabs(r.meanRanks[a] - r.meanRanks[b])) +
                                     ", p = " + significant(r.nemenyi.p[a][b]));
        if (differ.empty()) {
            w.paragraph("Żadna para konfiguracji nie różni się w teście Nemenyiego przy alpha = 0.05.");
        } else {
            w.paragraph("Pary, których średnie rangi różnią się co najmniej o CD (alpha = 0.05):");
            w.list(differ);
        }
    }
    // The explanation of the two Wilcoxon columns is left out when they hold nothing but dashes.
    bool anyWilcoxon = false;
    for (const auto* row : ranked) anyWilcoxon = anyWilcoxon || row->wilcoxonP.has_value();
    if (anyWilcoxon)
        w.paragraph("Test Wilcoxona (rangowanych znaków) konfiguracji " + r.best +
                    " przeciw każdej innej na tych samych wartościach, p skorygowane metodą Holma: kolumny „Wilcoxon p” "
                    "i „p (Holm)” rankingu.");
    if (!r.smallSampleWarning.empty()) w.paragraph("Uwaga: " + r.smallSampleWarning);

    if (!r.skipped.empty()) {
        w.heading("Kombinacje siatki pominięte (infeasible = \"skip\")");
        std::vector<std::string> items;
        for (const auto& s : r.skipped) items.push_back(s.parameters + ": " + s.rule);
        w.list(items);
    }

    if (perInstance) {
        w.heading("Średnie RPD na instancjach");
        Table it;
        it.columns.push_back({"instancja", 0, false});
        for (const auto& id : r.configurations) it.columns.push_back({id, -1});
        Group ig;
        for (std::size_t i = 0; i < r.instanceIds.size(); ++i) {
            std::vector<Cell> rowCells{text(r.instanceIds[i])};
            for (std::size_t c = 0; c < r.configurations.size(); ++c) {
                // Looked up with find, because a configuration that did not run on the instance
                // has no entry. That case becomes NaN and prints as "NA", while infinity, a run
                // that was not ok, prints as "nie ok" with a NaN value, so neither can be marked.
                const auto found = r.perInstance[i].find(c);
                const double v = found == r.perInstance[i].end() ? NAN : found->second;
                rowCells.push_back(std::isinf(v) ? Cell{"nie ok", NAN} : number(v));
            }
            ig.rows.push_back(std::move(rowCells));
        }
        it.groups.push_back(std::move(ig));
        // Instances differ in difficulty, so the comparison is between configurations on the same
        // instance. It must be set before the table is written, because the marks are computed in
        // that call.
        it.bestPerRow = true;
        w.table(it);
    }
    // Closes the document that the preamble opened, so nothing may be appended after it.
    if (format == ReportFormat::Latex) out += "\\end{document}\n";
    return out;
}

}  // namespace learnsched::lab
