#include "GuiApplication.h"

#include "VornDB/Views/WrappedPlainText.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include "support/gui/GuiTestHelpers.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

WrappedPlainText *made(const QString &text)
{
    ensureGuiApplication();
    auto *view = new WrappedPlainText(text);
    view->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::code));
    return view;
}

TEST(WrappedPlainText, EndsALineAtEachBreakOtherSystemsWrite)
{
    const std::unique_ptr<WrappedPlainText> one(made("one"));
    const int line = one->heightForWidth(400);
    ASSERT_GT(line, 0);
    struct Case {
        const char *name;
        QString text;
        int lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", 1},
        {"LF", "one\ntwo", 2},
        {"CR LF, one break", "one\r\ntwo", 2},
        {"lone CR", "one\rtwo", 2},
        {"paragraph separator", QString("one") + QChar::ParagraphSeparator + "two", 2},
        {"an empty line", "one\n\ntwo", 3},
        {"a break at the end", "one\n", 2},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<WrappedPlainText> view(made(c.text));
        EXPECT_EQ(view->heightForWidth(400), c.lines * line) << c.name;
        EXPECT_EQ(view->text(), c.text) << c.name; // the text kept as given, breaks and all
    }
}

// A word longer than the line is broken, so the text never asks for more width than it is given.
TEST(WrappedPlainText, BreaksAWordLongerThanTheLine)
{
    const std::unique_ptr<WrappedPlainText> view(made(QString(400, QLatin1Char('x'))));
    const int line = std::unique_ptr<WrappedPlainText>(made("x"))->heightForWidth(100);
    const qreal advance = QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char('x'));
    const auto heightAt = [&](int width) {
        const int perLine = static_cast<int>(width / advance);
        return (400 + perLine - 1) / perLine * line;
    };
    EXPECT_EQ(view->heightForWidth(100), heightAt(100));
    EXPECT_LE(view->minimumSizeHint().width(), 100);
    // Asked again at a width it answered before, after another, it answers the same.
    EXPECT_EQ(view->heightForWidth(300), heightAt(300));
    EXPECT_EQ(view->heightForWidth(100), heightAt(100));
}

TEST(WrappedPlainText, SelectsByMouseAndKeyboardAndCopiesTheTextAsGiven)
{
    const QString text = "alpha beta\r\ngamma";
    const std::unique_ptr<WrappedPlainText> view(made(text));
    view->resize(300, view->heightForWidth(300));
    ASSERT_TRUE(vorn::test::showAndWait(*view));
    const int middleOfFirstLine = view->fontMetrics().height() / 2;

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(view->fontMetrics().horizontalAdvance("alpha be"), middleOfFirstLine));
    EXPECT_EQ(view->selectedText(), "beta");

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, middleOfFirstLine));
    QTest::mouseMove(view.get(), QPoint(view->fontMetrics().horizontalAdvance("alp"), middleOfFirstLine));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(view->fontMetrics().horizontalAdvance("alp"), middleOfFirstLine));
    EXPECT_EQ(view->selectedText(), "alp");

    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(view->selectedText(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// A double-click picks the word under the pointer as a reader sees it: letters beyond the basic plane and
// an emoji stay whole, and an empty line picks nothing.
TEST(WrappedPlainText, ADoubleClickPicksTheWholeWordUnderThePointer)
{
    struct Case {
        const char *name;
        QString text;
        QString before; // the text on the clicked line left of the point clicked
        int line;
        QString picked;
    };
    const std::vector<Case> cases = {
        {"a word", "alpha beta", "alpha be", 0, "beta"},
        {"a letter beyond the basic plane", QString::fromUtf8("ab𝐀cd ef"), "a", 0, QString::fromUtf8("ab𝐀cd")},
        {"an emoji", QString::fromUtf8("a 😀 b"), "a ", 0, QString::fromUtf8("😀")},
        {"an empty line between CR LF", "ab\r\n\r\ncd", "", 1, ""},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<WrappedPlainText> view(made(c.text));
        view->resize(300, view->heightForWidth(300));
        ASSERT_TRUE(vorn::test::showAndWait(*view));
        const int lineHeight = view->heightForWidth(300) / static_cast<int>(c.text.count(QLatin1Char('\n')) + 1);
        const QPoint at(view->fontMetrics().horizontalAdvance(c.before) + 1, c.line * lineHeight + lineHeight / 2);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(view->selectedText(), c.picked) << c.name;
    }
}

// The context menu copies the selection, and the text may go while the menu is open.
TEST(WrappedPlainText, ItsMenuCopiesAndGoesWithTheText)
{
    auto *view = made("alpha beta");
    view->resize(300, view->heightForWidth(300));
    ASSERT_TRUE(vorn::test::showAndWait(*view));
    view->selectAll();
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view, &open);
    auto *menu = view->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha beta");
    view->deleteLater(); // as the inspector replaces its page on a new pick
    QTest::qWait(20);
}

} // namespace
} // namespace vorndb::test
