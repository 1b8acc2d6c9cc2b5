/*
 * Rewrites a statement's text in one pass, turning each :name outside quotes and comments into ?
 * and recording the distinct names and the name each ? stands for. For an INSERT or REPLACE it
 * also marks the span of its top-level VALUES tuples. Parser::run hands each character to a helper
 * that copies its token and advances the shared cursor. The helpers move a small state machine
 * (list_, depth_) through significant(), which ends or cancels the span when a token other than a
 * tuple or comma follows.
 */
#include "db/SqlText.h"

#include "db/Ascii.h"

namespace orv::db {
namespace {

bool isNameChar(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || u >= 0x80;
}

bool isBlankOrControl(char c) noexcept {
    return static_cast<unsigned char>(c) <= ' ';
}

// Walks the text once, copying it to `out` with parameters replaced, and tracking where an
// INSERT's VALUES list begins and ends.
class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    ParsedSql run() {
        while (i_ < in_.size()) {
            const char c = in_[i_];
            const char next = i_ + 1 < in_.size() ? in_[i_ + 1] : '\0';
            if (c == '\'' || c == '"') {
                significant();
                copyQuoted(c, true);
            } else if (c == '`') {
                significant();
                copyQuoted(c, false);
            } else if (c == '#' || (c == '-' && next == '-' && (i_ + 2 >= in_.size() || isBlankOrControl(in_[i_ + 2])))) {
                copyUntilLineEnd();
            } else if (c == '/' && next == '*') {
                copyBlockComment();
            } else if (c == ':') {
                significant();
                colon();
            } else if (isNameChar(c)) {
                word();
            } else if (c == '(') {
                openParen();
            } else if (c == ')') {
                closeParen();
            } else if (c == ',') {
                comma();
            } else {
                if (!isBlankOrControl(c))
                    significant();
                out_.text.push_back(c);
                ++i_;
            }
        }
        // A list cut short, as in "VALUES (?, ?" or one ending at a comma, cannot be repeated.
        if (list_ != List::Done && list_ != List::AfterTuple)
            out_.valuesBegin = out_.valuesEnd = ParsedSql::npos;
        // Repeating the list must repeat every placeholder, so a placeholder in a later clause
        // rules the span out.
        if (out_.valuesBegin != ParsedSql::npos && !placeholdersInsideList())
            out_.valuesBegin = out_.valuesEnd = ParsedSql::npos;
        return std::move(out_);
    }

private:
    // Where we are relative to the VALUES list of an INSERT.
    enum class List { NotYet, AfterKeyword, InTuple, AfterTuple, AfterComma, Done };

    void copyQuoted(char quote, bool backslashEscapes) {
        out_.text.push_back(in_[i_++]);
        while (i_ < in_.size()) {
            const char c = in_[i_];
            // A backslash copies itself and the next byte, so \' does not end the string.
            if (backslashEscapes && c == '\\' && i_ + 1 < in_.size()) {
                out_.text.append(in_.substr(i_, 2));
                i_ += 2;
                continue;
            }
            out_.text.push_back(c);
            ++i_;
            if (c == quote) {
                // A doubled quote is an escaped quote and keeps the string open.
                if (i_ < in_.size() && in_[i_] == quote) {
                    out_.text.push_back(in_[i_++]);
                    continue;
                }
                return;
            }
        }
    }

    void copyUntilLineEnd() {
        while (i_ < in_.size() && in_[i_] != '\n')
            out_.text.push_back(in_[i_++]);
    }

    void copyBlockComment() {
        const auto end = in_.find("*/", i_ + 2);
        const auto stop = end == std::string_view::npos ? in_.size() : end + 2;
        out_.text.append(in_.substr(i_, stop - i_));
        i_ = stop;
    }

    void colon() {
        // A whole run of colons such as "::" or ":::" is copied, so none of them starts a
        // parameter.
        if (i_ + 1 < in_.size() && in_[i_ + 1] == ':') {
            while (i_ < in_.size() && in_[i_] == ':')
                out_.text.push_back(in_[i_++]);
            return;
        }
        std::size_t end = i_ + 1;
        while (end < in_.size() && isNameChar(in_[end]))
            ++end;
        if (end == i_ + 1) {
            out_.text.push_back(in_[i_++]);
            return;
        }
        const auto name = in_.substr(i_ + 1, end - i_ - 1);
        std::size_t index = 0;
        // The search ignores case, so ":Id" after ":id" reuses index 0 instead of adding a name.
        while (index < out_.names.size() && !equalsNoCase(out_.names[index], name))
            ++index;
        if (index == out_.names.size())
            out_.names.emplace_back(name);
        // The offset of the ? in the output is kept so that run() can test whether it lies inside
        // the VALUES list.
        placeholderAt_.push_back(out_.text.size());
        out_.placeholders.push_back(index);
        out_.text.push_back('?');
        i_ = end;
    }

    void word() {
        std::size_t end = i_;
        while (end < in_.size() && isNameChar(in_[end]))
            ++end;
        const auto w = in_.substr(i_, end - i_);
        if (!sawFirstWord_) {
            sawFirstWord_ = true;
            out_.isInsert = equalsNoCase(w, "insert") || equalsNoCase(w, "replace");
        } else if (out_.isInsert && list_ == List::NotYet && depth_ == 0 &&
                   (equalsNoCase(w, "values") || equalsNoCase(w, "value"))) {
            list_ = List::AfterKeyword;
            out_.text.append(w);
            i_ = end;
            return;
        }
        significant();
        out_.text.append(w);
        i_ = end;
    }

    void openParen() {
        if (depth_ == 0 && (list_ == List::AfterKeyword || list_ == List::AfterComma)) {
            // Only the first tuple sets valuesBegin; for "VALUES (?),(?)" the span covers both
            // tuples and the comma.
            if (list_ == List::AfterKeyword)
                out_.valuesBegin = out_.text.size();
            list_ = List::InTuple;
        } else {
            significant();
        }
        ++depth_;
        out_.text.push_back(in_[i_++]);
    }

    void closeParen() {
        out_.text.push_back(in_[i_++]);
        if (depth_ > 0)
            --depth_;
        // Only the close that returns to depth 0 ends a tuple, so inner calls such as NOW() leave
        // the list open.
        if (depth_ == 0 && list_ == List::InTuple) {
            list_ = List::AfterTuple;
            out_.valuesEnd = out_.text.size();
        }
    }

    void comma() {
        if (depth_ == 0 && list_ == List::AfterTuple)
            list_ = List::AfterComma;
        else
            significant();
        out_.text.push_back(in_[i_++]);
    }

    // Any token that is not part of the VALUES list ends it.
    void significant() {
        if (depth_ > 0)
            return;
        // After a tuple, any other token ends the list but keeps its span. After VALUES or a comma
        // with no tuple, the span is dropped.
        if (list_ == List::AfterTuple)
            list_ = List::Done;
        else if (list_ == List::AfterKeyword || list_ == List::AfterComma)
            list_ = List::Done, out_.valuesBegin = ParsedSql::npos;
    }

    bool placeholdersInsideList() const {
        for (const auto at : placeholderAt_)
            if (at < out_.valuesBegin || at >= out_.valuesEnd)
                return false;
        return true;
    }

    std::string_view in_;
    std::size_t i_ = 0;
    ParsedSql out_;
    std::vector<std::size_t> placeholderAt_;
    bool sawFirstWord_ = false;
    int depth_ = 0;
    List list_ = List::NotYet;
};

}  // namespace

std::string ParsedSql::repeatedValues(std::size_t rows) const {
    const auto list = std::string_view(text).substr(valuesBegin, valuesEnd - valuesBegin);
    std::string s;
    // Expects canRepeatValues() and rows of at least 1. For a list "(?,?)" and rows 3, the list
    // becomes "(?,?),(?,?),(?,?)".
    s.reserve(text.size() + (list.size() + 1) * (rows - 1));
    s.append(text, 0, valuesBegin);
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0)
            s.push_back(',');
        s.append(list);
    }
    s.append(text, valuesEnd);
    return s;
}

ParsedSql parseSql(std::string_view sql) {
    return Parser(sql).run();
}

}  // namespace orv::db
