/*
 * Covers the feedback service from address and text building up to real uploads against a local
 * HTTP server. The pure helpers (base address, slug, system description, links, multipart body)
 * are compared with hand-written results. The upload tests start from validNote, change what the
 * case needs, submit, and then inspect both the receipt or error and what the server received.
 * Some tests touch state shared by the whole process, such as environment variables, standard
 * defaults and the display name, and put it back when done.
 */
#include "VornKit/Feedback/VornFeedbackService.h"

#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/UserDefaults.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace vorn {
namespace {

using test::FakeHttpServer;

// Spaces, a slash and brackets are in here on purpose: links must percent-encode them, while the
// form field carries them as they are.
const std::string kOS = "Debian GNU/Linux 12 (x86_64)";

// The three sources stand in order of precedence. An unset source and a blank one are separate
// inputs, though both are skipped.
struct BaseCase {
    std::optional<std::string> override;
    std::optional<std::string> environment;
    std::optional<std::string> defaults;
    std::string expected;
};

TEST(VornFeedbackServiceTest, BaseURLResolutionSkipsBlanksAndTrimsSlashes)
{
    // Blank means white space only. "///" is not blank, so it wins over the environment and is
    // then trimmed to nothing; the empty result does not fall through to the next source.
    const std::vector<BaseCase> cases{
        {"   ", "https://env.test", "https://defaults.test", "https://env.test"},
        {" https://x.test// ", std::nullopt, std::nullopt, "https://x.test"},
        {"///", "https://env.test", std::nullopt, ""},
        {std::nullopt, std::nullopt, "https://defaults.test/", "https://defaults.test"},
        {std::nullopt, "\n", " ", VornFeedbackService::defaultBaseURL},
        {std::nullopt, std::nullopt, std::nullopt, VornFeedbackService::defaultBaseURL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VornFeedbackService::resolvedBaseURL(c.override, c.environment, c.defaults), c.expected)
            << c.override.value_or("<none>");
    }
}

TEST(VornFeedbackServiceTest, BaseURLReadsTheEnvironmentBeforeTheProgramDefaults)
{
    test::TempDir config;
    // Set before the shared defaults are reset and written, so the test value goes to the
    // temporary folder and not to the user's settings.
    test::ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    UserDefaults::resetStandard();
    UserDefaults::standard().set(VornFeedbackService::baseURLDefaultsKey, "https://defaults.test/");
    {
        test::ScopedEnv env(VornFeedbackService::baseURLEnvironmentVariable, "https://env.test/");
        EXPECT_EQ(VornFeedbackService::resolvedBaseURL(std::nullopt), "https://env.test");
    }
    {
        // Takes the variable away for this block, even if the shell running the tests has it set,
        // so the stored default gets its turn.
        test::ScopedEnv env(VornFeedbackService::baseURLEnvironmentVariable, std::nullopt);
        EXPECT_EQ(VornFeedbackService::resolvedBaseURL(std::nullopt), "https://defaults.test");
    }
    // Standard defaults are shared by the process; without this reset, later tests could still see
    // the address stored above.
    UserDefaults::resetStandard();
}

TEST(VornFeedbackServiceTest, SlugKeepsLowerCaseLettersAndDigitsOnly)
{
    // Letters outside ASCII count as letters and are lowered too, so "ÖRNEK_APP" gives "örnekapp".
    // Spaces, dashes and underscores vanish without a replacement, and a name made only of them
    // gives an empty slug.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"VornDB", "vorndb"}, {"Vorn DB 2!", "vorndb2"}, {"Çay-Saati", "çaysaati"},
        {"--- !!", ""},       {"café", "café"},          {"ÖRNEK_APP", "örnekapp"},
    };
    for (const auto &[name, slug] : cases) {
        EXPECT_EQ(VornFeedbackService::normalizedAppSlug(name), slug) << name;
    }
}

TEST(VornFeedbackServiceTest, SystemDescriptionComesFromOsReleaseOrTheKernel)
{
    // The architecture takes the place in brackets where the pretty name has its code name. With
    // no pretty name the plain, unquoted NAME is used, and without any os-release text the kernel
    // release stands in.
    EXPECT_EQ(VornFeedbackService::describeOS("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                                              "6.1.0", "x86_64"),
              kOS);
    EXPECT_EQ(VornFeedbackService::describeOS("NAME=Arch\n", "6.9.1", "aarch64"), "Arch (aarch64)");
    EXPECT_EQ(VornFeedbackService::describeOS(std::nullopt, "6.1.0-18-amd64", "x86_64"),
              "Linux 6.1.0-18-amd64 (x86_64)");
    EXPECT_FALSE(VornFeedbackService::currentOSDescription().empty());
}

TEST(VornFeedbackServiceTest, LinksNameTheLanguagePathAndQueryInOrder)
{
    const VornAppVersion version("2.4.1", "318");
    struct LinkCase {
        VornLanguage language;
        std::string appName;
        VornAppVersion version;
        std::string expected;
    };
    // The slash and both brackets are encoded as well as the spaces, although a query could
    // legally hold them as they are.
    const std::string os = "os=Debian%20GNU%2FLinux%2012%20%28x86_64%29";
    // Turkish has its own path word, while pt-BR keeps its tag and shares the English one. In the
    // last case the slug and the version are both empty, and their parameters are left out instead
    // of being sent empty. The build number does not appear in the link.
    const std::vector<LinkCase> cases{
        {VornLanguage::tr, "VornDB", version,
         "https://x.test/tr/geri-bildirim?type=bug&source=desktop_app&" + os + "&app=vorndb&version=2.4.1"},
        {VornLanguage::en, "VornDB", version,
         "https://x.test/en/feedback?type=bug&source=desktop_app&" + os + "&app=vorndb&version=2.4.1"},
        {*VornLanguage::fromRawValue("pt-BR"), "!!", VornAppVersion("", "1"),
         "https://x.test/pt-BR/feedback?type=bug&source=desktop_app&" + os},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VornFeedbackService::webFeedbackURL(c.appName, c.version, VornFeedbackKind::bug, c.language,
                                                      "https://x.test/", kOS),
                  c.expected);
    }
}

TEST(VornFeedbackServiceTest, LinksGoOnlyToHttpsOrToThisComputer)
{
    const VornAppVersion version("1.0.0", "100");
    // Plain http is accepted for loopback hosts and nowhere else. A base needs a scheme and a
    // host, and one that brings its own query is refused, since the path is appended to it. Names
    // under .invalid are reserved and cannot resolve.
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://x.test", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost", true},
        {"http://x.test", false},
        {"file:///etc", false},
        {"javascript:alert(1)", false},
        {"/", false},
        {"x.test", false},
        {"https://x.test/?a=", false},
        {"https://www.halvanon.invalid", false}, // the built-in stand-in reaches nobody
        {"https://invalid", false},
    };
    for (const auto &[base, allowed] : cases) {
        EXPECT_EQ(VornFeedbackService::webFeedbackURL("VornDB", version, VornFeedbackKind::general, VornLanguage::en,
                                                      base, kOS)
                      .has_value(),
                  allowed)
            << base;
    }
    std::vector<std::string> opened;
    // The opener is passed in, so the test sees what would be opened without starting a browser. A
    // refused address must not reach it at all; an empty string passed to it would fail the check
    // below.
    VornFeedbackService::openInBrowser("VornDB", version, VornFeedbackKind::general, VornLanguage::en, "ftp://x",
                                       [&](const std::string &url) {
                                           opened.push_back(url);
                                           return true;
                                       });
    EXPECT_TRUE(opened.empty());
}

TEST(VornFeedbackServiceTest, MultipartBodyMatchesTheHandWrittenForm)
{
    // The explicit length keeps the zero byte, which would otherwise end the literal at four
    // characters. The empty sender_name is expected to send no part, and the last name must lose
    // its quote, zero byte and line break to become "name".
    const std::vector<VornFeedbackService::Field> fields{
        {"type", "bug"}, {"sender_name", ""}, {std::string("na\"m\0e\r\n", 8), "v"}};
    // File names are cleaned like field names, because a quote or line break would end the header
    // early. A content type with a line break is replaced as a whole by application/octet-stream,
    // not trimmed.
    const std::vector<VornFeedbackScreenshot> shots{
        {"ID1", std::string("a\"b\r\n\0c.png", 11), "image/png", std::string("\x89PNG\0", 5)},
        {"ID2", "x.bin", "text/html\r\nX-Evil: 1", "zz"},
    };
    const std::string expected = std::string("--B\r\n"
                                             "Content-Disposition: form-data; name=\"type\"\r\n\r\n"
                                             "bug\r\n"
                                             "--B\r\n"
                                             "Content-Disposition: form-data; name=\"name\"\r\n\r\n"
                                             "v\r\n"
                                             "--B\r\n"
                                             "Content-Disposition: form-data; name=\"screenshots[]\"; "
                                             "filename=\"abc.png\"\r\n"
                                             "Content-Type: image/png\r\n\r\n") +
                                 std::string("\x89PNG\0", 5) +
                                 "\r\n--B\r\n"
                                 "Content-Disposition: form-data; name=\"screenshots[]\"; filename=\"x.bin\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n"
                                 "zz\r\n"
                                 "--B--\r\n";
    // Compares whole bodies byte for byte, so order, line breaks and the closing boundary all
    // count. The image bytes keep their zero byte: only header text is cleaned, not content.
    EXPECT_EQ(VornFeedbackService::buildMultipartBody("B", fields, shots), expected);
}

TEST(VornFeedbackServiceTest, DefaultSubjectAndKindsReadInBothLanguages)
{
    EXPECT_EQ(VornFeedbackService::defaultSubject("VornDB", VornFeedbackKind::feature, VornLanguage::en),
              "VornDB — Feature & Improvement");
    EXPECT_EQ(VornFeedbackService::defaultSubject("VornDB", VornFeedbackKind::bug, VornLanguage::tr),
              "VornDB — Hata Bildirimi");
    // Raw values are the names used on the wire and match by exact case, so "Bug" is not a kind.
    EXPECT_EQ(VornFeedbackKinds::fromRawValue("new_app"), VornFeedbackKind::newApp);
    EXPECT_EQ(VornFeedbackKinds::fromRawValue("Bug"), std::nullopt);
}

// A note that passes each check, so a test case can break one rule at a time. The message has
// exactly ten characters, the shortest length accepted, and the spaces around the address show
// that it is trimmed.
VornFeedbackNote validNote(const std::string &base)
{
    VornFeedbackNote note;
    note.appName = "VornDB";
    note.version = VornAppVersion("1.0.0", "100");
    note.kind = VornFeedbackKind::bug;
    note.email = " a@b.co ";
    note.message = "0123456789";
    note.baseURL = base;
    note.osDescription = kOS;
    return note;
}

TEST(VornFeedbackServiceTest, ValidationRunsInOrderBeforeAnyRequest)
{
    FakeHttpServer server;
    server.post("/api/v1/feedback",
                [](const httplib::Request &, httplib::Response &response) { response.status = 201; });
    const std::string base = server.url("");
    const auto shot = [](std::size_t bytes) {
        return VornFeedbackScreenshot{"I", "s.png", "image/png", std::string(bytes, 'x')};
    };
    using Kind = VornFeedbackError::Kind;
    // change turns the valid note into the case; an empty error means the note must be sent.
    struct Case {
        std::string name;
        std::function<void(VornFeedbackNote &)> change;
        std::optional<Kind> error;
    };
    // Lengths are taken after trimming, so " a@b. " counts as 4 and the padded message as 9.
    // Messages are measured in characters, not bytes: nine "ç" and one emoji are 10 characters in
    // 22 bytes. The size limit itself, 5 × 1024 × 1024 = 5,242,880 bytes, is still accepted.
    const std::vector<Case> cases{
        {"email of 4", [](auto &n) { n.email = " a@b. "; }, Kind::invalidEmail},
        {"email of 5", [](auto &n) { n.email = "a@b.c"; }, std::nullopt},
        {"no at sign", [](auto &n) { n.email = "ab.cde"; }, Kind::invalidEmail},
        {"email before message",
         [](auto &n) {
             // Both fields are wrong here; the error must be the one for the address, which shows
             // that it is checked first.
             n.email = "";
             n.message = "x";
         },
         Kind::invalidEmail},
        {"message of 9", [](auto &n) { n.message = "  123456789  "; }, Kind::messageTooShort},
        {"message of 10 characters", [](auto &n) { n.message = "ççççççççç😀"; }, std::nullopt},
        {"six screenshots", [&](auto &n) { n.screenshots.assign(6, shot(1)); }, Kind::tooManyScreenshots},
        {"exactly the limit", [&](auto &n) { n.screenshots = {shot(5'242'880)}; }, std::nullopt},
        {"one byte over",
         [&](auto &n) {
             // The first picture is fine and the second is one byte too large, so a check of the
             // first alone would miss it.
             n.screenshots = {shot(1), shot(5'242'881)};
         },
         Kind::screenshotTooLarge},
        {"base of slashes", [](auto &n) { n.baseURL = "///"; }, Kind::invalidEndpoint},
        {"plain http elsewhere", [](auto &n) { n.baseURL = "http://x.test"; }, Kind::invalidEndpoint},
        {"other scheme", [](auto &n) { n.baseURL = "file:///tmp"; }, Kind::invalidEndpoint},
    };
    // Counts the submits that returned. The server must have seen exactly that many requests after
    // each case, so a refused note that was sent anyway shows up at once.
    std::size_t sent = 0;
    for (const auto &c : cases) {
        auto note = validNote(base);
        c.change(note);
        try {
            VornFeedbackService::submit(note, HttpSession());
            ++sent;
            // Reached only when submit returned, so it fails for a case that should have been
            // refused.
            EXPECT_FALSE(c.error.has_value()) << c.name;
        } catch (const VornFeedbackError &error) {
            ASSERT_TRUE(c.error.has_value()) << c.name << ": " << error.what();
            EXPECT_EQ(error.kind(), *c.error) << c.name;
        }
        EXPECT_EQ(server.requests().size(), sent) << c.name;
    }
    // The limit is passed to the factory and appears in the message, in the language asked for.
    EXPECT_EQ(VornFeedbackError::tooManyScreenshots(5).localizedDescription(VornLanguage::en),
              "You can attach up to 5 screenshots.");
    EXPECT_EQ(VornFeedbackError::screenshotTooLarge(5).localizedDescription(VornLanguage::tr),
              "Her ekran görüntüsü en fazla 5 MB olabilir.");
}

TEST(VornFeedbackServiceTest, UploadCarriesTheFormAndANonJsonAnswerIsTheDefaultReceipt)
{
    FakeHttpServer server;
    std::vector<std::string> parts; // name, file name, type and content of each part as the server read it
    server.post("/api/v1/feedback", [&](const httplib::Request &request, httplib::Response &response) {
        // httplib keeps the parts in a multimap sorted by name, so they come out alphabetically
        // and not in the order sent; parts with the same name keep their order. The handler fills
        // the list before it answers, so it is complete once submit returns.
        for (const auto &[name, file] : request.files) {
            parts.push_back(file.name + "|" + file.filename + "|" + file.content_type + "|" + file.content);
        }
        response.status = 201;
        response.set_content("created", "text/plain");
    });
    // With a slash added, the request must still arrive at /api/v1/feedback, not at a path with a
    // double slash.
    auto note = validNote(server.url("") + "/");
    // Nine bytes with a line break and a zero byte inside. The form field must carry them
    // unchanged, while the User-Agent header, where a line break would end the line, must lose
    // them.
    note.appName = std::string("Vorn\r\n\0DB", 9);
    // Two characters are too few for a subject, so the default one is sent instead, built from the
    // app name and the Turkish word for the kind.
    note.subject = "ab";
    note.language = VornLanguage::tr;
    note.screenshots = {{"I1", "one.png", "image/png", "P1"}, {"I2", "two.png", "image/png", "P2"}};
    const auto receipt = VornFeedbackService::submit(note, HttpSession());
    // The answer is not JSON, so the receipt is filled in locally: a fixed code, the number of
    // screenshots sent, and a thank-you text in the note's language.
    EXPECT_EQ(receipt, (VornFeedbackReceipt{"VORN-FB-OK", 2, "Teşekkürler! Geri bildiriminiz bize ulaştı."}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto &request = requests.front();
    EXPECT_EQ(request.headers.find("User-Agent")->second, "HalvanOn/VornDB VornKit");
    EXPECT_EQ(request.headers.find("Accept")->second, "application/json");
    const std::string contentType = request.headers.find("Content-Type")->second;
    std::smatch match;
    // The boundary ends in an upper-case random UUID: the 4 marks the version, and 8, 9, A or B
    // the variant. It differs between requests, so only its form can be tested.
    const std::regex boundaryForm("multipart/form-data; boundary=(VornFeedback-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-"
                                  "[89AB][0-9A-F]{3}-[0-9A-F]{12})");
    ASSERT_TRUE(std::regex_match(contentType, match, boundaryForm)) << contentType;
    // The server files parts by name; an empty sender name sends no part.
    const std::vector<std::string> expected{
        "app_version|||1.0.0",
        "email|||a@b.co",
        "locale|||tr",
        "message|||0123456789",
        "os_info|||" + kOS,
        "program_name|||" + note.appName,
        "program_slug|||vorndb",
        "screenshots[]|one.png|image/png|P1",
        "screenshots[]|two.png|image/png|P2",
        "source|||desktop_app",
        "subject|||" + note.appName + " — Hata Bildirimi",
        "type|||bug",
    };
    EXPECT_EQ(parts, expected);
}

TEST(VornFeedbackServiceTest, AnswersBecomeReceiptsOrServerErrors)
{
    struct Case {
        int status;
        std::string body;
        std::optional<VornFeedbackReceipt> receipt;
        std::string error;
    };
    // Values from the server win, even a count of 7 for a note without screenshots, and an empty
    // message in a receipt stays empty. For errors an empty message is no help, so both that and a
    // body that is not JSON give "HTTP 500".
    const std::vector<Case> cases{
        {200, R"({"reference_code":"FB-123","attachments_count":7,"message":""})", VornFeedbackReceipt{"FB-123", 7, ""},
         ""},
        {404, R"({"message":"nope"})", std::nullopt, "nope"},
        {500, R"({"message":""})", std::nullopt, "HTTP 500"},
        {500, "<html>", std::nullopt, "HTTP 500"},
    };
    for (const auto &c : cases) {
        FakeHttpServer server;
        server.post("/api/v1/feedback", [&](const httplib::Request &, httplib::Response &response) {
            response.status = c.status;
            response.set_content(c.body, "application/json");
        });
        try {
            const auto receipt = VornFeedbackService::submit(validNote(server.url("")), HttpSession());
            // A case that expects an error has no receipt, so a submit that returns by mistake
            // fails here and no separate FAIL is needed.
            EXPECT_EQ(receipt, c.receipt);
        } catch (const VornFeedbackError &error) {
            EXPECT_EQ(error.kind(), VornFeedbackError::Kind::serverRejected);
            EXPECT_EQ(error.errorDescription(), c.error);
        }
    }
}

TEST(VornFeedbackServiceTest, AnUnreachableServerNamesTheBuiltInHost)
{
    // A loopback address passes the endpoint check, so the failure has to come from the connection
    // itself, as no one listens on that port.
    auto note = validNote("http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()));
    try {
        VornFeedbackService::submit(note, HttpSession());
        FAIL() << "sent";
    } catch (const VornFeedbackError &error) {
        EXPECT_EQ(error.kind(), VornFeedbackError::Kind::networkFailure);
        // The text names the built-in host, not the address that was tried. Only the beginning is
        // compared, because the reason in brackets depends on the system.
        EXPECT_TRUE(error.localizedDescription(VornLanguage::en).starts_with("Could not reach www.halvanon.invalid ("));
    }
}

TEST(VornFeedbackServiceTest, CurrentAppNamePrefersTheDisplayName)
{
    // The display name is shared by the whole process, so it is saved here and restored at the
    // end.
    const std::string previous = ProgramInfo::displayName();
    ProgramInfo::setDisplayName("  Vorn Studio \n");
    EXPECT_EQ(VornFeedbackService::resolvedCurrentAppName("Fallback"), "Vorn Studio");
    // A blank display name counts as missing. The program's own name comes next, ahead of the
    // fallback argument, which is not used in either case.
    ProgramInfo::setDisplayName(" ");
    EXPECT_EQ(VornFeedbackService::resolvedCurrentAppName("Fallback"), ProgramInfo::name());
    ProgramInfo::setDisplayName(previous);
}

} // namespace
} // namespace vorn
