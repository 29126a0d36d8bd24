// Build-time tool: writes the C++ source of the texts the program keeps enciphered, made from
// their plain texts with the build's cipher key, so that any key the build is given works.
//   make_stored_blocks OUTPUT KEY SITE_BASE_1 SITE_BASE_2 NOTICE_LINE
// The two halves of the site links' base address take 24 bytes each, the notice line 72; a
// text is padded with '~' to its block. Exits non-zero, writing nothing, when a text does not
// fit or the key is not usable.
#include "common/blowfish.h"
#include "common/decipher_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: make_stored_blocks OUTPUT KEY SITE_BASE_1 SITE_BASE_2 NOTICE_LINE\n";
        return 2;
    }
    const std::string output = argv[1], key = argv[2];
    const struct {
        const char* name;
        std::string text;
        size_t length;
    } blocks[] = {
        {"kStoredSiteBase1", argv[3], 24},
        {"kStoredSiteBase2", argv[4], 24},
        {"kStoredNoticeLine", argv[5], 72},
    };
    std::string source = "// Made at build time by make_stored_blocks from the plain texts and the "
                         "build's key.\n#include \"resources/stored_blocks.h\"\n";
    for (const auto& b : blocks) {
        // '~' is the padding the reader removes, and a zero byte ends the text.
        if (b.text.size() > b.length || b.text.find('~') != std::string::npos ||
            b.text.find('\0') != std::string::npos) {
            std::cerr << "make_stored_blocks: " << b.name << " does not fit " << b.length
                      << " bytes or holds '~'\n";
            return 1;
        }
        std::string block;
        try {
            block = EncipherText(b.text, key, b.length);
        } catch (const CCipherError& e) {
            std::cerr << "make_stored_blocks: " << e.what() << "\n";
            return 1;
        }
        if (block.size() != b.length ||
            DecipherText(reinterpret_cast<const unsigned char*>(block.data()), block.size(), key) !=
                b.text) {
            std::cerr << "make_stored_blocks: " << b.name << " does not decipher to its text\n";
            return 1;
        }
        source +=
            "const unsigned char " + std::string(b.name) + "[" + std::to_string(b.length) + "] = {";
        for (size_t i = 0; i < block.size(); ++i) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s0x%02x,", i % 12 ? " " : "\n    ",
                          static_cast<unsigned char>(block[i]));
            source += hex;
        }
        source += "\n};\n";
    }
    const std::string temporary = output + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush()) {
            std::cerr << "make_stored_blocks: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << "make_stored_blocks: cannot write " << output << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
