/*
 * Turns what the user typed about a database connection into a profile, then tests it or saves it
 * and connects. The editing actions overwrite one shared set of fields and announce it; nothing is
 * trimmed or parsed until buildProfile, which the test and the save each call afresh. The password
 * travels beside the profile, and a flag telling whether it was touched decides between the typed
 * and the stored one. Answers from the keyring and the test come back later through guarded
 * pointers, so a destroyed form ignores them.
 */
#include "VornDB/ViewModel/ConnectionEditorForm.h"

#include "VornDB/ViewModel/FailureDescription.h"

#include "VornKit/Text/DecimalInteger.h"

#include <QPointer>

#include <chrono>

namespace vorndb {

namespace {

// The six characters isspace accepts in the C locale, spelled out so that trimming does not depend
// on the locale in force.
constexpr std::string_view blanks = " \t\n\r\v\f";

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(blanks);
    // For all-blank or empty text, npos as a start position would make substr throw.
    if (first == std::string::npos) {
        return {};
    }
    // Last minus first plus one: for "  ab " first is 2 and last is 3, so two characters are kept.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The last component of the path without its extension; trailing slashes name the folder before them.
std::string fileStem(std::string path)
{
    // Stops at one character, so "/" survives and, having no file name, gives an empty stem.
    // "/data/shop.db/" loses its slash and gives "shop".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::filesystem::path file(path);
    return file.has_filename() ? file.stem().string() : std::string();
}

} // namespace

// Both references must outlive the form. An empty existing means a new connection; an edited
// profile reaches the fields only through populateInitialValues.
ConnectionEditorForm::ConnectionEditorForm(StudioContext &context, StudioConnections &connections,
                                           std::optional<DatabaseConnectionProfile> existing, QObject *parent)
    : QObject(parent), context_(context), connections_(connections), existing_(std::move(existing))
{
}

void ConnectionEditorForm::setPassword(const std::string &password)
{
    password_ = password;
    passwordEdited_ = true;
}

void ConnectionEditorForm::populateInitialValues()
{
    if (existing_ && existing_->passwordKeyID) {
        // Set before the call, so that an answer arriving during it is not overwritten.
        storedPassword_ = StoredPassword::checking;
        connections_.checkStoredPassword(*existing_, [form = QPointer<ConnectionEditorForm>(this)](bool kept) {
            if (form != nullptr) {
                form->storedPassword_ = kept ? StoredPassword::present : StoredPassword::missing;
                emit form->storedPasswordChanged();
            }
        });
    }
    if (!existing_) {
        return;
    }
    const DatabaseConnectionProfile &profile = *existing_;
    fields_.name = profile.name;
    fields_.engine = profile.engine;
    fields_.environment = profile.environment;
    fields_.host = profile.host;
    // A port below 1 shows as an empty field, not as 0 or a negative number.
    fields_.portText = profile.port >= 1 ? std::to_string(profile.port) : std::string();
    fields_.database = profile.database;
    fields_.username = profile.username;
    fields_.filePath = profile.filePath.value_or(std::string());
    fields_.useSSL = profile.useSSL;
    fields_.redisDBIndex = profile.redisDBIndex;
    fields_.readOnly = profile.readOnly;
    fields_.sshEnabled = profile.sshTunnel.isEnabled;
    fields_.sshHost = profile.sshTunnel.sshHost;
    fields_.sshPortText = std::to_string(profile.sshTunnel.sshPort);
    fields_.sshUser = profile.sshTunnel.sshUser;
    fields_.sshIdentityPath = profile.sshTunnel.identityFilePath.value_or(std::string());
    // Filling the form is not an edit: with the flag down, a test or save of this profile leaves
    // the stored password in charge.
    password_.clear();
    passwordEdited_ = false;
    emit fieldsChanged();
}

DatabaseConnectionProfile ConnectionEditorForm::buildProfile() const
{
    const ConnectionEditorFields &form = fields_;
    const bool fileBased = isFileBased(form.engine);
    const std::string engineName(displayName(form.engine));
    const std::string derived = fileBased
                                    ? fileStem(form.filePath)
                                    : engineName + " (" + (!form.database.empty() ? form.database : form.host) + ")";
    std::string name = trimmed(form.name);
    if (name.empty()) {
        // Only a file engine can leave the derived name empty, as when no path is chosen; the
        // server form has at least its parentheses.
        name = !derived.empty() ? derived : engineName;
    }

    SSHTunnelConfig tunnel;
    // A file engine gets no active tunnel even with the SSH box ticked; the other SSH values are
    // still carried along.
    tunnel.isEnabled = form.sshEnabled && !fileBased;
    tunnel.sshHost = trimmed(form.sshHost);
    tunnel.sshPort = vorn::decimalInteger(form.sshPortText).value_or(22);
    tunnel.sshUser = trimmed(form.sshUser);
    if (!trimmed(form.sshIdentityPath).empty()) {
        tunnel.identityFilePath = form.sshIdentityPath; // as typed: the tunnel reads it as the user wrote it
    }

    DatabaseConnectionProfile::Parameters parameters;
    // An edit keeps its id, password key, last connection and creation time, so it stays the same
    // profile with new contents.
    parameters.id = existing_ ? existing_->id : UUID::random();
    parameters.name = name;
    parameters.engine = form.engine;
    parameters.environment = form.environment;
    parameters.host = trimmed(form.host);
    parameters.port = vorn::decimalInteger(form.portText).value_or(defaultPort(form.engine));
    parameters.database = trimmed(form.database);
    parameters.username = trimmed(form.username);
    // A path left in the form after a switch to a server engine stays out of the profile.
    if (fileBased) {
        parameters.filePath = trimmed(form.filePath);
    }
    parameters.passwordKeyID = existing_ ? existing_->passwordKeyID : std::nullopt;
    parameters.useSSL = form.useSSL;
    parameters.redisDBIndex = form.redisDBIndex;
    parameters.readOnly = form.readOnly;
    parameters.sshTunnel = tunnel;
    parameters.lastConnectedAt = existing_ ? existing_->lastConnectedAt : std::nullopt;
    parameters.createdAt = existing_ ? existing_->createdAt : std::chrono::system_clock::now();
    return DatabaseConnectionProfile::make(parameters);
}

void ConnectionEditorForm::selectEngine(DatabaseEngine engine)
{
    fields_.engine = engine;
    // Replaces a typed port too; a file engine has none, so its text becomes empty.
    fields_.portText = isFileBased(engine) ? std::string() : std::to_string(defaultPort(engine));
    if (fields_.username.empty()) {
        fields_.username = defaultUsername(engine);
    }
    emit fieldsChanged();
}

void ConnectionEditorForm::chooseFile(const std::filesystem::path &file)
{
    fields_.filePath = file.string();
    // Choosing "/data/shop.db" names an unnamed connection "shop"; choosing another file
    // afterwards leaves that name alone.
    if (fields_.name.empty()) {
        fields_.name = fileStem(file.string());
    }
    emit fieldsChanged();
}

// Replaces all four SSH values together: a suggestion without an identity file clears the path
// typed before. Whether the tunnel is enabled is left as it was.
void ConnectionEditorForm::applySSHSuggestion(const SSHConfigHostSuggestion &suggestion)
{
    fields_.sshHost = suggestion.hostName;
    fields_.sshPortText = std::to_string(suggestion.port);
    fields_.sshUser = suggestion.user;
    fields_.sshIdentityPath = suggestion.identityFile.value_or(std::string());
    emit fieldsChanged();
}

void ConnectionEditorForm::runConnectionTest()
{
    if (isTesting_) {
        return;
    }
    isTesting_ = true;
    // The old message goes before the signal, so listeners see a running test without a stale
    // outcome. The success flag keeps its last value until the answer lands.
    testResultMessage_.reset();
    testResultDetail_.clear();
    emit testChanged();
    const DatabaseConnectionProfile profile = buildProfile();
    // The sheet may close while the test runs: its answer then belongs to nothing shown.
    auto land = [form = QPointer<ConnectionEditorForm>(this),
                 name = profile.name](StudioConnections::TestResult result) {
        if (form == nullptr) {
            return;
        }
        // The result holds either the success text or the exception of the failure.
        if (const auto *text = std::get_if<std::string>(&result)) {
            form->testSucceeded_ = true;
            form->testResultMessage_ = *text;
        } else {
            // Said as a connect's failure is: a sentence of ours, the client's own words behind it.
            FailureDescription failure =
                FailureDescription::ofConnect(std::get<std::exception_ptr>(result), name, form->context_.language());
            form->testSucceeded_ = false;
            form->testResultMessage_ = std::move(failure.summary);
            form->testResultDetail_ = std::move(failure.detail);
        }
        // Lowered before the signal, so a listener sees the finished state and may start another
        // test at once.
        form->isTesting_ = false;
        emit form->testChanged();
    };
    // An untouched password on an existing profile means the stored one, looked up with the
    // original profile beside the edited one. Otherwise the typed text is used, even when empty.
    if (!passwordEdited_ && existing_) {
        connections_.testConnectionWithStoredPassword(profile, *existing_, password_, std::move(land));
        return;
    }
    connections_.testConnection(profile, password_, std::move(land));
}

void ConnectionEditorForm::saveAndConnect()
{
    // Built once for both the save and the connect: for a new connection a second build would
    // carry another random id.
    const DatabaseConnectionProfile profile = buildProfile();
    // The connect waits for the save, so it reads the password the save has just put in the keyring.
    connections_.saveConnection(profile, password_, passwordEdited_ || !existing_,
                                [connections = &connections_, profile] { connections->connect(profile); });
}

} // namespace vorndb
