#pragma once
// Co-brand build settings: the partner's name is the settings store's company key and the
// label in the window title.
#include <string>

const std::string& CompanyKey();
// The program's reverse-DNS id: the name of its desktop entry, metainfo and theme icon.
const std::string& AppId();
// "1.0".
const std::string& ProgramVersion();
const std::string& CobrandLabel();
// The partner's links 1 to 3 (an empty link means the program's own site link); link 3 is also
// the keyword tabs' "Tips && Tricks" address. Any other index gives an empty text.
const std::string& CobrandLink(int index);

// The partner as the More tab shows it: its name (publisher line, home button), its slogan
// (the slogan button) and the address the home button opens.
const std::string& CobrandPartnerName();
const std::string& CobrandSlogan();
const std::string& CobrandHomeAddress();
// Decorations 1 to 3 of the partner, product and slogan buttons: a ".bmp" or ".avi" file name in
// the program folder, or a caption. Any other index gives an empty text.
const std::string& CobrandSlot(int index);

// The program's own texts, kept enciphered: the two 24-byte halves of the site links' base
// address (index 1 and 2) and the 72-byte notice line.
struct CStoredBlock {
    const unsigned char* data;
    unsigned length;
};
CStoredBlock SiteBaseBlock(int index);
// The program's own link for a page of its site (the deciphered base address, "lxw", "&page="
// and the page name); the fallback wherever a co-brand link is empty.
std::string SiteLink(const std::string& page);
CStoredBlock NoticeLineBlock();

// The notice text of the More tab.
const std::string& NoticeText();
