#pragma once
#include "platform/property_page.h"

#include <string>

// A keyword suggestion tab; the source name selects its rules, cache file and history.
class CKeywordPage : public CPropertyPage {
    Q_OBJECT
public:
    CKeywordPage();
    void SetSourceName(const std::string& name) { m_strSourceName = name; }
    const std::string& SourceName() const { return m_strSourceName; }
    // Looks up the entry selected in the result list.
    void LookUpSelected();

private:
    std::string m_strSourceName;
};
