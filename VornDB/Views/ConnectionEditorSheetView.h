#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QColor>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace vorn {
class VornActivitySpinner;
class VornGlassButton;
class VornSurface;
class VornSymbolLabel;
} // namespace vorn

namespace vorndb {

class ConnectionEditorForm;
struct ConnectionEditorFields;
class StudioConnections;
class StudioContext;
class StudioDiscovery;
class StudioToggle;

// The sheet that creates a saved connection or edits one: the engine and identity, the endpoint and the
// SSH tunnel cards over the editor's form, a test of what the fields say, and Save & Connect. Its fields
// write into the form as the user types; the form's own actions (a tile, a file, a suggestion) write back.
class ConnectionEditorSheetView : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 610;

    ConnectionEditorSheetView(StudioContext &context, StudioConnections &connections, StudioDiscovery &discovery,
                              std::optional<DatabaseConnectionProfile> existing, std::function<void()> onClose,
                              QColor accent, QWidget *parent = nullptr);
    ~ConnectionEditorSheetView() override;

    ConnectionEditorForm &form() const { return *form_; }
    // For a password the keyring lost: the user is there to type it.
    void focusPassword();

private:
    QWidget *makeEngineCard();
    QWidget *makeEndpointCard();
    QWidget *makeSSHCard();
    vorn::VornSurface *makeResultRow();
    QWidget *labeledField(QLabel *&label, QWidget *content);
    QLineEdit *editorField(const char *objectName, const QString &placeholder, bool monospaced = true);
    void bindText(QLineEdit *field, std::string ConnectionEditorFields::*member);
    void retranslate();
    void refresh();            // every control from the form
    void refreshTest();        // the test button and the result row
    void refreshTestButton();  // its label, or the spinner while a test runs
    void refreshSuggestions(); // the menu of the SSH configuration's hosts
    void refreshPasswordPlaceholder();
    void browse();

    StudioContext &context_;
    StudioDiscovery &discovery_;
    std::function<void()> onClose_;
    QColor accent_;
    ConnectionEditorForm *form_;

    QLabel *title_ = nullptr;
    QAbstractButton *close_ = nullptr;
    std::array<vorn::VornGlassButton *, 5> engineTiles_{};
    std::array<vorn::VornGlassButton *, 3> environments_{};
    QLabel *nameLabel_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLabel *environmentLabel_ = nullptr;
    StudioToggle *readOnly_ = nullptr;

    QWidget *fileRow_ = nullptr;
    QLabel *fileLabel_ = nullptr;
    QLineEdit *filePath_ = nullptr;
    vorn::VornGlassButton *browse_ = nullptr;
    QWidget *serverRows_ = nullptr;
    QLabel *hostLabel_ = nullptr;
    QLineEdit *host_ = nullptr;
    QLineEdit *port_ = nullptr;
    QWidget *redisIndexRow_ = nullptr;
    QLabel *redisIndexLabel_ = nullptr;
    QSpinBox *redisIndex_ = nullptr;
    QWidget *databaseRow_ = nullptr;
    QLabel *databaseLabel_ = nullptr;
    QLineEdit *database_ = nullptr;
    QLabel *userLabel_ = nullptr;
    QLineEdit *user_ = nullptr;
    QLabel *passwordLabel_ = nullptr;
    QLineEdit *password_ = nullptr;
    StudioToggle *ssl_ = nullptr;

    QWidget *sshCard_ = nullptr;
    StudioToggle *sshEnabled_ = nullptr;
    QToolButton *sshSuggestions_ = nullptr;
    QWidget *sshRows_ = nullptr;
    QLineEdit *sshHost_ = nullptr;
    QLineEdit *sshPort_ = nullptr;
    QLineEdit *sshUser_ = nullptr;
    QLabel *identityLabel_ = nullptr;
    QLineEdit *sshIdentity_ = nullptr;

    vorn::VornSurface *resultRow_ = nullptr;
    vorn::VornSymbolLabel *resultIcon_ = nullptr;
    QLabel *resultMessage_ = nullptr;
    // The client's own words behind a failed test, opened from the message's Details button.
    vorn::VornGlassButton *resultDetailsButton_ = nullptr;
    QLabel *resultDetail_ = nullptr;
    void refreshResultDetail();

    vorn::VornGlassButton *test_ = nullptr;
    vorn::VornActivitySpinner *testSpinner_ = nullptr;
    bool focusBackAfterTest_ = false;
    vorn::VornGlassButton *cancel_ = nullptr;
    QAbstractButton *save_ = nullptr;
};

} // namespace vorndb
