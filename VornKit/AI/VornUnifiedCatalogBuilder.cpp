/*
 * Builds the single model list from three sources: the managed models defined here, the models
 * discovered on this computer, and the catalog. The sources are read in that order and share one
 * set of lower-cased keys, so an earlier row keeps a later duplicate out. Catalog rows also take
 * over the installed state and size of a matching discovered model. The finished rows are sorted
 * by priority and then by name. The names of the filter categories and the row filter used for
 * searching are here too.
 */
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

namespace {

struct CategoryLook {
    VornAIModelFilterCategory category;
    std::string_view raw;
    std::string_view en;
    std::string_view tr;
};

// look() uses the enum value as an index, so the entries must stand in the enum's order.
constexpr std::array<CategoryLook, 7> categoryLooks{{
    {VornAIModelFilterCategory::all, "all", "All", "Tümü"},
    {VornAIModelFilterCategory::halvanOn, "halvanon", "HalvanOn", "HalvanOn"},
    {VornAIModelFilterCategory::cloud, "cloud", "Cloud", "Bulut"},
    {VornAIModelFilterCategory::local, "local", "Local", "Yerel"},
    {VornAIModelFilterCategory::installed, "installed", "Installed", "Yüklü"},
    {VornAIModelFilterCategory::reasoning, "reasoning", "Reasoning", "Akıl Yürütme"},
    {VornAIModelFilterCategory::vision, "vision", "Vision", "Görsel"},
}};

const CategoryLook &look(VornAIModelFilterCategory category)
{
    return categoryLooks[static_cast<std::size_t>(category)];
}

// One built-in row. Where the catalog knows the same id, its context window and capabilities
// replace the ones here; names, summaries, tags and priority come from this table.
struct ManagedModel {
    std::string_view id;
    std::string_view nameEn;
    std::string_view nameTr;
    bool autoRouter;
    std::int64_t contextWindow;
    bool vision;
    bool reasoning;
    std::string_view summaryEn;
    std::string_view summaryTr;
    // A fixed number of slots; buildRows() skips empty ones.
    std::array<std::string_view, 6> tags;
    std::int64_t priority;
};

const std::array<ManagedModel, 3> managedModels{{
    {"halvanon-auto",
     "HalvanOn Auto (Smart Cost Router)",
     "HalvanOn Auto (Akıllı Maliyet Yönlendirici)",
     true,
     200000,
     true,
     true,
     "Automatically routes each prompt to the best price/quality model on your shared HalvanOn Credits.",
     "Her istemi görev zorluğuna göre en verimli fiyat/kalite modeline otomatik yönlendirir.",
     {"halvanon", "auto", "router", "smart", "credits", "recommended"},
     0},
    {"halvanon-agent-pro",
     "HalvanOn Agent Pro",
     "HalvanOn Agent Pro",
     false,
     200000,
     true,
     true,
     "High-capability managed model for complex reasoning, coding, and multi-step agent tasks.",
     "Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model.",
     {"halvanon", "agent", "pro", "coding", "vision", "tools"},
     1},
    {"halvanon-doc-fast",
     "HalvanOn Doc Fast",
     "HalvanOn Doc Fast",
     false,
     128000,
     true,
     false,
     "Ultra-fast, low-cost managed model tuned for summaries, translations, email drafts, and documents.",
     "Özetleme, çeviri, e-posta taslakları ve belge iş akışları için çok hızlı ve ekonomik yönetilen model.",
     {"halvanon", "fast", "doc", "summary", "cheap", ""},
     2},
}};

std::string lower(std::string_view text)
{
    return UnicodeText::lowercased(text);
}

// "Ollama" and "Llama3.2" give "ollama:llama3.2". The discovered and the catalog loop both use
// this form, which lets them recognise each other's models.
std::string lowerKey(std::string_view providerId, std::string_view apiModelId)
{
    return lower(providerId) + ":" + lower(apiModelId);
}

// A catalog's sort order may be any 64-bit value; the band plus it stays at the type's ends.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of `b` tells
    // which end was passed: 100 plus the largest value stays at the largest value.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// Compares bytes as they are; callers lower-case both sides first.
bool contains(const std::string &haystack, const std::string &needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

const std::array<VornAIModelFilterCategory, 7> &allVornAIModelFilterCategories()
{
    static constexpr std::array<VornAIModelFilterCategory, 7> all{
        VornAIModelFilterCategory::all,   VornAIModelFilterCategory::halvanOn,  VornAIModelFilterCategory::cloud,
        VornAIModelFilterCategory::local, VornAIModelFilterCategory::installed, VornAIModelFilterCategory::reasoning,
        VornAIModelFilterCategory::vision};
    return all;
}

std::string_view rawValue(VornAIModelFilterCategory category)
{
    return look(category).raw;
}

std::optional<VornAIModelFilterCategory> vornAIModelFilterCategoryFromRawValue(std::string_view raw)
{
    for (const CategoryLook &entry : categoryLooks) {
        if (entry.raw == raw) {
            return entry.category;
        }
    }
    return std::nullopt;
}

std::string title(VornAIModelFilterCategory category, VornLanguage language)
{
    if (category == VornAIModelFilterCategory::halvanOn) {
        return "HalvanOn"; // a name, never translated
    }
    return vornText(look(category).en, look(category).tr, language);
}

// The row has to pass the category first and then the query.
bool VornUnifiedModelRowItem::matches(VornAIModelFilterCategory category, std::string_view query) const
{
    switch (category) {
    case VornAIModelFilterCategory::all: break;
    case VornAIModelFilterCategory::halvanOn:
        if (!isHalvanOnManaged) {
            return false;
        }
        break;
    case VornAIModelFilterCategory::cloud:
        if (isLocal) {
            return false;
        }
        break;
    case VornAIModelFilterCategory::local:
        if (!isLocal) {
            return false;
        }
        break;
    case VornAIModelFilterCategory::installed:
        if (!isInstalledLocally) {
            return false;
        }
        break;
    case VornAIModelFilterCategory::reasoning:
        if (!supportsReasoning) {
            return false;
        }
        break;
    case VornAIModelFilterCategory::vision:
        if (!supportsVision) {
            return false;
        }
        break;
    }
    const std::string q = lower(UnicodeText::trimmed(query));
    // A blank query leaves the decision to the category alone.
    if (q.empty()) {
        return true;
    }
    // The query is sought as one piece of text inside a single field. Words spread over two
    // fields, such as a vendor followed by a model name, do not match.
    for (const std::string *text : {&displayName, &apiModelId, &vendor, &providerId, &summaryText}) {
        if (contains(lower(*text), q)) {
            return true;
        }
    }
    return std::any_of(tags.begin(), tags.end(), [&](const std::string &tag) { return contains(lower(tag), q); });
}

double VornUnifiedCatalogBuilder::hostRamGB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf() returns -1 when it has no figure. The resulting 0 rates a local model with memory
    // data and a positive minimum as exceeding the machine.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Converted before multiplying, so the product cannot overflow a long. For example, 4194304
    // pages of 4096 bytes give 16.
    return static_cast<double>(pages) * static_cast<double>(pageSize) / (1024.0 * 1024.0 * 1024.0);
}

std::vector<VornUnifiedModelRowItem>
VornUnifiedCatalogBuilder::buildRows(const VornAIModelCatalogDocument &document,
                                     const std::vector<VornAIDiscoveredLocalModel> &discoveredLocal,
                                     VornLanguage language)
{
    return buildRows(document, discoveredLocal, language, hostRamGB());
}

// Takes the memory size as an argument, so the ratings can be computed for a machine other than
// this one.
std::vector<VornUnifiedModelRowItem>
VornUnifiedCatalogBuilder::buildRows(const VornAIModelCatalogDocument &document,
                                     const std::vector<VornAIDiscoveredLocalModel> &discoveredLocal,
                                     VornLanguage language, double hostRamGB)
{
    std::vector<VornUnifiedModelRowItem> rows;
    // An upper bound, as each source entry adds at most one row.
    rows.reserve(managedModels.size() + discoveredLocal.size() + document.models.size());
    std::unordered_set<std::string> seen;
    // Both maps point into `discoveredLocal`, which must stay unchanged during the call.
    std::unordered_map<std::string, const VornAIDiscoveredLocalModel *> byCatalogID;
    std::unordered_map<std::string, const VornAIDiscoveredLocalModel *> byKey;

    for (const ManagedModel &managed : managedModels) {
        const auto spec = document.model(managed.id);
        VornUnifiedModelRowItem row;
        row.id = "halvanon/" + std::string(managed.id);
        row.apiModelId = managed.id;
        row.displayName = vornText(managed.nameEn, managed.nameTr, language);
        row.providerId = "halvanon";
        row.vendor = "HalvanOn";
        row.isHalvanOnManaged = true;
        row.isManagedAutoRouter = managed.autoRouter;
        // The catalog's figures win over the built-in ones when it lists this model.
        row.contextWindow = spec ? spec->contextWindow : managed.contextWindow;
        // The router's price depends on where it routes, so a catalog price would mislead.
        row.pricing = (spec && !managed.autoRouter) ? spec->pricing : std::nullopt;
        row.ramFit = VornAIRamFit::cloud;
        row.supportsVision = spec ? spec->capabilities.vision : managed.vision;
        row.supportsReasoning = spec ? spec->capabilities.reasoning : managed.reasoning;
        row.supportsTools = spec ? spec->capabilities.toolCalling : true;
        row.summaryText = vornText(managed.summaryEn, managed.summaryTr, language);
        for (const std::string_view tag : managed.tags) {
            if (!tag.empty()) {
                row.tags.emplace_back(tag);
            }
        }
        row.sortPriority = managed.priority;
        // Both spellings are recorded because the catalog loop looks up a bare API id, which may
        // be written with or without the "halvanon/" prefix.
        seen.insert(lower(managed.id));
        seen.insert(lower(row.id));
        rows.push_back(std::move(row));
    }

    // The maps are filled for all discovered models before any catalog row is made. For equal keys
    // the later model replaces the earlier one.
    for (const VornAIDiscoveredLocalModel &model : discoveredLocal) {
        if (model.catalogMatch) {
            byCatalogID[lower(model.catalogMatch->id)] = &model;
        }
        byKey[lowerKey(model.providerId, model.apiModelId)] = &model;
        // The bare name serves the lookup by Ollama tag below, which has no provider to put in
        // front.
        byKey[lower(model.apiModelId)] = &model;
    }

    for (std::size_t index = 0; index < discoveredLocal.size(); ++index) {
        const VornAIDiscoveredLocalModel &model = discoveredLocal[index];
        // No row of its own: the catalog loop finds this model through `byCatalogID` and marks the
        // catalog's row as installed. A second row here would show it twice.
        if (model.catalogMatch) {
            continue;
        }
        // insert() reports false for a key already present, so the first of several equal models
        // keeps its row.
        if (!seen.insert(lowerKey(model.providerId, model.apiModelId)).second) {
            continue;
        }
        const bool ollama = model.providerId == "ollama";
        VornUnifiedModelRowItem row;
        row.id = model.id;
        row.apiModelId = model.apiModelId;
        row.displayName = model.displayName;
        row.providerId = model.providerId;
        row.vendor = ollama ? "Ollama" : "LM Studio";
        row.isLocal = true;
        row.isInstalledLocally = true;
        row.localSizeBytes = model.sizeBytes;
        // Set without a comparison, since no catalog entry supplies memory figures for this model.
        row.ramFit = VornAIRamFit::comfortable;
        row.supportsTools = true;
        row.summaryText =
            vornText("Installed locally on this computer (" + model.providerId + "). 100% offline.",
                     "Bu bilgisayarda yerel olarak kurulu (" + model.providerId + "). %100 çevrimdışı.", language);
        row.tags = {"local", "installed", model.providerId};
        // Follows the order of discovery: index 0 gets 10, index 3 gets 13. Skipped models still
        // use up their index, which leaves gaps but keeps the order.
        row.sortPriority = saturatingSum(10, static_cast<std::int64_t>(index));
        if (ollama) {
            row.ollamaTag = model.apiModelId;
        }
        rows.push_back(std::move(row));
    }

    for (const VornAIModelSpec &spec : document.models) {
        // Other "halvanon" entries of the catalog go on and get a row below.
        if (UnicodeText::equalsIgnoringCase(spec.providerId, "halvanon") && seen.contains(lower(spec.apiModelId))) {
            continue; // the managed row stands for it
        }
        const std::string key = lowerKey(spec.providerId, spec.apiModelId);
        // Also drops a catalog entry when an unmatched discovered model with the same provider and
        // API id already has a row.
        if (!seen.insert(key).second) {
            continue;
        }
        const VornAIDiscoveredLocalModel *match = nullptr;
        // Tries the surest link first: the catalog id found at discovery, then provider and API
        // id, and last the Ollama tag. The tag is tried only if both others fail, and it is
        // lower-cased like the map's keys.
        if (const auto found = byCatalogID.find(lower(spec.id)); found != byCatalogID.end()) {
            match = found->second;
        } else if (const auto byProvider = byKey.find(key); byProvider != byKey.end()) {
            match = byProvider->second;
        } else if (spec.localSpecs && spec.localSpecs->ollamaTag) {
            if (const auto byTag = byKey.find(lower(*spec.localSpecs->ollamaTag)); byTag != byKey.end()) {
                match = byTag->second;
            }
        }
        const bool local = lower(spec.deployment) == "local";
        // Installed models start at 20, cloud models at 100, and local models still to be
        // installed at 200.
        const std::int64_t base = match != nullptr ? 20 : (local ? 200 : 100);
        VornUnifiedModelRowItem row;
        row.id = spec.id;
        row.apiModelId = spec.apiModelId;
        row.displayName = spec.displayName;
        row.providerId = spec.providerId;
        row.vendor = spec.vendor;
        row.isHalvanOnManaged = UnicodeText::equalsIgnoringCase(spec.providerId, "halvanon");
        row.isLocal = local;
        row.isInstalledLocally = match != nullptr;
        row.contextWindow = spec.contextWindow;
        row.pricing = spec.pricing;
        if (spec.localSpecs) {
            row.minRamGb = spec.localSpecs->minRamGb;
            row.recommendedRamGb = spec.localSpecs->recommendedRamGb;
            row.ollamaTag = spec.localSpecs->ollamaTag;
        }
        if (match != nullptr) {
            row.localSizeBytes = match->sizeBytes;
        }
        // Rated from the catalog's memory figures even when the model is already installed.
        row.ramFit = spec.ramFit(hostRamGB);
        row.supportsVision = spec.capabilities.vision;
        row.supportsReasoning = spec.capabilities.reasoning;
        row.supportsTools = spec.capabilities.toolCalling;
        row.summaryText = spec.summary.resolved(language);
        row.tags.reserve(spec.tags.size() + 1);
        // matches() has no separate look at the family; as a tag it becomes searchable.
        row.tags.push_back(spec.family);
        row.tags.insert(row.tags.end(), spec.tags.begin(), spec.tags.end());
        // The bases are starting points, not closed ranges: an installed model with sort order 90
        // gets 110 and comes after a cloud model with sort order 5, which gets 105.
        row.sortPriority = saturatingSum(base, spec.sortOrder);
        rows.push_back(std::move(row));
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(std::string(language.locale()).c_str()), status));
    // ICU's warnings, such as falling back to a default locale, count as success.
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY); // case does not count, accents do
    } else {
        collator.reset();
    }
    const auto nameLess = [&](const std::string &a, const std::string &b) {
        // Without a collator, names are ordered by their lower-cased bytes, so the list is still
        // sorted but not by the language's rules.
        if (!collator) {
            return lower(a) < lower(b);
        }
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                                     compareStatus) == UCOL_LESS;
    };
    // Rows equal in priority and name keep the order in which they were added: managed,
    // discovered, catalog.
    std::stable_sort(rows.begin(), rows.end(), [&](const VornUnifiedModelRowItem &a, const VornUnifiedModelRowItem &b) {
        if (a.sortPriority != b.sortPriority) {
            return a.sortPriority < b.sortPriority;
        }
        return nameLess(a.displayName, b.displayName);
    });
    return rows;
}

} // namespace vorn
