// The kit's glass components in each of their states, on the studio's ground.
#include "ScreenRegistry.h"
#include "support/gui/GuiTestHelpers.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Glass/VornToastBanner.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using namespace vorn;
using screens::ScreenState;

// Shows the glass components on a shared ground, one builder function per screen. ground() makes
// the root, each builder lays its components out on it and returns it, and the registrar at the
// end pairs the builders with names and sizes. Buttons go through buttonGrid(), which crosses the
// given rows with buttonStates and uses putInState() and focusedPicture() to fix each cell's look
// without real input. text() asks for English on every call, so these screens come out in one
// language.
QString text(std::string_view en, std::string_view tr)
{
    return QString::fromStdString(vornText(en, tr, VornLanguage::en));
}

// The ground takes the focus, so no component shows a focus ring unless a state gives it one.
std::unique_ptr<VornGroundBackground> ground()
{
    auto root = std::make_unique<VornGroundBackground>(VornProductPalette::deepIndigo);
    root->setFocusPolicy(Qt::StrongFocus);
    // The window is not shown yet; Qt remembers the request and gives the ground the focus once
    // the window becomes active.
    root->setFocus();
    return root;
}

QLabel *caption(const QString &value)
{
    auto *label = new QLabel(value);
    label->setFont(vornFont(VornTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VornGlassTokens::textSecondary());
    label->setPalette(palette);
    return label;
}

enum class ButtonState { normal, hovered, pressed, focused, disabled };

// The switch has no default, so a compiler that checks enum switches can point out a state added
// without a name. The empty string after it is for values outside the enumerators.
QString stateName(ButtonState state)
{
    switch (state) {
    case ButtonState::normal: return text("Normal", "Normal");
    case ButtonState::hovered: return text("Hovered", "Üzerinde");
    case ButtonState::pressed: return text("Pressed", "Basılı");
    case ButtonState::focused: return text("Focused", "Odakta");
    case ButtonState::disabled: return text("Disabled", "Devre dışı");
    }
    return {};
}

// The order sets the grid's columns. buttonGrid() counts on the focused state being fourth, so
// moving an entry means changing the position it looks up.
constexpr ButtonState buttonStates[] = {ButtonState::normal, ButtonState::hovered, ButtonState::pressed,
                                        ButtonState::focused, ButtonState::disabled};

void putInState(QAbstractButton *button, ButtonState state)
{
    switch (state) {
    case ButtonState::normal: break;
    // Sets the flag that underMouse() reports, so the button can look hovered without a pointer
    // near it.
    case ButtonState::hovered: button->setAttribute(Qt::WA_UnderMouse); break;
    // Sets the look of a held button without a click, so no clicked signal is sent.
    case ButtonState::pressed: button->setDown(true); break;
    case ButtonState::focused: button->setFocus(); break;
    case ButtonState::disabled: button->setEnabled(false); break;
    }
}

// A window has one focus: the focused cell of a later row is a picture of its button taken while it had
// the focus, in a window of its own on the same ground.
QLabel *focusedPicture(QAbstractButton *button)
{
    // The stage becomes the button's parent through the layout and goes away with it when the
    // function returns. Only the grabbed pixmap survives, inside the returned label, which the
    // caller's layout then owns.
    auto stage = ground();
    auto *layout = new QHBoxLayout(stage.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // Margins of zero and a window of the button's own size leave the button its natural size, as
    // in the other cells of the row.
    stage->setFixedSize(button->sizeHint());
    auto *picture = new QLabel;
    if (test::showAndWait(*stage)) {
        // Focus arrives with the reason the Tab key would give, for widgets that treat keyboard
        // focus differently from a click. Pending events are handled before the picture is taken.
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        picture->setPixmap(button->grab());
    }
    // Runs even when the window could not be shown: the label is then blank but still takes the
    // button's space, so the row keeps its shape. The button is read here while the stage is
    // alive.
    picture->setFixedSize(button->sizeHint());
    return picture;
}

// One row per variant, one column per state, captions on the top and the left.
template <typename MakeButton>
std::unique_ptr<QWidget> buttonGrid(const std::vector<std::pair<QString, MakeButton>> &rows)
{
    auto root = ground();
    auto *grid = new QGridLayout(root.get());
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    // Row 0 holds the state captions and column 0 the row names, so buttons start at row 1, column
    // 1.
    int column = 1;
    for (const auto state : buttonStates) {
        grid->addWidget(caption(stateName(state)), 0, column++, Qt::AlignCenter);
    }
    int row = 1;
    for (const auto &[name, make] : rows) {
        grid->addWidget(caption(name), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        column = 1;
        for (const auto state : buttonStates) {
            // Rows after the first get a picture in the focused column, since their live button
            // could not hold the focus together with that of row 1. With two rows, row 1 shows a
            // real button and row 2 a label.
            if (state == ButtonState::focused && row > 1) {
                grid->addWidget(focusedPicture(make()), row, column++, Qt::AlignCenter);
                continue;
            }
            // A new button for every cell: a widget can sit in one place only, and a state set on
            // one must not show in another.
            QAbstractButton *button = make();
            grid->addWidget(button, row, column++, Qt::AlignCenter);
            // The focused button of row 1 is left as it is for now; it gets the focus once the
            // whole grid stands.
            if (state != ButtonState::focused) {
                putInState(button, state);
            }
        }
        ++row;
    }
    // Focus last: only one widget of a window can hold it, so the focused column shows the first row.
    if (auto *item = grid->itemAtPosition(1, 4)) {
        // Column 4 is the focused state: normal is 1, hovered 2, pressed 3. With no rows there is
        // no item at this position, and the focus stays with the ground.
        item->widget()->setFocus();
    }
    // Here row is one past the last used one, 3 for a grid of two rows. That empty row takes the
    // spare height and keeps the buttons at the top.
    grid->setRowStretch(row, 1);
    return root;
}

using ButtonFactory = std::function<QAbstractButton *()>;

// The factory type is named because each lambda has a type of its own and a braced list gives the
// template nothing to deduce it from. The factories return different button classes through the
// same base pointer.
std::unique_ptr<QWidget> glassButtons()
{
    return buttonGrid<ButtonFactory>({
        {text("Inactive", "Etkin değil"), [] { return new VornGlassButton(text("Connect", "Bağlan"), false); }},
        {text("Active", "Etkin"), [] { return new VornGlassButton(text("Connect", "Bağlan"), true); }},
    });
}

std::unique_ptr<QWidget> primaryButtons()
{
    return buttonGrid<ButtonFactory>({
        {text("Primary", "Birincil"), [] { return new VornPrimaryButton(text("Save", "Kaydet")); }},
    });
}

std::unique_ptr<QWidget> toast(bool isError)
{
    auto root = ground();
    auto *layout = new QVBoxLayout(root.get());
    const QString message = isError ? text("Connection failed: server closed the connection",
                                           "Bağlantı başarısız: sunucu bağlantıyı kapattı")
                                    : text("Saved 3 changes", "3 değişiklik kaydedildi");
    layout->addWidget(new VornToastBanner(message, isError), 0, Qt::AlignCenter);
    return root;
}

std::unique_ptr<QWidget> card()
{
    auto root = ground();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(24, 24, 24, 24);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QLabel(text("Orders staging", "Orders staging"));
    title->setFont(vornFont(VornTextStyle::headline));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, VornGlassTokens::textPrimary());
    title->setPalette(palette);
    column->addWidget(title);
    column->addWidget(caption(
        text("PostgreSQL · db.staging.example.com:5432/orders", "PostgreSQL · db.staging.example.com:5432/orders")));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new VornGlassButton(text("Edit", "Düzenle")));
    buttons->addStretch(1);
    buttons->addWidget(new VornPrimaryButton(text("Connect", "Bağlan")));
    column->addSpacing(8);
    column->addLayout(buttons);
    layout->addWidget(new VornGlassCard(16, 12, content));
    layout->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> flowLayout()
{
    auto root = ground();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(20, 20, 20, 20);
    auto *chips = new QWidget;
    auto *flow = new VornFlowLayout(8, 8, chips);
    // The list type is spelled out because nested braces alone have no type a loop could work
    // with. One entry is far longer than the rest, to show how the layout treats an item that
    // needs a row to itself.
    for (const auto &[en, tr] : std::initializer_list<std::pair<const char *, const char *>>{
             {"customers", "customers"},
             {"orders", "orders"},
             {"order_items", "order_items"},
             {"products", "products"},
             {"Recently used", "Son kullanılanlar"},
             {"Production only", "Yalnızca üretim"},
             {"sqlite", "sqlite"},
             {"A tag too wide to share its row with another",
              "Satırını başka bir etiketle paylaşamayacak kadar geniş bir etiket"},
             {"redis", "redis"}}) {
        // Compares the characters through a string_view; comparing two const char pointers would
        // compare addresses. Only the "orders" chip is made active.
        flow->addWidget(new VornGlassButton(text(en, tr), std::string_view(en) == "orders"));
    }
    layout->addWidget(chips);
    layout->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> inputField()
{
    auto root = ground();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *empty = new QLineEdit;
    empty->setPlaceholderText(text("Search tables", "Tabloları ara"));
    vornGlassInputField(*empty);
    auto *filled = new QLineEdit(QStringLiteral("SELECT * FROM orders"));
    filled->setFont(vornMonospacedFont(12.5));
    vornGlassInputField(*filled, 10, 12, 8);
    // Set once more after the styling call, so the field ends up monospaced whatever that call
    // does to the font.
    filled->setFont(vornMonospacedFont(12.5));
    // A line edit scrolls to keep its caret in view, and text given at construction leaves the
    // caret at the end. Position 0 shows the statement from its first word.
    filled->setCursorPosition(0);
    layout->addWidget(empty);
    layout->addWidget(filled);
    layout->addStretch(1);
    return root;
}

// The language controls register their gallery states in a file of their own beside this one.
const screens::ScreenRegistrar registrar{{
    {"kit-glass-buttons", {560, 150}, glassButtons},
    {"kit-primary-buttons", {560, 110}, primaryButtons},
    {"kit-toast", {420, 90}, [] { return toast(false); }},
    {"kit-toast-error", {420, 90}, [] { return toast(true); }},
    {"kit-card", {420, 160}, card},
    {"kit-flow-layout", {420, 180}, flowLayout},
    {"kit-input-field", {360, 120}, inputField},
}};

} // namespace
