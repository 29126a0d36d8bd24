#pragma once
#include "platform/property_page.h"

// The help tab.
class CInfo : public CPropertyPage {
    Q_OBJECT
public:
    CInfo();
};
