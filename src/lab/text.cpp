/*
 * Turns words, numbers and fields into text that other programs read back unchanged, and reverses
 * the shell form. One character test decides both when shellQuote leaves a word bare and what
 * shellSplit takes outside quotes, so the two stay in step. No function keeps state between calls.
 */
#include "lab/text.h"

#include <charconv>
#include <cmath>

namespace learnsched::lab {

namespace {

// Explicit ranges keep the locale out of it; bytes of non-ASCII characters fall outside them and
// force quotes.
bool safeInShell(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '/' || c == ':' || c == '=' || c == '@' || c == '%' || c == '+' || c == ',';
}

}  // namespace

std::string shellQuote(std::string_view word)
{
    // An empty word starts as not plain, since left bare it would vanish from the command.
    bool plain = !word.empty();
    for (const char c : word) plain = plain && safeInShell(c);
    if (plain) return std::string(word);
    std::string q = "'";
    for (const char c : word) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string shellJoin(const std::vector<std::string>& words)
{
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + shellQuote(words[i]);
    return s;
}

std::optional<std::vector<std::string>> shellSplit(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        // Exactly one blank separates words. A trailing blank leads to an empty bare word, refused
        // below.
        if (!words.empty()) {
            if (text[i] != ' ') return std::nullopt;
            ++i;
        }
        std::string w;
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (true) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] != '\'') {
                    w += text[i++];
                    continue;
                }
                // Either the end of the word or the '\'' of a quote in it.
                if (text.substr(i, 4) == "'\\''") {
                    // Four characters of text stand for one quote: 'it'\''s' gives it's.
                    w += '\'';
                    i += 4;
                    continue;
                }
                ++i;
                break;
            }
        } else {
            while (i < text.size() && text[i] != ' ') {
                if (!safeInShell(text[i])) return std::nullopt;
                w += text[i++];
            }
            if (w.empty()) return std::nullopt;
        }
        words.push_back(std::move(w));
    }
    // Only what shellJoin writes: a quoted word that needed no quotes, say,
    // is not such a text.
    if (shellJoin(words) != text) return std::nullopt;
    return words;
}

std::string exactText(double x)
{
    if (std::isnan(x)) return "NA";
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

std::string csvField(std::string_view field)
{
    bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    for (const char c : field) quote = quote || c == ',' || c == '"' || c == '\n' || c == '\r';
    if (!quote) return std::string(field);
    std::string q = "\"";
    for (const char c : field) {
        // A quote is written twice, so a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace learnsched::lab
