/*
 * Checks that text from outside survives being made into a tooltip. Each sample goes through the
 * conversion, is read back by the rule Qt applies to tooltips, and must come out character for
 * character.
 */
#include "VornKit/UI/Glass/VornDisplayText.h"

#include "support/gui/GuiTestApplication.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// What a tooltip shows, read the way Qt reads one: as markup when it looks like markup, else as text.
QString shownAsToolTip(const QString &tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    return document.toPlainText();
}

TEST(VornPlainToolTipTest, OutsideTextShowsAsWrittenAndOrdinaryTextIsKept)
{
    test::guiApplication();
    // The last sample holds what HTML would collapse, a double space and a tab, so escaping the
    // angle brackets alone would not bring it back.
    const std::vector<QString> texts{"Prod",
                                     "<b>Prod</b>",
                                     "a<b and c>d <img src=x>",
                                     "/srv/<i>data</i>/app.sqlite",
                                     "Tom & Jerry",
                                     "<a href=\"https://x.test\">click</a>",
                                     "key  <b>  two spaces\tand a tab"};
    for (const QString &text : texts) {
        const QString tip = vornPlainToolTip(text);
        EXPECT_EQ(shownAsToolTip(tip), text) << tip.toStdString();
        // Text that Qt takes as plain has to come back untouched: an escaped ampersand in it would
        // be shown as its entity.
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(tip, text);
        }
    }
}

} // namespace
} // namespace vorn
