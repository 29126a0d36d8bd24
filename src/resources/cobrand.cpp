#include "resources/cobrand.h"

const std::string& CompanyKey() {
    static const std::string key = LEXORIA_COMPANY_KEY;
    return key;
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
