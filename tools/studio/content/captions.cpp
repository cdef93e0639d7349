/*
 * Turns the written source of the show's texts into a ShowTexts, or returns nothing with a message
 * for the first error. The parser takes one line at a time: a heading opens a block, and the block
 * it opened decides how the lines after it are read. A scroller's pieces gather across lines and
 * become a caption line only when their block ends, so a block must be closed before the next
 * heading and once more at the end of the source. Missing blocks and the total size can be judged
 * only after the last line.
 */
#include "content/captions.h"

#include <sstream>
#include <string_view>

#include "content/text_source.h"
#include "formats/datafile_format.h"

namespace studio {

namespace {

constexpr std::string_view kBlanks = " \t";
// Wording for the range that inFont() tests; the two have to change together.
constexpr const char* kFontCharacters =
    "the space, the capitals A to Z, the digits and !\"#$%&'()*+,-./:;<=>?@ (codes 32 to 90)";

std::string_view trimFront(std::string_view s) {
    size_t i = s.find_first_not_of(kBlanks);
    return i == std::string_view::npos ? std::string_view{} : s.substr(i);
}

// The first word and what follows it.
std::string_view firstWord(std::string_view s, std::string_view& rest) {
    // "scene 3 rise" gives "scene" and leaves "3 rise". Only blanks end a word, so "rise#x" is one
    // word. A leading blank would give an empty word, hence callers pass trimmed text.
    size_t end = s.find_first_of(kBlanks);
    if (end == std::string_view::npos) end = s.size();
    rest = trimFront(s.substr(end));
    return s.substr(0, end);
}

// A character as a message shows it.
std::string shown(std::string_view text, size_t i) {
    // Unsigned, so that bytes above 127 do not turn negative and pass for control characters.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') return "a tab";
    if (c < 32 || c == 127) return "the control character " + std::to_string(c);
    std::string out = "\"";
    if (c < 128) {
        out.append(1, char(c)).append("\" (code ").append(std::to_string(c)).append(")");
        if (c >= 'a' && c <= 'z') out.append(", a lower-case letter");
        return out;
    }
    // A UTF-8 sequence whole, as the editor showed it.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80 && n < 4) ++n;
    // An É, two bytes in UTF-8, is shown as one character; a stray byte that starts no sequence is
    // shown alone.
    return out.append(text.substr(i, n)).append("\", a character outside ASCII");
}

// Holds the state of one parse and is used for one run() only, since nothing resets it. It keeps a
// reference to the caller's error string, which must outlive it.
class Parser {
public:
    Parser(const std::string& shownPath, std::string& error) : path_(shownPath), error_(error) {}

    std::optional<ShowTexts> run(const std::string& source);

private:
    enum class Block { none, scene, credits };

    // Returns false each time, so that a check can report and leave in one statement.
    bool fail(int line, const std::string& message) {
        error_ = path_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool line(std::string_view text);
    bool heading(std::string_view word, std::string_view rest);
    bool endBlock();
    // The text between bars at the start of `s`; after the closing bar only a
    // comment may follow.
    bool barText(std::string_view s, std::string& text);
    bool inFont(const std::string& text, const std::string& where);
    // Names the line about to be added, hence the + 1; it must be called before addCaptionLine().
    // The lines that a pause makes count too.
    std::string captionLineName() const {
        return "scene " + std::to_string(scene_ + 1) + ", caption line " +
               std::to_string(texts_.captions[scene_].lines.size() + 1);
    }
    bool addCaptionLine(std::string text, int row);

    std::string path_;
    std::string& error_;
    ShowTexts texts_;
    int lineNumber_ = 0;
    Block block_ = Block::none;
    int scene_ = 0;
    // Zero means that no such block has been seen, which works because source lines count from 1.
    int blockLine_[formats::kTextScenes + 1] = {};  // where each block began; the credits last
    std::string scroller_;
    // A short ending is noticed only at the next heading or at the end of the source, so the line
    // to blame is remembered here.
    int scrollerLastLine_ = 0;
};

bool Parser::barText(std::string_view s, std::string& text) {
    if (s.empty() || s[0] != '|')
        return fail(lineNumber_, "a text is written between bars, |LIKE THIS|, spaces and all");
    // The search starts past the opening bar. The next bar ends the text, so a text cannot contain
    // one, while a # between the bars is plain text: |A # B| # note gives "A # B". An empty || is
    // accepted as an empty text.
    size_t close = s.find('|', 1);
    if (close == std::string_view::npos) return fail(lineNumber_, "the text has no closing bar |");
    std::string_view after = trimFront(s.substr(close + 1));
    if (!after.empty() && after[0] != '#')
        return fail(lineNumber_, "after the closing bar of a text only a comment may follow, not \"" +
                                     std::string(after.substr(0, 20)) + "\"");
    text.assign(s.substr(1, close - 1));
    return true;
}

// Works byte by byte. Every character that passes is a single byte, so after this check
// text.size() is also the number of characters, which the length limits rely on.
bool Parser::inFont(const std::string& text, const std::string& where) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] < kFirstTextCharacter || text[i] > kLastTextCharacter)
            return fail(lineNumber_, where + " has " + shown(text, i) + ", which the font lacks; it has " +
                                         std::string(kFontCharacters));
    return true;
}

bool Parser::addCaptionLine(std::string text, int row) {
    std::vector<TextsLine>& lines = texts_.captions[scene_].lines;
    // Tested before the line is added, so the list never grows past the limit. A long pause can
    // reach it partway through its lines.
    if (lines.size() == formats::kMaxCaptionLines)
        return fail(lineNumber_, "scene " + std::to_string(scene_ + 1) + " has more than " +
                                     std::to_string(formats::kMaxCaptionLines) +
                                     " caption lines, which a caption holds");
    lines.push_back({std::move(text), row});
    return true;
}

// Only a scroller with text has anything left to finish. Other blocks stored their lines as they
// were read, and a scroll block without text leaves its caption with no lines.
bool Parser::endBlock() {
    if (block_ != Block::scene || texts_.captions[scene_].effect != CaptionEffect::scroll || scroller_.empty())
        return true;
    std::string where = "scene " + std::to_string(scene_ + 1) + ", the scroller";
    // For "HELLO" and three spaces the last letter is at 4, so 8 - 5 = 3. In a text of spaces
    // alone the search gives npos, and npos + 1 wraps to 0, so all of them count.
    size_t spaces = scroller_.size() - std::min(scroller_.size(), scroller_.find_last_not_of(' ') + 1);
    if (spaces < kScrollerEndingSpaces)
        return fail(scrollerLastLine_, where + " ends with " + std::to_string(spaces) +
                                           (spaces == 1 ? " space" : " spaces") + "; it needs " +
                                           std::to_string(kScrollerEndingSpaces) +
                                           " to carry its last words across the band");
    // Row 0 marks the scroller's line as having no row. The string is cleared after the move so
    // that the next scrolling scene starts empty.
    texts_.captions[scene_].lines.push_back({std::move(scroller_), 0});
    scroller_.clear();
    return true;
}

bool Parser::heading(std::string_view word, std::string_view rest) {
    // Must come first, while block_ and scene_ still describe the block that is ending.
    if (!endBlock()) return false;
    if (word == "credits") {
        // A reference into blockLine_, so the assignment below records the block itself.
        int& began = blockLine_[formats::kTextScenes];
        if (!rest.empty() && rest[0] != '#')
            return fail(lineNumber_, "the credits' heading is \"credits\" alone, not \"credits " +
                                         std::string(rest.substr(0, 20)) + "\"");
        if (began) return fail(lineNumber_, "the credits have a block already, at line " + std::to_string(began));
        began = lineNumber_;
        block_ = Block::credits;
        return true;
    }
    std::string_view effectWord;
    // From "3 rise # note" this takes "3", and the next call splits the remainder into "rise" and
    // "# note". There effectWord is both the input and the result.
    std::string_view number = firstWord(rest, effectWord);
    std::string_view tail;
    effectWord = firstWord(effectWord, tail);
    auto scene = parseInteger(std::string(number));
    if (!scene || *scene < 1 || *scene > formats::kTextScenes)
        return fail(lineNumber_,
                    "\"scene " + std::string(number.substr(0, 20)) + "\": the scenes are 1 to 8 (\"scene N EFFECT\")");
    int& sceneBegan = blockLine_[*scene - 1];
    if (sceneBegan)
        return fail(lineNumber_,
                    "scene " + std::to_string(*scene) + " has a block already, at line " + std::to_string(sceneBegan));
    // Left unset here because each branch below either sets it or returns.
    CaptionEffect effect;
    if (effectWord == "rise") effect = CaptionEffect::rise;
    else if (effectWord == "interlace") effect = CaptionEffect::interlace;
    else if (effectWord == "scroll") effect = CaptionEffect::scroll;
    else
        return fail(lineNumber_,
                    "scene " + std::to_string(*scene) +
                        (effectWord.empty() ? std::string(" names no effect")
                                            : " has the effect \"" + std::string(effectWord.substr(0, 20)) + "\"") +
                        "; the effects are rise, interlace and scroll");
    if (!tail.empty() && tail[0] != '#')
        return fail(lineNumber_, "after \"scene " + std::to_string(*scene) + " " + std::string(effectWord) +
                                     "\" only a comment may follow");
    // The state changes only when the whole heading has been accepted. Blocks may come in any
    // order, as each scene is stored under its own number.
    sceneBegan = lineNumber_;
    block_ = Block::scene;
    scene_ = *scene - 1;
    texts_.captions[scene_].effect = effect;
    return true;
}

bool Parser::line(std::string_view raw) {
    std::string_view s = trimFront(raw);
    if (s.empty() || s[0] == '#') return true;
    std::string_view rest;
    // A line that starts with a bar gets an empty word. That keeps a text such as |SCENE| from
    // being taken for a heading, and lets the code below tell a bare text from a keyword.
    std::string_view word = s[0] == '|' ? std::string_view{} : firstWord(s, rest);
    if (word == "scene" || word == "credits") return heading(word, rest);
    if (block_ == Block::none)
        return fail(lineNumber_, "a block starts with its heading, \"scene N EFFECT\" or \"credits\"");

    std::string text;
    if (block_ == Block::credits) {
        if (!word.empty()) return fail(lineNumber_, "a credits line is a text between bars, |LIKE THIS|");
        if (!barText(s, text)) return false;
        std::string where = "credits line " + std::to_string(texts_.credits.size() + 1);
        // The font is checked before the length, so that a character outside ASCII is named as
        // such and not counted as several.
        if (!inFont(text, where)) return false;
        if (text.size() > kRowCharacters)
            return fail(lineNumber_, where + " has " + std::to_string(text.size()) + " characters; a line holds " +
                                         std::to_string(kRowCharacters));
        if (texts_.credits.size() == formats::kMaxCreditsLines)
            return fail(lineNumber_,
                        "the credits hold at most " + std::to_string(formats::kMaxCreditsLines) + " lines");
        texts_.credits.push_back(std::move(text));
        return true;
    }

    const int scene = scene_ + 1;
    if (texts_.captions[scene_].effect == CaptionEffect::scroll) {
        if (!word.empty())
            return fail(lineNumber_, "scene " + std::to_string(scene) +
                                         " scrolls its caption: write the scroller's text between bars, |LIKE THIS| "
                                         "(no rows, no pauses)");
        if (!barText(s, text)) return false;
        std::string where = "scene " + std::to_string(scene) + ", the scroller";
        if (!inFont(text, where)) return false;
        // Pieces are joined with nothing between them: |HELLO | and then |WORLD| give "HELLO
        // WORLD". A space at a join has to be inside the bars.
        scroller_ += text;
        // Measured on the running total, so the message points to the line that crosses the limit.
        if (scroller_.size() > formats::kMaxTextCharacters)
            return fail(lineNumber_, where + " has " + std::to_string(scroller_.size()) +
                                         " characters by this line; a scroller holds " +
                                         std::to_string(formats::kMaxTextCharacters));
        scrollerLastLine_ = lineNumber_;
        return true;
    }

    const char* verb = texts_.captions[scene_].effect == CaptionEffect::rise ? "rises" : "interlaces";
    // With rows of 15 characters, "pause 32" becomes lines of 15, 15 and 2 spaces, and uses up
    // three of the scene's caption lines.
    if (word == "pause") {
        std::string_view tail;
        std::string_view count = firstWord(rest, tail);
        auto n = parseInteger(std::string(count));
        // The test for a missing number comes first, as *n may be read only when there is one.
        if (!n || *n < 1 || *n > 1000 || (!tail.empty() && tail[0] != '#'))
            return fail(lineNumber_, "\"pause " + std::string(count.substr(0, 20)) +
                                         "\": a pause is a number of letters' time, 1 to 1000 (0.4 s each)");
        // A pause is a line of spaces in row 1, which draws nothing; a row shows
        // at most 15 of them.
        for (int left = *n; left > 0; left -= int(kRowCharacters))
            if (!addCaptionLine(std::string(size_t(std::min(left, int(kRowCharacters))), ' '), 1)) return false;
        return true;
    }
    if (word != "row")
        return fail(lineNumber_, "scene " + std::to_string(scene) + " " + verb +
                                     " its caption: each line is \"row N |TEXT|\" or \"pause N\"");
    std::string_view afterRow;
    // "row 2 |HELLO|" gives "2" and "|HELLO|". The blank before the bar is needed: without it the
    // number and the text would be read as one word.
    std::string_view rowWord = firstWord(rest, afterRow);
    auto row = parseInteger(std::string(rowWord));
    std::string where = captionLineName();
    if (!row || *row < 1 || *row > kTextRows)
        return fail(lineNumber_, where + " is in row \"" + std::string(rowWord.substr(0, 20)) +
                                     "\"; the rows are 1 to " + std::to_string(kTextRows) + " from the top");
    // The order matters: barText() fills the text that inFont() then checks.
    if (!barText(afterRow, text) || !inFont(text, where)) return false;
    if (text.size() > kRowCharacters)
        return fail(lineNumber_, where + " has " + std::to_string(text.size()) + " characters; a row holds " +
                                     std::to_string(kRowCharacters));
    return addCaptionLine(std::move(text), *row);
}

std::optional<ShowTexts> Parser::run(const std::string& source) {
    std::istringstream in(source);
    std::string l;
    while (std::getline(in, l)) {
        ++lineNumber_;
        // getline() leaves the carriage return of a CRLF line ending, which would otherwise count
        // as text after the closing bar.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!line(l)) return std::nullopt;
    }
    // No heading follows the last block, so a scroller there would be lost without this call.
    if (!endBlock()) return std::nullopt;
    // Goes in scene order, so the lowest scene without a block is the one reported.
    for (int s = 0; s < formats::kTextScenes; ++s)
        if (!blockLine_[s]) {
            error_ = path_ + ": scene " + std::to_string(s + 1) + " has no block; each scene needs one (\"scene " +
                     std::to_string(s + 1) + " EFFECT\"), and the credits";
            return std::nullopt;
        }
    if (!blockLine_[formats::kTextScenes]) {
        error_ = path_ + ": the credits have no block (\"credits\")";
        return std::nullopt;
    }
    // The chunk is built here only to learn its size. The limits on single lines have been kept by
    // now, but the sum of all the texts has its own.
    size_t bytes = textsChunk(texts_).size();
    if (bytes > formats::kMaxChunkBytes) {
        error_ = path_ + ": the texts take " + std::to_string(bytes) + " bytes; the datafile's chunk holds " +
                 std::to_string(formats::kMaxChunkBytes);
        return std::nullopt;
    }
    return texts_;
}

}  // namespace

std::optional<ShowTexts> parseShowTexts(const std::string& source, const std::string& shownPath, std::string& error) {
    return Parser(shownPath, error).run(source);
}

std::optional<ShowTexts> readShowTexts(const std::string& path, const std::string& shownPath, std::string& error) {
    std::string source;
    if (!readTextFile(path, kMaxTextsBytes, source, error)) {
        // Why, as the reader says it ("... is a FIFO, not a file"), with the
        // file named as the other messages name it.
        if (size_t at = error.find(path); at != std::string::npos) error.replace(at, path.size(), shownPath);
        return std::nullopt;
    }
    return parseShowTexts(source, shownPath, error);
}

}  // namespace studio
