#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Project text: lines of tagged elements that look like XML but are not parsed as XML. An element is
// one line, "<name>value</name>", the value stored unescaped; a block is a line "<name>", content
// lines and a line "</name>". Searches are case-sensitive substring searches over bytes, anywhere in
// a line. Names are passed without brackets. No helper fails: absence shows as empty text, an empty
// output, false, or a boundary index.

// Lines without terminators, UTF-8, indexed from 0.
using TextLines = std::vector<std::string>;
// Lines looked at where they stand, such as a block's content inside a log.
using LineSpan = std::span<const std::string>;

// "<name>" and "</name>".
std::string OpeningTag(std::string_view name);
std::string ClosingTag(std::string_view name);

// "<name>" + value in decimal + "</name>".
std::string MakeIntElement(std::string_view name, int32_t value);

// "<name>" + value + "</name>", the value as "d.ddddddddddddddddde+ddd": 17 digits after the point and
// a three-digit exponent, whatever the locale. Infinities and NaN are written "inf", "-inf", "nan".
std::string MakeDoubleElement(std::string_view name, double value);

// "<name>" + text + "</name>", the text unchanged.
std::string MakeTextElement(std::string_view name, std::string_view text);

// Empties out, then fills it with "<name>", the lines and "</name>". out may be lines itself.
void WrapBlock(std::string_view name, const TextLines& lines, TextLines& out);

// The value on one line: from the end of the first "<name>" to the first "</name>" of the line; empty
// when there is no closing tag or it begins before the opening tag ends.
std::string GetElementTextInLine(std::string_view line, std::string_view name);

// The value on the first line holding "<name>" (so a block's opening line gives empty text); empty
// when no line holds it.
std::string GetElementText(const TextLines& lines, std::string_view name);
// The same, viewed in its line.
std::string_view ElementTextIn(LineSpan lines, std::string_view name);

// A record read for many names: Text(name) is what GetElementText gives, from a table of the lines'
// elements made in one pass. The table answers only where it is exact: every line holds no "<", or
// only a closing tag's at its start, or is "<name>" followed by text holding no "<", or is one
// element "<name>value</name>" whose value holds no "<" (values are escaped). Any other record, and
// a name holding "<" or ">" or beginning with "/", is answered by scanning the lines. Views the
// lines: they must outlive it unchanged.
class RecordTable;
class RecordView {
public:
    struct Element {
        std::string_view name, value;
    };
    RecordView(const TextLines& lines) : RecordView(LineSpan(lines)) {}  // NOLINT: lines read as a record
    explicit RecordView(LineSpan lines);
    // The lines' table kept before: lines must be the lines it was made from, wherever they now stand.
    RecordView(LineSpan lines, const RecordTable& table);

    std::string_view Text(std::string_view name) const;
    LineSpan Lines() const { return lines_; }
    // True when the table is exact; then Elements() holds, in line order, the tag that begins each line
    // opening one (as GetTagName gives it) and the value GetElementTextInLine gives for that tag.
    bool Tabled() const { return tabled_; }
    const std::vector<Element>& Elements() const { return elements_; }

private:
    LineSpan lines_;
    std::vector<Element> elements_;
    bool tabled_ = true;
    // With no name twice in the table, a lookup starts after the last one found: a record is read in
    // about the order it was written.
    bool distinct_ = false;
    mutable size_t next_ = 0;
};

// A RecordView's table kept as places in the lines (line, offset, length) rather than views, so that it
// holds while the lines keep their text, even when the strings themselves move (a log's lines shift
// in memory as the log grows): the log keeps one for each block it has read.
class RecordTable {
public:
    RecordTable() = default;
    explicit RecordTable(LineSpan lines);
    size_t LineCount() const { return lineCount_; }

private:
    friend class RecordView;
    struct Place {
        size_t line, nameAt, nameSize, valueAt, valueSize;
    };
    std::vector<Place> places_;
    size_t lineCount_ = 0;
    bool tabled_ = true;
    bool distinct_ = false;
};

// Lines kept to be compared later, packed in one string, each after its byte count, so that keeping
// them costs one allocation rather than one a line.
class PackedLines {
public:
    PackedLines() = default;
    explicit PackedLines(LineSpan lines);
    size_t size() const { return count_; }
    // True when the lines are, one by one, the lines kept.
    bool Same(LineSpan lines) const;

private:
    std::string bytes_;
    size_t count_ = 0;
};

// Empties out, then appends in line order the value of every element whose name begins with the
// prefix ("OpdIdSrc" collects "OpdIdSrc1", "OpdIdSrc2", ...). out may be lines itself.
void CollectElementTexts(const TextLines& lines, std::string_view prefix, TextLines& out);

// True when, scanning from start, an opening tag is seen at or before the first line holding the
// closing tag. A negative start scans from 0.
bool HasElementBlock(const TextLines& lines, std::string_view name, int start);

// Appends the content of the first block of that name at or after start: the lines strictly between
// its opening and closing lines, or, for an element on one line, its value. Returns the index of the
// closing line (the last index when the block does not close); start - 1 when start is outside the
// lines; the last index when no opening tag follows. The scan knows no nesting.
int ExtractElementLines(const TextLines& lines, std::string_view name, int start, TextLines& out);

// Replaces out by the content lines of the first block of that name; empty when the block is
// incomplete or is an element on one line.
void ExtractBlockLines(LineSpan lines, std::string_view name, TextLines& out);

// Index of the first line holding text: forwards from start to the end (the line count when none),
// or backwards from start down to line 1 (0 when none; line 0 is never examined). A negative start
// gives 0.
int FindLineContaining(const TextLines& lines, std::string_view text, int start, bool backwards);

// The name of the tag that begins the line ("/Op" for "</Op>"); empty when the line does not begin
// with "<" or has no ">".
std::string GetTagName(std::string_view line);

// Numbers read from element values, in the C locale whatever the user's locale: leading blanks are
// skipped, then as much as forms a number is read; empty or non-numeric text gives 0. Any form the C
// library reads is accepted, for example an exponent of any width.
long ParseLongText(std::string_view text);
double ParseDoubleText(std::string_view text);

// User text (paths, comments) inside an element or as a line of a block: "<" becomes "&lt;", CR
// "&#13;", LF "&#10;", and "&" becomes "&amp;" only where it begins one of these four sequences, so
// the text can neither close a tag nor split a line, and text without them is written unchanged.
std::string EscapeElementText(std::string_view text);
// The inverse, in one left-to-right pass; any other "&" stays as it is.
std::string UnescapeElementText(std::string_view text);
