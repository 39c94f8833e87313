/*
 * Builds the general settings as two cards, one for query safety and page size, one for start-up
 * behaviour and language, and keeps their controls in step with the stored values. A user's action
 * writes to the view model, its context or its browser; the context's settingsChanged signal then
 * leads back to retranslate and showSettings, which refill the texts and controls. That way back
 * sets toggles and the page size with signals blocked, so showing a value does not count as
 * editing it. Launch at login is held in the UI state instead and has a signal of its own.
 */
#include "VornDB/Views/DBSettingsGeneralSection.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/StudioToggle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguagePicker.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

QString rgba(const QColor &color)
{
    // Writes the four channels as whole numbers from 0 to 255, so a white with alpha 20 becomes
    // rgba(255, 255, 255, 20).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The language list's closed box: the column its arrow sits in, and the arrow.
constexpr int pickerArrowColumn = Metrics::spacing4xl + Metrics::spacing2xs;
constexpr int pickerArrowSide = Metrics::spacingL;

// The rows-per-page value: whole steps only, in plain digits whatever the locale. Its buttons sit beside it.
class PageSizeField : public QSpinBox {
public:
    explicit PageSizeField(QWidget *parent) : QSpinBox(parent)
    {
        setObjectName("defaultPageSizeField");
        setLocale(QLocale::c());
        setRange(DBSettingsGeneralSection::pageSizeMinimum, DBSettingsGeneralSection::pageSizeMaximum);
        // The step serves the up and down buttons and is also what validate measures typed numbers
        // against.
        setSingleStep(DBSettingsGeneralSection::pageSizeStep);
        setKeyboardTracking(false); // typed digits count once the field is left or Return is pressed
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setAlignment(Qt::AlignCenter);
        setFont(vorn::vornFont(vorn::VornTextStyle::control));
        // The background and border are left out because paintEvent draws both under the text.
        setStyleSheet(
            QStringLiteral("QSpinBox { background: transparent; border: none; padding: %2px %3px; color: %1; }")
                .arg(rgba(vorn::VornGlassTokens::textPrimary()))
                .arg(Metrics::spacingXs)
                .arg(Metrics::spacingS));
        setFixedWidth(vorn::VornGlassRoles::stepperFieldWidth);
        // Leaves out focus by wheel, a spin box's default. With it, a wheel passing over the field
        // would give it focus first and so get past the check in wheelEvent.
        setFocusPolicy(Qt::StrongFocus); // see wheelEvent
    }

    // Narrows the base check to multiples of the step, counted from zero and not from the minimum.
    // With a step of 50, typing 150 leaves no remainder and is accepted, while 120 leaves 20 and
    // is held as unfinished. The minimum and maximum can be typed just when they are multiples of
    // the step themselves.
    QValidator::State validate(QString &input, int &position) const override
    {
        const QValidator::State state = QSpinBox::validate(input, position);
        // The base class has already judged the range and the digits, so the remainder is taken of
        // a valid number.
        if (state == QValidator::Acceptable && valueFromText(input) % singleStep() != 0) {
            return QValidator::Intermediate; // a value between steps goes back to the last one
        }
        return state;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This block ends the painter before the base class opens its own on the same widget;
            // Qt allows one active painter per widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            vorn::paintVornGlassShape(
                painter, rect(), vorn::VornGlassMetrics::radiusMedium, vorn::VornGlassTokens::surface2(),
                hasFocus() ? vorn::VornGlassTokens::accentCyan() : vorn::VornGlassTokens::borderSubtle());
        }
        // Draws the number over the shape, so it has to come second.
        QSpinBox::paintEvent(event);
    }
    // A wheel turned while scrolling the page past the field scrolls the page; it steps only a focused field.
    void wheelEvent(QWheelEvent *event) override
    {
        if (!hasFocus()) {
            // An ignored wheel event goes on to the parent widget, which is how the scrolling page
            // gets it.
            event->ignore();
            return;
        }
        QSpinBox::wheelEvent(event);
    }
};

// The kit's language list, which a wheel passing over it while the page scrolls leaves alone.
class SheetLanguagePicker : public vorn::VornLanguagePicker {
public:
    using vorn::VornLanguagePicker::VornLanguagePicker;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Depends on the section giving the list a focus policy without the wheel; otherwise the
        // wheel itself could bring the focus.
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        vorn::VornLanguagePicker::wheelEvent(event);
    }
};

// A card's title: its symbol and text in the headline font, in one colour.
QLabel *cardTitle(const char *objectName, const char *symbol, const QColor &color, QVBoxLayout &column, QWidget *parent)
{
    constexpr int symbolSide = vorn::VornGlassRoles::sectionSymbolSide;
    auto *row = new QHBoxLayout;
    row->setSpacing(Metrics::spacingM);
    row->addWidget(new vorn::VornSymbolLabel(symbol, symbolSide, color, parent), 0, Qt::AlignVCenter);
    // The label starts empty and is returned so that the section can keep it and set its text in
    // retranslate.
    auto *text = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), color, parent);
    text->setObjectName(objectName);
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column.addLayout(row);
    return text;
}

// Returns the card to place in a layout and sets column to the layout inside it. The caller fills
// that column afterwards, so the pointer passed in needs no value beforehand.
QWidget *card(QVBoxLayout *&column, const char *objectName, QWidget *parent)
{
    auto *content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingXl);
    auto *glass =
        new vorn::VornGlassCard(vorn::VornGlassMetrics::spacing2xl, vorn::VornGlassMetrics::radiusXl, content, parent);
    glass->setObjectName(objectName);
    return glass;
}

// Brings a toggle to a stored state without emitting toggled, and leaves it untouched if it is
// already there.
void showChecked(QAbstractButton *toggle, bool checked)
{
    if (toggle->isChecked() != checked) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(checked);
    }
}

} // namespace

DBSettingsGeneralSection::DBSettingsGeneralSection(DBStudioViewModel &model, DBSettingsUIState &uiState, QColor accent,
                                                   QWidget *parent)
    : QWidget(parent), model_(model), uiState_(uiState)
{
    setObjectName("generalSection");
    auto *cards = new QVBoxLayout(this);
    cards->setContentsMargins(QMargins());
    cards->setSpacing(Metrics::spacing2xl);

    QVBoxLayout *safety = nullptr;
    cards->addWidget(card(safety, "safetyCard", this));
    // Uses the column that the card call above has just set; before that call the pointer is null.
    safetyTitle_ = cardTitle("safetyCardTitle", "shield.lefthalf.filled", accent, *safety, this);
    // Makes a toggle without a label, adds it to the given column and returns it. It captures by
    // reference, which holds because it is called within this constructor and not kept.
    const auto toggle = [&](const char *name, QVBoxLayout *column) {
        auto *made = new StudioToggle(name, accent, this);
        column->addWidget(made);
        return made;
    };
    alwaysConfirmProd_ = toggle("alwaysConfirmProdToggle", safety);
    confirmDestructiveOnLocal_ = toggle("confirmDestructiveOnLocalToggle", safety);
    auto *pageRow = new QHBoxLayout;
    pageSizeCaption_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::body), Qt::white, this);
    pageSizeCaption_->setObjectName("defaultPageSizeCaption");
    pageRow->addWidget(pageSizeCaption_);
    pageRow->addStretch(1);
    pageSize_ = new PageSizeField(this);
    pageRow->addWidget(pageSize_);
    auto *down = new vorn::VornGlassButton(QStringLiteral("−"), false, this);
    down->setObjectName("defaultPageSizeDown");
    auto *up = new vorn::VornGlassButton(QStringLiteral("+"), false, this);
    up->setObjectName("defaultPageSizeUp");
    pageSizeDown_ = down;
    pageSizeUp_ = up;
    // Takes the height from the plus button, so the field and the two buttons line up in the row.
    pageSize_->setFixedHeight(up->sizeHint().height());
    auto *steps = new QHBoxLayout;
    steps->setSpacing(Metrics::spacing2xs);
    steps->addWidget(down);
    steps->addWidget(up);
    pageRow->addLayout(steps);
    safety->addLayout(pageRow);

    QVBoxLayout *behaviour = nullptr;
    cards->addWidget(card(behaviour, "behaviourCard", this));
    behaviourTitle_ = cardTitle("behaviourCardTitle", "gearshape.2.fill", Qt::white, *behaviour, this);
    launchAtLogin_ = toggle("launchAtLoginToggle", behaviour);
    startInMenuBarOnly_ = toggle("startInMenuBarOnlyToggle", behaviour);
    hideDockIcon_ = toggle("hideDockIconToggle", behaviour);
    auto *languageRow = new QHBoxLayout;
    languageCaption_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::body), Qt::white, this);
    languageCaption_->setObjectName("interfaceLanguageCaption");
    languageRow->addWidget(languageCaption_);
    languageRow->addStretch(1);
    // A choice goes to the context and is not stored here; retranslate later sets the list from
    // the context's language.
    languagePicker_ = new SheetLanguagePicker(
        model_.context().language(), [this](vorn::VornLanguage language) { model_.context().setLanguage(language); },
        std::nullopt, false, this);
    languagePicker_->setObjectName("settingsLanguagePicker");
    // Takes focus by click or Tab but not by wheel, which the focus check in the list's wheelEvent
    // relies on.
    languagePicker_->setFocusPolicy(Qt::StrongFocus);
    // On the sheet's dark ground the list's closed box takes the glass look.
    languagePicker_->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: %5px solid %3; border-radius: %6px; "
                       "padding: %7px %8px; }"
                       "QComboBox:focus { border-color: %4; }"
                       "QComboBox::drop-down { border: none; background: transparent; width: %9px; }"
                       "QComboBox::down-arrow { image: url(:/vorn/symbols/chevron.down.svg); width: %10px; "
                       "height: %10px; }")
            .arg(rgba(vorn::VornGlassTokens::surface2()), rgba(vorn::VornGlassTokens::textPrimary()),
                 rgba(vorn::VornGlassTokens::borderSubtle()), rgba(vorn::VornGlassTokens::accentCyan()))
            .arg(Metrics::border)
            .arg(Metrics::radiusMedium)
            .arg(Metrics::spacingXs)
            .arg(Metrics::spacingM)
            .arg(pickerArrowColumn)
            .arg(pickerArrowSide));
    languageRow->addWidget(languagePicker_);
    behaviour->addLayout(languageRow);
    languageNote_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                                vorn::VornGlassTokens::textSecondary(), this);
    languageNote_->setObjectName("interfaceLanguageNote");
    // The note differs in length with the language and may need more than one line.
    languageNote_->setWordWrap(true);
    behaviour->addWidget(languageNote_);

    // Each write is one change of the settings, saved by the view model at once.
    const auto writeSetting = [this](auto field) {
        // Returns a handler tied to one boolean member. It copies the settings at the moment of
        // the click, changes that member and writes the whole set back, so changes made elsewhere
        // since the section was built are kept.
        return [this, field](bool on) {
            VornDBSettings settings = model_.context().settings();
            settings.*field = on;
            model_.context().setSettings(settings);
        };
    };
    // These handlers listen to clicked, which setChecked does not emit, so a state set from code
    // is not written back as a user's choice.
    connect(alwaysConfirmProd_, &QAbstractButton::clicked, this, writeSetting(&VornDBSettings::alwaysConfirmProd));
    connect(confirmDestructiveOnLocal_, &QAbstractButton::clicked, this,
            writeSetting(&VornDBSettings::confirmDestructiveOnLocal));
    connect(startInMenuBarOnly_, &QAbstractButton::clicked, this, writeSetting(&VornDBSettings::startInMenuBarOnly));
    // Goes through the view model's own setter rather than writeSetting.
    connect(hideDockIcon_, &QAbstractButton::clicked, this, [this](bool hide) { model_.setHideDockIcon(hide); });
    // The desktop's autostart entry is the state: the toggle waits, then shows what the entry says.
    connect(launchAtLogin_, &QAbstractButton::clicked, this, [this](bool enabled) {
        // Stays disabled until the callback arrives, so a second click cannot start another
        // request meanwhile.
        launchAtLogin_->setEnabled(false);
        // The answer may come after the section is gone; the QPointer is null by then and the
        // callback does nothing.
        model_.setLaunchAtLogin(enabled, [section = QPointer<DBSettingsGeneralSection>(this)](bool now) {
            if (section != nullptr) {
                section->launchAtLogin_->setEnabled(true);
                section->uiState_.setLaunchAtLogin(now);
                // Shows the reported state, not the clicked one: if the user switches it on and
                // the answer is false, it goes back to off. Setting it directly also covers an
                // answer equal to the state already stored.
                showChecked(section->launchAtLogin_, now);
            }
        });
    });
    // Typing and the two buttons both arrive here. A value equal to the stored one is dropped, so
    // it causes no write.
    connect(pageSize_, &QSpinBox::valueChanged, this, [this](int rows) {
        if (rows != model_.context().settings().defaultPageSize) {
            model_.browser().setTablePageSize(rows);
        }
    });
    // stepDown and stepUp stay within the field's range and emit valueChanged, so the buttons need
    // no write of their own.
    connect(down, &QAbstractButton::clicked, pageSize_, &QSpinBox::stepDown);
    connect(up, &QAbstractButton::clicked, pageSize_, &QSpinBox::stepUp);
    // Keeps the toggle right when the state is learned or changed outside this section.
    connect(&uiState_, &DBSettingsUIState::launchAtLoginChanged, this,
            [this] { showChecked(launchAtLogin_, uiState_.launchAtLogin()); });
    // Reloads everything whichever setting changed. This is also what renews the enabled state of
    // the step buttons after a new page size.
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] {
        retranslate();
        showSettings();
    });
    // Both calls need all the controls above to exist; they give the empty labels their texts and
    // the controls their first values.
    retranslate();
    showSettings();
}

// Sets every text of the section anew in the current language, so it can run any number of times.
void DBSettingsGeneralSection::retranslate()
{
    const auto text = [this](std::string_view en, std::string_view tr) { return studioText(model_.context(), en, tr); };
    safetyTitle_->setText(text("Safety Guard & Data Grid", "Güvenlik Kalkanı & Veri Tablosu"));
    // The cast here and those below hold because the constructor makes each of these buttons as a
    // StudioToggle.
    static_cast<StudioToggle *>(alwaysConfirmProd_)
        ->setLabel(text("Always confirm writes & DDL on Production connections",
                        "Production bağlantılarında her yazma/DDL işlemini onayla"));
    static_cast<StudioToggle *>(confirmDestructiveOnLocal_)
        ->setLabel(text("Confirm destructive queries (DROP, TRUNCATE, UPDATE/DELETE without WHERE) on Local DBs",
                        "Yerel DB'lerde yıkıcı sorguları (DROP, TRUNCATE, WHERE'siz UPDATE/DELETE) onayla"));
    pageSizeCaption_->setText(text("Default Rows Per Page", "Varsayılan Sayfa Satır Sayısı"));
    // Reads the caption back, so it must follow the line that sets it.
    pageSize_->setAccessibleName(pageSizeCaption_->text());
    pageSizeDown_->setToolTip(text("Fewer rows per page", "Sayfada daha az satır"));
    // The button shows a bare sign, so the tooltip's words also serve as its name for screen
    // readers.
    pageSizeDown_->setAccessibleName(pageSizeDown_->toolTip());
    pageSizeUp_->setToolTip(text("More rows per page", "Sayfada daha çok satır"));
    pageSizeUp_->setAccessibleName(pageSizeUp_->toolTip());

    behaviourTitle_->setText(text("App Behavior & Language", "Uygulama Davranışı & Dil"));
    static_cast<StudioToggle *>(launchAtLogin_)
        ->setLabel(text("Launch VornDB at Login", "Oturum açılışında VornDB'yi başlat"));
    static_cast<StudioToggle *>(startInMenuBarOnly_)
        ->setLabel(text("Start minimized in the system tray only", "Başlangıçta yalnızca sistem tepsisinde çalış"));
    static_cast<StudioToggle *>(hideDockIcon_)
        ->setLabel(text("Hide from the task bar (system tray mode)", "Görev çubuğundan gizle (sistem tepsisi modu)"));
    languageCaption_->setText(text("Interface Language", "Arayüz Dili"));
    // Only two languages carry their texts in the program; any other shows English, and nothing here installs
    // more: the note says only that.
    const vorn::VornLanguage language = model_.context().language();
    const bool builtIn = language == vorn::VornLanguage::en || language == vorn::VornLanguage::tr;
    // For another language both joined sentences are built before one is picked. They are
    // temporaries that live until the whole expression ends, so the views passed to text stay
    // valid during the call.
    languageNote_->setText(
        builtIn ? text("VornDB ships in English and Turkish.", "VornDB İngilizce ve Türkçe olarak gelir.")
                : text("VornDB ships only in English and Turkish: with " + std::string(language.nativeName()) +
                           " chosen, its texts show in English.",
                       "VornDB yalnızca İngilizce ve Türkçe olarak gelir: " + std::string(language.nativeName()) +
                           " seçiliyken metinler İngilizce görünür."));
    // Keeps the list on the language in force, also when it was changed from somewhere else.
    languagePicker_->setLanguage(model_.context().language());
}

// Copies the stored state into the controls and writes nothing back.
void DBSettingsGeneralSection::showSettings()
{
    const VornDBSettings &settings = model_.context().settings();
    showChecked(alwaysConfirmProd_, settings.alwaysConfirmProd);
    showChecked(confirmDestructiveOnLocal_, settings.confirmDestructiveOnLocal);
    // This one value comes from the UI state, since the settings do not supply it here.
    showChecked(launchAtLogin_, uiState_.launchAtLogin());
    showChecked(startInMenuBarOnly_, settings.startInMenuBarOnly);
    showChecked(hideDockIcon_, settings.hideDockIcon);
    const int rows = static_cast<int>(settings.defaultPageSize);
    if (pageSize_->value() != rows) {
        // The field clamps what it is given. If the maximum were 1000 and the stored size 5000, it
        // would show 1000, and without the blocker valueChanged would write that over the stored
        // size merely because it was displayed.
        const QSignalBlocker quiet(pageSize_);
        pageSize_->setValue(rows);
    }
    // Tests the field's own value, which is already clamped, rather than the stored one: at the
    // minimum the down button goes off, at the maximum the up button.
    pageSizeDown_->setEnabled(pageSize_->value() > pageSizeMinimum);
    pageSizeUp_->setEnabled(pageSize_->value() < pageSizeMaximum);
}

} // namespace vorndb
