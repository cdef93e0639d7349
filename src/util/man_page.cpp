/*
 * Builds a manual page as one growing string of roff and writes it to disk. The ManPage methods
 * append macros and text to out_, so the page follows the order of the calls, after the title line
 * from the constructor. Text passes through roffText, except what raw appends. helpText reads a
 * whole help text line by line and turns it into paragraph and item calls; writeManPage saves the
 * result.
 */
#include "util/man_page.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace util {

namespace {

// The views point into text and last only as long as it does. A final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// An option in bold and its value in italics ("--scale N", "--content=SRC");
// a placeholder ("OUT.gif", "DATAFILE CHUNK") in italics; anything else bold.
std::string tagRoff(std::string_view tag) {
    if (tag.size() > 1 && tag[0] == '-') {
        size_t split = tag.find_first_of(" =");
        if (split == std::string_view::npos) return "\\fB" + roffText(tag) + "\\fR";
        // An equals sign stays in the bold part, while a space goes with the value: --content=SRC
        // splits before the S.
        size_t valueAt = tag[split] == '=' ? split + 1 : split;
        return "\\fB" + roffText(tag.substr(0, valueAt)) + "\\fR" + "\\fI" + roffText(tag.substr(valueAt)) + "\\fR";
    }
    // The tag must have at least one character, since tag[0] is read; the cast keeps negative
    // values away from isupper.
    bool placeholder = std::isupper(static_cast<unsigned char>(tag[0])) != 0;
    return (placeholder ? "\\fI" : "\\fB") + roffText(tag) + "\\fR";
}

}  // namespace

std::string roffText(std::string_view text) {
    std::string out;
    // The start of each call's text counts as a line start, even where the caller puts it later in
    // a line; \& prints nothing.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

ManPage::ManPage(const std::string& name, int section, const std::string& source, const std::string& manual) {
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The empty quotes hold the place of the date, which keeps source and manual in their own
    // fields.
    out_ = ".TH " + roffText(upper) + " " + std::to_string(section) + " \"\" \"" + roffText(source) + "\" \"" +
           roffText(manual) + "\"\n";
}

void ManPage::section(const std::string& title) { out_ += ".SH " + roffText(title) + "\n"; }

void ManPage::subsection(const std::string& title) { out_ += ".SS " + roffText(title) + "\n"; }

void ManPage::paragraph(std::string_view text) {
    out_ += ".PP\n";
    // A leading space would make roff break the line, so each line is trimmed.
    for (std::string_view l : lines(text)) out_ += roffText(trimmed(l)) + "\n";
}

void ManPage::item(std::string_view tag, std::string_view text, bool bold) {
    out_ += ".TP\n" + (bold ? "\\fB" + roffText(tag) + "\\fR" : tagRoff(tag)) + "\n";
    std::vector<std::string_view> ls = lines(text);
    if (ls.empty()) return;
    // Further lines that start with a space are a table, kept as they stand;
    // the others go on filling the paragraph.
    bool table = false;
    for (size_t i = 0; i < ls.size(); ++i) {
        bool row = i > 0 && !ls[i].empty() && ls[i][0] == ' ';
        if (row != table) out_ += row ? ".nf\n" : ".fi\n";
        table = row;
        out_ += roffText(row ? ls[i] : trimmed(ls[i])) + "\n";
    }
    // A table that runs to the last line is closed here, or the text after the item would stay
    // unfilled.
    if (table) out_ += ".fi\n";
}

void ManPage::synopsis(std::string_view command, std::string_view arguments) {
    // .B covers its whole line, so the arguments go on the next one.
    out_ += ".PP\n.B " + roffText(command) + "\n";
    if (!arguments.empty()) out_ += roffText(arguments) + "\n";
}

// Nothing is escaped and no newline is added, so the caller ends its own lines.
void ManPage::raw(std::string_view roff) { out_ += roff; }

void ManPage::helpText(std::string_view text) {
    std::vector<std::string_view> ls = lines(text);
    std::string paragraph, tag, itemText;
    bool inItem = false;
    // Writes out the open item or the collected paragraph. tag and itemText are left as they are,
    // since the next item overwrites them.
    auto flush = [&] {
        if (inItem) {
            item(tag, itemText);
            inItem = false;
        } else if (!paragraph.empty()) {
            this->paragraph(paragraph);
        }
        paragraph.clear();
    };
    bool usage = false;
    for (std::string_view l : ls) {
        size_t indent = indentOf(l);
        std::string_view body = l.substr(indent);
        if (l.rfind("Usage:", 0) == 0) {
            usage = true;
            continue;
        }
        // The further lines of a usage line ("       lumorix-studio listen ...").
        if (usage && indent > 2) continue;
        usage = false;
        if (body.empty()) {
            flush();
            continue;
        }
        if (indent == 2) {
            flush();
            // The tag ends where two spaces do (or the line does).
            size_t gap = body.find("  ");
            tag = std::string(body.substr(0, gap));
            itemText = gap == std::string_view::npos ? std::string() : std::string(trimmed(body.substr(gap)));
            inItem = true;
            continue;
        }
        if (inItem && indent > 2) {
            // Joined by spaces into a single line, so item sees no table rows here.
            if (!itemText.empty()) itemText += ' ';
            itemText += trimmed(body);
            continue;
        }
        // A paragraph of its own for what a command ends with.
        if (inItem || body.rfind("Exit status:", 0) == 0) flush();
        paragraph += body;
        paragraph += '\n';
    }
    // Writes what is still open when the text ends without a blank line.
    flush();
}

bool writeManPage(const ManPage& page, const std::string& path) {
    std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << page.str();
    // Closing first flushes the buffer, so a late write error shows in out before the rename.
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::cerr << "cannot write the manual page " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace util
