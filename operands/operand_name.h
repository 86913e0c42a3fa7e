#pragma once
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

// An operand's name. A made operand's name is its source's name plus a few characters, so along a
// chain of n steps the names grow to O(n) characters and O(n^2) together. The name is kept as a
// shared, immutable prefix (the source's name as it was) and the operand's own suffix: making one
// costs the suffix only, and the text is produced only where it is read. Nodes never change once
// made, so a name copied or extended keeps the text it had, as a copied string would.
class OZO_Name {
public:
    OZO_Name() = default;
    OZO_Name(std::string text);  // NOLINT(google-explicit-constructor): names are assigned from text
    OZO_Name(const char* text) : OZO_Name(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    // prefix's text followed by suffix.
    OZO_Name(const OZO_Name& prefix, std::string suffix);

    // True when this name was made from that very prefix with that suffix.
    bool Extends(const OZO_Name& prefix, std::string_view suffix) const;
    std::string Text() const;
    operator std::string() const { return Text(); }  // NOLINT(google-explicit-constructor)
    size_t size() const;
    bool empty() const { return size() == 0; }

    friend bool operator==(const OZO_Name& a, const OZO_Name& b);
    friend bool operator==(const OZO_Name& a, const std::string& b) { return a.Equals(b); }
    friend bool operator==(const OZO_Name& a, const char* b) { return a.Equals(b); }
    friend std::ostream& operator<<(std::ostream& out, const OZO_Name& name);

private:
    struct Node;
    bool Equals(std::string_view text) const;

    std::shared_ptr<const Node> node_;
};
