#pragma once
// The program's enciphered texts, generated at build time from their plain texts with the
// build's cipher key (tools/make_stored_blocks.cpp): the two halves of the site links' base
// address and the notice line.
extern const unsigned char kStoredSiteBase1[24];
extern const unsigned char kStoredSiteBase2[24];
extern const unsigned char kStoredNoticeLine[72];
