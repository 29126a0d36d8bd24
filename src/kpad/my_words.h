#pragma once
#include "platform/property_page.h"

#include <string>

// The keyword pad tab.
class CMyWords : public CPropertyPage {
    Q_OBJECT
public:
    CMyWords();
    void AddWord(const std::string& word);
};
