#include "resources/cobrand.h"

#include "common/decipher_text.h"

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
    static const std::string links[] = {
        {}, LEXORIA_COBRAND_LINK1, LEXORIA_COBRAND_LINK2, LEXORIA_COBRAND_LINK3};
    return index >= 1 && index <= 3 ? links[index] : links[0];
}

namespace {
// Fixed-size fields, as the settings are laid out for patching a built program.
std::string Field(const char* value, size_t size) {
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

namespace {
// Enciphered with the build's cipher key (LEXORIA_CIPHER_KEY): the site links' base address
// in two halves, and the notice line; '~' pads each text to its block.
const unsigned char kSiteBase1[24] = {
    0x2b, 0xc4, 0x65, 0x9d, 0xb1, 0xcb, 0xd2, 0x2c, 0x8c, 0x17, 0x42, 0x1d,
    0xe5, 0x22, 0x27, 0xae, 0x1f, 0xb6, 0xe9, 0xa4, 0xef, 0x0b, 0x79, 0xed,
};
const unsigned char kSiteBase2[24] = {
    0x74, 0xa0, 0x43, 0xa0, 0x27, 0x25, 0x0d, 0x18, 0xee, 0x44, 0x2e, 0x08,
    0xcb, 0x45, 0x2e, 0x6e, 0xaa, 0xf7, 0x63, 0xaa, 0x87, 0x54, 0x43, 0xcf,
};
const unsigned char kNoticeLine[72] = {
    0xdd, 0x0d, 0x6c, 0x2a, 0xd0, 0xff, 0x4e, 0x74, 0xe5, 0x92, 0x55, 0xdb, 0x5c, 0x63, 0xd8,
    0x4a, 0x28, 0xaf, 0x9c, 0x9f, 0x40, 0xa9, 0x2c, 0x07, 0x75, 0xb7, 0xcc, 0xcf, 0x9a, 0xf0,
    0xea, 0x36, 0x29, 0xc5, 0x7f, 0x54, 0x46, 0x4a, 0xfb, 0xe0, 0x32, 0x6e, 0x1d, 0xb3, 0x3b,
    0xe0, 0x5e, 0xbe, 0xaa, 0xf7, 0x63, 0xaa, 0x87, 0x54, 0x43, 0xcf, 0xaa, 0xf7, 0x63, 0xaa,
    0x87, 0x54, 0x43, 0xcf, 0xaa, 0xf7, 0x63, 0xaa, 0x87, 0x54, 0x43, 0xcf,
};
} // namespace

CStoredBlock SiteBaseBlock(int index) {
    return index == 2 ? CStoredBlock{kSiteBase2, sizeof kSiteBase2}
                      : CStoredBlock{kSiteBase1, sizeof kSiteBase1};
}

CStoredBlock NoticeLineBlock() {
    return {kNoticeLine, sizeof kNoticeLine};
}

const std::string& NoticeText() {
    static const std::string text =
        "Free to use and to pass on unchanged. Lexoria reads public web pages only when you "
        "ask it to, and keeps what it finds in its own folder.";
    return text;
}

std::string SiteLink(const std::string& page) {
    const CStoredBlock first = SiteBaseBlock(1), second = SiteBaseBlock(2);
    return DecipherText(first.data, first.length) + DecipherText(second.data, second.length) +
           "lxw" + "&page=" + page;
}
