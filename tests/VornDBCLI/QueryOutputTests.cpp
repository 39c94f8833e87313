/*
 * Checks that query results are printed with the same bytes whichever way they travel: kept whole
 * in memory, streamed row by row from the session, or cut into small chunks on the way out. The
 * helper named written sends the output through a real file and reads it back, so what is compared
 * is what reached the descriptor. The later tests cover HeldBytes, which collects bytes and
 * releases them in order, in memory up to a budget and in a file beyond it. Their inputs are
 * numbered pieces, so a lost, repeated or swapped part shows in the comparison.
 */
#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CLIFailure.h"
#include "VornDBCLI/HeldBytes.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCLI/QueryOutput.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "support/TestSupport.h"

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace vorndb;
using namespace vorndb::cli;

namespace {

QueryResult sampleResult(int rows)
{
    QueryResult result;
    result.columns = {{0, "i", "INTEGER", false},
                      {1, "t", "TEXT", false},
                      {2, "r", "REAL", false},
                      {3, "b", "BLOB", false},
                      {4, "n", "", false}};
    // Row 0 holds -1, the text a/"b" with a line break and 0 after it, 0.0, the blob de ad and
    // NULL. The text has a slash, quotes and a line break, which JSON output escapes and plain
    // text output leaves alone.
    for (int i = 0; i < rows; ++i) {
        result.rows.push_back(QueryRow{i,
                               {DBCellValue::integer(i - 1), DBCellValue::text("a/\"b\"\n" + std::to_string(i)),
                                DBCellValue::real(i * 0.5), DBCellValue::blob({0xde, 0xad}), DBCellValue::null()},
                               std::nullopt});
    }
    result.affectedRows = rows;
    result.executionMs = 12.25;
    return result;
}

// What the writer sends to a file descriptor, with the given chunk size.
template <typename Write> std::string written(Write write, std::size_t chunkSize = BufferedOutput::defaultChunkSize)
{
    vorn::test::TempDir dir;
    const auto path = dir / "out";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    {
        // The inner scope ends the buffer's life before its descriptor is closed, and the flush
        // sends what is still short of a full chunk.
        BufferedOutput out(fd, chunkSize);
        write(out);
        out.flush();
    }
    ::close(fd);
    return vorn::test::readFile(path);
}

} // namespace

// The rows the session streams through the writer print as the result it keeps, in text and JSON.
void expectStreamedAsWhole(SQLiteSession &session, const std::string &sql, const QueryResult &whole,
                           std::size_t chunkSize = BufferedOutput::defaultChunkSize)
{
    for (const auto format : {QueryOutputWriter::Format::text, QueryOutputWriter::Format::json}) {
        QueryOutputWriter writer(format);
        // Runs the SQL again, this time with the writer taking the rows; the returned result
        // supplies the rest of what is printed. Statements passed here must therefore give the
        // same rows when run twice.
        QueryResult streamed = session.executeMultiStatement(sql, writer);
        // Two runs take different times, and the JSON output prints the time, so it is copied over
        // to leave just the rows and their form to compare.
        streamed.executionMs = whole.executionMs;
        const auto expected = written([&](BufferedOutput &out) {
            format == QueryOutputWriter::Format::json ? writeQueryJSON(whole, out) : writeQueryText(whole, out);
        });
        EXPECT_EQ(written([&](BufferedOutput &out) { writer.write(streamed, out); }, chunkSize), expected) << sql;
    }
}

TEST(QueryOutput, WritesRowsAsDisplayStrings)
{
    const QueryResult result = sampleResult(2);
    EXPECT_EQ(written([&](BufferedOutput &out) { writeQueryText(result, out); }),
              "i\tt\tr\tb\tn\n-1\ta/\"b\"\n0\t0.0\t0xdead\tNULL\n0\ta/\"b\"\n1\t0.5\t0xdead\tNULL\n");
    // The cells are strings even for numbers and NULL, while the counts are bare numbers. The
    // summary shows 12.25 as 12.2: it lies exactly between two tenths and is rounded to the even
    // one.
    EXPECT_EQ(written([&](BufferedOutput &out) { writeQueryJSON(result, out); }),
              R"({"affectedRows":2,"columns":["i","t","r","b","n"],"executionMs":12.25,"ok":true,"rowCount":2,)"
              R"("rows":[["-1","a\/\"b\"\n0","0.0","0xdead","NULL"],["0","a\/\"b\"\n1","0.5","0xdead","NULL"]],)"
              R"("summary":"Query returned 2 row(s) in 12.2 ms."})"
              "\n");
}

TEST(QueryOutput, SmallChunksGiveTheSameBytes)
{
    const QueryResult result = sampleResult(2000);
    for (const auto write : {writeQueryText, writeQueryJSON}) {
        const auto whole = written([&](BufferedOutput &out) { write(result, out); });
        // Chunks of 64 bytes are far smaller than the output of 2000 rows, so it is cut many
        // times, also within rows.
        EXPECT_EQ(written([&](BufferedOutput &out) { write(result, out); }, 64), whole);
    }
}

TEST(QueryOutput, ANumberJSONCannotHoldFailsBeforeAnyOutput)
{
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        QueryResult result = sampleResult(3);
        result.executionMs = bad;
        // The starting value shows whether the lambda got as far as copying the buffer: had it
        // not, the comparison with an empty string would fail.
        std::string leftover = "unset";
        const auto bytes = written(
            [&](BufferedOutput &out) {
                EXPECT_THROW(writeQueryJSON(result, out), JsonEncodingError);
                leftover = out.buffer();
            },
            1);
        // Both places are checked, as bytes could have reached the file or still be waiting in the
        // buffer.
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(leftover, "");
    }
}

TEST(QueryOutput, StreamedRowsPrintAsTheMaterialisedResult)
{
    vorn::test::TempDir dir;
    SQLiteSession session((dir / "rows.sqlite").string(), false);
    // Covers cells that are easily mixed up, such as NULL, an empty text and an empty blob, along
    // with a text that is not valid UTF-8 (41 ff 42) and a column without a declared type.
    session.executeMultiStatement("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n);"
                                  "INSERT INTO t VALUES (1, 2.5, 'a/\"b\"\t', x'00ff', NULL),"
                                  " (-7, 3.0, CAST(x'41ff42' AS TEXT), zeroblob(17), -0.0), (2, 1e20, '', x'', 'z')");
    // The first SELECT puts another result, with another column, ahead of the one compared, and
    // the streamed output must treat it as the kept result does.
    const std::string sql = "SELECT 1 AS earlier; SELECT * FROM t ORDER BY rowid";
    QueryResult whole = session.executeMultiStatement(sql);
    expectStreamedAsWhole(session, sql, whole, 64);
}

TEST(QueryOutput, StreamedTextIsRepairedAsTheSessionRepairsIt)
{
    // The session keeps text as stored; the writer repairs it in the pass that escapes it, for a streamed
    // and a materialised result alike. Its NULs are kept, whether or not the rest of it is UTF-8.
    vorn::test::TempDir dir;
    SQLiteSession session((dir / "text.sqlite").string(), false);
    // Casting a blob to TEXT puts chosen bytes into a text value: x'c0af2fe282' is an overlong
    // form, a slash and a cut sequence. The joined hex texts place a quote after 40 plain digits,
    // and the run of v's places a bad byte after a long valid stretch.
    const std::string sql = "SELECT CAST(x'61ff0062' AS TEXT), CAST(x'0061ff' AS TEXT), CAST(x'610062' AS TEXT), "
                            "CAST(x'c0af2fe282' AS TEXT), CAST(x'e282ac22f09f9880' AS TEXT), "
                            "CAST(x'01091f7f5c' AS TEXT), hex(zeroblob(20)) || '\"' || hex(zeroblob(5)), "
                            "'vvvvvvvvvvvvvvvvvvvvvvv' || CAST(x'ff' AS TEXT), 1e15, 0.1, -0.0, 123456789.125, 1e-5, "
                            "-9223372036854775808, zeroblob(16), x'0102'";
    QueryResult whole = session.executeMultiStatement(sql);
    ASSERT_EQ(whole.rows.size(), 1u);
    // The FF is still there in the kept value, so the repair has to happen while writing.
    EXPECT_EQ(*whole.rows[0].values[0].textValue(), std::string("a\xff\0b", 4));
    expectStreamedAsWhole(session, sql, whole);
}

TEST(HeldBytes, GivesBackEveryByteInOrderAcrossBlocks)
{
    std::string expected;
    const auto bytes = written([&](BufferedOutput &out) {
        HeldBytes held;
        held.append("dropped");
        held.clear();
        // Small pieces fill several blocks; one piece larger than any block spans its own.
        for (int i = 0; i < 20000; ++i) {
            const std::string piece = std::to_string(i) + ',';
            held.append(piece);
            expected += piece;
        }
        const std::string large(9 << 20, 'x');
        held.append(large);
        expected += large;
        held.append("end");
        expected += "end";
        out.append("before:");
        held.writeTo(out);
        out.append(":after");
        // The first writeTo emptied it, so a second copy here would make the total too long.
        held.writeTo(out); // holds nothing any more
    });
    // The 13 extra bytes are "before:" with 7 and ":after" with 6.
    EXPECT_EQ(bytes.size(), expected.size() + 13);
    // Compared inside EXPECT_TRUE, so a failure doesn't print more than 9 MB of text.
    EXPECT_TRUE(bytes == "before:" + expected + ":after");
}

// Past its memory budget the rest goes to an unnamed file of the folder, and comes back in order after
// what memory held; a script's next result starts empty again.
TEST(HeldBytes, PastTheBudgetBytesGoToAPrivateFileAndComeBackInOrder)
{
    vorn::test::TempDir folder;
    std::string expected;
    std::size_t spilled = 0;
    const auto bytes = written([&](BufferedOutput &out) {
        HeldBytes held(std::size_t{1} << 20, folder.path());
        // At 3 MiB against a budget of 1 MiB this result spills too, so clear has to drop the
        // bytes in the file as well as those in memory.
        held.append(std::string(3 << 20, 'd')); // an earlier result, dropped
        held.clear();
        for (int i = 0; i < 400000; ++i) {
            const std::string piece = std::to_string(i) + ',';
            held.append(piece);
            expected += piece;
        }
        // Read before writeTo, which sets the count back to 0.
        spilled = held.spilled();
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the file has no name in the folder";
        held.writeTo(out);
        EXPECT_EQ(held.spilled(), 0U);
    });
    // The pieces come to 2688890 bytes and memory may keep 1048576 of them, so at least 1640314
    // must have spilled.
    EXPECT_GT(spilled, expected.size() - (std::size_t{1} << 20) - 1);
    EXPECT_EQ(bytes, expected);
}

// The spilled part goes to the output inside the kernel where it can, else (a file opened for appending)
// through the output's own buffer, however small: either way after what the output already had, in order.
TEST(HeldBytes, SpilledBytesReachAnyOutputInOrder)
{
    vorn::test::TempDir folder;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        expected += std::to_string(i) + ',';
    }
    for (const int flags : {O_TRUNC, O_APPEND}) {
        for (const std::size_t chunkSize : {BufferedOutput::defaultChunkSize, std::size_t{100}}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", chunk " << chunkSize);
            const auto path = folder / "out";
            vorn::test::writeFile(path, "before:");
            const int fd = ::open(path.c_str(), O_WRONLY | flags | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            {
                BufferedOutput out(fd, chunkSize);
                HeldBytes held(std::size_t{64} << 10, folder.path());
                held.append(expected);
                // Stops here if nothing spilled, as the rest would then not test the path from
                // file to output. The text has 588890 bytes against a budget of 65536.
                ASSERT_GT(held.spilled(), 0U);
                // Truncating on open erased the "before:" already in the file, so it is written
                // again, and with the default chunk size it is still buffered when the held bytes
                // follow. In append mode the file has kept it.
                out.append(flags == O_APPEND ? "" : "before:");
                held.writeTo(out);
                out.append(":after");
                out.flush();
            }
            ::close(fd);
            EXPECT_TRUE(vorn::test::readFile(path) == "before:" + expected + ":after");
        }
    }
}

TEST(HeldBytes, AFolderThatTakesNoFileStopsWithAClearError)
{
    HeldBytes held(1024, "/nonexistent-vorndb-folder");
    // Exactly fills the budget, so no file is needed yet and a failure here would be an error in
    // itself. The 2 MiB that follow can't fit and have to go to the folder.
    held.append(std::string(1024, 'x'));
    try {
        held.append(std::string(std::size_t{2} << 20, 'y'));
        ADD_FAILURE() << "past the budget with nowhere to put the rest";
    } catch (const CLIFailure &failure) {
        EXPECT_EQ(failure.exitCode(), 1);
        EXPECT_NE(
            std::string(failure.what()).find("could not be kept in a temporary file in /nonexistent-vorndb-folder"),
            std::string::npos)
            << failure.what();
    }
}
