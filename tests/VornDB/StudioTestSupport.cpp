/*
 * Drives the studio view model in tests without a display. One QCoreApplication serves the whole
 * process, and waiting means running its event loop on the calling thread, so queued callbacks can
 * arrive while a test waits. The fixture builds a store in a temporary folder, a view model over
 * it and a scripted platform whose panel answers come through the same loop.
 */
#include "StudioTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <QCoreApplication>

#include <QThread>
#include <cstdlib>

namespace vorndb::test {

void ensureApplication()
{
    // Static because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as it lives.
    static int argc = 1;
    static char name[] = "vorndb_studio_tests";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv); // lives until the process ends, like a program's
    }
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so this pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

bool runToCompletion(const std::function<void(DBStudioViewModel::Done)> &action, std::chrono::milliseconds timeout)
{
    // Shared with the callback, so one that arrives after a timeout still writes to live memory.
    auto finished = std::make_shared<bool>(false);
    action([finished] { *finished = true; });
    return waitUntil([finished] { return *finished; }, timeout);
}

bool saveWithPassword(DBStudioViewModel &model, const DatabaseConnectionProfile &profile,
                      const std::optional<std::string> &password)
{
    return runToCompletion(
        [&](auto done) { model.connections().saveConnection(profile, password, true, std::move(done)); });
}

bool waitForSaves(const DBStudioViewModel &model, std::chrono::milliseconds timeout)
{
    const bool saved = model.context().persistence().waitUntilSaved(timeout);
    model.context().logger().flush(); // the log is among the files a test then reads
    return saved;
}

DatabaseConnectionProfile sqliteProfile(const std::string &name, std::optional<std::filesystem::path> file,
                                        EnvironmentTag environment, bool readOnly)
{
    DatabaseConnectionProfile profile;
    // A fresh id on each call keeps two profiles of the same name apart.
    profile.id = UUID::random();
    profile.name = name;
    profile.engine = DatabaseEngine::sqlite;
    profile.environment = environment;
    if (file) {
        profile.filePath = file->string();
    }
    profile.readOnly = readOnly;
    return profile;
}

void makeDatabase(const std::filesystem::path &file, const std::string &script)
{
    SQLiteSession session(file.string(), false);
    session.executeMultiStatement(script);
    session.close();
}

StudioFixture::StudioFixture()
{
    // The application must exist before the model, and the store before the model that refers to
    // it.
    ensureApplication();
    store = std::make_unique<ConnectionStore>(dir.path() / "store");
    model = std::make_unique<DBStudioViewModel>(*store);
    model->context().setPlatform(platform);
}

StudioFixture::~StudioFixture()
{
    // The model goes first, while the store and its folder still exist.
    model.reset();
    vorn::VornLanguage::setCurrent(languageBefore);
}

namespace {
// As a real panel does, the answer comes from the event loop, after the call that opened the panel.
template <typename Panel>
void answer(std::vector<Panel> &shown, const Panel &panel, std::vector<std::optional<std::filesystem::path>> &answers,
            StudioPlatform::Chosen chosen)
{
    shown.push_back(panel);
    std::optional<std::filesystem::path> file;
    // With answers {a, b}, the first panel gets a, the second b, and a third gets no file.
    if (!answers.empty()) {
        file = answers.front();
        answers.erase(answers.begin());
    }
    // Captures by value, because this function has returned by the time the event loop runs the
    // answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [file, chosen = std::move(chosen)] { chosen(file); }, Qt::QueuedConnection);
}
} // namespace

void ScriptedPlatform::openPanel(const OpenPanel &panel, Chosen chosen)
{
    answer(openPanels, panel, openAnswers, std::move(chosen));
}

void ScriptedPlatform::savePanel(const SavePanel &panel, Chosen chosen)
{
    answer(savePanels, panel, saveAnswers, std::move(chosen));
}

bool StudioFixture::addAndConnect(const DatabaseConnectionProfile &profile)
{
    model->connections().saveConnection(profile, std::nullopt, false);
    // Completion alone does not tell whether the connect worked, so the active connection's id is
    // compared too.
    return runToCompletion(
               [&](DBStudioViewModel::Done done) { model->connections().connect(profile, std::move(done)); }) &&
           model->connections().activeConnectionID() == profile.id;
}

} // namespace vorndb::test
