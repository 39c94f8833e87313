#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCLI/QueryOutput.h"
#include "VornDBCore/Models/QueryResult.h"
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
    for (int i = 0; i < rows; ++i) {
        result.rows.push_back({i,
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
        BufferedOutput out(fd, chunkSize);
        write(out);
        out.flush();
    }
    ::close(fd);
    return vorn::test::readFile(path);
}

} // namespace

TEST(QueryOutput, WritesRowsAsDisplayStrings)
{
    const QueryResult result = sampleResult(2);
    EXPECT_EQ(written([&](BufferedOutput &out) { writeQueryText(result, out); }),
              "i\tt\tr\tb\tn\n-1\ta/\"b\"\n0\t0.0\t0xdead\tNULL\n0\ta/\"b\"\n1\t0.5\t0xdead\tNULL\n");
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
        EXPECT_EQ(written([&](BufferedOutput &out) { write(result, out); }, 64), whole);
    }
}

TEST(QueryOutput, ANumberJSONCannotHoldFailsBeforeAnyOutput)
{
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        QueryResult result = sampleResult(3);
        result.executionMs = bad;
        std::string leftover = "unset";
        const auto bytes = written(
            [&](BufferedOutput &out) {
                EXPECT_THROW(writeQueryJSON(result, out), JsonEncodingError);
                leftover = out.buffer();
            },
            1);
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(leftover, "");
    }
}
