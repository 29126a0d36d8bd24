#pragma once
// CRanksPage: the "Ranks" tab. UI thread only.
#include "platform/property_page.h"

class CRanksPage : public CPropertyPage {
    Q_OBJECT
public:
    CRanksPage();
    ~CRanksPage() override;

    bool OnInitDialog() override;
};
