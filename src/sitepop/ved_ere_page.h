#pragma once
#include "platform/property_page.h"

// The site popularity tab.
class CVedErePage : public CPropertyPage {
    Q_OBJECT
public:
    CVedErePage();
};
