/*
 * Drives the feedback sheet as a user would: the tests find its controls by object name, click and
 * type, then read its state and labels. Screenshots come from the clipboard or from a replaced
 * file picker; notes go to a local fake server whose answers lead to a receipt or an error. File
 * reading and sending finish through the event loop, so the tests wait on a condition after such a
 * click and do not read the result at once. Object names, symbol names and English wording are
 * part of what is checked, so renaming them in the sheet breaks tests here.
 */
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Feedback/VornFeedbackSheet.h"
#include "VornKit/UI/Glass/VornButtonBase.h"
#include "VornKit/UI/Glass/VornSymbols.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/IORecorder.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace vorn {
namespace {

// Encodes the same picture on each call, so a test can call it again to get the bytes it expects.
std::string pngBytes()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Builds an English sheet with a fixed version and system text, so nothing depends on the machine.
// The base is the server's address; tests that never send pass a placeholder. The caller owns the
// sheet, and resetting the pointer destroys it even in the middle of an operation.
std::unique_ptr<VornFeedbackSheet> sheetFor(const std::string &base)
{
    auto sheet = std::make_unique<VornFeedbackSheet>("VornDB", VornAppVersion("1.0.0", "100"),
                                                     VornProductPalette::deepIndigo, VornLanguage::en, base, [] {});
    sheet->setOSDescription("Debian GNU/Linux 12 (x86_64)");
    sheet->resize(640, 720);
    sheet->show();
    return sheet;
}

// Counts the widgets actually present, which shows that the form was updated and not just the
// screenshot list.
int thumbnails(const QWidget &sheet)
{
    return static_cast<int>(sheet.findChildren<QWidget *>("feedbackThumbnail").size());
}

// Clicks Choose and waits until the chosen files are read and shown.
bool chooseAndWait(VornFeedbackSheet &sheet)
{
    // Relies on the sheet reporting that it reads as soon as the click returns; otherwise the wait
    // would end before the reading began. Gives false after 10 seconds.
    QTest::mouseClick(sheet.findChild<QAbstractButton *>("feedbackChoose"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !sheet.isReadingFiles(); }, 10000);
}

TEST(VornFeedbackSheetTest, APastedPngBecomesAThumbnail)
{
    test::guiApplication();
    auto sheet = sheetFor("https://x.test");
    auto *mime = new QMimeData;
    mime->setData("image/png", QByteArray::fromStdString(pngBytes()));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackPaste"), Qt::LeftButton);
    // Checked right after the click: pasting is finished when the click returns, unlike choosing
    // files.
    ASSERT_EQ(sheet->screenshots().size(), 1U);
    // The clipboard's PNG bytes are kept as they are, not decoded and encoded again.
    EXPECT_EQ(sheet->screenshots().front().data, pngBytes());
    EXPECT_EQ(thumbnails(*sheet), 1);
    EXPECT_EQ(sheet->statusHint(), "Screenshot pasted from clipboard.");
}

TEST(VornFeedbackSheetTest, ChosenFilesStopAtFiveAndOversizedOnesAreSkipped)
{
    test::guiApplication();
    test::TempDir dir;
    // The content is just the letter x, so these files are accepted by name and size without being
    // decoded.
    const auto file = [&](const std::string &name, std::size_t bytes) {
        test::writeFile(dir / name, std::string(bytes, 'x'));
        return QString::fromStdString((dir / name).string());
    };
    auto sheet = sheetFor("https://x.test");
    QStringList chosen;
    // The picker answers at once and holds the list by reference, so setting chosen anew decides
    // what the next click picks.
    sheet->setFilePicker([&](QWidget *, std::function<void(QStringList)> done) { done(chosen); });

    // Endings in capitals or mixed case count too, and .Jpeg gives the type image/jpeg.
    chosen = {file("a.png", 10), file("b.PNG", 10), file("c.Jpeg", 10)};
    ASSERT_TRUE(chooseAndWait(*sheet));
    ASSERT_EQ(sheet->screenshots().size(), 3U);
    EXPECT_EQ(sheet->screenshots()[2].mimeType, "image/jpeg");

    // Four more on top of three: the first two fill the sheet to five, the rest are dropped and
    // the limit is reported.
    chosen = {file("d.webp", 10), file("e.gif", 10), file("f.png", 10), file("g.png", 10)};
    ASSERT_TRUE(chooseAndWait(*sheet));
    EXPECT_EQ(sheet->screenshots().size(), 5U);
    EXPECT_EQ(sheet->errorMessage(), "You can attach up to 5 screenshots.");
    EXPECT_TRUE(sheet->findChild<QLabel *>("feedbackError")->text().contains("You can attach up to 5 screenshots."));

    // The first sheet is full, so the size limit needs a new one.
    auto fresh = sheetFor("https://x.test");
    fresh->setFilePicker([&](QWidget *, std::function<void(QStringList)> done) { done(chosen); });
    // The limit is 5 x 1024 x 1024 = 5242880 bytes: a file of exactly that size is taken, one byte
    // more is refused. The folder between them adds nothing, and neither it nor the large file
    // stops the last one from being read.
    chosen = {file("big.png", 5'242'881), QString::fromStdString(dir.path().string()), file("small.png", 5'242'880)};
    ASSERT_TRUE(chooseAndWait(*fresh));
    ASSERT_EQ(fresh->screenshots().size(), 1U);
    EXPECT_EQ(fresh->screenshots().front().filename, "small.png");
    EXPECT_EQ(fresh->errorMessage(), "Each screenshot must be smaller than 5 MB.");
}

// A named pipe nobody writes to would hold a reader forever: it is passed over, and the files after it
// are still added.
TEST(VornFeedbackSheetTest, AChosenPipeIsNotReadAndTheFilesAfterItAreAdded)
{
    test::guiApplication();
    test::TempDir dir;
    // The pipe and the link to it have picture names, so they can't be turned away by their
    // ending; the link also shows that its target's type is what counts.
    const auto fifo = dir / "screen.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "link.png");
    test::writeFile(dir / "real.png", pngBytes());
    auto sheet = sheetFor("https://x.test");
    const QStringList chosen{QString::fromStdString(fifo.string()), QString::fromStdString((dir / "link.png").string()),
                             QString::fromStdString((dir / "real.png").string())};
    sheet->setFilePicker([&](QWidget *, std::function<void(QStringList)> done) { done(chosen); });
    ASSERT_TRUE(chooseAndWait(*sheet)) << "the read waited on the pipe";
    ASSERT_EQ(sheet->screenshots().size(), 1U);
    EXPECT_EQ(sheet->screenshots().front().filename, "real.png");
    // What is passed over for not being a regular file leaves no message.
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
}

TEST(VornFeedbackSheetTest, ChosenFilesAreReadOffTheGuiThreadWhileSendWaits)
{
    test::guiApplication();
    test::TempDir dir;
    test::writeFile(dir / "one.png", pngBytes());
    test::writeFile(dir / "two.png", std::string(4096, 'y'));
    auto sheet = sheetFor("https://x.test");
    const QStringList chosen{QString::fromStdString((dir / "one.png").string()),
                             QString::fromStdString((dir / "two.png").string())};
    sheet->setFilePicker([&](QWidget *, std::function<void(QStringList)> done) { done(chosen); });
    auto *send = sheet->findChild<QAbstractButton *>("feedbackSend");
    auto *choose = sheet->findChild<QAbstractButton *>("feedbackChoose");
    // Created after the files are written and the sheet is built, so the reads counted below are
    // those that the click sets off.
    const test::IORecorder io;

    QTest::mouseClick(choose, Qt::LeftButton);
    // The answer comes back through the event loop, so until it is run the sheet shows that it reads.
    EXPECT_TRUE(sheet->isReadingFiles());
    // While files are being read neither sending nor a second choice is possible, so a note can't
    // leave without its pictures.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(choose->isEnabled());
    EXPECT_EQ(sheet->statusHint(), "Reading 2 chosen files…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isReadingFiles(); }, 10000));
    // The screenshots keep the order in which the files were chosen, with one.png first.
    ASSERT_EQ(sheet->screenshots().size(), 2U);
    EXPECT_EQ(sheet->screenshots().front().data, pngBytes());
    EXPECT_EQ(thumbnails(*sheet), 2);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_EQ(sheet->statusHint(), std::nullopt);

    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << test::IORecorder::describe(onGui);
    // One read for each of the two files, so neither is opened for reading a second time.
    EXPECT_EQ(io.count(IOProbe::Kind::fileRead), 2U) << test::IORecorder::describe(io.events());
}

TEST(VornFeedbackSheetTest, ASheetClosedWhileItsFilesAreReadDropsThem)
{
    test::guiApplication();
    test::TempDir dir;
    QStringList chosen;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        test::writeFile(dir / name, std::string(1 << 20, 'z'));
        chosen << QString::fromStdString((dir / name).string());
    }
    auto sheet = sheetFor("https://x.test");
    sheet->setFilePicker([&](QWidget *, std::function<void(QStringList)> done) { done(chosen); });
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackChoose"), Qt::LeftButton);
    ASSERT_TRUE(sheet->isReadingFiles());
    // The sheet goes away while its files may still be being read; the work behind it must not
    // touch it afterwards.
    sheet.reset();
    // The order matters: first the background work ends and leaves its answer in the event queue,
    // then the queue is run with the sheet already gone.
    EXPECT_TRUE(VornQtExecutor::waitForDone(std::chrono::seconds(10)));
    QCoreApplication::processEvents(); // the answer finds no sheet and is dropped
}

// How many of the tile's pixels are drawn in the accent: its symbol and outline while it is picked.
int accentPixels(QWidget &tile, const QColor &accent)
{
    const QImage image = tile.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds up the distances in red, green and blue and counts the pixel when the sum is
            // below 40, which lets in slightly blended edges: 10 + 15 + 14 = 39 counts, 40 does
            // not. The comparison comes last, so what is added is 0 or 1.
            count += std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                         std::abs(pixel.blue() - accent.blue()) <
                     40;
        }
    }
    return count;
}

TEST(VornFeedbackSheetTest, KindTilesShowTheirSymbolsAndThePickedOneTheAccent)
{
    test::guiApplication();
    const struct {
        VornFeedbackKind kind;
        const char *symbol;
        const char *english;
        const char *turkish;
    } kinds[] = {
        {VornFeedbackKind::bug, "ladybug.fill", "Bug Report", "Hata Bildirimi"},
        {VornFeedbackKind::feature, "sparkles", "Feature & Improvement", "Özellik & İyileştirme"},
        {VornFeedbackKind::newApp, "lightbulb.fill", "New App Idea", "Yeni Program Fikri"},
        {VornFeedbackKind::general, "bubble.left.and.bubble.right.fill", "General Feedback", "Genel Görüş"},
    };
    const QColor accent = VornProductPalette(VornProductPalette::deepIndigo).accentColor();
    for (const VornLanguage language : {VornLanguage::en, VornLanguage::tr}) {
        // A new sheet for each language, so the first kind is picked afresh and the accent checks
        // start from the same state.
        VornFeedbackSheet sheet("VornDB", VornAppVersion("1.0.0", "100"), VornProductPalette::deepIndigo, language,
                                std::nullopt, [] {});
        sheet.resize(640, 720);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        for (const auto &row : kinds) {
            SCOPED_TRACE(row.symbol);
            EXPECT_EQ(VornFeedbackKinds::symbolName(row.kind), row.symbol);
            // Checks that the name can be drawn at all; a tile could carry the right name and
            // still have no picture for it.
            ASSERT_NE(vornSymbol(row.symbol), nullptr) << "not in the kit's symbol set";
            // The object name is made from the kind's raw value, so changing that value also
            // changes how the tile is found.
            const auto name = "feedbackKind_" + std::string(VornFeedbackKinds::rawValue(row.kind));
            auto *tile = sheet.findChild<VornButtonBase *>(QString::fromStdString(name));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->symbol(), row.symbol);
            // The ampersand in the feature tile's label has to be kept single, not doubled as in
            // Qt's shortcut notation.
            EXPECT_EQ(tile->text(), QString::fromUtf8(language == VornLanguage::en ? row.english : row.turkish));
        }
        auto *bug = sheet.findChild<VornButtonBase *>("feedbackKind_bug");
        auto *feature = sheet.findChild<VornButtonBase *>("feedbackKind_feature");
        // More than 10 pixels proves that symbol or outline is drawn in the accent without fixing
        // their shape, while the tile that is not picked must have none at all.
        EXPECT_GT(accentPixels(*feature, accent), 10) << "the kind picked at first";
        EXPECT_EQ(accentPixels(*bug, accent), 0);
        // Picking one tile must also release the other, so both are measured again.
        QTest::mouseClick(bug, Qt::LeftButton);
        EXPECT_EQ(sheet.kind(), VornFeedbackKind::bug);
        EXPECT_GT(accentPixels(*bug, accent), 10);
        EXPECT_EQ(accentPixels(*feature, accent), 0);
    }
}

TEST(VornFeedbackSheetTest, TheScreenshotAndBrowserControlsCarryTheirSymbols)
{
    test::guiApplication();
    auto sheet = sheetFor("https://feedback.example.test");
    const std::pair<const char *, const char *> buttons[] = {
        {"feedbackPaste", "doc.on.clipboard"},
        {"feedbackChoose", "plus.circle"},
        {"feedbackOpenInBrowser", "safari"},
    };
    for (const auto &[name, symbol] : buttons) {
        SCOPED_TRACE(name);
        auto *button = sheet->findChild<VornButtonBase *>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->symbol(), symbol);
        // A name missing from the symbol set would pass the check above and yet draw nothing.
        EXPECT_NE(vornSymbol(symbol), nullptr);
    }
    const auto *heading = sheet->findChild<QLabel *>("feedbackScreenshotsSymbol");
    ASSERT_NE(heading, nullptr);
    // A QLabel has no symbol of its own, so the name is read from a dynamic property, and the
    // pixmap shows that it was really drawn.
    EXPECT_EQ(heading->property("symbol"), "photo.on.rectangle.angled");
    EXPECT_FALSE(heading->pixmap().isNull());
}

// Fills in what the sheet needs to send, without screenshots. It picks the bug tile, which is not
// the kind picked at first, so a test can tell a kept kind from a reset one.
void fillValidNote(VornFeedbackSheet &sheet)
{
    QTest::mouseClick(sheet.findChild<QAbstractButton *>("feedbackKind_bug"), Qt::LeftButton);
    QTest::keyClicks(sheet.findChild<QLineEdit *>("feedbackEmail"), "me@x.test");
    QTest::keyClicks(sheet.findChild<QLineEdit *>("feedbackName"), "Ada");
    QTest::keyClicks(sheet.findChild<QLineEdit *>("feedbackSubject"), "Crash");
    QTest::keyClicks(sheet.findChild<QPlainTextEdit *>("feedbackMessage"), "It crashes when I click.");
}

TEST(VornFeedbackSheetTest, AnAcceptedNoteShowsItsReceiptAndAnotherKeepsTheSender)
{
    test::guiApplication();
    test::FakeHttpServer server;
    server.post("/api/v1/feedback", [](const httplib::Request &, httplib::Response &response) {
        response.status = 201;
        // The count is 2 although no screenshot is attached, so the number on the receipt can come
        // only from the server's answer.
        response.set_content(R"({"reference_code":"FB-123","attachments_count":2})", "application/json");
    });
    auto sheet = sheetFor(server.url(""));
    sheet->setFilePicker([](QWidget *, std::function<void(QStringList)>) {});
    fillValidNote(*sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackSend"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->receipt().has_value(); }, 10000));
    // The receipt's data and its widgets are waited for separately, since the data being there
    // does not prove that the view is built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QLabel *>("receiptTitle") != nullptr; }, 5000));
    EXPECT_EQ(sheet->findChild<QLabel *>("receiptTitle")->text(), "Thank you for sharing!");
    EXPECT_EQ(sheet->findChild<QLabel *>("receiptReference")->text(), "Reference: FB-123");
    EXPECT_EQ(sheet->findChild<QLabel *>("receiptAttachments")->text(), QString::fromUtf8("📷 2"));

    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackSendAnother"), Qt::LeftButton);
    // The form is looked up again instead of using earlier pointers, as it is not taken for
    // granted that its widgets outlive the receipt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QLineEdit *>("feedbackEmail") != nullptr; }, 5000));
    // Kind, address and name carry over to the next note; subject and screenshots belong to the
    // one already sent and are cleared.
    EXPECT_EQ(sheet->kind(), VornFeedbackKind::bug);
    EXPECT_EQ(sheet->findChild<QLineEdit *>("feedbackEmail")->text(), "me@x.test");
    EXPECT_EQ(sheet->findChild<QLineEdit *>("feedbackName")->text(), "Ada");
    EXPECT_TRUE(sheet->findChild<QLineEdit *>("feedbackSubject")->text().isEmpty());
    EXPECT_TRUE(sheet->screenshots().empty());
}

// The server's words reach the error banner and the receipt: they show as written, never as markup.
TEST(VornFeedbackSheetTest, AServersAnswerThatLooksLikeMarkupShowsAsWritten)
{
    test::guiApplication();
    const std::string refusal = "<b>nope</b> <img src=x>";
    const std::string thanks = "<a href=\"https://elsewhere.test\">claim a prize</a> a<b and c>d";
    // The handler runs on the server's thread, hence the atomic.
    std::atomic<int> calls = 0;
    test::FakeHttpServer server;
    server.post("/api/v1/feedback", [&](const httplib::Request &, httplib::Response &response) {
        // The first request is refused and later ones accepted, so one sheet shows both the error
        // and the receipt.
        if (calls++ == 0) {
            response.status = 404;
            response.set_content(nlohmann::json{{"message", refusal}}.dump(), "application/json");
        } else {
            response.status = 201;
            response.set_content(nlohmann::json{{"message", thanks}, {"reference_code", "<i>FB-9</i>"}}.dump(),
                                 "application/json");
        }
    });
    auto sheet = sheetFor(server.url(""));
    fillValidNote(*sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackSend"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->errorMessage().has_value(); }, 10000));
    const auto *error = sheet->findChild<QLabel *>("feedbackError");
    EXPECT_EQ(error->text(), QString::fromStdString(refusal));
    EXPECT_TRUE(sheet->findChild<QWidget *>("feedbackErrorBanner")->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel *>("feedbackErrorSymbol")->property("symbol"), "exclamationmark.triangle.fill");
    // The text alone proves little: QLabel::text() returns the markup as set even when the label
    // renders it. The plain format is what keeps the tags visible and the image from being loaded.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);

    // Sent again without filling anything in, which works only because a refused note stays in the
    // form.
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackSend"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QLabel *>("receiptMessage") != nullptr; }, 10000));
    // The reference code comes from the server as well, so it is checked like the message, behind
    // the sheet's own prefix.
    const std::vector<std::pair<const char *, QString>> shown{{"receiptMessage", QString::fromStdString(thanks)},
                                                              {"receiptReference", "Reference: <i>FB-9</i>"}};
    for (const auto &[name, text] : shown) {
        const auto *label = sheet->findChild<QLabel *>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
}

TEST(VornFeedbackSheetTest, ClosingTheSheetWhileANoteIsOnItsWayIsClean)
{
    test::guiApplication();
    // These are declared before the server so that they outlive it: its handler uses them, and
    // locals are destroyed in reverse order.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> arrived = false;
    test::FakeHttpServer server;
    server.post("/api/v1/feedback", [&](const httplib::Request &, httplib::Response &response) {
        arrived = true;
        std::unique_lock lock(mutex);
        // Holds the answer back until the test releases it, so the sheet is closed while the
        // request is still open. The predicate also covers a release that comes before the wait.
        released.wait(lock, [&] { return release; });
        response.status = 201;
    });
    auto sheet = sheetFor(server.url(""));
    fillValidNote(*sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("feedbackSend"), Qt::LeftButton);
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_FALSE(sheet->findChild<QAbstractButton *>("feedbackSend")->isEnabled());
    // Waits for the request to reach the server; without this the sheet might be closed before
    // anything was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.load(); }, 10000));
    sheet.reset();
    {
        // The flag is set under the mutex, so the handler can't miss the change between testing it
        // and going to sleep.
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // As with the files, the sending must be over before the events are run, so that its answer is
    // delivered here, with the sheet gone.
    EXPECT_TRUE(VornQtExecutor::waitForDone(std::chrono::seconds(10)));
    QCoreApplication::processEvents();
}

} // namespace
} // namespace vorn
