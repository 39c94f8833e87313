#pragma once

#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDBCore/Discovery/SSHConfigHostSuggestion.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorndb {

// What the connection editor's fields hold, as typed.
struct ConnectionEditorFields {
    std::string name;
    DatabaseEngine engine = DatabaseEngine::sqlite;
    EnvironmentTag environment = EnvironmentTag::local;
    std::string host = "127.0.0.1";
    std::string portText = "5432"; // changed only by an engine tile or typing, not by the starting engine
    std::string database;
    std::string username;
    std::string filePath;
    bool useSSL = false;
    std::int64_t redisDBIndex = 0;
    bool readOnly = false;
    bool sshEnabled = false;
    std::string sshHost;
    std::string sshPortText = "22";
    std::string sshUser;
    std::string sshIdentityPath;

    bool operator==(const ConnectionEditorFields &) const = default;
};

// The connection editor's form for one showing of the sheet: its fields, the rules that turn them into a
// profile, and the connection test. It checks nothing: whatever the fields hold becomes a profile. The
// password is held only here, as typed, until the save hands it to the keyring; it is never read back from
// the keyring into the form.
class ConnectionEditorForm : public QObject {
    Q_OBJECT

public:
    ConnectionEditorForm(StudioContext &context, StudioConnections &connections,
                         std::optional<DatabaseConnectionProfile> existing, QObject *parent = nullptr);

    const std::optional<DatabaseConnectionProfile> &existing() const { return existing_; }
    // Whether the keyring keeps the edited profile's password: asked when the fields are populated, since a
    // profile that once stored one may have lost it there.
    enum class StoredPassword { none, checking, present, missing };
    StoredPassword storedPassword() const { return storedPassword_; }
    bool hasStoredPassword() const { return storedPassword_ == StoredPassword::present; }

    ConnectionEditorFields &fields() { return fields_; }
    const ConnectionEditorFields &fields() const { return fields_; }
    // Every change of the password after the sheet shows marks it edited, clearing it too.
    void setPassword(const std::string &password);
    const std::string &password() const { return password_; }
    bool passwordEdited() const { return passwordEdited_; }

    // Fills the fields from the edited profile; a new connection keeps the starting values.
    void populateInitialValues();
    // The profile the fields describe, read now; a new connection gets a new id each time.
    DatabaseConnectionProfile buildProfile() const;
    // Pressing an engine's tile: its port always, its user only into an empty user field.
    void selectEngine(DatabaseEngine engine);
    // A file chosen with Browse…; it names the connection only while the name is empty.
    void chooseFile(const std::filesystem::path &file);
    void applySSHSuggestion(const SSHConfigHostSuggestion &suggestion);

    // The test of what the fields describe now. Its answer is dropped once the form is gone.
    void runConnectionTest();
    bool isTesting() const { return isTesting_; }
    // The outcome in the interface language; for a failure, the words of the server or client behind it
    // (empty when the sentence says all there is).
    const std::optional<std::string> &testResultMessage() const { return testResultMessage_; }
    const std::string &testResultDetail() const { return testResultDetail_; }
    bool testSucceeded() const { return testSucceeded_; }

    // Saves the profile (a new connection always writes its password, an untouched edit keeps its stored
    // one) and connects to it once saved, whatever becomes of the form.
    void saveAndConnect();

signals:
    void fieldsChanged(); // an action (engine, file, suggestion, populate) changed fields
    void testChanged();   // testing flag and outcome
    void storedPasswordChanged();

private:
    StudioContext &context_;
    StudioConnections &connections_;
    std::optional<DatabaseConnectionProfile> existing_;
    ConnectionEditorFields fields_;
    std::string password_;
    bool passwordEdited_ = false;
    StoredPassword storedPassword_ = StoredPassword::none;
    bool isTesting_ = false;
    std::optional<std::string> testResultMessage_;
    std::string testResultDetail_;
    bool testSucceeded_ = false;
};

} // namespace vorndb
