/*
 * Renders a command's syntax for its readers and words its errors. The texts come from the
 * constructor and the option rows from a derived class through shownOptions(). usageWords() is the
 * common source: usage() wraps its words for the terminal and manual() turns the same words into
 * roff, so the two agree. help() and usageError() both start from usage() for their synopsis. The
 * methods are const and keep no state between calls; help goes to standard output, errors to
 * standard error together with the status kUsage.
 */
#include "cli/command_syntax.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace studio::cli {

namespace {

// The column at which --help starts an option's or an argument's text, as
// lumorix's --help does.
constexpr size_t kHelpColumn = 25;
constexpr size_t kUsageWidth = 80;

// Whether `word` is one of the blank-separated words of `text`.
bool hasWord(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    for (std::string w; in >> w;)
        if (w == word) return true;
    return false;
}

// `words` after `head` and a blank, wrapped at kUsageWidth; further lines start
// under the first word.
std::string wrapped(const std::string& head, const std::vector<std::string>& words) {
    std::string out = head;
    size_t lineLength = head.size();
    for (size_t i = 0; i < words.size(); ++i) {
        // A line may be exactly kUsageWidth long: at 70 characters a word of 9 gives 80 and stays,
        // one of 10 gives 81 and moves down. The first word stays beside the head however long it
        // is, or the head would stand alone.
        if (i > 0 && lineLength + 1 + words[i].size() > kUsageWidth) {
            out += '\n';
            out.append(head.size(), ' ');
            lineLength = head.size();
        }
        out += ' ';
        out += words[i];
        lineLength += 1 + words[i].size();
    }
    out += '\n';
    return out;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The paragraphs of a text: its runs of lines between blank lines.
std::vector<std::string> paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            // Several blank lines in a row give no empty paragraph, and the last paragraph needs
            // no blank line after it.
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += line + "\n";
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

std::vector<std::string> CommandSyntax::optionalOptions() const {
    std::vector<std::string> out;
    // Both branches give a temporary string, a copy of the first form when there is one; binding
    // it to the reference keeps it alive until the function ends.
    const std::string& first = text_.forms.empty() ? std::string() : text_.forms.front();
    for (const ShownOption& o : shownOptions()) {
        // "--delay MS" is cut to "--delay"; for a flag find() gives npos and substr() keeps the
        // whole name.
        std::string optionName = o.name.substr(0, o.name.find(' '));
        if (optionName == "--help" || hasWord(first, optionName)) continue;
        // Option and value form one element, blank included, so wrapped() cannot part them at a
        // line end.
        out.push_back("[" + o.name + "]");
    }
    return out;
}

std::vector<std::string> CommandSyntax::usageWords(size_t form) const {
    std::vector<std::string> words;
    if (form == 0) words = optionalOptions();
    if (form < text_.forms.size())
        for (std::string& w : wordsOf(text_.forms[form])) words.push_back(std::move(w));
    return words;
}

// Never zero, so a command without forms still gets a usage line with its options.
size_t CommandSyntax::formCount() const { return std::max<size_t>(1, text_.forms.size()); }

std::string CommandSyntax::usage() const {
    const std::string command = std::string("lumorix-studio ") + name_;
    std::string out;
    for (size_t i = 0; i < formCount(); ++i)
        out += wrapped(i == 0 ? "Usage: " + command : "       " + command, usageWords(i));
    return out;
}

std::string CommandSyntax::help() const {
    std::string out = usage() + text_.description;
    if (!text_.operands.empty()) {
        out += "\nArguments:\n";
        for (const Operand& o : text_.operands) out += util::helpLine(o.name, o.help, kHelpColumn);
    }
    out += "\nOptions:\n";
    for (const ShownOption& o : shownOptions()) out += util::helpLine(o.name, o.help, kHelpColumn);
    // Description and notes are joined as they are, so each must bring its own final newline;
    // empty notes leave just the blank line before the exit status.
    out += "\n" + text_.notes + "Exit status: " + text_.exitStatus + kSignalHelp;
    return out;
}

void CommandSyntax::manual(util::ManPage& page) const {
    // Left-aligned, and "[--delay MS]" never broken across lines.
    for (size_t i = 0; i < formCount(); ++i) {
        std::string roff = ".PP\n.ad l\n.B " + util::roffText(std::string("lumorix-studio ") + name_) + "\n";
        std::string line;
        for (const std::string& w : usageWords(i)) {
            std::string word = util::roffText(w);
            // Runs after roffText(), which would otherwise see the added backslash. In "a b" the
            // blank at 1 becomes a backslash at 1 and a blank at 2; searching on from 3 (at + 2)
            // keeps the loop from finding that same blank for ever.
            for (size_t at = word.find(' '); at != std::string::npos; at = word.find(' ', at + 2))
                word.replace(at, 1, "\\ ");
            line += (line.empty() ? "" : " ") + word;
        }
        page.raw(roff + (line.empty() ? "" : line + "\n") + ".ad\n");
    }
    for (const std::string& p : paragraphs(text_.description)) page.paragraph(p);
    for (const Operand& o : text_.operands) page.item(o.name, o.help);
    manualOptions(page);
    for (const std::string& p : paragraphs(text_.notes)) page.paragraph(p);
    page.paragraph("Exit status: " + text_.exitStatus + kSignalHelp);
}

bool CommandSyntax::answersHelp(const Args& args) const {
    for (const std::string& a : args) {
        // After "--" a "--help" is an ordinary word, such as a file's name.
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::cout << help();
            return true;
        }
    }
    return false;
}

int CommandSyntax::usageError(const std::string& message) const {
    std::cerr << "lumorix-studio " << name_ << ": " << message << "\n"
              << usage() << "(lumorix-studio " << name_ << " --help tells more)\n";
    return kUsage;
}

int CommandSyntax::optionError(const std::string& message) const {
    // rfind() from position 0 tests the start of the message only. Messages of badValue() start
    // differently and get no pointer to --help, as they carry their own hint.
    bool unknown = message.rfind("unknown option", 0) == 0;
    std::cerr << "lumorix-studio " << name_ << ": " << message
              << (unknown ? std::string(" (see lumorix-studio ") + name_ + " --help)" : std::string()) << "\n";
    return kUsage;
}

// The result is false in every case, so that a setter can word its message and refuse the value in
// one return statement.
bool badValue(std::string& error, const std::string& option, const std::string& value, const std::string& hint) {
    error = "bad value for " + option + ": " + util::excerpt(value) + (hint.empty() ? "" : " (" + hint + ")");
    return false;
}

}  // namespace studio::cli
