#pragma once

#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/MainThreadPoster.h"
#include "VornKit/Platform/ProgramInfo.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace vorn::test {

// A fake account service: every path answers with what the test sets for it, default 404.
class FakeAccountService {
public:
    struct Answer {
        int status = 200;
        std::string body;
        httplib::Headers headers{};
    };
    using Responder = std::function<Answer(const httplib::Request &)>;

    FakeAccountService()
    {
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            Responder responder;
            {
                const std::lock_guard lock(mutex_);
                const auto found = responders_.find(request.method + " " + request.path);
                if (found != responders_.end()) {
                    responder = found->second;
                }
            }
            const Answer answer = responder ? responder(request) : Answer{404, "not here"};
            response.status = answer.status;
            for (const auto &[name, value] : answer.headers) {
                response.set_header(name, value);
            }
            response.set_content(answer.body, "application/json");
        };
        server_.get(R"(/.*)", handler);
        server_.post(R"(/.*)", handler);
        server_.put(R"(/.*)", handler);
        server_.del(R"(/.*)", handler);
    }

    void on(const std::string &methodAndPath, Responder responder)
    {
        const std::lock_guard lock(mutex_);
        responders_[methodAndPath] = std::move(responder);
    }
    void answer(const std::string &methodAndPath, Answer fixed)
    {
        on(methodAndPath, [fixed](const httplib::Request &) { return fixed; });
    }

    std::string base() const { return server_.url(""); }
    std::vector<FakeHttpServer::Recorded> requests() const { return server_.requests(); }
    std::size_t count(const std::string &path) const
    {
        std::size_t n = 0;
        for (const auto &request : requests()) {
            n += request.path == path ? 1 : 0;
        }
        return n;
    }

private:
    // Before the server, whose handler threads read them until it stops.
    std::mutex mutex_;
    std::map<std::string, Responder> responders_;
    FakeHttpServer server_;
};

// Runs the main-thread queue until `done` holds, failing after a few seconds.
inline bool drainUntil(MainThreadQueue &queue, const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (queue.drain() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

inline std::set<int> openDescriptors()
{
    std::set<int> open;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        open.insert(std::stoi(entry.path().filename().string()));
    }
    std::erase_if(open, [](int fd) { return ::fcntl(fd, F_GETFD) == -1; }); // the listing's own
    return open;
}

// None open now that was not open before (other threads of the test may close theirs meanwhile).
inline bool noDescriptorLeft(const std::set<int> &before)
{
    const auto now = openDescriptors();
    return std::includes(before.begin(), before.end(), now.begin(), now.end());
}

// Standard error goes to a file for the test's length; at the end neither it nor the program's log
// may hold any of the secrets the test noted.
class SecretWatch {
public:
    SecretWatch() : file_(folder_ / "stderr")
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~SecretWatch()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    SecretWatch(const SecretWatch &) = delete;
    SecretWatch &operator=(const SecretWatch &) = delete;

    void note(const std::string &secret)
    {
        if (secret.size() >= 4) {
            secrets_.insert(secret);
        }
    }

    // Standard error and the program's log files so far.
    std::string written() const
    {
        std::fflush(stderr);
        std::string text = readFile(file_);
        auto &logger = VornAppLogger::shared(ProgramInfo::name());
        logger.flush(); // the writer's thread may not have reached the last line yet
        const auto &logs = logger.logDirectoryURL();
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(logs, error)) {
            text += readFile(entry.path());
        }
        return text;
    }

    void expectNoSecretWritten()
    {
        const std::string text = written();
        for (const auto &secret : secrets_) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "a secret was written out";
        }
    }

private:
    TempDir folder_;
    std::filesystem::path file_;
    int saved_ = -1;
    std::set<std::string> secrets_;
};

} // namespace vorn::test
