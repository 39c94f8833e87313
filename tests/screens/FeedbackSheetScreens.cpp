// The kit's feedback sheet while a note is composed (with one screenshot) and with its receipt.
#include "ScreenRegistry.h"

#include "VornKit/UI/Feedback/VornFeedbackSheet.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

// Fills a feedback sheet through its own child widgets and its paste action, so the picture shows
// the state a user would reach. All three screens start here: two differ only in language, and the
// third puts a receipt on the filled sheet. Children are found by object name and used at once
// without a null check, so the names here must match those the sheet gives its fields.
std::unique_ptr<vorn::VornFeedbackSheet> composing(vorn::VornLanguage language)
{
    auto sheet = std::make_unique<vorn::VornFeedbackSheet>("VornDB", vorn::VornAppVersion("1.0.0", "100"),
                                                           vorn::VornProductPalette::deepIndigo, language,
                                                           "https://feedback.test", [] {});
    sheet->findChild<QAbstractButton *>("feedbackKind_bug")->click();
    sheet->findChild<QLineEdit *>("feedbackEmail")->setText("ada@example.com");
    sheet->findChild<QLineEdit *>("feedbackName")->setText("Ada");
    sheet->findChild<QLineEdit *>("feedbackSubject")->setText("Export loses the last row");
    sheet->findChild<QPlainTextEdit *>("feedbackMessage")
        ->setPlainText("Exporting 1,204 rows as CSV writes 1,203. The last row is missing.");
    QImage shot(320, 200, QImage::Format_RGB32);
    shot.fill(QColor(0x1d, 0x2b, 0x5a));
    QPainter painter(&shot);
    painter.fillRect(20, 20, 280, 24, QColor(0x7c, 0xa4, 0xff));
    painter.fillRect(20, 60, 200, 12, Qt::white);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    auto *mime = new QMimeData;
    mime->setData("image/png", png);
    // The clipboard takes ownership of the mime data, so nothing deletes it here. It must be
    // filled before the paste on the next line.
    QGuiApplication::clipboard()->setMimeData(mime);
    sheet->pasteFromClipboard();
    return sheet;
}

const vorn::screens::ScreenRegistrar registrar{{
    {"kit-feedback-sheet", {640, 820}, [] { return composing(vorn::VornLanguage::en); }},
    {"kit-feedback-sheet-tr", {640, 820}, [] { return composing(vorn::VornLanguage::tr); }},
    {"kit-feedback-sheet-receipt",
     {640, 420},
     [] {
         auto sheet = composing(vorn::VornLanguage::en);
         sheet->showReceipt({"FB-123", 1, "Thank you! Your feedback has been received."});
         return sheet;
     }},
}};

} // namespace
