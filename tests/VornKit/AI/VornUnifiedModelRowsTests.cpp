/*
 * Follows model data from source to screen and back to a configuration. A catalog document and a
 * list of discovered local models go through the row builder, which merges, deduplicates and sorts
 * them into rows. Those rows are then filtered by category and query, labelled with price and
 * memory texts, offered as quick picks, and finally turned into a provider, endpoint and model.
 * Most tests build their rows with the real builder, so a change in its priorities or ids also
 * shows up in the filter and selection tests. The helpers below only fill in input data and look
 * up rows.
 */
#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace vorn;

namespace {

// In gigabytes; well above the memory needs used in these tests, so memory fit stays out of the
// way unless a test is about it.
constexpr double plentyOfRam = 64;

// Vendor, family and summary are derived from the arguments, which gives the search tests known
// text to look for. They read the model's own fields because the parameters have already been
// moved from.
VornAIModelSpec spec(std::string id, std::string providerId, std::string apiModelId, std::string displayName,
                     std::string deployment = "cloud", std::int64_t sortOrder = 0)
{
    VornAIModelSpec model;
    model.id = std::move(id);
    model.providerId = std::move(providerId);
    model.apiModelId = std::move(apiModelId);
    model.displayName = std::move(displayName);
    model.vendor = "Vendor of " + model.displayName;
    model.family = "family-" + model.apiModelId;
    model.deployment = std::move(deployment);
    model.sortOrder = sortOrder;
    model.summary = VornAILocalizedText{"Türkçe özet", "English summary"};
    return model;
}

// The id is built as provider/model, and the API model id doubles as the display name, as for a
// model known only by what the local server reports.
VornAIDiscoveredLocalModel discovered(std::string providerId, std::string apiModelId,
                                      std::optional<std::int64_t> size = std::nullopt)
{
    return VornAIDiscoveredLocalModel{providerId + "/" + apiModelId, providerId, apiModelId, apiModelId, size, {}};
}

VornAIProviderSpec providerSpec(std::string id, std::string apiFormat, std::string base, std::string chatPath)
{
    VornAIProviderSpec provider;
    provider.id = std::move(id);
    provider.apiFormat = std::move(apiFormat);
    provider.defaultBaseUrl = std::move(base);
    provider.chatPath = std::move(chatPath);
    return provider;
}

// Keeps the row order, so comparing the result checks sorting as well as presence.
std::vector<std::string> ids(const std::vector<VornUnifiedModelRowItem> &rows)
{
    std::vector<std::string> out;
    for (const auto &row : rows) {
        out.push_back(row.id);
    }
    return out;
}

// Returns a reference into the given vector, so the vector must outlive its use. A missing id
// throws, which fails the test with the id in the message instead of reading a wrong row.
const VornUnifiedModelRowItem &rowWithID(const std::vector<VornUnifiedModelRowItem> &rows, const std::string &id)
{
    for (const auto &row : rows) {
        if (row.id == id) {
            return row;
        }
    }
    throw std::runtime_error("no row " + id);
}

} // namespace

// The managed rows come from the builder itself, not from the catalog, so they exist even with no
// input at all.
TEST(VornUnifiedCatalogBuilder, AnEmptyCatalogGivesTheThreeManagedModels)
{
    const auto rows = VornUnifiedCatalogBuilder::buildRows({}, {}, VornLanguage::en, plentyOfRam);
    // Fatal on mismatch, because the checks below index the rows by position.
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro",
                                                   "halvanon/halvanon-doc-fast"}));
    const std::vector<std::int64_t> contexts{200000, 200000, 128000};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].contextWindow, contexts[i]);
        EXPECT_FALSE(rows[i].pricing);
        EXPECT_TRUE(rows[i].supportsTools);
        EXPECT_EQ(rows[i].ramFit, VornAIRamFit::cloud);
        EXPECT_TRUE(rows[i].isHalvanOnManaged);
        EXPECT_EQ(rows[i].providerId, "halvanon");
        // Managed rows take priorities 0, 1 and 2, which puts them ahead of discovered rows, whose
        // priorities start at 10.
        EXPECT_EQ(rows[i].sortPriority, static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(rows[0].isManagedAutoRouter);
    EXPECT_EQ(rows[0].displayName, "HalvanOn Auto (Smart Cost Router)");
    EXPECT_FALSE(rows[2].supportsReasoning);
    const auto turkish = VornUnifiedCatalogBuilder::buildRows({}, {}, VornLanguage::tr, plentyOfRam);
    EXPECT_EQ(turkish[0].displayName, "HalvanOn Auto (Akıllı Maliyet Yönlendirici)");
    EXPECT_EQ(turkish[1].displayName, "HalvanOn Agent Pro");
}

// A catalog entry for a built-in managed model overrides context size, capabilities and pricing on
// the existing row, but adds no second row. Another model of the same provider does get its own
// row.
TEST(VornUnifiedCatalogBuilder, CatalogEntriesOfManagedModelsLendFactsButNoRows)
{
    VornAIModelCatalogDocument document;
    auto agent = spec("halvanon/halvanon-agent-pro", "halvanon", "halvanon-agent-pro", "Catalog Agent");
    agent.contextWindow = 1000000;
    agent.capabilities.vision = false;
    agent.capabilities.toolCalling = false;
    agent.pricing = VornAIModelPricing{"USD", 3.0, 15.0};
    auto autoRouter = spec("halvanon/halvanon-auto", "halvanon", "halvanon-auto", "Catalog Auto");
    autoRouter.contextWindow = 400000;
    autoRouter.pricing = VornAIModelPricing{"USD", 1.0, 2.0};
    // The provider id is spelled with capitals here; the row must still be recognised as managed,
    // so the comparison ignores case.
    auto other = spec("halvanon/halvanon-vision", "HalvanOn", "halvanon-vision", "HalvanOn Vision");
    document.models = {agent, autoRouter, other};

    const auto rows = VornUnifiedCatalogBuilder::buildRows(document, {}, VornLanguage::en, plentyOfRam);
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro",
                                                   "halvanon/halvanon-doc-fast", "halvanon/halvanon-vision"}));
    EXPECT_EQ(rows[1].contextWindow, 1000000);
    EXPECT_FALSE(rows[1].supportsVision);
    EXPECT_FALSE(rows[1].supportsTools);
    EXPECT_EQ(rows[1].pricing, agent.pricing);
    EXPECT_EQ(rows[1].displayName, "HalvanOn Agent Pro"); // the catalog's name is never used
    EXPECT_EQ(rows[0].contextWindow, 400000);
    // Unlike the agent row, the automatic router never takes over the catalog price, although its
    // entry carries one, while its context size is taken over.
    EXPECT_FALSE(rows[0].pricing);
    EXPECT_TRUE(rows[3].isHalvanOnManaged);
    EXPECT_FALSE(rows[3].isManagedAutoRouter);
    // A catalog model that is not local gets 100 plus its sort order, here 100 + 0.
    EXPECT_EQ(rows[3].sortPriority, 100);
}

TEST(VornUnifiedCatalogBuilder, DiscoveredModelsWithoutACatalogMatch)
{
    // The third entry repeats the first in different case and must be dropped. The last one has a
    // provider id that the builder does not treat specially.
    const std::vector<VornAIDiscoveredLocalModel> found{
        discovered("ollama", "mistral:7b", 4'100'000'000), discovered("lmstudio", "phi-4"),
        discovered("OLLAMA", "Mistral:7B"), discovered("custom", "thing")};
    const auto rows = VornUnifiedCatalogBuilder::buildRows({}, found, VornLanguage::en, plentyOfRam);
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro",
                                                   "halvanon/halvanon-doc-fast", "ollama/mistral:7b", "lmstudio/phi-4",
                                                   "custom/thing"}));
    const auto &ollama = rows[3];
    EXPECT_EQ(ollama.vendor, "Ollama");
    EXPECT_EQ(ollama.ollamaTag, "mistral:7b");
    // A discovered model gets 10 plus its position in the list: 10 + 0 here, and 10 + 1 for the
    // next one.
    EXPECT_EQ(ollama.sortPriority, 10);
    EXPECT_EQ(ollama.localSizeBytes, 4'100'000'000);
    EXPECT_TRUE(ollama.isLocal && ollama.isInstalledLocally);
    EXPECT_EQ(ollama.ramFit, VornAIRamFit::comfortable);
    EXPECT_EQ(ollama.tags, (std::vector<std::string>{"local", "installed", "ollama"}));
    EXPECT_EQ(ollama.summaryText, "Installed locally on this computer (ollama). 100% offline.");
    EXPECT_EQ(rows[4].vendor, "LM Studio");
    // Only the row from the Ollama provider receives an Ollama tag.
    EXPECT_FALSE(rows[4].ollamaTag);
    EXPECT_EQ(rows[4].sortPriority, 11);
    // The vendor falls back to LM Studio for a provider id other than ollama.
    EXPECT_EQ(rows[5].vendor, "LM Studio");
    EXPECT_EQ(rows[5].sortPriority, 13); // the position counts the skipped duplicate
    const auto turkish = VornUnifiedCatalogBuilder::buildRows({}, found, VornLanguage::tr, plentyOfRam);
    EXPECT_EQ(turkish[3].summaryText, "Bu bilgisayarda yerel olarak kurulu (ollama). %100 çevrimdışı.");
}

// A catalog model counts as installed in two ways: a discovered model already carries it as its
// match, or a discovered name equals its Ollama tag. Installed local entries sort ahead of cloud
// ones, and local entries that are not installed come last.
TEST(VornUnifiedCatalogBuilder, InstalledCatalogModelsAreFoundByMatchKeyOrOllamaTag)
{
    VornAIModelCatalogDocument document;
    auto qwen = spec("ollama/qwen3:8b", "ollama", "qwen3:8b", "Qwen3 8B", "local", 3);
    qwen.localSpecs = VornAILocalModelSpecs{};
    qwen.localSpecs->minRamGb = 7.5;
    auto tagged = spec("lmstudio/llama-3.2", "lmstudio", "llama-3.2-3b", "Llama 3.2", "local", 1);
    tagged.localSpecs = VornAILocalModelSpecs{};
    // Differs in case from the discovered name, and its catalog provider is lmstudio, not ollama.
    // The tag alone has to make the link.
    tagged.localSpecs->ollamaTag = "LLAMA3.2";
    auto absent = spec("ollama/gemma3:12b", "ollama", "gemma3:12b", "Gemma 3", "local", 2);
    auto cloud = spec("openai/gpt-5", "openai", "gpt-5", "GPT-5", "cloud", 4);
    document.models = {qwen, tagged, absent, cloud};

    // The discovered name has a suffix that the catalog id lacks, so comparing names would not
    // find it. Only the attached match links the two, and it also keeps this model from getting a
    // row of its own.
    auto matched = discovered("ollama", "qwen3:8b-q4", 5'000'000'000);
    matched.catalogMatch = qwen;
    const std::vector<VornAIDiscoveredLocalModel> found{matched, discovered("ollama", "llama3.2", 2'000'000'000)};
    const auto rows = VornUnifiedCatalogBuilder::buildRows(document, found, VornLanguage::en, plentyOfRam);
    // The model linked by tag appears twice: as its discovered row, with priority 10 + 1, and as
    // the catalog row marked installed. A non-fatal check is enough because the rows below are
    // looked up by id.
    EXPECT_EQ(ids(rows),
              (std::vector<std::string>{"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro",
                                        "halvanon/halvanon-doc-fast", "ollama/llama3.2", "lmstudio/llama-3.2",
                                        "ollama/qwen3:8b", "openai/gpt-5", "ollama/gemma3:12b"}));
    const auto &installed = rowWithID(rows, "ollama/qwen3:8b");
    EXPECT_TRUE(installed.isInstalledLocally);
    EXPECT_EQ(installed.localSizeBytes, 5'000'000'000);
    // Installed catalog models get 20 plus the sort order: 20 + 3 here, and 20 + 1 for the one
    // found by tag.
    EXPECT_EQ(installed.sortPriority, 23);
    EXPECT_EQ(installed.minRamGb, 7.5);
    const auto &byTag = rowWithID(rows, "lmstudio/llama-3.2");
    EXPECT_TRUE(byTag.isInstalledLocally);
    // The file size comes from the discovered model, since the catalog entry states none.
    EXPECT_EQ(byTag.localSizeBytes, 2'000'000'000);
    EXPECT_EQ(byTag.sortPriority, 21);
    EXPECT_EQ(byTag.ollamaTag, "LLAMA3.2");
    // Local but not installed means 200 plus the sort order, 200 + 2, which places it behind the
    // cloud model at 100 + 4.
    EXPECT_EQ(rowWithID(rows, "ollama/gemma3:12b").sortPriority, 202);
    EXPECT_FALSE(rowWithID(rows, "ollama/gemma3:12b").isInstalledLocally);
    EXPECT_EQ(rowWithID(rows, "openai/gpt-5").sortPriority, 104);
    EXPECT_EQ(rowWithID(rows, "openai/gpt-5").tags, (std::vector<std::string>{"family-gpt-5"}));
    EXPECT_EQ(rowWithID(rows, "openai/gpt-5").summaryText, "English summary");
}

// Covers three rules at once: the first of two equal models wins, ties are broken by name, and
// adding the base to an extreme sort order must not overflow.
TEST(VornUnifiedCatalogBuilder, DuplicatesOrderAndSaturatedPriorities)
{
    VornAIModelCatalogDocument document;
    // The first two specs agree in provider and API model id apart from case, so only the first
    // keeps a row, although their own ids differ. Lima and golf both end at priority 100; golf
    // comes first only if names are compared without case, as a byte comparison would put the
    // capital L ahead.
    document.models = {spec("a/lima", "openai", "Same-Model", "Lima"),
                       spec("b/later-copy", "OpenAI", "same-model", "Copy"), spec("c/golf", "openai", "golf", "golf"),
                       spec("d/huge", "x", "huge", "Huge", "cloud", std::numeric_limits<std::int64_t>::max()),
                       spec("e/tiny", "x", "tiny", "Tiny", "cloud", std::numeric_limits<std::int64_t>::min())};
    const auto rows = VornUnifiedCatalogBuilder::buildRows(document, {}, VornLanguage::en, plentyOfRam);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"e/tiny", "halvanon/halvanon-auto", "halvanon/halvanon-agent-pro",
                                                   "halvanon/halvanon-doc-fast", "c/golf", "a/lima", "d/huge"}));
    // The smallest sort order plus 100 still fits and sorts ahead of the managed rows. The largest
    // would overflow, which is undefined for signed integers, so it is held at the maximum.
    EXPECT_EQ(rows.front().sortPriority, std::numeric_limits<std::int64_t>::min() + 100);
    EXPECT_EQ(rows.back().sortPriority, std::numeric_limits<std::int64_t>::max());
}

// Minimum 16 and recommended 32 split the range in three: 64 reaches the recommendation, 20 only
// the minimum, and 8 falls short of both.
TEST(VornUnifiedCatalogBuilder, RamFitFollowsTheMachine)
{
    VornAIModelCatalogDocument document;
    auto local = spec("ollama/big", "ollama", "big", "Big", "local");
    local.localSpecs = VornAILocalModelSpecs{};
    local.localSpecs->minRamGb = 16;
    local.localSpecs->recommendedRamGb = 32;
    document.models = {local};
    // Builds fresh rows for each memory size. The rows are a temporary, so the fit is copied out
    // before the expression ends.
    const auto fit = [&](double ram) {
        return rowWithID(VornUnifiedCatalogBuilder::buildRows(document, {}, VornLanguage::en, ram), "ollama/big")
            .ramFit;
    };
    EXPECT_EQ(fit(64), VornAIRamFit::comfortable);
    EXPECT_EQ(fit(20), VornAIRamFit::tight);
    EXPECT_EQ(fit(8), VornAIRamFit::exceeds);
    EXPECT_GT(VornUnifiedCatalogBuilder::hostRamGB(), 0);
}

// A row must pass the category and, if the query is not empty, contain it in one of its searchable
// texts.
TEST(VornUnifiedModelRowItem, MatchesCategoryThenQuery)
{
    VornAIModelCatalogDocument document;
    // The display name does not contain "gpt", so the query for it can only succeed through
    // another field, such as the id.
    auto gpt = spec("openai/gpt-5", "openai", "openai/gpt-5", "Flagship");
    gpt.capabilities.reasoning = true;
    auto local = spec("ollama/llava", "ollama", "llava", "LLaVA", "local");
    local.capabilities.vision = true;
    document.models = {gpt, local};
    const auto rows =
        VornUnifiedCatalogBuilder::buildRows(document, {discovered("ollama", "tinyllama")}, VornLanguage::en, 64);
    // Collects the ids that pass, in row order, so the expected lists below must follow the
    // builder's sorting too.
    const auto passing = [&](VornAIModelFilterCategory category, std::string_view query) {
        std::vector<std::string> out;
        for (const auto &row : rows) {
            if (row.matches(category, query)) {
                out.push_back(row.id);
            }
        }
        return out;
    };
    using C = VornAIModelFilterCategory;
    struct Case {
        C category;
        std::string_view query;
        std::vector<std::string> expected;
    };
    // Queries are trimmed and compared without case, as the padded GPT case shows. The word
    // "installed" is found in the tags and summary of the discovered model, while the vendor and
    // summary queries rely on the texts set by spec. In the local category the discovered row
    // (priority 10) comes before the catalog one (200).
    const std::vector<Case> cases{
        {C::all, "  GPT \n", {"openai/gpt-5"}},
        {C::all, "installed", {"ollama/tinyllama"}},
        {C::cloud,
         "",
         {"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro", "halvanon/halvanon-doc-fast", "openai/gpt-5"}},
        {C::local, "", {"ollama/tinyllama", "ollama/llava"}},
        {C::installed, "", {"ollama/tinyllama"}},
        {C::halvanOn, "agent", {"halvanon/halvanon-agent-pro"}},
        {C::reasoning, "", {"halvanon/halvanon-auto", "halvanon/halvanon-agent-pro", "openai/gpt-5"}},
        {C::vision, "LLAVA", {"ollama/llava"}},
        {C::all, "vendor of flagship", {"openai/gpt-5"}},
        {C::all, "english summary", {"openai/gpt-5", "ollama/llava"}},
        {C::all, "no such model", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(passing(c.category, c.query), c.expected) << rawValue(c.category) << " '" << c.query << "'";
    }
}

// The raw value, the English title and the enumerator can differ in case, so each is pinned
// separately. The table order is also the order of the category list.
TEST(VornAIModelFilterCategory, RawValuesAndTitles)
{
    using C = VornAIModelFilterCategory;
    struct Case {
        C category;
        const char *raw, *en, *tr;
    };
    const std::vector<Case> cases{{C::all, "all", "All", "Tümü"},
                                  {C::halvanOn, "halvanon", "HalvanOn", "HalvanOn"},
                                  {C::cloud, "cloud", "Cloud", "Bulut"},
                                  {C::local, "local", "Local", "Yerel"},
                                  {C::installed, "installed", "Installed", "Yüklü"},
                                  {C::reasoning, "reasoning", "Reasoning", "Akıl Yürütme"},
                                  {C::vision, "vision", "Vision", "Görsel"}};
    ASSERT_EQ(allVornAIModelFilterCategories().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(allVornAIModelFilterCategories()[i], cases[i].category);
        EXPECT_EQ(rawValue(cases[i].category), cases[i].raw);
        EXPECT_EQ(vornAIModelFilterCategoryFromRawValue(cases[i].raw), cases[i].category);
        EXPECT_EQ(title(cases[i].category, VornLanguage::en), cases[i].en);
        EXPECT_EQ(title(cases[i].category, VornLanguage::tr), cases[i].tr);
    }
    // Parsing is exact, so the titles are not accepted as raw values.
    EXPECT_FALSE(vornAIModelFilterCategoryFromRawValue("All"));
    EXPECT_FALSE(vornAIModelFilterCategoryFromRawValue("HalvanOn"));
    // The brand name has to stay the same in a language that has no column in the table.
    EXPECT_EQ(title(C::halvanOn, VornLanguage::de), "HalvanOn");
}

// Choosing a row yields a whole new configuration. The result depends on the kind of row, on the
// provider currently in use and on whether the catalog address can be used with a key.
TEST(VornAIModelSelection, ApplyModelSelectionPerRowKind)
{
    VornAIModelCatalogDocument document;
    // Slashes are deliberately uneven between base and path, so joining is tested as well. One
    // provider has another API format, one is a cloud service on plain HTTP, one is a local server
    // on loopback, and one is a local server on another machine.
    document.providers = {
        providerSpec("google", "openai-compatible", "https://google.test/v1beta/openai/", "/chat/completions"),
        providerSpec("anthropic", "anthropic", "https://anthropic.test/v1", "/messages"),
        providerSpec("plain", "openai-compatible", "http://cloud.example.test/v1", "/chat"),
        providerSpec("LocalAI", "openai-compatible", "http://127.0.0.1:8080/v1/", "chat/completions"),
        providerSpec("faraway", "openai-compatible", "http://10.0.0.5:8080/v1", "/chat/completions")};
    auto gemini = spec("google/gemini-2.5-flash", "google", "gemini-2.5-flash", "Gemini Flash");
    auto claude = spec("anthropic/claude-sonnet-4-5", "anthropic", "claude-sonnet-4-5", "Claude");
    auto cleartext = spec("plain/model", "plain", "model-x", "Plain");
    auto gpt = spec("openai/gpt-5-mini", "openai", "gpt-5-mini", "GPT-5 mini");
    // The model says localai while the provider is declared as LocalAI; its address is only found
    // if ids are compared without case.
    auto localAI = spec("localai/qwen", "localai", "qwen-local", "Local Qwen", "local");
    auto far = spec("faraway/m", "faraway", "m", "Far", "local");
    document.models = {gemini, claude, cleartext, gpt, localAI, far};
    const std::vector<VornAIDiscoveredLocalModel> found{discovered("ollama", "llama3.2"),
                                                        discovered("lmstudio", "phi-4")};
    const auto rows = VornUnifiedCatalogBuilder::buildRows(document, found, VornLanguage::en, plentyOfRam);
    // The trailing slash must not lead to a double slash in the chat endpoint expected below.
    const std::string gateway = "https://gateway.test/";
    // The endpoint "x" and model "y" are markers: no expected result contains them, so anything
    // carried over from the old configuration would show up as a failure.
    const VornAIConfig credits{VornAIProvider::halvanOnCredits, "x", "y"};
    const VornAIConfig ownKey{VornAIProvider::openAI, "x", "y"};
    const VornAIConfig ollama{VornAIProvider::ollamaLocal, "x", "y"};
    const std::string openAIDefault = "https://api.openai.com/v1/chat/completions";
    const std::string lmStudioDefault = "http://127.0.0.1:1234/v1/chat/completions";
    const std::string gatewayChat = "https://gateway.test/v1/ai/chat/completions";
    struct Case {
        std::string row;
        VornAIConfig current;
        VornAIConfig expected;
    };
    // Managed rows always go to the gateway here, whatever was active. The same cloud row stays on
    // the gateway, with a provider prefix on the model name, while credits are active, but goes
    // directly to OpenAI under its bare name with an own key. Rows whose provider has another API
    // format or a plain HTTP cloud address fall back to the default OpenAI endpoint.
    const std::vector<Case> cases{
        {"halvanon/halvanon-agent-pro", ownKey, {VornAIProvider::halvanOnCredits, gatewayChat, "halvanon-agent-pro"}},
        {"ollama/llama3.2", credits, {VornAIProvider::ollamaLocal, "http://127.0.0.1:11434/api/chat", "llama3.2"}},
        {"lmstudio/phi-4", credits, {VornAIProvider::openAI, lmStudioDefault, "phi-4"}},
        {"localai/qwen", ollama, {VornAIProvider::openAI, "http://127.0.0.1:8080/v1/chat/completions", "qwen-local"}},
        // a catalog address that would carry the key in the clear to another machine is not used
        {"faraway/m", ollama, {VornAIProvider::openAI, lmStudioDefault, "m"}},
        {"openai/gpt-5-mini", credits, {VornAIProvider::halvanOnCredits, gatewayChat, "openai/gpt-5-mini"}},
        {"openai/gpt-5-mini", ownKey, {VornAIProvider::openAI, openAIDefault, "gpt-5-mini"}},
        {"google/gemini-2.5-flash",
         ollama,
         {VornAIProvider::openAI, "https://google.test/v1beta/openai/chat/completions", "gemini-2.5-flash"}},
        {"anthropic/claude-sonnet-4-5", ownKey, {VornAIProvider::openAI, openAIDefault, "claude-sonnet-4-5"}},
        {"plain/model", ownKey, {VornAIProvider::openAI, openAIDefault, "model-x"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VornAIModelSelection::applyModelSelection(rowWithID(rows, c.row), c.current, document, gateway),
                  c.expected)
            << c.row;
    }
}

// Covers how endpoints are built from catalog parts, which addresses are accepted for a key, and
// when a finished configuration would send one in the clear.
TEST(VornAIModelSelection, EndpointsJoinWithOneSlashAndOnlySafeOnesCarrySecrets)
{
    struct Join {
        std::string_view base, path, expected;
    };
    // All trailing slashes of the base are dropped and exactly one is put before the path. An
    // empty path adds nothing, not even a slash.
    const std::vector<Join> joins{{"https://x.test/v1/", "/chat/completions", "https://x.test/v1/chat/completions"},
                                  {"https://x.test/v1", "/chat/completions", "https://x.test/v1/chat/completions"},
                                  {"https://x.test/v1//", "chat/completions", "https://x.test/v1/chat/completions"},
                                  {"https://x.test/v1", "", "https://x.test/v1"}};
    for (const Join &j : joins) {
        EXPECT_EQ(VornAIModelSelection::joinedEndpoint(j.base, j.path), j.expected) << j.base << " + " << j.path;
    }
    struct Safety {
        std::string_view url;
        bool safe;
    };
    // HTTPS is accepted for any of these hosts, plain HTTP only for loopback. A private network
    // address is still another machine, so it is refused, as are other schemes and text that is
    // not a URL.
    const std::vector<Safety> safety{{"https://api.example.test/v1", true}, {"http://127.0.0.1:1234/v1", true},
                                     {"http://localhost:8080/x", true},     {"http://[::1]:80/", true},
                                     {"http://192.168.1.4:1234/v1", false}, {"http://api.example.test", false},
                                     {"ftp://127.0.0.1/x", false},          {"not a url", false}};
    for (const Safety &s : safety) {
        EXPECT_EQ(VornAIModelSelection::isSafeEndpoint(s.url), s.safe) << s.url;
    }
    struct Exposure {
        VornAIConfig config;
        bool exposes;
    };
    // This is not simply the opposite of the endpoint check. The local Ollama provider is reported
    // as not exposing a key even over plain HTTP to another machine, and an empty endpoint exposes
    // nothing either. The gateway case starts with a space, which must not hide the address from
    // the check.
    const std::vector<Exposure> exposures{
        {{VornAIProvider::openAI, "http://gpu-box.lan:8000/v1/chat/completions", "m"}, true},
        {{VornAIProvider::halvanOnCredits, " http://gateway.example.test/v1/ai/chat/completions", "m"}, true},
        {{VornAIProvider::openAI, "https://gpu-box.lan/v1/chat/completions", "m"}, false},
        {{VornAIProvider::openAI, "http://127.0.0.1:1234/v1/chat/completions", "m"}, false},
        {{VornAIProvider::ollamaLocal, "http://gpu-box.lan:11434/api/chat", "m"}, false},
        {{VornAIProvider::openAI, "", "m"}, false}};
    for (const Exposure &e : exposures) {
        EXPECT_EQ(VornAIModelSelection::wouldExposeSecret(e.config), e.exposes) << e.config.endpointURL;
    }
}

TEST(VornAIModelSelection, PriceLabels)
{
    // Builds a row directly, without the builder, so flags and prices can be combined freely.
    const auto row = [](bool local, bool router, std::optional<VornAIModelPricing> pricing) {
        VornUnifiedModelRowItem item;
        item.isLocal = local;
        item.isManagedAutoRouter = router;
        item.pricing = std::move(pricing);
        return item;
    };
    const auto priced = [](std::optional<double> in, std::optional<double> out) {
        return VornAIModelPricing{"USD", in, out};
    };
    struct Case {
        VornUnifiedModelRowItem row;
        const char *en, *tr;
    };
    // The checks are ordered: local wins over everything, then the automatic router; the price of
    // 5 in those two rows would otherwise give Premium. Free needs both prices to be zero or
    // absent. After that the input price decides, with inclusive limits: 0.35 is still Very
    // Economical, 1.25 Economical and 4 Standard, while 4.01 is Premium. A negative price lands in
    // the lowest band, and no pricing at all has its own label.
    const std::vector<Case> cases{
        {row(true, false, priced(5, 5)), "Free · Local", "Ücretsiz · Yerel"},
        {row(false, true, priced(5, 5)), "Smart · Economical", "Akıllı · Ekonomik"},
        {row(false, false, priced(0, 0)), "Free", "Ücretsiz"},
        {row(false, false, priced(std::nullopt, std::nullopt)), "Free", "Ücretsiz"},
        {row(false, false, priced(0, 2)), "Very Economical", "Çok Ekonomik"},
        {row(false, false, priced(std::nullopt, 2)), "Very Economical", "Çok Ekonomik"},
        {row(false, false, priced(0.35, 1)), "Very Economical", "Çok Ekonomik"},
        {row(false, false, priced(-1, 1)), "Very Economical", "Çok Ekonomik"},
        {row(false, false, priced(0.36, 1)), "Economical", "Ekonomik"},
        {row(false, false, priced(1.25, 1)), "Economical", "Ekonomik"},
        {row(false, false, priced(4, 1)), "Standard", "Standart"},
        {row(false, false, priced(4.01, 1)), "Premium", "Üst Düzey"},
        {row(false, false, std::nullopt), "Credits / API", "Kredi / Anahtar"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VornAIModelSelection::priceLabel(c.row, VornLanguage::en), c.en);
        EXPECT_EQ(VornAIModelSelection::priceLabel(c.row, VornLanguage::tr), c.tr);
    }
}

TEST(VornAIModelSelection, MemoryChipRoundsHalvesUpAndSaturates)
{
    struct Case {
        std::optional<double> minRam;
        std::optional<std::string> expected;
    };
    // Halves round up, so 7.5 shows 8. A small positive need such as 0.4 still gets a chip reading
    // 0, because the value is tested before rounding. Zero, negative, missing and NaN values give
    // no chip. Huge and infinite values are held at the 64-bit maximum, since converting a double
    // that does not fit is undefined in C++.
    const std::vector<Case> cases{{7.5, "8+ GB RAM"},
                                  {8.4, "8+ GB RAM"},
                                  {0.4, "0+ GB RAM"},
                                  {0, std::nullopt},
                                  {-4, std::nullopt},
                                  {std::nullopt, std::nullopt},
                                  {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                                  {1e300, "9223372036854775807+ GB RAM"},
                                  {std::numeric_limits<double>::infinity(), "9223372036854775807+ GB RAM"}};
    for (const Case &c : cases) {
        VornUnifiedModelRowItem row;
        row.minRamGb = c.minRam;
        EXPECT_EQ(VornAIModelSelection::memoryChipText(row), c.expected);
    }
}

// Quick picks choose one row per purpose from the built list. The second half checks how a typed
// or stored model name is matched back to a row and shown as a label.
TEST(VornAIModelSelection, QuickPicksSelectionAndActiveLabel)
{
    VornAIModelCatalogDocument document;
    document.models = {spec("openai/gpt-5", "openai", "gpt-5", "GPT-5"),
                       spec("google/gemini-2.5-flash", "google", "gemini-2.5-flash", "Gemini Flash"),
                       spec("ollama/llama3.2", "ollama", "llama3.2", "Llama 3.2", "local"),
                       spec("ollama/qwen3:8b", "ollama", "qwen3:8b", "Qwen3", "local")};
    auto rows = VornUnifiedCatalogBuilder::buildRows(document, {}, VornLanguage::en, plentyOfRam);
    auto picks = VornAIModelSelection::quickPicks(rows);
    ASSERT_TRUE(picks.automatic && picks.fast && picks.best && picks.local);
    EXPECT_EQ(picks.automatic->id, "halvanon/halvanon-auto");
    EXPECT_EQ(picks.fast->id, "google/gemini-2.5-flash");
    EXPECT_EQ(picks.best->id, "openai/gpt-5");
    // Both local models have priority 200 and Llama sorts before Qwen by name, so this pick
    // follows a preference and not simply the first local row.
    EXPECT_EQ(picks.local->id, "ollama/qwen3:8b");
    EXPECT_FALSE(picks.local->isInstalledLocally);

    // With an installed model in the list, the local pick moves to it, ahead of the preferred
    // model that is not installed.
    rows = VornUnifiedCatalogBuilder::buildRows(document, {discovered("lmstudio", "phi-4")}, VornLanguage::en, 64);
    EXPECT_EQ(VornAIModelSelection::quickPicks(rows).local->id, "lmstudio/phi-4");

    // Only the managed rows exist here. They supply the automatic pick but are not used to fill
    // the others.
    const auto empty = VornAIModelSelection::quickPicks(VornUnifiedCatalogBuilder::buildRows({}, {}, VornLanguage::en));
    EXPECT_TRUE(empty.automatic);
    EXPECT_FALSE(empty.fast || empty.best || empty.local);

    // A copy, so the tag set here does not change the row in the list.
    auto tagged = rowWithID(rows, "ollama/llama3.2");
    tagged.ollamaTag = "llama3.2:latest";
    // The name may match the Ollama tag or the row id, trimmed and without regard to case. It has
    // to match in full: the prefix "llama3" selects nothing.
    EXPECT_TRUE(VornAIModelSelection::isRowSelected(tagged, "  LLAMA3.2:Latest\n"));
    EXPECT_TRUE(VornAIModelSelection::isRowSelected(tagged, "Ollama/Llama3.2"));
    EXPECT_FALSE(VornAIModelSelection::isRowSelected(tagged, "llama3"));
    EXPECT_EQ(VornAIModelSelection::activeLabel(rows, " GPT-5 "), "GPT-5");
    // An unknown name is returned exactly as given, including its leading space, so a model
    // outside the list still has a label. An empty one gives the short automatic label, not the
    // longer display name of that row.
    EXPECT_EQ(VornAIModelSelection::activeLabel(rows, " unknown-model"), " unknown-model");
    EXPECT_EQ(VornAIModelSelection::activeLabel(rows, ""), "HalvanOn Auto");
}

TEST(VornAIModelSelection, ProviderTilesWriteDefaultsAndSteerTheFilter)
{
    EXPECT_EQ(VornAIModelSelection::providerSelection(VornAIProvider::openAI),
              (VornAIConfig{VornAIProvider::openAI, "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"}));
    EXPECT_EQ(VornAIModelSelection::providerSelection(VornAIProvider::ollamaLocal),
              (VornAIConfig{VornAIProvider::ollamaLocal, "http://127.0.0.1:11434/api/chat", "llama3.2"}));
    // Only the model is compared, because the credits endpoint depends on the gateway configured
    // on the machine.
    EXPECT_EQ(VornAIModelSelection::providerSelection(VornAIProvider::halvanOnCredits).model, "halvanon-auto");
    using C = VornAIModelFilterCategory;
    EXPECT_EQ(VornAIModelSelection::categoryForProvider(VornAIProvider::halvanOnCredits, true), C::halvanOn);
    EXPECT_EQ(VornAIModelSelection::categoryForProvider(VornAIProvider::openAI, true), C::cloud);
    // For the local provider the flag decides between the two local filters: false shows the whole
    // local list, true narrows it to installed models.
    EXPECT_EQ(VornAIModelSelection::categoryForProvider(VornAIProvider::ollamaLocal, false), C::local);
    EXPECT_EQ(VornAIModelSelection::categoryForProvider(VornAIProvider::ollamaLocal, true), C::installed);
}
