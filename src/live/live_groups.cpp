#include "live/live_groups.h"

#include "live/live_expansion.h"

#include <libstemmer.h>

#include <algorithm>
#include <dlfcn.h>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace {

// Little words that would make a group of nearly everything; English only, since the
// expansion's own words are English too.
constexpr const char* kEnglishStopWords[] = {"a",  "an", "the", "and", "or",   "of", "in",
                                             "on", "at", "by",  "my",  "your", "i",  "&"};

// The stemmers are loaded when keywords are first grouped, not at every start.
struct SStemmerApi {
    decltype(&::sb_stemmer_new) create = nullptr;
    decltype(&::sb_stemmer_delete) destroy = nullptr;
    decltype(&::sb_stemmer_stem) stem = nullptr;
    decltype(&::sb_stemmer_length) length = nullptr;
    SStemmerApi() {
        void* lib = dlopen("libstemmer.so.0d", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "sb_stemmer_new"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(lib, "sb_stemmer_delete"));
        stem = reinterpret_cast<decltype(stem)>(dlsym(lib, "sb_stemmer_stem"));
        length = reinterpret_cast<decltype(length)>(dlsym(lib, "sb_stemmer_length"));
        if (!create || !destroy || !stem || !length)
            create = nullptr;
    }
};

// Without the library, words are compared as written: groups still form, only "tool" and
// "tools" stay apart.
const SStemmerApi& Snowball() {
    static const SStemmerApi api;
    return api;
}

struct CStemmerDeleter {
    void operator()(sb_stemmer* s) const { Snowball().destroy(s); }
};
using CStemmer = std::unique_ptr<sb_stemmer, CStemmerDeleter>;

// The stemmer of a language code ("en", "de-AT"); English when Snowball has none.
CStemmer MakeStemmer(std::string_view lang, bool& english) {
    std::string code(lang.substr(0, lang.find_first_of("-_")));
    for (char& c : code)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const SStemmerApi& api = Snowball();
    if (!api.create) {
        english = code.empty() || code == "en" || code == "eng";
        return nullptr;
    }
    CStemmer s(code.empty() ? nullptr : api.create(code.c_str(), "UTF_8"));
    english = !s || code == "en" || code == "eng";
    if (!s)
        s.reset(api.create("english", "UTF_8"));
    return s;
}

// Words of a folded keyword: split at blanks and at the punctuation that joins words.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() &&
               std::string_view(" ,.;:!?\"()/+").find(text[i]) != std::string_view::npos)
            ++i;
        size_t j = i;
        while (j < text.size() &&
               std::string_view(" ,.;:!?\"()/+").find(text[j]) == std::string_view::npos)
            ++j;
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

class CStems {
public:
    explicit CStems(std::string_view lang) : m_stemmer(MakeStemmer(lang, m_bEnglish)) {}
    bool English() const { return m_bEnglish; }
    const std::string& Of(std::string_view word) {
        auto it = m_cache.find(std::string(word));
        if (it != m_cache.end())
            return it->second;
        std::string stem(word);
        if (m_stemmer) {
            const SStemmerApi& api = Snowball();
            const sb_symbol* s =
                api.stem(m_stemmer.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                         static_cast<int>(word.size()));
            if (s)
                stem.assign(reinterpret_cast<const char*>(s),
                            static_cast<size_t>(api.length(m_stemmer.get())));
        }
        return m_cache.emplace(std::string(word), std::move(stem)).first->second;
    }

private:
    bool m_bEnglish = true;
    CStemmer m_stemmer;
    std::unordered_map<std::string, std::string> m_cache;
};

} // namespace

CLiveGroups GroupKeywords(const std::vector<std::string>& keywords, std::string_view seed,
                          std::string_view lang, const std::vector<std::string>& ownWords) {
    CStems stems(lang);
    const bool english = stems.English();
    std::unordered_set<std::string> ignored; // stems that never name a group
    const std::string seedKey = LiveKeywordKey(seed);
    for (std::string_view w : Words(seedKey))
        ignored.insert(stems.Of(w));
    if (english)
        for (const char* w : kEnglishStopWords)
            ignored.insert(stems.Of(w));
    std::unordered_set<std::string> own; // the expansion's words: groups of their own
    for (const std::string& w : ownWords) {
        const std::string key = LiveKeywordKey(w);
        if (!ignored.count(stems.Of(key)))
            own.insert(key);
    }

    // Each keyword's distinct candidate words: (stem, surface form), in keyword order.
    struct CWord {
        std::string stem;
        std::string form;
    };
    std::vector<std::vector<CWord>> words(keywords.size());
    std::vector<std::string> ownOf(keywords.size());
    for (size_t k = 0; k < keywords.size(); ++k) {
        const std::string key = LiveKeywordKey(keywords[k]);
        for (std::string_view w : Words(key)) {
            if (ownOf[k].empty() && own.count(std::string(w))) {
                ownOf[k] = std::string(w);
                continue;
            }
            const std::string& stem = stems.Of(w);
            if (ignored.count(stem))
                continue;
            auto& list = words[k];
            if (std::none_of(list.begin(), list.end(),
                             [&](const CWord& x) { return x.stem == stem; })) {
                list.push_back({stem, std::string(w)});
            }
        }
    }

    // The group key of each keyword: its own word, else a shared stem, chosen greedily: the
    // stem held by most keywords not yet in a group takes them all, as long as that is two
    // or more (so no group of a shared word is left with one keyword); ties go to the stem
    // seen first.
    std::vector<std::string> keyOf(keywords.size());
    std::unordered_map<std::string, size_t> stemIndex;
    std::vector<std::string> stemName;
    std::vector<std::vector<size_t>> holders;
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (!ownOf[k].empty()) {
            keyOf[k] = "\x01" + ownOf[k]; // apart from stems, which never start so
            continue;
        }
        for (const CWord& w : words[k]) {
            auto [it, fresh] = stemIndex.try_emplace(w.stem, stemName.size());
            if (fresh) {
                stemName.push_back(w.stem);
                holders.emplace_back();
            }
            holders[it->second].push_back(k);
        }
    }
    // (count, -first seen): the largest count first, then the earliest stem.
    std::priority_queue<std::pair<size_t, long long>> heap;
    for (size_t i = 0; i < holders.size(); ++i)
        if (holders[i].size() >= 2)
            heap.push({holders[i].size(), -static_cast<long long>(i)});
    while (!heap.empty()) {
        const auto [count, negIndex] = heap.top();
        heap.pop();
        const auto i = static_cast<size_t>(-negIndex);
        size_t open = 0;
        for (size_t k : holders[i])
            open += keyOf[k].empty() ? 1 : 0;
        if (open < count) {
            if (open >= 2)
                heap.push({open, negIndex});
            continue;
        }
        for (size_t k : holders[i])
            if (keyOf[k].empty())
                keyOf[k] = stemName[i];
    }

    // Names: the most common form of the stem among the group's keywords (first seen wins
    // a tie); the expansion's words name themselves.
    struct CGroup {
        std::string name;
        size_t count = 0;
        size_t first = 0;
        std::unordered_map<std::string, size_t> forms;
        std::string bestForm;
        size_t bestCount = 0;
    };
    std::unordered_map<std::string, CGroup> groups;
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (keyOf[k].empty())
            continue;
        auto [it, fresh] = groups.try_emplace(keyOf[k]);
        CGroup& g = it->second;
        if (fresh)
            g.first = k;
        ++g.count;
        if (keyOf[k][0] == '\x01') {
            g.name = keyOf[k].substr(1);
            continue;
        }
        for (const CWord& w : words[k]) {
            if (w.stem != keyOf[k])
                continue;
            const size_t n = ++g.forms[w.form];
            if (n > g.bestCount) {
                g.bestCount = n;
                g.bestForm = w.form;
            }
        }
        g.name = g.bestForm;
    }

    std::vector<const std::pair<const std::string, CGroup>*> order;
    order.reserve(groups.size());
    for (const auto& entry : groups)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        if (a->second.count != b->second.count)
            return a->second.count > b->second.count;
        return a->second.first < b->second.first;
    });

    CLiveGroups out;
    std::unordered_map<std::string, size_t> indexOf;
    for (const auto* entry : order) {
        indexOf[entry->first] = out.names.size();
        out.names.push_back(entry->second.name);
        out.counts.push_back(entry->second.count);
    }
    out.groupOf.resize(keywords.size());
    size_t others = 0;
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (keyOf[k].empty()) {
            out.groupOf[k] = out.names.size();
            ++others;
        } else {
            out.groupOf[k] = indexOf[keyOf[k]];
        }
    }
    if (others > 0) {
        out.names.push_back(kLiveOtherGroup);
        out.counts.push_back(others);
    }
    return out;
}
