#pragma once
// CLivePage: the "Live" tab. UI thread only.
#include "platform/property_page.h"

class CLivePage : public CPropertyPage {
    Q_OBJECT
public:
    CLivePage();
    ~CLivePage() override;

    bool OnInitDialog() override;
};
