#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>

namespace vorndb {

std::optional<SQLScanner::Segment> SQLScanner::next()
{
    if (pos_ >= cursor_.size()) {
        return std::nullopt;
    }
    Segment segment;
    if (auto found = construct(pos_)) {
        segment = *found;
    } else {
        const std::size_t end = cursor_.characterEnd(pos_);
        const bool terminator = cursor_.text()[pos_] == ';' && end == pos_ + 1;
        segment = Segment{terminator ? SegmentKind::terminator : SegmentKind::code, pos_, end, 0, 0};
    }
    pos_ = segment.end;
    return segment;
}

std::optional<SQLScanner::Segment> SQLScanner::construct(std::size_t pos)
{
    switch (cursor_.text()[pos]) {
    case '-':
        if (cursor_.isCharacter(pos, '-') && cursor_.isCharacter(pos + 1, '-')) {
            return lineComment(pos);
        }
        break;
    case '/':
        if (cursor_.isCharacter(pos, '/') && cursor_.isCharacter(pos + 1, '*')) {
            return blockComment(pos);
        }
        break;
    case '\'':
    case '"':
    case '`':
        if (cursor_.isCharacter(pos, cursor_.text()[pos])) {
            return quoted(pos, cursor_.text()[pos]);
        }
        break;
    case '$':
        if (auto tagEnd = dollarTagEnd(pos)) {
            return dollarQuoted(pos, *tagEnd);
        }
        break;
    default: break;
    }
    return std::nullopt;
}

std::optional<std::size_t> SQLScanner::dollarTagEnd(std::size_t pos)
{
    if (!cursor_.isCharacter(pos, '$') || pos + 1 >= cursor_.size()) {
        return std::nullopt;
    }
    std::size_t at = pos + 1;
    while (at < cursor_.size()) {
        if (cursor_.isCharacter(at, '$')) {
            return at + 1;
        }
        if (!cursor_.isWordCharacter(at)) {
            return std::nullopt;
        }
        at = cursor_.characterEnd(at);
    }
    return std::nullopt;
}

SQLScanner::Segment SQLScanner::lineComment(std::size_t pos)
{
    // A line end always starts a character of its own, so a byte search finds it.
    const std::size_t at = std::min(cursor_.text().find_first_of("\r\n", pos + 2), cursor_.size());
    return Segment{SegmentKind::lineComment, pos, at, 2, 0};
}

SQLScanner::Segment SQLScanner::blockComment(std::size_t pos)
{
    std::size_t at = pos + 2;
    std::size_t depth = 1;
    std::size_t closings = 0;
    while (at < cursor_.size()) {
        if (cursor_.isCharacter(at, '/') && cursor_.isCharacter(at + 1, '*')) {
            ++depth;
            at += 2;
        } else if (cursor_.isCharacter(at, '*') && cursor_.isCharacter(at + 1, '/')) {
            ++closings;
            at += 2;
            if (--depth == 0) {
                return Segment{SegmentKind::blockComment, pos, at, 2, closings, true};
            }
        } else {
            at = cursor_.characterEnd(at);
        }
    }
    return Segment{SegmentKind::blockComment, pos, at, 2, closings, false};
}

SQLScanner::Segment SQLScanner::quoted(std::size_t pos, char quote)
{
    std::size_t at = pos + 1;
    while (at < cursor_.size()) {
        if (cursor_.isCharacter(at, quote)) {
            if (cursor_.isCharacter(at + 1, quote)) {
                at += 2;
                continue;
            }
            return Segment{SegmentKind::quoted, pos, at + 1, 1, 1};
        }
        if (quote == '\'' && cursor_.isCharacter(at, '\\') && at + 1 < cursor_.size()) {
            at = cursor_.characterEnd(at + 1);
            continue;
        }
        at = cursor_.characterEnd(at);
    }
    return Segment{SegmentKind::quoted, pos, at, 1, 0, false};
}

SQLScanner::Segment SQLScanner::dollarQuoted(std::size_t pos, std::size_t tagEnd)
{
    const std::string_view text = cursor_.text();
    const std::string_view tag = text.substr(pos, tagEnd - pos);
    std::size_t at = tagEnd;
    while (at < cursor_.size()) {
        // The closing tag must end on a character boundary: a final "$" with a mark on it is no "$".
        if (text.compare(at, tag.size(), tag) == 0 && cursor_.characterEnd(at + tag.size() - 1) == at + tag.size()) {
            return Segment{SegmentKind::dollarQuoted, pos, at + tag.size(), tag.size(), tag.size()};
        }
        at = cursor_.characterEnd(at);
    }
    return Segment{SegmentKind::dollarQuoted, pos, at, tag.size(), 0, false};
}

} // namespace vorndb
