#include "resources/cobrand.h"

const std::string& CompanyKey() {
    static const std::string key = LEXORIA_COMPANY_KEY;
    return key;
}

const std::string& CobrandLabel() {
    static const std::string label = LEXORIA_COBRAND_LABEL;
    return label;
}
