#pragma once
#include "platform/property_page.h"

// The help tab: the program's introduction and instructions as formatted, read-only text.
class CInfo : public CPropertyPage {
    Q_OBJECT
public:
    CInfo();
    bool OnInitDialog() override;
};
