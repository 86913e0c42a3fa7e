/*
 * Builds, searches and decodes the tagged lines of project text. Writers assemble a line from a
 * name and a value; readers look for the exact opening tag as bytes and cut the value out as a
 * view, which the string-returning forms copy. For a record asked for many names, RecordView sorts
 * the lines once into name and value views, and RecordTable keeps that result as offsets so that a
 * view can be rebuilt after the strings move. The element functions neither escape nor unescape:
 * text that may hold "<" or line breaks has to pass through EscapeElementText before it is written
 * and UnescapeElementText after it is read.
 */
#include "operands/project_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <utility>

#include "operations/catalogue/project_vocabulary.h"
#include "platform/work_counters.h"

std::string OpeningTag(std::string_view name) {
    std::string tag;
    tag.reserve(name.size() + 2);
    tag.append(KeyTagOpen).append(name).append(KeyTagEnd);
    return tag;
}

std::string ClosingTag(std::string_view name) {
    std::string tag;
    tag.reserve(name.size() + 3);
    tag.append(KeyTagClose).append(name).append(KeyTagEnd);
    return tag;
}

namespace {

std::string Element(std::string_view name, std::string_view value) {
    std::string line;
    // Two names, the value and five bracket characters: "<Op>12</Op>" takes 2 * 2 + 2 + 5 = 11.
    line.reserve(2 * name.size() + value.size() + 5);
    line.append(KeyTagOpen).append(name).append(KeyTagEnd);
    line.append(value);
    line.append(KeyTagClose).append(name).append(KeyTagEnd);
    return line;
}

bool Holds(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

// Text between the first opening tag and the first closing tag of a line that holds both.
std::string_view ValueIn(std::string_view line, std::string_view open, std::string_view close) {
    const size_t at = line.find(open);
    // Searched from the start of the line, not from the opening tag: in "</a><a>1</a>" the closing
    // tag is found at 0, before value_at 7, and the value is empty although a complete element
    // follows.
    const size_t close_at = line.find(close);
    if (at == std::string_view::npos || close_at == std::string_view::npos) {
        return {};
    }
    const size_t value_at = at + open.size();
    if (close_at < value_at) {
        return {};
    }
    return line.substr(value_at, close_at - value_at);
}

std::string ValueBetween(std::string_view line, std::string_view open, std::string_view close) {
    return std::string(ValueIn(line, open, close));
}

int LastIndex(const TextLines& lines) {
    return static_cast<int>(lines.size()) - 1;
}

// The C locale as an object, for the _l conversions: reading never depends on the user's locale.
locale_t CLocale() {
    // Made once, at the first call, even when threads meet here, and kept until the process ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string MakeIntElement(std::string_view name, int32_t value) {
    // The longest int32_t, "-2147483648", has 11 characters, so to_chars cannot run out of room
    // and its error code needs no test. It writes no terminator; the length comes from result.ptr.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Element(name, std::string_view(digits, result.ptr - digits));
}

std::string MakeDoubleElement(std::string_view name, double value) {
    // to_chars ignores the locale; its exponent has at least two digits, the files carry three.
    char text[48];
    // At most 25 characters: sign, digit, point, 17 digits, "e", exponent sign and three exponent
    // digits. The 18 significant digits are more than the 17 that bring a double back exactly.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    std::string number(text, result.ptr);
    const size_t e = number.find('e');
    // e + 2 steps over the "e" and the exponent sign. For 1.5 the text ends in "e+00", so one zero
    // goes in to give "e+000"; 1e-300 has its three digits already. "inf" and "nan" hold no "e"
    // and pass unchanged.
    if (e != std::string::npos && e + 2 <= number.size()) {
        const size_t exponent_digits = number.size() - (e + 2);
        if (exponent_digits < 3) {
            number.insert(e + 2, 3 - exponent_digits, '0');
        }
    }
    return Element(name, number);
}

std::string MakeTextElement(std::string_view name, std::string_view text) {
    return Element(name, text);
}

void WrapBlock(std::string_view name, const TextLines& lines, TextLines& out) {
    // Completed before out is touched: clearing out first would lose the lines when both are the
    // same vector.
    TextLines block;
    block.reserve(lines.size() + 2);
    block.push_back(OpeningTag(name));
    block.insert(block.end(), lines.begin(), lines.end());
    block.push_back(ClosingTag(name));
    out = std::move(block);
}

std::string GetElementTextInLine(std::string_view line, std::string_view name) {
    return ValueBetween(line, OpeningTag(name), ClosingTag(name));
}

std::string GetElementText(const TextLines& lines, std::string_view name) {
    return std::string(ElementTextIn(lines, name));
}

std::string_view ElementTextIn(LineSpan lines, std::string_view name) {
    const std::string open = OpeningTag(name);
    for (const std::string& line : lines) {
        if (Holds(line, open)) {
            // The first line holding the opening tag decides, even when its value is empty; later
            // lines with the same tag are not tried. RecordView::Text has to keep to this
            // first-match rule.
            return ValueIn(line, open, ClosingTag(name));
        }
    }
    return {};
}

namespace {

enum class LineKind { NoElement, Element, Odd };

// Where a line stands in a record's table: holding no "<name>" for any name the table answers, opening
// one element (with the value a scan would give), or neither.
LineKind Classify(std::string_view line, RecordView::Element& element) {
    const size_t first = line.find('<');
    if (first == std::string_view::npos) return LineKind::NoElement;
    // In "x<a>1</a>" a scan would find the element, but the table only knows tags at the start of
    // a line, so such a line rules the table out.
    if (first != 0) return LineKind::Odd;
    if (line.size() > 1 && line[1] == '/') {
        // A lone closing tag can match no name that TableAnswers lets through, as those do not
        // begin with "/". A second "<" might open an element, and the line is then left to the
        // scan.
        return line.find('<', 1) == std::string_view::npos ? LineKind::NoElement : LineKind::Odd;
    }
    const size_t tag_end = line.find('>', 1);
    if (tag_end == std::string_view::npos || tag_end == 1) return LineKind::Odd;
    const std::string_view name = line.substr(1, tag_end - 1);
    // In "<a<b>" a scan for "b" finds "<b>" inside the first tag, which an entry named "a<b" would
    // miss.
    if (name.find('<') != std::string_view::npos) return LineKind::Odd;
    const std::string_view rest = line.substr(tag_end + 1);
    const size_t close = rest.find('<');
    if (close == std::string_view::npos) {
        element = {name, {}};  // no closing tag: no value
        return LineKind::Element;
    }
    const std::string_view closing = rest.substr(close);
    // The closing tag must be exactly "</name>" and end the line. Testing the size first keeps
    // substr and back() within the text and turns away trailing characters: "<a>1</a>;" leaves 5
    // characters where 4 are expected.
    if (closing.size() != name.size() + 3 || !closing.starts_with(KeyTagClose) ||
        closing.substr(2, name.size()) != name || closing.back() != '>') {
        return LineKind::Odd;
    }
    element = {name, rest.substr(0, close)};
    return LineKind::Element;
}

// Names the table can be asked for: "<name>" then never matches inside another tag or a value.
bool TableAnswers(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    // A loop of its own: find_first_of asks memchr about each byte, several times the lookup's cost.
    for (const char c : name)
        if (c == '<' || c == '>') return false;
    return true;
}

}  // namespace

RecordView::RecordView(LineSpan lines) : lines_(lines) {
    elements_.reserve(lines.size());
    for (const std::string& line : lines) {
        Element element;
        const LineKind kind = Classify(line, element);
        if (kind == LineKind::Odd) {
            // One odd line gives up the table for the whole record, and Text then scans. The
            // elements gathered so far are dropped so that Elements() never shows part of a
            // record.
            tabled_ = false;
            elements_.clear();
            return;
        }
        if (kind == LineKind::Element) elements_.push_back(element);
    }
}

RecordView::RecordView(LineSpan lines, const RecordTable& table)
    : lines_(lines), tabled_(table.tabled_), distinct_(table.distinct_) {
    // Only the line count is compared here. The caller must know that the text is unchanged:
    // offsets applied to other text would cut out wrong names, or make substr throw when they lie
    // past the end of a line.
    if (!tabled_ || lines.size() != table.lineCount_) {
        // Not the lines it was made from: tabled afresh.
        *this = RecordView(lines);
        return;
    }
    elements_.reserve(table.places_.size());
    for (const RecordTable::Place& p : table.places_) {
        const std::string_view line = lines[p.line];
        // An element without a closing tag was kept with offset and size 0, which gives an empty
        // value, as a scan would.
        elements_.push_back({line.substr(p.nameAt, p.nameSize), line.substr(p.valueAt, p.valueSize)});
    }
}

std::string_view RecordView::Text(std::string_view name) const {
    if (!tabled_ || !TableAnswers(name)) return ElementTextIn(lines_, name);
    if (distinct_) {
        const size_t n = elements_.size();
        // k limits the search to n probes while i goes round from next_. With three elements and
        // next_ at 3, i wraps to 0 and elements 0, 1 and 2 are tried. Starting in the middle is
        // right only because no name occurs twice. next_ changes in this const method without a
        // lock, so a view serves one thread at a time.
        for (size_t k = 0, i = next_; k < n; ++k, ++i) {
            if (i == n) i = 0;
            if (elements_[i].name == name) {
                next_ = i + 1;
                return elements_[i].value;
            }
        }
        return {};
    }
    // Names may repeat here, so the search starts at the front and the first one wins.
    for (const Element& e : elements_) {
        if (e.name == name) return e.value;
    }
    return {};
}

RecordTable::RecordTable(LineSpan lines) : lineCount_(lines.size()) {
    const RecordView view(lines);
    tabled_ = view.Tabled();
    if (!tabled_) return;
    const std::vector<RecordView::Element>& elements = view.Elements();
    places_.reserve(elements.size());
    // Lines are matched to elements by address: the name view made by Classify starts one
    // character into its line, so data() + 1 identifies the line. Lines that gave no element are
    // stepped over.
    size_t line = 0;
    for (const RecordView::Element& e : elements) {
        // Each element begins a line of its own, in line order.
        while (lines[line].data() + 1 != e.name.data()) ++line;
        const char* at = lines[line].data();
        // For "<Op>12</Op>" the place is nameAt 1, nameSize 2, valueAt 4, valueSize 2. A value
        // without a closing tag has a null pointer, from which no offset can be taken, hence the
        // 0.
        places_.push_back({line, size_t(e.name.data() - at), e.name.size(),
                           e.value.data() ? size_t(e.value.data() - at) : 0, e.value.size()});
        ++line;
    }
    // Compares every pair until a repeat is found, a cost paid once for the table and then copied
    // into each view built from it. A view built from lines alone stays undistinct and searches
    // from the front.
    distinct_ = true;
    for (size_t i = 0; i < elements.size() && distinct_; ++i)
        for (size_t j = i + 1; j < elements.size(); ++j)
            if (elements[i].name == elements[j].name) {
                distinct_ = false;
                break;
            }
}

PackedLines::PackedLines(LineSpan lines) : count_(lines.size()) {
    size_t total = 0;
    for (const std::string& line : lines) total += sizeof(uint64_t) + line.size();
    bytes_.reserve(total);
    for (const std::string& line : lines) {
        const uint64_t n = line.size();
        // The byte count keeps line boundaries apart: {"ab", "c"} and {"a", "bc"} would otherwise
        // pack to the same bytes.
        bytes_.append(reinterpret_cast<const char*>(&n), sizeof n);
        bytes_.append(line);
    }
}

bool PackedLines::Same(LineSpan lines) const {
    // With equal counts, and each length checked before moving on, at never passes the end of the
    // kept bytes.
    if (lines.size() != count_) return false;
    size_t at = 0;
    for (const std::string& line : lines) {
        uint64_t n = 0;
        // A count can stand at any offset, so it is copied out rather than read through a uint64_t
        // pointer, which needs alignment.
        std::memcpy(&n, bytes_.data() + at, sizeof n);
        at += sizeof n;
        if (n != line.size() || std::string_view(bytes_).substr(at, n) != line) return false;
        at += n;
    }
    return true;
}

void CollectElementTexts(const TextLines& lines, std::string_view prefix, TextLines& out) {
    std::string open_prefix(KeyTagOpen);
    open_prefix.append(prefix);
    std::string close_prefix(KeyTagClose);
    close_prefix.append(prefix);

    TextLines values;
    for (const std::string& line : lines) {
        const size_t at = line.find(open_prefix);
        if (at == std::string::npos) {
            continue;
        }
        const size_t tag_end = line.find(KeyTagEnd, at);
        const size_t close_at = line.find(close_prefix);
        // Both tags must be complete, but their names are not compared beyond the prefix: with
        // prefix "A", "<A1>x</A2>" gives "x".
        if (tag_end == std::string::npos || close_at == std::string::npos ||
            line.find(KeyTagEnd, close_at + close_prefix.size()) == std::string::npos) {
            continue;
        }
        const size_t value_at = tag_end + 1;
        // A closing tag that comes before the opening one still adds an entry, an empty one,
        // whereas an incomplete element adds none.
        values.push_back(close_at < value_at ? std::string() : line.substr(value_at, close_at - value_at));
    }
    out = std::move(values);
}

bool HasElementBlock(const TextLines& lines, std::string_view name, int start) {
    const std::string open = OpeningTag(name);
    const std::string close = ClosingTag(name);
    bool opened = false;
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < lines.size(); ++i) {
        // The opening tag is tested before the closing one, so an element on one line counts as a
        // block. A closing tag met first ends the scan with false, even if a whole block follows.
        opened = opened || Holds(lines[i], open);
        if (Holds(lines[i], close)) {
            return opened;
        }
    }
    return false;
}

int ExtractElementLines(const TextLines& lines, std::string_view name, int start, TextLines& out) {
    const int count = static_cast<int>(lines.size());
    if (start < 0 || start >= count) {
        // out is left as it was, and a caller that goes on from the result plus one is back at
        // start.
        return start - 1;
    }
    const std::string open = OpeningTag(name);
    const std::string close = ClosingTag(name);
    int first = start;
    while (first < count && !Holds(lines[first], open)) {
        ++first;
    }
    if (first == count) {
        return LastIndex(lines);
    }
    if (Holds(lines[first], close)) {
        out.push_back(ValueBetween(lines[first], open, close));
        return first;
    }
    // Gathered apart so that out may be lines itself.
    TextLines content;
    int last = first + 1;
    while (last < count && !Holds(lines[last], close)) {
        content.push_back(lines[last]);
        ++last;
    }
    ozo::CountWork(ozo::Work().linesRead, content.size());
    // The strings are moved, so each content line is copied once only. An unclosed block still
    // hands over everything up to the end.
    out.insert(out.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
    // The last index can mean a block closed on the last line, an unclosed block or no block at
    // all; the result alone does not tell them apart.
    return last < count ? last : LastIndex(lines);
}

void ExtractBlockLines(LineSpan lines, std::string_view name, TextLines& out) {
    const std::string open = OpeningTag(name);
    const std::string close = ClosingTag(name);
    size_t first = 0;
    while (first < lines.size() && !Holds(lines[first], open)) {
        ++first;
    }
    // Without an opening tag first is lines.size() and last one more, so the single test below
    // covers both missing tags.
    size_t last = first + 1;
    while (last < lines.size() && !Holds(lines[last], close)) {
        ++last;
    }
    if (last >= lines.size()) {
        out.clear();
        return;
    }
    // lines may view the strings of out, so the content is copied before out is replaced.
    TextLines content(lines.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                      lines.begin() + static_cast<std::ptrdiff_t>(last));
    out = std::move(content);
}

int FindLineContaining(const TextLines& lines, std::string_view text, int start, bool backwards) {
    if (start < 0) {
        return 0;
    }
    const int count = static_cast<int>(lines.size());
    if (backwards) {
        // A start past the end begins at the last line rather than outside the lines.
        for (int i = start < count ? start : count - 1; i >= 1; --i) {
            if (Holds(lines[i], text)) {
                return i;
            }
        }
        return 0;
    }
    for (int i = start; i < count; ++i) {
        if (Holds(lines[i], text)) {
            return i;
        }
    }
    // Also the answer for a start past the end, which examines no line.
    return count;
}

std::string GetTagName(std::string_view line) {
    if (!line.starts_with(KeyTagOpen)) {
        return {};
    }
    const size_t tag_end = line.find(KeyTagEnd);
    if (tag_end == std::string_view::npos) {
        return {};
    }
    // Taken from 1, so a closing tag keeps its slash; "<>" gives the same empty text as no tag.
    return std::string(line.substr(1, tag_end - 1));
}

long ParseLongText(std::string_view text) {
    // strtol needs a terminator that a view lacks: a view of the first two characters of "123"
    // would otherwise be read as 123.
    const std::string terminated(text);
    // A number outside the range of long comes back as LONG_MIN or LONG_MAX, with no other sign to
    // the caller.
    return strtol_l(terminated.c_str(), nullptr, 10, CLocale());
}

double ParseDoubleText(std::string_view text) {
    const std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, CLocale());
}

namespace {

struct EscapePair {
    std::string_view coded;
    char plain;
};
// No coded form begins another, so at most one matches at a position and their order does not
// matter.
constexpr EscapePair kEscapes[] = {{"&lt;", '<'}, {"&#13;", '\r'}, {"&#10;", '\n'}, {"&amp;", '&'}};

// The escape sequence that begins text at i, or null.
const EscapePair* EscapeAt(std::string_view text, size_t i) {
    for (const EscapePair& e : kEscapes) {
        // substr stops at the end of the text, so a cut-off "&l" simply compares unequal; i itself
        // must not exceed the size.
        if (text.substr(i, e.coded.size()) == e.coded) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

std::string EscapeElementText(std::string_view text) {
    // A replay writes every step's paths and lists again: the plain runs between escapes are
    // copied whole.
    std::string out;
    out.reserve(text.size());
    // Start of the run not yet copied; everything before it is already in out.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '<' && c != '\r' && c != '\n' && c != '&') continue;
        // "&" is coded only where it would be read back as a sequence: "&lt;" becomes "&amp;lt;",
        // while "a & b" stays as it is.
        const char* coded = c == '<' ? "&lt;" : c == '\r' ? "&#13;" : c == '\n' ? "&#10;" : EscapeAt(text, i) ? "&amp;" : nullptr;
        if (!coded) continue;
        out.append(text, plain, i - plain);
        out += coded;
        plain = i + 1;
    }
    out.append(text, plain);
    return out;
}

std::string UnescapeElementText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t plain = 0;
    size_t i = text.find('&');
    while (i != std::string_view::npos) {
        const EscapePair* e = EscapeAt(text, i);
        if (!e) {
            // The unmatched "&" stays in the pending run, since plain does not move.
            i = text.find('&', i + 1);
            continue;
        }
        out.append(text, plain, i - plain);
        out += e->plain;
        // Going on after the sequence keeps decoded text from being decoded again: "&amp;lt;"
        // gives "&", then "lt;" is copied as plain text, and the result is "&lt;", not "<".
        plain = i + e->coded.size();
        i = text.find('&', plain);
    }
    out.append(text, plain);
    return out;
}
