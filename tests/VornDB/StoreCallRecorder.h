#pragma once

#include "VornDBCore/Store/ConnectionStore.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vorndb::test {

// Every file write and keychain call of a store from now on, each with whether it ran on the GUI
// thread. One file write can be held in the store until released, to keep the worker busy on it.
class StoreCallRecorder {
public:
    struct Call {
        ConnectionStore::Operation operation;
        std::filesystem::path file; // none for a keychain call
        bool onGUIThread = false;
    };

    explicit StoreCallRecorder(ConnectionStore &store);
    ~StoreCallRecorder(); // stops recording and lets a held write go on
    StoreCallRecorder(const StoreCallRecorder &) = delete;
    StoreCallRecorder &operator=(const StoreCallRecorder &) = delete;

    std::vector<Call> calls() const;
    std::vector<Call> onGUIThread() const;
    std::size_t writesOf(const std::filesystem::path &file) const;
    std::vector<std::string> writtenFileNames() const; // in order, one per write

    void holdNextWrite();
    bool waitForHeldWrite(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void release();

private:
    struct Record;
    ConnectionStore &store_;
    std::shared_ptr<Record> record_;
};

// The calls, one a line, for a failure message.
std::string describe(const std::vector<StoreCallRecorder::Call> &calls);

} // namespace vorndb::test
