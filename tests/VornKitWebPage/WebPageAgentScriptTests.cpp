/*
 * Runs the bridge's generated scripts in a real browser page and checks their JSON answers
 * together with what the page itself noticed. The fixture serves the pages from a loopback server;
 * load() waits for a page, run() evaluates a script and answer() parses its result. Page listeners
 * write what they receive into the body's dataset, which lives in the DOM and so can be read from
 * either script world. Element references come from a snapshot of the page now loaded, so a test
 * takes one before it uses a reference.
 */
#include "VornKit/Agent/VornWebPageAgentBridge.h"

#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <regex>

using namespace vorn;
using nlohmann::json;
using B = VornWebPageAgentBridge;

namespace {

// Document order fixes the expected references: Send is @e1, the two passwords @e2 and @e3, the
// name field @e4 and the composer @e5. A control inserted before these shifts the numbers the
// tests spell out. The link "Sign in to your account" stands before the button "Sign in" so that
// picking the first partial match would give the wrong element.
const char *inboxPage = R"HTML(<!doctype html>
<html><head><title>Inbox</title></head><body>
<main>
  <h1>Messages</h1>
  <p>Hello there</p>
  <button id="send">Send</button>
  <input id="pw" type="password" aria-label="Password" value="hunter2">
  <input id="empty-pw" type="password" aria-label="Old password">
  <input id="name" type="text" placeholder="Your name">
  <div id="composer" contenteditable="true" role="textbox" aria-label="Message" style="min-height:20px"></div>
  <a href="/other">Sign in to your account</a>
  <button id="signin">Sign in</button>
  <button id="pay">Pay now</button>
  <div id="gone"><button id="removable">Remove me</button></div>
  <button style="display:none">Hidden</button>
  <button disabled>Archive</button>
</main>
<script>
  // A page that records what reaches its listeners, and that tampers with the value setter.
  const seen = (name, value) => { document.body.dataset[name] = value; };
  document.getElementById('name').addEventListener('input', (e) => seen('nameInput', e.target.value));
  document.getElementById('name').addEventListener('change', (e) => seen('nameChange', e.target.value));
  document.getElementById('composer').addEventListener('input', (e) => seen('composerInput', e.target.textContent));
  document.getElementById('send').addEventListener('click', () => seen('sendClicked', 'yes'));
  document.getElementById('pay').addEventListener('click', () => seen('payClicked', 'yes'));
  const real = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  Object.defineProperty(HTMLInputElement.prototype, 'value', {
    configurable: true,
    get() { return real.get.call(this); },
    set(v) { real.set.call(this, 'hijacked'); }
  });
</script>
</body></html>)HTML";

const char *otherPage = R"HTML(<!doctype html>
<html><head><title>Other</title></head><body><button>Only here</button></body></html>)HTML";

// The inner block is 2200 px high in a 200 px scroller, which leaves 2000 px of travel; the
// percentages in the scroll test are shares of that.
const char *scrollPage = R"HTML(<!doctype html>
<html><head><title>Long</title></head><body style="margin:0">
<main style="height:200px;overflow:auto;border:0;padding:0"><div style="height:2200px">top</div></main>
</body></html>)HTML";

// One page in the browser engine, shown in a view of a desktop's size (a page without a view lays
// out in an empty viewport), fed by a loopback server; scripts run in the isolated world a host would use.
class PageScripts : public ::testing::Test {
protected:
    PageScripts()
    {
        // The handler keeps the pointer, not a copy of the page, so html has to outlive the
        // server; the string literals above do.
        auto serve = [](const char *html) {
            return [html](const httplib::Request &, httplib::Response &response) {
                response.set_content(html, "text/html; charset=utf-8");
                response.set_header("Connection", "close"); // an idle browser connection would hold the server's stop
            };
        };
        server_.get("/inbox", serve(inboxPage));
        server_.get("/other", serve(otherPage));
        server_.get("/scroll", serve(scrollPage));
        server_.get("/favicon.ico", [](const httplib::Request &, httplib::Response &response) {
            response.status = 404;
            response.set_header("Connection", "close");
        });
        view_.resize(1024, 768);
        view_.show();
    }

    // Returns false both when the load fails and when nothing finishes within 30 seconds. The
    // handler is connected before the load starts so the signal can't be missed, and disconnected
    // afterwards because it refers to locals while the page lives on. The timer has the loop as
    // its receiver, so it lapses once the loop is gone.
    bool load(const std::string &path)
    {
        QEventLoop loop;
        bool ok = false;
        const auto connection = QObject::connect(&page_, &QWebEnginePage::loadFinished, [&](bool finished) {
            ok = finished;
            loop.quit();
        });
        page_.load(QUrl(QString::fromStdString(server_.url(path))));
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return ok;
    }

    // Turns the asynchronous call into a blocking one. The default world shares the page's DOM but
    // not its JavaScript globals; pass MainWorld to see what the page sees. The result comes back
    // as text, so `done` is what tells an empty answer from none.
    std::string run(const std::string &script, quint32 world = QWebEngineScript::ApplicationWorld)
    {
        struct Outcome {
            bool done = false;
            std::string text;
        };
        auto outcome = std::make_shared<Outcome>();
        QEventLoop loop;
        page_.runJavaScript(QString::fromStdString(script), world, [outcome, &loop](const QVariant &value) {
            outcome->done = true;
            outcome->text = value.toString().toStdString();
            loop.quit();
        });
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        // A callback that has already run would have quit a loop not yet started, and exec() would
        // then wait out the whole timeout.
        if (!outcome->done) {
            loop.exec();
        }
        EXPECT_TRUE(outcome->done) << "the script gave no answer";
        return outcome->text;
    }
    // An unparsable answer is recorded as a failure and replaced by an empty object, on which at()
    // throws for any key.
    json answer(const std::string &script)
    {
        const auto parsed = B::parseAnswer(run(script));
        EXPECT_TRUE(parsed.has_value());
        return parsed.value_or(json::object());
    }
    // An entry never set reads as "", the same as one set to an empty text. The name is pasted in
    // unescaped, so it must be a plain word.
    std::string pageData(const std::string &name) { return run("String(document.body.dataset['" + name + "'] || '')"); }
    // The reference of the first element line that contains `text`.
    static std::string refOf(const json &snapshot, const std::string &text)
    {
        for (const auto &line : snapshot.at("elements")) {
            const auto &s = line.get_ref<const std::string &>();
            if (s.find(text) != std::string::npos) {
                // The reference is all that stands before the first space: "@e8 [button] ..."
                // gives "@e8".
                return s.substr(0, s.find(' '));
            }
        }
        ADD_FAILURE() << "no element line with " << text;
        return "@e0";
    }

    // Declared before the view so that it is destroyed after it: the page goes while its server
    // still runs. page_ is taken from view_ and has to follow it.
    test::FakeHttpServer server_;
    QWebEngineView view_;
    QWebEnginePage &page_ = *view_.page();
};

} // namespace

TEST_F(PageScripts, SnapshotListsTheInteractiveElements)
{
    ASSERT_TRUE(load("/inbox"));
    const std::string raw = run(B::snapshotScript(50, 4000, "all", false));
    const json snapshot = B::parseAnswer(raw).value_or(json::object());
    EXPECT_EQ(snapshot.at("isDiff"), false);
    EXPECT_EQ(snapshot.at("title"), "Inbox");
    std::vector<std::string> lines = snapshot.at("elements");
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "@e1 [button] \"Send\"");
    // Four dots stand for a seven-character password, so the mask doesn't give away its length;
    // the empty field below has no val part at all.
    EXPECT_EQ(lines[1], "@e2 [input:password] \"Password\" val=\"••••\"");
    EXPECT_EQ(lines[2], "@e3 [input:password] \"Old password\"");
    EXPECT_EQ(lines[3], "@e4 [input:text] \"Your name\"");
    EXPECT_EQ(lines[4], "@e5 [textbox] \"Message\"");
    // The last reference equals the line count, which shows the numbering runs from 1 without gaps
    // even though the hidden button was left out.
    EXPECT_EQ(lines.back(), "@e" + std::to_string(lines.size()) + " [button] \"Archive\" (disabled)");
    EXPECT_EQ(raw.find("hunter2"), std::string::npos);
    EXPECT_EQ(raw.find("Hidden"), std::string::npos);
    EXPECT_NE(snapshot.at("text").get<std::string>().find("Messages\nHello there"), std::string::npos);

    const std::string compact = B::formatCompactSnapshot(raw);
    EXPECT_TRUE(compact.starts_with("PAGE: Inbox | " + server_.url("/inbox") + "\nREFS (")) << compact;
    EXPECT_NE(compact.find("\n@e1 [button] \"Send\"\n"), std::string::npos);

    EXPECT_EQ(run("typeof window.__vornRefMap", QWebEngineScript::MainWorld), "undefined")
        << "the page cannot see the references";
    const json buttons = answer(B::snapshotScript(50, 4000, "buttons", false));
    EXPECT_EQ(buttons.at("elements")[0], "@e1 [button] \"Send\"");
    // Send, Sign in, Pay now, Remove me and Archive: a disabled button counts, while the hidden
    // one and the link do not.
    EXPECT_EQ(buttons.at("elements").size(), 5u) << buttons.dump();
}

TEST_F(PageScripts, DiffAndReferences)
{
    ASSERT_TRUE(load("/inbox"));
    // A diff is asked for here too, but with nothing to compare against the full snapshot comes
    // back; it becomes the base for the next call.
    const json first = answer(B::snapshotScript(50, 4000, "all", true));
    EXPECT_EQ(first.at("isDiff"), false) << "no earlier snapshot";
    const std::string again = run(B::snapshotScript(50, 4000, "all", true));
    EXPECT_EQ(B::formatCompactSnapshot(again),
              "PAGE (DIFF · UNCHANGED): Inbox | " + server_.url("/inbox") + "\nNo changes since previous snapshot.");

    const std::string ref = refOf(first, "Remove me");
    // Drops the "@e" and puts back the "@", so "@e9" becomes "@9": the short form must resolve as
    // well.
    const std::string shortRef = "@" + ref.substr(2);
    EXPECT_EQ(answer(B::inspectTargetScript(shortRef)).at("label"), "Remove me");
    run("document.getElementById('gone').remove(); 'ok'");
    const json gone = answer(B::inspectTargetScript(shortRef));
    EXPECT_EQ(gone.at("found"), false);
    EXPECT_EQ(gone.at("ok"), false);

    const json diff = answer(B::snapshotScript(50, 4000, "all", true));
    EXPECT_EQ(diff.at("isDiff"), true);
    EXPECT_EQ(diff.at("unchanged"), false);
    EXPECT_GE(diff.at("removedCount").get<int>(), 1);
}

// Matching ignores case and outer spaces. "sign in" is contained in the link but equals the
// button's label, so the button wins; "SIGN IN TO" fits only the link.
TEST_F(PageScripts, TextTargetPrefersTheExactMatch)
{
    ASSERT_TRUE(load("/inbox"));
    const json found = answer(B::inspectTargetScript("text=sign in"));
    EXPECT_EQ(found.at("tag"), "button");
    EXPECT_EQ(found.at("label"), "Sign in");
    EXPECT_EQ(answer(B::inspectTargetScript("text=  SIGN IN TO")).at("tag"), "a");
    EXPECT_EQ(answer(B::inspectTargetScript("button[")).at("found"), false) << "an invalid selector finds nothing";
    EXPECT_EQ(answer(B::inspectTargetScript("@e1")).at("found"), false) << "no snapshot, no references";
}

TEST_F(PageScripts, FillReachesThePageListeners)
{
    ASSERT_TRUE(load("/inbox"));
    const json input = answer(B::fillScript("#name", "Ada \"Lovelace\"", std::nullopt));
    // The length counts the quotes and the space: 3 + 1 + 10 = 14.
    EXPECT_EQ(input, json({{"ok", true}, {"mode", "input"}, {"length", 14}}));
    // The page's replaced setter would have stored "hijacked", so the typed text arriving here
    // proves that it was bypassed.
    EXPECT_EQ(pageData("nameInput"), "Ada \"Lovelace\"") << "the page's own value setter was not used";
    EXPECT_EQ(pageData("nameChange"), "Ada \"Lovelace\"");
    EXPECT_EQ(run("document.getElementById('__vornAgentHighlightRing').textContent"), "AI · Draft");

    // Holds what would end or alter a script literal if pasted in raw: quotes, a backslash, a
    // template placeholder, U+2028 and a closing script tag. It must arrive unchanged as text, and
    // the assignment inside it must not run.
    const std::string hostile = "\"); document.body.dataset.pwned = 'yes'; (\" \\ `${1}` \u2028</script>";
    EXPECT_EQ(answer(B::fillScript("#name", hostile, std::nullopt)).at("ok"), true);
    EXPECT_EQ(pageData("nameInput"), hostile);
    EXPECT_EQ(pageData("pwned"), "");

    const json composer = answer(B::fillScript("[aria-label=\"Message\"]", "Merhaba dünya", "Reply"));
    EXPECT_EQ(composer.at("mode"), "contenteditable");
    EXPECT_EQ(pageData("composerInput"), "Merhaba dünya");

    EXPECT_EQ(answer(B::fillScript("#send", "x", std::nullopt)).at("error"),
              "Target is not an editable field (button)");
}

TEST_F(PageScripts, ClickAndRisk)
{
    ASSERT_TRUE(load("/inbox"));
    const json snapshot = answer(B::snapshotScript(50, 4000, "all", false));
    const std::string pay = refOf(snapshot, "Pay now");
    const json inspected = answer(B::inspectTargetScript(pay));
    // The reference by itself says nothing about the action, so the label found by the inspection
    // is passed along for the judgement.
    EXPECT_TRUE(B::isRiskyAction(pay, std::nullopt, inspected.at("label").get<std::string>()));
    EXPECT_EQ(pageData("payClicked"), "") << "judged before anything ran";

    // The quotes are part of the search text, so only a label that is exactly Send matches.
    const json clicked = answer(B::clickScript(refOf(snapshot, "\"Send\""), std::nullopt));
    EXPECT_EQ(clicked, json({{"ok", true}, {"clicked", "Send"}}));
    EXPECT_EQ(pageData("sendClicked"), "yes");
    EXPECT_EQ(answer(B::clickScript("#nothing", std::nullopt)).at("error"), "Target not found: #nothing");
}

TEST_F(PageScripts, ScrollReportsItsPercentage)
{
    ASSERT_TRUE(load("/scroll"));
    // Each call starts where the last one stopped. 4 percent of 2000 px is about 80 px, so a
    // request for 10 moves further than 10 px. From the bottom, 1000 up leaves 1000 of 2000, hence
    // 50.
    EXPECT_EQ(answer(B::scrollScript("Down", 10)), json({{"ok", true}, {"direction", "down"}, {"progressPercent", 4}}));
    EXPECT_EQ(answer(B::scrollScript("bottom", 0)).at("progressPercent"), 100);
    EXPECT_EQ(answer(B::scrollScript("up", 1000)).at("progressPercent"), 50);
    EXPECT_EQ(answer(B::scrollScript("top", 0)).at("progressPercent"), 0);
}

TEST_F(PageScripts, ReferencesDoNotSurviveNavigation)
{
    ASSERT_TRUE(load("/inbox"));
    EXPECT_EQ(answer(B::inspectTargetScript("@e1")).at("found"), false);
    (void)answer(B::snapshotScript(50, 4000, "all", false));
    EXPECT_EQ(answer(B::inspectTargetScript("@e1")).at("found"), true);
    ASSERT_TRUE(load("/other"));
    // The new page has a button too, but the old @e1 must not resolve to it before a fresh
    // snapshot; the diff base is gone as well, so the next snapshot is a full one.
    EXPECT_EQ(answer(B::inspectTargetScript("@e1")).at("found"), false);
    EXPECT_EQ(answer(B::snapshotScript(50, 4000, "all", true)).at("isDiff"), false);
}

TEST_F(PageScripts, KeyPressAndText)
{
    ASSERT_TRUE(load("/inbox"));
    // pressKeyScript takes no target, so the field is focused first and its own listener records
    // the key that arrives.
    run("document.getElementById('name').focus();"
        "document.getElementById('name').addEventListener('keydown', (e) => { document.body.dataset.key = e.key; });"
        "'ok'",
        QWebEngineScript::MainWorld);
    EXPECT_EQ(answer(B::pressKeyScript("Enter")), json({{"ok", true}, {"key", "Enter"}}));
    EXPECT_EQ(pageData("key"), "Enter");
    const json text = answer(B::extractTextScript(500));
    EXPECT_TRUE(text.at("text").get<std::string>().starts_with("Messages\nHello there")) << text.dump();
}
