#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"

#include "VornKit/UI/Language/VornLanguageEnvironment.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <string>

namespace vorn {

namespace {

// The locale's text for `x` with at least `minDigits` and at most `maxDigits` fraction digits; an exact
// tie is rounded to even, as a decimal number formatter does.
QString localizedNumber(double x, int minDigits, int maxDigits, const QLocale &locale)
{
    const double scale = std::pow(10.0, maxDigits);
    const double scaled = x * scale;
    if (std::isfinite(scaled) && scaled - std::floor(scaled) == 0.5) {
        x = std::nearbyint(scaled) / scale; // the default rounding mode takes a tie to even
    }
    QString text = locale.toString(x, 'f', maxDigits);
    if (maxDigits > minDigits) {
        const QString zero = locale.zeroDigit();
        const QString point = locale.decimalPoint();
        int digits = maxDigits;
        while (digits > minDigits && text.endsWith(zero)) {
            text.chop(zero.size());
            --digits;
        }
        if (digits == 0 && text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

} // namespace

QString VornCreditsUIFormatter::formatCredits(double amount, VornLanguage language)
{
    const double x = std::isfinite(amount) && amount > 0 ? amount : 0;
    const QLocale locale = vornLocale(language);
    if (x >= 100) {
        return localizedNumber(x, 0, 0, locale);
    }
    if (std::abs(std::round(x) - x) < 0.005) {
        return localizedNumber(x, 0, 1, locale);
    }
    return localizedNumber(x, 1, 2, locale);
}

QString VornCreditsUIFormatter::formatBytes(std::int64_t bytes)
{
    if (bytes <= 0) {
        return {};
    }
    // asprintf formats in the C locale whatever the process's locale is, so the mark stays ".".
    const double gb = static_cast<double>(bytes) / 1073741824.0;
    if (gb >= 1) {
        return QString::asprintf("%.1f GB", gb);
    }
    return QString::asprintf("%.0f MB", static_cast<double>(bytes) / 1048576.0);
}

VornCreditsUIFormatter::LimitInput VornCreditsUIFormatter::parseLimitInput(const QString &text)
{
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty()) {
        return {.valid = true, .value = std::nullopt};
    }
    cleaned.remove(QLatin1Char(' '));
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    // Plain decimal numbers only: no hex floats, "inf" or "nan", which a general conversion would take.
    static const QRegularExpression plainNumber(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
    if (!plainNumber.match(cleaned).hasMatch()) {
        return {};
    }
    std::string ascii = cleaned.toStdString();
    if (ascii.front() == '+') {
        ascii.erase(0, 1); // from_chars takes no sign of its own for positives
    }
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value) || value < 0) {
        return {};
    }
    if (value == 0) {
        return {.valid = true, .value = std::nullopt};
    }
    return {.valid = true, .value = value};
}

QString VornCreditsUIFormatter::editableNumberText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value) || *value <= 0) {
        return {};
    }
    const double whole = std::round(*value);
    if (std::abs(whole - *value) < 0.005) {
        // Every digit of the whole value, also where it passes the 64-bit integers.
        return QString::number(whole, 'f', 0);
    }
    return QString::asprintf("%.2f", *value);
}

} // namespace vorn
