#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include "VornDBCore/SQLTools/SQLCharacterCursor.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Foundation/UnicodeText.h"

#include <array>

namespace vorndb {

namespace {

using SegmentKind = SQLScanner::SegmentKind;

// True when the code character holds anything that is not white space.
bool holdsNonBlank(std::string_view character)
{
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        return !SQLCharacterCursor::isWhiteSpace(static_cast<unsigned char>(character[0]));
    }
    return !vorn::UnicodeText::trimmed(character).empty();
}

} // namespace

std::vector<std::string> SQLAnalyzerAndFormatter::splitStatements(std::string_view sql)
{
    std::vector<std::string> statements;
    SQLCharacterCursor cursor(sql);
    SQLScanner scanner(cursor);
    std::size_t pieceBegin = 0;
    // Whether the piece keeps something once its comments and quoted parts are blanked out.
    bool pieceHoldsCode = false;

    auto flush = [&](std::size_t pieceEnd) {
        if (pieceHoldsCode) {
            statements.emplace_back(vorn::UnicodeText::trimmed(sql.substr(pieceBegin, pieceEnd - pieceBegin)));
        }
        pieceHoldsCode = false;
    };

    while (auto segment = scanner.next()) {
        if (segment->kind == SegmentKind::terminator) {
            flush(segment->begin);
            pieceBegin = segment->end;
        } else if (segment->kind == SegmentKind::code && !pieceHoldsCode) {
            pieceHoldsCode = holdsNonBlank(sql.substr(segment->begin, segment->end - segment->begin));
        }
    }
    flush(sql.size());
    return statements;
}

std::string SQLAnalyzerAndFormatter::stripCommentsAndLiterals(std::string_view sql)
{
    std::string stripped;
    stripped.reserve(sql.size());
    SQLCharacterCursor cursor(sql);
    SQLScanner scanner(cursor);
    while (auto segment = scanner.next()) {
        switch (segment->kind) {
        case SegmentKind::code:
        case SegmentKind::terminator: stripped.append(sql.substr(segment->begin, segment->end - segment->begin)); break;
        case SegmentKind::lineComment: stripped.push_back(' '); break;
        case SegmentKind::blockComment: stripped.append(1 + segment->closing, ' '); break;
        case SegmentKind::quoted:
        case SegmentKind::dollarQuoted: stripped.append(segment->closing > 0 ? 2 : 1, ' '); break;
        }
    }
    return stripped;
}

std::optional<std::string> SQLAnalyzerAndFormatter::parseDollarTag(std::string_view sql, std::size_t at)
{
    if (at >= sql.size()) {
        return std::nullopt;
    }
    SQLCharacterCursor cursor(sql);
    SQLScanner scanner(cursor);
    if (auto end = scanner.dollarTagEnd(at)) {
        return std::string(sql.substr(at, *end - at));
    }
    return std::nullopt;
}

std::vector<SQLToken> SQLAnalyzerAndFormatter::tokenizePreservingQuotes(std::string_view sql)
{
    static constexpr std::array<std::string_view, 7> pairs = {"<>", "!=", "<=", ">=", "||", "::", "->"};

    std::vector<SQLToken> tokens;
    SQLCharacterCursor cursor(sql);
    SQLScanner scanner(cursor);
    auto slice = [&](std::size_t begin, std::size_t end) { return std::string(sql.substr(begin, end - begin)); };

    std::size_t pos = 0;
    while (pos < sql.size()) {
        if (cursor.isWhiteSpaceCharacter(pos)) {
            pos = cursor.characterEnd(pos);
            continue;
        }
        if (auto segment = scanner.construct(pos)) {
            const bool comment =
                segment->kind == SegmentKind::lineComment || segment->kind == SegmentKind::blockComment;
            tokens.push_back(
                {comment ? SQLToken::Kind::comment : SQLToken::Kind::quoted, slice(segment->begin, segment->end)});
            pos = segment->end;
            continue;
        }
        if (cursor.isWordCharacter(pos)) {
            std::size_t end = cursor.characterEnd(pos);
            while (end < sql.size() && cursor.isWordCharacter(end)) {
                end = cursor.characterEnd(end);
            }
            tokens.push_back({SQLToken::Kind::word, slice(pos, end)});
            pos = end;
            continue;
        }
        const std::size_t end = cursor.characterEnd(pos);
        std::size_t symbolEnd = end;
        if (end == pos + 1 && end < sql.size() && cursor.characterEnd(end) == end + 1) {
            const std::string_view pair = sql.substr(pos, 2);
            for (std::string_view candidate : pairs) {
                if (pair == candidate) {
                    symbolEnd = pos + 2;
                    break;
                }
            }
            if (pair == "->" && cursor.isCharacter(symbolEnd, '>')) {
                symbolEnd += 1;
            }
        }
        tokens.push_back({SQLToken::Kind::symbol, slice(pos, symbolEnd)});
        pos = symbolEnd;
    }
    return tokens;
}

} // namespace vorndb
