/*
 * Checks what SQLiteSession does with the path it is given: create a missing file only when the
 * third argument allows it, open an existing one, and refuse anything that is not a regular file.
 * Refusals are collected by refusalOf, which opens the path on another thread so that a blocked
 * open becomes an ordinary test failure.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vorndb {
namespace {

TEST(SQLiteSessionCreation, AMissingFileIsCreatedOnlyWhenAsked)
{
    vorn::test::TempDir dir;
    const auto file = dir / "new.sqlite";
    EXPECT_THROW(SQLiteSession(file.string(), false, false), DatabaseDriverError);
    EXPECT_FALSE(std::filesystem::exists(file));

    SQLiteSession(file.string(), false, true).close();
    EXPECT_TRUE(std::filesystem::exists(file));
    // Creation is switched off here, so this open can only succeed because the file exists by now.
    SQLiteSession existing(file.string(), false, false); // an existing file opens read-write
    existing.execute("CREATE TABLE t (x)");
}

// The error opening `path` gives, or a failure when it opens or does not finish in time. A FIFO that
// blocks the opening is released by opening its other end, so a hang fails the test instead of hanging it.
std::string refusalOf(const std::string &path, bool readOnly)
{
    auto opening = std::async(std::launch::async, [&]() -> std::string {
        try {
            SQLiteSession(path, readOnly).close();
            return "opened";
        } catch (const DatabaseDriverError &error) {
            return error.errorDescription();
        }
    });
    // Five seconds is the limit for reporting a hang; an open that is refused at once never gets
    // near it.
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Both ends are opened without blocking, because the session may be waiting for either a
        // writer or a reader. They stay open until the thread has finished, and the thread must
        // finish before the path it refers to goes away.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        opening.wait();
        ::close(writer);
        ::close(reader);
        return "blocked";
    }
    return opening.get();
}

TEST(SQLiteSessionCreation, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    vorn::test::TempDir dir;
    const std::string fifo = (dir / "pipe.db").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = (dir / "link.db").string();
    std::filesystem::create_symlink(fifo, linkToFifo);
    const struct {
        std::string path;
        std::string kind;
    } cases[] = {
        {fifo, "a named pipe (FIFO)"}, {linkToFifo, "a named pipe (FIFO)"}, {dir.path().string(), "a directory"},
        {"/dev/zero", "a device"},     {"/dev/null", "a device"},
    };
    // For a link the message names the link's own path but the kind of its target.
    for (const auto &c : cases) {
        for (const bool readOnly : {true, false}) {
            EXPECT_EQ(refusalOf(c.path, readOnly),
                      "Cannot open " + c.path + ": it is " + c.kind + ", not a regular file.")
                << c.path << (readOnly ? " read-only" : " read-write");
        }
    }
    EXPECT_EQ(refusalOf(":memory:", false), "opened");
}

} // namespace
} // namespace vorndb
