/*
 * Checks in tables how credit amounts, byte counts and caps are written, how a typed cap is read
 * and how wide a progress bar fills. Those calls are static and need no application; the tests
 * that paint a bar or wait for a queued language change build an OffscreenApp first. In the
 * language test the order matters: a posted change shows only after the event loop turns, and a
 * state deleted before that turn must not be touched.
 */
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/UI/Credits/VornCompactProgressBar.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include "OffscreenApp.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Formatter = VornCreditsUIFormatter;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CreditsFormatter, CreditsAreGroupedInTheLanguagesMarks)
{
    struct Case {
        double amount;
        VornLanguage language;
        const char *text;
    };
    // Below 100 up to two decimals stay and trailing zeros go, so 12.004 reads 12; from 100 up the
    // amount is whole, so 12345.6 reads 12,346. 100.5 and 0.125 are exact ties and go to the even
    // digit: 100 and 0.12.
    const Case cases[] = {
        {1234.4, VornLanguage::en, "1,234"}, {1234.4, VornLanguage::tr, "1.234"}, {12.5, VornLanguage::en, "12.5"},
        {12.5, VornLanguage::tr, "12,5"},     {12, VornLanguage::en, "12"},        {12.004, VornLanguage::en, "12"},
        {99.999, VornLanguage::en, "100"},    {0.25, VornLanguage::en, "0.25"},    {-5, VornLanguage::en, "0"},
        {nan, VornLanguage::en, "0"},         {inf, VornLanguage::en, "0"},        {12345.6, VornLanguage::en, "12,346"},
        {12345.6, VornLanguage::tr, "12.346"}, {100.5, VornLanguage::en, "100"},   {0.125, VornLanguage::en, "0.12"},
        {1.3, VornLanguage::en, "1.3"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Formatter::formatCredits(c.amount, c.language).toStdString(), c.text)
            << c.amount << " in " << c.language.rawValue();
    }
}

TEST(CreditsFormatter, NoTextDependsOnTheProcessLocale)
{
    test::ScopedCommaDecimalLocale locale;
    // Under a point-decimal locale the checks below would pass even for code that reads the
    // process locale, so they count only while this one is active.
    VORN_REQUIRE_SERVICE(locale.active(), "a comma-decimal locale");
    EXPECT_EQ(Formatter::formatBytes(1610612736).toStdString(), "1.5 GB");
    EXPECT_EQ(Formatter::editableNumberText(2.5).toStdString(), "2.50");
    EXPECT_EQ(Formatter::parseLimitInput("12.5"), (Formatter::LimitInput{true, 12.5}));
    EXPECT_EQ(Formatter::formatCredits(12.5, VornLanguage::en).toStdString(), "12.5");
}

TEST(CreditsFormatter, BytesInBinaryUnitsWithAPoint)
{
    // Below 1 GB the count is in whole MB, so 500 bytes read 0 MB; from there up it has one
    // decimal. The largest count, 2^63 - 1, over 2^30 rounds to 8589934592.0.
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, ""},         {-1, ""},       {1073741824, "1.0 GB"}, {1610612736, "1.5 GB"},
        {536870912, "512 MB"}, {500, "0 MB"}, {std::numeric_limits<std::int64_t>::max(), "8589934592.0 GB"},
    };
    for (const auto &[bytes, text] : cases) {
        EXPECT_EQ(Formatter::formatBytes(bytes).toStdString(), text) << bytes;
    }
}

TEST(CreditsFormatter, LimitFieldsReadCommasSpacesAndBlanks)
{
    using L = Formatter::LimitInput;
    // A comma is read as the decimal point and spaces are dropped, so 1,000 means 1 while 1 000
    // means 1000. A blank and a zero are valid but carry no value, which means no cap. 1.000,5
    // would hold two points and is refused, as is 1e999, which overflows a double.
    const std::pair<const char *, L> cases[] = {
        {"", {true, std::nullopt}},     {"   ", {true, std::nullopt}}, {" 12,5 \n", {true, 12.5}},
        {"1 000", {true, 1000}},        {"0", {true, std::nullopt}},   {"-0", {true, std::nullopt}},
        {"-3", {false, std::nullopt}},  {"abc", {false, std::nullopt}}, {"1.000,5", {false, std::nullopt}},
        {"+5", {true, 5}},              {"1e3", {true, 1000}},          {".5", {true, 0.5}},
        {"0x1p3", {false, std::nullopt}}, {"inf", {false, std::nullopt}}, {"nan", {false, std::nullopt}},
        {"1e999", {false, std::nullopt}}, {"1,000", {true, 1}},          {"12abc", {false, std::nullopt}},
        {"+", {false, std::nullopt}},   {"e3", {false, std::nullopt}},   {"١٢", {false, std::nullopt}},
    };
    for (const auto &[text, expected] : cases) {
        const L got = Formatter::parseLimitInput(QString::fromUtf8(text));
        EXPECT_EQ(got.valid, expected.valid) << '"' << text << '"';
        EXPECT_EQ(got.value, expected.value) << '"' << text << '"';
    }
}

TEST(CreditsFormatter, StoredCapsBecomeFieldText)
{
    // The value is rounded to two decimals before it is judged whole, so 24.996 gives 25 and not
    // 25.00. 2^63 is one past the largest int64, so a whole value cannot be written by way of that
    // type.
    const std::pair<std::optional<double>, const char *> cases[] = {
        {std::nullopt, ""}, {0.0, ""},        {-2.0, ""},       {nan, ""},      {inf, ""},
        {25.0, "25"},       {25.004, "25"},   {2.5, "2.50"},    {0.333, "0.33"}, {24.996, "25"},
        {9223372036854775808.0, "9223372036854775808"},         {1e20, "100000000000000000000"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(Formatter::editableNumberText(value).toStdString(), text) << value.value_or(-1);
    }
}

TEST(CompactProgressBar, ClampsAndKeepsASliverVisible)
{
    // At width 200 a ratio of 0.001 is worth 0.2 pixels and is raised to 4; zero, negative and NaN
    // ratios get no sliver.
    const std::pair<double, qreal> cases[] = {{-1, 0}, {0, 0}, {nan, 0}, {0.001, 4}, {0.5, 100}, {1.7, 200}, {inf, 200}};
    for (const auto &[ratio, fill] : cases) {
        EXPECT_EQ(VornCompactProgressBar::fillWidth(ratio, 200), fill) << ratio;
    }
}

TEST(CompactProgressBar, DrawsTheTrackAndTheFillInItsTint)
{
    test::OffscreenApp app;
    VornCompactProgressBar bar(0.001, QColor(255, 0, 0));
    bar.resize(200, VornCompactProgressBar::barHeight);
    // Grabs the bar afresh at each call, so it sees the ratio set just before. x = 2 lies inside
    // the 4-pixel sliver, x = 8 beyond it.
    const auto redAt = [&bar](int x) {
        const QImage image = bar.grab().toImage();
        return image.pixelColor(x, 2).red() > 200 && image.pixelColor(x, 2).green() < 80;
    };
    EXPECT_TRUE(redAt(2));
    EXPECT_FALSE(redAt(8));
    bar.setRatio(1.7);
    EXPECT_TRUE(redAt(197));
    bar.setRatio(0);
    EXPECT_FALSE(redAt(2));
}

TEST(LanguageAwareUIState, ALanguageChangeRaisesTheRevisionAfterTheNotification)
{
    test::OffscreenApp app;
    auto *state = new VornLanguageAwareUIState;
    QSignalSpy changed(state, &VornLanguageAwareUIState::languageRevisionChanged);
    NotificationCenter::defaultCenter().post(VornLanguage::didChangeNotification, VornLanguage(VornLanguage::tr));
    EXPECT_EQ(state->languageRevision(), 0); // raised on the next turn of the event loop
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(state->languageRevision(), 1);
    EXPECT_EQ(state->t("Credits", "Krediler", VornLanguage::tr).toStdString(), "Krediler");
    EXPECT_EQ(state->t("Credits", "Krediler", VornLanguage::en).toStdString(), "Credits");

    // A state destroyed before its queued raise runs is left alone.
    NotificationCenter::defaultCenter().post(VornLanguage::didChangeNotification, VornLanguage(VornLanguage::en));
    delete state;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace
} // namespace vorn
