/*
 * Builds the sheet in which a database connection is created or edited, keeping what is entered in
 * a ConnectionEditorForm while the widgets only show it. The constructor lays out the cards and
 * footer once, connects the signals, then has the form take its initial values and draws them.
 * From then on a user's edit goes from a widget into the form's fields, and refresh() copies the
 * fields back to the widgets and decides which rows suit the engine. Test outcome, password
 * placeholder, SSH suggestions and translated texts each have a refresher of their own, so one can
 * change without redrawing the rest. The form is a child of the sheet, and leaving goes through
 * the callback the owner passed in.
 */
#include "VornDB/Views/ConnectionEditorSheetView.h"

#include "VornDB/ViewModel/ConnectionEditorForm.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/Views/StudioToggle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

constexpr int sheetInset = Metrics::spacingXl + Metrics::spacingXs; // around the title row and the cards

QWidget *card(QWidget *content, const char *objectName)
{
    auto *made = new vorn::VornGlassCard(Metrics::spacingXl, Roles::formCardRadius, content);
    made->setObjectName(objectName);
    return made;
}

// The label is made empty and gets its text later, mostly from retranslate(). The fixed width is
// what lines the fields up in a column, whatever the length of the text in either language.
QLabel *rowLabel(QWidget *parent)
{
    auto *label = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold),
                              vorn::VornGlassTokens::textSecondary(), parent);
    label->setFixedWidth(Roles::formLabelWidth);
    return label;
}

// The enumerator's own number is the slot in engineTiles_, so that array needs a slot for each
// engine allDatabaseEngines() returns, and the numbers must start at zero without gaps.
std::size_t indexOf(DatabaseEngine engine)
{
    return static_cast<std::size_t>(engine);
}

} // namespace

// `context` and `discovery` are kept by reference and must outlive the sheet. An empty `existing`
// means a new connection, which retranslate() reads back from the form for the title. All widgets
// are built before the first refresh, because retranslate() and refresh() use the members the make
// functions set without checking them for null.
ConnectionEditorSheetView::ConnectionEditorSheetView(StudioContext &context, StudioConnections &connections,
                                                     StudioDiscovery &discovery,
                                                     std::optional<DatabaseConnectionProfile> existing,
                                                     std::function<void()> onClose, QColor accent, QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), context_(context),
      discovery_(discovery), onClose_(std::move(onClose)), accent_(std::move(accent)),
      form_(new ConnectionEditorForm(context, connections, std::move(existing), this))
{
    setObjectName("connectionEditorSheet");
    // Lets the sheet itself hold the keyboard focus, which refreshTestButton() relies on while a
    // running test has the button disabled.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(sheetInset, sheetInset, sheetInset, sheetInset);
    auto *mark = new vorn::VornBrandMark(Roles::sheetMarkSide,
                                         vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), this);
    titleRow->addWidget(mark, 0, Qt::AlignVCenter);
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, this);
    title_->setObjectName("editorTitle");
    title_->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    close_ = new vorn::VornSymbolButton("xmark.circle.fill", 18, vorn::VornGlassTokens::textSecondary(), 2, this);
    close_->setObjectName("editorCloseButton");
    titleRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // Only the cards scroll. The title row and the footer are outside the scroll area, so closing,
    // testing and saving stay in reach when the sheet is shorter than its cards.
    const auto [scroll, cards] = studioSheetBody("editorScroll", sheetInset, Metrics::spacing2xl, this);
    cards->addWidget(makeEngineCard());
    cards->addWidget(makeEndpointCard());
    sshCard_ = makeSSHCard();
    cards->addWidget(sshCard_);
    resultRow_ = makeResultRow();
    cards->addWidget(resultRow_);
    cards->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    footer->setSpacing(Metrics::spacingM);
    test_ = new vorn::VornGlassButton(QString(), false, this);
    test_->setObjectName("editorTestButton");
    footer->addWidget(test_);
    // While a test runs the spinner stands for the button's label, centred in it.
    testSpinner_ = new vorn::VornActivitySpinner(vorn::VornGlassTokens::textPrimary(), Roles::spinnerSide, test_);
    testSpinner_->setObjectName("editorTestSpinner");
    testSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    testSpinner_->hide();
    auto *inTest = new QHBoxLayout(test_);
    // By default a layout gives its widget a minimum size taken from its contents, here the small
    // spinner. The button's minimum comes from its label instead, set in refreshTestButton(), so
    // this layout must leave it alone.
    inTest->setSizeConstraint(QLayout::SetNoConstraint);
    inTest->setContentsMargins(QMargins());
    inTest->addWidget(testSpinner_, 0, Qt::AlignCenter);
    footer->addStretch(1);
    cancel_ = new vorn::VornGlassButton(QString(), false, this);
    cancel_->setObjectName("editorCancelButton");
    footer->addWidget(cancel_);
    save_ = new vorn::VornPrimaryButton(QString(), this);
    save_->setObjectName("editorSaveButton");
    footer->addWidget(save_);
    column->addLayout(footer);

    connect(close_, &QAbstractButton::clicked, this, [this] { onClose_(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { onClose_(); });
    // The form is asked to save before the callback runs, since closing may destroy the sheet and
    // the form with it. The sheet closes without waiting for an outcome; nothing here reads a
    // result from saveAndConnect().
    connect(save_, &QAbstractButton::clicked, this, [this] {
        form_->saveAndConnect();
        onClose_();
    });
    connect(test_, &QAbstractButton::clicked, this, [this] { form_->runConnectionTest(); });
    // Each signal redraws only what depends on it. Passing `this` as the receiver ends the
    // connections with the sheet, which matters for the context and discovery, as both go on
    // living after it.
    connect(form_, &ConnectionEditorForm::fieldsChanged, this, [this] { refresh(); });
    connect(form_, &ConnectionEditorForm::testChanged, this, [this] { refreshTest(); });
    connect(form_, &ConnectionEditorForm::storedPasswordChanged, this, [this] { refreshPasswordPlaceholder(); });
    connect(&context_, &StudioContext::settingsChanged, this, [this] { retranslate(); });
    connect(&discovery_, &StudioDiscovery::discoveryChanged, this, [this] { refreshSuggestions(); });

    // Filled only after the connections exist, so a signal the form sends while filling is already
    // heard. The three calls below draw the first state whether or not it sent one.
    form_->populateInitialValues();
    retranslate();
    refresh();
    refreshTest();
}

ConnectionEditorSheetView::~ConnectionEditorSheetView() = default;

// The field begins as a child of the sheet and moves under its row once it is added to that row's
// layout. Hiding the row therefore hides the field too.
QLineEdit *ConnectionEditorSheetView::editorField(const char *objectName, const QString &placeholder, bool monospaced)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setFont(monospaced ? vorn::vornMonospacedFont(vorn::VornTextStyle::caption)
                              : vorn::vornFont(vorn::VornTextStyle::body));
    vorn::vornGlassInputField(*field, Roles::fieldRadius, Roles::fieldInset, Roles::fieldInset);
    return field;
}

// Carries text from the widget to the form; refresh() carries it the other way. The text is stored
// as UTF-8 exactly as typed, neither trimmed nor checked, so a half-typed port such as "54" is
// simply the string "54" in the form. Storing it triggers no refresh, so a field whose text
// decides what else is shown would need a handler of its own.
void ConnectionEditorSheetView::bindText(QLineEdit *field, std::string ConnectionEditorFields::*member)
{
    // Only the user's typing writes into the form, so a refresh never sets a field back onto itself.
    connect(field, &QLineEdit::textEdited, this,
            [this, member](const QString &text) { form_->fields().*member = text.toStdString(); });
}

// Sets the caller's label pointer to the new, still empty label, so the member is valid only after
// this call and its text has to be set afterwards. The returned row holds label and content
// together, which lets refresh() hide both with one call, as it does for the file and database
// rows.
QWidget *ConnectionEditorSheetView::labeledField(QLabel *&label, QWidget *content)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(Metrics::spacingM);
    label = rowLabel(row);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(content, 1);
    return row;
}

QWidget *ConnectionEditorSheetView::makeEngineCard()
{
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(QMargins());
    rows->setSpacing(Metrics::spacingL);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(Metrics::spacingS);
    // Tags, symbols and engine names are taken without a language, so the tiles are complete here
    // and retranslate() leaves them alone.
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        auto *tile = new vorn::VornGlassButton(qText(shortTag(engine)), false, this);
        tile->setObjectName("editorEngine_" + qText(rawValue(engine)));
        tile->setSymbol(qText(symbolName(engine)));
        tile->setFont(vorn::vornFont(vorn::VornTextStyle::caption2, QFont::Bold));
        tile->setAccessibleName(qText(displayName(engine)));
        tile->setToolTip(qText(displayName(engine)));
        tiles->addWidget(tile);
        // The choice goes through the form instead of being written into the field, and this
        // handler redraws nothing itself: the sheet follows when the form reports fieldsChanged.
        connect(tile, &QAbstractButton::clicked, this, [this, engine] { form_->selectEngine(engine); });
        engineTiles_[indexOf(engine)] = tile;
    }
    tiles->addStretch(1);
    rows->addLayout(tiles);

    name_ = editorField("editorNameField", QStringLiteral("My Production Postgres"), false);
    bindText(name_, &ConnectionEditorFields::name);
    rows->addWidget(labeledField(nameLabel_, name_));

    auto *environment = new QHBoxLayout;
    environment->setSpacing(Metrics::spacingS);
    environmentLabel_ = rowLabel(content);
    environment->addWidget(environmentLabel_);
    for (const EnvironmentTag tag : allEnvironmentTags()) {
        auto *segment = new vorn::VornGlassButton(QString(), false, this);
        segment->setObjectName("editorEnvironment_" + qText(rawValue(tag)));
        segment->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
        segment->setActiveTint(accent_); // the pick stands out from its two neighbours
        environment->addWidget(segment);
        // Writing straight into the fields sends no signal, so the handler has to call refresh()
        // itself. That call lights the picked segment and turns the previous one off, as each
        // segment's state is compared with the one tag in the form.
        connect(segment, &QAbstractButton::clicked, this, [this, tag] {
            form_->fields().environment = tag;
            refresh();
        });
        environments_[static_cast<std::size_t>(tag)] = segment;
    }
    environment->addStretch(1);
    rows->addLayout(environment);

    readOnly_ = new StudioToggle("editorReadOnlyToggle", accent_, this);
    readOnly_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    // No refresh is needed, as nothing else in the sheet depends on this value. When refresh()
    // flips the toggle this runs as well, and then only writes back the value that was just read
    // from the form.
    connect(readOnly_, &QAbstractButton::toggled, this, [this](bool on) { form_->fields().readOnly = on; });
    rows->addWidget(readOnly_);
    return card(content, "editorEngineCard");
}

// Builds both ways of reaching a database, the file row and the group of server rows, and leaves
// it to refresh() to show one of them. Switching the engine therefore creates and destroys no
// widgets.
QWidget *ConnectionEditorSheetView::makeEndpointCard()
{
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(QMargins());
    rows->setSpacing(Metrics::spacingL);

    auto *fileContent = new QWidget(content);
    auto *fileLayout = new QHBoxLayout(fileContent);
    fileLayout->setContentsMargins(QMargins());
    fileLayout->setSpacing(Metrics::spacingS);
    filePath_ = editorField("editorFileField", QStringLiteral("/path/to/database.sqlite (or :memory:)"));
    bindText(filePath_, &ConnectionEditorFields::filePath);
    fileLayout->addWidget(filePath_, 1);
    browse_ = new vorn::VornGlassButton(QString(), false, this);
    browse_->setObjectName("editorBrowseButton");
    fileLayout->addWidget(browse_);
    connect(browse_, &QAbstractButton::clicked, this, [this] { browse(); });
    fileRow_ = labeledField(fileLabel_, fileContent);
    rows->addWidget(fileRow_);

    serverRows_ = new QWidget(content);
    auto *server = new QVBoxLayout(serverRows_);
    server->setContentsMargins(QMargins());
    server->setSpacing(Metrics::spacingL);
    auto *hostRow = new QHBoxLayout;
    hostRow->setSpacing(Metrics::spacingL);
    host_ = editorField("editorHostField", QStringLiteral("127.0.0.1"));
    bindText(host_, &ConnectionEditorFields::host);
    hostRow->addWidget(labeledField(hostLabel_, host_), 1);
    // The port shares the host's row and has no label of its own. It is a text field bound to
    // portText, so empty or incomplete input can be held while the user types.
    port_ = editorField("editorPortField", QStringLiteral("5432"));
    port_->setFixedWidth(Roles::portFieldWidth);
    bindText(port_, &ConnectionEditorFields::portText);
    hostRow->addWidget(port_);
    server->addLayout(hostRow);

    // A child of the server rows, so it disappears with them for a file-based engine, whatever its
    // own visibility is.
    redisIndexRow_ = new QWidget(serverRows_);
    auto *indexLayout = new QHBoxLayout(redisIndexRow_);
    indexLayout->setContentsMargins(QMargins());
    redisIndexLabel_ = rowLabel(redisIndexRow_);
    indexLayout->addWidget(redisIndexLabel_);
    redisIndex_ = new QSpinBox(redisIndexRow_);
    redisIndex_->setObjectName("editorRedisIndex");
    // Any index a server can be configured with, not only its default sixteen.
    redisIndex_->setRange(0, std::numeric_limits<int>::max());
    redisIndex_->setSingleStep(1);
    // The C locale keeps the index in plain ASCII digits without group separators, whatever the
    // desktop's language is.
    redisIndex_->setLocale(QLocale::c());
    indexLayout->addWidget(redisIndex_);
    indexLayout->addStretch(1);
    // Unlike textEdited, valueChanged also fires when the program sets the value. refresh() has to
    // block it for that reason, or showing a clamped index would overwrite the real one in the
    // form.
    connect(redisIndex_, &QSpinBox::valueChanged, this, [this](int value) { form_->fields().redisDBIndex = value; });
    server->addWidget(redisIndexRow_);

    database_ = editorField("editorDatabaseField", QStringLiteral("app_db"));
    bindText(database_, &ConnectionEditorFields::database);
    databaseRow_ = labeledField(databaseLabel_, database_);
    server->addWidget(databaseRow_);
    // Has no placeholder yet because the text depends on the engine: refresh() shows that engine's
    // default user name.
    user_ = editorField("editorUserField", QString());
    bindText(user_, &ConnectionEditorFields::username);
    server->addWidget(labeledField(userLabel_, user_));
    password_ = editorField("editorPasswordField", QString());
    password_->setEchoMode(QLineEdit::Password);
    // The password goes through setPassword() and is not one of the bound fields. refresh() does
    // not touch this field either, so a password already in the keyring shows only as a
    // placeholder and the text here is just what the user typed.
    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString &text) { form_->setPassword(text.toStdString()); });
    server->addWidget(labeledField(passwordLabel_, password_));
    ssl_ = new StudioToggle("editorSSLToggle", accent_, this);
    ssl_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    connect(ssl_, &QAbstractButton::toggled, this, [this](bool on) { form_->fields().useSSL = on; });
    server->addWidget(ssl_);
    rows->addWidget(serverRows_);
    return card(content, "editorEndpointCard");
}

QWidget *ConnectionEditorSheetView::makeSSHCard()
{
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(QMargins());
    rows->setSpacing(Metrics::spacingL);

    auto *top = new QHBoxLayout;
    sshEnabled_ = new StudioToggle("editorSSHToggle", accent_, this);
    sshEnabled_->setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold));
    // The rows below and the suggestions button depend on this switch, hence the refresh. It can
    // nest once: if the form says on and the toggle is off, refresh() calls setChecked(true),
    // which lands here and starts a second refresh. That one finds the toggle already on, so no
    // signal follows and the nesting ends.
    connect(sshEnabled_, &QAbstractButton::toggled, this, [this](bool on) {
        form_->fields().sshEnabled = on;
        refresh();
    });
    top->addWidget(sshEnabled_);
    top->addStretch(1);
    sshSuggestions_ = new QToolButton(this);
    sshSuggestions_->setObjectName("editorSSHSuggestions");
    sshSuggestions_->setPopupMode(QToolButton::InstantPopup);
    sshSuggestions_->setAutoRaise(true);
    sshSuggestions_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    // The menu stays the same object for the life of the button; refreshSuggestions() empties and
    // refills it.
    sshSuggestions_->setMenu(new QMenu(sshSuggestions_));
    top->addWidget(sshSuggestions_);
    rows->addLayout(top);

    sshRows_ = new QWidget(content);
    auto *ssh = new QVBoxLayout(sshRows_);
    ssh->setContentsMargins(QMargins());
    ssh->setSpacing(Metrics::spacingL);
    auto *hostRow = new QHBoxLayout;
    hostRow->setSpacing(Metrics::spacingM);
    sshHost_ = editorField("editorSSHHostField", QStringLiteral("bastion.example.com"));
    bindText(sshHost_, &ConnectionEditorFields::sshHost);
    // "SSH Host" and "SSH User" read the same in both languages, so these two labels get their
    // text once, here, and need no member for retranslate() to reach.
    QLabel *sshHostLabel = nullptr;
    hostRow->addWidget(labeledField(sshHostLabel, sshHost_), 1);
    sshHostLabel->setText(QStringLiteral("SSH Host"));
    sshPort_ = editorField("editorSSHPortField", QStringLiteral("22"));
    sshPort_->setFixedWidth(Roles::compactPortFieldWidth);
    bindText(sshPort_, &ConnectionEditorFields::sshPortText);
    hostRow->addWidget(sshPort_);
    ssh->addLayout(hostRow);
    sshUser_ = editorField("editorSSHUserField", QStringLiteral("ubuntu"));
    bindText(sshUser_, &ConnectionEditorFields::sshUser);
    QLabel *sshUserLabel = nullptr;
    ssh->addWidget(labeledField(sshUserLabel, sshUser_));
    sshUserLabel->setText(QStringLiteral("SSH User"));
    sshIdentity_ = editorField("editorSSHIdentityField", QStringLiteral("~/.ssh/id_ed25519 (optional)"));
    bindText(sshIdentity_, &ConnectionEditorFields::sshIdentityPath);
    ssh->addWidget(labeledField(identityLabel_, sshIdentity_));
    rows->addWidget(sshRows_);
    return card(content, "editorSSHCard");
}

// The row starts without text or symbol and is hidden by refreshTest() until there is a message.
// The caller must store the result in resultRow_, because the details button's handler measures
// visibility against that member.
vorn::VornSurface *ConnectionEditorSheetView::makeResultRow()
{
    // Tinted in the outcome's tone once there is one.
    auto *row = new vorn::VornSurface(Qt::transparent, Metrics::radiusLarge, this);
    row->setObjectName("editorTestResult");
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    layout->setSpacing(Metrics::spacingM);
    resultIcon_ = new vorn::VornSymbolLabel(QString(), Roles::statusSymbolSide, Qt::white, row);
    resultIcon_->setObjectName("editorTestIcon");
    layout->addWidget(resultIcon_, 0, Qt::AlignTop);
    resultMessage_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Qt::white, row);
    resultMessage_->setObjectName("editorTestMessage");
    resultMessage_->setTextFormat(Qt::PlainText); // a server's message is text, never markup
    resultMessage_->setWordWrap(true);
    resultMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(QMargins());
    texts->setSpacing(Metrics::spacingS);
    texts->addWidget(resultMessage_);
    resultDetail_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption2),
                                vorn::VornGlassTokens::textSecondary(), row);
    resultDetail_->setObjectName("editorTestDetail");
    resultDetail_->setTextFormat(Qt::PlainText);
    resultDetail_->setWordWrap(true);
    resultDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    resultDetail_->hide();
    texts->addWidget(resultDetail_);
    layout->addLayout(texts, 1);
    resultDetailsButton_ = new vorn::VornGlassButton(QString(), false, row);
    resultDetailsButton_->setObjectName("editorTestDetailsButton");
    resultDetailsButton_->setFont(vorn::vornFont(vorn::VornTextStyle::caption2));
    resultDetailsButton_->hide();
    layout->addWidget(resultDetailsButton_, 0, Qt::AlignTop);
    connect(resultDetailsButton_, &QAbstractButton::clicked, this, [this] {
        // Flips the detail's own shown state, then lets refreshResultDetail() put the matching
        // text on the button.
        resultDetail_->setVisible(!resultDetail_->isVisibleTo(resultRow_));
        refreshResultDetail();
    });
    return row;
}

// Runs once at construction and again whenever the settings change, so it may only set texts and
// must not disturb what the user has entered.
void ConnectionEditorSheetView::retranslate()
{
    title_->setText(form_->existing() ? studioText(context_, "Edit Connection", "Bağlantıyı Düzenle")
                                      : studioText(context_, "New Database Connection", "Yeni Veritabanı Bağlantısı"));
    const QString closeText = studioText(context_, "Close", "Kapat");
    close_->setToolTip(closeText + " (Esc)");
    close_->setAccessibleName(closeText);
    nameLabel_->setText(studioText(context_, "Connection Name", "Bağlantı Adı"));
    environmentLabel_->setText(studioText(context_, "Environment", "Ortam"));
    for (const EnvironmentTag tag : allEnvironmentTags()) {
        environments_[static_cast<std::size_t>(tag)]->setText(
            QString::fromStdString(displayName(tag, context_.language())));
    }
    readOnly_->setLabel(
        studioText(context_, "Read-Only Mode (blocks writes/commits)", "Salt Okunur Mod (yazma işlemlerini engeller)"));
    fileLabel_->setText(studioText(context_, "Database File", "Veritabanı Dosyası"));
    browse_->setText(studioText(context_, "Browse…", "Seç…"));
    hostLabel_->setText(studioText(context_, "Host", "Sunucu"));
    redisIndexLabel_->setText(studioText(context_, "Redis DB Index", "Redis DB İndeksi"));
    databaseLabel_->setText(studioText(context_, "Database", "Veritabanı"));
    userLabel_->setText(studioText(context_, "Username", "Kullanıcı Adı"));
    passwordLabel_->setText(studioText(context_, "Password (Keyring)", "Şifre (Anahtarlık)"));
    ssl_->setLabel(studioText(context_, "Require SSL / TLS encryption", "SSL / TLS şifrelemesi zorunlu"));
    sshEnabled_->setLabel(studioText(context_, "Connect over SSH Tunnel", "SSH Tüneli Üzerinden Bağlan"));
    sshSuggestions_->setText(studioText(context_, "From ~/.ssh/config", "~/.ssh/config'den Seç"));
    identityLabel_->setText(studioText(context_, "Identity Key", "SSH Anahtarı"));
    // These two texts depend on more than the language: the test button has no label while a test
    // runs, and the details button names the opposite of its present state. Setting them directly
    // here would, for instance, put a label under the spinner.
    refreshTestButton();
    refreshResultDetail();
    cancel_->setText(studioText(context_, "Cancel", "Vazgeç"));
    save_->setText(studioText(context_, "Save & Connect", "Kaydet & Bağlan"));
}

// Can be called at any time and repeatedly: it reads the form and sets widgets to match, and a
// widget that already matches is left as it is. Values are set first, then visibility, since the
// latter follows from the engine and the SSH switch.
void ConnectionEditorSheetView::refresh()
{
    const ConnectionEditorFields &fields = form_->fields();
    // QLineEdit::setText() moves the cursor to the end and drops the undo history. Skipping equal
    // text keeps both when a refresh arrives while the user is editing in the middle of a field.
    const auto setText = [](QLineEdit *field, const std::string &value) {
        const QString text = QString::fromStdString(value);
        if (field->text() != text) {
            field->setText(text);
        }
    };
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        engineTiles_[indexOf(engine)]->setActive(engine == fields.engine);
    }
    for (const EnvironmentTag tag : allEnvironmentTags()) {
        environments_[static_cast<std::size_t>(tag)]->setActive(tag == fields.environment);
    }
    setText(name_, fields.name);
    readOnly_->setChecked(fields.readOnly);
    setText(filePath_, fields.filePath);
    setText(host_, fields.host);
    setText(port_, fields.portText);
    setText(database_, fields.database);
    setText(user_, fields.username);
    if (redisIndex_->value() != fields.redisDBIndex) {
        // An index no spin box holds stays in the form until the user steps it.
        const QSignalBlocker quiet(redisIndex_);
        // The clamp runs in 64 bits before the cast, so a number too large for int ends at the
        // maximum instead of wrapping. An index of -1 shows as 0 while the form still holds -1,
        // because the blocked signal keeps the 0 from being written back.
        redisIndex_->setValue(
            static_cast<int>(std::clamp<std::int64_t>(fields.redisDBIndex, 0, redisIndex_->maximum())));
    }
    ssl_->setChecked(fields.useSSL);
    sshEnabled_->setChecked(fields.sshEnabled);
    setText(sshHost_, fields.sshHost);
    setText(sshPort_, fields.sshPortText);
    setText(sshUser_, fields.sshUser);
    setText(sshIdentity_, fields.sshIdentityPath);

    // Three layouts follow from these two flags. A file-based engine shows the file row and
    // neither server rows nor SSH card; an SQL server shows the server rows with a database name;
    // a key-value server shows them with a numeric index in place of the name. Hiding a row clears
    // nothing in the form.
    const bool fileBased = isFileBased(fields.engine);
    const bool keyValue = !isSQL(fields.engine);
    fileRow_->setVisible(fileBased);
    serverRows_->setVisible(!fileBased);
    redisIndexRow_->setVisible(keyValue);
    databaseRow_->setVisible(!keyValue);
    ssl_->setVisible(supportsSSL(fields.engine));
    name_->setPlaceholderText(qText(exampleConnectionName(fields.engine)));
    user_->setPlaceholderText(qText(defaultUsername(fields.engine)));
    refreshPasswordPlaceholder();
    sshCard_->setVisible(!fileBased);
    sshRows_->setVisible(fields.sshEnabled);
    refreshSuggestions();
}

// Says the keyring keeps the password only once it was seen there: a profile may have lost it.
void ConnectionEditorSheetView::refreshPasswordPlaceholder()
{
    using Stored = ConnectionEditorForm::StoredPassword;
    // A placeholder shows only while the field is empty, so changing it never hides or alters a
    // password being typed.
    switch (form_->storedPassword()) {
    case Stored::present:
        password_->setPlaceholderText(
            qText(context_.t("•••••••• (stored in keyring)", "•••••••• (anahtarlıkta saklı)")));
        break;
    case Stored::missing:
        password_->setPlaceholderText(
            qText(context_.t("Not in the keyring: enter the password", "Anahtarlıkta yok: parolayı girin")));
        break;
    // Neutral dots that promise nothing either way; storedPasswordChanged brings the sheet back
    // here when the state changes.
    case Stored::checking: password_->setPlaceholderText(QStringLiteral("••••••••")); break;
    case Stored::none: password_->setPlaceholderText(qText(context_.t("Optional password", "İsteğe bağlı parola")));
    }
}

void ConnectionEditorSheetView::focusPassword()
{
    // After the sheet shows: the dialog gives its first field the focus as it opens.
    QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

// Rebuilds the whole menu, both when the discovery reports a change and from refresh(), because
// the button's visibility also depends on the SSH switch. Clearing the menu deletes its old
// actions and their connections, so entries do not pile up.
void ConnectionEditorSheetView::refreshSuggestions()
{
    const auto &suggestions = discovery_.sshHostSuggestions();
    QMenu *menu = sshSuggestions_->menu();
    menu->clear();
    for (const SSHConfigHostSuggestion &suggestion : suggestions) {
        QAction *item = menu->addAction(QString::fromStdString(suggestion.alias + " (" + suggestion.hostName + ")"));
        // The suggestion is captured by value: the discovery's list may have changed by the time
        // the user picks an entry, and a reference into it could dangle.
        connect(item, &QAction::triggered, this, [this, suggestion] { form_->applySSHSuggestion(suggestion); });
    }
    sshSuggestions_->setVisible(form_->fields().sshEnabled && !suggestions.empty());
}

// Puts the button into its idle or its testing look. The order counts: label and symbol are set
// and measured first, then emptied for a test, and the focus is moved away before the button is
// disabled. A language change during a test passes through here too and leaves the remembered
// focus as it is.
void ConnectionEditorSheetView::refreshTestButton()
{
    const bool testing = form_->isTesting();
    const QString text = studioText(context_, "Test Connection", "Bağlantıyı Test Et");
    // Measured with its label, so the button keeps its size while the spinner stands in for it.
    test_->setText(text);
    test_->setSymbol(QStringLiteral("bolt.horizontal.circle"));
    test_->setMinimumSize(test_->sizeHint());
    test_->setAccessibleName(text);
    if (testing) {
        if (test_->hasFocus()) {
            // A focused button being disabled hands the focus on to the next one, where Space would cancel
            // or save: the sheet holds it meanwhile and gives it back when the test ends.
            setFocus(Qt::OtherFocusReason);
            focusBackAfterTest_ = true;
        }
        test_->setText(QString());
        test_->setSymbol(QString());
    }
    test_->setEnabled(!testing);
    testSpinner_->setVisible(testing);
    // Runs after the button is enabled again, as a disabled widget cannot take the focus. The
    // focus goes back only if the sheet still holds it: a user who moved to another field during
    // the test is not pulled away from it.
    if (!testing && focusBackAfterTest_) {
        focusBackAfterTest_ = false;
        if (hasFocus()) {
            test_->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Without a message the row is hidden and its old contents stay unseen until the next outcome
// replaces them. With one, the message, its detail and the tone are all set anew, so nothing of an
// earlier result remains beside them.
void ConnectionEditorSheetView::refreshTest()
{
    refreshTestButton();
    const auto &message = form_->testResultMessage();
    resultRow_->setVisible(message.has_value());
    if (!message) {
        return;
    }
    const bool succeeded = form_->testSucceeded();
    const QColor tone = succeeded ? vorn::VornGlassTokens::success() : vorn::VornGlassTokens::danger();
    resultRow_->setFill(vorn::vornOpacity(tone, Roles::noticeTint));
    resultRow_->setProperty("succeeded", succeeded);
    resultIcon_->setSymbol(
        succeeded ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), tone);
    resultMessage_->setText(QString::fromStdString(*message));
    resultDetail_->setText(QString::fromStdString(form_->testResultDetail()));
    resultDetail_->hide(); // a new outcome starts with its detail closed
    refreshResultDetail();
}

// Shows the button only when there is a detail to open, and closes a detail that has become empty;
// it never opens one. The state is read with isVisibleTo(), because isVisible() is false for an
// opened detail whenever the row or the sheet is not on screen.
void ConnectionEditorSheetView::refreshResultDetail()
{
    const bool hasDetail = !resultDetail_->text().isEmpty();
    resultDetailsButton_->setVisible(hasDetail);
    resultDetail_->setVisible(hasDetail && resultDetail_->isVisibleTo(resultRow_));
    resultDetailsButton_->setText(resultDetail_->isVisibleTo(resultRow_)
                                      ? studioText(context_, "Hide Details", "Ayrıntıları Gizle")
                                      : studioText(context_, "Details", "Ayrıntılar"));
}

// The file arrives in a callback that may run after the sheet is gone. It therefore captures no
// `this`: the form is held by a QPointer, which turns null when the form is destroyed, and the
// context must outlive the panel. When no file was chosen, neither the remembered folder nor the
// form changes.
void ConnectionEditorSheetView::browse()
{
    context_.openPanel(
        StudioContext::PanelFolder::open,
        {.title = context_.t("Database File", "Veritabanı Dosyası"), .allowedExtensions = {}},
        [context = &context_, form = QPointer<ConnectionEditorForm>(form_)](std::optional<std::filesystem::path> file) {
            if (form != nullptr && file) {
                context->rememberOpenFolder(*file);
                form->chooseFile(*file);
            }
        });
}

} // namespace vorndb
