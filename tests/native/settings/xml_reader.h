// xml_reader.h - a small strict XML reader for the tests of generated XML (the policy templates):
// an XML declaration, comments, elements with attributes, character data and the five named and
// the numeric character references. Anything else (a doctype, CDATA, a processing instruction
// past the declaration, an unknown entity, a bare '<' or '&', a repeated attribute, an end tag
// that does not match, text outside the root) makes the document not well-formed: ReadXml then
// gives no root and the reason, with the byte offset where it was found.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // in document order, decoded
    std::vector<XmlElement> children;
    std::string text; // the character data directly inside, decoded, concatenated

    // The attribute's value, or null.
    const std::string* Attribute(const std::string& key) const
    {
        for (const auto& attribute : attributes)
            if (attribute.first == key)
                return &attribute.second;
        return nullptr;
    }
    std::string AttributeOr(const std::string& key, const std::string& otherwise = "") const
    {
        const std::string* value = Attribute(key);
        return value ? *value : otherwise;
    }
    // The children of that name, in order.
    std::vector<const XmlElement*> Children(const std::string& childName) const
    {
        std::vector<const XmlElement*> found;
        for (const XmlElement& child : children)
            if (child.name == childName)
                found.push_back(&child);
        return found;
    }
    // The first child of that name, or null.
    const XmlElement* Child(const std::string& childName) const
    {
        for (const XmlElement& child : children)
            if (child.name == childName)
                return &child;
        return nullptr;
    }
    // Calls `visit` on this element and every element below it, depth first.
    template <typename Visit>
    void ForEach(const Visit& visit) const
    {
        visit(*this);
        for (const XmlElement& child : children)
            child.ForEach(visit);
    }
};

struct XmlDocument {
    std::unique_ptr<XmlElement> root; // null when the text is not well-formed
    std::string error;                // why, when it is not
};

namespace xml_reader_detail {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    XmlDocument Read()
    {
        XmlDocument document;
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            at_ = 3;
        if (text_.compare(at_, 5, "<?xml") == 0) {
            const std::size_t end = text_.find("?>", at_);
            if (end == std::string::npos)
                return Fail("unterminated XML declaration");
            at_ = end + 2;
        }
        if (!SkipMisc())
            return Fail(error_);
        if (at_ >= text_.size() || text_[at_] != '<')
            return Fail("no root element");
        auto root = std::make_unique<XmlElement>();
        if (!ReadElement(*root))
            return Fail(error_);
        if (!SkipMisc())
            return Fail(error_);
        if (at_ != text_.size())
            return Fail("content after the root element");
        document.root = std::move(root);
        return document;
    }

private:
    XmlDocument Fail(const std::string& why)
    {
        XmlDocument document;
        document.error = why + " at byte " + std::to_string(at_);
        return document;
    }
    bool Error(const std::string& why)
    {
        error_ = why;
        return false;
    }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    void SkipSpace()
    {
        while (at_ < text_.size() && IsSpace(text_[at_]))
            ++at_;
    }
    // Whitespace and comments.
    bool SkipMisc()
    {
        for (;;) {
            SkipSpace();
            if (text_.compare(at_, 4, "<!--") != 0)
                return true;
            if (!SkipComment())
                return false;
        }
    }
    bool SkipComment()
    {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string::npos)
            return Error("unterminated comment");
        if (text_.find("--", at_ + 4) < end)
            return Error("\"--\" inside a comment");
        at_ = end + 3;
        return true;
    }
    bool ReadName(std::string& name)
    {
        if (at_ >= text_.size() || !IsNameStart(text_[at_]))
            return Error("a name expected");
        const std::size_t start = at_;
        while (at_ < text_.size() && IsNameChar(text_[at_]))
            ++at_;
        name = text_.substr(start, at_ - start);
        return true;
    }
    static void AppendUtf8(std::string& out, unsigned long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // A reference at at_ ('&'), appended decoded.
    bool ReadReference(std::string& out)
    {
        const std::size_t end = text_.find(';', at_);
        if (end == std::string::npos || end - at_ > 12)
            return Error("a bare '&'");
        const std::string name = text_.substr(at_ + 1, end - at_ - 1);
        static const std::pair<const char*, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& named : kNamed) {
            if (name == named.first) {
                out += named.second;
                known = true;
            }
        }
        if (!known) {
            const bool hex = name.size() > 2 && name[0] == '#' && name[1] == 'x';
            const std::string digits = name.size() > 1 && name[0] == '#' ? name.substr(hex ? 2 : 1) : "";
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                      std::string::npos)
                return Error("unknown entity &" + name + ";");
            const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return Error("a character reference to no character");
            AppendUtf8(out, code);
        }
        at_ = end + 1;
        return true;
    }
    bool ReadAttributeValue(std::string& value)
    {
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
            return Error("a quoted attribute value expected");
        const char quote = text_[at_++];
        while (at_ < text_.size() && text_[at_] != quote) {
            if (text_[at_] == '<')
                return Error("'<' in an attribute value");
            if (text_[at_] == '&') {
                if (!ReadReference(value))
                    return false;
                continue;
            }
            value += text_[at_++];
        }
        if (at_ >= text_.size())
            return Error("unterminated attribute value");
        ++at_;
        return true;
    }
    bool ReadElement(XmlElement& element)
    {
        ++at_; // '<'
        if (!ReadName(element.name))
            return false;
        for (;;) {
            const std::size_t before = at_;
            SkipSpace();
            if (at_ >= text_.size())
                return Error("unterminated start tag");
            if (text_.compare(at_, 2, "/>") == 0) {
                at_ += 2;
                return true;
            }
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            if (at_ == before)
                return Error("space expected between attributes");
            std::string key;
            if (!ReadName(key))
                return false;
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '=')
                return Error("'=' expected after " + key);
            ++at_;
            SkipSpace();
            std::string value;
            if (!ReadAttributeValue(value))
                return false;
            if (element.Attribute(key))
                return Error("attribute " + key + " repeated");
            element.attributes.emplace_back(key, value);
        }
        // Content up to the matching end tag.
        for (;;) {
            if (at_ >= text_.size())
                return Error("element " + element.name + " not closed");
            const char c = text_[at_];
            if (c == '&') {
                if (!ReadReference(element.text))
                    return false;
            } else if (c != '<') {
                if (c == '>' && at_ >= 2 && text_.compare(at_ - 2, 2, "]]") == 0)
                    return Error("\"]]>\" in character data");
                element.text += c;
                ++at_;
            } else if (text_.compare(at_, 4, "<!--") == 0) {
                if (!SkipComment())
                    return false;
            } else if (text_.compare(at_, 2, "</") == 0) {
                at_ += 2;
                std::string name;
                if (!ReadName(name))
                    return false;
                SkipSpace();
                if (name != element.name || at_ >= text_.size() || text_[at_] != '>')
                    return Error("end tag " + name + " does not close " + element.name);
                ++at_;
                return true;
            } else if (text_.compare(at_, 2, "<!") == 0 || text_.compare(at_, 2, "<?") == 0) {
                return Error("markup this reader does not take");
            } else {
                element.children.emplace_back();
                if (!ReadElement(element.children.back()))
                    return false;
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string error_;
};

} // namespace xml_reader_detail

inline XmlDocument ReadXml(const std::string& text) { return xml_reader_detail::Reader(text).Read(); }
