/*
 * Collects the operations a ConnectionStore reports to its observer, and can stop one file write
 * inside that observer. The recorder and the observer closure share one Record, whose mutex guards
 * the call list and the hold flags. Its condition variable works both ways: the stopped thread
 * announces that it is held, and release() lets it go on. A test arms the hold before it starts
 * the save, then waits for the held write and releases it.
 */
#include "StoreCallRecorder.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace vorndb::test {

struct StoreCallRecorder::Record {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Call> calls;
    bool holdNext = false;
    bool holding = false;
    bool released = false;

    // Runs on the store's caller: the GUI thread or a worker.
    void observe(ConnectionStore::Operation operation, const std::filesystem::path &file)
    {
        std::unique_lock guard(lock);
        // Recorded before any hold, so a held write already shows up in calls().
        calls.push_back({operation, file, QThread::currentThread() == QCoreApplication::instance()->thread()});
        if (operation == ConnectionStore::Operation::fileWrite && holdNext) {
            // Disarmed before the wait, so the hold takes one write and later ones pass. Keychain
            // calls never use it up.
            holdNext = false;
            holding = true;
            changed.notify_all();
            // The wait gives up the mutex, so other threads can still record and read calls. It
            // has no timeout: only release() ends it.
            changed.wait(guard, [&] { return released; });
            holding = false;
        }
    }
};

StoreCallRecorder::StoreCallRecorder(ConnectionStore &store) : store_(store), record_(std::make_shared<Record>())
{
    store_.setObserver([record = record_](ConnectionStore::Operation operation, const std::filesystem::path &file) {
        record->observe(operation, file);
    });
}

StoreCallRecorder::~StoreCallRecorder()
{
    store_.setObserver({});
    release();
}

std::vector<StoreCallRecorder::Call> StoreCallRecorder::calls() const
{
    std::lock_guard guard(record_->lock);
    return record_->calls;
}

std::vector<StoreCallRecorder::Call> StoreCallRecorder::onGUIThread() const
{
    auto found = calls();
    std::erase_if(found, [](const Call &call) { return !call.onGUIThread; });
    return found;
}

std::size_t StoreCallRecorder::writesOf(const std::filesystem::path &file) const
{
    std::size_t count = 0;
    for (const Call &call : calls()) {
        // Paths compare by spelling, so the same file reached by another path does not count.
        count += call.operation == ConnectionStore::Operation::fileWrite && call.file == file ? 1 : 0;
    }
    return count;
}

std::vector<std::string> StoreCallRecorder::writtenFileNames() const
{
    std::vector<std::string> names;
    for (const Call &call : calls()) {
        if (call.operation == ConnectionStore::Operation::fileWrite) {
            names.push_back(call.file.filename().string());
        }
    }
    return names;
}

void StoreCallRecorder::holdNextWrite()
{
    std::lock_guard guard(record_->lock);
    record_->holdNext = true;
    // Clears what an earlier release() left, or the next write would pass without stopping.
    record_->released = false;
}

bool StoreCallRecorder::waitForHeldWrite(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(record_->lock);
    return record_->changed.wait_for(guard, timeout, [&] { return record_->holding; });
}

void StoreCallRecorder::release()
{
    std::lock_guard guard(record_->lock);
    // Stays set until the next holdNextWrite(), so an armed hold that no write has reached yet no
    // longer blocks one.
    record_->released = true;
    record_->changed.notify_all();
}

std::string describe(const std::vector<StoreCallRecorder::Call> &calls)
{
    std::string text;
    for (const auto &call : calls) {
        switch (call.operation) {
        case ConnectionStore::Operation::fileWrite: text += "write " + call.file.filename().string(); break;
        case ConnectionStore::Operation::keychainLoad: text += "keychain load"; break;
        case ConnectionStore::Operation::keychainSave: text += "keychain save"; break;
        case ConnectionStore::Operation::keychainDelete: text += "keychain delete"; break;
        }
        text += call.onGUIThread ? " (GUI thread)\n" : " (worker)\n";
    }
    return text;
}

} // namespace vorndb::test
