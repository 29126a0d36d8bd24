/*
 * Gives the rest of the program its build-time identity: names, version, partner texts and links,
 * set by LEXORIA_ macros. The plain texts are function-local statics, built on first use and
 * returned by reference, so callers may keep the reference while the program runs. The site's base
 * address and the notice line are handed out as stored blocks, and SiteLink deciphers the address
 * when a link is needed.
 */
#include "resources/cobrand.h"

#include "common/decipher_text.h"
#include "resources/stored_blocks.h"

const std::string& CompanyKey() {
    static const std::string key = LEXORIA_COMPANY_KEY;
    return key;
}

const std::string& AppId() {
    static const std::string id = LEXORIA_APP_ID;
    return id;
}

const std::string& ProgramVersion() {
    static const std::string version = LEXORIA_VERSION;
    return version;
}

const std::string& CobrandLabel() {
    static const std::string label = LEXORIA_COBRAND_LABEL;
    return label;
}

const std::string& CobrandLink(int index) {
    // Element 0 is the empty text that an index outside 1 to 3 falls back to.
    static const std::string links[] = {
        {}, LEXORIA_COBRAND_LINK1, LEXORIA_COBRAND_LINK2, LEXORIA_COBRAND_LINK3};
    return index >= 1 && index <= 3 ? links[index] : links[0];
}

namespace {
// Fixed-size fields, as the settings are laid out for patching a built program.
std::string Field(const char* value, size_t size) {
    // Leaves room for a terminating zero: a size of 40 keeps at most 39 bytes.
    std::string s(value);
    if (s.size() >= size)
        s.resize(size - 1);
    return s;
}
} // namespace

const std::string& CobrandPartnerName() {
    static const std::string name = Field(LEXORIA_COBRAND_PARTNER, 40);
    return name;
}

const std::string& CobrandSlogan() {
    static const std::string slogan = LEXORIA_COBRAND_SLOGAN;
    return slogan;
}

const std::string& CobrandHomeAddress() {
    static const std::string home = LEXORIA_COBRAND_HOME;
    return home;
}

const std::string& CobrandSlot(int index) {
    static const std::string slots[] = {{},
                                        Field(LEXORIA_COBRAND_SLOT1, 120),
                                        Field(LEXORIA_COBRAND_SLOT2, 120),
                                        Field(LEXORIA_COBRAND_SLOT3, 120)};
    return index >= 1 && index <= 3 ? slots[index] : slots[0];
}

// An index other than 2 gives the first half.
CStoredBlock SiteBaseBlock(int index) {
    return index == 2 ? CStoredBlock{kStoredSiteBase2, sizeof kStoredSiteBase2}
                      : CStoredBlock{kStoredSiteBase1, sizeof kStoredSiteBase1};
}

CStoredBlock NoticeLineBlock() {
    return {kStoredNoticeLine, sizeof kStoredNoticeLine};
}

const std::string& NoticeText() {
    static const std::string text =
        "Free to use and to pass on unchanged. Lexoria reads public web pages only when you "
        "ask it to, and keeps what it finds in its own folder.";
    return text;
}

// Deciphers both halves on each call. The page name is appended as given, so it must already be
// fit for a URL query.
std::string SiteLink(const std::string& page) {
    const CStoredBlock first = SiteBaseBlock(1), second = SiteBaseBlock(2);
    return DecipherText(first.data, first.length) + DecipherText(second.data, second.length) +
           "lxw" + "&page=" + page;
}
