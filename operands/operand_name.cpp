/*
 * Builds names as chains of immutable nodes, each holding a suffix and a shared pointer to the
 * node before it. Constructors only link nodes; Text and Equals walk from the last suffix back to
 * the first. An empty name has no node, and no node has an empty suffix.
 */
#include "operands/operand_name.h"

#include <ostream>
#include <utility>
#include <vector>

struct OZO_Name::Node {
    // Members start in declaration order, so size must stay last: it reads prefix and suffix after
    // the parameters were moved into them.
    Node(std::shared_ptr<const Node> prefix, std::string suffix)
        : prefix(std::move(prefix)), suffix(std::move(suffix)), size((this->prefix ? this->prefix->size : 0) + this->suffix.size()) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // A chain thousands of nodes long would otherwise be freed by as deep a recursion: unlink the
    // nodes only this one holds one at a time.
    ~Node() {
        std::shared_ptr<const Node> next = std::move(prefix);
        while (next && next.use_count() == 1) next = std::move(next->prefix);
    }

    mutable std::shared_ptr<const Node> prefix;  // moved out only while the node is being freed
    const std::string suffix;
    const size_t size;  // of the whole text
};

OZO_Name::OZO_Name(std::string text) {
    if (!text.empty()) node_ = std::make_shared<const Node>(nullptr, std::move(text));
}

OZO_Name::OZO_Name(const OZO_Name& prefix, std::string suffix) {
    if (suffix.empty())
        node_ = prefix.node_;
    else
        node_ = std::make_shared<const Node>(prefix.node_, std::move(suffix));
}

// Compares nodes, not text: "abc" made in one piece does not extend "ab".
bool OZO_Name::Extends(const OZO_Name& prefix, std::string_view suffix) const {
    if (suffix.empty()) return node_ == prefix.node_;
    return node_ && node_->prefix == prefix.node_ && node_->suffix == suffix;
}

size_t OZO_Name::size() const { return node_ ? node_->size : 0; }

// Fills from the end: for "ab", "cd", "e" the writes go to 4, 2 and 0.
std::string OZO_Name::Text() const {
    std::string text(size(), '\0');
    size_t end = text.size();
    for (const Node* n = node_.get(); n; n = n->prefix.get()) {
        end -= n->suffix.size();
        text.replace(end, n->suffix.size(), n->suffix);
    }
    return text;
}

// Equal sizes keep end from running below zero.
bool OZO_Name::Equals(std::string_view text) const {
    if (text.size() != size()) return false;
    size_t end = text.size();
    for (const Node* n = node_.get(); n; n = n->prefix.get()) {
        end -= n->suffix.size();
        if (text.compare(end, n->suffix.size(), n->suffix) != 0) return false;
    }
    return true;
}

bool operator==(const OZO_Name& a, const OZO_Name& b) {
    if (a.node_ == b.node_) return true;
    return a.size() == b.size() && a.Equals(b.Text());
}

std::ostream& operator<<(std::ostream& out, const OZO_Name& name) { return out << name.Text(); }
